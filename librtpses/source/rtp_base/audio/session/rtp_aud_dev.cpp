#include "rtp_aud_dev.h"

#include <atomic>
#include <cstring>

namespace {

struct PeerSlot {
    std::atomic<RTP_AUD_DEV_CB> render_cb{rtp_ses_aud_dev_cbfunc_stop_render};
    std::atomic<RTP_AUD_DEV_CB> capture_cb{rtp_ses_aud_dev_cbfunc_stop_capture};
    std::atomic<void*> cb_arg{nullptr};
};

struct Instance {
    std::atomic<bool> bound{false};
    std::atomic<RTP_AUD_DEV_INTERVAL_FUNC> get_interval{nullptr};
    PeerSlot peer[RTP_AUD_DEV_SLOTS];
};

Instance g_instances[RTP_AUD_DEV_INSTANCES];

void resetSlots(Instance& instance) {
    for (PeerSlot& slot : instance.peer) {
        slot.render_cb.store(rtp_ses_aud_dev_cbfunc_stop_render);
        slot.capture_cb.store(rtp_ses_aud_dev_cbfunc_stop_capture);
        slot.cb_arg.store(nullptr);
    }
}

/** The slot of a valid id: low 8 bits below 11, the rest (signed) 0 or 1, and that instance bound. */
PeerSlot* slotOf(uint32_t device) {
    const uint32_t slot = device & 0xFFu;
    const int32_t instance = static_cast<int32_t>(device) >> 8;
    if (slot >= RTP_AUD_DEV_SLOTS || instance < 0 ||
        instance >= static_cast<int32_t>(RTP_AUD_DEV_INSTANCES)) {
        return nullptr;
    }
    Instance& owner = g_instances[instance];
    return owner.bound.load() ? &owner.peer[slot] : nullptr;
}

using CallbackField = std::atomic<RTP_AUD_DEV_CB> PeerSlot::*;

/** One store of a slot's callback; false for an invalid id or no callback. */
bool install(uint32_t device, CallbackField which, RTP_AUD_DEV_CB cb) {
    PeerSlot* slot = slotOf(device);
    if (slot == nullptr || cb == nullptr) {
        return false;
    }
    (slot->*which).store(cb);
    return true;
}

int call(uint32_t device, CallbackField which, unsigned char* pcm, unsigned int bytes) {
    PeerSlot* slot = slotOf(device);
    if (slot == nullptr) {
        return -1;
    }
    return (slot->*which).load()(static_cast<int>(device), slot->cb_arg.load(), pcm, bytes);
}

bool isActive(uint32_t device, CallbackField which, RTP_AUD_DEV_CB placeholder) {
    PeerSlot* slot = slotOf(device);
    return slot != nullptr && (slot->*which).load() != placeholder;
}

}  // namespace

int rtp_ses_aud_dev_cbfunc_stop_render(int /*device*/, void* /*arg*/, unsigned char* /*pcm*/,
                                       unsigned int /*bytes*/) {
    return 0;
}

int rtp_ses_aud_dev_cbfunc_stop_capture(int /*device*/, void* /*arg*/, unsigned char* /*pcm*/,
                                        unsigned int /*bytes*/) {
    return 0;
}

uint32_t rtp_aud_dev_Init(void) {
    for (Instance& instance : g_instances) {
        instance.bound.store(false);
        instance.get_interval.store(nullptr);
        resetSlots(instance);
    }
    return 0;
}

uint32_t rtp_aud_dev_End(void) {
    return rtp_aud_dev_Init();
}

uint32_t rtp_aud_dev_BindInstance(uint32_t instance, uint8_t bound, RTP_AUD_DEV_INTERVAL_FUNC get_interval) {
    if (instance >= RTP_AUD_DEV_INSTANCES) {
        return 0xFFFFFFFFu;
    }
    Instance& owner = g_instances[instance];
    if (bound == 0) {
        owner.bound.store(false);
        resetSlots(owner);
        owner.get_interval.store(nullptr);
        return 0;
    }
    owner.get_interval.store(get_interval);
    owner.bound.store(true);
    return 0;
}

uint32_t rtp_aud_dev_SetCallbackArg(uint32_t device, void* arg) {
    PeerSlot* slot = slotOf(device);
    if (slot == nullptr) {
        return 0xFFFFFFFFu;
    }
    slot->cb_arg.store(arg);
    return 0;
}

uint32_t rtp_aud_dev_GetRenderDelay(uint32_t /*device*/) {
    return 0;
}

uint32_t rtp_aud_dev_GetCaptureDelay(uint32_t /*device*/) {
    return 0;
}

uint32_t rtp_aud_dev_GetRenderInterval(uint32_t device) {
    if (slotOf(device) == nullptr) {
        return 0;
    }
    const RTP_AUD_DEV_INTERVAL_FUNC get_interval = g_instances[device >> 8].get_interval.load();
    return get_interval != nullptr ? get_interval() : 0;
}

uint32_t rtp_aud_dev_RenderStart(uint32_t device, const RTP_AUD_FMT* /*fmt*/, void* /*arg*/,
                                 RTP_AUD_DEV_CB cb) {
    return install(device, &PeerSlot::render_cb, cb) ? device : 0xFFFFFFFFu;
}

uint32_t rtp_aud_dev_CaptureStart(uint32_t device, const RTP_AUD_FMT* /*fmt*/, void* /*arg*/,
                                  RTP_AUD_DEV_CB cb) {
    return install(device, &PeerSlot::capture_cb, cb) ? device : 0xFFFFFFFFu;
}

uint32_t rtp_aud_dev_RenderStop(uint32_t device) {
    return install(device, &PeerSlot::render_cb, rtp_ses_aud_dev_cbfunc_stop_render) ? 0 : 0xFFFFFFFFu;
}

uint32_t rtp_aud_dev_CaptureStop(uint32_t device) {
    return install(device, &PeerSlot::capture_cb, rtp_ses_aud_dev_cbfunc_stop_capture) ? 0 : 0xFFFFFFFFu;
}

int rtp_aud_dev_Render(uint32_t device, unsigned char* pcm, unsigned int bytes) {
    return call(device, &PeerSlot::render_cb, pcm, bytes);
}

int rtp_aud_dev_Capture(uint32_t device, unsigned char* pcm, unsigned int bytes) {
    return call(device, &PeerSlot::capture_cb, pcm, bytes);
}

bool rtp_aud_dev_IsRendering(uint32_t device) {
    return isActive(device, &PeerSlot::render_cb, rtp_ses_aud_dev_cbfunc_stop_render);
}

bool rtp_aud_dev_IsCapturing(uint32_t device) {
    return isActive(device, &PeerSlot::capture_cb, rtp_ses_aud_dev_cbfunc_stop_capture);
}
