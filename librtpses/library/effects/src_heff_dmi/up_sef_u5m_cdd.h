#pragma once

#include <hlib_itplvl.h>
#include <sef_filters.h>
#include <sef_mcd.h>
#include <sef_nonlinear.h>
#include <up_tables.h>

#include <array>
#include <cstdint>

namespace heff::dmi::up::sef {

/**
 * The compressor-distortion-delay family's kernel: one mono chain fed by both inputs (a dynamics stage
 * of envelope follower, gain curve and gain stage, the five-stage clipper, seven filter sections) and a
 * feedback delay with three read taps, mixed with the dry inputs into the stereo output. The left output
 * takes tap 3, the right output tap 1. Every type of the family is this chain with other words; a type
 * without a delay sends no delay words, so the delay adds nothing.
 */
class McdU5mCdd final : public McdBase {
public:
    McdU5mCdd(float* scratch, float* delay, uint32_t delayFloats, float* table = nullptr);

    void Reset() override;
    void SetSampleRate(float rate) override;
    int GetLfoNums() override { return 0; }
    void SetCoef(short word, uint16_t slot) override;
    void SetAdrs(uint32_t address, uint16_t slot) override;
    int ProcessPage(float** in, float** out, int frames) override;

    /** The envelope smoothing coefficient the last words of slots 16 and 17 give. */
    float Smoothing() const { return envelope.RLD; }

private:
    std::array<HlibItpLvl*, 11> Ramps();
    /** Recomputes every ramp target that is a product of stored values. */
    void RefreshLevels();

    // Stored values that ramp targets are products of.
    float inLevel[2] = {};   // slots 2, 3
    float inMix[2] = {};     // slots 4, 5
    float outLevel[2] = {};  // slots 93, 94
    float dry[2] = {};       // slots 83, 86
    float wet[2] = {};       // slots 84, 87
    float ret[2] = {};       // slots 85, 88
    uint16_t smoothHigh = 0;
    uint16_t smoothLow = 0;
    float tap79 = 0.0f, tap81 = 0.0f, tap80 = 0.0f, tap82 = 0.0f;

    Clip30 clipper;
    DlyMini delay;
    Env30 envelope;
    Gain30 gain;
    IirD1M preFilter;
    IirD1M preClipLowPass;
    IirD1M postDrive;
    IirD1M resonantLowPass;
    IirD1M midBand;
    IirD1M lowShelf;
    IirD1M gainSmoothing;
    HlibItpLvl inputMix;
    HlibItpLvl postGain;
    HlibItpLvl dryLeft;
    HlibItpLvl dryRight;
    HlibItpLvl wetLeft;
    HlibItpLvl wetRight;
    HlibItpLvl delayLeft;
    HlibItpLvl delayRight;
    HlibItpLvl detector;
    HlibItpLvl wetSend;
    HlibItpLvl drySend;
    TblCmn curve;
};

}  // namespace heff::dmi::up::sef
