#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#define HLIB_LANES_SSE 1
#else
#define HLIB_LANES_SSE 0
#endif

/*
 * The lane types from which the effect toolkit writes each formula once: V4 carries four samples
 * (SSE on x86-64, a plain four-element loop elsewhere) and F1 one. Both offer the same operations with
 * the same answers, including NaN and signed zero, so a formula run four at a time and one at a time
 * gives the same samples: Min(a, b) is a < b ? a : b and Max(a, b) is a > b ? a : b, exactly as the SSE
 * instructions behave, and Abs clears the sign bit. Every operation is one IEEE single-precision step;
 * the effect libraries build with -ffp-contract=off so that no compiler fuses a multiply and an add in
 * one form and not the other.
 */
namespace hlib {

/** Whether a routine runs its four-lane groups (vector) or every element one at a time (scalar). */
enum class Form { vector, scalar };

/** Selects the lane type inside a formula written for both. */
template <class L>
struct Tag {
    using type = L;
};

/** One sample. */
struct F1 {
    float v;
    static F1 Load(const float* p) { return {*p}; }
    static F1 Splat(float x) { return {x}; }
};
inline void Store(float* p, F1 a) {
    *p = a.v;
}
inline F1 operator+(F1 a, F1 b) {
    return {a.v + b.v};
}
inline F1 operator-(F1 a, F1 b) {
    return {a.v - b.v};
}
inline F1 operator*(F1 a, F1 b) {
    return {a.v * b.v};
}
inline F1 Min(F1 a, F1 b) {
    return a.v < b.v ? a : b;
}
inline F1 Max(F1 a, F1 b) {
    return a.v > b.v ? a : b;
}
inline F1 Abs(F1 a) {
    // Clears the sign bit, as the vector form does: NaN stays NaN, -0 becomes +0.
    return {std::bit_cast<float>(std::bit_cast<uint32_t>(a.v) & 0x7FFFFFFFu)};
}
/** x > limit ? a : b (a NaN x gives b). */
inline F1 SelectGreater(F1 x, F1 limit, F1 a, F1 b) {
    return x.v > limit.v ? a : b;
}
/** v truncated toward zero when |v| < 2^23, else v itself (already whole, infinite or NaN). */
inline F1 TruncWhole(F1 a) {
    constexpr float kWhole = 8388608.0f;
    return Abs(a).v < kWhole ? F1{static_cast<float>(static_cast<int32_t>(a.v))} : a;
}

/** One 32-bit integer sample. */
struct N1 {
    int32_t v;
};
/**
 * v truncated toward zero to a signed 32-bit integer; a value outside that range, or NaN, gives
 * INT32_MIN by an explicit test (a plain conversion of such a float is undefined in C++).
 */
inline N1 TruncToInt(F1 a) {
    constexpr float kTop = 2147483648.0f;
    return {a.v >= -kTop && a.v < kTop ? static_cast<int32_t>(a.v) : INT32_MIN};
}
/** Sum modulo 2^32. */
inline N1 operator+(N1 a, N1 b) {
    return {static_cast<int32_t>(static_cast<uint32_t>(a.v) + static_cast<uint32_t>(b.v))};
}
inline F1 ToFloat(N1 a) {
    return {static_cast<float>(a.v)};
}

#if HLIB_LANES_SSE

/** Four samples in one SSE register; loads and stores are unaligned. */
struct V4 {
    __m128 v;
    static V4 Load(const float* p) { return {_mm_loadu_ps(p)}; }
    static V4 Splat(float x) { return {_mm_set1_ps(x)}; }
    static V4 Lanes(float a, float b, float c, float d) { return {_mm_setr_ps(a, b, c, d)}; }
};
inline void Store(float* p, V4 a) {
    _mm_storeu_ps(p, a.v);
}
inline float First(V4 a) {
    return _mm_cvtss_f32(a.v);
}
inline V4 operator+(V4 a, V4 b) {
    return {_mm_add_ps(a.v, b.v)};
}
inline V4 operator-(V4 a, V4 b) {
    return {_mm_sub_ps(a.v, b.v)};
}
inline V4 operator*(V4 a, V4 b) {
    return {_mm_mul_ps(a.v, b.v)};
}
inline V4 Min(V4 a, V4 b) {
    return {_mm_min_ps(a.v, b.v)};
}
inline V4 Max(V4 a, V4 b) {
    return {_mm_max_ps(a.v, b.v)};
}
inline V4 Abs(V4 a) {
    return {_mm_andnot_ps(_mm_set1_ps(-0.0f), a.v)};
}
inline V4 SelectGreater(V4 x, V4 limit, V4 a, V4 b) {
    const __m128 mask = _mm_cmpgt_ps(x.v, limit.v);
    return {_mm_or_ps(_mm_and_ps(mask, a.v), _mm_andnot_ps(mask, b.v))};
}
inline V4 TruncWhole(V4 a) {
    const __m128 small = _mm_cmplt_ps(Abs(a).v, _mm_set1_ps(8388608.0f));
    const __m128 whole = _mm_cvtepi32_ps(_mm_cvttps_epi32(a.v));
    return {_mm_or_ps(_mm_and_ps(small, whole), _mm_andnot_ps(small, a.v))};
}

struct N4 {
    __m128i v;
};
// CVTTPS2DQ answers every lane outside the signed 32-bit range, and NaN, with INT32_MIN: the ISA
// defines it, so the intrinsic gives what the scalar form's explicit test gives.
inline N4 TruncToInt(V4 a) {
    return {_mm_cvttps_epi32(a.v)};
}
inline N4 operator+(N4 a, N4 b) {
    return {_mm_add_epi32(a.v, b.v)};
}
inline V4 ToFloat(N4 a) {
    return {_mm_cvtepi32_ps(a.v)};
}

#else

/** Four samples as a plain array; every operation is the one-lane operation on each element. */
struct V4 {
    float v[4];
    static V4 Load(const float* p) { return {{p[0], p[1], p[2], p[3]}}; }
    static V4 Splat(float x) { return {{x, x, x, x}}; }
    static V4 Lanes(float a, float b, float c, float d) { return {{a, b, c, d}}; }
};
struct N4 {
    int32_t v[4];
};

namespace lanes_detail {
template <class R, class Op>
inline R Each(Op op) {
    R r;
    for (int k = 0; k < 4; ++k) {
        r.v[k] = op(k);
    }
    return r;
}
}  // namespace lanes_detail

inline void Store(float* p, V4 a) {
    for (int k = 0; k < 4; ++k) {
        p[k] = a.v[k];
    }
}
inline float First(V4 a) {
    return a.v[0];
}
inline V4 operator+(V4 a, V4 b) {
    return lanes_detail::Each<V4>([&](int k) { return (F1{a.v[k]} + F1{b.v[k]}).v; });
}
inline V4 operator-(V4 a, V4 b) {
    return lanes_detail::Each<V4>([&](int k) { return (F1{a.v[k]} - F1{b.v[k]}).v; });
}
inline V4 operator*(V4 a, V4 b) {
    return lanes_detail::Each<V4>([&](int k) { return (F1{a.v[k]} * F1{b.v[k]}).v; });
}
inline V4 Min(V4 a, V4 b) {
    return lanes_detail::Each<V4>([&](int k) { return Min(F1{a.v[k]}, F1{b.v[k]}).v; });
}
inline V4 Max(V4 a, V4 b) {
    return lanes_detail::Each<V4>([&](int k) { return Max(F1{a.v[k]}, F1{b.v[k]}).v; });
}
inline V4 Abs(V4 a) {
    return lanes_detail::Each<V4>([&](int k) { return Abs(F1{a.v[k]}).v; });
}
inline V4 SelectGreater(V4 x, V4 limit, V4 a, V4 b) {
    return lanes_detail::Each<V4>(
        [&](int k) { return SelectGreater(F1{x.v[k]}, F1{limit.v[k]}, F1{a.v[k]}, F1{b.v[k]}).v; });
}
inline V4 TruncWhole(V4 a) {
    return lanes_detail::Each<V4>([&](int k) { return TruncWhole(F1{a.v[k]}).v; });
}
inline N4 TruncToInt(V4 a) {
    return lanes_detail::Each<N4>([&](int k) { return TruncToInt(F1{a.v[k]}).v; });
}
inline N4 operator+(N4 a, N4 b) {
    return lanes_detail::Each<N4>([&](int k) { return (N1{a.v[k]} + N1{b.v[k]}).v; });
}
inline V4 ToFloat(N4 a) {
    return lanes_detail::Each<V4>([&](int k) { return ToFloat(N1{a.v[k]}).v; });
}

#endif

/**
 * Runs body(Tag<L>{}, i) over elements 0 to n - 1: with Form::vector in groups of four (L = V4) up to
 * the largest multiple of four, then the remaining one to three elements one at a time (L = F1); with
 * Form::scalar every element one at a time. A count of 0 or less runs nothing.
 */
template <Form F, class Body>
inline void ForEachGroup(int32_t n, Body&& body) {
    if (n <= 0) {
        return;
    }
    int32_t i = 0;
    if constexpr (F == Form::vector) {
        const int32_t whole = n & ~int32_t{3};
        for (; i < whole; i += 4) {
            body(Tag<V4>{}, i);
        }
    }
    for (; i < n; ++i) {
        body(Tag<F1>{}, i);
    }
}

/** The largest multiple of four at or below n (0 for n of 0 or less). */
inline int32_t WholeGroups(int32_t n) {
    return n > 0 ? (n & ~int32_t{3}) : 0;
}

/**
 * Runs body(i) with lanes of type L: for V4 at i = 0, 4, ... over the largest multiple of four at or
 * below n and nothing past it; for F1 at every i below n.
 */
template <class L, class Body>
inline void ForEachLane(int32_t n, Body&& body) {
    if constexpr (std::is_same_v<L, V4>) {
        const int32_t whole = WholeGroups(n);
        for (int32_t i = 0; i < whole; i += 4) {
            body(i);
        }
    } else {
        for (int32_t i = 0; i < n; ++i) {
            body(i);
        }
    }
}

}  // namespace hlib
