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

namespace {

// A gain closer to its target than one step takes the target: the ramp's one rule for arriving.
bool within_step(double target, double gain) {
    return std::fabs(target - gain) < VTAudioVolume::kRampStep;
}

}  // namespace

void VTAudioVolume::ramp_channel(double* samples, size_t stride, size_t n, size_t c) {
    // The gain holds for ramp_period samples between steps, so the block is scaled run by run: one
    // test a run rather than a sample. The steps themselves are the same additions in the same order,
    // so the gains come out bit for bit as a sample-by-sample walk would make them.
    double gain = current[c];
    uint64_t count = ramp_count[c];
    size_t s = 0;
    while (s < n) {
        if (within_step(target[c], gain)) {
            gain = target[c];  // arrived: the rest of the block at the target, the count left as it is
            for (; s < n; ++s) {
                samples[s * stride] *= gain;
            }
            break;
        }
        // A count beyond the period (the period shortened meanwhile) steps at once.
        const uint64_t before_step = count < ramp_period ? ramp_period - count : 0;
        const size_t run = static_cast<size_t>(std::min<uint64_t>(before_step, n - s));
        for (const size_t end = s + run; s < end; ++s) {
            samples[s * stride] *= gain;
        }
        count += run;
        if (s == n) {
            break;
        }
        gain += target[c] - gain < 0.0 ? -kRampStep : kRampStep;
        if (within_step(target[c], gain)) {
            gain = target[c];
        }
        count = 0;
        samples[s * stride] *= gain;
        ++s;
    }
    current[c] = gain;
    ramp_count[c] = count;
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
        // A target within a step snaps at the block's first sample, so the block takes the plain gain:
        // a fade that moves the target a little every cycle never runs the ramp at all.
        if (ramp_period != 0 && within_step(target[c], current[c])) {
            current[c] = target[c];
        }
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
