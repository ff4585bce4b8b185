#pragma once

// Device adapter between the audio RTP sessions and the audio device engine. Each engine instance
// (0 or 1) has eleven peer slots; a device id is instance * 256 + slot. A session installs its render
// and capture callbacks in its slot; the device engine calls them once per audio cycle and treats a
// slot whose callback is a placeholder as idle in that direction.

#include <rtp_ses_types.h>  // RTP_AUD_FMT

#include <cstdint>

inline constexpr uint32_t RTP_AUD_DEV_INSTANCES = 2;
inline constexpr uint32_t RTP_AUD_DEV_SLOTS = 11;

/** Callback of a peer slot: (device id, the slot's argument, PCM bytes, byte count). */
typedef int (*RTP_AUD_DEV_CB)(int device, void* arg, unsigned char* pcm, unsigned int bytes);
/** Reader of a rendering slot for an engine that mixes in doubles: (the slot's argument, `count`
 *  interleaved frames of `channels`, full scale 1.0). */
typedef int (*RTP_AUD_DEV_DOUBLES_CB)(void* arg, double* frames, unsigned int channels, unsigned int count);
/** Reader of a slot's received datagrams, run by the cycle before it renders: (the slot's argument). */
typedef void (*RTP_AUD_DEV_RECEIVE_CB)(void* arg);
/** Interval reader of an instance's driver: the cycle period in ms. */
typedef uint32_t (*RTP_AUD_DEV_INTERVAL_FUNC)(void);

/** Placeholders of an idle slot: rendering writes nothing, capture takes nothing. */
int rtp_ses_aud_dev_cbfunc_stop_render(int device, void* arg, unsigned char* pcm, unsigned int bytes);
int rtp_ses_aud_dev_cbfunc_stop_capture(int device, void* arg, unsigned char* pcm, unsigned int bytes);

/** Clears every slot to the placeholders and unbinds both instances. Caller's thread. Always 0. */
uint32_t rtp_aud_dev_Init(void);
uint32_t rtp_aud_dev_End(void);

/**
 * Binds an instance to the adapter's own slot table (for sessions without an engine instance) with the
 * driver's interval reader (none: 0), or unbinds it with `bound` 0; unbinding resets its slots. Not while
 * the instance is attached to a device object, nor while its sessions run.
 * @return 0, or 0xFFFFFFFF for an instance above 1.
 */
uint32_t rtp_aud_dev_BindInstance(uint32_t instance, uint8_t bound, RTP_AUD_DEV_INTERVAL_FUNC get_interval);

/**
 * Where an engine instance keeps its eleven peer slots: the adapter stores a session's callbacks into
 * these fields (one store each) and puts `idle_render` / `idle_capture` back on stop, so the instance's
 * audio device object sees the sessions without this module depending on the engine. `get_interval`
 * points at the instance's interval reader, which may change while attached; it is read at each call.
 * `render_doubles_cb` entries may be null: such a slot is handed PCM only. `receive_cb` entries may be
 * null: that instance's cycle reads no datagrams, and its sessions read their own.
 */
struct RTP_AUD_DEV_PEER_REFS {
    RTP_AUD_DEV_CB* render_cb[RTP_AUD_DEV_SLOTS];
    RTP_AUD_DEV_DOUBLES_CB* render_doubles_cb[RTP_AUD_DEV_SLOTS];
    RTP_AUD_DEV_CB* capture_cb[RTP_AUD_DEV_SLOTS];
    RTP_AUD_DEV_RECEIVE_CB* receive_cb[RTP_AUD_DEV_SLOTS];
    void** cb_arg[RTP_AUD_DEV_SLOTS];
    RTP_AUD_DEV_CB idle_render;
    RTP_AUD_DEV_CB idle_capture;
    RTP_AUD_DEV_INTERVAL_FUNC* get_interval;
};

/**
 * Attaches an instance to its device object's peer slots (`refs` copied; every pointer in it must stay
 * valid until detached), or detaches it with null, which puts the idle callbacks back and unbinds the
 * instance. The engine thread at instance set-up and release, while no audio session of the instance
 * runs. @return 0, or 0xFFFFFFFF for an instance above 1 or a record with a null entry.
 */
uint32_t rtp_aud_dev_AttachInstance(uint32_t instance, const RTP_AUD_DEV_PEER_REFS* refs);

/** Sets the argument that both callbacks of the slot receive (the member's session). 0 or 0xFFFFFFFF. */
uint32_t rtp_aud_dev_SetCallbackArg(uint32_t device, void* arg);

/** Delays of the device; 0 in this system. */
uint32_t rtp_aud_dev_GetRenderDelay(uint32_t device);
uint32_t rtp_aud_dev_GetCaptureDelay(uint32_t device);
/** The instance's driver interval in ms; 0 for an invalid id. */
uint32_t rtp_aud_dev_GetRenderInterval(uint32_t device);

/** Installs the callback (format and argument are not used here) and, where the slot takes one, the
 *  doubles reader that serves the same session (null: PCM only). @return the device id, or 0xFFFFFFFF for
 *  an invalid id (slot above 10, instance above 1 or not bound). One store each, the reader first; any
 *  thread. */
uint32_t rtp_aud_dev_RenderStart(uint32_t device, const RTP_AUD_FMT* fmt, void* arg, RTP_AUD_DEV_CB cb,
                                 RTP_AUD_DEV_DOUBLES_CB doubles = nullptr);
uint32_t rtp_aud_dev_CaptureStart(uint32_t device, const RTP_AUD_FMT* fmt, void* arg, RTP_AUD_DEV_CB cb);
/** Puts the placeholder back (and clears the doubles reader after it). @return 0, or 0xFFFFFFFF for an
 *  invalid id. */
uint32_t rtp_aud_dev_RenderStop(uint32_t device);
uint32_t rtp_aud_dev_CaptureStop(uint32_t device);

/** Installs the slot's datagram reader (null clears it); false for an invalid id or a slot whose engine
 *  reads none. One store; any thread. */
bool rtp_aud_dev_SetReceive(uint32_t device, RTP_AUD_DEV_RECEIVE_CB cb);

/** For the device engine's cycle (audio I/O thread): calls the slot's callback with its argument.
 *  @return the callback's result, or -1 for an invalid id. */
int rtp_aud_dev_Render(uint32_t device, unsigned char* pcm, unsigned int bytes);
int rtp_aud_dev_Capture(uint32_t device, unsigned char* pcm, unsigned int bytes);
/** Runs the slot's datagram reader, if it has one; the cycle calls it before the slot's render. */
void rtp_aud_dev_Receive(uint32_t device);
/** The slot's doubles reader, as rtp_aud_dev_Render: -1 for an invalid id or a slot without one. */
int rtp_aud_dev_RenderDoubles(uint32_t device, double* frames, unsigned int channels, unsigned int count);
/** True when the slot's callback is not the placeholder. */
bool rtp_aud_dev_IsRendering(uint32_t device);
bool rtp_aud_dev_IsCapturing(uint32_t device);
