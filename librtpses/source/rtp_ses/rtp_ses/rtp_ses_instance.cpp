#include "rtp_ses_obj_internal.h"
#include "rtp_ses_wipe_internal.h"

#include <IVTUDPPortKeeper.h>
#include <nsgm_md_upnp.h>

namespace {

inline constexpr int32_t kTimeLimitedCooldownMs = 5000;

/* Ends a room connection; the linked room's peer has no session to close until sessions exist. */
void clear_roomcon_sts(RTP_SES_OBJ* obj) {
    if (!obj->linked_room_id.empty()) {
        rtp_ses_init_peer(&obj->remote[RTP_SES_LINKED_PEER_SLOT]);
        obj->linked_room_id.clear();
        obj->linked = 0;
    }
    obj->roomcon = RTP_SES_ROOMINFO{};
}

}  // namespace

uint32_t rtp_ses_leave_group(RTP_SES_OBJ* obj) {
    for (RTP_SES_REMOTE_INFO& remote : obj->remote) {
        if (!remote.member.empty()) {
            rtp_ses_init_peer(&remote);
        }
    }
    /* No room client confirms the leave while none is held. */
    const uint32_t result = RTP_SES_ERR_NOT_RUNNING;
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
    /* The password is only kept for retrying and restoring this join. */
    rtp_ses_wipe_string(obj->password);
    VELTRANO::IVTUDPPortKeeper::getSingletonInstance()->resetUdpPortSet();
    (void)nsgm_md_upnp_release(nullptr);
    return result;
}

void rtp_ses_release_instance(RTP_SES_OBJ* obj) {
    RTP_SES_CTX* handle = obj->ctx.load();
    if (handle != nullptr) {
        handle->instance = nullptr;
        handle->self = nullptr;
    }
    (void)rtp_ses_leave_group(obj);
    for (RTP_SES_SIGNALING_CTX& ctx : obj->sig) {
        ctx.reset();
    }
    /* Freed last: set-up on another thread may take the instance as soon as ctx is null. */
    obj->ctx.store(nullptr);
}
