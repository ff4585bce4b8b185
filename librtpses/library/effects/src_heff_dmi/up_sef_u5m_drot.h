#pragma once

#include <hlib_itplvl.h>
#include <sef_filters.h>
#include <sef_mcd.h>
#include <sef_nonlinear.h>

#include <array>
#include <cstdint>

namespace heff::dmi::up::sef {

/**
 * The distortion-with-rotary-speaker kernel: the mono sum of the inputs runs through two first-order and
 * one second-order section, the five-stage clipper and three more sections; the distorted signal, with the
 * clean input, is equalised per side, fed into the delay memory by two feeds and read back by four taps
 * whose delay and level follow LFOs 0-3; the taps and the unmodulated signal are weighted into the outputs.
 */
class McdU5mDrot final : public McdBase {
public:
    McdU5mDrot(float* scratch, float* delay, uint32_t delayFloats, float* table = nullptr);

    void Reset() override;
    void SetSampleRate(float rate) override;
    int GetLfoNums() override { return 4; }
    void SetCoef(short word, uint16_t slot) override;
    void SetAdrs(uint32_t value, uint16_t slot) override;
    int ProcessPage(float** in, float** out, int frames) override;

private:
    /** The four taps of one page into scratch pages 10-13 and both feeds (pages 8, 9) into the memory. */
    void ProcessPageDelay(int frames);
    void RetargetInputs();
    void RetargetOutputs();
    bool SetClipper(uint16_t slot, float w);
    std::array<HlibItpLvl*, 9> Ramps();

    float* delay;
    uint32_t delaySize;
    uint32_t delayMask;
    uint32_t writeIndex = 0;
    float inputA[2] = {};
    float outputLevel[2] = {};
    float inputB[2] = {};
    float clean[2] = {};
    /** Left: unmodulated, tap 0, tap 2, tap 3; right: unmodulated, tap 1, tap 3, tap 2. */
    float leftGain[4] = {};
    float rightGain[4] = {};
    alignas(16) float doppler[4] = {};
    alignas(16) float amplitude[4] = {};
    uint32_t feedA = 0;
    uint32_t feedB = 0;
    uint32_t first[4] = {};
    uint32_t second[4] = {};

    Clip30 clipper;
    IirD1M f0, f1, f2, f3, f4, f5;
    IirD1S pair1;  // f6 left, f8 right
    IirD1S pair2;  // f7 left, f9 right
    HlibItpLvl inputMix;
    HlibItpLvl feed;
    HlibItpLvl leftMix;
    HlibItpLvl rightMix;
    HlibItpLvl leftDry;
    HlibItpLvl tap0;
    HlibItpLvl rightDry;
    HlibItpLvl tap1;
    HlibItpLvl taps23;
};

}  // namespace heff::dmi::up::sef
