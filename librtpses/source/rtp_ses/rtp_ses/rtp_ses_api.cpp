#include "rtp_ses_engine_internal.h"
#include "rtp_ses_guard_internal.h"

#include <vtinternallog.h>

#include <condition_variable>
#include <mutex>

namespace {

using VELTRANO::IVTInternalLog;

/* One outstanding call. The handle is the slot's owner mark (null: free); the rest is written by the
 * caller before it sends the call and read by the engine thread after it received it. */
struct RTP_SES_API_SLOT {
    std::atomic<RTP_SES_CTX*> handle{nullptr};
    RTP_SES_API_HANDLER handler = nullptr;
    void* prm = nullptr;
    uint32_t* result = nullptr;
    RTP_MD_SEMAPHORE done = nullptr; /* count 0 while idle; given once per call */
    const char* name = nullptr;
};

RTP_SES_API_SLOT g_slots[RTP_SES_API_SLOTS];

/* Signalled whenever a caller gives its slot back, so that a stop deletes the done semaphores only after
 * every woken caller has left its wait on them. */
std::mutex g_idle_mutex;
std::condition_variable g_idle;

struct RTP_SES_API_ENTRY {
    RTP_SES_API_HANDLER handler;
    bool restricted;
    const char* name;
};

const RTP_SES_API_ENTRY kApiTable[RTP_SES_API_COUNT] = {
#define RTP_SES_API_ROW(id, handler, restricted) {handler, restricted, #handler},
    RTP_SES_API_TABLE(RTP_SES_API_ROW)
#undef RTP_SES_API_ROW
};

/* The first free slot; a restricted call stops at the first busy slot of the upper range. Module lock held.
 */
RTP_SES_API_SLOT* take_slot(RTP_SES_CTX* handle, bool restricted) {
    for (uint32_t i = 0; i < RTP_SES_API_SLOTS; ++i) {
        if (g_slots[i].handle.load() == nullptr) {
            g_slots[i].handle.store(handle);
            return &g_slots[i];
        }
        if (restricted && i >= RTP_SES_API_RESTRICTED_LIMIT) {
            return nullptr;
        }
    }
    return nullptr;
}

bool handle_is_live(RTP_SES_CTX* handle) {
    return handle != nullptr && handle->self == handle && handle->instance != nullptr &&
           handle->instance->ctx.load() == handle;
}

void give_back(RTP_SES_API_SLOT* slot) {
    {
        std::lock_guard<std::mutex> lock(g_idle_mutex);
        slot->handle.store(nullptr);
    }
    g_idle.notify_all();
}

void answer(RTP_SES_API_SLOT* slot, uint32_t result) {
    *slot->result = result;
    (void)rtp_md_signal_semaphore(slot->done);
}

}  // namespace

uint32_t rtp_ses_do_api(RTP_SES_CTX* handle, RTP_SES_API_HANDLER handler, void* prm, bool restricted,
                        const char* name) {
    if (rtp_ses_mod_state() != RTP_SES_MOD_RUNNING) {
        return RTP_SES_ERR_NOT_RUNNING;
    }
    if (handle == nullptr || handle->self != handle || handle->instance == nullptr || handler == nullptr) {
        return RTP_SES_ERR_BADPARAM;
    }
    if (rtp_ses_on_engine_thread()) {
        /* The engine thread would wait for itself for ever (a callback calling back into the engine). */
        VELTRANO::addILog("RTP-SES call from the engine thread refused", {{"call", name}},
                          IVTInternalLog::OTHER, IVTInternalLog::ERR);
        return RTP_SES_ERR_STATE;
    }
    RTP_MD_SEMAPHORE lock = rtp_ses_lock_handle();
    (void)rtp_md_wait_semaphore(lock);
    if (rtp_ses_mod_state() != RTP_SES_MOD_RUNNING) {
        (void)rtp_md_signal_semaphore(lock);
        return RTP_SES_ERR_NOT_RUNNING;
    }
    RTP_SES_API_SLOT* slot = take_slot(handle, restricted);
    if (slot == nullptr) {
        (void)rtp_md_signal_semaphore(lock);
        return RTP_SES_ERR_NORESOURCE;
    }
    uint32_t result = RTP_SES_ERR_FAILED;
    slot->handler = handler;
    slot->prm = prm;
    slot->result = &result;
    slot->name = name;
    RTP_SES_MESSAGE message;
    message.type.store(RTP_SES_MSG_API);
    message.payload = slot;
    /* Sent under the module lock: a stop, which takes the same lock before it queues its quit message,
     * can then never slip its quit in front of a call that already holds a slot. */
    const bool sent = rtp_ses_send_message(&message);
    (void)rtp_md_signal_semaphore(lock);
    if (sent) {
        (void)rtp_md_wait_semaphore(slot->done);
    } else {
        result = RTP_SES_ERR_NOT_RUNNING;
    }
    give_back(slot);
    return result;
}

uint32_t rtp_ses_call(RTP_SES_CTX* handle, RTP_SES_API_ID id, void* prm) {
    if (id >= RTP_SES_API_COUNT) {
        return RTP_SES_ERR_BADPARAM;
    }
    const RTP_SES_API_ENTRY& entry = kApiTable[id];
    return rtp_ses_do_api(handle, entry.handler, prm, entry.restricted, entry.name);
}

void rtp_ses_api_run(RTP_SES_MESSAGE* message) {
    auto* slot = static_cast<RTP_SES_API_SLOT*>(message->payload);
    RTP_SES_CTX* handle = slot->handle.load();
    uint32_t result = RTP_SES_ERR_STATE;
    if (handle_is_live(handle)) {
        result = RTP_SES_ERR_FAILED;
        (void)rtp_ses_guarded(slot->name, [&] { result = slot->handler(handle->instance, slot->prm); });
    }
    /* The message and the slot's record live on the caller's stack: nothing is touched after the answer. */
    answer(slot, result);
}

void rtp_ses_api_refuse(RTP_SES_MESSAGE* message) {
    answer(static_cast<RTP_SES_API_SLOT*>(message->payload), RTP_SES_ERR_NOT_RUNNING);
}

uint32_t rtp_ses_api_busy_slots() {
    uint32_t busy = 0;
    for (const RTP_SES_API_SLOT& slot : g_slots) {
        busy += slot.handle.load() != nullptr ? 1 : 0;
    }
    return busy;
}

bool rtp_ses_api_create_slots(uint32_t* code) {
    for (RTP_SES_API_SLOT& slot : g_slots) {
        slot.handle.store(nullptr);
        slot.handler = nullptr;
        slot.prm = nullptr;
        slot.result = nullptr;
        slot.name = nullptr;
        const uint32_t created = rtp_md_create_semaphore(&slot.done);
        if (created != RTP_MD_OK) {
            slot.done = nullptr;
            *code = rtp_ses_map_rtp_md(created);
            return false;
        }
        /* Consume the initial count so that the first wait blocks until the engine answers. */
        (void)rtp_md_wait_semaphore(slot.done);
    }
    return true;
}

void rtp_ses_api_delete_slots() {
    {
        /* Every queued call has been answered by now; its caller only has to wake up and leave. */
        std::unique_lock<std::mutex> lock(g_idle_mutex);
        g_idle.wait(lock, [] { return rtp_ses_api_busy_slots() == 0; });
    }
    for (RTP_SES_API_SLOT& slot : g_slots) {
        if (slot.done == nullptr) {
            break;
        }
        (void)rtp_md_delete_semaphore(slot.done);
        slot.done = nullptr;
    }
}

uint32_t rtp_ses_api_clean_instance(RTP_SES_OBJ* obj, void*) {
    rtp_ses_release_instance(obj);
    return RTP_SES_OK;
}
