/*
 * Shapes and measures signals: clipping chains, a two-input gain stage and envelope followers.
 * Stages without memory are templates that run on four samples at a time or on one. Recursive
 * stages, whose next sample depends on the last, run one sample at a time. The vector classes
 * therefore process the whole groups of four first and pass the remaining samples to the scalar
 * class, which continues from the same state. Groups read their coefficients from m_v and the rest
 * from the scalar fields, so both copies must hold the same values.
 */
#include "sef_nonlinear.h"

#include "sef_saturation.h"

#include <hlib_buf.h>

namespace heff::dmi::up::sef {

using hlib::F1;
using hlib::V4;

namespace {

// Each stage is written once for both lane types; the scalar and vector forms differ only in L.

template <class L>
inline L Clip30Sample(L x, const Clip30Lanes<L>& c) {
    // Every gain is held before the next one applies, so the factors can't be merged. For x 0.9,
    // UP0 2 and UP1 0.5 the first hold cuts 1.8 to just under 1.0 and the second gain leaves about
    // 0.5, where a single gain of 1.0 would leave 0.9.
    const L c0 = Saturate(Saturate(Saturate(x * c.UP0) * c.UP1) * c.SC0);
    const L c1 = Saturate(c0 * c.SC1);
    const L c2 = Saturate(c1 * c.SC2);
    const L c3 = Saturate(c2 * c.SC3);
    const L c4 = Saturate(c3 * c.SC4);
    // The weighted sum is held; the output level DWN applied after it is not.
    return Saturate(c.MX0 * c0 + c.MX1 * c1 + c.MX2 * c2 + c.MX3 * c3 + c.MX4 * c4) * c.DWN;
}

template <class L>
inline L ClipVLIn(L x, const ClipVLLanes<L>& c) {
    return Saturate(x * c.OVDR1);
}

template <class L>
inline L ClipVLOut(L x, const ClipVLLanes<L>& c) {
    const L u = Saturate(Saturate(x * c.OVDR2) * c.SHF + c.OFST);
    const L u2 = u * u;
    // A cubic in the scaled and shifted sample. Its terms are held once as a sum, so a large term
    // may still be cancelled by another.
    const L w = Saturate(c.AA2 * (u2 * u) + c.BB2 * u2 + c.CC2 * u);
    return Saturate(w * c.OUTG);
}

template <class L>
inline L Gain30Sample(L a, L b, const Gain30Lanes<L>& c) {
    // Works out to DL·a + CL·a·b + EL·a²·b. For a and b of 0.5 with all three coefficients 1.0
    // that is 0.5 + 0.25 + 0.125 = 0.875.
    const L p = b * a;
    return Saturate(c.DL * a + c.EL * a * p + c.CL * p);
}

template <class L>
inline L EnvDynaIn(L left, L right, const EnvDynaLanes<L>& c) {
    // The louder weighted side sets the level; the sides are not summed.
    return hlib::Max(Top(hlib::Abs(c.CL * left)), Top(hlib::Abs(c.CR * right)));
}

template <class L>
inline L EnvDynaGate(L x, const EnvDynaLanes<L>& c) {
    // A hard gate: the level goes through whole or is replaced by ZERO, with no slope between.
    return hlib::SelectGreater(x, c.THSH, x, c.ZERO);
}

template <class L>
inline L EnvDynaOut(L x, const EnvDynaLanes<L>& c) {
    // Floors at zero both before and after the offset, so a negative LOFT can't make the level
    // negative.
    const L a = Top(NotBelowZero(Top(NotBelowZero(c.ONE_0 * x)) + c.LOFT));
    // OutL is the floor of this second curve, which is a straight line in a; DIR0 and DIR1 then
    // weight the two curves.
    const L b = Top(hlib::Max(c.OutL, c.OutC * a + c.ONE_1));
    return Saturate(c.DIR0 * a + c.DIR1 * b);
}

/** out[i] = stage(in[i]) with lanes L: four at a time over whole groups only (V4), or every sample (F1). */
template <class L, class Stage>
inline void RunStage(const float* in, float* out, int32_t n, Stage stage) {
    // Each lane is loaded before it is stored, which lets the stages below run in place on out.
    hlib::ForEachLane<L>(n, [&](int32_t i) { hlib::Store(out + i, stage(L::Load(in + i))); });
}

template <class L, class Stage>
inline void RunStage2(const float* a, const float* b, float* out, int32_t n, Stage stage) {
    hlib::ForEachLane<L>(n, [&](int32_t i) { hlib::Store(out + i, stage(L::Load(a + i), L::Load(b + i))); });
}

/** A value as a signed 32-bit fraction with its low 16 bits cleared: 16 significant bits. */
float KeepSixteenBits(float v) {
    const int32_t fixed = hlib::TruncToInt(F1{v * 2147483648.0f}).v;
    // Clearing low bits of a two's complement number rounds down, not toward zero: a positive
    // value below 1/32768 becomes 0, while a tiny negative one becomes -1/32768.
    const auto reduced = static_cast<int32_t>(static_cast<uint32_t>(fixed) & 0xFFFF0000u);
    return static_cast<float>(reduced) * (1.0f / 2147483648.0f);
}

/** The square as a 31-bit fraction truncated toward zero; 1.0 squared gives the largest fraction. */
float SquareTruncated(float u) {
    constexpr int32_t kLargest = 2147483647;
    const float scaled = u * u * 2147483648.0f;
    // The limit is tested before the conversion because 2147483648 does not fit a signed 32-bit
    // integer. A float square of 1/256 or more is already a whole number of steps, so truncation
    // changes the result only for u within 1/16 of zero.
    const int32_t fixed = scaled >= 2147483648.0f ? kLargest : hlib::TruncToInt(F1{scaled}).v;
    return static_cast<float>(fixed) * (1.0f / 2147483648.0f);
}

}  // namespace

void Clip30Cpp::Process(const float* in, float* out, int32_t n) {
    // The values are matched to the lane fields by position, so this order must follow the
    // declaration of Clip30Lanes.
    const Clip30Lanes<F1> c{{UP0}, {UP1}, {SC0}, {SC1}, {SC2}, {SC3}, {SC4},
                            {MX0}, {MX1}, {MX2}, {MX3}, {MX4}, {DWN}};
    RunStage<F1>(in, out, n, [&](F1 x) { return Clip30Sample(x, c); });
}

// Writes whole groups only: when n is not a multiple of four, the last one to three samples of out
// stay untouched.
void Clip30::ProcessVector(const float* in, float* out, int32_t n) {
    RunStage<V4>(in, out, n, [&](V4 x) { return Clip30Sample(x, m_v); });
}

void Clip30::Process(const float* in, float* out, int32_t n) {
    // For n 10 the vector form takes 8 samples and the scalar form the last 2.
    const int32_t whole = hlib::WholeGroups(n);
    ProcessVector(in, out, whole);
    Clip30Cpp::Process(in + whole, out + whole, n - whole);
}

// Filled by position, like the lanes in Clip30Cpp::Process. It is built anew for each call, so a
// changed coefficient counts from the next block.
ClipVLLanes<F1> ClipVLCpp::OneLane() const {
    return {{OVDR1}, {OVDR2}, {OUTG}, {SHF}, {OFST}, {AA2}, {BB2}, {CC2}};
}

void ClipVLCpp::ProcessIn(const float* in, float* out, int32_t n) const {
    const ClipVLLanes<F1> c = OneLane();
    RunStage<F1>(in, out, n, [&](F1 x) { return ClipVLIn(x, c); });
}

void ClipVLCpp::ProcessOut(const float* in, float* out, int32_t n) const {
    const ClipVLLanes<F1> c = OneLane();
    RunStage<F1>(in, out, n, [&](F1 x) { return ClipVLOut(x, c); });
}

template <bool kTruncated>
void ClipVLCpp::ProcessMain(const float* in, float* out, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const float x = in[i];
        const float u = Saturate(F1{SQOFST + x}).v;
        const float s = kTruncated ? SquareTruncated(u) : Saturate(F1{u * u}).v;
        // h follows the square as a one-pole low-pass and is updated first, so s - h below removes
        // the slowly moving part of the square, including the constant level that squaring adds.
        h = Saturate(F1{HPFC_1 * h + HPFC_0 * s}).v;
        out[i] = Saturate(F1{SQMIX_1 * x + SQMIX_0 * (s - h)}).v;
    }
}

void ClipVLCpp::ProcessMainAsim(const float* in, float* out, int32_t n) {
    ProcessMain<true>(in, out, n);
}

void ClipVLCpp::ProcessMainVdst(const float* in, float* out, int32_t n) {
    ProcessMain<false>(in, out, n);
}

// After the first stage only out is read, so in may be the same array.
void ClipVLCpp::ProcessAsim(const float* in, float* out, int32_t n) {
    ProcessIn(in, out, n);
    ProcessMainAsim(out, out, n);
    ProcessOut(out, out, n);
}

void ClipVLCpp::ProcessVdst(const float* in, float* out, int32_t n) {
    ProcessIn(in, out, n);
    ProcessMainVdst(out, out, n);
    ProcessOut(out, out, n);
}

void ClipVL::ProcessVectorIn(const float* in, float* out, int32_t n) const {
    RunStage<V4>(in, out, n, [&](V4 x) { return ClipVLIn(x, m_v); });
}

void ClipVL::ProcessVectorOut(const float* in, float* out, int32_t n) const {
    RunStage<V4>(in, out, n, [&](V4 x) { return ClipVLOut(x, m_v); });
}

void ClipVL::ProcessAsim(const float* in, float* out, int32_t n) {
    const int32_t whole = hlib::WholeGroups(n);
    ProcessVectorIn(in, out, whole);
    // The middle stage is recursive through h and stays scalar even for whole groups. It has to
    // finish here before the tail below starts, since the tail continues from the h it leaves.
    ProcessMainAsim(out, out, whole);
    ProcessVectorOut(out, out, whole);
    // The class name is needed: a plain ProcessAsim would call this method again.
    ClipVLCpp::ProcessAsim(in + whole, out + whole, n - whole);
}

void ClipVL::ProcessVdst(const float* in, float* out, int32_t n) {
    const int32_t whole = hlib::WholeGroups(n);
    ProcessVectorIn(in, out, whole);
    ProcessMainVdst(out, out, whole);
    ProcessVectorOut(out, out, whole);
    ClipVLCpp::ProcessVdst(in + whole, out + whole, n - whole);
}

void Gain30Cpp::Process(const float* a, const float* b, float* out, int32_t n) {
    const Gain30Lanes<F1> c{{DL}, {EL}, {CL}};
    RunStage2<F1>(a, b, out, n, [&](F1 x, F1 y) { return Gain30Sample(x, y, c); });
}

void Gain30::ProcessVector(const float* a, const float* b, float* out, int32_t n) {
    RunStage2<V4>(a, b, out, n, [&](V4 x, V4 y) { return Gain30Sample(x, y, m_v); });
}

void Gain30::Process(const float* a, const float* b, float* out, int32_t n) {
    const int32_t whole = hlib::WholeGroups(n);
    ProcessVector(a, b, out, whole);
    Gain30Cpp::Process(a + whole, b + whole, out + whole, n - whole);
}

// Two linked peak followers; returns the number of samples written, 0 for an empty block.
int32_t Env30::Process(const float* in, float* out, int32_t n) {
    if (n <= 0) {
        return 0;
    }
    hlib_buf_AbsRep(in, s_fOVmax, out, n);
    for (int32_t i = 0; i < n; ++i) {
        const F1 x{out[i]};
        // Adding back the part by which the decayed value exceeds x amounts to the larger of the
        // two. With e1 0.8, RL 0.5 and x 0.1 this gives 0.1 + 0.3 = 0.4.
        e1 = Top(x + Top(NotBelowZero(F1{RL * e1} - x))).v;
        // Uses the e1 just updated, so the second follower is fed by the first while still rising
        // at once with x.
        e2 = Top(x + Top(NotBelowZero(F1{AD * e1 + RLD * e2} - x))).v;
        out[i] = e2;
    }
    return n;
}

// Chooses which factor of the envelope step is cut to 16 bits in ProcessMain: the error when on,
// the coefficient when off. The other factor enters at full precision.
void EnvDynaCpp::SetSW(bool on) {
    SW0 = on ? 1.0f : 0.0f;
    SW1 = on ? 0.0f : 1.0f;
    SW2 = on ? 0.0f : 1.0f;
    SW3 = on ? 1.0f : 0.0f;
}

EnvDynaLanes<F1> EnvDynaCpp::OneLane() const {
    return {{CL}, {CR}, {THSH}, {ZERO}, {ONE_0}, {ONE_1}, {LOFT}, {DIR0}, {DIR1}, {OutC}, {OutL}};
}

void EnvDynaCpp::ProcessIn(const float* left, const float* right, float* out, int32_t n) const {
    const EnvDynaLanes<F1> c = OneLane();
    RunStage2<F1>(left, right, out, n, [&](F1 l, F1 r) { return EnvDynaIn(l, r, c); });
}

void EnvDynaCpp::ProcessTh(const float* in, float* out, int32_t n) const {
    const EnvDynaLanes<F1> c = OneLane();
    RunStage<F1>(in, out, n, [&](F1 x) { return EnvDynaGate(x, c); });
}

void EnvDynaCpp::ProcessOut(const float* in, float* out, int32_t n) const {
    const EnvDynaLanes<F1> c = OneLane();
    RunStage<F1>(in, out, n, [&](F1 x) { return EnvDynaOut(x, c); });
}

void EnvDynaCpp::ProcessMain(const float* in, float* out, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        // The sign of this error picks attack or release; exactly 0 counts as attack.
        const float e = Saturate(F1{TS_1 * in[i] - TS_0 * y}).v;
        float c;
        if (e < 0.0f) {
            // Falling: the release coefficient grows by GR every sample until the envelope rises.
            z = Saturate(F1{GR * z}).v;
            // z has already grown once here: from RT 0.5 with GR 1.1, the first falling sample
            // uses RR·0.55 and the second RR·0.605.
            c = Saturate(F1{RR * z}).v;
        } else {
            // Restarts the release, so growth from an earlier fall does not carry over to the next
            // one.
            z = Saturate(F1{RT}).v;
            c = Saturate(F1{AT}).v;
        }
        // With the switches as SetSW leaves them, one term is zero here and the other term is zero
        // in the next line, so the step is always e times c.
        const float m = KeepSixteenBits(SW0 * e + SW1 * c);
        y = Saturate(F1{y + m * (SW2 * e + SW3 * c)}).v;
        out[i] = y;
    }
}

// The gate comes before the smoothing, so a level that drops below the threshold lets the envelope
// release instead of cutting it off.
void EnvDynaCpp::ProcessDFlg(const float* left, const float* right, float* out, int32_t n) {
    ProcessIn(left, right, out, n);
    ProcessTh(out, out, n);
    ProcessMain(out, out, n);
    ProcessOut(out, out, n);
}

// Leaves the smoothed envelope itself in out, with neither gate nor output curve.
void EnvDynaCpp::ProcessMCmp(const float* left, const float* right, float* out, int32_t n) {
    ProcessIn(left, right, out, n);
    ProcessMain(out, out, n);
}

// Takes one signal, so the stage that picks the louder side is replaced by a plain rectifier.
void EnvDynaCpp::ProcessTkm(const float* in, float* out, int32_t n) {
    hlib_buf_AbsRep(in, s_fOVmax, out, n);
    ProcessMain(out, out, n);
}

EnvDyna::EnvDyna() {
    // Copies the initial scalar value to all four lanes, so groups and tail agree before a setter
    // has run.
    m_v.OutC = V4::Splat(OutC);
}

void EnvDyna::ProcessVectorIn(const float* left, const float* right, float* out, int32_t n) const {
    RunStage2<V4>(left, right, out, n, [&](V4 l, V4 r) { return EnvDynaIn(l, r, m_v); });
}

void EnvDyna::ProcessVectorTh(const float* in, float* out, int32_t n) const {
    RunStage<V4>(in, out, n, [&](V4 x) { return EnvDynaGate(x, m_v); });
}

void EnvDyna::ProcessVectorOut(const float* in, float* out, int32_t n) const {
    RunStage<V4>(in, out, n, [&](V4 x) { return EnvDynaOut(x, m_v); });
}

void EnvDyna::ProcessDFlg(const float* left, const float* right, float* out, int32_t n) {
    const int32_t whole = hlib::WholeGroups(n);
    ProcessVectorIn(left, right, out, whole);
    ProcessVectorTh(out, out, whole);
    // Advances y and z over the whole groups; the scalar call below picks them up for the tail, so
    // the two parts can't change places.
    ProcessMain(out, out, whole);
    ProcessVectorOut(out, out, whole);
    EnvDynaCpp::ProcessDFlg(left + whole, right + whole, out + whole, n - whole);
}

void EnvDyna::ProcessMCmp(const float* left, const float* right, float* out, int32_t n) {
    const int32_t whole = hlib::WholeGroups(n);
    ProcessVectorIn(left, right, out, whole);
    ProcessMain(out, out, whole);
    EnvDynaCpp::ProcessMCmp(left + whole, right + whole, out + whole, n - whole);
}

void EnvDyna::ProcessTkm(const float* in, float* out, int32_t n) {
    const int32_t whole = hlib::WholeGroups(n);
    // Only the rectifier works on a block at once here; the envelope in ProcessMain still goes
    // sample by sample.
    hlib_buf_AbsRep(in, s_fOVmax, out, whole);
    ProcessMain(out, out, whole);
    EnvDynaCpp::ProcessTkm(in + whole, out + whole, n - whole);
}

}  // namespace heff::dmi::up::sef
