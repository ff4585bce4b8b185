#include "rtp_ses_engine_internal.h"

#include <vtinternallog.h>

#include <mutex>
#include <string>

namespace {

constexpr size_t kAreaAlign = alignof(std::max_align_t);

constexpr size_t round_up(size_t bytes) {
    return (bytes + kAreaAlign - 1) / kAreaAlign * kAreaAlign;
}

/* A fixed ring of messages, each owning one payload area. Only the cursor message is ever examined, so
 * messages are handed out strictly in ring order. */
template <uint32_t Count, size_t PayloadBytes>
struct RTP_SES_POOL_STORAGE {
    RTP_SES_MESSAGE messages[Count];
    alignas(kAreaAlign) unsigned char payload[Count][round_up(PayloadBytes)];
};

struct RTP_SES_POOL {
    uint32_t cursor = 0;
    uint32_t count = 0;
    std::atomic<uint32_t> dropped{0};
    uint32_t dropped_reported = 0; /* engine thread only */
    RTP_SES_MESSAGE* messages = nullptr;
    unsigned char* payload = nullptr;
    size_t area_bytes = 0;
};

#define RTP_SES_POOL_STORE(id) \
    RTP_SES_POOL_STORAGE<rtp_ses_pool_layouts[id].count, rtp_ses_pool_layouts[id].payload_bytes>

RTP_SES_POOL_STORE(RTP_SES_POOL_RTPAUD) g_msgbuf_rtpaud;
RTP_SES_POOL_STORE(RTP_SES_POOL_VTROOM) g_msgbuf_vtroom;
RTP_SES_POOL_STORE(RTP_SES_POOL_P2PCONN) g_msgbuf_p2pconn;
RTP_SES_POOL_STORE(RTP_SES_POOL_RENDER) g_msgbuf_render;
RTP_SES_POOL_STORE(RTP_SES_POOL_REC) g_msgbuf_rec;

RTP_SES_POOL g_pools[RTP_SES_POOL_COUNT];

/* Guards the cursors of all pools: the posters of one pool may run on several threads. Held only for the
 * allocation step, never while an event is built or sent. Lives for the process, so a late poster can
 * never meet a deleted lock. */
std::mutex g_msgbuf_lock;

template <typename Storage>
void bind_pool(RTP_SES_POOL_ID id, Storage& storage) {
    RTP_SES_POOL& pool = g_pools[id];
    pool.cursor = 0;
    pool.count = rtp_ses_pool_layouts[id].count;
    pool.dropped.store(0);
    pool.dropped_reported = 0;
    pool.messages = storage.messages;
    pool.payload = &storage.payload[0][0];
    pool.area_bytes = sizeof(storage.payload[0]);
    for (uint32_t i = 0; i < pool.count; ++i) {
        pool.messages[i].type.store(RTP_SES_MSG_FREE);
        pool.messages[i].free_fn = rtp_ses_pool_free;
        pool.messages[i].payload = pool.payload + i * pool.area_bytes;
    }
}

}  // namespace

void rtp_ses_pools_reset() {
    std::lock_guard<std::mutex> lock(g_msgbuf_lock);
    bind_pool(RTP_SES_POOL_RTPAUD, g_msgbuf_rtpaud);
    bind_pool(RTP_SES_POOL_VTROOM, g_msgbuf_vtroom);
    bind_pool(RTP_SES_POOL_P2PCONN, g_msgbuf_p2pconn);
    bind_pool(RTP_SES_POOL_RENDER, g_msgbuf_render);
    bind_pool(RTP_SES_POOL_REC, g_msgbuf_rec);
}

RTP_SES_MESSAGE* rtp_ses_pool_take(RTP_SES_POOL_ID id) {
    if (id >= RTP_SES_POOL_COUNT) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_msgbuf_lock);
    RTP_SES_POOL& pool = g_pools[id];
    if (rtp_ses_mod_state() != RTP_SES_MOD_RUNNING || pool.messages == nullptr) {
        return nullptr;
    }
    RTP_SES_MESSAGE* message = &pool.messages[pool.cursor];
    if (message->type.load() != RTP_SES_MSG_FREE) {
        pool.dropped.fetch_add(1, std::memory_order_relaxed);
        return nullptr;
    }
    pool.cursor = (pool.cursor + 1) % pool.count;
    message->type.store(RTP_SES_MSG_EVENT);
    return message;
}

void rtp_ses_pool_free(RTP_SES_MESSAGE* message) {
    message->type.store(RTP_SES_MSG_FREE);
}

void rtp_ses_pool_count_drop(RTP_SES_POOL_ID id) {
    if (id < RTP_SES_POOL_COUNT) {
        g_pools[id].dropped.fetch_add(1, std::memory_order_relaxed);
    }
}

uint32_t rtp_ses_pool_dropped(RTP_SES_POOL_ID id) {
    return id < RTP_SES_POOL_COUNT ? g_pools[id].dropped.load(std::memory_order_relaxed) : 0;
}

void rtp_ses_pool_report_drops() {
    /* Posters may run on real-time threads, so they only count; the engine thread writes the log line. */
    for (uint32_t id = 0; id < RTP_SES_POOL_COUNT; ++id) {
        RTP_SES_POOL& pool = g_pools[id];
        const uint32_t total = pool.dropped.load(std::memory_order_relaxed);
        if (total == pool.dropped_reported) {
            continue;
        }
        const uint32_t fresh = total - pool.dropped_reported;
        pool.dropped_reported = total;
        VELTRANO::addILog("RTP-SES event dropped",
                          {{"pool", rtp_ses_pool_layouts[id].name},
                           {"dropped", std::to_string(fresh)},
                           {"total", std::to_string(total)}},
                          VELTRANO::IVTInternalLog::OTHER, VELTRANO::IVTInternalLog::WARNING);
    }
}
