#pragma once

// Test vectors made by sox at run time in a temporary folder, and small measurements of 16-bit stereo.

#include <TempFolder.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace veltrano_test {

inline bool haveSox() {
    return std::system("sox --version >/dev/null 2>&1") == 0;
}

/** Runs `sox <arguments>`; true when it succeeded. */
inline bool sox(const std::string& arguments) {
    return std::system(("sox " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

/** Interleaved 16-bit stereo bytes as (left, right) sample lists. */
struct Stereo {
    std::vector<double> left;
    std::vector<double> right;
};

inline Stereo splitStereo(const std::vector<unsigned char>& bytes) {
    Stereo out;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        int16_t l = 0;
        int16_t r = 0;
        std::memcpy(&l, bytes.data() + i, 2);
        std::memcpy(&r, bytes.data() + i + 2, 2);
        out.left.push_back(l);
        out.right.push_back(r);
    }
    return out;
}

/** Amplitude of the `frequency` component of `samples[from, from + count)` at `rate` (Goertzel). */
inline double amplitudeAt(const std::vector<double>& samples, size_t from, size_t count, double frequency,
                          double rate) {
    std::complex<double> sum = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const double phase = 2.0 * std::numbers::pi * frequency * static_cast<double>(i) / rate;
        sum += samples[from + i] * std::polar(1.0, -phase);
    }
    return 2.0 * std::abs(sum) / static_cast<double>(count);
}

/** Root mean square of `samples[from, from + count)`. */
inline double rms(const std::vector<double>& samples, size_t from, size_t count) {
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i) {
        sum += samples[from + i] * samples[from + i];
    }
    return std::sqrt(sum / static_cast<double>(count));
}

inline double decibels(double ratio) {
    return 20.0 * std::log10(ratio);
}

}  // namespace veltrano_test
