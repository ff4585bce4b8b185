#pragma once

#include <hlib_itplvl.h>
#include <sef_filters.h>
#include <sef_mcd.h>
#include <sef_nonlinear.h>

#include <cstdint>

namespace heff::dmi::up::sef {

/**
 * The amp simulator's kernel: both inputs trimmed and summed, two pre-filters, the even-harmonic tube
 * stage and cubic clipper of ClipVL, a first-order tone low-pass and three cabinet sections; the mono
 * result is mixed into both outputs against the dry inputs. Five level ramps carry the input mix, the
 * two dry and the two wet gains. Uses only the scratch pages.
 */
class McdU5mAsim final : public McdBase {
public:
    McdU5mAsim(float* scratch, float* delay = nullptr, uint32_t delayFloats = 0, float* table = nullptr);

    void Reset() override;
    void SetSampleRate(float rate) override;
    void SetCoef(short word, uint16_t slot) override;
    int ProcessPage(float** in, float** out, int frames) override;

    static constexpr int kWords = 68;

private:
    void Refresh();

    /** Slot words (ignored slots stay 0). */
    int16_t words[kWords] = {};
    /** F0 and F3-F5 second order, F1 and F2 first order. */
    IirD1M filter[6];
    ClipVL clip;
    HlibItpLvl inputMix;
    HlibItpLvl dryLeft;
    HlibItpLvl dryRight;
    HlibItpLvl wetLeft;
    HlibItpLvl wetRight;
};

}  // namespace heff::dmi::up::sef
