#include "platform_audio_wav_sink.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace VELTRANO::PlatformAudio {

namespace {

// The ring holds this much audio, far more than the writer's wake-up period.
constexpr uint32_t kRingSeconds = 4;
// The writer wakes this often, a small share of the ring's span; finish() wakes it at once.
constexpr auto kWriterPeriod = std::chrono::milliseconds(250);

// Adding the largest double below one half, with the sample's sign, and cutting the fraction rounds
// halves away from zero and everything else to the nearest, exactly as std::round does: below a half the
// sum stays under the next integer, and a half's sum rounds up to it. A few instructions where round()
// is a library call, and the driver's thread hands every sample of the session through here.
constexpr double kBelowHalf = 0.49999999999999994;

int16_t toInt16(double value) {
    double scaled = value * 32767.0;
    if (!(scaled > -32768.0)) {
        scaled = -32768.0;  // NaN too
    } else if (scaled > 32767.0) {
        scaled = 32767.0;
    }
    return static_cast<int16_t>(scaled + std::copysign(kBelowHalf, scaled));
}

// As toInt16, two samples at a time where SSE2 is there.
void toInt16Run(const double* in, int16_t* out, size_t count) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128d low = _mm_set1_pd(-32768.0);
    const __m128d high = _mm_set1_pd(32767.0);
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128d below_half = _mm_set1_pd(kBelowHalf);
    for (; i + 2 <= count; i += 2) {
        const __m128d scaled = _mm_mul_pd(_mm_loadu_pd(in + i), high);
        // max() yields its second operand for a NaN, so a NaN becomes the lowest value, as above.
        const __m128d limited = _mm_min_pd(_mm_max_pd(scaled, low), high);
        const __m128d away = _mm_or_pd(_mm_and_pd(limited, sign), below_half);
        const __m128i rounded = _mm_cvttpd_epi32(_mm_add_pd(limited, away));
        const auto both = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packs_epi32(rounded, rounded)));
        std::memcpy(out + i, &both, sizeof both);
    }
#endif
    for (; i < count; ++i) {
        out[i] = toInt16(in[i]);
    }
}

}  // namespace

WavFileSink::WavFileSink(std::string path, uint64_t limit_frames, size_t ring_frames)
    : m_path(std::move(path)),
      m_limit_frames(limit_frames),
      m_ring(ring_frames * PLATFORM_AUDIO_CHANNELS),
      m_ring_frames(ring_frames) {}

uint32_t WavFileSink::create(const std::string& path, uint32_t rate_hz, uint64_t limit_frames,
                             std::unique_ptr<WavFileSink>* out, std::string* error) {
    if (rate_hz == 0 || limit_frames == 0 || out == nullptr || error == nullptr) {
        return PLATFORM_AUDIO_ERR_BADPARAM;
    }
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate_hz);
    info.channels = static_cast<int>(PLATFORM_AUDIO_CHANNELS);
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        *error = "cannot create " + path + ": " + sf_strerror(nullptr);
        return PLATFORM_AUDIO_ERR_FILE;
    }
    std::unique_ptr<WavFileSink> sink(new WavFileSink(path, limit_frames, size_t{rate_hz} * kRingSeconds));
    sink->m_file = file;
    try {
        sink->m_writer = std::thread([raw = sink.get()] { raw->writerMain(); });
    } catch (...) {
        sf_close(file);
        sink->m_file = nullptr;
        std::remove(path.c_str());
        sink->m_finished = true;
        return PLATFORM_AUDIO_ERR_NORESOURCE;
    }
    *out = std::move(sink);
    return PLATFORM_AUDIO_OK;
}

WavFileSink::~WavFileSink() {
    std::string ignored;
    finish(&ignored);
}

void WavFileSink::write(const double* interleaved, uint32_t frames) {
    if (!m_armed.load(std::memory_order_acquire)) {
        return;
    }
    const uint64_t taken = m_taken.load(std::memory_order_relaxed);
    const uint64_t wanted = std::min<uint64_t>(frames, m_limit_frames - std::min(taken, m_limit_frames));
    const uint64_t written = m_written.load(std::memory_order_relaxed);
    const uint64_t space = m_ring_frames - (written - m_read.load(std::memory_order_acquire));
    const uint64_t count = std::min(wanted, space);
    // At most two runs: up to the ring's end, then from its start.
    const auto start = static_cast<size_t>(written % m_ring_frames);
    const size_t first = std::min<size_t>(static_cast<size_t>(count), m_ring_frames - start);
    const size_t samples = static_cast<size_t>(count) * PLATFORM_AUDIO_CHANNELS;
    const size_t first_samples = first * PLATFORM_AUDIO_CHANNELS;
    int16_t* ring = m_ring.data();
    toInt16Run(interleaved, ring + start * PLATFORM_AUDIO_CHANNELS, first_samples);
    toInt16Run(interleaved + first_samples, ring, samples - first_samples);
    m_written.store(written + count, std::memory_order_release);
    m_taken.store(taken + wanted, std::memory_order_release);
    if (count < wanted) {
        m_dropped.fetch_add(wanted - count, std::memory_order_relaxed);
    }
}

bool WavFileSink::drain() {
    const uint64_t written = m_written.load(std::memory_order_acquire);
    uint64_t read = m_read.load(std::memory_order_relaxed);
    while (read < written) {
        const size_t start = static_cast<size_t>(read % m_ring_frames);
        const uint64_t run = std::min<uint64_t>(written - read, m_ring_frames - start);
        const auto count = static_cast<sf_count_t>(run);
        if (sf_writef_short(m_file, &m_ring[start * PLATFORM_AUDIO_CHANNELS], count) != count) {
            return false;
        }
        read += run;
        m_read.store(read, std::memory_order_release);
    }
    return true;
}

void WavFileSink::writerMain() {
    while (true) {
        const bool stopping = m_stop.load(std::memory_order_acquire);
        if (!m_write_failed && !drain()) {
            m_write_failed = true;
        }
        if (stopping) {
            break;
        }
        std::unique_lock lock(m_stop_mutex);
        m_stop_signal.wait_for(lock, kWriterPeriod,
                               [this] { return m_stop.load(std::memory_order_acquire); });
    }
}

uint32_t WavFileSink::finish(std::string* error) {
    if (!m_finished) {
        m_finished = true;
        {
            std::lock_guard lock(m_stop_mutex);
            m_stop.store(true, std::memory_order_release);
        }
        m_stop_signal.notify_one();
        if (m_writer.joinable()) {
            m_writer.join();
        }
        const bool is_close_ok = sf_close(m_file) == 0;
        m_file = nullptr;
        if (m_write_failed || !is_close_ok) {
            m_result = PLATFORM_AUDIO_ERR_FILE;
            m_error = "cannot write " + m_path;
            // A file that lost blocks would pass for a good recording.
            std::remove(m_path.c_str());
        }
    }
    if (m_result != PLATFORM_AUDIO_OK && error != nullptr) {
        *error = m_error;
    }
    return m_result;
}

}  // namespace VELTRANO::PlatformAudio
