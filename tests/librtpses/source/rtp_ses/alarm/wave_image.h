#pragma once
/* Builds RIFF/WAVE images chunk by chunk for the alarm-sound and backing-track tests and the engine's
 * alarm images. */

#include <cmath>
#include <cstdint>
#include <numbers>
#include <cstring>
#include <string>
#include <vector>

namespace veltrano_test {

class WaveImage {
public:
    static void put16(std::vector<unsigned char>& out, uint32_t v) {
        out.push_back(static_cast<unsigned char>(v & 0xFF));
        out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
    }
    static void put32(std::vector<unsigned char>& out, uint32_t v) {
        put16(out, v & 0xFFFF);
        put16(out, v >> 16);
    }

    /** Appends a chunk; `length` overrides the length field (the body is written as given). */
    WaveImage& chunk(const std::string& id, const std::vector<unsigned char>& body, int64_t length = -1) {
        m_body.insert(m_body.end(), id.begin(), id.end());
        put32(m_body, length < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(length));
        m_body.insert(m_body.end(), body.begin(), body.end());
        return *this;
    }
    WaveImage& fmt(uint32_t channels = 2, uint32_t rate = 44100, uint32_t bits = 16, uint32_t format = 1) {
        std::vector<unsigned char> body;
        const uint32_t align = channels * bits / 8;
        put16(body, format);
        put16(body, channels);
        put32(body, rate);
        put32(body, align * rate);
        put16(body, align);
        put16(body, bits);
        return chunk("fmt ", body);
    }
    /** `frames` stereo 16-bit frames of a square wave of amplitude `level`. */
    WaveImage& data(uint32_t frames, int16_t level = 8000, uint32_t frame_bytes = 4) {
        std::vector<unsigned char> body;
        for (uint32_t i = 0; i < frames; ++i) {
            const int16_t v = (i / 50) % 2 == 0 ? level : static_cast<int16_t>(-level);
            for (uint32_t b = 0; b < frame_bytes / 2; ++b) {
                put16(body, static_cast<uint16_t>(v));
            }
        }
        return chunk("data", body);
    }
    /** `frames` stereo 16-bit frames of a sine of `frequency_hz` at `rate`, amplitude `level`. */
    WaveImage& sine(uint32_t frames, double frequency_hz, uint32_t rate, int16_t level = 8000) {
        std::vector<unsigned char> body;
        for (uint32_t i = 0; i < frames; ++i) {
            const double phase = 2.0 * std::numbers::pi * frequency_hz * i / rate;
            const auto v = static_cast<int16_t>(std::lround(level * std::sin(phase)));
            put16(body, static_cast<uint16_t>(v));
            put16(body, static_cast<uint16_t>(v));
        }
        return chunk("data", body);
    }
    WaveImage& raw(const std::vector<unsigned char>& bytes) {
        m_body.insert(m_body.end(), bytes.begin(), bytes.end());
        return *this;
    }

    /** The image with a correct RIFF size, or `riff_size` when given. */
    std::vector<unsigned char> bytes(int64_t riff_size = -1) const {
        std::vector<unsigned char> out = {'R', 'I', 'F', 'F'};
        put32(out,
              riff_size < 0 ? static_cast<uint32_t>(m_body.size() + 4) : static_cast<uint32_t>(riff_size));
        out.insert(out.end(), {'W', 'A', 'V', 'E'});
        out.insert(out.end(), m_body.begin(), m_body.end());
        return out;
    }

private:
    std::vector<unsigned char> m_body;
};

}  // namespace veltrano_test
