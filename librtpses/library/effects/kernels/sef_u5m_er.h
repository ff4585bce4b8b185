#pragma once

#include "sef_filters.h"

#include <hlib_itplvl.h>
#include <sef_levels.h>
#include <hlib_lanes.h>
#include <sef_mcd.h>
#include <sef_u5m_rev.h>

#include "sef_register_delay.h"

#include <cstdint>

namespace heff::dmi::up::sef {

/**
 * The early-reflection kernel: a mono mix of the input, filtered three times and diffused by two
 * all-passes, feeds a reflection line with eighteen taps and a filtered feedback path; four tap sums
 * make the two sides, each crossed with the other through a delay and passed through one more all-pass;
 * dry and wet mix into the output with ramped levels. Run from numbered registers like the reverb kernel:
 * coefficient words scaled to floats, addresses relative to a write position that moves down one cell per
 * sample. Tap sums, feedback reads and cross-delay reads enter the network one sample late, as the
 * processor the registers were made for runs them. Shares the block's scratch area (pages at floats 512
 * and 576) and delay memory; no allocation, no lock.
 */
class McdU5mEr final : public McdBase {
public:
    /** `delayFloats` must be a power of two. */
    McdU5mEr(float* scratch, float* delay, uint32_t delayFloats, float* table = nullptr);

    void Reset() override;
    void SetSampleRate(float rate) override;
    int GetLfoNums() override { return 0; }
    void SetCoef(short value, uint16_t index) override;
    void SetAdrs(uint32_t value, uint16_t index) override;
    int ProcessPage(float** in, float** out, int frames) override;

    uint32_t WritePosition() const { return memory.Position(); }
    /** Ramps: 0 input mix (slots 0 and 2), 1 dry left, 2 wet left, 3 dry right, 4 wet right. */
    const HlibItpLvl& Ramp(int k) const { return levels.ramps[k]; }

private:
    void ProcessPageDelay(int n);
    float& Cell(uint32_t a) { return memory.Cell(a); }

    RegisterDelay memory;
    float coef[96] = {};
    uint32_t adrs[32] = {};
    /** Per tap pair k: the gains of odd tap k into sums 1 and 2 and of even tap k into sums 3 and 4. */
    float tapGain[9][4] = {};
    IirD1M filters[3];
    SendLevels levels;
    float sums[4] = {};
    float feedback = 0.0f;
    float fbRead1 = 0.0f;
    float fbRead2 = 0.0f;
    float crossL = 0.0f;
    float crossR = 0.0f;
};

}  // namespace heff::dmi::up::sef
