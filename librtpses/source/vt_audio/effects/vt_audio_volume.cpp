#include "vt_audio_volume.h"

#include <algorithm>
#include <cmath>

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
    // Per-channel vectors of at most 8 entries live on the stack: no allocation in the cycle.
    using ChannelVector = Eigen::Matrix<double, Eigen::Dynamic, 1, 0, static_cast<int>(kChannels), 1>;
    auto channels = m.topRows(static_cast<Eigen::Index>(ch));
    if (!ramping) {
        const ChannelVector gains = Eigen::Map<const ChannelVector>(target, static_cast<Eigen::Index>(ch));
        channels.array().colwise() *= gains.array();
    }
    const ChannelVector high = channels.rowwise().maxCoeff();
    const ChannelVector low = channels.rowwise().minCoeff();
    for (size_t c = 0; c < ch; ++c) {
        peak_max[c] = std::max(peak_max[c], high(static_cast<Eigen::Index>(c)));
        peak_min[c] = std::min(peak_min[c], low(static_cast<Eigen::Index>(c)));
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
