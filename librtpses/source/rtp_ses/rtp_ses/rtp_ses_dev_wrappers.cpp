/*
 * Connects the session's device calls to the audio engine state in obj->dev along two routes.
 * Delay functions, host format and start preparation go through rtp_ses_call, which runs the
 * matching rtp_ses_api_ handler on the engine thread while the caller waits. The callbacks and the
 * format, period and mode setters run on the calling thread instead and look up the instance with
 * bound_instance first. Both routes meet in the same instance, so the handlers and the interval
 * log take the device lock around the state they share.
 */
#include "rtp_ses_engine_internal.h"
#include "rtp_ses_media_state_internal.h"

namespace {

uint32_t read_zero() {
    return 0;
}

/* The instance of a bound handle, or null. Audio I/O thread: reads the handle the engine publishes. */
RTP_SES_OBJ* bound_instance(RTP_SES_CTX* handle) {
    // The self pointer must lead back to the handle itself before the other fields are used.
    if (handle == nullptr || handle->self != handle) {
        return nullptr;
    }
    RTP_SES_OBJ* obj = handle->instance;
    // The link has to hold in both directions: a handle that still names an instance is refused
    // once that instance's ctx is null or belongs to another handle.
    return obj != nullptr && obj->ctx.load() == handle ? obj : nullptr;
}

/* The audio engine's 0 / -1 as a 32-bit result (0 / 0xFFFFFFFF). */
uint32_t dev_result(int result) {
    // The engine's single failure value carries no cause, so every nonzero result becomes the same
    // code.
    return result == 0 ? RTP_SES_OK : RTP_SES_ERR_NOT_RUNNING;
}

// Chooses the sample type by bit depth alone and copies rate and channels as they come: 48000 Hz,
// 2 channels, 24 bits gives {48000, 2, RTP_SES_DEV_PCM_INT24}. When it returns false, *out is
// unchanged.
bool device_format_of(const RTP_AUD_FMT* fmt, RTP_SES_DEV_AUDIO_FORMAT* out) {
    if (fmt == nullptr) {
        return false;
    }
    switch (fmt->bits) {
        case 16:
            *out = {fmt->rate, fmt->channels, RTP_SES_DEV_PCM_INT16};
            return true;
        case 24:
            *out = {fmt->rate, fmt->channels, RTP_SES_DEV_PCM_INT24};
            return true;
        case 32:
            *out = {fmt->rate, fmt->channels, RTP_SES_DEV_PCM_INT32};
            return true;
        default:
            return false;
    }
}

// Leaves previous_tick alone, so a caller that starts a new measurement sets it separately. The
// caller holds the device lock.
void clear_interval_log(RTP_SES_INTVAL_LOG_STATE& log) {
    log.interval_ms.fill(0);
    log.pos = 0;
    log.count = 0;
}

/* Logs the time since the previous render callback. The engine thread reads and clears the log under
 * the same lock, for a few dozen stores at most. */
void log_render_interval(RTP_SES_OBJ* obj) {
    // The clock is read before the lock is taken, so time spent waiting for the lock does not
    // count into this interval.
    const uint32_t now = rtp_ses_now();
    RtpSesDevLock lock(obj);
    RTP_SES_INTVAL_LOG_STATE& log = obj->intval_log;
    // Unsigned subtraction stays right when the ms clock wraps: from 0xFFFFFFF0 to 0x00000010 it
    // gives 32.
    log.interval_ms[log.pos] = now - log.previous_tick;
    // The count is not limited to the ring's size; only pos wraps, so the newest entry overwrites
    // the oldest once the ring is full.
    log.count += 1;
    log.pos = (log.pos + 1) % RTP_SES_INTVAL_LOG_ENTRIES;
    log.previous_tick = now;
}

// Lets capture and render share the handle and format checks below, with the setter as the only
// difference.
typedef void (*DEVICE_FORMAT_SETTER)(RTP_SES_DEV_OBJ* dev, const RTP_SES_DEV_AUDIO_FORMAT& fmt);

uint32_t set_format(RTP_SES_CTX* handle, const RTP_SES_DEV_AUDIO_FORMAT& fmt, DEVICE_FORMAT_SETTER setter) {
    RTP_SES_OBJ* obj = bound_instance(handle);
    if (obj == nullptr) {
        return RTP_SES_ERR_STATE;
    }
    setter(&obj->dev, fmt);
    return RTP_SES_OK;
}

/* The RTP_AUD_FMT forms: 16, 24 and 32 bits are the integer sample types. */
uint32_t set_format_from_bits(RTP_SES_CTX* handle, const RTP_AUD_FMT* fmt, DEVICE_FORMAT_SETTER setter) {
    // The handle is checked before the format, so an unbound handle reports RTP_SES_ERR_STATE even
    // when fmt is bad as well. set_format looks the instance up again for its own use.
    if (bound_instance(handle) == nullptr) {
        return RTP_SES_ERR_STATE;
    }
    RTP_SES_DEV_AUDIO_FORMAT device{};
    return device_format_of(fmt, &device) ? set_format(handle, device, setter) : RTP_SES_ERR_BADPARAM;
}

}  // namespace

/* ---- Marshalled set-up ---- */

uint32_t rtp_ses_api_set_delay_funcs(RTP_SES_OBJ* obj, void* prm) {
    const auto* funcs = static_cast<const RTP_SES_DEV_DELAYFUNCS*>(prm);
    if (funcs == nullptr) {
        return RTP_SES_ERR_NOT_RUNNING;
    }
    // All four functions are replaced under one lock, so a reader holding it never sees a mix of
    // old and new ones.
    RtpSesDevLock lock(obj);
    RTP_SES_DEV_DELAYFUNCS& stored = obj->dev.delay_funcs;
    // A function the caller leaves out is replaced by read_zero, so the stored pointers are never
    // null after this call and a missing delay counts as 0.
    stored.get_render_delay = funcs->get_render_delay != nullptr ? funcs->get_render_delay : read_zero;
    stored.get_capture_delay = funcs->get_capture_delay != nullptr ? funcs->get_capture_delay : read_zero;
    stored.get_internal_delay = funcs->get_internal_delay != nullptr ? funcs->get_internal_delay : read_zero;
    stored.get_interval = funcs->get_interval != nullptr ? funcs->get_interval : read_zero;
    return RTP_SES_OK;
}

uint32_t rtp_ses_api_set_host_format(RTP_SES_OBJ* obj, void* prm) {
    const auto* fmt = static_cast<const RTP_AUD_FMT*>(prm);
    // Only stereo at 44100 or 48000 Hz is accepted; a refusal leaves the stored format and the
    // converters as they were.
    if (fmt == nullptr || (fmt->rate != 44100 && fmt->rate != 48000) || fmt->channels != 2) {
        return RTP_SES_ERR_NOT_RUNNING;
    }
    // The host rate may widen the rates every block holds a period of, and the alarms' converters follow
    // it: that storage and those converters are made before the lock.
    RTP_SES_DEV_CHANGE_PLAN plan;
    rtp_ses_dev_plan_change(&obj->dev, plan, RTP_SES_DEV_COMING_FORMATS{nullptr, fmt});
    // Declared after plan, so the lock is released before plan and whatever it still owns are
    // destroyed.
    RtpSesDevLock lock(obj);
    obj->dev.host_fmt = *fmt;
    // host_fmt is already the new one here, because the formats are applied from the device state,
    // not from a parameter.
    plan.adopt([obj] { rtp_ses_dev_apply_formats(&obj->dev); });  // the alarms play at the host rate
    return RTP_SES_OK;
}

uint32_t rtp_ses_api_prepare_start(RTP_SES_OBJ* obj, void*) {
    {
        // The inner block ends the lock before the device engine's own preparation is called.
        RtpSesDevLock lock(obj);
        clear_interval_log(obj->intval_log);
        // Without this the first render callback would log the whole time since the previous run,
        // or since 0, as one interval.
        obj->intval_log.previous_tick = rtp_ses_now();
    }
    return dev_result(rtp_ses_dev_prepare_start(&obj->dev));
}

uint32_t rtp_ses_dev_SetDelayFuncs(RTP_SES_CTX* handle, const RTP_SES_DEV_DELAYFUNCS* funcs) {
    // The cast only fits the untyped record parameter; the handler turns it back into a pointer to
    // const. The record may live on the caller's stack, since the call waits for the result.
    return rtp_ses_call(handle, RTP_SES_API_SET_DELAY_FUNCS, const_cast<RTP_SES_DEV_DELAYFUNCS*>(funcs));
}

uint32_t rtp_ses_dev_SetHostFormat(RTP_SES_CTX* handle, const RTP_AUD_FMT* fmt) {
    return rtp_ses_call(handle, RTP_SES_API_SET_HOST_FORMAT, const_cast<RTP_AUD_FMT*>(fmt));
}

uint32_t rtp_ses_dev_PrepareStart(RTP_SES_CTX* handle) {
    return rtp_ses_call(handle, RTP_SES_API_PREPARE_START, nullptr);
}

/* ---- Direct calls (audio I/O thread) ---- */

uint32_t rtp_ses_dev_RenderCallback(RTP_SES_CTX* handle, RTP_SES_DEV_RENDER_BUF* buf) {
    RTP_SES_OBJ* obj = bound_instance(handle);
    if (obj == nullptr) {
        return RTP_SES_ERR_STATE;
    }
    // Logged before rendering, so the time the render itself takes does not shift this entry.
    log_render_interval(obj);
    return dev_result(rtp_ses_dev_render_callback(&obj->dev, buf));
}

uint32_t rtp_ses_dev_CaptureCallback(RTP_SES_CTX* handle, const unsigned char* pcm, uint32_t frames) {
    RTP_SES_OBJ* obj = bound_instance(handle);
    if (obj == nullptr) {
        return RTP_SES_ERR_STATE;
    }
    // The members' packets are sent once the cycle has let go of the device lock, which their receive
    // threads also take.
    rtp_HoldSends(&obj->capture_sends);
    // The result is kept so that the held sends are released on failure as well as on success.
    const int result = rtp_ses_dev_capture_callback(&obj->dev, pcm, frames);
    rtp_ReleaseSends();
    return dev_result(result);
}

uint32_t rtp_ses_dev_SetCaptureFormat(RTP_SES_CTX* handle, const RTP_SES_DEV_AUDIO_FORMAT& fmt) {
    return set_format(handle, fmt, rtp_ses_dev_set_capture_format);
}

uint32_t rtp_ses_dev_SetRenderFormat(RTP_SES_CTX* handle, const RTP_SES_DEV_AUDIO_FORMAT& fmt) {
    return set_format(handle, fmt, rtp_ses_dev_set_render_format);
}

// The pointer overload takes a bit depth and may fail with RTP_SES_ERR_BADPARAM; the reference
// overload passes on a sample type already chosen.
uint32_t rtp_ses_dev_SetCaptureFormat(RTP_SES_CTX* handle, const RTP_AUD_FMT* fmt) {
    return set_format_from_bits(handle, fmt, rtp_ses_dev_set_capture_format);
}

uint32_t rtp_ses_dev_SetRenderFormat(RTP_SES_CTX* handle, const RTP_AUD_FMT* fmt) {
    return set_format_from_bits(handle, fmt, rtp_ses_dev_set_render_format);
}

uint32_t rtp_ses_dev_SetRecordFormat(RTP_SES_CTX* handle, const RTP_AUD_FMT* fmt) {
    RTP_SES_OBJ* obj = bound_instance(handle);
    if (obj == nullptr) {
        return RTP_SES_ERR_STATE;
    }
    if (fmt == nullptr) {
        return RTP_SES_ERR_BADPARAM;
    }
    rtp_ses_dev_set_record_format(&obj->dev, fmt);
    return RTP_SES_OK;
}

uint32_t rtp_ses_dev_SetPeriod(RTP_SES_CTX* handle, uint32_t frames) {
    RTP_SES_OBJ* obj = bound_instance(handle);
    if (obj == nullptr) {
        return RTP_SES_ERR_STATE;
    }
    // Accepts 1 up to and including RTP_SES_DEV_MAX_FRAMES; anything else leaves the period
    // unchanged.
    if (frames == 0 || frames > RTP_SES_DEV_MAX_FRAMES) {
        return RTP_SES_ERR_BADPARAM;
    }
    rtp_ses_dev_set_period(&obj->dev, frames);
    return RTP_SES_OK;
}

uint32_t rtp_ses_dev_SetMode(RTP_SES_CTX* handle, int32_t mode) {
    RTP_SES_OBJ* obj = bound_instance(handle);
    if (obj == nullptr) {
        return RTP_SES_ERR_STATE;
    }
    // Unlike the callbacks, a refused mode is reported as a bad parameter, not through dev_result.
    return rtp_ses_dev_set_mode(&obj->dev, mode) == 0 ? RTP_SES_OK : RTP_SES_ERR_BADPARAM;
}
