#pragma once

#include <hlib_itplvl.h>
#include <sef_filters.h>
#include <sef_mcd.h>
#include <up_tables.h>

#include <array>
#include <cstdint>

namespace heff::dmi::up::sef {

/**
 * The sample-and-hold wave's source: a 35-bit shift register (taps 1 and 34) whose state, times 2^-34 less
 * 1, is each value, in [-1, 1). A state of 0 counts as 1, so the register never locks.
 */
class Noise {
public:
    virtual ~Noise() = default;
    /** The state back to 1. */
    virtual void Reset() { state = 1; }
    virtual void Process(float* out, int32_t frames);

    uint64_t state = 1;
};

/**
 * The vintage flanger's LFO phases: a 32-bit left phase stepped each frame, the right phase the left plus an
 * offset, both wrapping as unsigned values. Each side's held noise takes the noise page's value of the frame
 * in which its own phase wraps (passes from positive to negative as a signed value).
 */
class FlangerPhases {
public:
    void Reset();
    /** ml, mr = the phases x 2^-31; nl, nr in: the noise pages, out: the held values. */
    void Process(int32_t step, float* ml, float* mr, float* nl, float* nr, int frames);

    uint32_t offset = 0;
    uint32_t left = 0, right = 0;
    float heldL = 0.0f, heldR = 0.0f;
};

/**
 * The vintage flanger's kernel: shelving and peaking EQ, then per channel a delay line whose length its own
 * LFO (triangle, smoothed triangle or held noise) sets through the sweep curve in the block table; the
 * delayed signal is damped, passes an all-pass the LFO moves and a fixed first-order filter, and returns
 * soft-saturated into the line. Reads are linear between frames; L uses the lower part of the delay memory, R
 * the part from 16384 on.
 */
class McdU5mVFlg final : public McdBase {
public:
    McdU5mVFlg(float* scratch, float* delay, uint32_t delayFloats, float* table);

    void Reset() override;
    void SetSampleRate(float rate) override;
    int GetLfoNums() override { return 0; }
    void SetCoef(short word, uint16_t slot) override;
    void SetAdrs(uint32_t address, uint16_t slot) override;
    void SendBlockIpr(uint8_t code) override;
    /** Both offset smoothers' rate from the stored code and rate. */
    void SetIR15();
    int ProcessPage(float** in, float** out, int frames) override;

    /** The delay offset's smoother of side `c` (0 L, 1 R). */
    const DcfItp& Offset(int c) const { return offset[c]; }
    /** The held noise's source; `Reset` leaves it running. */
    const Noise& NoiseSource() const { return noise; }

private:
    std::array<HlibItpLvl*, 8> Ramps();
    void Retarget();
    void SweepPage(int c, float* m, const float* n, float* feel, int frames);
    void ProcessPageDelay(float* a, float* b, const float* il, const float* ir, const float* gl,
                          const float* gr, const float* fl, const float* fr, int frames);

    float sampleRate = 44100.0f;
    uint8_t rateCode = 0;
    DcfItp offset[2];

    float* memory;
    uint32_t mask;
    uint32_t position = 0;

    // Per side (L, R): the words of the sweep and the delay path.
    float centring[2] = {}, scale[2] = {}, readGain[2] = {}, trim[2] = {};
    float cross = 0.0f;
    /** Dry after the EQ, dry before it, wet; per side. */
    float mix[2][3] = {};
    float frequency = 0.0f, rate = 0.0f;
    /** k1, k2 of each side. */
    float smoothing[2][2] = {};
    float damping[2] = {}, noiseWeight[2] = {}, triangleWeight[2] = {}, depth[2] = {};
    float feedback[2] = {}, feelCentre = 0.0f, feelAmount[2] = {};
    /** The fixed filter's A0, A1 and B1 per side (its history is kept below). */
    IirD1M pathFilter[2];
    uint32_t write[2] = {}, read[2] = {}, readNext[2] = {};

    FlangerPhases phases;
    float damped[2] = {}, filtered[2] = {}, smoothed[2] = {}, allPass[2] = {};

    IirD1S lowShelf;
    IirD1S peak;
    IirD1S highShelf;
    HlibItpLvl input[2];
    HlibItpLvl inputMatrix;
    HlibItpLvl postDry[2];
    HlibItpLvl preDry[2];
    HlibItpLvl outputMatrix;

    Noise noise;
    TblNrm curve[2];
};

}  // namespace heff::dmi::up::sef
