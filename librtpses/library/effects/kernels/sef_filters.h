#pragma once

#include <cstdint>

/*
 * Filter and delay primitives from which the effect kernels are assembled. Each is owned by value by
 * its kernel, whose coefficient handler calls the setters (or writes the same fields) with values
 * already scaled to floats. Processing takes input and output arrays and a signed count: a count of 0
 * or less changes nothing, and input and output may be the same array. `Reset` clears the signal
 * history and keeps the coefficients. Scalar, allocation-free; no locks: the owner serialises calls.
 * Process names say which family uses them: Tkm talk modulator, Wah wah, DFlt dynamic filter, MCmp
 * multiband compressor, LPF a plain low-pass.
 */
namespace heff::dmi::up::sef {

/** Direct form I: y = A0·x + A1·x1 + A2·x2 + B1·y1 + B2·y2. */
class IirD1M {
public:
    virtual ~IirD1M() = default;
    virtual void Reset();
    virtual void SetA0(float v) { A0 = v; }
    virtual void SetA1(float v) { A1 = v; }
    virtual void SetA2(float v) { A2 = v; }
    virtual void SetB1(float v) { B1 = v; }
    virtual void SetB2(float v) { B2 = v; }
    /** First order: y = A0·x + A1·x1 + B1·y1. */
    virtual void Process1(const float* in, float* out, int32_t n);
    virtual void Process2(const float* in, float* out, int32_t n);

    float A0 = 0.0f, A1 = 0.0f, A2 = 0.0f, B1 = 0.0f, B2 = 0.0f;
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
};

/** Direct form II: w = A0·x + A3·w1 + A4·w2; y = w + A1·w1 + A2·w2. */
class IirD2M {
public:
    virtual ~IirD2M() = default;
    virtual void Reset();
    virtual void SetA0(float v) { A0 = v; }
    virtual void SetA1(float v) { A1 = v; }
    virtual void SetA2(float v) { A2 = v; }
    virtual void SetA3(float v) { A3 = v; }
    virtual void SetA4(float v) { A4 = v; }
    virtual void Process2(const float* in, float* out, int32_t n);

    float A0 = 0.0f, A1 = 0.0f, A2 = 0.0f, A3 = 0.0f, A4 = 0.0f;
    float w1 = 0.0f, w2 = 0.0f;
};

/** Two-tap smoothing: y = x + NTC·(x1 - x) (NTC 0.5 averages successive inputs). */
class FltNtcM {
public:
    virtual ~FltNtcM() = default;
    virtual void Reset();
    virtual void SetNTC(float v) { NTC = v; }
    virtual void Process(const float* in, float* out, int32_t n);

    float NTC = 0.0f;
    float x1 = 0.0f;
};

/** One pole: y = y + K·(x - y). */
class Dcf1M {
public:
    virtual ~Dcf1M() = default;
    virtual void Reset();
    virtual void SetK(float v) { K = v; }
    virtual void ProcessLPF(const float* in, float* out, int32_t n);
    /** low = the state before the sample, high = x - low: a band split whose low band lags one sample. */
    virtual void ProcessMCmp(const float* in, float* high, float* low, int32_t n);

    float K = 1.0f;
    float y = 0.0f;
};

/**
 * A coefficient smoother: each sample current += IR·(target - current), added to the buffer. While IR
 * is exactly 1.0 a new target takes effect at once.
 */
class DcfItp {
public:
    virtual ~DcfItp() = default;
    virtual void SetCoef(float v);
    virtual void SetIR(float v);
    virtual void ProcessAdd(float* buf, int32_t n);

    float target = 0.0f;
    float IR = 1.0f;
    float current = 0.0f;
    bool immediate = true;
};

/**
 * Chamberlin state-variable section whose coefficients glide toward K, Q and B by the one-pole rule
 * v += IR·(set - v) each sample; `Reset` clears the glide too, so processing after it starts from zero
 * coefficients.
 */
class Dcf2M {
public:
    virtual ~Dcf2M() = default;
    virtual void Reset();
    virtual void SetK(float v) { K = v; }
    virtual void SetQ(float v) { Q = v; }
    virtual void SetB(float v) { B = v; }
    virtual void SetIR(float v) { IR = v; }
    virtual void ProcessTkm(const float* in, float* out, int32_t n);
    /** Band-pass with a frequency coefficient per sample in c. */
    virtual void ProcessWah(const float* in, const float* c, float* out, int32_t n);

    float K = 0.0f, Q = 0.0f, B = 0.0f, IR = 1.0f;
    float s1 = 0.0f, s2 = 0.0f, k = 0.0f, q = 0.0f, b = 0.0f;
};

/** A state-variable section and two one-pole low-passes with per-sample coefficients; every output lags
 *  the input by one sample. */
class Dcf4M {
public:
    virtual ~Dcf4M() = default;
    virtual void Reset();
    virtual void ProcessDFlt(const float* in, const float* c1, const float* c2, const float* c3, float* out0,
                             float* out1, float* out2, float* out3, float* out4, float* out5, int32_t n);

    float o4 = 0.0f, o3 = 0.0f, lp = 0.0f, hp = 0.0f, bp = 0.0f, u = 0.0f;
};

/** The isolator's band split: two trapezoidal integrators, outA the high band, outB the low band. */
class FltIsoM {
public:
    virtual ~FltIsoM() = default;
    virtual void Reset();
    virtual void SetDV(float v) { DV = v; }
    virtual void SetTX0(float v) { TX0 = v; }
    virtual void SetTX1(float v) { TX1 = v; }
    virtual void SetTX2(float v) { TX2 = v; }
    virtual void SetK(float v) { K = v; }
    virtual void SetC(float v) { C = v; }
    virtual void Process(const float* in, float* outA, float* outB, int32_t n);

    float DV = 0.0f, TX0 = 0.0f, TX1 = 0.0f, TX2 = 0.0f, K = 0.0f, C = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;
};

/**
 * A short multi-tap delay with a filtered feedback path over memory its owner keeps (not owned; it
 * must outlive the object). Addresses are sample offsets from the write position, which steps back by
 * one per sample, so a positive offset reaches older samples and a read at the write offset returns the
 * sample written one buffer length earlier. Each sample: out1..out3 = M(RA1..RA3); r = M(RA0);
 * y = A0·r + A1·x1 + B1·y1; M(WA) = x + FB·y held to -1.0 ... 32767/32768; all reads come before the
 * write.
 */
class DlyMini {
public:
    /** The length should be a power of two; any other is used as the largest power of two below it. A
     *  null buffer or a length of 0 gives a delay without memory, which outputs silence. */
    DlyMini(float* memory, uint32_t length);
    virtual ~DlyMini() = default;
    /** Write position and filter history to 0. */
    virtual void Reset();
    virtual void SetFB(float v) { FB = v; }
    virtual void SetA0(float v) { A0 = v; }
    virtual void SetA1(float v) { A1 = v; }
    virtual void SetB1(float v) { B1 = v; }
    virtual void SetWA(int32_t v) { WA = v; }
    virtual void SetRA0(int32_t v) { RA0 = v; }
    virtual void SetRA1(int32_t v) { RA1 = v; }
    virtual void SetRA2(int32_t v) { RA2 = v; }
    virtual void SetRA3(int32_t v) { RA3 = v; }
    virtual void Process(const float* in, float* out1, float* out2, float* out3, int32_t n);

    float* buffer;
    uint32_t mask;
    uint32_t position = 0;
    float FB = 0.0f, A0 = 0.0f, A1 = 0.0f, B1 = 0.0f;
    int32_t WA = 0, RA0 = 0, RA1 = 0, RA2 = 0, RA3 = 0;
    float x1 = 0.0f, y1 = 0.0f;

private:
    float& At(int32_t offset) const { return buffer[(static_cast<uint32_t>(offset) + position) & mask]; }
};

/**
 * Left/right pairs: a kernel keeps one member and runs its two sections separately; `Reset` clears both.
 * The families that own them set each side through its section.
 */
template <class Section>
struct StereoPair {
    void Reset() {
        l.Reset();
        r.Reset();
    }
    Section l;
    Section r;
};

using IirD1S = StereoPair<IirD1M>;
using IirD2S = StereoPair<IirD2M>;
using Dcf1S = StereoPair<Dcf1M>;
using Dcf2S = StereoPair<Dcf2M>;
using FltIsoS = StereoPair<FltIsoM>;

/** The high-cut pair, with a setter per side. */
struct FltNtcS : StereoPair<FltNtcM> {
    void SetNTCL(float v) { l.SetNTC(v); }
    void SetNTCR(float v) { r.SetNTC(v); }
};

}  // namespace heff::dmi::up::sef
