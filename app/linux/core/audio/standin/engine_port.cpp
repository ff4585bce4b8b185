#include "engine_port.h"

#include <rtp_ses_recorder.h>

namespace VELTRANO::MemberWiring {

namespace {

RTP_SES_CTX* handleOf(void* engine) {
    return static_cast<RTP_SES_CTX*>(engine);
}

uint32_t setCaptureFormat(void* engine, const RTP_SES_DEV_AUDIO_FORMAT& fmt) {
    return rtp_ses_dev_SetCaptureFormat(handleOf(engine), fmt);
}

uint32_t setRenderFormat(void* engine, const RTP_SES_DEV_AUDIO_FORMAT& fmt) {
    return rtp_ses_dev_SetRenderFormat(handleOf(engine), fmt);
}

uint32_t setRecordFormat(void* engine, const RTP_AUD_FMT* fmt) {
    return rtp_ses_dev_SetRecordFormat(handleOf(engine), fmt);
}

uint32_t setPeriod(void* engine, uint32_t frames) {
    return rtp_ses_dev_SetPeriod(handleOf(engine), frames);
}

uint32_t capture(void* engine, const unsigned char* pcm, uint32_t frames) {
    return rtp_ses_dev_CaptureCallback(handleOf(engine), pcm, frames);
}

uint32_t render(void* engine, RTP_SES_DEV_RENDER_BUF* buf) {
    return rtp_ses_dev_RenderCallback(handleOf(engine), buf);
}

}  // namespace

uint32_t prepareEngineDevice(RTP_SES_CTX* handle, uint32_t rate_hz) {
    const RTP_SES_DEV_DELAYFUNCS funcs = platform_audio_DelayFuncs();
    uint32_t result = rtp_ses_dev_SetDelayFuncs(handle, &funcs);
    if (result != RTP_SES_OK) {
        return result;
    }
    const RTP_AUD_FMT host{rate_hz, 2, 16};
    result = rtp_ses_dev_SetHostFormat(handle, &host);
    if (result != RTP_SES_OK) {
        return result;
    }
    return rtp_ses_dev_PrepareStart(handle);
}

PLATFORM_AUDIO_ENGINE_PORT makeEnginePort(RTP_SES_CTX* handle, bool hands_over_record) {
    PLATFORM_AUDIO_ENGINE_PORT port{};
    port.engine = handle;
    port.set_capture_format = setCaptureFormat;
    port.set_render_format = setRenderFormat;
    port.set_record_format = setRecordFormat;
    port.capture = capture;
    port.render = render;
    port.hand_over_record = hands_over_record ? rtpSesWriteRec : nullptr;
    port.set_period = setPeriod;
    return port;
}

}  // namespace VELTRANO::MemberWiring
