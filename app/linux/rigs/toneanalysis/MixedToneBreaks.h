#pragma once
/*
 * Breaks in each of several steady tones of known frequency mixed into one signal, as a member of a room
 * hears its partners: every partner plays its own tone and a break in one partner's stream must be told
 * from the others'.
 *
 * The signal is cut into windows (50 ms by default). In each window every tone's complex amplitude z_k is
 * fitted by least squares against cos and sin of the tone at the absolute sample index, all tones at once
 * (the Gram matrix of the basis comes in closed form from geometric sums), so that tones a few Hz apart
 * do not leak into each other's figure. A tone that runs on keeps the same z_k from window to window
 * (or turns slowly, at a constant rate, if its clock runs slightly apart).
 *
 * A window in which a tone breaks is no sum of steady tones: the fit leaves a residual, and what it
 * fitted there is no tone's true figure. Such a window (residual above kResidualLimit of its energy) is
 * "disturbed": no tone is judged on it, and the next window that fits is compared with the last one
 * before it. A tone's window counts as
 *   - silent when |z_k| is below kSilentLevel,
 *   - flagged when it turned silent or sound against the window compared, or, sounding in both, when
 *     |z_k| moved by more than 2 dB or z_k turned by more than kPhaseStepLimit radians beyond the
 *     tone's own steady turn (that of its last unflagged window) over the windows between.
 * A gap, a jump or a fade in the tone moves its phase or its level; each run of flagged windows (silent
 * ones within the run included) is one break of that tone. A run of disturbed windows after which no tone
 * was flagged (a fade that kept the phase, a click) is one unattributed break. Windows that start before
 * `judge_from_frame` are fitted, so that the first judged window has a predecessor, but are neither
 * judged nor counted.
 *
 * Streaming: push() any number of frames at a time; nothing is allocated after construction, so an audio
 * driver's thread may feed it. One thread pushes; counts() may be read from any thread.
 */

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <numbers>

namespace VELTRANO::AudioAnalysis {

struct ToneBreakCounts {
    uint64_t windows = 0;  // judged windows
    uint64_t breaks = 0;   // runs of flagged windows
    uint64_t silent = 0;
    double level = 0;  // the tone's amplitude in the latest window
};

class MixedToneBreaks final {
public:
    static constexpr size_t kMaxTones = 12;
    static constexpr double kLevelLow = 0.794;   // -2 dB
    static constexpr double kLevelHigh = 1.259;  // +2 dB
    static constexpr double kPhaseStepLimit = 0.3;
    static constexpr double kSilentLevel = 1e-3;    // -60 dB of full scale
    static constexpr double kResidualLimit = 1e-3;  // -30 dB of the window's energy
    static constexpr double kQuietPower = 1e-6;     // energy per sample below which the residual is noise

    /** `tones_hz`: every tone the signal may carry (at most kMaxTones are taken), the ones not judged
     *  too, so that their energy is fitted and not read as another tone's break. */
    MixedToneBreaks(double rate_hz, const double* tones_hz, size_t count, uint64_t judge_from_frame,
                    double window_s = 0.05)
        : m_rate(rate_hz),
          m_count(std::min(count, kMaxTones)),
          m_window(static_cast<uint32_t>(std::max(16.0, rate_hz * window_s))),
          m_judge_from(judge_from_frame) {
        for (size_t k = 0; k < m_count; ++k) {
            m_hz[k] = tones_hz[k];
            m_step[k] = std::polar(1.0, 2.0 * std::numbers::pi * tones_hz[k] / rate_hz);
        }
        startWindow();
    }

    /** Feeds `frames` interleaved frames of `channels` samples; the first channel is judged. */
    void push(const double* interleaved, uint64_t frames, uint32_t channels) {
        for (uint64_t f = 0; f < frames; ++f) {
            const double x = interleaved[f * channels];
            m_energy += x * x;
            for (size_t k = 0; k < m_count; ++k) {
                m_sum[k] += x * m_phasor[k];
                m_phasor[k] *= m_step[k];
            }
            if (++m_in_window == m_window) {
                closeWindow();
                m_start += m_window;
                m_in_window = 0;
                startWindow();
            }
        }
    }

    size_t toneCount() const { return m_count; }
    double toneHz(size_t tone) const { return m_hz[tone]; }
    double windowSeconds() const { return m_window / m_rate; }

    /** Judged windows that fitted no sum of steady tones, and the runs of them after which no tone was
     *  flagged. Any thread. */
    uint64_t disturbedWindows() const { return m_disturbed.load(std::memory_order_relaxed); }
    uint64_t unattributedBreaks() const { return m_unattributed.load(std::memory_order_relaxed); }

    /** The counts of tone `tone` (an index into the constructor's list). Any thread. */
    ToneBreakCounts counts(size_t tone) const {
        const Shared& s = m_shared[tone];
        return {s.windows.load(std::memory_order_relaxed), s.breaks.load(std::memory_order_relaxed),
                s.silent.load(std::memory_order_relaxed), s.level.load(std::memory_order_relaxed)};
    }

private:
    static constexpr size_t kMaxUnknowns = 2 * kMaxTones;

    struct Shared {
        std::atomic<uint64_t> windows{0};
        std::atomic<uint64_t> breaks{0};
        std::atomic<uint64_t> silent{0};
        std::atomic<double> level{0};
    };
    struct History {
        std::complex<double> z{};
        bool has_z = false;
        bool was_silent = true;
        bool was_flagged = false;
        bool has_turn = false;
        double turn = 0;             // radians per window of the last unflagged window
        uint32_t windows_since = 0;  // windows since z was fitted
    };

    /** exp(j 2 pi hz n / rate), the phase taken modulo a turn before it becomes an angle. */
    std::complex<double> phasorAt(double hz, uint64_t n) const {
        const double cycles = std::fmod(hz * static_cast<double>(n), m_rate) / m_rate;
        return std::polar(1.0, 2.0 * std::numbers::pi * cycles);
    }

    /** Sum of exp(j w n) over the window, w = 2 pi hz / rate. */
    std::complex<double> windowSum(double hz) const {
        const std::complex<double> one_step = std::polar(1.0, 2.0 * std::numbers::pi * hz / m_rate);
        if (std::abs(1.0 - one_step) < 1e-12) {
            return phasorAt(hz, m_start) * static_cast<double>(m_window);
        }
        const std::complex<double> all_steps = phasorAt(hz, m_window);
        return phasorAt(hz, m_start) * (1.0 - all_steps) / (1.0 - one_step);
    }

    void startWindow() {
        for (size_t k = 0; k < m_count; ++k) {
            m_phasor[k] = phasorAt(m_hz[k], m_start);
            m_sum[k] = 0;
        }
        m_energy = 0;
    }

    /** Solves the normal equations in place (Gaussian elimination, partial pivoting); false when
     *  singular. */
    bool solve(size_t n) {
        for (size_t col = 0; col < n; ++col) {
            size_t pivot = col;
            for (size_t row = col + 1; row < n; ++row) {
                if (std::fabs(m_gram[row][col]) > std::fabs(m_gram[pivot][col])) {
                    pivot = row;
                }
            }
            if (std::fabs(m_gram[pivot][col]) < 1e-9) {
                return false;
            }
            std::swap(m_gram[pivot], m_gram[col]);
            std::swap(m_rhs[pivot], m_rhs[col]);
            for (size_t row = col + 1; row < n; ++row) {
                const double factor = m_gram[row][col] / m_gram[col][col];
                for (size_t c = col; c < n; ++c) {
                    m_gram[row][c] -= factor * m_gram[col][c];
                }
                m_rhs[row] -= factor * m_rhs[col];
            }
        }
        for (size_t row = n; row-- > 0;) {
            double value = m_rhs[row];
            for (size_t c = row + 1; c < n; ++c) {
                value -= m_gram[row][c] * m_rhs[c];
            }
            m_rhs[row] = value / m_gram[row][row];
        }
        return true;
    }

    void closeWindow() {
        // Unknowns 2k and 2k+1: the weights of cos and sin of tone k.
        for (size_t a = 0; a < m_count; ++a) {
            m_rhs[2 * a] = m_sum[a].real();
            m_rhs[2 * a + 1] = m_sum[a].imag();
            for (size_t b = a; b < m_count; ++b) {
                const std::complex<double> difference = windowSum(m_hz[a] - m_hz[b]);
                const std::complex<double> sum = windowSum(m_hz[a] + m_hz[b]);
                const double cc = 0.5 * (difference.real() + sum.real());
                const double ss = 0.5 * (difference.real() - sum.real());
                const double cs = 0.5 * (sum.imag() - difference.imag());  // cos of a, sin of b
                const double sc = 0.5 * (sum.imag() + difference.imag());  // sin of a, cos of b
                m_gram[2 * a][2 * b] = m_gram[2 * b][2 * a] = cc;
                m_gram[2 * a + 1][2 * b + 1] = m_gram[2 * b + 1][2 * a + 1] = ss;
                m_gram[2 * a][2 * b + 1] = m_gram[2 * b + 1][2 * a] = cs;
                m_gram[2 * a + 1][2 * b] = m_gram[2 * b][2 * a + 1] = sc;
            }
        }
        const size_t unknowns = 2 * m_count;
        const std::array<double, kMaxUnknowns> projection = m_rhs;
        const bool judged = m_start >= m_judge_from;
        for (size_t k = 0; k < m_count; ++k) {
            ++m_history[k].windows_since;
        }
        if (!solve(unknowns)) {
            return;
        }
        // Least squares: what the fit leaves is the energy minus the weights against the projections.
        double explained = 0;
        for (size_t i = 0; i < unknowns; ++i) {
            explained += m_rhs[i] * projection[i];
        }
        const double floor = kQuietPower * m_window;
        if (m_energy - explained > kResidualLimit * std::max(m_energy, floor)) {
            if (judged) {
                m_disturbed.fetch_add(1, std::memory_order_relaxed);
                m_in_disturbance = true;
            }
            return;
        }
        bool any_flagged = false;
        for (size_t k = 0; k < m_count; ++k) {
            any_flagged =
                judgeTone(k, std::complex<double>(m_rhs[2 * k], -m_rhs[2 * k + 1]), judged) || any_flagged;
        }
        if (m_in_disturbance && !any_flagged) {
            m_unattributed.fetch_add(1, std::memory_order_relaxed);
        }
        m_in_disturbance = false;
    }

    /** Judges one tone's fitted window; true when it is flagged. */
    bool judgeTone(size_t k, std::complex<double> z, bool judged) {
        History& h = m_history[k];
        Shared& s = m_shared[k];
        const double level = std::abs(z);
        s.level.store(level, std::memory_order_relaxed);
        const bool silent = level < kSilentLevel;
        bool flagged = false;
        double turn = 0;
        if (!silent && h.has_z && !h.was_silent) {
            const double ratio = level / std::abs(h.z);
            turn = std::arg(z / h.z);
            double beyond = 0;
            if (h.has_turn) {
                beyond = std::fabs(std::arg(std::polar(1.0, turn - h.turn * h.windows_since)));
            }
            flagged = ratio < kLevelLow || ratio > kLevelHigh || beyond > kPhaseStepLimit;
        } else if (h.has_z && silent != h.was_silent) {
            flagged = true;  // the tone went away or came back
        }
        if (judged) {
            s.windows.fetch_add(1, std::memory_order_relaxed);
            if (silent) {
                s.silent.fetch_add(1, std::memory_order_relaxed);
            }
            if (flagged && !h.was_flagged) {
                s.breaks.fetch_add(1, std::memory_order_relaxed);
            }
        }
        if (!silent && !flagged && h.has_z && !h.was_silent) {
            h.turn = turn / h.windows_since;
            h.has_turn = true;
        }
        h.z = z;
        h.has_z = true;
        h.was_silent = silent;
        // Only judged windows start a run, so the run that spans the first judged window counts; silence
        // within a run (the tone gone for a while) keeps it one break.
        h.was_flagged = judged && (flagged || (silent && h.was_flagged));
        h.windows_since = 0;
        return flagged;
    }

    double m_rate;
    size_t m_count;
    uint32_t m_window;
    uint64_t m_judge_from;
    uint64_t m_start = 0;  // absolute index of the window's first frame
    uint32_t m_in_window = 0;
    double m_energy = 0;
    bool m_in_disturbance = false;
    std::atomic<uint64_t> m_disturbed{0};
    std::atomic<uint64_t> m_unattributed{0};
    std::array<double, kMaxTones> m_hz{};
    std::array<std::complex<double>, kMaxTones> m_step{};
    std::array<std::complex<double>, kMaxTones> m_phasor{};
    std::array<std::complex<double>, kMaxTones> m_sum{};
    std::array<History, kMaxTones> m_history{};
    std::array<Shared, kMaxTones> m_shared{};
    std::array<std::array<double, kMaxUnknowns>, kMaxUnknowns> m_gram{};
    std::array<double, kMaxUnknowns> m_rhs{};
};

}  // namespace VELTRANO::AudioAnalysis
