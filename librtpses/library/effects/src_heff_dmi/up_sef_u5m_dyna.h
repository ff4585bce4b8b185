#pragma once

#include <hlib_itplvl.h>
#include <sef_filters.h>
#include <sef_nonlinear.h>

#include <array>
#include <cstdint>

namespace heff::dmi::up::sef {

/**
 * The follower's words where every level-driven kernel (dynamic filter, phaser, flanger) puts them: slots
 * 16 to 19 the input gains, 21 the threshold, 22 and 23 the attack rate's halves, 25 to 28, 30, 31 and
 * 32 the release side, 37 and 38 the output scale and offset.
 */
class FollowerWords {
public:
    /** Stores `word` in `envelope` when `slot` is one of the above; false otherwise. */
    bool Set(EnvDyna& envelope, short word, uint16_t slot);

private:
    uint16_t attackLow = 0, attackHigh = 0, releaseLow = 0, releaseHigh = 0;
};

/** Where a level-driven kernel keeps the words that differ between its families. */
struct DynaSlots {
    /** L then R. */
    uint16_t wet[2], preDry[2], postDry[2], trim[2];
    uint16_t one1, dir1, dir0, scale, offset;
};

/**
 * The front of the level-driven kernels (dynamic phaser and flanger): input ramps, a first-order low and
 * high shelf per channel, dry paths before and after the EQ, and the follower whose output, scaled and
 * offset, is the control page; the wet ramps close the page. The words at slots 0 to 38 sit where both
 * families put them; the rest come from the family's DynaSlots.
 */
class DynaFront {
public:
    explicit DynaFront(const DynaSlots& slots);

    void Reset();
    void SetSampleRate(float rate);
    /** Stores `word` when `slot` is one of the front's; false otherwise. */
    bool SetCoef(short word, uint16_t slot);
    /**
     * From the inputs: `l`, `r` the equalised signal, `out` the two dry paths, `control` the follower's
     * output times the sweep scale plus the sweep offset; `spare` is a work page.
     */
    void Front(float** in, float** out, float* l, float* r, float* control, float* spare, int frames);
    /** out += the wet ramps on l and r. */
    void Wet(const float* l, const float* r, float** out, int frames);

    EnvDyna envelope;

private:
    std::array<HlibItpLvl*, 10> Ramps();
    void Retarget(int channel);

    DynaSlots slots;
    float scale = 0.0f;
    float offset = 0.0f;
    /** Per channel: wet, dry before the EQ, dry after it, trim. */
    float words[2][4] = {};
    FollowerWords follower;

    IirD1S lowShelf;
    IirD1S highShelf;
    HlibItpLvl input[2];
    HlibItpLvl feed[2];
    HlibItpLvl wet[2];
    HlibItpLvl preDry[2];
    HlibItpLvl postDry[2];
};

}  // namespace heff::dmi::up::sef
