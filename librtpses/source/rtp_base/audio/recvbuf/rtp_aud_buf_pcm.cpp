#include "rtp_aud_buf.h"
#include "rtp_aud_buf_internal.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Stereo runs of four frames in vector registers, the same values as the loops above frame for frame;
// each returns the frames it converted and the loops above take the rest.
#if defined(__SSE2__)
uint32_t stereo_to_planes(const int16_t* frames, double* left, double* right, uint32_t count) {
    const __m128d full = _mm_set1_pd(kFullScale);
    // Four 32-bit integers to doubles divided by full scale.
    auto four = [&](__m128i v, double* to) {
        _mm_storeu_pd(to, _mm_div_pd(_mm_cvtepi32_pd(v), full));
        _mm_storeu_pd(to + 2,
                      _mm_div_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2))), full));
    };
    uint32_t k = 0;
    for (; k + 4 <= count; k += 4) {
        const __m128i x =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(frames + 2 * static_cast<size_t>(k)));
        four(_mm_srai_epi32(_mm_slli_epi32(x, 16), 16), left + k);  // the even samples, sign-extended
        four(_mm_srai_epi32(x, 16), right + k);                     // the odd ones
    }
    return k;
}

uint32_t planes_to_stereo(const double* left, const double* right, int16_t* frames, uint32_t count) {
    const __m128d full = _mm_set1_pd(kFullScale);
    const __m128d lowest = _mm_set1_pd(-32768.0);
    const __m128d highest = _mm_set1_pd(32767.0);
    // Four doubles to four 32-bit integers as to_pcm16 computes them: scaled, limited (maxpd and minpd
    // keep a NaN, the second operand), truncated; NaN becomes 0x80000000, whose low 16 bits are 0.
    auto four = [&](const double* p) {
        auto two = [&](const double* q) {
            return _mm_cvttpd_epi32(
                _mm_min_pd(highest, _mm_max_pd(lowest, _mm_mul_pd(_mm_loadu_pd(q), full))));
        };
        const __m128i v = _mm_unpacklo_epi64(two(p), two(p + 2));
        return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
    };
    uint32_t k = 0;
    for (; k + 4 <= count; k += 4) {
        const __m128i both = _mm_packs_epi32(four(left + k), four(right + k));  // l0..l3 r0..r3
        const __m128i mixed = _mm_unpacklo_epi16(both, _mm_unpackhi_epi64(both, both));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(frames + 2 * static_cast<size_t>(k)), mixed);
    }
    return k;
}
#else
uint32_t stereo_to_planes(const int16_t*, double*, double*, uint32_t) {
    return 0;
}
uint32_t planes_to_stereo(const double*, const double*, int16_t*, uint32_t) {
    return 0;
}
#endif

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
            const uint32_t fast = stereo_to_planes(from, planes[0], planes[1], step);
            double* const rest[2] = {planes[0] + fast, planes[1] + fast};
            to_planes(from + 2 * static_cast<size_t>(fast), rest, step - fast, Stereo{});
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
            const uint32_t fast = planes_to_stereo(planes[0], planes[1], to, step);
            const double* const rest[2] = {planes[0] + fast, planes[1] + fast};
            from_planes(rest, to + 2 * static_cast<size_t>(fast), step - fast, Stereo{});
        } else {
            from_planes(planes, to, step, b->channels);
        }
        done += step;
    } while (done < frames);
    return RTP_AUD_BUF_OK;
}
