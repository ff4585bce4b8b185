/*
 * Runs the control calls of an audio session on that session's own thread. Each public function
 * packs its arguments on its stack and passes them with a worker to rtp_aud_do_api, which posts
 * the object's one API message and blocks until the worker's result is in, so the packed arguments
 * outlive their use. The workers check the session state, then change the RTP core, the device
 * engine or the receive buffer, taking buffer_lock where the audio callbacks share what they
 * touch. A member must be set before receiving or sending can start, and the payload format can
 * change only while both are stopped.
 */
#include "rtp_aud_dev.h"
#include "rtp_aud_internal.h"

#include <rtp_aud_buf.h>

namespace {

// The API message is embedded in the session object and reused for every call, so there is nothing
// to free when the mailbox lets go of it.
void releaseNothing(RTP_MESSAGE* /*message*/) {}

bool formatValid(const RTP_AUD_FMT* fmt) {
    return fmt != nullptr && fmt->rate != 0 && fmt->channels != 0 && fmt->bits != 0;
}

// Either direction counts: the member and the payload format serve both, so neither may change
// while one of them runs.
bool isBusy(const rtp_aud_obj& obj) {
    return obj.receiving.load() != 0 || obj.sending.load() != 0;
}

/** The entry checks of every call on a session: module running and a valid object. */
uint32_t checkObject(const rtp_aud_obj* obj) {
    // The module state comes first and the null test before the magic, so a bad pointer value is
    // not read while the module is down and null is never dereferenced.
    if (rtp_aud_module().state.load() != 1) {
        return RTP_AUD_ERR_GENERAL;
    }
    if (obj == nullptr) {
        return RTP_AUD_ERR_PARAM;
    }
    return obj->magic == RTP_AUD_MAGIC ? RTP_AUD_OK : RTP_AUD_ERR_GENERAL;
}

/** Runs `func` on the session thread and waits for its result. */
uint32_t rtp_aud_do_api(rtp_aud_obj* obj, RTP_AUD_API_FUNC func, void* arg) {
    const uint32_t checked = checkObject(obj);
    if (checked != RTP_AUD_OK) {
        return checked;
    }
    if (obj->thread == nullptr) {
        return RTP_AUD_ERR_STATE;
    }
    // api_lock covers only the check and the filling of the message, not the wait for the result.
    // A second caller therefore gets RTP_AUD_ERR_BUSY at once instead of queueing behind the
    // first.
    if (rtp_md_wait_semaphore(obj->api_lock) != RTP_MD_OK) {
        return RTP_AUD_ERR_RESOURCE;
    }
    // The message type doubles as the in-progress flag: it is RTP_AUD_MSG_API from here until the
    // caller that set it has picked up its result.
    if (obj->api_message.type == RTP_AUD_MSG_API) {
        rtp_md_signal_semaphore(obj->api_lock);
        return RTP_AUD_ERR_BUSY;
    }
    obj->api_message = RTP_MESSAGE{};
    obj->api_message.release = releaseNothing;
    obj->api_message.type = RTP_AUD_MSG_API;
    obj->api_message.session = static_cast<uint32_t>(obj->session);
    obj->api_message.member = -2;
    obj->api_func = func;
    obj->api_arg = arg;
    // Preset so that a wait that ends without the function having run reports that, not the result
    // of an earlier call.
    obj->api_result = RTP_AUD_ERR_NOT_DONE;
    rtp_md_signal_semaphore(obj->api_lock);

    uint32_t result = RTP_AUD_ERR_RESOURCE;
    // Blocks until the session thread signals api_done, so a worker must not come back through
    // this function: the thread would wait for itself. If posting or waiting fails, the result
    // stays RTP_AUD_ERR_RESOURCE.
    if (rtp_md_send_mailbox(obj->mailbox, &obj->api_message) == RTP_MD_OK &&
        rtp_md_wait_semaphore(obj->api_done) == RTP_MD_OK) {
        result = obj->api_result;
    }
    rtp_md_wait_semaphore(obj->api_lock);
    // Cleared only after api_result was read; earlier, the next caller could overwrite the result
    // before this one had it.
    obj->api_message.type = 0;
    rtp_md_signal_semaphore(obj->api_lock);
    return result;
}

struct SetRemoteArgs {
    const RTP_MEMBER_PRM* member;
    uint32_t flag;
};

uint32_t doSetRemote(rtp_aud_obj* obj, void* arg) {
    const auto* args = static_cast<const SetRemoteArgs*>(arg);
    if (isBusy(*obj)) {
        return RTP_AUD_ERR_STATE;
    }
    const auto session = static_cast<uint32_t>(obj->session);
    // The old member goes before the new one is added. If the add then fails, the session is left
    // without a member (-2), and receive and send starts are refused until a later call succeeds.
    if (obj->member >= 0) {
        rtp_DeleteMember(session, static_cast<uint32_t>(obj->member));
        obj->member = -2;
    }
    const uint32_t member = rtp_AddMember(session, args->member, args->flag);
    // A number from 1 to RTP_MAX_MEMBERS is the new member; a larger value is a core code and is
    // mapped.
    if (member == 0 || member > RTP_MAX_MEMBERS) {
        return rtp_aud_FromRtpCore(member);
    }
    obj->member = static_cast<int32_t>(member);
    return RTP_AUD_OK;
}

struct PayloadArgs {
    uint8_t payload_type;
    const RTP_AUD_FMT* send_fmt;
    const RTP_AUD_FMT* recv_fmt;
    const RTP_AUD_CODEC_FUNCS* funcs;
    void* codec_ctx;
};

uint32_t doSetPayloadFormat(rtp_aud_obj* obj, void* arg) {
    const auto* args = static_cast<const PayloadArgs*>(arg);
    if (!formatValid(args->send_fmt) || !formatValid(args->recv_fmt)) {
        return RTP_AUD_ERR_PARAM;
    }
    if (isBusy(*obj)) {
        return RTP_AUD_ERR_STATE;
    }
    // Held across the core call and the copies, so code that takes this lock never sees a new
    // format paired with the old codec.
    rtp_md_lock(obj->buffer_lock);
    const uint32_t result = rtp_SetPayloadParameter(static_cast<uint32_t>(obj->session), args->payload_type,
                                                    args->send_fmt->rate, args->recv_fmt->rate);
    // The object changes only once the core has accepted the rates; on failure the former format
    // and codec stay in force.
    if (result == RTP_OK) {
        obj->prm.payload_type = args->payload_type;
        obj->prm.send_fmt = *args->send_fmt;
        obj->prm.recv_fmt = *args->recv_fmt;
        // A codec needs both directions. With either function missing, the linear codec replaces
        // the pair and the given context is dropped, because that codec expects the session object
        // as its context.
        if (args->funcs == nullptr || args->funcs->decode == nullptr || args->funcs->encode == nullptr) {
            obj->prm.codec = default_codec_funcs;
            obj->prm.codec_ctx = obj;
        } else {
            obj->prm.codec = *args->funcs;
            // Only the pointer is kept, so the context must stay valid for as long as this codec
            // is set.
            obj->prm.codec_ctx = args->codec_ctx;
        }
    }
    rtp_md_unlock(obj->buffer_lock);
    return rtp_aud_FromRtpCore(result);
}

struct RecvStartArgs {
    uint32_t capacity_ms;
    uint32_t delay_ms;
    uint32_t total_target_ms;
};

uint32_t doRecvStart(rtp_aud_obj* obj, void* arg) {
    const auto* args = static_cast<const RecvStartArgs*>(arg);
    const uint32_t render_delay = rtp_aud_dev_GetRenderDelay(obj->prm.device);
    // The device's render delay is part of the requested delay, and the buffer gets the rest. With
    // a capacity of 200 ms, a delay of 60 and a render delay of 20, the buffer holds 40 ms; a
    // delay of 20 is refused, as nothing would be left. This test also keeps the unsigned
    // subtraction below from wrapping.
    if (args->capacity_ms == 0 || args->delay_ms < 1 || args->delay_ms > args->capacity_ms ||
        args->delay_ms <= render_delay) {
        return RTP_AUD_ERR_PARAM;
    }
    if (obj->member < 0 || obj->receiving.load() != 0) {
        return RTP_AUD_ERR_STATE;
    }
    RTP_AUD_BUF_PRM buffer_prm{args->capacity_ms,
                               obj->prm.recv_fmt.rate,
                               obj->prm.recv_fmt.channels,
                               obj->prm.recv_fmt.bits,
                               1,
                               global_use_audintpol.load()};
    // Made and cleared before the lock: the member's render and capture callbacks wait on that lock,
    // and nothing reaches the new buffer until it is published below.
    const uint32_t created = rtp_aud_buf_create(&buffer_prm);
    // The return value is either a buffer index below RTP_AUD_BUF_COUNT or an error code, which is
    // passed on unmapped.
    if (created >= RTP_AUD_BUF_COUNT) {
        return created;
    }
    rtp_md_lock(obj->buffer_lock);
    // The capacity in samples per channel: 200 ms at 48000 Hz gives 9600. The product is formed in
    // 64 bits because at that rate it would exceed 32 bits from 89479 ms on.
    obj->late_threshold = static_cast<uint32_t>(uint64_t{args->capacity_ms} * obj->prm.recv_fmt.rate / 1000);
    uint32_t result = rtp_aud_buf_setdelay(created, args->delay_ms - render_delay);
    if (result == 0) {
        result = rtp_aud_buf_setinterval(created, rtp_aud_dev_GetRenderInterval(obj->prm.device));
    }
    // recv_buf does not name the buffer yet, so deleting it here leaves the session not receiving
    // and free to try again.
    if (result != 0) {
        rtp_aud_buf_delete(created);
        rtp_md_unlock(obj->buffer_lock);
        return result;
    }
    obj->recv_buf = static_cast<int32_t>(created);
    obj->recv_delay_ms = args->delay_ms - render_delay;
    obj->total_delay_target_ms = args->total_target_ms;
    rtp_aud_reset_offset(*obj);
    obj->spread_packets = 0;
    obj->first_packet = 1;
    obj->started = 0;
    obj->current_deviation.store(0);
    obj->peak_deviation.store(0);
    // Set after the buffer index, the offset estimate and the packet state are fresh, so whoever
    // sees the flag does not meet leftovers of an earlier receive.
    obj->receiving.store(1);
    if (obj->shared_socket != 0) {
        // Where the device engine reads for its slots, the datagrams are read on its cycle.
        (void)rtp_aud_dev_SetReceive(obj->prm.device, rtp_aud_cb_receive);
    }
    rtp_md_unlock(obj->buffer_lock);
    rtp_aud_init_rtt(*obj);
    return RTP_AUD_OK;
}

uint32_t doSetRecvDelay(rtp_aud_obj* obj, void* arg) {
    const uint32_t delay_ms = *static_cast<const uint32_t*>(arg);
    rtp_md_lock(obj->buffer_lock);
    uint32_t result = RTP_AUD_ERR_STATE;
    if (obj->recv_buf >= 0) {
        result = rtp_aud_buf_setdelay(static_cast<uint32_t>(obj->recv_buf), delay_ms);
        // Recorded only when the buffer took the delay, so the field does not drift from what the
        // buffer uses.
        if (result == 0) {
            obj->recv_delay_ms = delay_ms;
        }
    }
    rtp_md_unlock(obj->buffer_lock);
    return result;
}

uint32_t doSendStart(rtp_aud_obj* obj, void* arg) {
    if (obj->member < 0 || obj->sending.load() != 0) {
        return RTP_AUD_ERR_STATE;
    }
    // The three values matter only in mode 1; in any other mode they are ignored and the fields
    // keep their contents.
    if (obj->prm.send_mode == 1) {
        const auto* values = static_cast<const uint32_t*>(arg);
        obj->send_buffer_delay_ms = values[0];
        obj->send_period_ms = values[1];
        obj->capture_delay_ms = values[2];
    }
    rtp_aud_init_rtt(*obj);
    // The first report is due after half an interval: with an interval of 5000, at the current
    // time plus 2500.
    obj->next_rtcp_time = rtp_aud_now(*obj, true) + rtp_aud_report_interval(*obj) / 2;
    // Raised before registration, because the capture callback may run before
    // rtp_aud_dev_CaptureStart returns; taken back if registration fails.
    obj->sending.store(1);
    const uint32_t id =
        rtp_aud_dev_CaptureStart(obj->prm.device, &obj->prm.send_fmt, obj, rtp_aud_cb_capture);
    if (id == 0xFFFFFFFFu) {
        obj->sending.store(0);
        return RTP_AUD_ERR_GENERAL;
    }
    obj->capture_id = static_cast<int32_t>(id);
    return RTP_AUD_OK;
}

// Serves two public calls: a null argument clears the counters, otherwise it points to the two
// output pointers.
uint32_t doIntpolCount(rtp_aud_obj* obj, void* arg) {
    auto** out = static_cast<uint32_t**>(arg);
    rtp_md_lock(obj->buffer_lock);
    uint32_t result = RTP_AUD_ERR_STATE;
    if (obj->recv_buf >= 0) {
        const auto buffer = static_cast<uint32_t>(obj->recv_buf);
        result = out == nullptr ? rtp_aud_buf_clearintpolcnt(buffer)
                                : rtp_aud_buf_getintpolcnt(buffer, out[0], out[1]);
    }
    rtp_md_unlock(obj->buffer_lock);
    return result;
}

uint32_t doOverflowCount(rtp_aud_obj* obj, void* arg) {
    auto** out = static_cast<uint32_t**>(arg);
    rtp_md_lock(obj->buffer_lock);
    const uint32_t result =
        obj->recv_buf >= 0 ? rtp_aud_buf_getoverflowcnt(static_cast<uint32_t>(obj->recv_buf), out[0], out[1])
                           : RTP_AUD_ERR_STATE;
    rtp_md_unlock(obj->buffer_lock);
    return result;
}

// The spread is the return value of rtp_aud_take_spread and the packet count comes through out[1];
// both pointers were checked before the hand-over.
uint32_t doArrivalSpread(rtp_aud_obj* obj, void* arg) {
    auto** out = static_cast<uint32_t**>(arg);
    if (obj->receiving.load() == 0) {
        return RTP_AUD_ERR_STATE;
    }
    *out[0] = rtp_aud_take_spread(*obj, out[1]);
    return RTP_AUD_OK;
}

uint32_t doUpdateSrtpInfo(rtp_aud_obj* obj, void* arg) {
    // Receiving alone does not block new keys, unlike in isBusy: `started` is still 0 after a
    // receive start until packets come in.
    if (obj->sending.load() != 0 || obj->started != 0) {
        return RTP_AUD_ERR_STATE;
    }
    return rtp_aud_FromRtpCore(
        rtp_UpdateSrtpInfo(static_cast<uint32_t>(obj->session), static_cast<const RTP_SRTP_INFO*>(arg)));
}

struct RawArgs {
    const uint8_t* data;
    uint32_t length;
};

uint32_t sendRaw(rtp_aud_obj* obj, const RawArgs& args) {
    if (obj->member < 0 || obj->session < 0) {
        return RTP_AUD_ERR_STATE;
    }
    const uint32_t sent = rtp_SendRawData(static_cast<uint32_t>(obj->session),
                                          static_cast<uint32_t>(obj->member), args.data, args.length);
    // Byte counts and error codes share the return value. A code has 0xFADE in its upper half, so
    // 0xFADE0003 is mapped, while 1200 is returned as the bytes sent; success is thus not
    // RTP_AUD_OK here.
    const bool failed = sent == RTP_ERR_SOCKET || (sent & 0xFFFF0000u) == 0xFADE0000u;
    return failed ? rtp_aud_FromRtpCore(sent) : sent;
}

uint32_t doSendRaw(rtp_aud_obj* obj, void* arg) {
    return sendRaw(obj, *static_cast<const RawArgs*>(arg));
}

}  // namespace

uint32_t rtp_aud_do_recv_stop(rtp_aud_obj* obj, void* /*arg*/) {
    if (obj->receiving.load() == 0) {
        return RTP_AUD_ERR_STATE;
    }
    // Under the lock the device callbacks are detached first and the buffer is deleted last, so
    // rendering has been stopped before its buffer goes away.
    rtp_md_lock(obj->buffer_lock);
    (void)rtp_aud_dev_SetReceive(obj->prm.device, nullptr);
    rtp_aud_dev_RenderStop(obj->prm.device);
    obj->render_id = -1;
    obj->receiving.store(0);
    // What still comes (RTCP, DTLS) is this thread's to read again at once.
    obj->cycle_reads.store(0, std::memory_order_release);
    obj->started = 0;
    if (obj->recv_buf >= 0) {
        rtp_aud_buf_delete(static_cast<uint32_t>(obj->recv_buf));
        obj->recv_buf = -1;
    }
    rtp_md_unlock(obj->buffer_lock);
    return RTP_AUD_OK;
}

uint32_t rtp_aud_do_send_stop(rtp_aud_obj* obj, void* /*arg*/) {
    if (obj->sending.load() == 0) {
        return RTP_AUD_ERR_STATE;
    }
    // The same order as in the receive stop: capture ends before the send buffer, if there is one,
    // is deleted.
    rtp_md_lock(obj->buffer_lock);
    rtp_aud_dev_CaptureStop(obj->prm.device);
    obj->capture_id = -1;
    if (obj->send_buf >= 0) {
        rtp_aud_buf_delete(static_cast<uint32_t>(obj->send_buf));
        obj->send_buf = -1;
    }
    obj->sending.store(0);
    rtp_md_unlock(obj->buffer_lock);
    return RTP_AUD_OK;
}

uint32_t rtp_aud_SetRemote(rtp_aud_obj* obj, const RTP_MEMBER_PRM* member, uint32_t flag) {
    SetRemoteArgs args{member, flag};
    return rtp_aud_do_api(obj, doSetRemote, &args);
}

uint32_t rtp_aud_SetPayloadFormat(rtp_aud_obj* obj, uint8_t payload_type, const RTP_AUD_FMT* send_fmt,
                                  const RTP_AUD_FMT* recv_fmt, const RTP_AUD_CODEC_FUNCS* funcs,
                                  void* codec_ctx) {
    PayloadArgs args{payload_type, send_fmt, recv_fmt, funcs, codec_ctx};
    return rtp_aud_do_api(obj, doSetPayloadFormat, &args);
}

uint32_t rtp_aud_RecvStart(rtp_aud_obj* obj, uint32_t capacity_ms, uint32_t delay_ms,
                           uint32_t total_target_ms) {
    RecvStartArgs args{capacity_ms, delay_ms, total_target_ms};
    return rtp_aud_do_api(obj, doRecvStart, &args);
}

uint32_t rtp_aud_RecvStop(rtp_aud_obj* obj) {
    return rtp_aud_do_api(obj, rtp_aud_do_recv_stop, nullptr);
}

uint32_t rtp_aud_SetRecvDelay(rtp_aud_obj* obj, uint32_t delay_ms) {
    return rtp_aud_do_api(obj, doSetRecvDelay, &delay_ms);
}

uint32_t rtp_aud_SendStart(rtp_aud_obj* obj, uint32_t send_buffer_delay_ms, uint32_t send_period_ms,
                           uint32_t capture_delay_ms) {
    uint32_t values[3] = {send_buffer_delay_ms, send_period_ms, capture_delay_ms};
    return rtp_aud_do_api(obj, doSendStart, values);
}

uint32_t rtp_aud_SendStop(rtp_aud_obj* obj) {
    return rtp_aud_do_api(obj, rtp_aud_do_send_stop, nullptr);
}

uint32_t rtp_aud_GetIntpolCount(rtp_aud_obj* obj, uint32_t* added, uint32_t* got) {
    // Checked on the caller's thread, since the worker passes both pointers on without a test of
    // its own.
    if (added == nullptr || got == nullptr) {
        return RTP_AUD_ERR_PARAM;
    }
    uint32_t* out[2] = {added, got};
    return rtp_aud_do_api(obj, doIntpolCount, out);
}

uint32_t rtp_aud_ClearIntpolCount(rtp_aud_obj* obj) {
    return rtp_aud_do_api(obj, doIntpolCount, nullptr);
}

uint32_t rtp_aud_GetOverflowCount(rtp_aud_obj* obj, uint32_t* cuts, uint32_t* dropped) {
    if (cuts == nullptr || dropped == nullptr) {
        return RTP_AUD_ERR_PARAM;
    }
    uint32_t* out[2] = {cuts, dropped};
    return rtp_aud_do_api(obj, doOverflowCount, out);
}

uint32_t rtp_aud_GetArrivalSpread(rtp_aud_obj* obj, uint32_t* spread_ms, uint32_t* packets) {
    if (spread_ms == nullptr || packets == nullptr) {
        return RTP_AUD_ERR_PARAM;
    }
    uint32_t* out[2] = {spread_ms, packets};
    return rtp_aud_do_api(obj, doArrivalSpread, out);
}

uint32_t rtp_aud_UpdateSrtpInfo(rtp_aud_obj* obj, const RTP_SRTP_INFO* info) {
    // The const is cast away only to fit the void* argument; doUpdateSrtpInfo restores it before
    // use.
    return rtp_aud_do_api(obj, doUpdateSrtpInfo, const_cast<RTP_SRTP_INFO*>(info));
}

uint32_t rtp_aud_SendNonRtpData(rtp_aud_obj* obj, const uint8_t* data, uint32_t length, uint8_t direct) {
    if (data == nullptr || length == 0) {
        return RTP_AUD_ERR_PARAM;
    }
    RawArgs args{data, length};
    if (direct == 0) {
        return rtp_aud_do_api(obj, doSendRaw, &args);
    }
    // The direct path bypasses rtp_aud_do_api, so it needs the entry checks itself. It neither
    // waits for the session thread nor returns RTP_AUD_ERR_BUSY.
    const uint32_t checked = checkObject(obj);
    return checked != RTP_AUD_OK ? checked : sendRaw(obj, args);
}
