#pragma once

#include <hlib_itplvl.h>
#include <sef_filters.h>
#include <sef_mcd.h>
#include <sef_nonlinear.h>
#include <up_tables.h>

#include <array>
#include <cstdint>

namespace heff::dmi::up::sef {

/**
 * The multiband compressor's kernel: after an input high-pass, two one-pole splits give low, middle and
 * high bands; each band's stereo-linked detector drives its gain curve over the common table, the bands
 * are summed with their make-up gains, softly saturated and added to the dry inputs.
 */
class McdU5mMCmp final : public McdBase {
public:
    explicit McdU5mMCmp(float* scratch);

    void Reset() override;
    void SetSampleRate(float rate) override;
    int GetLfoNums() override { return 0; }
    void SetCoef(short word, uint16_t slot) override;
    void SetAdrs(uint32_t address, uint16_t slot) override;
    int ProcessPage(float** in, float** out, int frames) override;
    /** 51, 58, 64: band 1, 2, 3's smallest curve gain over the last page; 94, 95: the left and right
     *  output peaks of the last page; each a 16-bit word in the upper 16 bits. Anything else 0. */
    uint32_t ReadValue(uint16_t item) override;

    static constexpr int kBands = 3;

private:
    void RefreshLevels();

    // Stored words (x 2^-15) that the dry and wet levels are products of.
    float w83 = 0.0f, w87 = 0.0f, w82 = 0.0f, w86 = 0.0f, w81 = 0.0f, w85 = 0.0f;
    Dcf1S lowSplit;
    Dcf1S highSplit;
    std::array<EnvDyna, kBands> detectors;
    IirD1S inputHighPass;
    HlibItpLvl inputL, inputR, dryL, dryR, wetL, wetR;
    /** Band k's left gain is bandL[k], right bandR[k]. */
    std::array<HlibItpLvl, kBands> bandL, bandR;
    std::array<TblCmn, kBands> curves;
    std::array<float, kBands> smallestGain{};
    float peakL = 0.0f, peakR = 0.0f;
};

}  // namespace heff::dmi::up::sef
