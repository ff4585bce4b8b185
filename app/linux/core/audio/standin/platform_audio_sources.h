#pragma once

// Sources of captured audio for the driver stand-in: a sine tone and a WAV file held in memory.

#include "platform_audio.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VELTRANO::PlatformAudio {

/** A sine of `frequency_hz` at `amplitude` (0..1 of full scale) on both channels. Driver thread. */
class ToneSource final : public IPlatformAudioSource {
public:
    ToneSource(double frequency_hz, double amplitude, uint32_t rate_hz);
    void read(double* interleaved, uint32_t frames) override;

private:
    double m_phase = 0.0;  // cycles, 0..1
    double m_step;         // cycles per frame
    double m_amplitude;
    double m_turn_cos;  // one frame's turn of the phasor
    double m_turn_sin;
};

/**
 * A WAV (or any file libsndfile reads) loaded whole at open, so the driver thread never touches the
 * file. Mono is played on both channels; of more channels the first two are played. After its end the
 * source gives silence.
 */
class WavFileSource final : public IPlatformAudioSource {
public:
    /** Longest file taken, so that memory stays bounded. */
    static constexpr uint32_t kMaxSeconds = 600;

    /**
     * Loads `path`. Returns PLATFORM_AUDIO_OK with *out set; PLATFORM_AUDIO_ERR_FILE when it cannot be
     * read (error text in *error); PLATFORM_AUDIO_ERR_FORMAT when its rate differs from `rate_hz`, it has
     * no frames or is longer than kMaxSeconds. Any thread.
     */
    static uint32_t open(const std::string& path, uint32_t rate_hz, std::unique_ptr<WavFileSource>* out,
                         std::string* error);

    void read(double* interleaved, uint32_t frames) override;
    uint64_t frames() const { return m_samples.size() / PLATFORM_AUDIO_CHANNELS; }

private:
    WavFileSource() = default;

    std::vector<double> m_samples;  // interleaved stereo
    size_t m_position = 0;          // next sample
};

}  // namespace VELTRANO::PlatformAudio
