/*
 * Lets callers set a member's receive-buffer size, read its end-to-end delays and drain its
 * delay-offset log. Each public function packs its arguments and passes them with an operation
 * code to rtp_ses_call; the matching api function unpacks them and works on the member slots. The
 * size and delay operations look the slot up by member identifier, while the log walks the slots
 * by index.
 */
#include "rtp_ses_engine_internal.h"
#include "rtp_ses_member_internal.h"
#include "rtp_ses_room_internal.h"

#include <algorithm>

namespace {

// Holds only a pointer to the caller's identifier, which works because the caller stays blocked
// until the operation is done.
struct RecvBufSizePrm {
    const rtp_ses::MemberID* member;
    uint32_t size;
};

struct TotalDelayPrm {
    const rtp_ses::MemberID* member;
    uint32_t* to_us;
    uint32_t* to_member;
};

}  // namespace

uint32_t rtp_ses_api_change_recv_buf_size(RTP_SES_OBJ* obj, void* prm) {
    const RecvBufSizePrm& p = *static_cast<RecvBufSizePrm*>(prm);
    if (p.member->empty()) {
        return RTP_SES_ERR_BADPARAM;
    }
    rtp_ses::MemberID member = *p.member;
    RTP_SES_REMOTE_INFO* remote = find_remoteinfo_from_memberid(obj, member);
    if (remote == nullptr) {
        return RTP_SES_ERR_NOT_RUNNING;
    }
    uint32_t size = p.size;
    if (size == 0) {
        size = remote->recvbuf_default;
        // This also clears is_recvbuf_manual, so sizing by arrival spread resumes. The default
        // size is not checked against the bounds here.
        start_adjbufsize_mode(remote);
    } else if (size < remote->recvbuf.minimum || size > remote->recvbuf.maximum) {
        return RTP_SES_ERR_BADPARAM;
    } else {
        stop_adjbufsize_mode(remote);
        // Keeps follow_arrival_spread from replacing the chosen size on the next round-trip
        // update.
        remote->is_recvbuf_manual = 1;
    }
    if (rtp_aud_SetRecvDelay(&remote->aud, size) != RTP_AUD_OK) {
        return RTP_SES_ERR_NOT_RUNNING;
    }
    // Recorded only once the audio session has accepted the size, so the member is never told a
    // refused one.
    remote->recvbuf.current = size;
    notify_recvbufsize(remote);
    return RTP_SES_OK;
}

uint32_t rtp_ses_api_get_total_delay(RTP_SES_OBJ* obj, void* prm) {
    const TotalDelayPrm& p = *static_cast<TotalDelayPrm*>(prm);
    rtp_ses::MemberID member = *p.member;
    const RTP_SES_REMOTE_INFO* remote = find_remoteinfo_from_memberid(obj, member);
    if (remote == nullptr) {
        return RTP_SES_ERR_NOT_RUNNING;
    }
    // Negative means no round trip yet. The update stores half the round trip, so 80 ms gives 40,
    // and both directions below use that same half.
    if (remote->network_delay < 0) {
        return RTP_SES_ERR_STATE;
    }
    const auto network = static_cast<uint32_t>(remote->network_delay);
    if (p.to_us != nullptr) {
        *p.to_us = network + remote->remote_capture_internal_delay + remote->remote_capture_delay +
                   remote->recvbuf.current + remote->render_delay + remote->render_internal_delay;
    }
    if (p.to_member != nullptr) {
        *p.to_member = remote->capture_delay + remote->capture_internal_delay + network +
                       remote->remote_recvbuf_size + remote->remote_render_delay +
                       remote->remote_render_internal_delay;
    }
    return RTP_SES_OK;
}

uint32_t rtp_ses_api_get_delay_offset_log(RTP_SES_OBJ* obj, void* prm) {
    auto* out = static_cast<RTP_SES_DELAYOFFSET_LOG*>(prm);
    if (out == nullptr) {
        return RTP_SES_ERR_BADPARAM;
    }
    for (uint32_t slot = 0; slot < RTP_SES_DELAYOFFSET_SLOTS; ++slot) {
        RTP_SES_DELAYOFFSET_ENTRY& entry = out->entry[slot];
        // The capacity is passed in bytes, 1000 values of 4 bytes making 4000, whereas the result
        // is used as a number of values.
        const uint32_t count = rtp_ses_dev_get_delay_log(&obj->dev, slot, entry.values, sizeof(entry.values));
        if (count == 0) {
            std::fill(std::begin(entry.values), std::end(entry.values), 0);
            entry.count = 0;
            continue;
        }
        // The log index and the member index are the same slot number, so the identifier belongs
        // to the values just read.
        const rtp_ses::MemberID& member = obj->remote[slot].member;
        entry.address_family = static_cast<uint32_t>(member.addressFamily());
        entry.client_id = member.clientId();
        entry.room_kind = member.roomKind();
        entry.count = static_cast<int32_t>(count);
    }
    return RTP_SES_OK;
}

uint32_t rtp_ses_ChangeRecvBufSize(RTP_SES_CTX* handle, const rtp_ses::MemberID& member, uint32_t size) {
    RecvBufSizePrm p{&member, size};
    return rtp_ses_call(handle, RTP_SES_API_CHANGE_RECV_BUF_SIZE, &p);
}

uint32_t rtp_ses_GetTotalDelay(RTP_SES_CTX* handle, const rtp_ses::MemberID& member, uint32_t* to_us,
                               uint32_t* to_member) {
    TotalDelayPrm p{&member, to_us, to_member};
    return rtp_ses_call(handle, RTP_SES_API_GET_TOTAL_DELAY, &p);
}

uint32_t rtp_ses_GetDelayOffsetLog(RTP_SES_CTX* handle, RTP_SES_DELAYOFFSET_LOG* out) {
    return rtp_ses_call(handle, RTP_SES_API_GET_DELAY_OFFSET_LOG, out);
}
