#pragma once

#include "up_sef_u5m_dyna.h"
#include "up_sef_u5m_pha.h"

#include <sef_mcd.h>

#include <cstdint>

namespace heff::dmi::up::sef {

/**
 * The dynamic phaser's kernel: the level-driven front gives one control page that is the coefficient of
 * both all-pass chains (one per channel, each feeding back on itself, tapped after 4 to 6 stages). Scratch
 * pages only: no delay memory, and address words and the block table are not read.
 */
class McdU5mDPha final : public McdBase {
public:
    explicit McdU5mDPha(float* scratch, float* delay = nullptr, uint32_t delayFloats = 0,
                        float* table = nullptr);

    void Reset() override;
    void SetSampleRate(float rate) override;
    int GetLfoNums() override { return 0; }
    void SetCoef(short word, uint16_t slot) override;
    int ProcessPage(float** in, float** out, int frames) override;

    /** Where this family's level-driven front finds its own words. */
    static constexpr DynaSlots kSlots = {{64, 68}, {65, 69}, {66, 70}, {67, 71}, 39, 40, 41, 54, 34};
    void ProcessPagePhaser(int frames);

private:
    DynaFront front;
    AllPassChains chains;
};

}  // namespace heff::dmi::up::sef
