#include "rtp_aud_buf.h"
#include "rtp_aud_buf_internal.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <type_traits>

#include <vt_audio_simd.h>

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

/** Channel planes to interleaved doubles, the same values. */
void interleave(const double* const* planes, double* frames, uint32_t count, uint32_t ch) {
    if (ch == 2) {
        const double* left = planes[0];
        const double* right = planes[1];
        for (auto k = static_cast<uint32_t>(VTAudio::Simd::planes_to_stereo(left, right, frames, count));
             k < count; ++k) {
            frames[2 * static_cast<size_t>(k)] = left[k];
            frames[2 * static_cast<size_t>(k) + 1] = right[k];
        }
        return;
    }
    for (uint32_t c = 0; c < ch; ++c) {
        for (uint32_t k = 0; k < count; ++k) {
            frames[static_cast<size_t>(k) * ch + c] = planes[c][k];
        }
    }
}

using Stereo = std::integral_constant<uint32_t, 2>;

/** The buffer of a 16-bit write and its frame count, or null for a refused call (`*result` says why). */
RTP_AUD_BUF* check_L16_write(uint32_t index, const int16_t* samples, uint32_t byte_count,
                             std::initializer_list<int32_t> gaps_bytes, uint32_t* frames, uint32_t* result) {
    RTP_AUD_BUF* b = rtp_aud_buf_lookup(index);
    if (b == nullptr) {
        *result = RTP_AUD_BUF_ERR_PARAM;
        return nullptr;
    }
    const uint32_t frame_bytes = 2u * b->channels;
    const bool odd_gap =
        std::any_of(gaps_bytes.begin(), gaps_bytes.end(), [](int32_t g) { return g % 2 != 0; });
    if (byte_count % frame_bytes != 0 || odd_gap || (samples == nullptr && byte_count != 0)) {
        *result = RTP_AUD_BUF_ERR_REFUSED;
        return nullptr;
    }
    *frames = byte_count / frame_bytes;
    return b;
}

/** Converts `frames` (at most the work area) into the buffer's input planes. */
void convert_in(RTP_AUD_BUF* b, const int16_t* from, uint32_t frames, double* const* planes) {
    if (b->channels == 2) {
        const auto fast =
            static_cast<uint32_t>(VTAudio::Simd::stereo_int16_to_planes(from, planes[0], planes[1], frames));
        double* const rest[2] = {planes[0] + fast, planes[1] + fast};
        to_planes(from + 2 * static_cast<size_t>(fast), rest, frames - fast, Stereo{});
    } else {
        to_planes(from, planes, frames, b->channels);
    }
}

void input_planes(RTP_AUD_BUF* b, double** planes) {
    for (uint32_t c = 0; c < b->channels; ++c) {
        planes[c] = b->pcm_in[c];
    }
}

}  // namespace

uint32_t rtp_aud_buf_add_L16(uint32_t index, const int16_t* samples, uint32_t byte_count, int32_t gap_bytes,
                             uint8_t history_only) {
    uint32_t frames = 0;
    uint32_t refused = 0;
    RTP_AUD_BUF* b = check_L16_write(index, samples, byte_count, {gap_bytes}, &frames, &refused);
    if (b == nullptr) {
        return refused;
    }
    const uint32_t channels = b->channels;
    int32_t gap = gap_bytes / 2 / static_cast<int32_t>(channels);
    double* planes[RTP_AUD_BUF_MAX_CHANNELS] = {};
    input_planes(b, planes);
    // Converted in steps of the work area; a later step follows the one before without a gap.
    uint32_t done = 0;
    do {
        const uint32_t step = std::min(frames - done, RTP_AUD_BUF_PCM_FRAMES);
        convert_in(b, samples + static_cast<size_t>(done) * channels, step, planes);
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

uint32_t rtp_aud_buf_add_L16_paths(uint32_t index, const int16_t* samples, uint32_t byte_count,
                                   int32_t history_gap_bytes, const int32_t* gap_bytes) {
    uint32_t frames = 0;
    uint32_t refused = 0;
    RTP_AUD_BUF* b =
        check_L16_write(index, samples, byte_count,
                        {history_gap_bytes, gap_bytes != nullptr ? *gap_bytes : 0}, &frames, &refused);
    if (b == nullptr) {
        return refused;
    }
    if (frames > RTP_AUD_BUF_PCM_FRAMES) {
        // More than one step: each path takes all its steps in turn, as two calls do.
        const uint32_t history = rtp_aud_buf_add_L16(index, samples, byte_count, history_gap_bytes, 1);
        return gap_bytes != nullptr ? rtp_aud_buf_add_L16(index, samples, byte_count, *gap_bytes, 0)
                                    : history;
    }
    const auto channels = static_cast<int32_t>(b->channels);
    double* planes[RTP_AUD_BUF_MAX_CHANNELS] = {};
    input_planes(b, planes);
    // Neither path changes the planes, so one conversion serves both.
    convert_in(b, samples, frames, planes);
    const uint32_t history = rtp_aud_buf_add_intpol(index, planes, frames, history_gap_bytes / 2 / channels);
    return gap_bytes != nullptr ? rtp_aud_buf_add(index, planes, frames, *gap_bytes / 2 / channels) : history;
}

namespace {

/** Reads `frames` frames in steps of the work area, each step handed to `store(planes, step, done)`; an
 *  earlier step that ran dry leaves the rest to `silence(done)`. */
template <typename Store, typename Silence>
uint32_t get_in_steps(RTP_AUD_BUF* b, uint32_t index, uint32_t frames, Store store, Silence silence) {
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
            silence(done);
            return RTP_AUD_BUF_OK;
        }
        store(planes, step, done);
        done += step;
    } while (done < frames);
    return RTP_AUD_BUF_OK;
}

}  // namespace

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
    const uint32_t ch = b->channels;
    return get_in_steps(
        b, index, frames,
        [&](double* const* planes, uint32_t step, uint32_t done) {
            int16_t* to = samples + static_cast<size_t>(done) * ch;
            if (ch == 2) {
                const auto fast = static_cast<uint32_t>(
                    VTAudio::Simd::planes_to_stereo_int16(planes[0], planes[1], to, step));
                const double* const rest[2] = {planes[0] + fast, planes[1] + fast};
                from_planes(rest, to + 2 * static_cast<size_t>(fast), step - fast, Stereo{});
            } else {
                from_planes(planes, to, step, ch);
            }
        },
        [&](uint32_t done) {
            std::fill(samples + static_cast<size_t>(done) * ch, samples + static_cast<size_t>(frames) * ch,
                      int16_t{0});
        });
}

uint32_t rtp_aud_buf_get_interleaved(uint32_t index, double* frames, uint32_t channels, uint32_t count) {
    RTP_AUD_BUF* b = rtp_aud_buf_lookup(index);
    if (b == nullptr) {
        return RTP_AUD_BUF_ERR_PARAM;
    }
    if (channels != b->channels || (frames == nullptr && count != 0)) {
        return RTP_AUD_BUF_ERR_REFUSED;
    }
    return get_in_steps(
        b, index, count,
        [&](double* const* planes, uint32_t step, uint32_t done) {
            interleave(planes, frames + static_cast<size_t>(done) * channels, step, channels);
        },
        [&](uint32_t done) {
            std::fill(frames + static_cast<size_t>(done) * channels,
                      frames + static_cast<size_t>(count) * channels, 0.0);
        });
}
