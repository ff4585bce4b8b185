#pragma once

#include <hlib_itplvl.h>
#include <sef_filters.h>
#include <sef_mcd.h>

#include <array>
#include <cstdint>

namespace heff::dmi::up::sef {

/**
 * The three-band isolator's kernel: per channel, two splits give low, mid and high bands, each band has
 * its level, the low band is delayed five samples through the delay memory so that it lines up with the
 * others, and the dry input has its own level (the isolator switched off).
 */
class McdU5mIsol final : public McdBase {
public:
    McdU5mIsol(float* scratch, float* delay, uint32_t delayFloats);

    void Reset() override;
    void SetSampleRate(float rate) override;
    int GetLfoNums() override { return 0; }
    void SetCoef(short word, uint16_t slot) override;
    void SetAdrs(uint32_t address, uint16_t slot) override;
    int ProcessPage(float** in, float** out, int frames) override;

private:
    void RefreshLevels(int channel);
    void DelayLow(float* lowL, float* lowR, int32_t n);

    float* memory;
    uint32_t size;
    uint32_t mask;
    uint32_t position = 0;
    float factor = 0.0f, factorL = 0.0f, factorR = 0.0f;
    float band[2][4] = {};  // low, mid, high, dry words by channel
    float master[2] = {};
    uint32_t writeL = 0, readL1 = 0, readL2 = 1, writeR = 0, readR1 = 0, readR2 = 1;
    FltIsoS split1, split2;
    IirD1S highPass1, lowPass1, highPass2;
    IirD2S midLowPass;
    HlibItpLvl high[2];    // level 0
    HlibItpLvl lowMid[2];  // level 0 mid, level 2 low
    HlibItpLvl dry[2];
};

}  // namespace heff::dmi::up::sef
