/*
 * Estimates a stretch's steady tones in one pass: the newest samples are windowed and transformed,
 * each bin's magnitude becomes a level in dB, and the median of the searched band serves as the
 * noise floor. Local maxima far enough above that floor become candidates, sorted by strength. A
 * final pass thins them out, and it relies on that order.
 */
#include "tone_peaks.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace VELTRANO::Member {

namespace {

// Both sides of the comparison are measured over the same floor, so it cancels out: with the
// strongest peak at 70 dB, one at 29 dB ends the list.
constexpr double kWithinStrongestDb = 40.0;

// In-place radix-2 FFT; `data.size()` is a power of two.
void fft(std::vector<std::complex<double>>& data) {
    const size_t n = data.size();
    // Puts the samples in bit-reversed order, which the in-place stages below need. For n = 8, j
    // runs 4, 2, 6, 1, 5, 3, 7 as i counts from 1; `i < j` swaps each pair once, not back again.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1) {
            j ^= bit;
        }
        j ^= bit;
        if (i < j) {
            std::swap(data[i], data[j]);
        }
    }
    // Each stage joins neighbouring transforms of half the length; `w` steps through the roots of
    // unity for the current length.
    for (size_t length = 2; length <= n; length <<= 1) {
        const double angle = -2.0 * std::numbers::pi / static_cast<double>(length);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t start = 0; start < n; start += length) {
            std::complex<double> w(1.0, 0.0);
            for (size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> even = data[start + k];
                const std::complex<double> odd = data[start + k + length / 2] * w;
                data[start + k] = even + odd;
                data[start + k + length / 2] = even - odd;
                w *= step;
            }
        }
    }
}

}  // namespace

std::vector<TonePeak> findTonePeaks(const std::vector<double>& mono, uint32_t rate_hz, double low_hz,
                                    double high_hz, double min_above_floor_db, size_t max_peaks) {
    // The transform needs a power of two: 48000 samples give n = 32768, and the oldest 15232 are
    // left out.
    size_t n = 1;
    while (n * 2 <= mono.size() && n * 2 <= 65536) {
        n *= 2;
    }
    if (n < 1024 || rate_hz == 0) {
        return {};
    }
    std::vector<std::complex<double>> data(n);
    const size_t offset = mono.size() - n;
    for (size_t i = 0; i < n; ++i) {
        // Fades both ends to zero, so that a tone not fitting a whole number of periods leaks less
        // into distant bins.
        const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                                   static_cast<double>(n - 1));
        data[i] = mono[offset + i] * window;
    }
    fft(data);
    const double bin_hz = static_cast<double>(rate_hz) / static_cast<double>(n);
    // Starting at bin 1 or above leaves out the constant offset in bin 0; the upper cap keeps
    // `level[k + 1]` inside the array.
    const auto first = static_cast<size_t>(std::max(1.0, std::floor(low_hz / bin_hz)));
    const auto last = std::min(n / 2 - 2, static_cast<size_t>(std::ceil(high_hz / bin_hz)));
    if (first + 2 >= last) {
        return {};
    }
    std::vector<double> level(n / 2);
    for (size_t k = 0; k < n / 2; ++k) {
        // The small addend keeps a silent bin finite, at -240 dB, instead of the logarithm of
        // zero.
        level[k] = 20.0 * std::log10(std::abs(data[k]) + 1e-12);
    }
    std::vector<double> band(level.begin() + static_cast<std::ptrdiff_t>(first),
                             level.begin() + static_cast<std::ptrdiff_t>(last));
    // A median is hardly moved by a few strong tones, where a mean would rise with them. Only the
    // middle element has to be in place, so no full sort is needed.
    std::nth_element(band.begin(), band.begin() + static_cast<std::ptrdiff_t>(band.size() / 2), band.end());
    const double floor_db = band[band.size() / 2];

    std::vector<TonePeak> peaks;
    for (size_t k = first + 1; k < last; ++k) {
        if (level[k] < level[k - 1] || level[k] < level[k + 1] || level[k] - floor_db < min_above_floor_db) {
            continue;
        }
        // Parabolic interpolation of the log level around the bin.
        const double a = level[k - 1];
        const double b = level[k];
        const double c = level[k + 1];
        const double denominator = a - 2.0 * b + c;
        // The vertex of the parabola through three levels lies at most half a bin away: 10, 20 and
        // 16 dB give 0.5 * (10 - 16) / -14, about 0.21 bins towards the stronger neighbour.
        const double shift = denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0;
        peaks.push_back({(static_cast<double>(k) + shift) * bin_hz, b - floor_db});
    }
    std::sort(peaks.begin(), peaks.end(),
              [](const TonePeak& x, const TonePeak& y) { return x.above_floor_db > y.above_floor_db; });
    // A window's side lobes sit next to their peak: keep only the strongest within 1 %.
    std::vector<TonePeak> kept;
    for (const TonePeak& peak : peaks) {
        // Far below the strongest tone lie only its distortion products.
        if (peak.above_floor_db < peaks.front().above_floor_db - kWithinStrongestDb) {
            break;
        }
        // With 1000 Hz kept, 1008 Hz is dropped and 1012 Hz stays. Strongest first means the main
        // peak is there before its side lobes.
        const bool near = std::any_of(kept.begin(), kept.end(), [&](const TonePeak& k) {
            return std::fabs(k.frequency_hz - peak.frequency_hz) <= 0.01 * k.frequency_hz;
        });
        if (!near) {
            kept.push_back(peak);
        }
        if (kept.size() == max_peaks) {
            break;
        }
    }
    return kept;
}

}  // namespace VELTRANO::Member
