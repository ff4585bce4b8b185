/*
 * Mixes the inputs to mono, filters the mix into a rotor and a horn band, and reads each band back
 * through four moving taps of one delay memory. SetCoef and SetAdrs fill the settings of the two
 * bands, and Retarget turns the tap gains and side levels into ramp targets. In ProcessPage the
 * output arrays carry the two bands up to the delay, whose taps land in scratch pages and are then
 * mixed over them into left and right. The movement of the taps comes from six modulation pages
 * that are only read here.
 */
#include "up_sef_u5m_dlrot.h"

#include "up_sef_u5m_section_words.h"

#include <sef_saturation.h>

#include <algorithm>

namespace heff::dmi::up::sef {
namespace {

constexpr float kNrm16 = 1.0f / 32768.0f;
constexpr float kTapRange = 8.0f;

// Slots of one band's words, taps 0 to 3.
constexpr uint16_t kUnit[2][4] = {{0, 5, 8, 12}, {38, 43, 48, 52}};
constexpr uint16_t kWord[2][4] = {{1, 6, 9, 13}, {39, 44, 49, 53}};
constexpr uint16_t kAmplitude[2][4] = {{2, 7, 10, 11}, {40, 45, 50, 51}};
// Each band has a single slot for scale and for offset, and SetCoef applies both to tap 1; the
// other taps keep the values they were built with.
constexpr uint16_t kScale[2] = {3, 41};
constexpr uint16_t kOffset[2] = {4, 42};
// From here on the slots belong to address words, which are numbered separately: 69 is the horn's
// write offset here but its input gain in SetCoef.
constexpr uint16_t kWrite[2] = {33, 69};
constexpr uint16_t kFirst[2][4] = {{3, 9, 15, 36}, {42, 48, 54, 72}};
constexpr uint16_t kSecond[2][4] = {{6, 12, 18, 39}, {45, 51, 57, 75}};

}  // namespace

void McdU5mDlrot::Band::Rebuild() {
    for (int k = 0; k < 4; ++k) {
        // The result is in frames: a word of 200 with a unit of 0.5 sweeps the tap by up to 100
        // frames either way.
        depth[k] = dopplerWord[k] * dopplerUnit[k];
    }
}

// delayMask wraps indices in place of a modulo, which works for power-of-two sizes: 8192 floats
// give 8191.
McdU5mDlrot::McdU5mDlrot(float* scratchArea, float* delayMemory, uint32_t delayFloats, float* /*table*/)
    : McdBase(scratchArea),
      delay(delayMemory),
      delaySize(delayFloats),
      delayMask(delayFloats == 0 ? 0 : delayFloats - 1),
      inputMix(s_timeItpLvl, 4.0f),
      rotorPre(s_timeItpLvl, 2.0f),
      hornPre(s_timeItpLvl, 2.0f),
      tap0(s_timeItpLvl, kTapRange),
      tap1(s_timeItpLvl, kTapRange),
      rotor2(s_timeItpLvl, kTapRange),
      rotor3(s_timeItpLvl, kTapRange),
      hornLeft(s_timeItpLvl, kTapRange),
      hornRight(s_timeItpLvl, kTapRange) {}

std::array<HlibItpLvl*, 9> McdU5mDlrot::Ramps() {
    return {&inputMix, &rotorPre, &hornPre, &tap0, &tap1, &rotor2, &rotor3, &hornLeft, &hornRight};
}

void McdU5mDlrot::Reset() {
    // Reset returns to the unswapped horn taps, so a swap has to be sent again afterwards.
    hornSwap = 0;
    writeIndex = 0;
    for (IirD1S* p : {&pair1, &pair2, &pair3}) {
        p->l.Reset();
        p->r.Reset();
    }
    for (HlibItpLvl* r : Ramps()) {
        r->Reset();
    }
}

void McdU5mDlrot::SetSampleRate(float rate) {
    for (HlibItpLvl* r : Ramps()) {
        r->SetSampleRate(rate);
    }
}

void McdU5mDlrot::Retarget() {
    // A side level of 0.25 gives l = 2.0, so a tap gain of 0.5 ends as a target of 1.0.
    const float l = leftLevel * kTapRange;
    const float r = rightLevel * kTapRange;
    // Left: rotor taps 0, 1, 2 and horn taps 0, 1, 2 (or 3); right: rotor 0, 1, 3 and horn 0, 1, 3 (or 2).
    tap0.target[0] = leftGain[0] * l;
    tap1.target[0] = leftGain[1] * l;
    rotor2.target[0] = leftGain[2] * l;
    // In the two crossfade ramps, level 0 is rotor to left, 1 rotor to right, 2 horn to right and
    // 3 horn to left, hence the jump to index 3 for the horn's left gains.
    tap0.target[3] = leftGain[3] * l;
    tap1.target[3] = leftGain[4] * l;
    hornLeft.target[0] = leftGain[5] * l;
    tap0.target[1] = rightGain[0] * r;
    tap1.target[1] = rightGain[1] * r;
    rotor3.target[0] = rightGain[2] * r;
    tap0.target[2] = rightGain[3] * r;
    tap1.target[2] = rightGain[4] * r;
    hornRight.target[0] = rightGain[5] * r;
}

void McdU5mDlrot::SetCoef(short word, uint16_t slot) {
    const float w = static_cast<float>(word) * kNrm16;
    // The l sections filter the rotor band and the r sections the horn band, because the two
    // output arrays carry the bands at that stage.
    const SecondOrderSlots sections[] = {{&pair1.l, 20, 16, 2.0f},  {&pair2.l, 25, 21, 2.0f},
                                         {&pair3.l, 30, 26, 16.0f}, {&pair1.r, 58, 54, 2.0f},
                                         {&pair2.r, 63, 59, 2.0f},  {&pair3.r, 68, 64, 16.0f}};
    if (SetSectionWord(sections, slot, w)) {
        return;
    }
    Band* bands[2] = {&rotor, &horn};
    for (int e = 0; e < 2; ++e) {
        Band& band = *bands[e];
        if (const int k = SlotIndex(kUnit[e], slot); k >= 0) {
            band.dopplerUnit[k] = w;
            band.Rebuild();
            return;
        }
        if (const int k = SlotIndex(kWord[e], slot); k >= 0) {
            // Kept unscaled, since Rebuild uses it as a number of frames; only the unit is brought
            // to the range from -1 to 1.
            band.dopplerWord[k] = static_cast<float>(word);
            band.Rebuild();
            return;
        }
        if (const int k = SlotIndex(kAmplitude[e], slot); k >= 0) {
            band.amplitude[k] = w;
            return;
        }
        if (slot == kScale[e]) {
            band.scale[1] = w;
            return;
        }
        if (slot == kOffset[e]) {
            band.offset[1] = w;
            return;
        }
    }
    if (slot >= 81 && slot <= 86) {
        leftGain[slot - 81] = w;
    } else if (slot == 87) {
        leftLevel = w;
    } else if (slot >= 88 && slot <= 93) {
        rightGain[slot - 88] = w;
    } else if (slot == 94) {
        rightLevel = w;
    } else if (slot == 14 || slot == 15) {
        // Slot 15 sets the left input's share and slot 14 the right one's; a word of 8192 gives
        // 1.0.
        inputMix.target[slot == 15 ? 0 : 2] = w * 4.0f;
        return;
    } else if (slot == 31 || slot == 69) {
        (slot == 31 ? rotorPre : hornPre).target[0] = w * 2.0f;
        return;
    } else {
        return;  // 32-37, 46, 47, 70-80 and 95 up carry nothing here
    }
    // Reached by slots 81 to 94 alone, whose words are factors of the tap targets; every other
    // slot has returned by now.
    Retarget();
}

void McdU5mDlrot::SetAdrs(uint32_t value, uint16_t slot) {
    Band* bands[2] = {&rotor, &horn};
    for (int e = 0; e < 2; ++e) {
        if (slot == kWrite[e]) {
            bands[e]->write = value;
            return;
        }
        if (const int k = SlotIndex(kFirst[e], slot); k >= 0) {
            bands[e]->first[k] = value;
            return;
        }
        if (const int k = SlotIndex(kSecond[e], slot); k >= 0) {
            // One frame further back than the address sent, for the interpolation in
            // ProcessPageDelay.
            bands[e]->second[k] = value + 1;
            return;
        }
    }
}

void McdU5mDlrot::SendMcode16bitData(uint16_t step, uint8_t data, uint16_t /*word*/) {
    // This can only switch the swap on: other data at these steps leaves it as it is, and Reset
    // clears it.
    if ((step == 86 || step == 92) && data == 0) {
        hornSwap = 1;
    }
}

void McdU5mDlrot::ProcessPageDelay(const float* rotorBand, const float* hornBand, int frames) {
    const auto p = WorkPages<8>(scratch);
    // Without delay memory the tap pages are filled with zeros, so the mix that follows is silent
    // instead of using stale scratch data.
    if (delay == nullptr || delaySize == 0) {
        for (float* page : p) {
            std::fill(page, page + frames, 0.0f);
        }
        return;
    }
    // Taps 0 and 1 of a band follow the same modulation page, and the scale and offset words of
    // tap 1 set their movements apart. Taps 2 and 3 have a page each.
    const float* lanes[2][4] = {{pages[0], pages[0], pages[1], pages[2]},
                                {pages[3], pages[3], pages[4], pages[5]}};
    const Band* bands[2] = {&rotor, &horn};
    uint32_t i = writeIndex;
    for (int t = 0; t < frames; ++t) {
        for (int e = 0; e < 2; ++e) {
            const Band& b = *bands[e];
            for (int k = 0; k < 4; ++k) {
                const float m =
                    std::min(std::max(lanes[e][k][t] * b.scale[k] + b.offset[k], s_fOVmin), s_fOVmax);
                // The level moves with the same modulation as the delay: m = -0.5 with an
                // amplitude of 0.5 gives a gain of 0.75.
                const float a = 1.0f + m * b.amplitude[k];
                const float d = m * b.depth[k];
                // The cast truncates toward zero, so the fraction takes the sign of d: 2.25 splits
                // into 2 and 0.25, -2.25 into -2 and -0.25. A negative whole part wraps as
                // unsigned, and the mask brings the sum back into the memory.
                const auto whole = static_cast<int32_t>(d);
                const float f = d - static_cast<float>(whole);
                const uint32_t shift = static_cast<uint32_t>(whole) + i;
                const float x0 = delay[(b.first[k] + shift) & delayMask];
                const float x1 = delay[(b.second[k] + shift) & delayMask];
                p[static_cast<size_t>(4 * e + k)][t] = (x0 + (x1 - x0) * f) * a;
            }
        }
        // Written after all reads of the frame, so a tap that falls on the write offset gets the
        // older content, not the current sample.
        delay[(i + rotor.write) & delayMask] = rotorBand[t];
        delay[(i + horn.write) & delayMask] = hornBand[t];
        i = (i - 1u) & delayMask;
    }
    writeIndex = i;
}

int McdU5mDlrot::ProcessPage(float** in, float** out, int frames) {
    if (frames <= 0) {
        return 1;
    }
    frames = std::min(frames, SEF_PAGE);
    float* const l = out[0];
    float* const r = out[1];
    // The inputs are not read again after this mix, which leaves both output arrays free as work
    // space for the bands.
    inputMix.ProcessMixRep(in[0], in[1], l, frames);
    std::copy(l, l + frames, r);
    // Left carries the rotor band, right the horn band until the taps are mixed.
    for (IirD1S* p : {&pair1, &pair2, &pair3}) {
        p->l.Process2(l, l, frames);
        p->r.Process2(r, r, frames);
    }
    rotorPre.ProcessMulRep(l, l, frames);
    hornPre.ProcessMulRep(r, r, frames);
    ProcessPageDelay(l, r, frames);

    // The same request on the same scratch yields the pages ProcessPageDelay has just filled: 0 to
    // 3 hold the rotor taps, 4 to 7 the horn taps.
    const auto t = WorkPages<8>(scratch);
    // This call must come first, as it replaces the band signals still in l and r; the calls after
    // it add to the result.
    tap0.ProcessXfdRep(t[0], t[4], l, r, frames);
    tap1.ProcessXfdAdd(t[1], t[5], l, r, frames);
    rotor2.ProcessMulAdd(t[2], l, frames);
    rotor3.ProcessMulAdd(t[3], r, frames);
    // The swap exchanges the two tap pages but not the gains: the left side keeps leftGain[5]
    // whichever tap it gets.
    hornLeft.ProcessMulAdd(hornSwap != 0 ? t[7] : t[6], l, frames);
    hornRight.ProcessMulAdd(hornSwap != 0 ? t[6] : t[7], r, frames);
    return 1;
}

}  // namespace heff::dmi::up::sef
