#pragma once

#include <sef_nonlinear.h>

namespace heff::dmi::up::sef {

/** Where a family's words put the tube shaper's thirteen settings, and the factor of its output gain. */
struct ShaperSlots {
    int inputGain, bias, smoothingIn, smoothingFeedback, harmonic, direct, clipGain, preScale, offset, cubic,
        square, linear, outputGain;
    float outputFactor;
};

/** Sets `shaper` from the words `w(slot)` (normalised) at `slots`: the scalings both families share. */
template <class Word>
void SetShaper(ClipVLCpp& shaper, const ShaperSlots& slots, Word w) {
    shaper.SetOVDR1(4096.0f * w(slots.inputGain));
    shaper.SetSQOFST(w(slots.bias));
    shaper.SetHPFC_0(w(slots.smoothingIn));
    shaper.SetHPFC_1(w(slots.smoothingFeedback));
    shaper.SetSQMIX_0(w(slots.harmonic));
    shaper.SetSQMIX_1(w(slots.direct));
    shaper.SetOVDR2(16.0f * w(slots.clipGain));
    shaper.SetSHF(w(slots.preScale));
    shaper.SetOFST(w(slots.offset));
    shaper.SetAA2(2.0f * w(slots.cubic));
    shaper.SetBB2(2.0f * w(slots.square));
    shaper.SetCC2(2.0f * w(slots.linear));
    shaper.SetOUTG(slots.outputFactor * w(slots.outputGain));
}

}  // namespace heff::dmi::up::sef
