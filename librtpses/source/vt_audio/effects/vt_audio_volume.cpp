#include "vt_audio_volume.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace VTAudio {

VTAudioVolume::VTAudioVolume() : m_targets(kChannels, 1.0) {
    std::fill(std::begin(target), std::end(target), 1.0);
    std::fill(std::begin(current), std::end(current), 1.0);
}

void VTAudioVolume::reset(double volume) {
    set_volume(volume);
    std::fill(std::begin(current), std::end(current), volume);
}

void VTAudioVolume::set_volume(double volume) {
    std::fill(std::begin(target), std::end(target), volume);
    std::fill(m_targets.begin(), m_targets.end(), volume);
}

void VTAudioVolume::set_volume(size_t ch, double volume) {
    if (ch < kChannels) {
        target[ch] = volume;
        m_targets[ch] = volume;
    }
}

bool VTAudioVolume::set_param(const std::unordered_map<std::string, double>& /*params*/) {
    return false;
}

void VTAudioVolume::ramp_channel(double* samples, size_t stride, size_t n, size_t c) {
    for (size_t s = 0; s < n; ++s) {
        const double distance = target[c] - current[c];
        if (std::fabs(distance) < kRampStep) {
            current[c] = target[c];
        } else if (ramp_count[c] == ramp_period) {
            current[c] += distance < 0.0 ? -kRampStep : kRampStep;
            if (std::fabs(target[c] - current[c]) < kRampStep) {
                current[c] = target[c];
            }
            ramp_count[c] = 0;
        } else {
            ++ramp_count[c];
        }
        samples[s * stride] *= current[c];
    }
}

namespace {

// Scales the first channels of each frame by their gains and folds every result into the channel's
// extremes, in one pass over the frames. The extremes live in locals, so the stores to the samples
// (which could alias the node's members) leave them in registers.
void scale_and_measure(double* samples, size_t stride, size_t frames, size_t ch, const double* gains,
                       double* high, double* low) {
    for (size_t s = 0; s < frames; ++s) {
        double* frame = samples + s * stride;
        for (size_t c = 0; c < ch; ++c) {
            const double v = frame[c] * gains[c];
            frame[c] = v;
            high[c] = std::max(high[c], v);
            low[c] = std::min(low[c], v);
        }
    }
}

void scale_and_measure_stereo(double* samples, size_t frames, const double* gains, double* high,
                              double* low) {
#if defined(__SSE2__)
    // One frame is one register: both channels are scaled and folded at once, frame after frame in
    // the same order as one channel at a time, so the extremes come out exactly the same (maxpd and
    // minpd keep the second operand, the running extreme, where a comparison is false). Two frames per
    // step let the running extremes alternate between registers instead of being copied back, and a
    // block at unity gain is only measured: times one changes no sample.
    const bool unity = gains[0] == 1.0 && gains[1] == 1.0;
    const __m128d g = _mm_loadu_pd(gains);
    __m128d hi = _mm_loadu_pd(high);
    __m128d lo = _mm_loadu_pd(low);
    const auto take = [&](size_t s) {
        __m128d v = _mm_loadu_pd(samples + 2 * s);
        if (!unity) {
            v = _mm_mul_pd(v, g);
            _mm_storeu_pd(samples + 2 * s, v);
        }
        return v;
    };
    size_t s = 0;
    for (; s + 2 <= frames; s += 2) {
        const __m128d a = take(s);
        const __m128d b = take(s + 1);
        const __m128d hi_a = _mm_max_pd(a, hi);
        const __m128d lo_a = _mm_min_pd(a, lo);
        hi = _mm_max_pd(b, hi_a);
        lo = _mm_min_pd(b, lo_a);
    }
    if (s < frames) {
        const __m128d v = take(s);
        hi = _mm_max_pd(v, hi);
        lo = _mm_min_pd(v, lo);
    }
    _mm_storeu_pd(high, hi);
    _mm_storeu_pd(low, lo);
#else
    const double g0 = gains[0];
    const double g1 = gains[1];
    double hi0 = high[0];
    double hi1 = high[1];
    double lo0 = low[0];
    double lo1 = low[1];
    for (size_t s = 0; s < frames; ++s) {
        const double a = samples[2 * s] * g0;
        const double b = samples[2 * s + 1] * g1;
        samples[2 * s] = a;
        samples[2 * s + 1] = b;
        hi0 = std::max(hi0, a);
        hi1 = std::max(hi1, b);
        lo0 = std::min(lo0, a);
        lo1 = std::min(lo1, b);
    }
    high[0] = hi0;
    high[1] = hi1;
    low[0] = lo0;
    low[1] = lo1;
#endif
}

}  // namespace

void VTAudioVolume::do_process(VTAudioDataEigen& data) {
    AudioView m = data.mutable_matrix();
    const size_t ch = std::min<size_t>(static_cast<size_t>(m.rows()), kChannels);
    const size_t n = static_cast<size_t>(m.cols());
    if (ch == 0 || n == 0) {
        return;
    }
    bool ramping = false;
    for (size_t c = 0; c < ch; ++c) {
        peak_max[c] = -1.0;
        peak_min[c] = 1.0;
        ramping = ramping || current[c] != target[c];
    }
    ramping = ramping && ramp_period != 0;
    const size_t stride = static_cast<size_t>(m.rows());
    double* samples = m.data();
    if (ramping) {
        // Column-major: a channel's samples lie `stride` apart.
        for (size_t c = 0; c < ch; ++c) {
            ramp_channel(samples + c, stride, n, c);
        }
    }
    // A ramped block already carries its gains; times 1 leaves every sample as it is.
    static constexpr double kUnity[kChannels] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
    const double* gains = ramping ? kUnity : target;
    if (ch == 2 && stride == 2) {
        scale_and_measure_stereo(samples, n, gains, peak_max, peak_min);
    } else {
        scale_and_measure(samples, stride, n, ch, gains, peak_max, peak_min);
    }
}

void VTAudioMuteVolume::do_process(VTAudioDataEigen& data) {
    if (muted) {
        data.clear(data.get_ch(), hold_samples ? data.get_sample() : 0);
    }
}

bool VTAudioMuteVolume::set_param(const std::unordered_map<std::string, double>& params) {
    const auto found = params.find(param_key);
    if (found == params.end()) {
        return false;
    }
    hold_samples = found->second >= 0.5;
    return true;
}

}  // namespace VTAudio
