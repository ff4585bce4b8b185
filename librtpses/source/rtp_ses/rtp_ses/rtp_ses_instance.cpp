#include "rtp_ses_media_internal.h"
#include "rtp_ses_member_internal.h"
#include "rtp_ses_obj_internal.h"
#include "rtp_ses_room_internal.h"
#include "rtp_ses_wipe_internal.h"

#include <IVTUDPPortKeeper.h>
#include <nsgm_md_upnp.h>

#include <map>
#include <memory>
#include <string>

namespace {

inline constexpr int32_t kTimeLimitedCooldownMs = 5000;

/* Asks for a new peer connection to every member of the room whose audio does not run. */
void request_missing_connections(VELTRANO::VTRoomDelegate& delegate, VELTRANO::IVTMemberJournal& journal,
                                 const std::string& room_id) {
    VELTRANO::VTMemberStateMap entries;
    journal.getMemberStateList(room_id, entries);
    for (const auto& [client_id, entry] : entries) {
        if (entry.connectionState != VELTRANO::CONNECTION_STATE::established) {
            (void)delegate.requestConnection(client_id, room_id, "sound");
        }
    }
}

}  // namespace

void clear_roomcon_sts(RTP_SES_OBJ* obj) {
    if (!obj->linked_room_id.empty()) {
        for (RTP_SES_REMOTE_INFO& remote : obj->remote) {
            if (!remote.member.empty() &&
                remote.member.roomKind() == rtp_ses::MemberID::kRoomKindLinkedPeer) {
                const rtp_ses::MemberID member = remote.member;
                close_session(&remote);
                obj->notify.del_member(obj->notify_user, member, obj->join_id);
            }
        }
        if (auto delegate = obj->room_delegate.lock()) {
            const std::string linked_room_id = obj->linked_room_id;
            (void)delegate->leaveRooom(linked_room_id, false);
        }
        obj->linked_room_id.clear();
        obj->linked = 0;
    }
    obj->roomcon = RTP_SES_ROOMINFO{};
}

uint32_t rtp_ses_leave_group(RTP_SES_OBJ* obj) {
    /* Closed without del_member: the application learns of the leave itself. */
    for (RTP_SES_REMOTE_INFO& remote : obj->remote) {
        if (!remote.member.empty()) {
            close_session(&remote);
        }
    }
    uint32_t result = RTP_SES_ERR_NOT_RUNNING;
    if (auto delegate = obj->room_delegate.lock()) {
        const std::string room_id = obj->room_id;
        result = delegate->leaveRooom(room_id, false) ? RTP_SES_OK : RTP_SES_ERR_NOT_RUNNING;
    }
    obj->room_id.clear();
    obj->owner = 0;
    rtp_ses_clear_restore_retry_timer_prm(obj);
    clear_roomcon_sts(obj);
    if (obj->time_limited == 1) {
        obj->time_limited = 0;
        obj->time_limit_ms = -1;
        obj->cooldown_ms = kTimeLimitedCooldownMs;
    }
    obj->join_id = 0;
    rtp_ses_end_signaling(obj);
    rtp_ses_clear_certs(obj);
    /* The password is only kept for retrying and restoring this join. */
    rtp_ses_wipe_string(obj->password);
    VELTRANO::IVTUDPPortKeeper::getSingletonInstance()->resetUdpPortSet();
    (void)nsgm_md_upnp_release(nullptr);
    return result;
}

bool try_vtroom_restore(RTP_SES_OBJ* obj) {
    auto delegate = obj->room_delegate.lock();
    if (!delegate || !delegate->restoreConnection()) {
        return false;
    }
    if (auto journal = getJournalPtr(obj)) {
        request_missing_connections(*delegate, *journal, obj->room_id);
        request_missing_connections(*delegate, *journal, obj->linked_room_id);
    }
    return true;
}

void rtp_ses_release_instance(RTP_SES_OBJ* obj) {
    RTP_SES_CTX* handle = obj->ctx.load();
    if (handle != nullptr) {
        handle->instance = nullptr;
        handle->self = nullptr;
    }
    (void)rtp_ses_leave_group(obj);
    /* Backing track closed, alarm sounds freed: before the device lock goes. */
    rtp_ses_media_release(obj);
    for (RTP_SES_SIGNALING_CTX& ctx : obj->sig) {
        ctx.reset();
    }
    /* The room client must not deliver to an instance that another handle may take next. */
    rtp_ses_unregister_room_events(obj);
    obj->account_data_source.reset();
    obj->room_data_source.reset();
    obj->room_delegate.reset();
    obj->cert_creator.reset();
    obj->cn_provider.reset();
    rtp_ses_release_member_sessions(obj);
    rtp_ses_dev_release(&obj->dev);
    /* Freed last: set-up on another thread may take the instance as soon as ctx is null. */
    obj->ctx.store(nullptr);
}
