#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

// Levels of test tones at 44.1 kHz, as the dynamics families' signal tests read them.
namespace veltrano::test::effects::levels {

/** The sum of sines (frequency, RMS level in dBFS), `n` samples at 44.1 kHz. */
inline std::vector<float> Tones(size_t n, std::initializer_list<std::pair<double, double>> parts) {
    std::vector<float> x(n, 0.0f);
    for (const auto& [frequency, dbfs] : parts) {
        const double a = std::sqrt(2.0) * std::pow(10.0, dbfs / 20.0);
        for (size_t i = 0; i < n; ++i) {
            x[i] +=
                static_cast<float>(a * std::sin(2.0 * M_PI * frequency * static_cast<double>(i) / 44100.0));
        }
    }
    return x;
}

inline double Db(double x) {
    return 20.0 * std::log10(std::max(x, 1e-12));
}

inline double Rms(const std::vector<float>& x, size_t from, size_t n) {
    double e = 0.0;
    for (size_t i = from; i < from + n; ++i) {
        e += static_cast<double>(x[i]) * x[i];
    }
    return std::sqrt(e / static_cast<double>(n));
}

/** The RMS of one frequency's part of `x` over a whole number of its periods from `from`. */
inline double PartRms(const std::vector<float>& x, size_t from, size_t n, double frequency) {
    double c = 0.0, s = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double phase = 2.0 * M_PI * frequency * static_cast<double>(i) / 44100.0;
        c += x[from + i] * std::cos(phase);
        s += x[from + i] * std::sin(phase);
    }
    return std::sqrt(2.0 * (c * c + s * s)) / static_cast<double>(n);
}

}  // namespace veltrano::test::effects::levels
