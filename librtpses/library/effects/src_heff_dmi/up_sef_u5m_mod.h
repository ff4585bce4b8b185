#pragma once

#include <hlib_itplvl.h>
#include <sef_filters.h>
#include <sef_mcd.h>

#include <cstdint>

namespace heff::dmi::up::sef {

/**
 * The modulation and delay family's kernel: an input matrix, three stereo IIR sections, a dry matrix, a
 * delay-input matrix, then a delay line in the block's delay memory with two write points and four
 * modulated, interpolated read taps. Each tap has its own amplitude modulation and a first-order feedback
 * filter; the taps feed back into the write points and mix into the outputs. LFO pages 0-3 modulate taps
 * 0-3, page 4 the phase of a shared triangle. Every type of the family is this structure with other words.
 */
class McdU5mMod final : public McdBase {
public:
    McdU5mMod(float* scratch, float* delay, uint32_t delayFloats, float* table = nullptr);

    void Reset() override;
    void SetSampleRate(float rate) override;
    int GetLfoNums() override { return 5; }
    void SetCoef(short word, uint16_t slot) override;
    void SetAdrs(uint32_t address, uint16_t slot) override;
    int ProcessPage(float** in, float** out, int frames) override;

    static constexpr int kTaps = 4;
    static constexpr int kWords = 89;

private:
    void ProcessPageDelay(int frames);
    /** Derives the float state from the stored words; every word write refreshes it. */
    void Refresh();

    float* memory;
    uint32_t mask;
    uint32_t position = 0;
    uint32_t writeLeft = 0;
    uint32_t writeRight = 0;
    /** The words of slots 0 to 88 (the ignored ones stay 0). */
    int16_t words[kWords] = {};

    float lfoGain[kTaps] = {0.0f, 0.0f, 1.0f, 1.0f};
    float offset[kTaps] = {};
    float triPhase[kTaps] = {};
    int32_t triPhaseWord[kTaps] = {};
    float triScale[kTaps] = {};
    float depth[kTaps] = {};
    float amDepth[kTaps] = {};
    uint32_t readA[kTaps] = {};
    uint32_t readB[kTaps] = {};
    float b0[kTaps] = {};
    float b1[kTaps] = {};
    float a1[kTaps] = {};
    float toLeft[kTaps] = {0.0f, 0.0f, 1.0f, 0.0f};
    float toRight[kTaps] = {0.0f, 0.0f, 0.0f, 1.0f};
    float prevX[kTaps] = {};
    float prevY[kTaps] = {};

    IirD1S iir[3];
    HlibItpLvl inputMatrix;
    HlibItpLvl delayInput;
    HlibItpLvl dryMatrix;
    HlibItpLvl tap0Out;
    HlibItpLvl tap1Out;
    HlibItpLvl taps23Out;
};

}  // namespace heff::dmi::up::sef
