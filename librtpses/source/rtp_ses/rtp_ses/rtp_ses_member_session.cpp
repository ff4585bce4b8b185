#include "rtp_ses_member_internal.h"
#include "rtp_ses_room_internal.h"

#include <vtinternallog.h>

#include <map>

using VELTRANO::IVTInternalLog;

const std::string& get_signaling_id(const VELTRANO::Signaling::VTSignalingRecvParams& params) {
    static const std::string kNone;
    for (const auto& param : params.params) {
        if (param && !param->signalingId.empty()) {
            return param->signalingId;
        }
    }
    return kNone;
}

int32_t rtp_ses_choose_member_slot(RTP_SES_OBJ*, const rtp_ses::MemberID&, bool) {
    return -1;
}

uint32_t open_session_phase_1(RTP_SES_OBJ* obj, uint32_t slot, OPEN_SES_PARAM*) {
    obj->remote[slot].reset();
    return RTP_SES_ERR_SESSION_OPEN;
}

uint32_t open_session_phase_2(RTP_SES_REMOTE_INFO*) {
    return RTP_SES_ERR_SESSION_OPEN;
}

void close_session(RTP_SES_REMOTE_INFO* remote) {
    RTP_SES_OBJ* obj = remote->owner_obj;
    (void)rtp_aud_DeleteSession(&remote->aud);
    const std::string& room = remote->member.roomKind() == rtp_ses::MemberID::kRoomKindLinkedPeer
                                  ? obj->linked_room_id
                                  : obj->room_id;
    updateJournal(obj, room, remote->member.clientId(), VELTRANO::CONNECTION_STATE::closed);
    rtp_ses_init_peer(remote);
}

void do_del_member(RTP_SES_REMOTE_INFO* remote) {
    RTP_SES_OBJ* obj = remote->owner_obj;
    const rtp_ses::MemberID member = remote->member;
    close_session(remote);
    VELTRANO::addILog("callback del_member",
                      std::map<std::string, std::string>{{"remoteId", member.clientId()}},
                      IVTInternalLog::OTHER, IVTInternalLog::INFO);
    obj->notify.del_member(obj->notify_user, member, obj->join_id);
    if (member.roomKind() == rtp_ses::MemberID::kRoomKindLinkedPeer) {
        clear_roomcon_sts(obj);
    }
}
