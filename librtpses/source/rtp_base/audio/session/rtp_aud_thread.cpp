#include "rtp_aud_dev.h"
#include "rtp_aud_internal.h"

#include <rtp_aud_buf.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

constexpr uint32_t kFastReportMs = 500;
constexpr uint32_t kReportMs = 3000;
constexpr uint32_t kPlainReportSeconds = 5;
constexpr uint32_t kWatchdogSeconds = 25;
constexpr uint32_t kLossLimitPercent = 20;
constexpr uint32_t kErrorPauseMs = 5;
// A session whose RTP and RTCP share one socket reads it without blocking; with nothing to read the
// thread sleeps on the socket and its mailbox together until a datagram, a message or its next timer.
// The cap only bounds a wait across a clock that was set back.
constexpr uint32_t kMaxIdleWaitMs = 1000;
// While the device cycle reads the socket the thread sleeps on its mailbox until a message or its next
// timer. A device that renders on without reading first gives the socket back itself, after this many
// renders; one that stopped altogether is seen at the thread's next wake, once it has not read for
// kCycleQuietMs (a restarting device keeps its claim across a short pause).
constexpr uint32_t kRendersWithoutRead = 8;
constexpr uint32_t kCycleQuietMs = 200;
// Datagrams one cycle reads at most; more wait for the next cycle or the thread.
constexpr uint32_t kCycleReadLimit = 64;

/** Who reads a datagram and for which session: given to the RTP core with each read, which hands it to
 *  the unknown-packet callback of a datagram that is not the member's RTP. */
struct PacketReader {
    rtp_aud_obj* obj;
    RTP_AUD_READER reader;
};

bool isFailing(uint32_t received) {
    return received == RTP_ERR_SOCKET || received == RTP_ERR_BAD_STATE || received == RTP_ERR_BAD_ARGUMENT;
}

/** Takes one datagram off the socket and a packet of the member into the receive buffer; *taken (when
 *  given) says whether a datagram was read, whatever became of it, and *more (when given) whether another
 *  may wait behind it. */
uint32_t readDatagram(rtp_aud_obj& obj, uint32_t session, RTP_AUD_READER reader, bool* taken,
                      bool* more = nullptr) {
    PacketReader packet_reader{&obj, reader};
    RTP_RECV_DATA data{};
    data.buffer = obj.packet;
    data.length = sizeof(obj.packet);
    data.reader = &packet_reader;
    const uint32_t received = rtp_RecvData(session, &data);
    if ((received == RTP_OK || received == RTP_ERR_NOT_VALID) && obj.receiving.load() != 0) {
        rtp_aud_handle_packet(obj, data, rtp_aud_arrival(obj, data.arrival_ns), reader);
    }
    const bool read = data.arrival_ns != 0;
    if (taken != nullptr) {
        *taken = read;
    }
    if (more != nullptr) {
        *more = read && data.more != 0;
    }
    return received;
}

/** The member's address only: DTLS may come from another port of it. */
void passUnknown(rtp_aud_obj& obj, const uint8_t* datagram, uint32_t length, const netc_endpoint& source) {
    if (obj.session < 0 || obj.member < 0) {
        return;
    }
    RTP_MEMBER_INFO** info = nullptr;
    if (rtp_GetMemberInfo(static_cast<uint32_t>(obj.session), static_cast<uint32_t>(obj.member), &info) !=
            1 ||
        info == nullptr) {
        return;
    }
    if (compare_ipaddr(&info[0]->addr, &source.addr) && obj.prm.unknown_cb != nullptr) {
        obj.prm.unknown_cb(&obj, datagram, length);
    }
}

bool hasHandoffRoom(const rtp_aud_obj& obj) {
    return obj.handoff_written.load(std::memory_order_relaxed) -
               obj.handoff_read.load(std::memory_order_acquire) <
           RTP_AUD_HANDOFF_SLOTS;
}

// What the cycle hands on was read into the session's packet buffer, so it always fits a slot.
static_assert(sizeof(RTP_AUD_HANDOFF::bytes) >= sizeof(rtp_aud_obj::packet));

/** The cycle keeps a datagram for the thread and tells it unless the notice is still on its way. The
 *  cycle reads only while there is room (a handshake's flight waits in the socket for the next cycle). */
void handOff(rtp_aud_obj& obj, const uint8_t* datagram, uint32_t length, const netc_endpoint& source) {
    const uint32_t written = obj.handoff_written.load(std::memory_order_relaxed);
    if (!hasHandoffRoom(obj)) {
        return;
    }
    RTP_AUD_HANDOFF& slot = obj.handoff[written % RTP_AUD_HANDOFF_SLOTS];
    std::memcpy(slot.bytes, datagram, length);
    slot.length = length;
    slot.source = source;
    obj.handoff_written.store(written + 1, std::memory_order_release);
    rtp_aud_post_notice(obj, obj.handoff_notice, obj.handoff_notice_type, RTP_AUD_MSG_HANDOFF);
}

/** Hands on what the cycle kept; the notice was freed before, so a datagram kept meanwhile brings a new
 *  one. */
void takeHandoffs(rtp_aud_obj& obj) {
    uint32_t read = obj.handoff_read.load(std::memory_order_relaxed);
    while (read != obj.handoff_written.load(std::memory_order_acquire)) {
        const RTP_AUD_HANDOFF& slot = obj.handoff[read % RTP_AUD_HANDOFF_SLOTS];
        passUnknown(obj, slot.bytes, slot.length, slot.source);
        obj.handoff_read.store(++read, std::memory_order_release);
    }
}

bool timeReached(uint32_t now, uint32_t when) {
    return static_cast<int32_t>(now - when) >= 0;
}

/** Whole ms, rounded up, until the next report or the watchdog; between 1 and kMaxIdleWaitMs. */
uint32_t msUntilNextTimer(const rtp_aud_obj& obj, uint32_t now) {
    const uint32_t rate = obj.prm.send_fmt.rate;
    if (rate == 0) {
        return kMaxIdleWaitMs;
    }
    const uint32_t watchdog_at = obj.last_rtcp_recv_time + kWatchdogSeconds * rate;
    const int64_t units = std::min<int64_t>(static_cast<int32_t>(obj.next_rtcp_time - now),
                                            static_cast<int32_t>(watchdog_at - now));
    if (units <= 0) {
        return 1;
    }
    const int64_t ms = (units * 1000 + rate - 1) / rate;
    return static_cast<uint32_t>(std::clamp<int64_t>(ms, 1, kMaxIdleWaitMs));
}

void onRttResult(rtp_aud_obj& obj, const RTP_MESSAGE& message) {
    const auto* result = static_cast<const RTP_RTT_RESULT*>(message.payload);
    if (obj.prm.rtt_cb != nullptr && obj.started != 0 && result != nullptr) {
        obj.prm.rtt_cb(&obj, obj.prm.rtt_user, result->rtt_ms, &result->peer_delays);
    }
    if (obj.session < 0 || message.member < 0) {
        return;
    }
    RTP_MEMBER_INFO** info = nullptr;
    const uint32_t count =
        rtp_GetMemberInfo(static_cast<uint32_t>(obj.session), static_cast<uint32_t>(message.member), &info);
    if (count != 1 || info == nullptr || info[0] == nullptr) {
        return;
    }
    const RTP_MEMBER_INFO member = *info[0];
    if (member.remote_report.valid != 0 && member.remote_report.loss_percent > kLossLimitPercent) {
        rtp_aud_raise(obj, RTP_AUD_EVT_REMOTE_LOSS);
    }
    if (member.own_report.valid != 0 && member.own_report.loss_percent > kLossLimitPercent) {
        rtp_aud_raise(obj, RTP_AUD_EVT_LOCAL_LOSS);
    }
}

void onRenderEmpty(rtp_aud_obj& obj) {
    if (obj.render_id == -1) {
        return;
    }
    uint32_t mode = RTP_AUD_BUF_MODE_BUFFERING;
    rtp_md_lock(obj.buffer_lock);
    if (obj.recv_buf < 0 || rtp_aud_buf_getstate(static_cast<uint32_t>(obj.recv_buf), &mode) != 0) {
        mode = RTP_AUD_BUF_MODE_BUFFERING;
    }
    // Only a buffer that waits for its target stops being read. A filling one still plays, and
    // unread it would change mode only once full, leaving the member unheard until then.
    if (mode == RTP_AUD_BUF_MODE_BUFFERING) {
        // Rendering resumes with the next packet after which the buffer is ready again.
        rtp_aud_dev_RenderStop(obj.prm.device);
        obj.render_id = -1;
    }
    rtp_md_unlock(obj.buffer_lock);
}

/** Handles one message; false when the thread is to end. */
bool handleMessage(rtp_aud_obj& obj, RTP_MESSAGE* message) {
    if (message->type == RTP_AUD_MSG_QUIT) {
        message->release(message);
        return false;
    }
    // What a message changes or reads is what the cycle's packets use.
    std::lock_guard hold(obj.reader_lock);
    switch (message->type) {
        case RTP_AUD_MSG_RTCP_READY:
            requestRecvRTCP(static_cast<uint32_t>(obj.session), obj.mailbox);
            obj.last_rtcp_recv_time = rtp_aud_now(obj, true);
            break;
        case RTP_AUD_MSG_REPORT_NOW:
            rtp_aud_send_report(obj, rtp_aud_now(obj, true));
            break;
        case RTP_AUD_MSG_RENDER_EMPTY:
            onRenderEmpty(obj);
            break;
        case RTP_AUD_MSG_API:
            obj.api_result = obj.api_func(&obj, obj.api_arg);
            rtp_md_signal_semaphore(obj.api_done);
            return true;  // the API message is not released
        case RTP_AUD_MSG_HANDOFF:
            message->release(message);
            takeHandoffs(obj);
            return true;
        case RTP_RTT_MESSAGE_TYPE:
            onRttResult(obj, *message);
            break;
        default:  // type 3 and the send-buffer notice of send mode 1: nothing to do
            break;
    }
    if (message->release != nullptr) {
        message->release(message);
    }
    return true;
}

/** Releases what is still queued once nothing can post any more; a waiting API caller is answered. */
void drainMailbox(rtp_aud_obj& obj) {
    while (rtp_md_peek_mailbox(obj.mailbox) == RTP_MD_OK) {
        void* raw = nullptr;
        if (rtp_md_recv_mailbox(obj.mailbox, &raw) != RTP_MD_OK || raw == nullptr) {
            return;
        }
        auto* message = static_cast<RTP_MESSAGE*>(raw);
        if (message->type == RTP_AUD_MSG_API) {
            obj.api_result = RTP_AUD_ERR_NOT_DONE;
            rtp_md_signal_semaphore(obj.api_done);
        } else if (message->release != nullptr) {
            message->release(message);
        }
    }
}

void endSession(rtp_aud_obj& obj) {
    std::lock_guard hold(obj.reader_lock);
    if (obj.receiving.load() != 0) {
        rtp_aud_do_recv_stop(&obj, nullptr);
    }
    if (obj.sending.load() != 0) {
        rtp_aud_do_send_stop(&obj, nullptr);
    }
    if (obj.session >= 0) {
        detachRttObj(static_cast<uint32_t>(obj.session), &obj.probe);
        rtp_DeleteSession(static_cast<uint32_t>(obj.session));
    }
    drainMailbox(obj);
    obj.session = -1;
    obj.member = -2;
}

}  // namespace

uint32_t rtp_aud_report_interval(rtp_aud_obj& obj) {
    const uint32_t rate = obj.prm.send_fmt.rate;
    if (obj.prm.rtt_cb == nullptr) {
        return kPlainReportSeconds * rate;
    }
    if (obj.fast_reports > 0) {
        --obj.fast_reports;
        return static_cast<uint32_t>(uint64_t{rate} * kFastReportMs / 1000);
    }
    return static_cast<uint32_t>(uint64_t{rate} * kReportMs / 1000);
}

void rtp_aud_send_report(rtp_aud_obj& obj, uint32_t now) {
    obj.next_rtcp_time = now + rtp_aud_report_interval(obj);
    setRttRecvDelay(&obj.probe, obj.recv_delay_ms);
    requestSendRTCP(static_cast<uint32_t>(obj.session));
}

void rtp_aud_init_rtt(rtp_aud_obj& obj) {
    obj.fast_reports = obj.prm.rtt_cb != nullptr ? 2 : 0;
    resetRttObj(&obj.probe, obj.prm.has_probe_delays != 0 ? &obj.prm.probe_delays : nullptr);
}

namespace {

/** Reports and the watchdog, when due. */
void runTimers(rtp_aud_obj& obj, uint32_t now) {
    if (timeReached(now, obj.next_rtcp_time)) {
        std::lock_guard hold(obj.reader_lock);  // the report carries the receive delay
        rtp_aud_send_report(obj, now);
    }
    if (now - obj.last_rtcp_recv_time >= kWatchdogSeconds * obj.prm.send_fmt.rate) {
        rtp_aud_raise(obj, RTP_AUD_EVT_RTCP_LOST);
        obj.last_rtcp_recv_time = now;
    }
}

/** While the cycle reads the socket: the mailbox alone, until a message or the next timer. Null when no
 *  message came. */
RTP_MESSAGE* waitWhileCycleReads(rtp_aud_obj& obj, uint32_t now) {
    void* raw = nullptr;
    const bool received =
        rtp_md_recv_mailbox_timed(obj.mailbox, &raw, msUntilNextTimer(obj, now)) == RTP_MD_OK;
    // Looked at after a message too, so that a stream of messages cannot keep the socket unread.
    if (rtp_md_get_tick() - obj.last_cycle_read_tick.load(std::memory_order_relaxed) >= kCycleQuietMs) {
        obj.cycle_reads.store(0, std::memory_order_release);
    }
    return received ? static_cast<RTP_MESSAGE*>(raw) : nullptr;
}

}  // namespace

void rtp_aud_main(void* arg) {
    auto& obj = *static_cast<rtp_aud_obj*>(arg);
    obj.last_rtcp_recv_time = rtp_aud_now(obj, true);
    const auto session = static_cast<uint32_t>(obj.session);
    bool running = true;
    while (running) {
        // While the device cycle reads the shared socket, this thread leaves it alone.
        const bool cycle_reads = obj.cycle_reads.load() != 0;
        uint32_t received = RTP_ERR_NO_DATAGRAM;
        if (!cycle_reads) {
            bool taken = false;
            std::lock_guard hold(obj.reader_lock);
            received = readDatagram(obj, session, RTP_AUD_READER_THREAD, &taken);
        }
        const uint32_t now = rtp_aud_now(obj, true);
        runTimers(obj, now);

        // Every other outcome took a datagram (one not for us, a replay), and more may wait behind it.
        void* raw = nullptr;
        if (isFailing(received)) {
            // A failing socket is not read again at once; a message still ends the pause.
            if (rtp_md_recv_mailbox_timed(obj.mailbox, &raw, kErrorPauseMs) != RTP_MD_OK) {
                continue;
            }
        } else if (rtp_md_peek_mailbox(obj.mailbox) == RTP_MD_OK) {
            if (rtp_md_recv_mailbox(obj.mailbox, &raw) != RTP_MD_OK) {
                continue;
            }
        } else if (obj.shared_socket == 0) {
            continue;  // on a socket of its own the read itself was the wait
        } else if (cycle_reads) {
            raw = waitWhileCycleReads(obj, now);
        } else {
            // On a shared one the thread sleeps in one poll on the socket and the mailbox, after a
            // datagram too: the poll returns at once when another one waits, where a read would mostly
            // find nothing and cost a call per datagram.
            bool woken = false;
            if (rtp_WaitData(session, obj.wake_fd, msUntilNextTimer(obj, now), &woken) == RTP_OK && woken) {
                // Cleared only now: a message sent since the look above leaves it readable.
                rtp_md_clear_mailbox_wake(obj.mailbox);
            }
            continue;
        }
        if (raw == nullptr) {
            continue;
        }
        running = handleMessage(obj, static_cast<RTP_MESSAGE*>(raw));
    }
    endSession(obj);
}

void rtp_aud_cb_receive(void* arg) {
    auto* obj = static_cast<rtp_aud_obj*>(arg);
    if (obj == nullptr || obj->magic != RTP_AUD_MAGIC || obj->shared_socket == 0 ||
        obj->receiving.load() == 0) {
        return;
    }
    // Claimed before the look at the lock: a thread woken by a datagram just before the cycle came would
    // otherwise hold it at every cycle and never learn that the cycle reads.
    obj->last_cycle_read_tick.store(rtp_md_get_tick(), std::memory_order_relaxed);
    obj->renders_since_read.store(0, std::memory_order_relaxed);
    if (obj->cycle_reads.exchange(1) == 0) {
        // The thread may sleep in its poll on the socket, which the cycle now empties first: a datagram
        // would wake it only for the poll to find nothing and sleep again. A notice ends that poll.
        rtp_aud_post_notice(*obj, obj->claim_notice, obj->claim_notice_type, RTP_AUD_MSG_NOP);
    }
    // The thread reads itself, or runs a call that changes what a packet uses: the datagrams wait in
    // the socket for it or for the next cycle.
    if (!obj->reader_lock.try_lock()) {
        return;
    }
    rtp_aud_callback_lock(*obj);
    if (obj->receiving.load() != 0 && obj->session >= 0) {
        // Until the socket is empty: the read that empties it says so, so none is spent finding nothing.
        bool more = true;
        for (uint32_t n = 0; n < kCycleReadLimit && more && hasHandoffRoom(*obj); ++n) {
            const uint32_t received =
                readDatagram(*obj, static_cast<uint32_t>(obj->session), RTP_AUD_READER_CYCLE, nullptr, &more);
            if (isFailing(received)) {
                break;  // a failing socket is tried again at the next cycle, not at once
            }
        }
    }
    rtp_aud_callback_unlock(*obj);
    obj->reader_lock.unlock();
}

void rtp_aud_note_render(rtp_aud_obj& obj) {
    if (obj.cycle_reads.load(std::memory_order_relaxed) == 0) {
        return;
    }
    // Only the audio thread counts: a load and a store, no read-modify-write.
    const uint32_t renders = obj.renders_since_read.load(std::memory_order_relaxed) + 1;
    obj.renders_since_read.store(renders, std::memory_order_relaxed);
    if (renders < kRendersWithoutRead) {
        return;
    }
    // The device renders on without reading first (its engine stopped reading, or a driver that never
    // read took over): the thread's sleep on its mailbox alone would leave the datagrams unread.
    obj.cycle_reads.store(0);
    rtp_aud_post_notice(obj, obj.claim_notice, obj.claim_notice_type, RTP_AUD_MSG_NOP);
}

void recv_unknown_rtp_func(void* reader, uint32_t session, const uint8_t* datagram, uint32_t length,
                           const netc_endpoint* source) {
    const auto* packet_reader = static_cast<const PacketReader*>(reader);
    if (packet_reader == nullptr || packet_reader->obj->session != static_cast<int32_t>(session) ||
        source == nullptr) {
        return;
    }
    // The cycle holds the receive buffer's lock and must not wait on the work a handshake brings.
    if (packet_reader->reader == RTP_AUD_READER_CYCLE) {
        handOff(*packet_reader->obj, datagram, length, *source);
    } else {
        passUnknown(*packet_reader->obj, datagram, length, *source);
    }
}
