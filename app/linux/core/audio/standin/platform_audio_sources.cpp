#include "platform_audio_sources.h"

#include <sndfile.h>

#include <cmath>
#include <numbers>

namespace VELTRANO::PlatformAudio {

ToneSource::ToneSource(double frequency_hz, double amplitude, uint32_t rate_hz)
    : m_step(rate_hz == 0 ? 0.0 : frequency_hz / rate_hz),
      m_amplitude(amplitude),
      m_turn_cos(std::cos(2.0 * std::numbers::pi * m_step)),
      m_turn_sin(std::sin(2.0 * std::numbers::pi * m_step)) {}

void ToneSource::read(double* interleaved, uint32_t frames) {
    // A sine follows sin(x + w) = 2 cos(w) sin(x) - sin(x - w): a multiplication and a subtraction a
    // frame where sin() costs tens of instructions. Every block starts it again from the exact phase, so
    // its rounding never adds up over a session. Locals: a store through `interleaved` could otherwise
    // alias the members and reload them a frame.
    const double start = 2.0 * std::numbers::pi * m_phase;
    const double start_cos = std::cos(start);
    double now = std::sin(start);
    double before = now * m_turn_cos - start_cos * m_turn_sin;
    const double twice_cos = 2.0 * m_turn_cos;
    const double amplitude = m_amplitude;
    for (uint32_t i = 0; i < frames; ++i) {
        const double value = amplitude * now;
        interleaved[2 * i] = value;
        interleaved[2 * i + 1] = value;
        const double next = twice_cos * now - before;
        before = now;
        now = next;
    }
    m_phase += m_step * frames;
    m_phase -= std::floor(m_phase);
}

uint32_t WavFileSource::open(const std::string& path, uint32_t rate_hz, std::unique_ptr<WavFileSource>* out,
                             std::string* error) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        *error = "cannot read " + path + ": " + sf_strerror(nullptr);
        return PLATFORM_AUDIO_ERR_FILE;
    }
    uint32_t result = PLATFORM_AUDIO_OK;
    if (static_cast<uint32_t>(info.samplerate) != rate_hz) {
        *error = path + " has " + std::to_string(info.samplerate) + " Hz, the stream runs at " +
                 std::to_string(rate_hz) + " Hz";
        result = PLATFORM_AUDIO_ERR_FORMAT;
    } else if (info.frames <= 0 || info.channels <= 0) {
        *error = path + " holds no audio";
        result = PLATFORM_AUDIO_ERR_FORMAT;
    } else if (info.frames > sf_count_t{kMaxSeconds} * rate_hz) {
        *error = path + " is longer than " + std::to_string(kMaxSeconds) + " s";
        result = PLATFORM_AUDIO_ERR_FORMAT;
    }
    if (result != PLATFORM_AUDIO_OK) {
        sf_close(file);
        return result;
    }
    const auto channels = static_cast<size_t>(info.channels);
    std::vector<double> raw(static_cast<size_t>(info.frames) * channels);
    const sf_count_t got = sf_readf_double(file, raw.data(), info.frames);
    sf_close(file);
    if (got <= 0) {
        *error = "cannot read the audio of " + path;
        return PLATFORM_AUDIO_ERR_FILE;
    }
    std::unique_ptr<WavFileSource> source(new WavFileSource);
    source->m_samples.resize(static_cast<size_t>(got) * PLATFORM_AUDIO_CHANNELS);
    for (size_t f = 0; f < static_cast<size_t>(got); ++f) {
        const double left = raw[f * channels];
        source->m_samples[2 * f] = left;
        source->m_samples[2 * f + 1] = channels > 1 ? raw[f * channels + 1] : left;
    }
    *out = std::move(source);
    return PLATFORM_AUDIO_OK;
}

void WavFileSource::read(double* interleaved, uint32_t frames) {
    const size_t wanted = size_t{frames} * PLATFORM_AUDIO_CHANNELS;
    size_t i = 0;
    for (; i < wanted && m_position < m_samples.size(); ++i) {
        interleaved[i] = m_samples[m_position++];
    }
    for (; i < wanted; ++i) {
        interleaved[i] = 0.0;
    }
}

}  // namespace VELTRANO::PlatformAudio
