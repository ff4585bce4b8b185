// RTP-direct mode: captured audio goes into an audio receive buffer at the mixer rate, and the render
// callback drains it and runs both processing routines, so capture and render need not share a clock.

#include "rtp_ses_dev_internal.h"

#include <rtp_aud_buf.h>

#include <algorithm>

namespace {

uint32_t interval_of(const RTP_SES_DEV_OBJ* dev) {
    return dev->delay_funcs.get_interval != nullptr ? dev->delay_funcs.get_interval() : 0;
}

void remove_path(RTP_SES_DEV_WORKSPACE* ws) {
    RTP_SES_DEV_DIRECT& d = ws->direct;
    if (d.buf >= 0) {
        d.in.reset();
        rtp_aud_buf_delete(static_cast<uint32_t>(d.buf));
        d.buf = -1;
        // Other modes feed the capture input at the device's own rate again.
        ws->cap_in->set_samplerate(ws->capture_fmt.rate);
    }
}

}  // namespace

void rtp_ses_dev_set_queue_mode(RTP_SES_DEV_OBJ* dev, bool rtp_direct) {
    RTP_SES_DEV_WORKSPACE* ws = dev->workspace;
    RTP_SES_DEV_DIRECT& d = ws->direct;
    if (!rtp_direct) {
        remove_path(ws);
        return;
    }
    if (d.buf >= 0) {
        return;
    }
    const uint32_t interval = interval_of(dev);
    const unsigned int mixer_rate = ws->manager.get_samplerate();
    const RTP_AUD_BUF_PRM prm{interval, mixer_rate, 2, 16, 1, 0};
    // Error codes have the top bit set, so a failure leaves the handle negative.
    d.buf = static_cast<int32_t>(rtp_aud_buf_create(&prm));
    if (d.buf >= 0) {
        rtp_aud_buf_setdelay(static_cast<uint32_t>(d.buf), interval);
        rtp_aud_buf_setinterval(static_cast<uint32_t>(d.buf), interval);
    }
    d.in = std::make_shared<CaptureInput>();
    d.in->set_mixer_samplerate(mixer_rate);
    d.in->set_device_format(ws->capture_fmt.rate, std::min<uint64_t>(ws->capture_fmt.channels, 2),
                            rtp_ses_dev_type_of_pcm(ws->capture_fmt.type));
    ws->cap_in->set_samplerate(mixer_rate);  // the capture input now receives mixer-rate data
}

void rtp_ses_dev_direct_capture(RTP_SES_DEV_WORKSPACE* ws, const unsigned char* pcm, uint32_t frames) {
    RTP_SES_DEV_DIRECT& d = ws->direct;
    if (d.in == nullptr) {
        return;
    }
    d.in->push_interleaved_data(pcm, ws->capture_fmt.channels, frames,
                                rtp_ses_dev_type_of_pcm(ws->capture_fmt.type));
    const size_t n = std::min(d.in->get_sample(), RTP_SES_DEV_DIRECT::kMaxFrames);
    d.data.clear(2, n);
    const size_t got = d.in->pop_data(d.data);
    const size_t ch = d.data.get_ch();
    for (size_t i = 0; i < got; ++i) {
        d.channel[0][i] = d.data.at(0, i);
        d.channel[1][i] = d.data.at(ch > 1 ? 1 : 0, i);
    }
    const double* const channels[2] = {d.channel[0].data(), d.channel[1].data()};
    rtp_aud_buf_add(static_cast<uint32_t>(d.buf), channels, static_cast<uint32_t>(got), 0);
}

void rtp_ses_dev_direct_render(RTP_SES_DEV_OBJ* dev, RTP_SES_DEV_WORKSPACE* ws,
                               const RTP_SES_DEV_RENDER_BUF* buf) {
    RTP_SES_DEV_DIRECT& d = ws->direct;
    const size_t n = std::min<size_t>(buf->frames, RTP_SES_DEV_DIRECT::kMaxFrames);
    double* const channels[2] = {d.channel[0].data(), d.channel[1].data()};
    if (rtp_aud_buf_get(static_cast<uint32_t>(d.buf), channels, static_cast<uint32_t>(n)) != RTP_AUD_BUF_OK) {
        // Nothing to read (buffering, no buffer): play silence, not what the arrays held before.
        std::fill_n(d.channel[0].begin(), n, 0.0);
        std::fill_n(d.channel[1].begin(), n, 0.0);
    }
    for (size_t i = 0; i < n; ++i) {
        d.interleaved[2 * i] = d.channel[0][i];
        d.interleaved[2 * i + 1] = d.channel[1][i];
    }
    ws->cap_in->push_interleaved_data(d.interleaved.data(), 2, n, VTAudio::FLOAT64);
    rtp_ses_dev_do_capture_process(dev, n);
    rtp_ses_dev_do_render_process(dev, n, buf);
}
