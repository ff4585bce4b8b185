#pragma once

#include <cstddef>
#include <cstdint>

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

/** Every interleaved stereo frame becomes (left + right) * 0.5 on both channels. */
void fold_stereo_to_mono(double* frames, size_t count);

/** True when one sample's magnitude lies above `threshold` (a NaN sample never does). */
bool any_magnitude_above(const double* samples, size_t count, double threshold);

/** to[k] ^= from[k] for the first `count` bytes (a stream cipher's keystream over its payload). */
void xor_bytes(uint8_t* to, const uint8_t* from, size_t count);

/** The two bytes of each of `count` 16-bit words swapped, from `in` to `out` (which may be `in`). */
void swap_bytes16(const uint8_t* in, uint8_t* out, size_t count);

/*
 * Runs of PCM conversions, for layouts where the block and the PCM share the channel count. Each gives
 * what one sample at a time gives (16-bit: clamped to -1..1, times 32767, truncated, a NaN as 0; in, divided
 * by 32767; 64-bit float: clamped, a NaN kept) and returns how many leading samples it converted; the caller
 * converts the rest.
 */
size_t doubles_to_int16(const double* in, unsigned char* out, size_t count);
size_t doubles_to_float64(const double* in, unsigned char* out, size_t count);
size_t int16_to_doubles(const unsigned char* in, double* out, size_t count);

/*
 * Runs of interleaved stereo 16-bit frames to channel planes and back, as the receive buffer converts them
 * one at a time (in: divided by 32767; out: times 32767, limited to the 16-bit range, truncated, a NaN as 0).
 * Each returns how many leading frames it converted; the caller converts the rest.
 */
size_t stereo_int16_to_planes(const int16_t* frames, double* left, double* right, size_t count);
size_t planes_to_stereo_int16(const double* left, const double* right, int16_t* frames, size_t count);
/** Runs of two channel planes to interleaved stereo frames, the same values; as above, the leading frames
 *  it wrote. */
size_t planes_to_stereo(const double* left, const double* right, double* frames, size_t count);

/** Tests: runs the SSE2 kernels even where AVX2 is there (true), or the widest again (false). */
void use_baseline_only(bool baseline);

}  // namespace VTAudio::Simd
