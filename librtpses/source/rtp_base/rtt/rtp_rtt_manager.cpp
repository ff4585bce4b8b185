#include "rtp_rtt.h"

#include <mqueue.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

namespace {

constexpr int32_t kSendRtcp = 0;
constexpr int32_t kRecvRtcp = 1;
constexpr int32_t kWake = 2;
constexpr uint32_t kItemsPerCompound = 4;
constexpr uint32_t kExtraDrains = 3;

/** One request to the manager. `attach_id` names the probe attachment seen when the request was made,
 *  so that a request outliving its session (whose index may be reused) posts nothing. */
struct MSGDAT {
    int32_t kind = kWake;
    RTP_MD_MAILBOX mailbox = nullptr;
    uint32_t session = 0;
    uint64_t attach_id = 0;
};

struct ProbeEntry {
    RTP_RTT_OBJ* probe = nullptr;
    uint64_t attach_id = 0;
};

/** Message and payload in one allocation, freed by its release function. */
struct RttMessage {
    RTP_MESSAGE message;
    RTP_RTT_RESULT result;
};

struct Manager {
    mqueue::MessageQueue<MSGDAT> requests;
    RTP_MD_TASK thread = nullptr;
    std::atomic<bool> stop{false};
    // Guards the store; held for as long as the manager uses a probe, so that detaching waits.
    std::mutex store_mutex;
    std::map<uint32_t, ProbeEntry> store;
    uint64_t next_attach_id = 1;
    std::mutex life_mutex;  // serialises init and end
};

Manager& manager() {
    static Manager instance;
    return instance;
}

void free_msg(RTP_MESSAGE* message) {
    delete reinterpret_cast<RttMessage*>(message);
}

uint64_t currentAttachId(uint32_t session) {
    Manager& m = manager();
    std::lock_guard<std::mutex> lock(m.store_mutex);
    const auto found = m.store.find(session);
    return found == m.store.end() ? 0 : found->second.attach_id;
}

/** The probe of a request, or null without one; under the store lock. `stale` is set when the
 *  request was made for a probe that has been detached since: its session is ending or gone. */
RTP_RTT_OBJ* probeOf(const MSGDAT& request, bool& stale) {
    Manager& m = manager();
    const auto found = m.store.find(request.session);
    const bool current = found != m.store.end() && found->second.attach_id == request.attach_id;
    stale = request.attach_id != 0 && !current;
    return current ? found->second.probe : nullptr;
}

void sendReport(const MSGDAT& request) {
    Manager& m = manager();
    uint8_t payload[RTP_RTT_PAYLOAD_BYTES];
    RTP_RTCP_ITEM item{};
    bool has_probe = false;
    {
        std::lock_guard<std::mutex> lock(m.store_mutex);
        bool stale = false;
        RTP_RTT_OBJ* probe = probeOf(request, stale);
        if (stale) {
            return;
        }
        if (probe != nullptr && rtp_rtt_MakePayload(probe, &item) == RTP_OK) {
            // Copied out so that the probe is not touched once the lock is released.
            std::memcpy(payload, item.data, item.length);
            item.data = payload;
            has_probe = true;
        }
    }
    if (has_probe) {
        rtp_SendRTCP(request.session, &item, 1);
    } else {
        rtp_SendRTCP(request.session, nullptr, 0);
    }
}

bool failed(uint32_t result) {
    return result > kItemsPerCompound;
}

bool isStale(const MSGDAT& request) {
    std::lock_guard<std::mutex> lock(manager().store_mutex);
    bool stale = false;
    probeOf(request, stale);
    return stale;
}

void receiveReports(const MSGDAT& request) {
    Manager& m = manager();
    if (isStale(request)) {
        return;
    }
    RTP_RTCP_ITEM items[kItemsPerCompound] = {};
    uint32_t member_id = 0;
    uint32_t count = rtp_RecvRTCP(request.session, items, kItemsPerCompound, &member_id);
    if (failed(count)) {
        return;
    }
    // Earlier compounds already updated the statistics; only the newest is looked at for a probe.
    for (uint32_t drain = 0; drain < kExtraDrains; ++drain) {
        RTP_RTCP_ITEM next[kItemsPerCompound] = {};
        uint32_t next_member = 0;
        const uint32_t next_count = rtp_RecvRTCP(request.session, next, kItemsPerCompound, &next_member);
        if (failed(next_count)) {
            break;
        }
        std::memcpy(items, next, sizeof(items));
        count = next_count;
        member_id = next_member;
    }
    if (count == 0 || request.attach_id == 0) {
        return;
    }
    // The mapping is checked again here: the session may have detached its probe meanwhile.
    std::lock_guard<std::mutex> lock(m.store_mutex);
    bool stale = false;
    RTP_RTT_OBJ* probe = probeOf(request, stale);
    if (probe == nullptr) {
        return;
    }
    auto* message = new (std::nothrow) RttMessage{};
    if (message == nullptr) {
        return;
    }
    const uint32_t parsed = rtp_rtt_ParsePayload(probe, items, count, &message->result.peer_delays);
    if (parsed != 1) {
        delete message;
        return;
    }
    message->result.rtt_ms = probe->rtt_ms;
    message->message.release = free_msg;
    message->message.type = RTP_RTT_MESSAGE_TYPE;
    message->message.session = request.session;
    message->message.member = static_cast<int32_t>(member_id);
    message->message.payload = &message->result;
    // Posted under the lock: the session deletes its mailbox only after detaching its probe.
    if (rtp_md_send_mailbox(request.mailbox, &message->message) != RTP_MD_OK) {
        delete message;
    }
}

void managerThread() {
    Manager& m = manager();
    while (!m.stop.load()) {
        MSGDAT request;
        m.requests.get(request);
        if (m.stop.load()) {
            break;
        }
        if (request.kind == kSendRtcp) {
            sendReport(request);
        } else if (request.kind == kRecvRtcp) {
            receiveReports(request);
        }
    }
}

}  // namespace

uint32_t initRtcpManager(int32_t priority) {
    endRtcpManager();
    Manager& m = manager();
    std::lock_guard<std::mutex> life(m.life_mutex);
    m.stop.store(false);
    RTP_MD_TASK task = nullptr;
    const uint32_t result = rtp_md_create_task(&task, managerThread, priority, 0);
    if (result != RTP_MD_OK) {
        return result;
    }
    m.thread = task;
    return RTP_OK;
}

uint32_t endRtcpManager(void) {
    Manager& m = manager();
    std::lock_guard<std::mutex> life(m.life_mutex);
    if (m.thread != nullptr) {
        m.stop.store(true);
        m.requests.post(MSGDAT{});
        rtp_md_delete_task(m.thread);
        m.thread = nullptr;
    }
    m.requests.clear();
    std::lock_guard<std::mutex> lock(m.store_mutex);
    m.store.clear();
    return RTP_OK;
}

void requestSendRTCP(uint32_t session) {
    MSGDAT request;
    request.kind = kSendRtcp;
    request.session = session;
    request.attach_id = currentAttachId(session);
    manager().requests.post(request);
}

void requestRecvRTCP(uint32_t session, RTP_MD_MAILBOX mailbox) {
    MSGDAT request;
    request.kind = kRecvRtcp;
    request.mailbox = mailbox;
    request.session = session;
    request.attach_id = currentAttachId(session);
    manager().requests.post(request);
}

void attachRttObj(uint32_t session, RTP_RTT_OBJ* probe) {
    if (probe == nullptr) {
        return;
    }
    Manager& m = manager();
    std::lock_guard<std::mutex> lock(m.store_mutex);
    m.store[session] = ProbeEntry{probe, m.next_attach_id++};
}

void detachRttObj(uint32_t session, RTP_RTT_OBJ* probe) {
    Manager& m = manager();
    std::lock_guard<std::mutex> lock(m.store_mutex);
    const auto found = m.store.find(session);
    if (found != m.store.end() && found->second.probe == probe) {
        m.store.erase(found);
    }
}

uint32_t resetRttObj(RTP_RTT_OBJ* probe, const RTP_RTT_DELAYS* delays) {
    Manager& m = manager();
    std::lock_guard<std::mutex> lock(m.store_mutex);
    return rtp_rtt_Init(probe, delays);
}

void setRttRecvDelay(RTP_RTT_OBJ* probe, uint32_t delay_ms) {
    if (probe != nullptr) {
        std::atomic_ref<uint32_t>(probe->delays.delay[0]).store(delay_ms, std::memory_order_relaxed);
    }
}
