#include "vt_audio_simd.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#define VT_AUDIO_SIMD_X86 1
#include <immintrin.h>
#endif

namespace VTAudio::Simd {

namespace {

std::atomic<bool> g_baseline_only{false};

// Plain loops for the samples the vector steps leave.

bool all_zero_from(const double* samples, size_t i, size_t count) {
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

bool any_magnitude_above_from(const double* samples, size_t i, size_t count, double threshold) {
    bool above = false;
    for (; i < count; ++i) {
        above = above || threshold < std::fabs(samples[i]);
    }
    return above;
}

#if defined(VT_AUDIO_SIMD_X86)

bool has_avx2() {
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
        const __m128i unsigned_bits = _mm_slli_epi64(bits, 1);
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
    _mm_storeu_pd(high, _mm_max_pd(_mm256_extractf128_pd(hi, 1), _mm256_castpd256_pd128(hi)));
    _mm_storeu_pd(low, _mm_min_pd(_mm256_extractf128_pd(lo, 1), _mm256_castpd256_pd128(lo)));
    scale_and_measure_stereo_from(samples, s, frames, gains, high, low);
}

// Magnitudes compared with the threshold into running masks (an unordered comparison is false, so a NaN
// never counts): the loop's own bookkeeping is paid once per step.

bool any_magnitude_above_sse2(const double* samples, size_t count, double threshold) {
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

#endif

}  // namespace

bool all_zero(const double* samples, size_t count) {
#if defined(VT_AUDIO_SIMD_X86)
    return wide() ? all_zero_avx2(samples, count) : all_zero_sse2(samples, count);
#else
    return all_zero_from(samples, 0, count);
#endif
}

void add(double* to, const double* from, size_t count) {
#if defined(VT_AUDIO_SIMD_X86)
    wide() ? add_avx2(to, from, count) : add_sse2(to, from, count);
#else
    add_from(to, from, 0, count);
#endif
}

void scale_and_measure_stereo(double* samples, size_t frames, const double* gains, double* high,
                              double* low) {
#if defined(VT_AUDIO_SIMD_X86)
    wide() ? scale_and_measure_stereo_avx2(samples, frames, gains, high, low)
           : scale_and_measure_stereo_sse2(samples, frames, gains, high, low);
#else
    scale_and_measure_stereo_from(samples, 0, frames, gains, high, low);
#endif
}

bool any_magnitude_above(const double* samples, size_t count, double threshold) {
#if defined(VT_AUDIO_SIMD_X86)
    return wide() ? any_magnitude_above_avx2(samples, count, threshold)
                  : any_magnitude_above_sse2(samples, count, threshold);
#else
    return any_magnitude_above_from(samples, 0, count, threshold);
#endif
}

void use_baseline_only(bool baseline) {
    g_baseline_only.store(baseline, std::memory_order_relaxed);
}

}  // namespace VTAudio::Simd
