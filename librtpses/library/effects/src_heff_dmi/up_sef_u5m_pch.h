#pragma once

#include <hlib_itplvl.h>
#include <sef_filters.h>
#include <sef_mcd.h>

#include <cstdint>

namespace heff::dmi::up::sef {

/**
 * The pitch family's kernel: per channel four filter stages (two first-order, two second-order) with a
 * direct 2 x 2 path to the outputs, and a delay line read by two heads that the channel's sawtooth LFO
 * sweeps. A head whose delay changes by a fixed number of frames per LFO period (the depth word) plays
 * the input faster or slower; the second head runs half a period apart and triangular windows from the
 * same phase crossfade the two, so the head about to jump back is always faded out. The head sums feed
 * back into both lines and reach the outputs through a second 2 x 2 matrix. The types that do not shift
 * pitch leave the delay path silent. Lanes 0, 1 are the left heads A, B and lanes 2, 3 the right ones.
 */
class McdU5mPch final : public McdBase {
public:
    McdU5mPch(float* scratch, float* delay, uint32_t delayFloats, float* table = nullptr);

    void Reset() override;
    void SetSampleRate(float rate) override;
    int GetLfoNums() override { return 2; }
    void SetCoef(short word, uint16_t slot) override;
    void SetAdrs(uint32_t value, uint16_t slot) override;
    /** Step 4 or 40 with data 1: both heads of a channel share one centre offset until the next reset. */
    void SendMcode16bitData(uint16_t step, uint8_t data, uint16_t word) override;
    int ProcessPage(float** in, float** out, int frames) override;
    /** Pages 10 to 13 (the four heads) and both lines from the input-matrix pages 8 and 9. */
    void ProcessPageDelay(int frames);

    bool EqualOffsets() const { return equalOffsets != 0; }
    uint32_t WriteIndex() const { return writeIndex; }

private:
    void Retarget();

    float* memory;
    uint32_t mask;
    uint32_t writeIndex = 0;
    uint8_t equalOffsets = 0;

    float depth[2] = {};
    /** Sweep phase offsets P, window phase offsets Q and window offsets R, 32-bit fractions. */
    uint32_t sweepPhase[4] = {};
    uint32_t windowPhase[4] = {};
    uint32_t windowOffset[4] = {};
    float baseGain[4] = {};
    float bumpGain[4] = {};
    float feedbackL[4] = {};
    float feedbackR[4] = {};
    uint32_t headBase1[4] = {};
    uint32_t headBase2[4] = {};
    uint32_t writeBase[2] = {};
    /** The normalised words of slots 80 to 92, kept to rebuild the output products. */
    float routing[13] = {};

    IirD1M stages[4][2];

    HlibItpLvl inputLevel[2];
    HlibItpLvl dryLevel[2];
    HlibItpLvl inputMatrix;
    HlibItpLvl delayOut;
    HlibItpLvl directOut;
};

}  // namespace heff::dmi::up::sef
