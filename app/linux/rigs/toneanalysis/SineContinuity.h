#pragma once
/*
 * Whether a signal keeps following a sine of known frequency and level, judged in 10 ms windows. Made for
 * audio that should be one steady tone after a path that may break it (a receive buffer under jitter
 * and loss).
 *
 * A sampled sine obeys x[n] = 2 cos(w) x[n-1] - x[n-2] whatever its phase and level, so the residual of
 * that second-order predictor is near zero while the tone runs on and large at every jump, gap or
 * misaligned join. A window counts as
 *   - silent when its RMS is below 1 % of the tone's (-40 dB),
 *   - a break, otherwise, when the predictor's residual is above -40 dB of the tone or the tone's level
 *     (taken per sample from the sine's quadrature) leaves -2 dB .. +2 dB of the expected one, which a
 *     fade-out and fade-in around a few missing samples does even when it keeps the phase.
 * Small pitch corrections (one sample in a few hundred resampled) and 16-bit rounding stay far below
 * both limits.
 *
 * Streaming: push() any number of frames at a time; nothing is allocated after construction, so the
 * real-time thread of an audio driver can feed it. Not thread-safe: one thread pushes, and the counts
 * are read by that thread or after it has stopped.
 */

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace VELTRANO::AudioAnalysis {

struct SineContinuityCounts {
    uint64_t windows = 0;  // judged windows
    uint64_t breaks = 0;
    uint64_t silent = 0;
    uint64_t longest_silent_run = 0;  // most silent windows in a row
    /** Breaks per minute of judged audio. */
    double breaksPerMinute(double window_s = 0.01) const {
        return windows == 0 ? 0.0
                            : static_cast<double>(breaks) * 60.0 / (static_cast<double>(windows) * window_s);
    }
};

class SineContinuity final {
public:
    static constexpr uint32_t kMaxChannels = 8;
    static constexpr double kResidualLimit = 1e-4;  // -40 dB in power
    static constexpr double kSilentLimit = 1e-4;    // -40 dB in power
    static constexpr double kLevelLow = 0.794;      // -2 dB in amplitude
    static constexpr double kLevelHigh = 1.259;     // +2 dB

    /**
     * `amplitude` is the tone's expected peak level; windows starting before `judge_from_frame` are
     * looked at (the predictor needs its history) but neither judged nor counted.
     */
    SineContinuity(double rate_hz, double frequency_hz, double amplitude, uint32_t channels,
                   uint64_t judge_from_frame = 0)
        : m_window(static_cast<uint32_t>(std::max(1.0, rate_hz / 100.0))),
          m_channels(std::clamp<uint32_t>(channels, 1, kMaxChannels)),
          m_judge_from(judge_from_frame),
          m_amplitude(amplitude) {
        const double w = 2.0 * std::numbers::pi * frequency_hz / rate_hz;
        m_two_cos = 2.0 * std::cos(w);
        m_inverse_two_sin = 1.0 / (2.0 * std::sin(w));
    }

    /** Feeds `frames` interleaved frames of `channels` samples (the constructor's count). */
    void push(const double* interleaved, uint64_t count) {
        // A channel at a time up to each window's end, so a channel's state stays in registers.
        uint64_t done = 0;
        while (done < count) {
            const uint64_t run = std::min<uint64_t>(count - done, m_window - m_in_window);
            const auto first = static_cast<int64_t>(frames());
            for (uint32_t c = 0; c < m_channels; ++c) {
                const int64_t tone_at = runChannel(m_state[c], interleaved + done * m_channels + c, run);
                if (c == 0 && tone_at >= 0) {
                    m_last_tone = first + tone_at - 1;  // the sample before the one that showed it
                }
            }
            m_in_window += static_cast<uint32_t>(run);
            done += run;
            if (m_in_window == m_window) {
                closeWindow();
            }
        }
    }

    /** Frames pushed so far. */
    uint64_t frames() const { return m_frames_closed + m_in_window; }
    const SineContinuityCounts& counts() const { return m_counts; }
    /** Start frame of the first break judged, or -1 when none. */
    int64_t firstBreakFrame() const { return m_first_break; }
    /** The last frame at which the first channel still held the tone at half its level or more (-1:
     *  never): where a tone that was switched off ends. */
    int64_t lastToneFrame() const { return m_last_tone; }

private:
    struct Channel {
        double x1 = 0.0;  // the two samples before the newest
        double x2 = 0.0;
        uint32_t seen = 0;  // samples seen, up to the 2 the predictor needs
        double energy = 0.0;
        double residual = 0.0;
        // Extremes of the squared level: comparing squares spares a square root a sample.
        double level_squared_min = 1e18;
        double level_squared_max = 0.0;
    };

    /**
     * Takes `count` samples of one channel, `m_channels` apart. Returns the index of the last sample
     * whose previous sample held the tone at half its level or more, or -1.
     */
    int64_t runChannel(Channel& ch, const double* x, uint64_t count) const {
        double x1 = ch.x1;
        double x2 = ch.x2;
        double energy = ch.energy;
        double residual = ch.residual;
        double level_squared_min = ch.level_squared_min;
        double level_squared_max = ch.level_squared_max;
        const double tone_squared = 0.25 * m_amplitude * m_amplitude;
        int64_t tone_at = -1;
        uint64_t i = 0;
        for (; i < count && ch.seen < 2; ++i) {
            const double v = x[i * m_channels];
            ++ch.seen;
            energy += v * v;
            x2 = x1;
            x1 = v;
        }
        for (; i < count; ++i) {
            const double v = x[i * m_channels];
            const double r = v - m_two_cos * x1 + x2;
            residual += r * r;
            // The level at the previous sample: its value and its quadrature from both neighbours.
            const double quadrature = (v - x2) * m_inverse_two_sin;
            const double level_squared = x1 * x1 + quadrature * quadrature;
            level_squared_min = std::min(level_squared_min, level_squared);
            level_squared_max = std::max(level_squared_max, level_squared);
            if (level_squared >= tone_squared) {
                tone_at = static_cast<int64_t>(i);
            }
            energy += v * v;
            x2 = x1;
            x1 = v;
        }
        ch.x1 = x1;
        ch.x2 = x2;
        ch.energy = energy;
        ch.residual = residual;
        ch.level_squared_min = level_squared_min;
        ch.level_squared_max = level_squared_max;
        return tone_at;
    }

    void closeWindow() {
        const uint64_t start = m_frames_closed;
        m_frames_closed += m_in_window;
        const double tone_energy = m_amplitude * m_amplitude / 2.0 * static_cast<double>(m_in_window);
        m_in_window = 0;
        bool is_silent = true;
        bool is_break = false;
        for (uint32_t c = 0; c < m_channels; ++c) {
            Channel& ch = m_state[c];
            const bool channel_silent = ch.energy < kSilentLimit * tone_energy;
            is_silent = is_silent && channel_silent;
            if (!channel_silent &&
                (ch.residual > kResidualLimit * tone_energy ||
                 ch.level_squared_min < kLevelLow * kLevelLow * m_amplitude * m_amplitude ||
                 ch.level_squared_max > kLevelHigh * kLevelHigh * m_amplitude * m_amplitude)) {
                is_break = true;
            }
            ch.energy = 0.0;
            ch.residual = 0.0;
            ch.level_squared_min = 1e18;
            ch.level_squared_max = 0.0;
        }
        if (start < m_judge_from) {
            return;
        }
        ++m_counts.windows;
        m_silent_run = is_silent ? m_silent_run + 1 : 0;
        m_counts.longest_silent_run = std::max(m_counts.longest_silent_run, m_silent_run);
        if (is_silent) {
            ++m_counts.silent;
        } else if (is_break) {
            ++m_counts.breaks;
            if (m_first_break < 0) {
                m_first_break = static_cast<int64_t>(start);
            }
        }
    }

    uint32_t m_window;
    uint32_t m_channels;
    uint64_t m_judge_from;
    double m_amplitude;
    double m_two_cos = 0.0;
    double m_inverse_two_sin = 1.0;
    Channel m_state[kMaxChannels];
    uint32_t m_in_window = 0;
    uint64_t m_frames_closed = 0;
    int64_t m_first_break = -1;
    int64_t m_last_tone = -1;
    uint64_t m_silent_run = 0;
    SineContinuityCounts m_counts;
};

}  // namespace VELTRANO::AudioAnalysis
