#pragma once

// One-way latency from a click train: the player puts a short click into one stream every interval, the
// finder looks for each click's onset in another stream that runs on the same frame clock (both counted
// from the same first cycle), and the latency of a click is its onset frame minus the frame it was
// played at. The interval must be longer than any latency to be measured: a click is paired with the
// latest one played before its onset.
//
// Streaming and allocation-free after construction apart from one latency per click found; any thread,
// one thread per object.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace VELTRANO::AudioAnalysis {

/** A click of kClickFrames samples at `amplitude` on every channel, at frames 0, interval, 2 interval... */
class ClickTrain final {
public:
    static constexpr uint32_t kClickFrames = 4;

    ClickTrain(uint32_t interval_frames, double amplitude, uint32_t channels)
        : m_interval(std::max<uint32_t>(interval_frames, kClickFrames * 2)),
          m_amplitude(amplitude),
          m_channels(channels) {}

    /** Writes the next `frames` frames, interleaved. */
    void fill(double* interleaved, uint32_t frames) {
        for (uint32_t f = 0; f < frames; ++f, ++m_frame) {
            const double value = m_frame % m_interval < kClickFrames ? m_amplitude : 0.0;
            for (uint32_t c = 0; c < m_channels; ++c) {
                interleaved[size_t{f} * m_channels + c] = value;
            }
        }
    }

    uint32_t intervalFrames() const { return m_interval; }
    uint64_t frames() const { return m_frame; }

private:
    uint32_t m_interval;
    double m_amplitude;
    uint32_t m_channels;
    uint64_t m_frame = 0;
};

/** Finds click onsets: the first sample of any channel at or above `threshold` in magnitude after at
 *  least half an interval below it. Onsets before `judge_from_frame` are not counted. */
class ClickFinder final {
public:
    ClickFinder(uint32_t interval_frames, double threshold, uint32_t channels, uint64_t judge_from_frame)
        : m_interval(interval_frames),
          m_threshold(threshold),
          m_channels(channels),
          m_judge_from(judge_from_frame) {
        m_latencies.reserve(1024);
    }

    void push(const double* interleaved, uint32_t frames) {
        for (uint32_t f = 0; f < frames; ++f, ++m_frame) {
            bool is_loud = false;
            for (uint32_t c = 0; c < m_channels; ++c) {
                is_loud = is_loud || std::fabs(interleaved[size_t{f} * m_channels + c]) >= m_threshold;
            }
            if (!is_loud) {
                ++m_quiet_run;
                continue;
            }
            if (m_quiet_run >= m_interval / 2 && m_frame >= m_judge_from) {
                m_latencies.push_back(static_cast<int64_t>(m_frame % m_interval));
            }
            m_quiet_run = 0;
        }
    }

    /** Moves the first judged frame (for example to where a recording starts). */
    void judgeFrom(uint64_t frame) { m_judge_from = frame; }

    /** Each click's latency in frames, in the order found. */
    const std::vector<int64_t>& latencies() const { return m_latencies; }
    uint64_t frames() const { return m_frame; }

private:
    uint32_t m_interval;
    double m_threshold;
    uint32_t m_channels;
    uint64_t m_judge_from;
    uint64_t m_frame = 0;
    // Counted from the start, so a click in the very first frames counts as an onset too.
    uint64_t m_quiet_run = UINT64_MAX / 2;
    std::vector<int64_t> m_latencies;
};

struct ClickLatencyFigures {
    size_t clicks = 0;
    double median_ms = 0.0;
    double p10_ms = 0.0;
    double p90_ms = 0.0;
    double largest_ms = 0.0;
};

/** Median, 10th and 90th percentile (nearest rank) and the largest of `latencies` (frames), in ms. */
inline ClickLatencyFigures clickLatencyFigures(std::vector<int64_t> latencies, uint32_t rate_hz) {
    ClickLatencyFigures figures;
    figures.clicks = latencies.size();
    if (latencies.empty() || rate_hz == 0) {
        return figures;
    }
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double share) {
        const auto rank = static_cast<size_t>(std::ceil(share * static_cast<double>(latencies.size())));
        return static_cast<double>(latencies[std::clamp<size_t>(rank, 1, latencies.size()) - 1]) * 1000.0 /
               rate_hz;
    };
    figures.median_ms = at(0.5);
    figures.p10_ms = at(0.1);
    figures.p90_ms = at(0.9);
    figures.largest_ms = static_cast<double>(latencies.back()) * 1000.0 / rate_hz;
    return figures;
}

}  // namespace VELTRANO::AudioAnalysis
