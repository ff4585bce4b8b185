#include "loopback_tone_check.h"

#include <algorithm>
#include <utility>

namespace VELTRANO::Loopback {

namespace {

/** The output must stay below half the tone this long before the tone counts as ended. */
constexpr double kEndQuietS = 0.1;
/** How long after the input went silent the output may still hold the tone. */
constexpr double kEndWaitS = 1.5;

}  // namespace

ToneCheck::ToneCheck(std::unique_ptr<IPlatformAudioSource> tone, PlatformAudio::WavFileSink* file,
                     uint32_t rate_hz, double frequency_hz, double amplitude, double judge_from_s,
                     const MemberWiring::Doorbell* done)
    : m_tone(std::move(tone)),
      m_file(file),
      m_done(done),
      m_rate_hz(rate_hz),
      m_analysis(rate_hz, frequency_hz, amplitude, PLATFORM_AUDIO_CHANNELS,
                 static_cast<uint64_t>(std::max(0.0, judge_from_s) * rate_hz)) {}

ToneCheckFigures ToneCheck::figures() const {
    ToneCheckFigures figures;
    figures.windows = m_windows.load(std::memory_order_relaxed);
    figures.breaks = m_breaks.load(std::memory_order_relaxed);
    figures.silent = m_silent.load(std::memory_order_relaxed);
    const int64_t delay = m_delay_frames.load(std::memory_order_acquire);
    figures.has_delay = delay >= 0;
    figures.delay_ms = static_cast<double>(delay) * 1000.0 / m_rate_hz;
    return figures;
}

void ToneCheck::Source::read(double* interleaved, uint32_t frames) {
    ToneCheck& o = m_owner;
    // This cycle's output follows in the same cycle, so the first silent input frame lines up with the
    // output frame the analysis takes next.
    if (o.m_stop_frame.load(std::memory_order_relaxed) < 0 && o.m_file->isFull()) {
        o.m_stop_frame.store(static_cast<int64_t>(o.m_analysis.frames()), std::memory_order_release);
    }
    if (o.m_stop_frame.load(std::memory_order_relaxed) >= 0) {
        std::fill(interleaved, interleaved + uint64_t{frames} * PLATFORM_AUDIO_CHANNELS, 0.0);
        return;
    }
    o.m_tone->read(interleaved, frames);
}

void ToneCheck::Sink::write(const double* interleaved, uint32_t frames) {
    ToneCheck& o = m_owner;
    const uint64_t taken_before = o.m_file->framesTaken();
    o.m_file->write(interleaved, frames);
    if (!o.m_is_file_started) {
        const uint64_t taken = o.m_file->framesTaken() - taken_before;
        if (taken == 0) {
            return;  // before the file starts: not part of what is judged
        }
        o.m_is_file_started = true;
        interleaved += uint64_t{frames - taken} * PLATFORM_AUDIO_CHANNELS;
        frames = static_cast<uint32_t>(taken);
    }
    if (o.m_is_done.load(std::memory_order_relaxed)) {
        return;
    }
    const int64_t stop = o.m_stop_frame.load(std::memory_order_acquire);
    if (stop < 0) {
        o.m_analysis.push(interleaved, frames);
        const AudioAnalysis::SineContinuityCounts& counts = o.m_analysis.counts();
        o.m_windows.store(counts.windows, std::memory_order_relaxed);
        o.m_breaks.store(counts.breaks, std::memory_order_relaxed);
        o.m_silent.store(counts.silent, std::memory_order_relaxed);
        return;
    }
    // After the file: only where the tone ends counts, not the breaks its end makes.
    o.m_analysis.push(interleaved, frames);
    const auto now = static_cast<int64_t>(o.m_analysis.frames());
    const int64_t end = o.m_analysis.lastToneFrame() + 1;
    const auto quiet = static_cast<int64_t>(kEndQuietS * o.m_rate_hz);
    if (end >= stop && now - end >= quiet) {
        o.finish(end - stop);
    } else if (now - stop >= static_cast<int64_t>(kEndWaitS * o.m_rate_hz)) {
        o.finish(-1);
    }
}

void ToneCheck::finish(int64_t delay_frames) {
    if (delay_frames >= 0) {
        m_delay_frames.store(delay_frames, std::memory_order_release);
    }
    m_is_done.store(true, std::memory_order_release);
    m_done->ring();
}

}  // namespace VELTRANO::Loopback
