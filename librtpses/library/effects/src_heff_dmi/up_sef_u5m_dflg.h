#pragma once

#include "up_sef_u5m_dyna.h"

#include <sef_mcd.h>

#include <cstdint>

namespace heff::dmi::up::sef {

/**
 * The dynamic flanger's kernel: the level-driven front's control page, times each side's depth, adds up
 * to 112 frames to a base delay in a feedback delay line per channel (both in the block's delay memory,
 * read with linear interpolation); the feedback passes a two-tap filter of the last two outputs.
 */
class McdU5mDFlg final : public McdBase {
public:
    McdU5mDFlg(float* scratch, float* delay, uint32_t delayFloats, float* table = nullptr);

    void Reset() override;
    void SetSampleRate(float rate) override;
    int GetLfoNums() override { return 0; }
    void SetCoef(short word, uint16_t slot) override;
    void SetAdrs(uint32_t address, uint16_t slot) override;
    int ProcessPage(float** in, float** out, int frames) override;

    /** Where this family's level-driven front finds its own words. */
    static constexpr DynaSlots kSlots = {{88, 92}, {89, 93}, {90, 94}, {91, 95}, 40, 41, 42, 63, 34};

private:
    void ProcessPageDelay(float* l, float* r, const float* il, const float* ir, const float* fl,
                          const float* fr, int frames);

    float* memory;
    uint32_t mask;
    uint32_t position = 0;
    /** Per channel: y1 and y2 taps of the feedback filter, the feedback gain, the depth. */
    float tapY1[2] = {}, tapY2[2] = {}, feedback[2] = {}, depth[2] = {};
    /** Per channel: write, read, read + 1 offsets. */
    uint32_t write[2] = {}, read[2] = {}, readNext[2] = {};
    float y1[2] = {}, y2[2] = {};
    DynaFront front;
};

}  // namespace heff::dmi::up::sef
