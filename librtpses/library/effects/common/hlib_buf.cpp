#include "hlib_buf.h"

#include <cstddef>

using hlib::F1;
using hlib::Form;
using hlib::V4;

namespace {

/** One ramped gain: g applied to element 0, dg added per element. */
struct Ramp {
    float g;
    float dg;
};

/**
 * Runs body(Tag<L>{}, i, gains) like hlib::ForEachGroup, with gains[k] the lanes of ramp k: four lanes
 * g, g + dg, g + 2dg, g + 3dg advancing by 4·dg per group, then one lane continuing from the first
 * lane's value and adding dg per element.
 */
template <Form F, size_t K, class Body>
inline void ForEachRampedGroup(int32_t n, const Ramp (&ramps)[K], Body&& body) {
    if (n <= 0) {
        return;
    }
    float first[K];
    for (size_t k = 0; k < K; ++k) {
        first[k] = ramps[k].g;
    }
    int32_t i = 0;
    if constexpr (F == Form::vector) {
        const int32_t whole = hlib::WholeGroups(n);
        if (whole > 0) {
            V4 gains[K];
            V4 steps[K];
            for (size_t k = 0; k < K; ++k) {
                const float g1 = ramps[k].g + ramps[k].dg;
                const float g2 = g1 + ramps[k].dg;
                const float g3 = g2 + ramps[k].dg;
                gains[k] = V4::Lanes(ramps[k].g, g1, g2, g3);
                steps[k] = V4::Splat(4.0f * ramps[k].dg);
            }
            for (; i < whole; i += 4) {
                body(hlib::Tag<V4>{}, i, gains);
                for (size_t k = 0; k < K; ++k) {
                    gains[k] = gains[k] + steps[k];
                }
            }
            for (size_t k = 0; k < K; ++k) {
                first[k] = hlib::First(gains[k]);
            }
        }
    }
    F1 gains[K];
    for (size_t k = 0; k < K; ++k) {
        gains[k] = F1{first[k]};
    }
    for (; i < n; ++i) {
        body(hlib::Tag<F1>{}, i, gains);
        for (size_t k = 0; k < K; ++k) {
            gains[k] = gains[k] + F1{ramps[k].dg};
        }
    }
}

/** Writes v to p (Rep) or adds it to what p holds (Add). */
template <bool kAdd, class L>
inline void Put(float* p, L v) {
    if constexpr (kAdd) {
        hlib::Store(p, L::Load(p) + v);
    } else {
        hlib::Store(p, v);
    }
}

template <Form F, bool kAdd>
void Mul(const float* in, float g, float* out, int32_t n) {
    hlib::ForEachGroup<F>(n, [&](auto tag, int32_t i) {
        using L = typename decltype(tag)::type;
        Put<kAdd>(out + i, L::Load(in + i) * L::Splat(g));
    });
}

template <Form F, bool kAdd>
void MulRamped(const float* in, float g, float dg, float* out, int32_t n) {
    const Ramp ramps[1] = {{g, dg}};
    ForEachRampedGroup<F>(n, ramps, [&](auto tag, int32_t i, const auto& gains) {
        using L = typename decltype(tag)::type;
        Put<kAdd>(out + i, L::Load(in + i) * gains[0]);
    });
}

template <Form F, bool kAdd>
void MulEach(const float* in, const float* g, float* out, int32_t n) {
    hlib::ForEachGroup<F>(n, [&](auto tag, int32_t i) {
        using L = typename decltype(tag)::type;
        Put<kAdd>(out + i, L::Load(in + i) * L::Load(g + i));
    });
}

template <Form F, bool kAdd>
void Mix(const float* a, float ga, const float* b, float gb, float* out, int32_t n) {
    hlib::ForEachGroup<F>(n, [&](auto tag, int32_t i) {
        using L = typename decltype(tag)::type;
        Put<kAdd>(out + i, L::Load(a + i) * L::Splat(ga) + L::Load(b + i) * L::Splat(gb));
    });
}

template <Form F, bool kAdd>
void MixRamped(const float* a, float ga, float dga, const float* b, float gb, float dgb, float* out,
               int32_t n) {
    const Ramp ramps[2] = {{ga, dga}, {gb, dgb}};
    ForEachRampedGroup<F>(n, ramps, [&](auto tag, int32_t i, const auto& g) {
        using L = typename decltype(tag)::type;
        Put<kAdd>(out + i, L::Load(a + i) * g[0] + L::Load(b + i) * g[1]);
    });
}

// Cross-fades read both inputs of an element before writing either output, so outA = a and outB = b
// work in place.
template <Form F, bool kAdd>
void Xfd(const float* a, float gAA, float gAB, const float* b, float gBB, float gBA, float* outA, float* outB,
         int32_t n) {
    hlib::ForEachGroup<F>(n, [&](auto tag, int32_t i) {
        using L = typename decltype(tag)::type;
        const L x = L::Load(a + i);
        const L y = L::Load(b + i);
        const L toA = x * L::Splat(gAA) + y * L::Splat(gBA);
        const L toB = x * L::Splat(gAB) + y * L::Splat(gBB);
        Put<kAdd>(outA + i, toA);
        Put<kAdd>(outB + i, toB);
    });
}

template <Form F, bool kAdd>
void XfdRamped(const float* a, float gAA, float dgAA, float gAB, float dgAB, const float* b, float gBB,
               float dgBB, float gBA, float dgBA, float* outA, float* outB, int32_t n) {
    const Ramp ramps[4] = {{gAA, dgAA}, {gAB, dgAB}, {gBB, dgBB}, {gBA, dgBA}};
    ForEachRampedGroup<F>(n, ramps, [&](auto tag, int32_t i, const auto& g) {
        using L = typename decltype(tag)::type;
        const L x = L::Load(a + i);
        const L y = L::Load(b + i);
        const L toA = x * g[0] + y * g[3];
        const L toB = x * g[1] + y * g[2];
        Put<kAdd>(outA + i, toA);
        Put<kAdd>(outB + i, toB);
    });
}

template <class L>
inline L ScaleToFraction(L v) {
    return v * L::Splat(2147483648.0f);
}

template <class L>
inline L FromFraction(L v) {
    return v * L::Splat(1.0f / 2147483648.0f);
}

}  // namespace

template <Form F>
void hlib_buf_MulRep(const float* in, float g, float* out, int32_t n) {
    Mul<F, false>(in, g, out, n);
}
template <Form F>
void hlib_buf_MulRep(const float* in, float g, float dg, float* out, int32_t n) {
    MulRamped<F, false>(in, g, dg, out, n);
}
template <Form F>
void hlib_buf_MulRep(const float* in, const float* gains, float* out, int32_t n) {
    MulEach<F, false>(in, gains, out, n);
}
template <Form F>
void hlib_buf_MulRep(const float* inA, float gA, const float* inB, float gB, float* outA, float* outB,
                     int32_t n) {
    Mul<F, false>(inA, gA, outA, n);
    Mul<F, false>(inB, gB, outB, n);
}
template <Form F>
void hlib_buf_MulRep(const float* inA, float gA, float dgA, const float* inB, float gB, float dgB,
                     float* outA, float* outB, int32_t n) {
    MulRamped<F, false>(inA, gA, dgA, outA, n);
    MulRamped<F, false>(inB, gB, dgB, outB, n);
}

template <Form F>
void hlib_buf_MulAdd(const float* in, float g, float* out, int32_t n) {
    Mul<F, true>(in, g, out, n);
}
template <Form F>
void hlib_buf_MulAdd(const float* in, float g, float dg, float* out, int32_t n) {
    MulRamped<F, true>(in, g, dg, out, n);
}
template <Form F>
void hlib_buf_MulAdd(const float* in, const float* gains, float* out, int32_t n) {
    MulEach<F, true>(in, gains, out, n);
}
template <Form F>
void hlib_buf_MulAdd(const float* inA, float gA, const float* inB, float gB, float* outA, float* outB,
                     int32_t n) {
    Mul<F, true>(inA, gA, outA, n);
    Mul<F, true>(inB, gB, outB, n);
}
template <Form F>
void hlib_buf_MulAdd(const float* inA, float gA, float dgA, const float* inB, float gB, float dgB,
                     float* outA, float* outB, int32_t n) {
    MulRamped<F, true>(inA, gA, dgA, outA, n);
    MulRamped<F, true>(inB, gB, dgB, outB, n);
}

template <Form F>
void hlib_buf_MixRep(const float* a, float ga, const float* b, float gb, float* out, int32_t n) {
    Mix<F, false>(a, ga, b, gb, out, n);
}
template <Form F>
void hlib_buf_MixRep(const float* a, float ga, float dga, const float* b, float gb, float dgb, float* out,
                     int32_t n) {
    MixRamped<F, false>(a, ga, dga, b, gb, dgb, out, n);
}
template <Form F>
void hlib_buf_MixAdd(const float* a, float ga, const float* b, float gb, float* out, int32_t n) {
    Mix<F, true>(a, ga, b, gb, out, n);
}
template <Form F>
void hlib_buf_MixAdd(const float* a, float ga, float dga, const float* b, float gb, float dgb, float* out,
                     int32_t n) {
    MixRamped<F, true>(a, ga, dga, b, gb, dgb, out, n);
}

template <Form F>
void hlib_buf_XfdRep(const float* a, float gAA, float gAB, const float* b, float gBB, float gBA, float* outA,
                     float* outB, int32_t n) {
    Xfd<F, false>(a, gAA, gAB, b, gBB, gBA, outA, outB, n);
}
template <Form F>
void hlib_buf_XfdRep(const float* a, float gAA, float dgAA, float gAB, float dgAB, const float* b, float gBB,
                     float dgBB, float gBA, float dgBA, float* outA, float* outB, int32_t n) {
    XfdRamped<F, false>(a, gAA, dgAA, gAB, dgAB, b, gBB, dgBB, gBA, dgBA, outA, outB, n);
}
template <Form F>
void hlib_buf_XfdAdd(const float* a, float gAA, float gAB, const float* b, float gBB, float gBA, float* outA,
                     float* outB, int32_t n) {
    Xfd<F, true>(a, gAA, gAB, b, gBB, gBA, outA, outB, n);
}
template <Form F>
void hlib_buf_XfdAdd(const float* a, float gAA, float dgAA, float gAB, float dgAB, const float* b, float gBB,
                     float dgBB, float gBA, float dgBA, float* outA, float* outB, int32_t n) {
    XfdRamped<F, true>(a, gAA, dgAA, gAB, dgAB, b, gBB, dgBB, gBA, dgBA, outA, outB, n);
}

template <Form F>
void hlib_buf_SplRep(const float* in, float gA, float gB, float* outA, float* outB, int32_t n) {
    hlib::ForEachGroup<F>(n, [&](auto tag, int32_t i) {
        using L = typename decltype(tag)::type;
        const L x = L::Load(in + i);
        hlib::Store(outA + i, x * L::Splat(gA));
        hlib::Store(outB + i, x * L::Splat(gB));
    });
}

template <Form F>
void hlib_buf_LmtRep(const float* in, float low, float high, float* out, int32_t n) {
    hlib::ForEachGroup<F>(n, [&](auto tag, int32_t i) {
        using L = typename decltype(tag)::type;
        // The limits come first so that a NaN sample, not a limit, is what each step passes on.
        hlib::Store(out + i, hlib::Min(L::Splat(high), hlib::Max(L::Splat(low), L::Load(in + i))));
    });
}

template <Form F>
void hlib_buf_MstRep(const float* in, float* out, int32_t n) {
    hlib::ForEachGroup<F>(n, [&](auto tag, int32_t i) {
        using L = typename decltype(tag)::type;
        const L x = L::Load(in + i);
        hlib::Store(out + i, x - L::Splat(0.5f) * x * hlib::Abs(x));
    });
}

template <Form F>
void hlib_buf_SetRep(float value, float* out, int32_t n) {
    hlib::ForEachGroup<F>(n, [&](auto tag, int32_t i) {
        using L = typename decltype(tag)::type;
        hlib::Store(out + i, L::Splat(value));
    });
}
template <Form F>
void hlib_buf_SetRep(const float* in, float* out, int32_t n) {
    hlib::ForEachGroup<F>(n, [&](auto tag, int32_t i) {
        using L = typename decltype(tag)::type;
        hlib::Store(out + i, L::Load(in + i));
    });
}
template <Form F>
void hlib_buf_SetAdd(float value, float* buf, int32_t n) {
    hlib::ForEachGroup<F>(n, [&](auto tag, int32_t i) {
        using L = typename decltype(tag)::type;
        Put<true>(buf + i, L::Splat(value));
    });
}
template <Form F>
void hlib_buf_SetAdd(const float* in, float* buf, int32_t n) {
    hlib::ForEachGroup<F>(n, [&](auto tag, int32_t i) {
        using L = typename decltype(tag)::type;
        Put<true>(buf + i, L::Load(in + i));
    });
}

template <Form F>
void hlib_buf_WrpRep(const float* in, float* out, int32_t n) {
    hlib::ForEachGroup<F>(n, [&](auto tag, int32_t i) {
        using L = typename decltype(tag)::type;
        const auto fixed = hlib::TruncToInt(ScaleToFraction(L::Load(in + i)));
        hlib::Store(out + i, FromFraction(hlib::ToFloat(fixed)));
    });
}
template <Form F>
void hlib_buf_WrpRep(const float* in, const float* offset, float* out, int32_t n) {
    hlib::ForEachGroup<F>(n, [&](auto tag, int32_t i) {
        using L = typename decltype(tag)::type;
        const auto phase = hlib::TruncToInt(ScaleToFraction(L::Load(in + i)));
        const auto step = hlib::TruncToInt(ScaleToFraction(L::Load(offset + i)));
        hlib::Store(out + i, FromFraction(hlib::ToFloat(phase + step)));
    });
}

template <Form F>
void hlib_buf_ItpIdx(const float* in, float scale, float* index, float* fraction, int32_t n) {
    hlib::ForEachGroup<F>(n, [&](auto tag, int32_t i) {
        using L = typename decltype(tag)::type;
        const L v = L::Load(in + i) * L::Splat(scale);
        const L whole = hlib::TruncWhole(v);
        hlib::Store(index + i, whole);
        hlib::Store(fraction + i, v - whole);
    });
}

template <Form F>
void hlib_buf_ItpRep(const float* a, const float* b, const float* t, float* out, int32_t n) {
    hlib::ForEachGroup<F>(n, [&](auto tag, int32_t i) {
        using L = typename decltype(tag)::type;
        const L x = L::Load(a + i);
        hlib::Store(out + i, x + (L::Load(b + i) - x) * L::Load(t + i));
    });
}

template <Form F>
void hlib_buf_AbsRep(const float* in, float* out, int32_t n) {
    hlib::ForEachGroup<F>(n, [&](auto tag, int32_t i) {
        using L = typename decltype(tag)::type;
        hlib::Store(out + i, hlib::Abs(L::Load(in + i)));
    });
}
template <Form F>
void hlib_buf_AbsRep(const float* in, float limit, float* out, int32_t n) {
    hlib::ForEachGroup<F>(n, [&](auto tag, int32_t i) {
        using L = typename decltype(tag)::type;
        hlib::Store(out + i, hlib::Min(L::Splat(limit), hlib::Abs(L::Load(in + i))));
    });
}

// Both forms of every kernel, for the effect kernels (vector) and the benchmarks (scalar).
#define HLIB_BUF_BOTH_FORMS(name, ...)             \
    template void name<Form::vector>(__VA_ARGS__); \
    template void name<Form::scalar>(__VA_ARGS__)

HLIB_BUF_BOTH_FORMS(hlib_buf_MulRep, const float*, float, float*, int32_t);
HLIB_BUF_BOTH_FORMS(hlib_buf_MulRep, const float*, float, float, float*, int32_t);
HLIB_BUF_BOTH_FORMS(hlib_buf_MulRep, const float*, const float*, float*, int32_t);
HLIB_BUF_BOTH_FORMS(hlib_buf_MulRep, const float*, float, const float*, float, float*, float*, int32_t);
HLIB_BUF_BOTH_FORMS(hlib_buf_MulRep, const float*, float, float, const float*, float, float, float*, float*,
                    int32_t);
HLIB_BUF_BOTH_FORMS(hlib_buf_MulAdd, const float*, float, float*, int32_t);
HLIB_BUF_BOTH_FORMS(hlib_buf_MulAdd, const float*, float, float, float*, int32_t);
HLIB_BUF_BOTH_FORMS(hlib_buf_MulAdd, const float*, const float*, float*, int32_t);
HLIB_BUF_BOTH_FORMS(hlib_buf_MulAdd, const float*, float, const float*, float, float*, float*, int32_t);
HLIB_BUF_BOTH_FORMS(hlib_buf_MulAdd, const float*, float, float, const float*, float, float, float*, float*,
                    int32_t);
HLIB_BUF_BOTH_FORMS(hlib_buf_MixRep, const float*, float, const float*, float, float*, int32_t);
HLIB_BUF_BOTH_FORMS(hlib_buf_MixRep, const float*, float, float, const float*, float, float, float*, int32_t);
HLIB_BUF_BOTH_FORMS(hlib_buf_MixAdd, const float*, float, const float*, float, float*, int32_t);
HLIB_BUF_BOTH_FORMS(hlib_buf_MixAdd, const float*, float, float, const float*, float, float, float*, int32_t);
HLIB_BUF_BOTH_FORMS(hlib_buf_XfdRep, const float*, float, float, const float*, float, float, float*, float*,
                    int32_t);
HLIB_BUF_BOTH_FORMS(hlib_buf_XfdRep, const float*, float, float, float, float, const float*, float, float,
                    float, float, float*, float*, int32_t);
HLIB_BUF_BOTH_FORMS(hlib_buf_XfdAdd, const float*, float, float, const float*, float, float, float*, float*,
                    int32_t);
HLIB_BUF_BOTH_FORMS(hlib_buf_XfdAdd, const float*, float, float, float, float, const float*, float, float,
                    float, float, float*, float*, int32_t);
HLIB_BUF_BOTH_FORMS(hlib_buf_SplRep, const float*, float, float, float*, float*, int32_t);
HLIB_BUF_BOTH_FORMS(hlib_buf_LmtRep, const float*, float, float, float*, int32_t);
HLIB_BUF_BOTH_FORMS(hlib_buf_MstRep, const float*, float*, int32_t);
HLIB_BUF_BOTH_FORMS(hlib_buf_SetRep, float, float*, int32_t);
HLIB_BUF_BOTH_FORMS(hlib_buf_SetRep, const float*, float*, int32_t);
HLIB_BUF_BOTH_FORMS(hlib_buf_SetAdd, float, float*, int32_t);
HLIB_BUF_BOTH_FORMS(hlib_buf_SetAdd, const float*, float*, int32_t);
HLIB_BUF_BOTH_FORMS(hlib_buf_WrpRep, const float*, float*, int32_t);
HLIB_BUF_BOTH_FORMS(hlib_buf_WrpRep, const float*, const float*, float*, int32_t);
HLIB_BUF_BOTH_FORMS(hlib_buf_ItpIdx, const float*, float, float*, float*, int32_t);
HLIB_BUF_BOTH_FORMS(hlib_buf_ItpRep, const float*, const float*, const float*, float*, int32_t);
HLIB_BUF_BOTH_FORMS(hlib_buf_AbsRep, const float*, float*, int32_t);
HLIB_BUF_BOTH_FORMS(hlib_buf_AbsRep, const float*, float, float*, int32_t);
