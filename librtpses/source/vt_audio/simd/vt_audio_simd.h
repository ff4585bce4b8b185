#pragma once

#include <cstddef>

// The block loops of the audio cycle in the widest vectors the processor runs: AVX2 where it has it, else
// the SSE2 of every x86-64 (plain loops elsewhere). The choice is made once; each kernel gives the values a
// plain loop gives.
namespace VTAudio::Simd {

/** True when every sample is zero, of either sign. */
bool all_zero(const double* samples, size_t count);

/** to[k] += from[k] for the first `count` samples. */
void add(double* to, const double* from, size_t count);

/**
 * Scales interleaved stereo frames by their two gains (left unchanged at unity) and folds each result into
 * its channel's running extremes `high` and `low` (a NaN never enters them). The extremes are those a
 * frame-by-frame loop finds, up to the sign of a zero, which no meter can tell.
 */
void scale_and_measure_stereo(double* samples, size_t frames, const double* gains, double* high, double* low);

/** True when one sample's magnitude lies above `threshold` (a NaN sample never does). */
bool any_magnitude_above(const double* samples, size_t count, double threshold);

/** Tests: runs the SSE2 kernels even where AVX2 is there (true), or the widest again (false). */
void use_baseline_only(bool baseline);

}  // namespace VTAudio::Simd
