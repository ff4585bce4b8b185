#include "vt_audio_volume.h"

#include <algorithm>
#include <cmath>

#include <vt_audio_simd.h>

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

}  // namespace

void VTAudioVolume::do_process(VTAudioDataEigen& data) {
    AudioView m = data.mutable_matrix();
    const size_t ch = std::min<size_t>(static_cast<size_t>(m.rows()), kChannels);
    const size_t n = static_cast<size_t>(m.cols());
    m_run_magnitude = std::numeric_limits<double>::quiet_NaN();
    if (ch == 0 || n == 0) {
        return;
    }
    bool ramping = false;
    bool unity = true;
    for (size_t c = 0; c < ch; ++c) {
        ramping = ramping || current[c] != target[c];
        unity = unity && target[c] == 1.0;
    }
    ramping = ramping && ramp_period != 0;
    if (!metered && unity && !ramping) {
        return;
    }
    for (size_t c = 0; c < ch; ++c) {
        peak_max[c] = -1.0;
        peak_min[c] = 1.0;
    }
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
        Simd::scale_and_measure_stereo(samples, n, gains, peak_max, peak_min);
    } else {
        scale_and_measure(samples, stride, n, ch, gains, peak_max, peak_min);
    }
    if (ch == stride) {
        // The extremes start at -1 and 1 and NaN never replaces one, so this is the block's largest
        // magnitude, or -1 when every sample is NaN.
        double magnitude = -1.0;
        for (size_t c = 0; c < ch; ++c) {
            magnitude = std::max({magnitude, peak_max[c], -peak_min[c]});
        }
        m_run_magnitude = magnitude;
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
