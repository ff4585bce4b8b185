#include "vt_audio_limiter.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace VTAudio {

using Guard = std::lock_guard<std::recursive_mutex>;

void VTAudioEffectLimiter::configure(uint64_t attack_samples, uint64_t release_samples,
                                     uint64_t lookahead_samples) {
    Guard guard(mutex);
    threshold_db = kThresholdDb;
    threshold = kThreshold;
    attack = attack_samples;
    attack_coef = std::exp(-1.0 / static_cast<double>(attack_samples));
    release = release_samples;
    release_coef = std::exp(-1.0 / static_cast<double>(release_samples));
    lookahead = lookahead_samples;
    reset_pending = true;
}

uint64_t VTAudioEffectLimiter::get_attack() const {
    Guard guard(mutex);
    return attack;
}
uint64_t VTAudioEffectLimiter::get_release() const {
    Guard guard(mutex);
    return release;
}
uint64_t VTAudioEffectLimiter::get_lookahead() const {
    Guard guard(mutex);
    return lookahead;
}
double VTAudioEffectLimiter::get_threshold() const {
    Guard guard(mutex);
    return threshold;
}
double VTAudioEffectLimiter::get_gain() const {
    Guard guard(mutex);
    return gain;
}

void VTAudioEffectLimiter::restart() {
    delay_line.assign(lookahead * channels, 0.0);
    delay_pos = 0;
    window_gain.assign(lookahead + 1, 1.0);
    window_time.assign(lookahead + 1, 0);
    window_head = 0;
    window_tail = 0;
    window_count = 0;
    time = 0;
    reset_pending = false;
}

// Monotonic queue over the gains of the last lookahead + 1 samples; the head is the minimum. The
// ring indices wrap by comparison, not division: this runs once per sample.
double VTAudioEffectLimiter::window_minimum(double g) {
    const uint64_t size = lookahead + 1;
    while (window_count > 0 && window_time[window_head] + lookahead < time) {
        window_head = window_head + 1 == size ? 0 : window_head + 1;
        --window_count;
    }
    while (window_count > 0) {
        const uint64_t last = window_tail == 0 ? size - 1 : window_tail - 1;
        if (!(g <= window_gain[last])) {
            break;
        }
        window_tail = last;
        --window_count;
    }
    window_gain[window_tail] = g;
    window_time[window_tail] = time;
    window_tail = window_tail + 1 == size ? 0 : window_tail + 1;
    ++window_count;
    ++time;
    return window_gain[window_head];
}

void VTAudioEffectLimiter::do_process(VTAudioDataEigen& data) {
    Guard guard(mutex);
    AudioView m = data.mutable_matrix();
    const auto ch = static_cast<uint64_t>(m.rows());
    const auto n = static_cast<uint64_t>(m.cols());
    if (bypass || ch == 0 || n == 0) {
        return;
    }
    if (ch != channels) {
        channels = ch;
        reset_pending = true;
    }
    if (reset_pending) {
        restart();
    }
    // The state lives in locals for the run: stores to the samples could otherwise alias the
    // members, which the compiler would then reload for every sample.
    const double limit = threshold;
    const double attack_k = attack_coef;
    const double release_k = release_coef;
    const uint64_t delay = lookahead;
    double g_now = gain;
    uint64_t pos = delay_pos;
    double* const line = delay_line.data();
    double* const samples = m.data();
    // One pass per frame; stereo gets its own copy with the channel loops unrolled.
    auto run = [&](auto channel_count) {
        const uint64_t cc = channel_count;
        for (uint64_t s = 0; s < n; ++s) {
            double* frame = samples + s * cc;
            double peak = 0.0;
            for (uint64_t c = 0; c < cc; ++c) {
                peak = std::max(peak, std::fabs(frame[c]));
            }
            double g = (peak > 0.0 && limit < peak) ? limit / peak : 1.0;
            if (delay > 0) {
                g = window_minimum(g);
            }
            const double coef = g_now > g ? attack_k : release_k;
            g_now = coef <= 0.0 ? g : g_now * coef + (1.0 - coef) * g;
            if (delay == 0) {
                for (uint64_t c = 0; c < cc; ++c) {
                    frame[c] *= g_now;
                }
                continue;
            }
            double* slot = line + pos * cc;
            for (uint64_t c = 0; c < cc; ++c) {
                const double leaving = slot[c];
                slot[c] = frame[c];
                frame[c] = leaving * g_now;
            }
            pos = pos + 1 == delay ? 0 : pos + 1;
        }
    };
    if (ch == 2) {
        run(std::integral_constant<uint64_t, 2>{});
    } else {
        run(ch);
    }
    gain = g_now;
    delay_pos = pos;
}

void set_limiter_param(const std::shared_ptr<IVTAudioEffect>& node, unsigned int rate,
                       unsigned long lookahead) {
    auto limiter = std::dynamic_pointer_cast<VTAudioEffectLimiter>(node);
    if (!limiter) {
        return;
    }
    const unsigned shift = rate < 12000 ? 2u : (rate < 24000 ? 1u : 0u);
    const uint64_t a = rate < 24000 ? 1u : 3u;
    const uint64_t r = 2048u >> shift;
    const uint64_t la = lookahead >> shift;
    if (a == limiter->get_attack() && r == limiter->get_release() && la == limiter->get_lookahead()) {
        return;
    }
    limiter->configure(a, r, la);
}

}  // namespace VTAudio
