// Device formats: the three setters of the driver's I/O thread and the size functions.

#include "rtp_ses_dev_internal.h"

namespace {

constexpr uint32_t kLastPcmType = RTP_SES_DEV_PCM_FLOAT64;

}  // namespace

VTAudio::IntType rtp_ses_dev_type_of_bits(uint8_t bits) {
    switch (bits / 8) {
        case 2:
            return VTAudio::INT16;
        case 3:
            return VTAudio::INT24;
        case 4:
            return VTAudio::INT32;
        default:
            return VTAudio::NONE;
    }
}

VTAudio::IntType rtp_ses_dev_type_of_pcm(uint32_t type) {
    return type <= kLastPcmType ? static_cast<VTAudio::IntType>(type) : VTAudio::NONE;
}

uint32_t rtp_ses_dev_GetSampleSizeByte(RTP_SES_DEV_PCM_TYPE type) {
    return static_cast<uint32_t>(VTAudio::bytes_of(rtp_ses_dev_type_of_pcm(type)));
}

uint32_t rtp_ses_dev_GetSampleSizeBit(RTP_SES_DEV_PCM_TYPE type) {
    return rtp_ses_dev_GetSampleSizeByte(type) * 8;
}

uint32_t rtp_ses_dev_GetFrameSizeByte(const RTP_SES_DEV_AUDIO_FORMAT& fmt) {
    return fmt.channels * rtp_ses_dev_GetSampleSizeByte(fmt.type);
}

uint32_t rtp_ses_dev_GetFrameSizeBit(const RTP_SES_DEV_AUDIO_FORMAT& fmt) {
    return rtp_ses_dev_GetFrameSizeByte(fmt) * 8;
}

namespace {

// The setters' common frame: a workspace to work on, under the session lock.
template <typename Fn>
void with_workspace(RTP_SES_DEV_OBJ* dev, Fn fn) {
    if (dev == nullptr) {
        return;
    }
    RtpSesDevLockGuard guard(dev->lock);
    if (dev->workspace != nullptr) {
        fn(*dev->workspace);
    }
}

// In RTP-direct mode the receive buffer and its input are rebuilt for the new formats.
void rebuild_direct_path(RTP_SES_DEV_OBJ* dev, const RTP_SES_DEV_WORKSPACE& ws) {
    if (ws.mode == 2) {
        rtp_ses_dev_set_queue_mode(dev, false);
        rtp_ses_dev_set_queue_mode(dev, true);
    }
}

RTP_SES_DEV_PCM_FMT stored(const RTP_SES_DEV_AUDIO_FORMAT& fmt) {
    return RTP_SES_DEV_PCM_FMT{fmt.type, fmt.rate, fmt.channels};
}

}  // namespace

void rtp_ses_dev_set_capture_format(RTP_SES_DEV_OBJ* dev, const RTP_SES_DEV_AUDIO_FORMAT& fmt) {
    with_workspace(dev, [dev, &fmt](RTP_SES_DEV_WORKSPACE& ws) {
        ws.capture_fmt = stored(fmt);
        ws.cap_in->set_samplerate(fmt.rate);
        rebuild_direct_path(dev, ws);
        rtp_ses_dev_clear_connectors(&ws);
    });
}

void rtp_ses_dev_set_render_format(RTP_SES_DEV_OBJ* dev, const RTP_SES_DEV_AUDIO_FORMAT& fmt) {
    with_workspace(dev, [dev, &fmt](RTP_SES_DEV_WORKSPACE& ws) {
        ws.render_fmt = stored(fmt);
        // The render rate is the mixer rate.
        ws.manager.set_samplerate(fmt.rate);
        ws.ren_out->set_samplerate(fmt.rate);
        for (const auto& node : ws.through_rtp_out) {
            node->set_samplerate(fmt.rate);
        }
        ws.through_monitor_out->set_samplerate(fmt.rate);
        ws.reverb->set_samplerate(fmt.rate);
        VTAudio::set_limiter_param(ws.capture_limiter, fmt.rate, rtp_ses_dev_graph::kCaptureLookahead);
        VTAudio::set_limiter_param(ws.render_limiter, fmt.rate, rtp_ses_dev_graph::kRenderLookahead);
        rebuild_direct_path(dev, ws);
        rtp_ses_dev_clear_connectors(&ws);
    });
}

void rtp_ses_dev_set_record_format(RTP_SES_DEV_OBJ* dev, const RTP_AUD_FMT* fmt) {
    if (fmt == nullptr) {
        return;
    }
    with_workspace(dev, [fmt](RTP_SES_DEV_WORKSPACE& ws) {
        ws.record_fmt = *fmt;
        ws.rec_out->set_samplerate(fmt->rate);
    });
}
