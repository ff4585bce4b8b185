#pragma once

#include <sef_block.h>

#include <cmath>
#include <complex>
#include <cstddef>
#include <random>
#include <vector>

namespace veltrano::test::effects {

/** |X(f)|² of `x` at frequency `f` (Hz) and `rate`, Hann-windowed when `hann`: one bin of a DFT. */
inline double BinPower(const std::vector<float>& x, double f, double rate, bool hann = true) {
    constexpr double kTwoPi = 6.283185307179586;
    const size_t n = x.size();
    std::complex<double> s = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double w =
            hann ? 0.5 - 0.5 * std::cos(kTwoPi * static_cast<double>(i) / static_cast<double>(n)) : 1.0;
        s += w * static_cast<double>(x[i]) * std::polar(1.0, -kTwoPi * f * static_cast<double>(i) / rate);
    }
    return std::norm(s);
}

/**
 * Harmonics 2 to 10 against the fundamental, as a ratio, of the left output of `block` (selected and
 * settled at `rate`) for a Hann-windowed 1 kHz sine at -6 dBFS: 200 periods after 200 of warm-up.
 */
inline double HarmonicDistortion(heff::dmi::up::sef::Block& block, double rate) {
    constexpr double kTwoPi = 6.283185307179586;
    const auto n = static_cast<size_t>(rate / 5.0);
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i) {
        x[i] = static_cast<float>(0.5 * std::sin(kTwoPi * 1000.0 * static_cast<double>(i) / rate));
    }
    std::vector<float> warm(x), yl(n, 0.0f), yr(n, 0.0f);
    float* in[2] = {warm.data(), warm.data()};
    float* out[2] = {yl.data(), yr.data()};
    block.Process(in, out, static_cast<int>(n));
    in[0] = x.data();
    in[1] = x.data();
    block.Process(in, out, static_cast<int>(n));
    double harmonics = 0.0;
    for (int k = 2; k <= 10; ++k) {
        harmonics += BinPower(yl, 1000.0 * k, rate);
    }
    return std::sqrt(harmonics / BinPower(yl, 1000.0, rate));
}

/** Uniform white noise of `amplitude` peak, seeded. */
inline std::vector<float> WhiteNoise(size_t n, unsigned seed, float amplitude) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-amplitude, amplitude);
    std::vector<float> v(n);
    for (float& x : v) {
        x = u(rng);
    }
    return v;
}

/** The spectral centroid (Hz at 44.1 kHz) of the 2048 frames from `x`, from every fourth bin of a DFT. */
inline double Centroid(const float* x) {
    constexpr int kN = 2048;
    constexpr double kTwoPi = 6.283185307179586;
    double weighted = 0.0, total = 0.0;
    for (int k = 1; k < kN / 2; k += 4) {
        double re = 0.0, im = 0.0;
        for (int i = 0; i < kN; ++i) {
            const double a = kTwoPi * k * i / kN;
            re += static_cast<double>(x[i]) * std::cos(a);
            im -= static_cast<double>(x[i]) * std::sin(a);
        }
        const double m = re * re + im * im;
        weighted += m * k * 44100.0 / kN;
        total += m;
    }
    return total > 0.0 ? weighted / total : 0.0;
}

}  // namespace veltrano::test::effects
