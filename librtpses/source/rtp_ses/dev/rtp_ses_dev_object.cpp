// The device object's life: tables, instance set-up and release, peer preparation, driver start
// preparation, limiter switches and mode.

#include "rtp_ses_dev_internal.h"

#include <vt_audio_level_tables.h>

#include <cstring>
#include <mutex>

namespace {

// Takes a device object from cleared state to ready and back: set-up fills in starting values,
// creates the lock and attaches the workspace, in that order, and release undoes the last two in
// reverse. Between the two, a peer slot is prepared for a new session, a driver start selects mode
// 0 and clears the connectors, and limiter switches are kept in the object and passed to the
// workspace if there is one. Slot preparation looks at the workspace only once the lock is held.
uint32_t read_zero() {
    return 0;
}

// The cycles only widen a meter through min and max, so each measuring span has to begin from
// these start values.
void neutral(RTP_SES_DEV_PEAK& peak) {
    for (size_t c = 0; c < 2; ++c) {
        peak.min[c] = RTP_SES_DEV_PEAK_MIN_NEUTRAL;
        peak.max[c] = RTP_SES_DEV_PEAK_MAX_NEUTRAL;
    }
}

void init_slot(RTP_SES_DEV_OBJ* dev, size_t k) {
    RTP_SES_DEV_PEER& p = dev->peer[k];
    p = RTP_SES_DEV_PEER{};
    // The idle callbacks double as markers: the cycle compares a slot's pointers with them and
    // skips the slot while they match.
    p.render_cb = rtp_ses_dev_idle_render;
    p.capture_cb = rtp_ses_dev_idle_capture;
    // The cycle works out a fade only while this is below 1.0, so a fresh slot plays at its plain
    // level.
    p.fade_gain = 1.0;
    dev->vol_member[k] = RTP_SES_DEV_LEVEL_UNITY;
    dev->pan_member[k] = RTP_SES_DEV_PAN_CENTRE;
    for (size_t c = 0; c < 2; ++c) {
        dev->peak_member_min[k][c] = RTP_SES_DEV_PEAK_MIN_NEUTRAL;
        dev->peak_member_max[k][c] = RTP_SES_DEV_PEAK_MAX_NEUTRAL;
    }
}

}  // namespace

int rtp_ses_dev_idle_render(int /*device*/, void* /*arg*/, unsigned char* pcm, unsigned int bytes) {
    if (pcm != nullptr) {
        std::memset(pcm, 0, bytes);
    }
    return 0;
}

int rtp_ses_dev_idle_capture(int /*device*/, void* /*arg*/, unsigned char* /*pcm*/, unsigned int /*bytes*/) {
    return 0;
}

// The level tables are shared by the whole process; call_once makes a second concurrent caller
// wait until they are filled.
int rtp_ses_dev_init(void) {
    static std::once_flag volume_once;
    static std::once_flag pan_once;
    std::call_once(volume_once, [] { Volume::initialize(); });
    std::call_once(pan_once, [] { Panpot::initialize(); });
    return 0;
}

// Lock and workspace pointers are read before anything is cleared, so the object passed in must
// already be initialised, with both null.
int rtp_ses_dev_setup(RTP_SES_DEV_OBJ* dev, uint32_t instance, const std::atomic<uint8_t>* send_mute) {
    // A live object is refused: clearing it would leak its lock and workspace.
    if (dev == nullptr || instance > 1 || dev->lock != nullptr || dev->workspace != nullptr) {
        return -1;
    }
    rtp_ses_dev_init();
    *dev = RTP_SES_DEV_OBJ{};
    dev->delay_funcs = {read_zero, read_zero, read_zero, read_zero};
    dev->host_fmt = RTP_AUD_FMT{44100, 2, 16};
    // Slot numbers are added to this base to form the id given to peer callbacks: slot 3 of
    // instance 1 reports 1 * 256 + 3 = 259.
    dev->dev_id_base = instance * 256;
    dev->vol_capture = dev->vol_player = dev->vol_monitor = dev->vol_master = RTP_SES_DEV_LEVEL_UNITY;
    dev->pan_own = RTP_SES_DEV_PAN_CENTRE;
    dev->input_mono = 1;
    for (RTP_SES_DEV_ALARM& a : dev->alarm) {
        a.volume = RTP_SES_DEV_LEVEL_UNITY;
    }
    neutral(dev->peak_capture);
    neutral(dev->peak_player);
    neutral(dev->peak_monitor);
    neutral(dev->peak_master);
    // Only the pointer is kept and every capture cycle loads through it, so the flag must outlive
    // the device's use; null means never muted.
    dev->send_mute = send_mute;
    for (size_t k = 0; k < RTP_SES_DEV_PEER_NUM; ++k) {
        init_slot(dev, k);
    }
    if (rtp_md_create_lock(&dev->lock) != 0) {
        dev->lock = nullptr;
        return -1;
    }
    if (rtp_ses_dev_attach_workspace(dev) != 0) {
        // Without this undo the leftover lock would make the next set-up refuse the object as
        // live.
        rtp_md_delete_lock(dev->lock);
        dev->lock = nullptr;
        return -1;
    }
    return 0;
}

void rtp_ses_dev_release(RTP_SES_DEV_OBJ* dev) {
    if (dev == nullptr) {
        return;
    }
    rtp_ses_dev_detach_workspace(dev);
    if (dev->lock != nullptr) {
        rtp_md_delete_lock(dev->lock);
        dev->lock = nullptr;
    }
}

int rtp_ses_dev_prepare_session(RTP_SES_DEV_OBJ* dev, uint32_t slot) {
    if (dev == nullptr || slot >= RTP_SES_DEV_PEER_NUM) {
        return -1;
    }
    // A slot's first preparation sizes its own blocks, and a slot at a new rate may grow every block of
    // the graph and needs converters: they are made before the lock.
    RTP_SES_DEV_CHANGE_PLAN plan;
    rtp_ses_dev_plan_change(dev, plan, RTP_SES_DEV_COMING_FORMATS{});
    RtpSesDevLockGuard guard(dev->lock);
    RTP_SES_DEV_WORKSPACE* ws = dev->workspace;
    if (ws == nullptr) {
        return -1;
    }
    plan.adopt([dev, ws, slot] {
        const RTP_SES_DEV_PEER& p = dev->peer[slot];
        rtp_ses_dev_clear_connectors(ws);
        ws->rtp_in[slot]->clear(2, 0);
        ws->rtp_in[slot]->set_samplerate(p.recv_fmt.rate);
        ws->rtp_out[slot]->clear(2, 0);
        ws->rtp_out[slot]->set_samplerate(p.send_fmt.rate);
        // The peer starts silent whatever it played before; the fade raises it from the next cycle.
        ws->vol_rtp_node[slot]->reset(0.0);
        // Equal indexes read as an empty log, so delays of the slot's previous session are not
        // reported for the new one.
        ws->delay_log[slot].fill(0);
        ws->delay_log_write[slot] = 0;
        ws->delay_log_read[slot] = 0;
        rtp_ses_dev_apply_formats(dev);
    });
    return 0;
}

// Mode 0 replaces whatever mode was chosen before, so another mode has to be set after this call.
int rtp_ses_dev_prepare_start(RTP_SES_DEV_OBJ* dev) {
    if (dev == nullptr) {
        return -1;
    }
    if (rtp_ses_dev_select_mode(dev, 0) != 0) {
        return -1;
    }
    RtpSesDevLockGuard guard(dev->lock);
    if (dev->workspace == nullptr) {
        return -1;
    }
    rtp_ses_dev_clear_connectors(dev->workspace);
    return 0;
}

// Mode 0 runs the mixing graph inside the driver callbacks, 1 sends them through the queues and 2
// takes the direct path. The range is checked before the narrowing cast, which would turn 256 into
// 0.
int rtp_ses_dev_set_mode(RTP_SES_DEV_OBJ* dev, int32_t mode) {
    if (dev == nullptr || mode < 0 || mode > 2) {
        return -1;
    }
    return rtp_ses_dev_select_mode(dev, static_cast<uint8_t>(mode));
}

void rtp_ses_dev_update_effect_params(RTP_SES_DEV_OBJ* dev, uint32_t target, const void* param) {
    if (dev == nullptr || param == nullptr) {
        return;
    }
    if (target != RTP_SES_DEV_EFFECT_RENDER_LIMITER && target != RTP_SES_DEV_EFFECT_CAPTURE_LIMITER) {
        return;
    }
    // Only one byte is read from param; any nonzero value bypasses the limiter.
    const uint8_t byte = *static_cast<const uint8_t*>(param);
    RtpSesDevLockGuard guard(dev->lock);
    const bool render = target == RTP_SES_DEV_EFFECT_RENDER_LIMITER;
    (render ? dev->bypass_render_limiter : dev->bypass_capture_limiter) = byte;
    if (dev->workspace != nullptr) {
        const auto& limiter = render ? dev->workspace->render_limiter : dev->workspace->capture_limiter;
        limiter->set_bypass(byte != 0);
    }
}

void rtp_ses_dev_util_mix_render_buf(RTP_SES_DEV_RENDER_BUF* /*buf*/) {}
void rtp_ses_dev_util_mix_monitor(RTP_SES_DEV_RENDER_BUF* /*buf*/) {}
void rtp_ses_dev_SendForRoomcon(RTP_SES_DEV_RENDER_BUF* /*buf*/) {}
