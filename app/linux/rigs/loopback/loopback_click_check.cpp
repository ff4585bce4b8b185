/*
 * Feeds the click train to member 1 and passes member 2's output first to the file, then to the
 * finder, all on the driver thread. The sink also fixes the frame from which clicks count, and
 * publishes how many latencies are complete for figures() to read.
 */
#include "loopback_click_check.h"

#include <algorithm>
#include <vector>

namespace VELTRANO::Loopback {

namespace {

constexpr double kIntervalS = 0.25;

}  // namespace

ClickCheck::ClickCheck(PlatformAudio::WavFileSink* file, uint32_t rate_hz, double amplitude,
                       double judge_from_s)
    : m_file(file),
      m_rate_hz(rate_hz),
      m_train(static_cast<uint32_t>(kIntervalS * rate_hz), amplitude, PLATFORM_AUDIO_CHANNELS),
      // Nothing is judged before the file starts; then from judge_from_s into it.
      m_finder(m_train.intervalFrames(), amplitude / 4, PLATFORM_AUDIO_CHANNELS, UINT64_MAX),
      m_judge_after_frames(static_cast<uint64_t>(std::max(0.0, judge_from_s) * rate_hz)) {}

// The acquire load pairs with the release store in Sink::write: the first count entries are
// complete, and the list is never reallocated under this copy.
AudioAnalysis::ClickLatencyFigures ClickCheck::figures() const {
    const size_t count = m_published.load(std::memory_order_acquire);
    const std::vector<int64_t>& all = m_finder.latencies();
    return AudioAnalysis::clickLatencyFigures(std::vector<int64_t>(all.begin(), all.begin() + count),
                                              m_rate_hz);
}

void ClickCheck::Source::read(double* interleaved, uint32_t frames) {
    m_owner.m_train.fill(interleaved, frames);
}

void ClickCheck::Sink::write(const double* interleaved, uint32_t frames) {
    ClickCheck& o = m_owner;
    const uint64_t taken_before = o.m_file->framesTaken();
    o.m_file->write(interleaved, frames);
    if (!o.m_is_file_started && o.m_file->framesTaken() > taken_before) {
        o.m_is_file_started = true;
        // If the file takes 100 of 480 frames, it started 380 frames into this block. The finder
        // has not seen the block yet, so its frame count is the block's start.
        const uint64_t skipped = frames - (o.m_file->framesTaken() - taken_before);
        o.m_finder.judgeFrom(o.m_finder.frames() + skipped + o.m_judge_after_frames);
    }
    // Pushes only while the block's possible new latencies fit the capacity, as growth would move
    // the list under a reader. After that the file is still written.
    const size_t capacity = o.m_finder.latencies().capacity();
    if (o.m_finder.latencies().size() + frames / (o.m_train.intervalFrames() / 2) + 1 < capacity) {
        o.m_finder.push(interleaved, frames);
        o.m_published.store(o.m_finder.latencies().size(), std::memory_order_release);
    }
}

}  // namespace VELTRANO::Loopback
