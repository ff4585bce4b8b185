#include "rtp_aud_buf.h"
#include "rtp_aud_buf_internal.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace {

constexpr double kFullScale = 32767.0;

/** 16-bit value of a sample: x * 32767 truncated toward zero, limited to the 16-bit range (the
 *  interpolation of the corrections can overshoot full scale). */
int16_t to_pcm16(double x) {
    const double scaled = x * kFullScale;
    if (!(scaled > -32768.0)) {
        return std::isnan(scaled) ? int16_t{0} : int16_t{-32768};
    }
    if (scaled >= 32767.0) {
        return 32767;
    }
    return static_cast<int16_t>(scaled);
}

// Channel planes from interleaved 16-bit frames and back, one channel at a time so each loop runs
// over one plane; a known channel count lets the compiler turn the strided accesses into shuffles.
template <typename Channels>
void to_planes(const int16_t* frames, double* const* planes, uint32_t count, Channels channel_count) {
    const uint32_t ch = channel_count;
    for (uint32_t c = 0; c < ch; ++c) {
        double* plane = planes[c];
        for (uint32_t k = 0; k < count; ++k) {
            plane[k] = frames[static_cast<size_t>(k) * ch + c] / kFullScale;
        }
    }
}

template <typename Channels>
void from_planes(const double* const* planes, int16_t* frames, uint32_t count, Channels channel_count) {
    const uint32_t ch = channel_count;
    for (uint32_t c = 0; c < ch; ++c) {
        const double* plane = planes[c];
        for (uint32_t k = 0; k < count; ++k) {
            frames[static_cast<size_t>(k) * ch + c] = to_pcm16(plane[k]);
        }
    }
}

using Stereo = std::integral_constant<uint32_t, 2>;

}  // namespace

uint32_t rtp_aud_buf_add_L16(uint32_t index, const int16_t* samples, uint32_t byte_count, int32_t gap_bytes,
                             uint8_t history_only) {
    RTP_AUD_BUF* b = rtp_aud_buf_lookup(index);
    if (b == nullptr) {
        return RTP_AUD_BUF_ERR_PARAM;
    }
    const uint32_t frame_bytes = 2u * b->channels;
    if (byte_count % frame_bytes != 0 || gap_bytes % 2 != 0 || (samples == nullptr && byte_count != 0)) {
        return RTP_AUD_BUF_ERR_REFUSED;
    }
    const uint32_t frames = byte_count / frame_bytes;
    int32_t gap = gap_bytes / 2 / static_cast<int32_t>(b->channels);
    const uint32_t channels = b->channels;
    double* planes[RTP_AUD_BUF_MAX_CHANNELS] = {};
    for (uint32_t c = 0; c < channels; ++c) {
        planes[c] = b->pcm_in[c];
    }
    // Converted in steps of the work area; a later step follows the one before without a gap.
    uint32_t done = 0;
    do {
        const uint32_t step = std::min(frames - done, RTP_AUD_BUF_PCM_FRAMES);
        const int16_t* from = samples + static_cast<size_t>(done) * channels;
        if (channels == 2) {
            to_planes(from, planes, step, Stereo{});
        } else {
            to_planes(from, planes, step, channels);
        }
        const uint32_t result = history_only ? rtp_aud_buf_add_intpol(index, planes, step, gap)
                                             : rtp_aud_buf_add(index, planes, step, gap);
        if (result != RTP_AUD_BUF_OK) {
            return result;
        }
        gap = (gap < 0) ? static_cast<int32_t>(std::min<int64_t>(0, static_cast<int64_t>(gap) + step)) : 0;
        done += step;
    } while (done < frames);
    return RTP_AUD_BUF_OK;
}

uint32_t rtp_aud_buf_get_L16(uint32_t index, int16_t* samples, uint32_t byte_count) {
    RTP_AUD_BUF* b = rtp_aud_buf_lookup(index);
    if (b == nullptr) {
        return RTP_AUD_BUF_ERR_PARAM;
    }
    const uint32_t frame_bytes = 2u * b->channels;
    if (byte_count % frame_bytes != 0 || (samples == nullptr && byte_count != 0)) {
        return RTP_AUD_BUF_ERR_REFUSED;
    }
    const uint32_t frames = byte_count / frame_bytes;
    double* planes[RTP_AUD_BUF_MAX_CHANNELS] = {};
    for (uint32_t c = 0; c < b->channels; ++c) {
        planes[c] = b->pcm_out[c];
    }
    uint32_t done = 0;
    do {
        const uint32_t step = std::min(frames - done, RTP_AUD_BUF_PCM_FRAMES);
        const uint32_t result = rtp_aud_buf_get(index, planes, step);
        if (result != RTP_AUD_BUF_OK) {
            if (done == 0) {
                return result;
            }
            // An earlier step ran dry and the buffer is buffering again: the rest is silence.
            std::fill(samples + static_cast<size_t>(done) * b->channels,
                      samples + static_cast<size_t>(frames) * b->channels, int16_t{0});
            return RTP_AUD_BUF_OK;
        }
        int16_t* to = samples + static_cast<size_t>(done) * b->channels;
        if (b->channels == 2) {
            from_planes(planes, to, step, Stereo{});
        } else {
            from_planes(planes, to, step, b->channels);
        }
        done += step;
    } while (done < frames);
    return RTP_AUD_BUF_OK;
}
