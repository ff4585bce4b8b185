/*
 * A mono distortion chain with separate stereo dry paths and a delay fed by both. Every accepted
 * word is stored and then all settings are computed again from the stored set, since many targets
 * are products of words from distant slots. In a page the mixed input passes three filters, the
 * shaper and eight more filters in place. The result is added to both outputs and to the delay's
 * send, and the delay's three output pages are mixed in last.
 */
#include "up_sef_u5m_vdst.h"

#include "up_sef_u5m_shaper.h"

#include <algorithm>

namespace heff::dmi::up::sef {
namespace {

constexpr float kNrm16 = 1.0f / 32768.0f;

/** A section's slots (b0, b1, b2, a1, a2; first order b0, b1, a1) and its word factor. */
struct Section {
    // An entry of -1 is unused, and -1 in the first place marks a section that Refresh sets by
    // hand. In a first-order section the third entry is the feedback word.
    int slots[5];
    // Also chooses between Process1 and Process2 in ProcessPage, so it counts even for the
    // sections without slots.
    int order;
    float factor;
};
// In processing order; the presence low-pass (3) is set apart: its b1 joins two words and b2 stays 0.
constexpr Section kSections[11] = {
    {{6, 4, 5, -1, -1}, 1, 2.0f},    {{11, 7, 8, 9, 10}, 2, 4.0f},    {{14, 12, 13, -1, -1}, 1, 2.0f},
    {{-1, -1, -1, -1, -1}, 2, 1.0f}, {{42, 38, 39, 40, 41}, 2, 4.0f}, {{45, 43, 44, -1, -1}, 1, 2.0f},
    {{48, 46, 47, -1, -1}, 1, 4.0f}, {{-1, -1, -1, -1, -1}, 1, 1.0f}, {{54, 52, 53, -1, -1}, 1, 4.0f},
    {{59, 55, 56, 57, 58}, 2, 4.0f}, {{62, 60, 61, -1, -1}, 1, 4.0f},
};

}  // namespace

// The second number of each ramp equals the factor in front of its target in Refresh; keep the two
// in step.
McdU5mVdst::McdU5mVdst(float* scratchArea, float* delayMemory, uint32_t delayFloats, float* /*table*/)
    : McdBase(scratchArea),
      delay(delayMemory, delayFloats),
      inputMix(s_timeItpLvl, 4.0f),
      dryLeft(s_timeItpLvl, 64.0f),
      dryRight(s_timeItpLvl, 64.0f),
      wetLeft(s_timeItpLvl, 256.0f),
      wetRight(s_timeItpLvl, 256.0f),
      delayOutLeft(s_timeItpLvl, 4.0f),
      delayOutRight(s_timeItpLvl, 4.0f),
      sendInput(s_timeItpLvl, 32.0f),
      sendWet(s_timeItpLvl, 128.0f) {}

void McdU5mVdst::Reset() {
    shaper.Reset();
    delay.Reset();
    for (IirD1M& f : filter) {
        f.Reset();
    }
    for (HlibItpLvl* r : {&inputMix, &dryLeft, &dryRight, &wetLeft, &wetRight, &delayOutLeft, &delayOutRight,
                          &sendInput, &sendWet}) {
        r->Reset();
    }
}

void McdU5mVdst::SetSampleRate(float rate) {
    for (HlibItpLvl* r : {&inputMix, &dryLeft, &dryRight, &wetLeft, &wetRight, &delayOutLeft, &delayOutRight,
                          &sendInput, &sendWet}) {
        r->SetSampleRate(rate);
    }
}

void McdU5mVdst::SetCoef(short word, uint16_t slot) {
    // Keeps the write inside the word array, which ends at slot 94.
    if (slot >= kWords) {
        return;
    }
    words[slot] = word;
    Refresh();
}

// Because everything is derived from the stored words, their order of arrival does not matter: a
// product is complete as soon as its last factor is in.
void McdU5mVdst::Refresh() {
    const auto w = [this](int slot) { return static_cast<float>(words[slot]) * kNrm16; };
    for (int k = 0; k < 11; ++k) {
        const Section& s = kSections[k];
        // Leaves out sections 3 and 7, whose -1 must not be used as an index into the words.
        if (s.slots[0] < 0) {
            continue;
        }
        IirD1M& f = filter[k];
        f.A0 = s.factor * w(s.slots[0]);
        f.A1 = s.factor * w(s.slots[1]);
        if (s.order == 2) {
            f.A2 = s.factor * w(s.slots[2]);
            f.B1 = s.factor * w(s.slots[3]);
            f.B2 = s.factor * w(s.slots[4]);
        } else {
            f.B1 = s.factor * w(s.slots[2]);
        }
    }
    IirD1M& presence = filter[3];
    presence.A0 = w(37);
    // Two words with different factors share this coefficient: 0.25 in slot 33 and 0.125 in slot
    // 35 give 0.625.
    presence.A1 = 2.0f * w(33) + w(35);
    presence.A2 = 0.0f;
    presence.B1 = 2.0f * w(34);
    presence.B2 = w(36);
    IirD1M& shelf = filter[7];
    shelf.A0 = 16.0f * w(50);
    shelf.A1 = 16.0f * w(49);
    shelf.B1 = w(51);
    // The numbers follow the member order of ShaperSlots, ending with the output gain's slot and
    // its factor.
    SetShaper(shaper, {15, 17, 19, 20, 22, 23, 24, 25, 26, 29, 30, 31, 32, 1.0f}, w);
    delay.SetB1(2.0f * w(72));
    delay.SetA0(2.0f * w(73));
    delay.SetA1(2.0f * w(74));
    delay.SetFB(2.0f * w(75));
    // Targets 0 and 2 weigh the first and the second signal of a two-input mix; the ramps below
    // that feed a mix use the same pair.
    inputMix.target[0] = 4.0f * w(0) * w(2);
    inputMix.target[2] = 4.0f * w(1) * w(3);
    dryLeft.target[0] = 64.0f * w(0) * w(69) * w(93);
    dryRight.target[0] = 64.0f * w(1) * w(71) * w(94);
    wetLeft.target[0] = 256.0f * w(93) * w(68) * w(63);
    wetRight.target[0] = 256.0f * w(94) * w(70) * w(63);
    sendInput.target[0] = 32.0f * w(0) * w(69) * w(76);
    sendInput.target[2] = 32.0f * w(1) * w(71) * w(77);
    // The wet signal is mono, so the shares of both sides add up in one level. With all five words
    // at 0.5 this gives 128 x 0.5 x 0.5 = 32.
    sendWet.target[0] = 128.0f * w(63) * (w(68) * w(76) + w(70) * w(77));
    delayOutLeft.target[0] = 4.0f * w(78) * w(91) * w(93);
    delayOutLeft.target[2] = 4.0f * w(79) * w(91) * w(93);
    // The slots are crossed against the left side: 81 weighs the middle page t2 and 80 the last
    // page t3.
    delayOutRight.target[0] = 4.0f * w(81) * w(92) * w(94);
    delayOutRight.target[2] = 4.0f * w(80) * w(92) * w(94);
}

void McdU5mVdst::SetAdrs(uint32_t address, uint16_t slot) {
    // Dropping the top bit keeps the signed value from being negative: 0x80000010 becomes 0x10.
    const auto a = static_cast<int32_t>(address & 0x7FFFFFFFu);
    switch (slot) {
        case 81:
            delay.SetWA(a);
            break;
        case 60:
            delay.SetRA0(a);
            break;
        case 63:
            delay.SetRA1(a);
            break;
        case 66:
            delay.SetRA2(a);
            break;
        case 69:
            delay.SetRA3(a);
            break;
        default:
            break;
    }
}

int McdU5mVdst::ProcessPage(float** in, float** out, int frames) {
    if (frames <= 0) {
        return 1;
    }
    frames = std::min(frames, SEF_PAGE);
    float* a = pages[0] + 8 * SEF_PAGE;
    float* b = pages[0] + 9 * SEF_PAGE;
    float* t1 = pages[0] + 10 * SEF_PAGE;
    float* t2 = pages[0] + 11 * SEF_PAGE;
    float* t3 = pages[0] + 12 * SEF_PAGE;
    // The two mixes read both inputs before the dry ramps write, so each output may share the
    // array of its own input.
    inputMix.ProcessMixRep(in[0], in[1], a, frames);
    sendInput.ProcessMixRep(in[0], in[1], b, frames);
    dryLeft.ProcessMulRep(in[0], out[0], frames);
    dryRight.ProcessMulRep(in[1], out[1], frames);
    for (int k = 0; k < 3; ++k) {
        if (kSections[k].order == 2) {
            filter[k].Process2(a, a, frames);
        } else {
            filter[k].Process1(a, a, frames);
        }
    }
    shaper.ProcessVdst(a, a, frames);
    // Sections 0 to 2 run before the shaper and 3 to 10 after it, so the table's order is the
    // signal's order.
    for (int k = 3; k < 11; ++k) {
        if (kSections[k].order == 2) {
            filter[k].Process2(a, a, frames);
        } else {
            filter[k].Process1(a, a, frames);
        }
    }
    wetLeft.ProcessMulAdd(a, out[0], frames);
    wetRight.ProcessMulAdd(a, out[1], frames);
    // Page b already holds the dry send. The wet part must be added before the delay runs, or it
    // would not be repeated.
    sendWet.ProcessMulAdd(a, b, frames);
    delay.Process(b, t1, t2, t3, frames);
    // Page t2 feeds both outputs, t1 only the left and t3 only the right.
    delayOutLeft.ProcessMixAdd(t1, t2, out[0], frames);
    delayOutRight.ProcessMixAdd(t2, t3, out[1], frames);
    return 1;
}

}  // namespace heff::dmi::up::sef
