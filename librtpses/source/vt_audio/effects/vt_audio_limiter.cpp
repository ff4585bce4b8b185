#include "vt_audio_limiter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include <vt_audio_simd.h>

namespace VTAudio {

using Guard = std::lock_guard<GraphLock>;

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
    delay_line.reserve(lookahead * kReservedChannels);
    held.reserve(lookahead * kReservedChannels);
    window_gain.reserve(lookahead + 1);
    window_time.reserve(lookahead + 1);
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

namespace {

// One step of the gain smoothing: attack while the gain falls, release while it rises.
double smooth(double g_now, double g, double attack_k, double release_k) {
    const double coef = g_now > g ? attack_k : release_k;
    return coef <= 0.0 ? g : g_now * coef + (1.0 - coef) * g;
}

}  // namespace

void VTAudioEffectLimiter::restart() {
    delay_line.assign(lookahead * channels, 0.0);
    held.resize(lookahead * channels);
    delay_pos = 0;
    window_gain.assign(lookahead + 1, 1.0);
    window_time.assign(lookahead + 1, 0);
    window_head = 0;
    window_tail = 0;
    window_count = 0;
    time = 0;
    reset_pending = false;
}

bool VTAudioEffectLimiter::passes_at_unity(const double* samples, uint64_t count,
                                           double known_magnitude) const {
    if (gain != 1.0 || smooth(1.0, 1.0, attack_coef, release_coef) != 1.0) {
        return false;
    }
    if (lookahead > 0 && window_count > 0 && window_gain[window_head] != 1.0) {
        return false;
    }
    // The block's peak (the largest magnitude, NaN left out, at least 0) lies above the threshold
    // exactly when one sample does, so the samples are only compared; a volume that measured the block
    // just before has told its largest magnitude, and then they need not be looked at again.
    if (threshold < 0.0) {
        return false;
    }
    if (!std::isnan(known_magnitude)) {
        return !(known_magnitude > threshold);
    }
    return !Simd::any_magnitude_above(samples, count, threshold);
}

void VTAudioEffectLimiter::delay_only(double* samples, uint64_t frames) {
    const uint64_t cc = channels;
    const uint64_t d = lookahead;
    if (d == 0) {
        return;  // gain 1 without a line: the block stays as it is
    }
    double* const line = delay_line.data();
    if (frames < d) {
        for (uint64_t s = 0; s < frames; ++s) {
            std::swap_ranges(samples + s * cc, samples + (s + 1) * cc, line + delay_pos * cc);
            delay_pos = delay_pos + 1 == d ? 0 : delay_pos + 1;
        }
    } else {
        // The line's frames, oldest first, then the block's front; the block's newest d frames
        // become the line, which then starts at its first slot.
        const uint64_t kept = (frames - d) * cc;
        std::copy_n(samples + kept, d * cc, held.data());
        std::memmove(samples + d * cc, samples, kept * sizeof(double));
        const uint64_t older = (d - delay_pos) * cc;
        std::copy_n(line + delay_pos * cc, older, samples);
        std::copy_n(line, delay_pos * cc, samples + older);
        std::copy_n(held.data(), d * cc, line);
        delay_pos = 0;
    }
    // Every gain pushed was 1: the window holds only the newest.
    time += frames;
    window_gain[0] = 1.0;
    window_time[0] = time - 1;
    window_head = 0;
    window_tail = 1;
    window_count = 1;
}

// One pass per frame. The state lives in locals for the run: stores to the samples could otherwise
// alias the members, which the compiler would then reload for every sample. The window is a
// monotonic queue over the gains of the last lookahead + 1 samples (the head is the minimum); its
// ring indices wrap by comparison, not division.
template <typename Channels>
void VTAudioEffectLimiter::limit(double* samples, uint64_t frames, Channels channel_count) {
    const uint64_t cc = channel_count;
    const double limit_level = threshold;
    const double attack_k = attack_coef;
    const double release_k = release_coef;
    const uint64_t delay = lookahead;
    const uint64_t size = delay + 1;
    double g_now = gain;
    uint64_t pos = delay_pos;
    double* const line = delay_line.data();
    double* const wg = window_gain.data();
    uint64_t* const wt = window_time.data();
    uint64_t head = window_head;
    uint64_t tail = window_tail;
    uint64_t count = window_count;
    uint64_t t = time;
    for (uint64_t s = 0; s < frames; ++s) {
        double* frame = samples + s * cc;
        double peak = 0.0;
        for (uint64_t c = 0; c < cc; ++c) {
            peak = std::max(peak, std::fabs(frame[c]));
        }
        double g = (peak > 0.0 && limit_level < peak) ? limit_level / peak : 1.0;
        if (delay > 0) {
            while (count > 0 && wt[head] + delay < t) {
                head = head + 1 == size ? 0 : head + 1;
                --count;
            }
            while (count > 0) {
                const uint64_t last = tail == 0 ? size - 1 : tail - 1;
                if (!(g <= wg[last])) {
                    break;
                }
                tail = last;
                --count;
            }
            wg[tail] = g;
            wt[tail] = t;
            tail = tail + 1 == size ? 0 : tail + 1;
            ++count;
            ++t;
            g = wg[head];
        }
        g_now = smooth(g_now, g, attack_k, release_k);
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
    gain = g_now;
    delay_pos = pos;
    window_head = head;
    window_tail = tail;
    window_count = count;
    time = t;
}

void VTAudioEffectLimiter::do_process(VTAudioDataEigen& data) {
    Guard guard(mutex);
    // Told for this run only.
    const double known_magnitude = std::exchange(input_magnitude, std::numeric_limits<double>::quiet_NaN());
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
    double* const samples = m.data();
    if (passes_at_unity(samples, ch * n, known_magnitude)) {
        delay_only(samples, n);
    } else if (ch == 2) {
        limit(samples, n, std::integral_constant<uint64_t, 2>{});  // stereo with the channel loops unrolled
    } else {
        limit(samples, n, ch);
    }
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
