#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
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

}  // namespace veltrano::test::effects
