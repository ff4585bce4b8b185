#pragma once

#include <hlib_lanes.h>

#include <cstdint>

/*
 * Buffer kernels: the stateless element-wise operations over float arrays of one page from which the
 * effect kernels and the level ramps build their processing. "Rep" replaces the output, "Add" adds to
 * it. Every kernel runs four-lane groups up to the largest multiple of four of the count, then the
 * remaining one to three elements one at a time with the same formula; a count of 0 or less does
 * nothing, and nothing at or past the count is read or written. Element-wise kernels may be called in
 * place (an output equal to an input). Non-finite samples pass through the arithmetic as IEEE floats
 * do; no kernel fails.
 *
 * A ramped gain (g, dg) applies g + i·dg to element i: the four lanes start at g, g + dg, g + 2dg and
 * g + 3dg (by repeated addition) and advance by 4·dg per group; the remaining elements continue from the
 * first lane's value adding dg per element, so the result may differ in the last bit from g + i·dg.
 *
 * The template argument selects the form: the default runs the groups, hlib::Form::scalar runs every
 * element one at a time (the reference the benchmarks measure the groups against). Any thread; no
 * blocking, no allocation; the caller owns every array for the duration of the call.
 */

template <hlib::Form F = hlib::Form::vector>
void hlib_buf_MulRep(const float* in, float g, float* out, int32_t n);
template <hlib::Form F = hlib::Form::vector>
void hlib_buf_MulRep(const float* in, float g, float dg, float* out, int32_t n);
/** out = in × gains[i]. */
template <hlib::Form F = hlib::Form::vector>
void hlib_buf_MulRep(const float* in, const float* gains, float* out, int32_t n);
/** Channel A whole, then channel B. */
template <hlib::Form F = hlib::Form::vector>
void hlib_buf_MulRep(const float* inA, float gA, const float* inB, float gB, float* outA, float* outB,
                     int32_t n);
template <hlib::Form F = hlib::Form::vector>
void hlib_buf_MulRep(const float* inA, float gA, float dgA, const float* inB, float gB, float dgB,
                     float* outA, float* outB, int32_t n);

template <hlib::Form F = hlib::Form::vector>
void hlib_buf_MulAdd(const float* in, float g, float* out, int32_t n);
template <hlib::Form F = hlib::Form::vector>
void hlib_buf_MulAdd(const float* in, float g, float dg, float* out, int32_t n);
template <hlib::Form F = hlib::Form::vector>
void hlib_buf_MulAdd(const float* in, const float* gains, float* out, int32_t n);
template <hlib::Form F = hlib::Form::vector>
void hlib_buf_MulAdd(const float* inA, float gA, const float* inB, float gB, float* outA, float* outB,
                     int32_t n);
template <hlib::Form F = hlib::Form::vector>
void hlib_buf_MulAdd(const float* inA, float gA, float dgA, const float* inB, float gB, float dgB,
                     float* outA, float* outB, int32_t n);

/** out = a × ga + b × gb. */
template <hlib::Form F = hlib::Form::vector>
void hlib_buf_MixRep(const float* a, float ga, const float* b, float gb, float* out, int32_t n);
template <hlib::Form F = hlib::Form::vector>
void hlib_buf_MixRep(const float* a, float ga, float dga, const float* b, float gb, float dgb, float* out,
                     int32_t n);
template <hlib::Form F = hlib::Form::vector>
void hlib_buf_MixAdd(const float* a, float ga, const float* b, float gb, float* out, int32_t n);
template <hlib::Form F = hlib::Form::vector>
void hlib_buf_MixAdd(const float* a, float ga, float dga, const float* b, float gb, float dgb, float* out,
                     int32_t n);

/** outA = a × gAA + b × gBA; outB = a × gAB + b × gBB (both read before either is written). */
template <hlib::Form F = hlib::Form::vector>
void hlib_buf_XfdRep(const float* a, float gAA, float gAB, const float* b, float gBB, float gBA, float* outA,
                     float* outB, int32_t n);
template <hlib::Form F = hlib::Form::vector>
void hlib_buf_XfdRep(const float* a, float gAA, float dgAA, float gAB, float dgAB, const float* b, float gBB,
                     float dgBB, float gBA, float dgBA, float* outA, float* outB, int32_t n);
template <hlib::Form F = hlib::Form::vector>
void hlib_buf_XfdAdd(const float* a, float gAA, float gAB, const float* b, float gBB, float gBA, float* outA,
                     float* outB, int32_t n);
template <hlib::Form F = hlib::Form::vector>
void hlib_buf_XfdAdd(const float* a, float gAA, float dgAA, float gAB, float dgAB, const float* b, float gBB,
                     float dgBB, float gBA, float dgBA, float* outA, float* outB, int32_t n);

/** outA = in × gA; outB = in × gB. */
template <hlib::Form F = hlib::Form::vector>
void hlib_buf_SplRep(const float* in, float gA, float gB, float* outA, float* outB, int32_t n);
/** out = min(max(in, low), high): high for every element when low is above high; NaN stays NaN. */
template <hlib::Form F = hlib::Form::vector>
void hlib_buf_LmtRep(const float* in, float low, float high, float* out, int32_t n);
/** out = x - 0.5·x·abs(x): a symmetric quadratic soft saturation (1.0 → 0.5, -1.0 → -0.5). */
template <hlib::Form F = hlib::Form::vector>
void hlib_buf_MstRep(const float* in, float* out, int32_t n);
/** out = value. */
template <hlib::Form F = hlib::Form::vector>
void hlib_buf_SetRep(float value, float* out, int32_t n);
/** out = in (a copy). */
template <hlib::Form F = hlib::Form::vector>
void hlib_buf_SetRep(const float* in, float* out, int32_t n);
/** buf += value. */
template <hlib::Form F = hlib::Form::vector>
void hlib_buf_SetAdd(float value, float* buf, int32_t n);
/** buf += in. */
template <hlib::Form F = hlib::Form::vector>
void hlib_buf_SetAdd(const float* in, float* buf, int32_t n);
/**
 * out = trunc(in × 2^31) × 2^-31: the value as a 31-bit fraction, truncated toward zero. An input whose
 * scaled value lies outside the signed 32-bit range (1.0 or more, below -1.0), or NaN, gives -1.0.
 */
template <hlib::Form F = hlib::Form::vector>
void hlib_buf_WrpRep(const float* in, float* out, int32_t n);
/**
 * out = (P(in) + P(offset)) × 2^-31 with P(v) = trunc(v × 2^31) as above and the sum wrapping modulo
 * 2^32: a phase in -1 to 1 advanced by the offset wraps as a 32-bit fixed-point accumulator does.
 */
template <hlib::Form F = hlib::Form::vector>
void hlib_buf_WrpRep(const float* in, const float* offset, float* out, int32_t n);
/**
 * v = in × scale; index = trunc(v) as a float (toward zero; a value of 2^23 or more is already whole
 * and kept, so infinities and NaN stay non-finite); fraction = v - index.
 */
template <hlib::Form F = hlib::Form::vector>
void hlib_buf_ItpIdx(const float* in, float scale, float* index, float* fraction, int32_t n);
/** out = a + (b - a) × t. */
template <hlib::Form F = hlib::Form::vector>
void hlib_buf_ItpRep(const float* a, const float* b, const float* t, float* out, int32_t n);
/** out = abs(in). */
template <hlib::Form F = hlib::Form::vector>
void hlib_buf_AbsRep(const float* in, float* out, int32_t n);
/** out = min(abs(in), limit); NaN stays NaN. */
template <hlib::Form F = hlib::Form::vector>
void hlib_buf_AbsRep(const float* in, float limit, float* out, int32_t n);
