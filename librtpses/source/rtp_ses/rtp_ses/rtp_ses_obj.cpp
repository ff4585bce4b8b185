/*
 * Brings an engine instance from free to ready for binding. Set-up first resets the instance, then
 * makes the device object, installs the callbacks and initialises the member slots; ctx stays null
 * throughout, so the binding is left for the caller to publish after success. The slot and context
 * resets also serve single members and exchanges later, so what they leave alone matters as much
 * as what they clear.
 */
#include "rtp_ses_obj_internal.h"
#include "rtp_ses_engine_internal.h"
#include "rtp_ses_room_internal.h"
#include "rtp_ses_wipe_internal.h"

void RTP_SES_REMOTE_INFO::reset() {
    // Assigns through the base type, so owner_obj and aud, declared in the derived struct, keep
    // their values.
    static_cast<RTP_SES_REMOTE_FIELDS&>(*this) = RTP_SES_REMOTE_FIELDS{};
}

void RTP_SES_SIGNALING_CTX::reset() {
    active = 0;
    temporary = 0;
    roomcon = 0;
    elapsed_ms = 0;
    endpoint_pairs.clear();
    remote_client_id.clear();
    params.clear();
}

// The stored time may wrap below zero and still suits unsigned differences: at tick 1000 it
// becomes 4294905296, and 1000 minus that is 63000 again.
void rtp_ses_clear_restore_retry_timer_prm(RTP_SES_OBJ* obj) {
    obj->restore_timer_ms = 0;
    obj->restore_retries = -1;
    /* Lies far enough in the past that the last service error counts as long ago. */
    obj->restore_since = rtp_ses_now() - 63000u;
}

void rtp_ses_reset_obj(RTP_SES_OBJ* obj) {
    obj->ctx.store(nullptr);
    obj->rec_generation.store(0);
    rtp_ses_set_notify_funcs(obj, nullptr, nullptr);
    obj->audfile_opened = 0;
    obj->audfile_repeat = 0;
    obj->own_codec = RTP_SES_CODEC_LINEAR16;
    obj->own_fmt = RTP_AUD_FMT{};
    for (RTP_SES_REMOTE_INFO& remote : obj->remote) {
        remote.reset();
    }
    obj->dscp = 0;
    obj->roomcon = RTP_SES_ROOMINFO{};
    obj->time_limited = 0;
    obj->time_limit_ms = 0;
    obj->cooldown_ms = 0;
    obj->join_id = 0;
    obj->own_member.reset();
    obj->intval_log = RTP_SES_INTVAL_LOG_STATE{};
    obj->owner = 0;
    obj->linked = 0;
    obj->room_id.clear();
    obj->linked_room_id.clear();
    obj->account_data_source.reset();
    obj->room_data_source.reset();
    obj->room_delegate.reset();
    obj->room_event_fn = nullptr;
    obj->enter_retry_count = 0;
    rtp_ses_wipe_string(obj->password);
    rtp_ses_clear_restore_retry_timer_prm(obj);
    for (RTP_SES_SIGNALING_CTX& ctx : obj->sig) {
        ctx.reset();
    }
    rtp_ses_clear_certs(obj);
    obj->signaling.reset();
    obj->sig_notify.reset();
    obj->dtls_notify.reset();
    obj->cert_creator.reset();
    obj->cn_provider.reset();
}

void rtp_ses_init_peer(RTP_SES_REMOTE_INFO* remote) {
    remote->reset();
    remote->network_delay = -1;
    rtp_ses_idle_member_device_slot(remote);
}

bool rtp_ses_setup_obj(RTP_SES_OBJ* obj, uint32_t index, const RTP_SES_SETUP_PRM& prm) {
    rtp_ses_reset_obj(obj);
    // Counted before the device set-up, so a failed attempt uses up a number too.
    obj->generation.fetch_add(1);
    /* send_mute follows time_limited: a time-limited member's peers hear silence. */
    if (rtp_ses_dev_setup(&obj->dev, index, &obj->time_limited) != 0) {
        return false;
    }
    obj->room_id.clear();
    obj->linked_room_id.clear();
    obj->time_limited = 0;
    obj->time_limit_ms = -1;
    obj->cooldown_ms = -1;
    rtp_ses_set_notify_funcs(obj, prm.notify, prm.notify_user);
    for (RTP_SES_REMOTE_INFO& remote : obj->remote) {
        remote.owner_obj = obj;
        rtp_ses_init_peer(&remote);
    }
    rtp_ses_setup_member_sessions(obj);
    return true;
}
