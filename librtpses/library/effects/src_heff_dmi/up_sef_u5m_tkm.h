#pragma once

#include <hlib_itplvl.h>
#include <sef_filters.h>
#include <sef_mcd.h>
#include <sef_nonlinear.h>
#include <up_tables.h>

#include <cstdint>

namespace heff::dmi::up::sef {

/**
 * The talk modulator kernel: the mono sum of the input, plus a high-passed part of it whose envelope sets
 * a gain through a curve of the common table, passes four gliding formant filters in series (a second bank
 * of four runs behind them at level 0) and goes to both outputs.
 */
class McdU5mTkm final : public McdBase {
public:
    explicit McdU5mTkm(float* scratch, float* delay = nullptr, uint32_t delayFloats = 0,
                       float* table = nullptr);

    void Reset() override;
    void SetSampleRate(float rate) override;
    int GetLfoNums() override { return 0; }
    void SetCoef(short word, uint16_t slot) override;
    void SetAdrs(uint32_t address, uint16_t slot) override;
    void SendBlockIpr(uint8_t rate) override;
    int ProcessPage(float** in, float** out, int frames) override;
    /** Recomputes the formant glide from the stored rate code. */
    void SetIR15();

    /** Formant filter `k` (read by tests). */
    const Dcf2M& Formant(int k) const { return formant[k]; }

private:
    void Retarget(int channel);

    float sampleRate = 44100.0f;
    uint8_t rateCode = 0;
    Dcf2M formant[8];
    EnvDyna envelope;
    Gain30 gain;
    IirD1M highPass[2];
    /** Slots 0, 1 (detector), 46, 47 (voice) and 92, 93 (input trims). */
    float detectorWord[2] = {};
    float voiceWord[2] = {};
    float trimWord[2] = {};
    HlibItpLvl detectorIn;
    HlibItpLvl left;
    HlibItpLvl right;
    HlibItpLvl upperBank;
    HlibItpLvl level;
    HlibItpLvl amount;
    HlibItpLvl voiceIn;
    HlibItpLvl shaped;
    TblCmn reader;
};

}  // namespace heff::dmi::up::sef
