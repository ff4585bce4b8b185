#pragma once

#include <hlib_itplvl.h>
#include <sef_filters.h>
#include <sef_mcd.h>
#include <sef_nonlinear.h>

#include <cstdint>

namespace heff::dmi::up::sef {

/**
 * The wah family's kernel: a stereo swept band-pass (a state-variable section per channel) whose
 * frequency coefficient is the fourth power of an envelope follower of the input, LFO 0 (the sweep or
 * the pedal position) and a base, plus an offset; behind it a mono distortion chain (first-order pre
 * filters, an extra EQ, the five-stage waveshaper, three tone sections). The output is the dry signal
 * plus the clean stereo wah and the distorted mono wah, each through its own level ramp. No delay memory.
 */
class McdU5mWdst final : public McdBase {
public:
    explicit McdU5mWdst(float* scratch, float* delay = nullptr, uint32_t delayFloats = 0,
                        float* table = nullptr);

    void Reset() override;
    void SetSampleRate(float rate) override;
    int GetLfoNums() override { return 1; }
    void SetCoef(short word, uint16_t slot) override;
    int ProcessPage(float** in, float** out, int frames) override;

private:
    /** Dry, clean and distorted targets of one channel from their stored words and its output level. */
    void RetargetOutputs(int channel);

    float outputLevel[2] = {};
    /** Per channel: the dry, clean and distorted words (times 2^-15) as received. */
    float dryWord[2] = {};
    float cleanWord[2] = {};
    float distortedWord[2] = {};
    float envelopeAmount = 0.0f;
    float cutoffBase = 0.0f;
    float sweepDepth = 0.0f;
    float controlOffset = 0.0f;
    float pedalGain = 0.0f;
    uint16_t smoothingLow = 0;
    uint16_t smoothingHigh = 0;

    Clip30 shaper;
    Dcf2S wah;
    Env30 follower;
    IirD1S lowShelfIn;
    IirD1S highShelfIn;
    IirD1M detectorHighPass;
    IirD1M preHighPass;
    IirD1M preLowPass;
    IirD1M extraEq;
    IirD1M postLowPass;
    IirD1M midPeak;
    IirD1M lowShelf;
    IirD1M envelopeSmoothing;

    HlibItpLvl inputL;
    HlibItpLvl inputR;
    HlibItpLvl detectorMix;
    HlibItpLvl detectorToDistortion;
    HlibItpLvl distortionMix;
    HlibItpLvl sensitivity;
    HlibItpLvl dry[2];
    HlibItpLvl clean[2];
    HlibItpLvl distorted[2];
};

}  // namespace heff::dmi::up::sef
