#include "rtp_ses_engine_internal.h"
#include "rtp_ses_member_internal.h"
#include "rtp_ses_room_internal.h"

namespace {

struct EjectPrm {
    const rtp_ses::MemberID* member;
};

bool is_linked_peer(const rtp_ses::MemberID& member) {
    return member.roomKind() == rtp_ses::MemberID::kRoomKindLinkedPeer;
}

/* Every member of the own room is asked to go (the answers do not matter), then the instance leaves. */
uint32_t eject_everyone(RTP_SES_OBJ* obj) {
    if (auto delegate = obj->room_delegate.lock()) {
        for (const RTP_SES_REMOTE_INFO& remote : obj->remote) {
            if (!remote.member.empty() && !is_linked_peer(remote.member)) {
                (void)delegate->ejectMember({obj->room_id, remote.member.clientId()});
            }
        }
    }
    return rtp_ses_leave_group(obj);
}

}  // namespace

uint32_t rtp_ses_api_eject(RTP_SES_OBJ* obj, void* prm) {
    const rtp_ses::MemberID& requested = *static_cast<EjectPrm*>(prm)->member;
    if (requested.empty()) {
        return eject_everyone(obj);
    }
    rtp_ses::MemberID member = requested;
    RTP_SES_REMOTE_INFO* remote = find_remoteinfo_from_memberid(obj, member);
    /* The linked room's peer belongs to the other room's owner. */
    if (remote == nullptr || is_linked_peer(member)) {
        return RTP_SES_ERR_BADPARAM;
    }
    auto delegate = obj->room_delegate.lock();
    if (!delegate) {
        return RTP_SES_ERR_STATE;
    }
    if (!delegate->ejectMember({obj->room_id, member.clientId()})) {
        return RTP_SES_ERR_NOT_RUNNING;
    }
    /* No del_member: the member-left event that follows finds the slot already free. */
    close_session(remote);
    return RTP_SES_OK;
}

uint32_t rtp_ses_Eject(RTP_SES_CTX* handle, const rtp_ses::MemberID& member) {
    EjectPrm p{&member};
    return rtp_ses_call(handle, RTP_SES_API_EJECT, &p);
}
