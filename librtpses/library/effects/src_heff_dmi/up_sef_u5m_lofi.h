#pragma once

#include <hlib_itplvl.h>
#include <sef_filters.h>
#include <sef_mcd.h>

#include <cstdint>

namespace heff::dmi::up::sef {

/**
 * The lo-fi kernel: an input matrix into two paths A and B, pre-emphasis and a resonant pre low-pass,
 * a sample hold whose held pair a step-limited accumulator follows (rate and word-length reduction),
 * three gain stages, a filter set of three sections and de-emphasis, then an output matrix added to
 * the dry signal. Uses only the scratch pages.
 */
class McdU5mLofi final : public McdBase {
public:
    McdU5mLofi(float* scratch, float* delay = nullptr, uint32_t delayFloats = 0, float* table = nullptr);

    void Reset() override;
    void SetSampleRate(float rate) override;
    void SetCoef(short word, uint16_t slot) override;
    int ProcessPage(float** in, float** out, int frames) override;
    /** The hold and step stage on the two work pages. */
    void ProcessPageLoFi(int frames);
    /** Right-to-B input gain: 4 w16 × (2 w1 when w1 is not 0, else w2). */
    void SetVIE_LV2();

    static constexpr int kWords = 92;

private:
    void Refresh();

    int16_t words[kWords] = {};
    float gainA = 0.0f;
    float gainB = 0.0f;
    int32_t holdStep = 0;
    int32_t holdThreshold = 0;
    float stepLimit = 0.0f;
    float gain = 0.0f;
    float postGain = 0.0f;
    int32_t counter = 0;
    float held[2] = {};
    float s1[2] = {};
    float s2[2] = {};
    IirD1S preEmphasis;
    IirD1S preLowPass;
    IirD1S setFirst;
    IirD1S setSecond;
    IirD1S setThird;
    IirD1S deEmphasis;
    HlibItpLvl dryLeft;
    HlibItpLvl dryRight;
    HlibItpLvl outMatrix;
    HlibItpLvl inMatrix;
};

}  // namespace heff::dmi::up::sef
