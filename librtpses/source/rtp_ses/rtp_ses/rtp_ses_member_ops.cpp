/*
 * Looks up members and answers queries about them, the last aborted member, the audio callback
 * intervals and the input mode. Other handlers use find_remoteinfo_from_memberid to turn a
 * caller's id into a slot. Two of the queries consume what they return: reading the interval log
 * restarts it, and reading the aborted member forgets it. State shared with the audio thread, the
 * interval log and the input mode, is copied or written under the device lock.
 */
#include "rtp_ses_engine_internal.h"
#include "rtp_ses_room_internal.h"

#include <cmath>

namespace {

// `out` is untyped because its type depends on the call; each handler casts it to its own result
// type.
struct MemberOutPrm {
    const rtp_ses::MemberID* member;
    void* out;
};

constexpr uint32_t kInputDelayMs = 20;

/* The log holds too few intervals for statistics when this returns 0. Writes the sample indices. */
uint32_t choose_interval_samples(const RTP_SES_INTVAL_LOG_STATE& log, uint32_t* indices) {
    uint32_t samples = 0;
    if (log.count < RTP_SES_INTVAL_LOG_ENTRIES) {
        /* Not wrapped yet: the first interval (from the driver's start) and the newest are left out. */
        if (log.pos < 3) {
            return 0;
        }
        // With pos at 5, entries 0 to 4 are filled and 1, 2 and 3 are used. With pos at 3, only
        // entry 1 is left, which is why fewer than three entries give no statistics.
        for (uint32_t i = 1; i <= log.pos - 2; ++i) {
            indices[samples++] = i;
        }
        return samples;
    }
    // pos is the next entry to be written, so the newest is the one before it, or the last entry
    // of the array when pos is 0. In a full log only that one is skipped.
    const uint32_t newest = log.pos == 0 ? RTP_SES_INTVAL_LOG_ENTRIES - 1 : log.pos - 1;
    for (uint32_t i = 0; i < RTP_SES_INTVAL_LOG_ENTRIES; ++i) {
        if (i != newest) {
            indices[samples++] = i;
        }
    }
    return samples;
}

}  // namespace

// Finds a member by client id and room kind; the address family is not compared. On a match
// `member` is overwritten with the stored id, so callers that must keep their own id pass a copy.
// The first matching slot wins.
RTP_SES_REMOTE_INFO* find_remoteinfo_from_memberid(RTP_SES_OBJ* obj, rtp_ses::MemberID& member) {
    // Without this test an empty id would match a slot whose own id is empty.
    if (member.empty()) {
        return nullptr;
    }
    for (RTP_SES_REMOTE_INFO& remote : obj->remote) {
        // The first comparison is against a string and so covers the client id alone, which is why
        // the room kind is tested separately.
        if (remote.member == member.clientId() && remote.member.roomKind() == member.roomKind()) {
            member = remote.member;
            return &remote;
        }
    }
    return nullptr;
}

uint32_t rtp_ses_api_get_member_info(RTP_SES_OBJ* obj, void* prm) {
    const MemberOutPrm& p = *static_cast<MemberOutPrm*>(prm);
    auto* out = static_cast<RTP_SES_MEMBERINFO*>(p.out);
    if (out == nullptr) {
        return RTP_SES_ERR_BADPARAM;
    }
    rtp_ses::MemberID member = *p.member;
    const RTP_SES_REMOTE_INFO* remote = find_remoteinfo_from_memberid(obj, member);
    if (remote == nullptr) {
        return RTP_SES_ERR_NOT_RUNNING;
    }
    // After the lookup this is the id as stored, so its address family can differ from the one the
    // caller passed.
    out->member = member;
    out->remote_addr = remote->remote_addr;
    return RTP_SES_OK;
}

uint32_t rtp_ses_api_get_recv_buf_size(RTP_SES_OBJ* obj, void* prm) {
    const MemberOutPrm& p = *static_cast<MemberOutPrm*>(prm);
    auto* out = static_cast<uint32_t*>(p.out);
    if (p.member->empty() || out == nullptr) {
        return RTP_SES_ERR_BADPARAM;
    }
    rtp_ses::MemberID member = *p.member;
    const RTP_SES_REMOTE_INFO* remote = find_remoteinfo_from_memberid(obj, member);
    if (remote == nullptr) {
        return RTP_SES_ERR_NOT_RUNNING;
    }
    *out = remote->recvbuf.current;
    return RTP_SES_OK;
}

// Gives the nickname once. It is refused while a join id or a room id is set, and fails when no
// own member entry was left behind.
uint32_t rtp_ses_api_get_last_aborted_member_info(RTP_SES_OBJ* obj, void* prm) {
    auto* out = static_cast<RTP_SES_LAST_ABORTED_MEMBER_INFO*>(prm);
    if (out == nullptr) {
        return RTP_SES_ERR_BADPARAM;
    }
    if (obj->join_id != 0 || !obj->room_id.empty()) {
        return RTP_SES_ERR_STATE;
    }
    if (!obj->own_member.has_value()) {
        return RTP_SES_ERR_NO_ABORTED_MEMBER;
    }
    out->nickname = obj->own_member->nickname;
    // Dropping the entry makes a second call return RTP_SES_ERR_NO_ABORTED_MEMBER.
    obj->own_member.reset();
    return RTP_SES_OK;
}

// Computes statistics over the logged callback intervals. The log is cleared before `out` is
// checked, so a call with a null pointer or with too few entries also discards what was gathered.
uint32_t rtp_ses_api_get_audio_interval_log(RTP_SES_OBJ* obj, void* prm) {
    auto* out = static_cast<RTP_SES_INTVAL_LOG*>(prm);
    /* The render callback writes the log on the audio I/O thread under the device lock: copy it and start
     * a fresh log under that lock (every read clears it; the time of the previous callback stays). */
    rtp_md_lock(obj->dev.lock);
    // The copy lets the statistics run without the lock, so the audio cycle waits only for the
    // copy and the reset.
    const RTP_SES_INTVAL_LOG_STATE log = obj->intval_log;
    obj->intval_log.interval_ms.fill(0);
    obj->intval_log.pos = 0;
    obj->intval_log.count = 0;
    rtp_md_unlock(obj->dev.lock);
    uint32_t result = RTP_SES_ERR_NOT_RUNNING;
    uint32_t indices[RTP_SES_INTVAL_LOG_ENTRIES];
    const uint32_t samples = log.count == 0 ? 0 : choose_interval_samples(log, indices);
    if (out == nullptr) {
        result = RTP_SES_ERR_BADPARAM;
    } else if (samples > 0) {
        // The first sample replaces both starting values; this branch has at least one sample, so
        // the division below is never by zero.
        uint32_t minimum = UINT32_MAX;
        uint32_t maximum = 0;
        double sum = 0.0;
        for (uint32_t i = 0; i < samples; ++i) {
            const uint32_t value = log.interval_ms[indices[i]];
            minimum = value < minimum ? value : minimum;
            maximum = value > maximum ? value : maximum;
            sum += static_cast<double>(value);
        }
        const double mean = sum / static_cast<double>(samples);
        double squares = 0.0;
        for (uint32_t i = 0; i < samples; ++i) {
            const double deviation = static_cast<double>(log.interval_ms[indices[i]]) - mean;
            squares += deviation * deviation;
        }
        *out = {minimum, maximum, mean, std::sqrt(squares)};
        result = RTP_SES_OK;
    }
    return result;
}

// Stores the three flags and derives the delay from them under one hold of the lock, so a cycle
// never sees new flags with an old delay.
uint32_t rtp_ses_api_set_input_mode(RTP_SES_OBJ* obj, void* prm) {
    const auto* mode = static_cast<const RTP_SES_INPUTMODEINFO*>(prm);
    if (mode == nullptr) {
        return RTP_SES_ERR_BADPARAM;
    }
    /* The audio cycle reads these under the device lock. */
    rtp_md_lock(obj->dev.lock);
    obj->dev.input_monitor = mode->input_monitor;
    obj->dev.input_delay_on = mode->input_delay_on;
    obj->dev.input_mono = mode->input_mono;
    // The delay applies only when monitoring and the delay flag are both on. Monitor 1 with delay
    // 1 gives 20 ms; if either is 0, the result is 0.
    obj->dev.input_delay = mode->input_monitor != 0 && mode->input_delay_on != 0 ? kInputDelayMs : 0;
    rtp_md_unlock(obj->dev.lock);
    return RTP_SES_OK;
}

// Reports the effective delay that the input mode call derived, not the flag, so it can be 0
// although the delay was switched on.
uint32_t rtp_ses_api_get_input_delay(RTP_SES_OBJ* obj, void* prm) {
    auto* out = static_cast<uint32_t*>(prm);
    if (out == nullptr) {
        return RTP_SES_ERR_BADPARAM;
    }
    *out = obj->dev.input_delay;
    return RTP_SES_OK;
}

uint32_t rtp_ses_GetMemberInfo(RTP_SES_CTX* handle, const rtp_ses::MemberID& member,
                               RTP_SES_MEMBERINFO* out) {
    MemberOutPrm p{&member, out};
    return rtp_ses_call(handle, RTP_SES_API_GET_MEMBER_INFO, &p);
}

uint32_t rtp_ses_GetRecvBufSize(RTP_SES_CTX* handle, const rtp_ses::MemberID& member, uint32_t* out) {
    MemberOutPrm p{&member, out};
    return rtp_ses_call(handle, RTP_SES_API_GET_RECV_BUF_SIZE, &p);
}

// The output pointer itself is the argument, so the handler makes the null check.
uint32_t rtp_ses_GetLastAbortedMemberInfo(RTP_SES_CTX* handle, RTP_SES_LAST_ABORTED_MEMBER_INFO* out) {
    return rtp_ses_call(handle, RTP_SES_API_GET_LAST_ABORTED_MEMBER_INFO, out);
}

uint32_t rtp_ses_GetAudioIntervalLog(RTP_SES_CTX* handle, RTP_SES_INTVAL_LOG* out) {
    return rtp_ses_call(handle, RTP_SES_API_GET_AUDIO_INTERVAL_LOG, out);
}

// The cast only fits the untyped argument; the handler reads the mode as const.
uint32_t rtp_ses_SetInputMode(RTP_SES_CTX* handle, const RTP_SES_INPUTMODEINFO* mode) {
    return rtp_ses_call(handle, RTP_SES_API_SET_INPUT_MODE, const_cast<RTP_SES_INPUTMODEINFO*>(mode));
}

uint32_t rtp_ses_GetInputDelay(RTP_SES_CTX* handle, uint32_t* out) {
    return rtp_ses_call(handle, RTP_SES_API_GET_INPUT_DELAY, out);
}
