#pragma once

#include <hlib_itplvl.h>
#include <sef_filters.h>
#include <sef_mcd.h>
#include <sef_nonlinear.h>

#include <cstdint>

namespace heff::dmi::up::sef {

/**
 * The stereo distortion kernel: per side an input level, two first-order filters, a free second-order
 * filter, the five-stage clipper and three second-order filters (the first with a single zero), added to
 * the dry signal. The sides share every word; only the scratch pages are used.
 */
class McdU5mSdst final : public McdBase {
public:
    McdU5mSdst(float* scratch, float* delay = nullptr, uint32_t delayFloats = 0, float* table = nullptr);

    void Reset() override;
    void SetSampleRate(float rate) override;
    void SetCoef(short word, uint16_t slot) override;
    int ProcessPage(float** in, float** out, int frames) override;

private:
    /** One side's words: slot offset 0 (left) or 44 (right) already taken off. */
    void SetSide(int side, float c, uint16_t slot);
    void Levels(int side);

    float input[2] = {};
    float dry[2] = {};
    float wet[2] = {};
    float output[2] = {};
    float lowPassB0[2] = {};
    float lowPassB1[2] = {};
    IirD1M s0[2], s1[2], s2[2], s3[2], s4[2], s5[2];
    Clip30 clip[2];
    HlibItpLvl inputRamp[2] = {HlibItpLvl(s_timeItpLvl, 4.0f), HlibItpLvl(s_timeItpLvl, 4.0f)};
    HlibItpLvl dryRamp[2] = {HlibItpLvl(s_timeItpLvl, 64.0f), HlibItpLvl(s_timeItpLvl, 64.0f)};
    HlibItpLvl wetRamp[2] = {HlibItpLvl(s_timeItpLvl, 16.0f), HlibItpLvl(s_timeItpLvl, 16.0f)};
};

}  // namespace heff::dmi::up::sef
