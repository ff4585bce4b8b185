/*
 * Builds a complete WAVE file in memory, first the header and then the samples, by appending to
 * one byte vector through small helpers. The sizes in the header are computed up front from the
 * frame count, so the sample loop must write exactly that many bytes.
 */
#include "alarm_sounds.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace VELTRANO::Headless {

namespace {

// Writes the low byte first, as RIFF requires, whatever the host's byte order: 0x1234 becomes
// 0x34, 0x12.
void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// Reads exactly four characters, so shorter tags need padding, as in "fmt " with its trailing
// space.
void putTag(std::vector<std::uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(tag[i]));
    }
}

}  // namespace

std::vector<std::uint8_t> sineWaveFile(std::uint32_t rate, double hz, double seconds, double amplitude) {
    constexpr std::uint32_t kChannels = 2;
    constexpr std::uint32_t kBytesPerSample = 2;
    const auto frames = static_cast<std::uint32_t>(seconds * rate);
    // One second at 48000 Hz gives 48000 frames and 192000 data bytes.
    const std::uint32_t data_bytes = frames * kChannels * kBytesPerSample;
    std::vector<std::uint8_t> out;
    out.reserve(44 + data_bytes);
    putTag(out, "RIFF");
    // The RIFF size leaves out its own tag and size field, 8 of the 44 header bytes: 192000 data
    // bytes give 192036.
    put32(out, 36 + data_bytes);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, kChannels);
    put32(out, rate);
    put32(out, rate * kChannels * kBytesPerSample);
    put16(out, kChannels * kBytesPerSample);
    put16(out, 16);
    putTag(out, "data");
    put32(out, data_bytes);
    const double fade_frames = 0.01 * rate;
    for (std::uint32_t f = 0; f < frames; ++f) {
        // The smallest of the three terms shapes both ends. At 48000 Hz the fade takes 480 frames:
        // frame 0 is silent, frame 240 has half the level, and the last frame is silent again,
        // which avoids clicks.
        const double fade = std::min({1.0, f / fade_frames, (frames - 1 - f) / fade_frames});
        const double v = amplitude * fade * std::sin(2.0 * std::numbers::pi * hz * f / rate);
        // Clamping before scaling keeps the result within ±32767, so an amplitude above 1 flattens
        // the peaks instead of wrapping around.
        const auto sample = static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
        for (std::uint32_t c = 0; c < kChannels; ++c) {
            put16(out, static_cast<std::uint16_t>(sample));
        }
    }
    return out;
}

}  // namespace VELTRANO::Headless
