#pragma once

// The steady tones in a stretch of audio: spectral peaks well above the noise floor, for the member
// program's report of which partners' tones its output carries.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace VELTRANO::Member {

struct TonePeak {
    double frequency_hz = 0;
    double above_floor_db = 0;  // peak level over the median level of the band searched
};

/** Peaks of `mono` (the last power of two of its samples, at most 65536, Hann-windowed) between
 *  `low_hz` and `high_hz` that stand at least `min_above_floor_db` over the floor, strongest first, at
 *  most `max_peaks`, none more than 40 dB below the strongest. */
std::vector<TonePeak> findTonePeaks(const std::vector<double>& mono, uint32_t rate_hz, double low_hz,
                                    double high_hz, double min_above_floor_db, size_t max_peaks);

}  // namespace VELTRANO::Member
