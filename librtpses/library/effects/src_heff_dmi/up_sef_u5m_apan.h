#pragma once

#include <hlib_itplvl.h>
#include <sef_filters.h>
#include <sef_mcd.h>

#include <cstdint>

namespace heff::dmi::up::sef {

/**
 * The auto pan kernel: input gains, a low shelf, a peak and a high shelf per channel, an input matrix,
 * then per channel a control curve from a sine and a triangle LFO (scaled, offset and shaped twice) that
 * sets both a gain and a short interpolated delay in the block's delay memory; the result goes fully wet
 * to the outputs. LFO pages 0 and 1 drive the left channel, 2 and 3 the right.
 */
class McdU5mAPan final : public McdBase {
public:
    McdU5mAPan(float* scratch, float* delay, uint32_t delayFloats, float* table = nullptr);

    void Reset() override;
    void SetSampleRate(float rate) override;
    int GetLfoNums() override { return 4; }
    void SetCoef(short word, uint16_t slot) override;
    void SetAdrs(uint32_t address, uint16_t slot) override;
    int ProcessPage(float** in, float** out, int frames) override;

private:
    /** The control curve of one side from its sine and triangle pages, written to `x`. */
    void Control(const float* sine, const float* triangle, int side, float* x, int frames) const;
    /** The output ramps of one side from its mix words and trim. */
    void SideRamps(int side);
    void ProcessPageDelay(int frames);

    float* memory;
    uint32_t size;
    uint32_t mask;
    uint32_t position = 0;

    int16_t trim[2] = {};
    int16_t wet[2] = {};
    int16_t dryBefore[2] = {};
    int16_t dryAfter[2] = {};
    float lfoScale[2] = {};
    float lfoOffset[2] = {};
    float delayDepth[2] = {};
    float gainDepth[2] = {};
    float triangleWeight = 0.0f;
    float sineWeight = 0.0f;
    float shaping1[2] = {};
    float shaping2[2] = {};

    uint32_t writeAt[2] = {};
    uint32_t readAt[2] = {};
    uint32_t secondReadAt[2] = {};

    IirD1S lowShelf;
    IirD1S peak;
    IirD1S highShelf;

    HlibItpLvl inputLeft;
    HlibItpLvl inputRight;
    HlibItpLvl inputMatrix;
    HlibItpLvl wetLeft;
    HlibItpLvl wetRight;
    HlibItpLvl dryBeforeLeft;
    HlibItpLvl dryBeforeRight;
    HlibItpLvl dryAfterLeft;
    HlibItpLvl dryAfterRight;
};

}  // namespace heff::dmi::up::sef
