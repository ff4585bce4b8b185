#pragma once

#include <hlib_itplvl.h>
#include <sef_filters.h>
#include <sef_mcd.h>
#include <sef_nonlinear.h>

#include <cstdint>

namespace heff::dmi::up::sef {

/**
 * The vintage distortion kernel: the summed inputs through three pre-filters, the even-harmonic shaper
 * and cubic clipper, the presence, speaker and device post-filters, then into both outputs beside the
 * dry signal; the delay types add a damped feedback delay in the block's delay memory, fed from the dry
 * input and the wet signal, with a left and a right tap.
 */
class McdU5mVdst final : public McdBase {
public:
    McdU5mVdst(float* scratch, float* delay, uint32_t delayFloats, float* table = nullptr);

    void Reset() override;
    void SetSampleRate(float rate) override;
    void SetCoef(short word, uint16_t slot) override;
    void SetAdrs(uint32_t address, uint16_t slot) override;
    int ProcessPage(float** in, float** out, int frames) override;

    static constexpr int kWords = 95;

private:
    void Refresh();

    int16_t words[kWords] = {};
    ClipVL shaper;
    DlyMini delay;
    /** Pre high-pass, pre second-order, pre first-order, presence low-pass, speaker second-order, first-order
     * and last, presence high shelf, post first, second-order and third. */
    IirD1M filter[11];
    HlibItpLvl inputMix;
    HlibItpLvl dryLeft;
    HlibItpLvl dryRight;
    HlibItpLvl wetLeft;
    HlibItpLvl wetRight;
    HlibItpLvl delayOutLeft;
    HlibItpLvl delayOutRight;
    HlibItpLvl sendInput;
    HlibItpLvl sendWet;
};

}  // namespace heff::dmi::up::sef
