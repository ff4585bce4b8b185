#pragma once

#include "sef_filters.h"

#include <hlib_itplvl.h>
#include <sef_levels.h>
#include <sef_mcd.h>

#include "sef_register_delay.h"

#include <cstdint>

namespace heff::dmi::up::sef {

inline constexpr float s_fNrm16 = 1.0f / 32768.0f;
inline constexpr float s_fS1 = 2.0f;
inline constexpr float s_fS2 = 4.0f;

/**
 * The reverb kernel: a stereo reverb run from numbered registers, as a parameter-register processor
 * would run it. The stereo input is mixed to one send, filtered twice, delayed (with feedback) and fed
 * through a shelf and two all-passes into four parallel combs with two first-order sections in each
 * loop; each side takes an early tap and one tap of every comb and passes two more all-passes; dry and
 * wet mix into the output with ramped levels. Coefficient registers hold signed 16-bit words scaled to
 * floats (Q15, or Q14 and Q13 where the register's role needs the headroom); address registers are
 * delay-memory positions relative to a write position that moves down one cell per sample. Shares the
 * block's scratch area (pages at floats 512 and 576) and delay memory; owns neither. No allocation, no
 * lock: the block serialises register writes and processing.
 */
class McdU5mRev final : public McdBase {
public:
    /** `delayFloats` must be a power of two. */
    McdU5mRev(float* scratch, float* delay, uint32_t delayFloats, float* table = nullptr);

    void Reset() override;
    void SetSampleRate(float rate) override;
    int GetLfoNums() override { return 0; }
    void SetCoef(short value, uint16_t index) override;
    void SetAdrs(uint32_t value, uint16_t index) override;
    int ProcessPage(float** in, float** out, int frames) override;

    uint32_t WritePosition() const { return memory.Position(); }
    /** Ramps: 0 send (slots 0 and 2), 1 dry left, 2 wet left, 3 dry right, 4 wet right. */
    const HlibItpLvl& Ramp(int k) const { return levels.ramps[k]; }

private:
    void ProcessPageDelay(int n);
    float& Cell(uint32_t a) { return memory.Cell(a); }

    RegisterDelay memory;
    float coef[96] = {};
    uint32_t adrs[32] = {};
    float shelfIn = 0.0f;
    float shelfOut = 0.0f;
    IirD1M send1;
    IirD1M send2;
    /** Comb lanes: rows V0 (loop gain) to V7 as staged by the registers, and as the network reads them. */
    float staging[8][4] = {};
    float lanes[8][4] = {};
    float s1[4] = {};
    float s2[4] = {};
    float x1[4] = {};
    SendLevels levels;
};

}  // namespace heff::dmi::up::sef
