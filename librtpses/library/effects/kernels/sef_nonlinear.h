#pragma once

#include <hlib_lanes.h>

#include <cstdint>

/*
 * The nonlinear primitives of the effect families' kernels: a multi-stage clipper, a waveshaper with an
 * even-harmonic path, a signal-dependent gain and two envelope followers. They reproduce the emulated
 * processor's saturating arithmetic (see sef_saturation.h). Each comes in a scalar form (name ending in
 * Cpp, and Env30) and, apart from Env30, a vector form derived from it that keeps a four-lane copy of
 * every field its vector stages read (its setters write both), runs the stateless stages four samples
 * at a time over the largest multiple of four of the count, the recursive stages with the scalar code,
 * and the remaining one to three samples through the scalar entry point of the same name: both forms
 * give the same samples. The vector-only routines (ProcessVector...) touch the largest multiple of four
 * at or below n and nothing past it.
 *
 * Processing takes float arrays and a signed count (0 or less does nothing); in place is allowed.
 * Owned by value by a kernel; no allocation, no locks.
 */
namespace heff::dmi::up::sef {

template <class L>
struct Clip30Lanes {
    L UP0, UP1, SC0, SC1, SC2, SC3, SC4, MX0, MX1, MX2, MX3, MX4, DWN;
};

/** Gain-and-clip stages c0 ... c4 whose weighted sum approximates a smooth saturation curve. */
class Clip30Cpp {
public:
    virtual ~Clip30Cpp() = default;
    virtual void SetUP0(float v) { UP0 = v; }
    virtual void SetUP1(float v) { UP1 = v; }
    virtual void SetSC0(float v) { SC0 = v; }
    virtual void SetSC1(float v) { SC1 = v; }
    virtual void SetSC2(float v) { SC2 = v; }
    virtual void SetSC3(float v) { SC3 = v; }
    virtual void SetSC4(float v) { SC4 = v; }
    virtual void SetMX0(float v) { MX0 = v; }
    virtual void SetMX1(float v) { MX1 = v; }
    virtual void SetMX2(float v) { MX2 = v; }
    virtual void SetMX3(float v) { MX3 = v; }
    virtual void SetMX4(float v) { MX4 = v; }
    virtual void SetDWN(float v) { DWN = v; }
    virtual void Process(const float* in, float* out, int32_t n);

    float UP0 = 0.0f, UP1 = 0.0f, SC0 = 0.0f, SC1 = 0.0f, SC2 = 0.0f, SC3 = 0.0f, SC4 = 0.0f;
    float MX0 = 0.0f, MX1 = 0.0f, MX2 = 0.0f, MX3 = 0.0f, MX4 = 0.0f, DWN = 0.0f;
};

class Clip30 : public Clip30Cpp {
public:
    void SetUP0(float v) override {
        Clip30Cpp::SetUP0(v);
        m_v.UP0 = hlib::V4::Splat(v);
    }
    void SetUP1(float v) override {
        Clip30Cpp::SetUP1(v);
        m_v.UP1 = hlib::V4::Splat(v);
    }
    void SetSC0(float v) override {
        Clip30Cpp::SetSC0(v);
        m_v.SC0 = hlib::V4::Splat(v);
    }
    void SetSC1(float v) override {
        Clip30Cpp::SetSC1(v);
        m_v.SC1 = hlib::V4::Splat(v);
    }
    void SetSC2(float v) override {
        Clip30Cpp::SetSC2(v);
        m_v.SC2 = hlib::V4::Splat(v);
    }
    void SetSC3(float v) override {
        Clip30Cpp::SetSC3(v);
        m_v.SC3 = hlib::V4::Splat(v);
    }
    void SetSC4(float v) override {
        Clip30Cpp::SetSC4(v);
        m_v.SC4 = hlib::V4::Splat(v);
    }
    void SetMX0(float v) override {
        Clip30Cpp::SetMX0(v);
        m_v.MX0 = hlib::V4::Splat(v);
    }
    void SetMX1(float v) override {
        Clip30Cpp::SetMX1(v);
        m_v.MX1 = hlib::V4::Splat(v);
    }
    void SetMX2(float v) override {
        Clip30Cpp::SetMX2(v);
        m_v.MX2 = hlib::V4::Splat(v);
    }
    void SetMX3(float v) override {
        Clip30Cpp::SetMX3(v);
        m_v.MX3 = hlib::V4::Splat(v);
    }
    void SetMX4(float v) override {
        Clip30Cpp::SetMX4(v);
        m_v.MX4 = hlib::V4::Splat(v);
    }
    void SetDWN(float v) override {
        Clip30Cpp::SetDWN(v);
        m_v.DWN = hlib::V4::Splat(v);
    }
    /** The vector groups alone, over the largest multiple of four at or below n. */
    void ProcessVector(const float* in, float* out, int32_t n);
    /** The vector groups, then the scalar form over the remaining samples. */
    void Process(const float* in, float* out, int32_t n) override;

private:
    Clip30Lanes<hlib::V4> m_v{};
};

template <class L>
struct ClipVLLanes {
    L OVDR1, OVDR2, OUTG, SHF, OFST, AA2, BB2, CC2;
};

/**
 * Waveshaper: an input drive stage, a middle stage that adds the squared, offset signal minus its
 * one-pole low-passed version (even harmonics), and an output stage with a cubic curve.
 */
class ClipVLCpp {
public:
    virtual ~ClipVLCpp() = default;
    virtual void Reset() { h = 0.0f; }
    virtual void SetOVDR1(float v) { OVDR1 = v; }
    virtual void SetOVDR2(float v) { OVDR2 = v; }
    virtual void SetOUTG(float v) { OUTG = v; }
    virtual void SetSQOFST(float v) { SQOFST = v; }
    virtual void SetHPFC_0(float v) { HPFC_0 = v; }
    /** Stores 1 - v. */
    virtual void SetHPFC_1(float v) { HPFC_1 = 1.0f - v; }
    virtual void SetSQMIX_0(float v) { SQMIX_0 = v; }
    /** Stores 1 - v. */
    virtual void SetSQMIX_1(float v) { SQMIX_1 = 1.0f - v; }
    virtual void SetSHF(float v) { SHF = v; }
    virtual void SetOFST(float v) { OFST = v; }
    virtual void SetAA2(float v) { AA2 = v; }
    virtual void SetBB2(float v) { BB2 = v; }
    virtual void SetCC2(float v) { CC2 = v; }
    /** In stage, ProcessMainAsim in place, out stage in place. */
    virtual void ProcessAsim(const float* in, float* out, int32_t n);
    /** In stage, ProcessMainVdst in place, out stage in place. */
    virtual void ProcessVdst(const float* in, float* out, int32_t n);
    /** The middle stage with the square truncated to a 31-bit fraction (1.0 squared gives the largest). */
    virtual void ProcessMainAsim(const float* in, float* out, int32_t n);
    /** The middle stage with the square saturated. */
    virtual void ProcessMainVdst(const float* in, float* out, int32_t n);

    /** out = clamp(x·OVDR1). */
    void ProcessIn(const float* in, float* out, int32_t n) const;
    /** u = clamp(clamp(x·OVDR2)·SHF + OFST); out = clamp(clamp(AA2·u³ + BB2·u² + CC2·u)·OUTG). */
    void ProcessOut(const float* in, float* out, int32_t n) const;

    float OVDR1 = 0.0f, OVDR2 = 0.0f, OUTG = 0.0f, SQOFST = 0.0f, HPFC_0 = 0.0f, HPFC_1 = 0.0f;
    float SQMIX_0 = 0.0f, SQMIX_1 = 0.0f, SHF = 0.0f, OFST = 0.0f, AA2 = 0.0f, BB2 = 0.0f, CC2 = 0.0f;
    float h = 0.0f;

protected:
    ClipVLLanes<hlib::F1> OneLane() const;

private:
    template <bool kTruncated>
    void ProcessMain(const float* in, float* out, int32_t n);
};

class ClipVL : public ClipVLCpp {
public:
    void SetOVDR1(float v) override {
        ClipVLCpp::SetOVDR1(v);
        m_v.OVDR1 = hlib::V4::Splat(v);
    }
    void SetOVDR2(float v) override {
        ClipVLCpp::SetOVDR2(v);
        m_v.OVDR2 = hlib::V4::Splat(v);
    }
    void SetOUTG(float v) override {
        ClipVLCpp::SetOUTG(v);
        m_v.OUTG = hlib::V4::Splat(v);
    }
    void SetSHF(float v) override {
        ClipVLCpp::SetSHF(v);
        m_v.SHF = hlib::V4::Splat(v);
    }
    void SetOFST(float v) override {
        ClipVLCpp::SetOFST(v);
        m_v.OFST = hlib::V4::Splat(v);
    }
    void SetAA2(float v) override {
        ClipVLCpp::SetAA2(v);
        m_v.AA2 = hlib::V4::Splat(v);
    }
    void SetBB2(float v) override {
        ClipVLCpp::SetBB2(v);
        m_v.BB2 = hlib::V4::Splat(v);
    }
    void SetCC2(float v) override {
        ClipVLCpp::SetCC2(v);
        m_v.CC2 = hlib::V4::Splat(v);
    }
    void ProcessAsim(const float* in, float* out, int32_t n) override;
    void ProcessVdst(const float* in, float* out, int32_t n) override;
    void ProcessVectorIn(const float* in, float* out, int32_t n) const;
    void ProcessVectorOut(const float* in, float* out, int32_t n) const;

private:
    ClipVLLanes<hlib::V4> m_v{};
};

/** out = clamp(DL·a + EL·a·p + CL·p) with p = b·a. */
class Gain30Cpp {
public:
    virtual ~Gain30Cpp() = default;
    virtual void SetDL(float v) { DL = v; }
    virtual void SetEL(float v) { EL = v; }
    virtual void SetCL(float v) { CL = v; }
    virtual void Process(const float* a, const float* b, float* out, int32_t n);

    float DL = 0.0f, EL = 0.0f, CL = 0.0f;
};

template <class L>
struct Gain30Lanes {
    L DL, EL, CL;
};

class Gain30 : public Gain30Cpp {
public:
    void SetDL(float v) override {
        Gain30Cpp::SetDL(v);
        m_v.DL = hlib::V4::Splat(v);
    }
    void SetEL(float v) override {
        Gain30Cpp::SetEL(v);
        m_v.EL = hlib::V4::Splat(v);
    }
    void SetCL(float v) override {
        Gain30Cpp::SetCL(v);
        m_v.CL = hlib::V4::Splat(v);
    }
    void ProcessVector(const float* a, const float* b, float* out, int32_t n);
    /** The vector groups over the multiple of four m, then the scalar form with all arrays advanced by m. */
    void Process(const float* a, const float* b, float* out, int32_t n) override;

private:
    Gain30Lanes<hlib::V4> m_v{};
};

/** A peak hold with exponential release (RL) followed by a smoothing stage that never falls below the
 *  input. Scalar only. */
class Env30 {
public:
    virtual ~Env30() = default;
    virtual void Reset() { e1 = e2 = 0.0f; }
    virtual void SetRL(float v) { RL = v; }
    virtual void SetRLD(float v) { RLD = v; }
    virtual void SetAD(float v) { AD = v; }
    /** Returns the number of samples processed (0 for a count of 0 or less). */
    virtual int32_t Process(const float* in, float* out, int32_t n);

    float RL = 0.0f, RLD = 0.0f, AD = 0.0f;
    float e1 = 0.0f, e2 = 0.0f;
};

template <class L>
struct EnvDynaLanes {
    L CL, CR, THSH, ZERO, ONE_0, ONE_1, LOFT, DIR0, DIR1, OutC, OutL;
};

/**
 * Attack/release envelope follower with gate and output shaping. The in stage takes the larger of the
 * two weighted, rectified channels; the gate replaces a value not above THSH by ZERO; the main stage
 * moves the envelope y by the attack coefficient while rising and by a release coefficient that grows
 * by GR per falling sample; the out stage offsets the envelope and mixes it with its inverse.
 */
class EnvDynaCpp {
public:
    virtual ~EnvDynaCpp() = default;
    virtual void Reset() { y = z = 0.0f; }
    virtual void SetCL(float v) { CL = v; }
    virtual void SetCR(float v) { CR = v; }
    virtual void SetTHSH(float v) { THSH = v; }
    virtual void SetZERO(float v) { ZERO = v; }
    virtual void SetTS_0(float v) { TS_0 = v; }
    virtual void SetTS_1(float v) { TS_1 = v; }
    virtual void SetAT(float v) { AT = v; }
    virtual void SetRR(float v) { RR = v; }
    virtual void SetRT(float v) { RT = v; }
    /** Stores v + 1. */
    virtual void SetGR(float v) { GR = v + 1.0f; }
    /** On: SW0 ... SW3 = 1, 0, 0, 1 (y moves by the reduced e times c); off: 0, 1, 1, 0. */
    virtual void SetSW(bool on);
    virtual void SetONE_0(float v) { ONE_0 = v; }
    virtual void SetONE_1(float v) { ONE_1 = v; }
    virtual void SetLOFT(float v) { LOFT = v; }
    virtual void SetDIR0(float v) { DIR0 = v; }
    virtual void SetDIR1(float v) { DIR1 = v; }
    virtual void SetOutC(float v) { OutC = v; }
    virtual void SetOutL(float v) { OutL = v; }
    /** In stage, gate, main stage, out stage. */
    virtual void ProcessDFlg(const float* left, const float* right, float* out, int32_t n);
    /** In stage, main stage. */
    virtual void ProcessMCmp(const float* left, const float* right, float* out, int32_t n);
    /** out = min(abs(in), s_fOVmax), then the main stage. */
    virtual void ProcessTkm(const float* in, float* out, int32_t n);

    void ProcessIn(const float* left, const float* right, float* out, int32_t n) const;
    void ProcessTh(const float* in, float* out, int32_t n) const;
    void ProcessMain(const float* in, float* out, int32_t n);
    void ProcessOut(const float* in, float* out, int32_t n) const;

    float CL = 0.0f, CR = 0.0f, THSH = 0.0f, ZERO = 0.0f, TS_0 = 0.0f, TS_1 = 0.0f;
    float AT = 0.0f, RR = 0.0f, RT = 0.0f, GR = 0.0f;
    float SW0 = 1.0f, SW1 = 0.0f, SW2 = 0.0f, SW3 = 1.0f;
    float ONE_0 = 0.0f, ONE_1 = 0.0f, LOFT = 0.0f, DIR0 = 0.0f, DIR1 = 0.0f, OutC = -1.0f, OutL = 0.0f;
    float y = 0.0f, z = 0.0f;

protected:
    EnvDynaLanes<hlib::F1> OneLane() const;
};

class EnvDyna : public EnvDynaCpp {
public:
    EnvDyna();
    void SetCL(float v) override {
        EnvDynaCpp::SetCL(v);
        m_v.CL = hlib::V4::Splat(v);
    }
    void SetCR(float v) override {
        EnvDynaCpp::SetCR(v);
        m_v.CR = hlib::V4::Splat(v);
    }
    void SetTHSH(float v) override {
        EnvDynaCpp::SetTHSH(v);
        m_v.THSH = hlib::V4::Splat(v);
    }
    void SetZERO(float v) override {
        EnvDynaCpp::SetZERO(v);
        m_v.ZERO = hlib::V4::Splat(v);
    }
    void SetONE_0(float v) override {
        EnvDynaCpp::SetONE_0(v);
        m_v.ONE_0 = hlib::V4::Splat(v);
    }
    void SetONE_1(float v) override {
        EnvDynaCpp::SetONE_1(v);
        m_v.ONE_1 = hlib::V4::Splat(v);
    }
    void SetLOFT(float v) override {
        EnvDynaCpp::SetLOFT(v);
        m_v.LOFT = hlib::V4::Splat(v);
    }
    void SetDIR0(float v) override {
        EnvDynaCpp::SetDIR0(v);
        m_v.DIR0 = hlib::V4::Splat(v);
    }
    void SetDIR1(float v) override {
        EnvDynaCpp::SetDIR1(v);
        m_v.DIR1 = hlib::V4::Splat(v);
    }
    void SetOutC(float v) override {
        EnvDynaCpp::SetOutC(v);
        m_v.OutC = hlib::V4::Splat(v);
    }
    void SetOutL(float v) override {
        EnvDynaCpp::SetOutL(v);
        m_v.OutL = hlib::V4::Splat(v);
    }
    void ProcessDFlg(const float* left, const float* right, float* out, int32_t n) override;
    void ProcessMCmp(const float* left, const float* right, float* out, int32_t n) override;
    void ProcessTkm(const float* in, float* out, int32_t n) override;
    void ProcessVectorIn(const float* left, const float* right, float* out, int32_t n) const;
    void ProcessVectorTh(const float* in, float* out, int32_t n) const;
    void ProcessVectorOut(const float* in, float* out, int32_t n) const;

private:
    EnvDynaLanes<hlib::V4> m_v{};
};

}  // namespace heff::dmi::up::sef
