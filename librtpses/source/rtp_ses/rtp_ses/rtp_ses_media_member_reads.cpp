/*
 * Answers read-only questions about one member's stream: loss, compression, format and
 * receive-buffer counters. The public functions pack the member id and up to two output pointers
 * into a StreamPrm and send it through rtp_ses_call. Each handler checks its pointers, finds the
 * member's slot and reads from the audio session, the RTP member record or the slot itself. An
 * empty id or a null output gives RTP_SES_ERR_BADPARAM, and a member without a slot gives
 * RTP_SES_ERR_NOT_RUNNING. Outputs are written only by the final step, after the checks have
 * passed.
 */
#include "rtp_ses_engine_internal.h"
#include "rtp_ses_media_state_internal.h"
#include "rtp_ses_room_internal.h"

#include <rtp.h>

#include <cmath>

namespace {

// The two outputs are untyped because their types differ per call. A wrapper must fill them in the
// order and with the types its handler casts to; a mismatch would not be caught by the compiler.
struct StreamPrm {
    const rtp_ses::MemberID* member;
    void* first;
    void* second;
};

// Percent saved by G.711, which codes each 16-bit sample in 8 bits.
constexpr uint32_t kUlawCompression = 50;

/* The slot of the member the call names; null when none holds it. */
RTP_SES_REMOTE_INFO* named_slot(RTP_SES_OBJ* obj, const StreamPrm& p) {
    // The lookup rewrites its argument with the stored id, so it works on a copy and the caller's
    // id is left alone.
    rtp_ses::MemberID member = *p.member;
    return find_remoteinfo_from_memberid(obj, member);
}

}  // namespace

// Takes both figures from one RTP member record: the loss in the own report and the loss in the
// remote report.
uint32_t rtp_ses_api_get_loss_rate(RTP_SES_OBJ* obj, void* prm) {
    const StreamPrm& p = *static_cast<const StreamPrm*>(prm);
    auto* local = static_cast<uint32_t*>(p.first);
    auto* remote_loss = static_cast<uint32_t*>(p.second);
    if (p.member->empty() || local == nullptr || remote_loss == nullptr) {
        return RTP_SES_ERR_BADPARAM;
    }
    const RTP_SES_REMOTE_INFO* remote = named_slot(obj, p);
    // The session and member handles are signed and are converted to unsigned below. A negative
    // handle would become a huge number there, so it is refused here.
    if (remote == nullptr || remote->aud.magic != RTP_AUD_MAGIC || remote->aud.session < 0 ||
        remote->aud.member < 0) {
        return RTP_SES_ERR_NOT_RUNNING;
    }
    RTP_MEMBER_INFO** records = nullptr;
    const uint32_t count = rtp_GetMemberInfo(static_cast<uint32_t>(remote->aud.session),
                                             static_cast<uint32_t>(remote->aud.member), &records);
    // Exactly one record must come back, and its remote report must be marked valid. Otherwise
    // neither figure is written, not even the local one.
    if (count != 1 || records == nullptr || records[0] == nullptr || records[0]->remote_report.valid == 0) {
        return RTP_SES_ERR_NOT_RUNNING;
    }
    *local = records[0]->own_report.loss_percent;
    *remote_loss = records[0]->remote_report.loss_percent;
    return RTP_SES_OK;
}

// Gives the share of data saved, from 0 to 100 percent. Two codecs have a fixed answer; the others
// use the ratio the member's coder last measured.
uint32_t rtp_ses_api_get_comp_rate(RTP_SES_OBJ* obj, void* prm) {
    const StreamPrm& p = *static_cast<const StreamPrm*>(prm);
    auto* out = static_cast<uint32_t*>(p.first);
    if (p.member->empty() || out == nullptr) {
        return RTP_SES_ERR_BADPARAM;
    }
    const RTP_SES_REMOTE_INFO* remote = named_slot(obj, p);
    if (remote == nullptr) {
        return RTP_SES_ERR_NOT_RUNNING;
    }
    switch (remote->codec) {
        case RTP_SES_CODEC_LINEAR16:
            *out = 0;
            break;
        case RTP_SES_CODEC_G711_ULAW:
            *out = kUlawCompression;
            break;
        default: {
            double ratio = 0.0;
            {
                // The coder updates its ratio in the capture cycle, under the device lock.
                RtpSesDevLock lock(obj);
                // Only the copy is made under the lock; the arithmetic runs after its release.
                ratio = remote->icf_ctx.ratio;
            }
            // A ratio of 0.372 gives 62.8, cut to 62, while 1.25 gives -25 and is stored as 0. The
            // test below is written as "not greater than zero" because NaN fails every ordered
            // comparison: this way it also gives 0 and never reaches the integer conversion.
            const double percent = std::trunc(100.0 - 100.0 * ratio);
            // A ratio above 1 (or not yet a number) would give no sensible percentage.
            *out = !(percent > 0.0) ? 0 : percent >= 100.0 ? 100 : static_cast<uint32_t>(percent);
            break;
        }
    }
    return RTP_SES_OK;
}

// Reports the send format kept for the member's slot in the device object, together with the
// slot's codec. The two tables share the slot index, so the offset in `remote` selects the entry
// in `peer`.
uint32_t rtp_ses_api_get_audio_format(RTP_SES_OBJ* obj, void* prm) {
    const StreamPrm& p = *static_cast<const StreamPrm*>(prm);
    auto* fmt = static_cast<RTP_AUD_FMT*>(p.first);
    auto* codec = static_cast<RTP_SES_CODEC*>(p.second);
    if (p.member->empty() || fmt == nullptr || codec == nullptr) {
        return RTP_SES_ERR_BADPARAM;
    }
    const RTP_SES_REMOTE_INFO* remote = named_slot(obj, p);
    if (remote == nullptr) {
        return RTP_SES_ERR_NOT_RUNNING;
    }
    *fmt = obj->dev.peer[remote - obj->remote.data()].send_fmt;
    *codec = remote->codec;
    return RTP_SES_OK;
}

namespace {

/** A pair of receive-buffer counters of the member's stream, read by `get` from its audio session. */
uint32_t read_stream_counters(RTP_SES_OBJ* obj, void* prm,
                              uint32_t (*get)(rtp_aud_obj*, uint32_t*, uint32_t*)) {
    const StreamPrm& p = *static_cast<const StreamPrm*>(prm);
    auto* first = static_cast<uint32_t*>(p.first);
    auto* second = static_cast<uint32_t*>(p.second);
    if (p.member->empty() || first == nullptr || second == nullptr) {
        return RTP_SES_ERR_BADPARAM;
    }
    // The magic value shows that the slot holds an audio session, which `get` needs; a slot can be
    // found by its id without one.
    RTP_SES_REMOTE_INFO* remote = named_slot(obj, p);
    if (remote == nullptr || remote->aud.magic != RTP_AUD_MAGIC) {
        return RTP_SES_ERR_NOT_RUNNING;
    }
    // Every failure of the audio session is reported as the same not-running result.
    return get(&remote->aud, first, second) == RTP_AUD_OK ? RTP_SES_OK : RTP_SES_ERR_NOT_RUNNING;
}

}  // namespace

// Only the getter differs between this call and the overflow call; checks and error results are
// shared.
uint32_t rtp_ses_api_get_conceal_count(RTP_SES_OBJ* obj, void* prm) {
    return read_stream_counters(obj, prm, rtp_aud_GetIntpolCount);
}

uint32_t rtp_ses_api_get_overflow_count(RTP_SES_OBJ* obj, void* prm) {
    return read_stream_counters(obj, prm, rtp_aud_GetOverflowCount);
}

uint32_t rtp_ses_GetLossRate(RTP_SES_CTX* handle, const rtp_ses::MemberID& member, uint32_t* local,
                             uint32_t* remote) {
    StreamPrm p{&member, local, remote};
    return rtp_ses_call(handle, RTP_SES_API_GET_LOSS_RATE, &p);
}

// This call has a single output. The second pointer stays null, and the handler does not look at
// it.
uint32_t rtp_ses_GetCompRate(RTP_SES_CTX* handle, const rtp_ses::MemberID& member, uint32_t* percent) {
    StreamPrm p{&member, percent, nullptr};
    return rtp_ses_call(handle, RTP_SES_API_GET_COMP_RATE, &p);
}

uint32_t rtp_ses_GetAudioFormat(RTP_SES_CTX* handle, const rtp_ses::MemberID& member, RTP_AUD_FMT* fmt,
                                RTP_SES_CODEC* codec) {
    StreamPrm p{&member, fmt, codec};
    return rtp_ses_call(handle, RTP_SES_API_GET_AUDIO_FORMAT, &p);
}

// `added` receives the getter's first counter and `got` its second.
uint32_t rtp_ses_GetConcealCount(RTP_SES_CTX* handle, const rtp_ses::MemberID& member, uint32_t* added,
                                 uint32_t* got) {
    StreamPrm p{&member, added, got};
    return rtp_ses_call(handle, RTP_SES_API_GET_CONCEAL_COUNT, &p);
}

// `cuts` receives the first counter and `dropped` the second.
uint32_t rtp_ses_GetOverflowCount(RTP_SES_CTX* handle, const rtp_ses::MemberID& member, uint32_t* cuts,
                                  uint32_t* dropped) {
    StreamPrm p{&member, cuts, dropped};
    return rtp_ses_call(handle, RTP_SES_API_GET_OVERFLOW_COUNT, &p);
}
