/*
 * Runs small loops over audio samples and bytes with SSE2 or AVX2 instructions on x86-64 builds,
 * and with plain loops elsewhere. The public kernels at the end choose a form on each call through
 * one macro, which asks the processor check and a process-wide switch. Some kernels finish the
 * whole block, handing what is left over to a plain loop or to the narrower form. The format
 * conversions instead return how many samples or frames they did, and the caller has to do the
 * rest. The vector loads and stores are the unaligned kind, so buffers need no special alignment.
 */
#include "vt_audio_simd.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
// SSE2 is part of the x86-64 baseline, so the _sse2 forms need neither a target attribute nor a
// run-time check. The _avx2 forms are compiled for AVX2 one function at a time and may be entered
// only after wide() has returned true, or an older processor stops on an illegal instruction.
#define VT_AUDIO_SIMD_X86 1
#include <immintrin.h>
#endif

namespace VTAudio::Simd {

namespace {

// Shared by all threads. Relaxed access is enough because the flag publishes no other data: it
// only selects between two forms of the same kernel.
std::atomic<bool> g_baseline_only{false};

// Plain loops for the samples the vector steps leave.

bool all_zero_from(const double* samples, size_t i, size_t count) {
    // The start index is where a vector form stopped, or 0 when the plain loop does the whole
    // block. With nothing left the result is true, so an empty block counts as silent. Negative
    // zero compares equal to 0.0 and passes, while a NaN compares unequal and ends the scan with
    // false.
    for (; i < count; ++i) {
        if (samples[i] != 0.0) {
            return false;
        }
    }
    return true;
}

void add_from(double* to, const double* from, size_t i, size_t count) {
    for (; i < count; ++i) {
        to[i] += from[i];
    }
}

// The extremes are read as well as written: the caller seeds them, and successive blocks can
// extend the same pair. Both std::max and std::min return their first argument when the comparison
// is false, so a NaN sample is stored but does not enter them. With gain 0.5 and both extremes at
// 0, a sample of -0.8 becomes -0.4, low becomes -0.4 and high stays 0.
void scale_and_measure_stereo_from(double* samples, size_t s, size_t frames, const double* gains,
                                   double* high, double* low) {
    for (; s < frames; ++s) {
        for (size_t c = 0; c < 2; ++c) {
            const double v = samples[2 * s + c] * gains[c];
            samples[2 * s + c] = v;
            high[c] = std::max(high[c], v);
            low[c] = std::min(low[c], v);
        }
    }
}

void fold_stereo_to_mono_from(double* frames, size_t f, size_t count) {
    for (; f < count; ++f) {
        // Computed before either store, because the first store overwrites the left sample the
        // mean depends on. Left 0.5 and right -0.1 give 0.2 in both channels.
        const double mono = (frames[2 * f] + frames[2 * f + 1]) * 0.5;
        frames[2 * f] = mono;
        frames[2 * f + 1] = mono;
    }
}

bool any_magnitude_above_from(const double* samples, size_t i, size_t count, double threshold) {
    bool above = false;
    for (; i < count; ++i) {
        // The comparison is strict, so a sample exactly at the threshold does not count, and
        // neither does a NaN. An empty range gives false.
        above = above || threshold < std::fabs(samples[i]);
    }
    return above;
}

void xor_bytes_from(uint8_t* to, const uint8_t* from, size_t i, size_t count) {
    for (; i < count; ++i) {
        to[i] = static_cast<uint8_t>(to[i] ^ from[i]);
    }
}

void swap_bytes16_from(const uint8_t* in, uint8_t* out, size_t i, size_t count) {
    for (; i < count; ++i) {
        // Kept aside because with in == out the next line overwrites it. The count is in 16-bit
        // samples, not bytes, hence the factor of two in the indexes.
        const uint8_t first = in[2 * i];
        out[2 * i] = in[2 * i + 1];
        out[2 * i + 1] = first;
    }
}

#if defined(VT_AUDIO_SIMD_X86)

bool has_avx2() {
    // The processor is asked once, on the first call. Initialisation of a local static is
    // thread-safe, so several threads may get here first together.
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
}

bool wide() {
    return has_avx2() && !g_baseline_only.load(std::memory_order_relaxed);
}

// A double is zero exactly when its bits, sign bit left out, are all clear, and shifting the sign bit out
// commutes with OR: the bits of a run are OR-ed whole and looked at once.

bool all_zero_sse2(const double* samples, size_t count) {
    constexpr size_t kRun = 16;
    size_t i = 0;
    for (; i + kRun <= count; i += kRun) {
        __m128i bits = _mm_setzero_si128();
        for (size_t k = 0; k < kRun; k += 2) {
            bits = _mm_or_si128(bits, _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i + k)));
        }
        // The shift drops the sign bits, so a run of -0.0 (bits 0x8000000000000000) ends up as all
        // zeros and counts as silent.
        const __m128i unsigned_bits = _mm_slli_epi64(bits, 1);
        // SSE2 has no 64-bit equality compare, so the test is made on 32-bit lanes. The byte mask
        // is 0xffff only if all sixteen bytes belong to lanes that were zero; any other value
        // means that some sample of this run was not zero.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(unsigned_bits, _mm_setzero_si128())) != 0xffff) {
            return false;
        }
    }
    return all_zero_from(samples, i, count);
}

__attribute__((target("avx2"))) bool all_zero_avx2(const double* samples, size_t count) {
    constexpr size_t kRun = 32;
    size_t i = 0;
    for (; i + kRun <= count; i += kRun) {
        __m256i bits = _mm256_setzero_si256();
        for (size_t k = 0; k < kRun; k += 4) {
            bits =
                _mm256_or_si256(bits, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + i + k)));
        }
        const __m256i unsigned_bits = _mm256_slli_epi64(bits, 1);
        // testz returns 1 when the AND of its operands has no bit set. Given the same register
        // twice it tests that register, so a result of 0 means that a non-zero sample was seen.
        if (_mm256_testz_si256(unsigned_bits, unsigned_bits) == 0) {
            return false;
        }
    }
    return all_zero_from(samples, i, count);
}

void add_sse2(double* to, const double* from, size_t count) {
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        _mm_storeu_pd(to + i, _mm_add_pd(_mm_loadu_pd(to + i), _mm_loadu_pd(from + i)));
        _mm_storeu_pd(to + i + 2, _mm_add_pd(_mm_loadu_pd(to + i + 2), _mm_loadu_pd(from + i + 2)));
    }
    // The index now stands at the first sample not yet added. With a count of 10 the vector loop
    // did samples 0 to 7 in two steps, and the plain loop adds 8 and 9.
    add_from(to, from, i, count);
}

__attribute__((target("avx2"))) void add_avx2(double* to, const double* from, size_t count) {
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        _mm256_storeu_pd(to + i, _mm256_add_pd(_mm256_loadu_pd(to + i), _mm256_loadu_pd(from + i)));
        _mm256_storeu_pd(to + i + 4,
                         _mm256_add_pd(_mm256_loadu_pd(to + i + 4), _mm256_loadu_pd(from + i + 4)));
    }
    add_from(to, from, i, count);
}

// One stereo frame is one 128-bit register. maxpd and minpd keep their second operand, the running extreme,
// where a comparison is false, so a NaN sample never enters it. A block at unity gain is only measured:
// times one changes no sample.

void scale_and_measure_stereo_sse2(double* samples, size_t frames, const double* gains, double* high,
                                   double* low) {
    // Both gains have to be exactly 1.0. If only one is, the block takes the multiplying path for
    // both channels, as a register holds a left and a right sample together.
    const bool unity = gains[0] == 1.0 && gains[1] == 1.0;
    const __m128d g = _mm_loadu_pd(gains);
    __m128d hi = _mm_loadu_pd(high);
    __m128d lo = _mm_loadu_pd(low);
    size_t s = 0;
    // Two frames a step let the running extremes alternate between registers instead of being copied back.
    for (; s + 2 <= frames; s += 2) {
        __m128d a = _mm_loadu_pd(samples + 2 * s);
        __m128d b = _mm_loadu_pd(samples + 2 * s + 2);
        if (!unity) {
            a = _mm_mul_pd(a, g);
            b = _mm_mul_pd(b, g);
            _mm_storeu_pd(samples + 2 * s, a);
            _mm_storeu_pd(samples + 2 * s + 2, b);
        }
        const __m128d hi_a = _mm_max_pd(a, hi);
        const __m128d lo_a = _mm_min_pd(a, lo);
        hi = _mm_max_pd(b, hi_a);
        lo = _mm_min_pd(b, lo_a);
    }
    // The running extremes must be stored before the plain loop runs, since it takes its starting
    // values from high and low. At unity gain that loop still multiplies and stores, which leaves
    // the samples as they were.
    _mm_storeu_pd(high, hi);
    _mm_storeu_pd(low, lo);
    scale_and_measure_stereo_from(samples, s, frames, gains, high, low);
}

// Two frames a 256-bit register, four a step; the halves keep the extremes of the even and the odd frames
// and are folded at the end. Both start from the incoming extremes, so the fold is their running extreme.
__attribute__((target("avx2"))) void scale_and_measure_stereo_avx2(double* samples, size_t frames,
                                                                   const double* gains, double* high,
                                                                   double* low) {
    const bool unity = gains[0] == 1.0 && gains[1] == 1.0;
    const __m256d g = _mm256_setr_pd(gains[0], gains[1], gains[0], gains[1]);
    __m256d hi = _mm256_setr_pd(high[0], high[1], high[0], high[1]);
    __m256d lo = _mm256_setr_pd(low[0], low[1], low[0], low[1]);
    size_t s = 0;
    for (; s + 4 <= frames; s += 4) {
        __m256d a = _mm256_loadu_pd(samples + 2 * s);
        __m256d b = _mm256_loadu_pd(samples + 2 * s + 4);
        if (!unity) {
            a = _mm256_mul_pd(a, g);
            b = _mm256_mul_pd(b, g);
            _mm256_storeu_pd(samples + 2 * s, a);
            _mm256_storeu_pd(samples + 2 * s + 4, b);
        }
        const __m256d hi_a = _mm256_max_pd(a, hi);
        const __m256d lo_a = _mm256_min_pd(a, lo);
        hi = _mm256_max_pd(b, hi_a);
        lo = _mm256_min_pd(b, lo_a);
    }
    // The upper half holds the extremes of the odd frames, the lower half those of the even ones.
    // If the left channel peaked at 0.3 in the even frames and 0.7 in the odd ones, 0.7 is stored.
    // As above, this has to happen before the plain loop reads the pair.
    _mm_storeu_pd(high, _mm_max_pd(_mm256_extractf128_pd(hi, 1), _mm256_castpd256_pd128(hi)));
    _mm_storeu_pd(low, _mm_min_pd(_mm256_extractf128_pd(lo, 1), _mm256_castpd256_pd128(lo)));
    scale_and_measure_stereo_from(samples, s, frames, gains, high, low);
}

// The mean is taken in the left lane, where left + right stands in that order, and copied to the right
// one, so both channels carry the very value of the plain loop.

void fold_stereo_to_mono_sse2(double* frames, size_t count) {
    const __m128d half = _mm_set1_pd(0.5);
    // One stereo frame fills the register exactly, so no remainder is left and no plain loop
    // follows, even for an odd count.
    for (size_t f = 0; f < count; ++f) {
        const __m128d v = _mm_loadu_pd(frames + 2 * f);
        // The shuffle swaps the two lanes, so the sum holds left + right in the low lane and right
        // + left in the high one. Only the low lane is used afterwards: a frame of 0.5 and -0.1
        // sums to 0.4, is halved to 0.2 and goes to both channels.
        const __m128d mean = _mm_mul_pd(_mm_add_pd(v, _mm_shuffle_pd(v, v, 1)), half);
        _mm_storeu_pd(frames + 2 * f, _mm_unpacklo_pd(mean, mean));
    }
}

// Four frames a step: haddpd sums each frame left + right, in that order, giving the means of frames
// 0, 2, 1, 3; each is then spread over its frame's two lanes.
__attribute__((target("avx2"))) void fold_stereo_to_mono_avx2(double* frames, size_t count) {
    const __m256d half = _mm256_set1_pd(0.5);
    size_t f = 0;
    for (; f + 4 <= count; f += 4) {
        const __m256d mean = _mm256_mul_pd(
            _mm256_hadd_pd(_mm256_loadu_pd(frames + 2 * f), _mm256_loadu_pd(frames + 2 * f + 4)), half);
        // The lanes of the mean hold frames 0, 2, 1, 3. This picks lanes 0, 0, 2, 2, which are the
        // means of frames 0 and 1, each twice; the next store picks lanes 1, 1, 3, 3 for frames 2
        // and 3. Both loads were done before the first store, so working in place is sound.
        _mm256_storeu_pd(frames + 2 * f, _mm256_permute4x64_pd(mean, _MM_SHUFFLE(2, 2, 0, 0)));
        _mm256_storeu_pd(frames + 2 * f + 4, _mm256_permute4x64_pd(mean, _MM_SHUFFLE(3, 3, 1, 1)));
    }
    fold_stereo_to_mono_from(frames, f, count);
}

// Magnitudes compared with the threshold into running masks (an unordered comparison is false, so a NaN
// never counts): the loop's own bookkeeping is paid once per step.

bool any_magnitude_above_sse2(const double* samples, size_t count, double threshold) {
    // All bits but the sign bit: the AND with it gives the absolute value without a branch, as
    // std::fabs does in the plain loop.
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffff));
    const __m128d level = _mm_set1_pd(threshold);
    __m128d hits = _mm_setzero_pd();
    __m128d more = _mm_setzero_pd();
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128d a = _mm_cmplt_pd(level, _mm_and_pd(_mm_loadu_pd(samples + i), magnitude));
        const __m128d b = _mm_cmplt_pd(level, _mm_and_pd(_mm_loadu_pd(samples + i + 2), magnitude));
        const __m128d c = _mm_cmplt_pd(level, _mm_and_pd(_mm_loadu_pd(samples + i + 4), magnitude));
        const __m128d d = _mm_cmplt_pd(level, _mm_and_pd(_mm_loadu_pd(samples + i + 6), magnitude));
        hits = _mm_or_pd(hits, _mm_or_pd(a, b));
        more = _mm_or_pd(more, _mm_or_pd(c, d));
    }
    // A comparison leaves a lane all ones or all zeros, so one set sign bit is enough to prove a
    // hit. The vector loop does not stop early and covers all whole steps; the leftover samples
    // are looked at only if it found nothing.
    return _mm_movemask_pd(_mm_or_pd(hits, more)) != 0 ||
           any_magnitude_above_from(samples, i, count, threshold);
}

__attribute__((target("avx2"))) bool any_magnitude_above_avx2(const double* samples, size_t count,
                                                              double threshold) {
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffff));
    const __m256d level = _mm256_set1_pd(threshold);
    __m256d hits = _mm256_setzero_pd();
    __m256d more = _mm256_setzero_pd();
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        // _CMP_LT_OQ is the ordered, quiet less-than: it is false when either side is a NaN and
        // raises no invalid-operation flag for a quiet one. The level stands on the left, so the
        // test reads threshold < magnitude, as in the plain loop.
        const __m256d a =
            _mm256_cmp_pd(level, _mm256_and_pd(_mm256_loadu_pd(samples + i), magnitude), _CMP_LT_OQ);
        const __m256d b =
            _mm256_cmp_pd(level, _mm256_and_pd(_mm256_loadu_pd(samples + i + 4), magnitude), _CMP_LT_OQ);
        const __m256d c =
            _mm256_cmp_pd(level, _mm256_and_pd(_mm256_loadu_pd(samples + i + 8), magnitude), _CMP_LT_OQ);
        const __m256d d =
            _mm256_cmp_pd(level, _mm256_and_pd(_mm256_loadu_pd(samples + i + 12), magnitude), _CMP_LT_OQ);
        hits = _mm256_or_pd(hits, _mm256_or_pd(a, b));
        more = _mm256_or_pd(more, _mm256_or_pd(c, d));
    }
    return _mm256_movemask_pd(_mm256_or_pd(hits, more)) != 0 ||
           any_magnitude_above_from(samples, i, count, threshold);
}

void xor_bytes_sse2(uint8_t* to, const uint8_t* from, size_t count) {
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m128i* const at = reinterpret_cast<__m128i*>(to + i);
        _mm_storeu_si128(at, _mm_xor_si128(_mm_loadu_si128(at),
                                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i))));
    }
    xor_bytes_from(to, from, i, count);
}

__attribute__((target("avx2"))) void xor_bytes_avx2(uint8_t* to, const uint8_t* from, size_t count) {
    size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        __m256i* const at = reinterpret_cast<__m256i*>(to + i);
        _mm256_storeu_si256(at,
                            _mm256_xor_si256(_mm256_loadu_si256(at),
                                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i))));
    }
    // At most 31 bytes are left, and the narrower form can still take sixteen of them in one step.
    // A count of 60 is split into 32 bytes here, 16 there and 12 in the plain loop.
    xor_bytes_sse2(to + i, from + i, count - i);
}

// Each step loads before it stores, so a swap in place (in == out) reads no byte it already wrote.
void swap_bytes16_sse2(const uint8_t* in, uint8_t* out, size_t count) {
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i));
        // SSE2 has no byte shuffle, so each 16-bit lane is rotated by eight bits: 0x1234 gives
        // 0x3400 | 0x0012, which is 0x3412. The right shift has to be the logical one; an
        // arithmetic shift would fill the upper byte with copies of the sign bit and spoil the OR.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i),
                         _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8)));
    }
    swap_bytes16_from(in, out, i, count);
}

__attribute__((target("avx2"))) void swap_bytes16_avx2(const uint8_t* in, uint8_t* out, size_t count) {
    // The AVX2 byte shuffle works inside each 128-bit half and cannot reach across, so the same
    // sixteen indexes are given twice, counted from the start of each half.
    const __m256i order = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14, 1, 0, 3, 2,
                                           5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 2 * i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * i), _mm256_shuffle_epi8(x, order));
    }
    // The index counts samples of two bytes, so the pointers advance by 2 * i while the count
    // drops by i. A count of 30 is done as 16 samples here, 8 in the SSE2 loop and 6 in the plain
    // one.
    swap_bytes16_sse2(in + 2 * i, out + 2 * i, count - i);
}

// minpd and maxpd return their second operand where a comparison is false (NaN included), which is what
// the scalar comparisons of the one-at-a-time conversions do with the operands in this order.

size_t doubles_to_int16_sse2(const double* in, unsigned char* out, size_t count) {
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d minus_one = _mm_set1_pd(-1.0);
    const __m128d full = _mm_set1_pd(32767.0);
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m128i halves[2];
        for (size_t h = 0; h < 2; ++h) {
            const double* p = in + i + 4 * h;
            // Limited to -1..1 first, then scaled and truncated toward zero: 0.5 gives 16383.5 and
            // so 16383, and -3.0 gives -32767, so -32768 is never produced. Each conversion fills
            // only the low two 32-bit lanes, which is why two of them are joined before the pack.
            const __m128i lo =
                _mm_cvttpd_epi32(_mm_mul_pd(_mm_min_pd(one, _mm_max_pd(minus_one, _mm_loadu_pd(p))), full));
            const __m128i hi = _mm_cvttpd_epi32(
                _mm_mul_pd(_mm_min_pd(one, _mm_max_pd(minus_one, _mm_loadu_pd(p + 2))), full));
            // The low 16 bits of each, sign-extended, so the saturating pack keeps exactly them (a NaN's
            // 0x80000000 becomes 0).
            halves[h] = _mm_srai_epi32(_mm_slli_epi32(_mm_unpacklo_epi64(lo, hi), 16), 16);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_packs_epi32(halves[0], halves[1]));
    }
    // The count rounded down to a multiple of eight: for 20 samples it is 16, and the last four
    // remain for the caller.
    return i;
}

__attribute__((target("avx2"))) size_t doubles_to_int16_avx2(const double* in, unsigned char* out,
                                                             size_t count) {
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d minus_one = _mm256_set1_pd(-1.0);
    const __m256d full = _mm256_set1_pd(32767.0);
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i a = _mm256_cvttpd_epi32(
            _mm256_mul_pd(_mm256_min_pd(one, _mm256_max_pd(minus_one, _mm256_loadu_pd(in + i))), full));
        const __m128i b = _mm256_cvttpd_epi32(
            _mm256_mul_pd(_mm256_min_pd(one, _mm256_max_pd(minus_one, _mm256_loadu_pd(in + i + 4))), full));
        // Each AVX2 conversion already returns four integers in a 128-bit register, so the pack
        // joins the two in sample order and no lanes need rearranging. The shift pair keeps the
        // low 16 bits of each, as in the SSE2 form.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i),
                         _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16),
                                         _mm_srai_epi32(_mm_slli_epi32(b, 16), 16)));
    }
    return i;
}

size_t doubles_to_float64_sse2(const double* in, unsigned char* out, size_t count) {
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d minus_one = _mm_set1_pd(-1.0);
    size_t i = 0;
    for (; i + 2 <= count; i += 2) {
        // Limits to -1..1 without scaling, so 1.5 is stored as 1.0. With the sample as second
        // operand of minpd, and that result as second operand of maxpd, a NaN passes through to
        // the output. Each sample takes eight bytes.
        _mm_storeu_pd(reinterpret_cast<double*>(out + 8 * i),
                      _mm_max_pd(minus_one, _mm_min_pd(one, _mm_loadu_pd(in + i))));
    }
    return i;
}

__attribute__((target("avx2"))) size_t doubles_to_float64_avx2(const double* in, unsigned char* out,
                                                               size_t count) {
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d minus_one = _mm256_set1_pd(-1.0);
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        _mm256_storeu_pd(reinterpret_cast<double*>(out + 8 * i),
                         _mm256_max_pd(minus_one, _mm256_min_pd(one, _mm256_loadu_pd(in + i))));
    }
    return i;
}

size_t int16_to_doubles_sse2(const unsigned char* in, double* out, size_t count) {
    // Full scale is 32767, so 32767 becomes exactly 1.0 while -32768 comes out slightly below -1.0
    // (about -1.00003). The code divides because 1/32767 has no exact double, and multiplying by a
    // rounded reciprocal could change the last bit.
    const __m128d full = _mm_set1_pd(32767.0);
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i));
        // Each half widened to four sign-extended 32-bit integers, then to doubles divided by full scale.
        const __m128i wide[2] = {_mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16),
                                 _mm_srai_epi32(_mm_unpackhi_epi16(x, x), 16)};
        for (size_t h = 0; h < 2; ++h) {
            double* to = out + i + 4 * h;
            _mm_storeu_pd(to, _mm_div_pd(_mm_cvtepi32_pd(wide[h]), full));
            // The conversion to double reads only the low two integers, so the shuffle first swaps
            // the upper pair down.
            _mm_storeu_pd(
                to + 2,
                _mm_div_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(wide[h], _MM_SHUFFLE(1, 0, 3, 2))), full));
        }
    }
    return i;
}

__attribute__((target("avx2"))) size_t int16_to_doubles_avx2(const unsigned char* in, double* out,
                                                             size_t count) {
    const __m256d full = _mm256_set1_pd(32767.0);
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i wide =
            _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i)));
        _mm256_storeu_pd(out + i, _mm256_div_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(wide)), full));
        _mm256_storeu_pd(out + i + 4,
                         _mm256_div_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(wide, 1)), full));
    }
    return i;
}

// Stereo frames to planes: the even 16-bit samples are the left channel, the odd ones the right; each
// 32-bit lane holds one frame, so the left sample is sign-extended out of its low half and the right one
// shifted down from its high half.

size_t stereo_int16_to_planes_sse2(const int16_t* frames, double* left, double* right, size_t count) {
    const __m128d full = _mm_set1_pd(32767.0);
    size_t k = 0;
    for (; k + 4 <= count; k += 4) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frames + 2 * k));
        // On little-endian x86 the left sample is the low half of the lane. A frame of left 1 and
        // right -1 is 0xFFFF0001: shifting up and back down gives 1, and the single arithmetic
        // shift gives -1.
        const __m128i sides[2] = {_mm_srai_epi32(_mm_slli_epi32(x, 16), 16), _mm_srai_epi32(x, 16)};
        double* const to[2] = {left + k, right + k};
        for (size_t c = 0; c < 2; ++c) {
            _mm_storeu_pd(to[c], _mm_div_pd(_mm_cvtepi32_pd(sides[c]), full));
            _mm_storeu_pd(
                to[c] + 2,
                _mm_div_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(sides[c], _MM_SHUFFLE(1, 0, 3, 2))), full));
        }
    }
    // Counted in frames, not in 16-bit values. With a count of 10 the result is 8, so the caller
    // goes on at index 8 of each plane and at frames[16].
    return k;
}

__attribute__((target("avx2"))) size_t stereo_int16_to_planes_avx2(const int16_t* frames, double* left,
                                                                   double* right, size_t count) {
    const __m256d full = _mm256_set1_pd(32767.0);
    size_t k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(frames + 2 * k));
        // The shifts stay inside their lanes, so the frames keep their order: the low 128 bits of
        // each side hold frames 0 to 3 of the step and the high 128 bits frames 4 to 7.
        const __m256i l = _mm256_srai_epi32(_mm256_slli_epi32(x, 16), 16);
        const __m256i r = _mm256_srai_epi32(x, 16);
        _mm256_storeu_pd(left + k, _mm256_div_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(l)), full));
        _mm256_storeu_pd(left + k + 4,
                         _mm256_div_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(l, 1)), full));
        _mm256_storeu_pd(right + k, _mm256_div_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(r)), full));
        _mm256_storeu_pd(right + k + 4,
                         _mm256_div_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(r, 1)), full));
    }
    return k;
}

// Planes to stereo frames: scaled, limited (maxpd and minpd keep a NaN, their second operand), truncated;
// a NaN becomes 0x80000000, whose low 16 bits, sign-extended before the saturating pack, are 0.

size_t planes_to_stereo_int16_sse2(const double* left, const double* right, int16_t* frames, size_t count) {
    const __m128d full = _mm_set1_pd(32767.0);
    // Here the limit comes after the scaling and reaches down to -32768, unlike in the double to
    // int16 conversion above. A sample of -1.2 scales to -39320.4 and is stored as -32768, while
    // 1.2 is stored as 32767.
    const __m128d lowest = _mm_set1_pd(-32768.0);
    const __m128d highest = _mm_set1_pd(32767.0);
    size_t k = 0;
    for (; k + 4 <= count; k += 4) {
        __m128i sides[2];
        const double* const from[2] = {left + k, right + k};
        for (size_t c = 0; c < 2; ++c) {
            const __m128i a = _mm_cvttpd_epi32(
                _mm_min_pd(highest, _mm_max_pd(lowest, _mm_mul_pd(_mm_loadu_pd(from[c]), full))));
            const __m128i b = _mm_cvttpd_epi32(
                _mm_min_pd(highest, _mm_max_pd(lowest, _mm_mul_pd(_mm_loadu_pd(from[c] + 2), full))));
            sides[c] = _mm_srai_epi32(_mm_slli_epi32(_mm_unpacklo_epi64(a, b), 16), 16);
        }
        const __m128i both = _mm_packs_epi32(sides[0], sides[1]);  // l0..l3 r0..r3
        // The inner unpack brings r0..r3 down to the low half, and the outer one then interleaves
        // the two halves into l0 r0 l1 r1 and so on up to r3.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(frames + 2 * k),
                         _mm_unpacklo_epi16(both, _mm_unpackhi_epi64(both, both)));
    }
    return k;
}

__attribute__((target("avx2"))) size_t planes_to_stereo_int16_avx2(const double* left, const double* right,
                                                                   int16_t* frames, size_t count) {
    const __m256d full = _mm256_set1_pd(32767.0);
    const __m256d lowest = _mm256_set1_pd(-32768.0);
    const __m256d highest = _mm256_set1_pd(32767.0);
    size_t k = 0;
    for (; k + 8 <= count; k += 8) {
        __m128i sides[2];
        const double* const from[2] = {left + k, right + k};
        for (size_t c = 0; c < 2; ++c) {
            const __m128i a = _mm256_cvttpd_epi32(
                _mm256_min_pd(highest, _mm256_max_pd(lowest, _mm256_mul_pd(_mm256_loadu_pd(from[c]), full))));
            const __m128i b = _mm256_cvttpd_epi32(_mm256_min_pd(
                highest, _mm256_max_pd(lowest, _mm256_mul_pd(_mm256_loadu_pd(from[c] + 4), full))));
            sides[c] =
                _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16),
                                _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));  // eight frames of one side
        }
        // The low unpack interleaves frames 0 to 3 of the step and the high one frames 4 to 7. The
        // second store lies eight 16-bit values further on, which is four frames.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(frames + 2 * k), _mm_unpacklo_epi16(sides[0], sides[1]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(frames + 2 * k + 8),
                         _mm_unpackhi_epi16(sides[0], sides[1]));
    }
    return k;
}

size_t planes_to_stereo_sse2(const double* left, const double* right, double* frames, size_t count) {
    size_t k = 0;
    for (; k + 2 <= count; k += 2) {
        const __m128d l = _mm_loadu_pd(left + k);
        const __m128d r = _mm_loadu_pd(right + k);
        // The low lanes form the first frame and the high lanes the second. Values are copied as
        // they are, with no scaling and no limit, so at most one frame is left to the caller.
        _mm_storeu_pd(frames + 2 * k, _mm_unpacklo_pd(l, r));
        _mm_storeu_pd(frames + 2 * k + 2, _mm_unpackhi_pd(l, r));
    }
    return k;
}

__attribute__((target("avx2"))) size_t planes_to_stereo_avx2(const double* left, const double* right,
                                                             double* frames, size_t count) {
    size_t k = 0;
    for (; k + 4 <= count; k += 4) {
        const __m256d l = _mm256_loadu_pd(left + k);
        const __m256d r = _mm256_loadu_pd(right + k);
        const __m256d low = _mm256_unpacklo_pd(l, r);   // l0 r0 l2 r2
        const __m256d high = _mm256_unpackhi_pd(l, r);  // l1 r1 l3 r3
        // The unpacks work within 128-bit halves, which leaves the frames out of order. Selector
        // 0x20 joins the two lower halves into l0 r0 l1 r1, and 0x31 joins the two upper ones into
        // l2 r2 l3 r3.
        _mm256_storeu_pd(frames + 2 * k, _mm256_permute2f128_pd(low, high, 0x20));
        _mm256_storeu_pd(frames + 2 * k + 4, _mm256_permute2f128_pd(low, high, 0x31));
    }
    return k;
}

#endif

}  // namespace

// Each kernel runs the AVX2 form where the processor has it and the tests allow it, else the SSE2 one;
// elsewhere the plain loops (and no runs, which the callers then convert one sample at a time).
#if defined(VT_AUDIO_SIMD_X86)
#define VT_AUDIO_SIMD_PICK(kernel, plain, ...) \
    (wide() ? kernel##_avx2(__VA_ARGS__) : kernel##_sse2(__VA_ARGS__))
#else
// The plain argument is an expression that is evaluated only in this variant; the other one
// discards its text. A new kernel therefore has to supply both vector forms under the same name
// stem and a plain expression of the same type.
#define VT_AUDIO_SIMD_PICK(kernel, plain, ...) (plain)
#endif

bool all_zero(const double* samples, size_t count) {
    return VT_AUDIO_SIMD_PICK(all_zero, all_zero_from(samples, 0, count), samples, count);
}

void add(double* to, const double* from, size_t count) {
    VT_AUDIO_SIMD_PICK(add, add_from(to, from, 0, count), to, from, count);
}

void scale_and_measure_stereo(double* samples, size_t frames, const double* gains, double* high,
                              double* low) {
    VT_AUDIO_SIMD_PICK(scale_and_measure_stereo,
                       scale_and_measure_stereo_from(samples, 0, frames, gains, high, low), samples, frames,
                       gains, high, low);
}

void fold_stereo_to_mono(double* frames, size_t count) {
    VT_AUDIO_SIMD_PICK(fold_stereo_to_mono, fold_stereo_to_mono_from(frames, 0, count), frames, count);
}

bool any_magnitude_above(const double* samples, size_t count, double threshold) {
    return VT_AUDIO_SIMD_PICK(any_magnitude_above, any_magnitude_above_from(samples, 0, count, threshold),
                              samples, count, threshold);
}

void xor_bytes(uint8_t* to, const uint8_t* from, size_t count) {
    VT_AUDIO_SIMD_PICK(xor_bytes, xor_bytes_from(to, from, 0, count), to, from, count);
}

void swap_bytes16(const uint8_t* in, uint8_t* out, size_t count) {
    VT_AUDIO_SIMD_PICK(swap_bytes16, swap_bytes16_from(in, out, 0, count), in, out, count);
}

// Returns the samples converted, which can be fewer than the count and is 0 for a short block. The
// parameters are marked maybe_unused because the plain variant of the macro drops them and expands
// to a bare zero.
size_t doubles_to_int16([[maybe_unused]] const double* in, [[maybe_unused]] unsigned char* out,
                        [[maybe_unused]] size_t count) {
    return VT_AUDIO_SIMD_PICK(doubles_to_int16, size_t{0}, in, out, count);
}

size_t doubles_to_float64([[maybe_unused]] const double* in, [[maybe_unused]] unsigned char* out,
                          [[maybe_unused]] size_t count) {
    return VT_AUDIO_SIMD_PICK(doubles_to_float64, size_t{0}, in, out, count);
}

size_t int16_to_doubles([[maybe_unused]] const unsigned char* in, [[maybe_unused]] double* out,
                        [[maybe_unused]] size_t count) {
    return VT_AUDIO_SIMD_PICK(int16_to_doubles, size_t{0}, in, out, count);
}

size_t stereo_int16_to_planes([[maybe_unused]] const int16_t* frames, [[maybe_unused]] double* left,
                              [[maybe_unused]] double* right, [[maybe_unused]] size_t count) {
    return VT_AUDIO_SIMD_PICK(stereo_int16_to_planes, size_t{0}, frames, left, right, count);
}

size_t planes_to_stereo_int16([[maybe_unused]] const double* left, [[maybe_unused]] const double* right,
                              [[maybe_unused]] int16_t* frames, [[maybe_unused]] size_t count) {
    return VT_AUDIO_SIMD_PICK(planes_to_stereo_int16, size_t{0}, left, right, frames, count);
}

size_t planes_to_stereo([[maybe_unused]] const double* left, [[maybe_unused]] const double* right,
                        [[maybe_unused]] double* frames, [[maybe_unused]] size_t count) {
    return VT_AUDIO_SIMD_PICK(planes_to_stereo, size_t{0}, left, right, frames, count);
}

#undef VT_AUDIO_SIMD_PICK

// True holds the kernels to their SSE2 forms; false allows AVX2 again, though only where the
// processor has it. The switch is read once per kernel call, so a call already running keeps its
// form. In a build with plain loops it has no effect.
void use_baseline_only(bool baseline) {
    g_baseline_only.store(baseline, std::memory_order_relaxed);
}

}  // namespace VTAudio::Simd
