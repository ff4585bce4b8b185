/*
 * Two independent distortion chains, one per side, are set from 16-bit coefficient words and run
 * one page at a time. Side words arrive with slots 0 to 43 or 44 to 87 and go through one shared
 * slot layout, while the mix words above them act on one side each. Level words are kept, because
 * every ramp target is a product that has to be formed again when one factor changes. In a page
 * the scaled input goes through three filters, the clipper and three more filters in place, and is
 * then added to the dry signal already in the output.
 */
#include "up_sef_u5m_sdst.h"

#include <algorithm>

namespace heff::dmi::up::sef {
namespace {

// Maps a signed word to the range from -1 up to just below 1. The slot factors restore the larger
// ranges, so word 8192 in a slot with factor 16 becomes 0.25 and then 4.
constexpr float kNrm16 = 1.0f / 32768.0f;

/** The clipper's thirteen words in slot order: UP0, UP1, SC0..SC4, MX0..MX4, DWN. */
void SetClipWord(Clip30& c, int k, float v) {
    // The index is the slot less 12, so it runs from 0 to 12, and 12 is the value that reaches the
    // default branch.
    switch (k) {
        case 0:
            c.SetUP0(16.0f * v);
            break;
        case 1:
            c.SetUP1(256.0f * v);
            break;
        case 2:
            c.SetSC0(16.0f * v);
            break;
        case 3:
            c.SetSC1(16.0f * v);
            break;
        case 4:
            c.SetSC2(16.0f * v);
            break;
        case 5:
            c.SetSC3(16.0f * v);
            break;
        case 6:
            c.SetSC4(16.0f * v);
            break;
        case 7:
            c.SetMX0(v);
            break;
        case 8:
            c.SetMX1(v);
            break;
        case 9:
            c.SetMX2(v);
            break;
        case 10:
            c.SetMX3(v);
            break;
        case 11:
            c.SetMX4(v);
            break;
        default:
            c.SetDWN(v);
            break;
    }
}

/** Words b0, b1, b2, a1, a2 at `slots` (b0, b1, a1 for a first-order section) into `s`, times `factor`. */
bool SetSection(IirD1M& s, uint16_t slot, const uint16_t* slots, int count, float v) {
    // The position in the list chooses the field, and in a list of three the last entry goes to B1
    // instead of A2. The result tells the caller's || chain to stop at the section that owns the
    // slot.
    for (int k = 0; k < count; ++k) {
        if (slot != slots[k]) {
            continue;
        }
        if (count == 3) {
            (k == 0 ? s.A0 : k == 1 ? s.A1 : s.B1) = v;
        } else {
            (k == 0 ? s.A0 : k == 1 ? s.A1 : k == 2 ? s.A2 : k == 3 ? s.B1 : s.B2) = v;
        }
        return true;
    }
    return false;
}

// The word for A0 has the highest slot of its section: here slot 3 sets A0, 1 sets A1 and 2 sets
// B1. Numbers are relative to the side, so slot 47 reaches this table as 3 on side 1.
constexpr uint16_t kS0[3] = {3, 1, 2};
constexpr uint16_t kS1[3] = {6, 4, 5};
constexpr uint16_t kS2[5] = {11, 7, 8, 9, 10};
constexpr uint16_t kS4[5] = {34, 30, 31, 32, 33};
constexpr uint16_t kS5[5] = {39, 35, 36, 37, 38};

}  // namespace

McdU5mSdst::McdU5mSdst(float* scratchArea, float* /*delay*/, uint32_t /*delayFloats*/, float* /*table*/)
    : McdBase(scratchArea) {}

void McdU5mSdst::Reset() {
    for (int side = 0; side < 2; ++side) {
        for (IirD1M* s : {&s0[side], &s1[side], &s2[side], &s3[side], &s4[side], &s5[side]}) {
            s->Reset();
        }
        inputRamp[side].Reset();
        dryRamp[side].Reset();
        wetRamp[side].Reset();
    }
}

void McdU5mSdst::SetSampleRate(float rate) {
    for (int side = 0; side < 2; ++side) {
        inputRamp[side].SetSampleRate(rate);
        dryRamp[side].SetSampleRate(rate);
        wetRamp[side].SetSampleRate(rate);
    }
}

// Forms all three targets from the stored words, so the words may come in any order. With input,
// dry and output at 0.5 the dry target is 64 x 0.125 = 8.
void McdU5mSdst::Levels(int side) {
    inputRamp[side].target[0] = 4.0f * input[side];
    dryRamp[side].target[0] = 64.0f * input[side] * dry[side] * output[side];
    wetRamp[side].target[0] = 16.0f * wet[side] * output[side];
}

void McdU5mSdst::SetCoef(short word, uint16_t slot) {
    const float c = static_cast<float>(word) * kNrm16;
    switch (slot) {
        case 89:
        case 92:
            wet[slot == 89 ? 0 : 1] = c;
            Levels(slot == 89 ? 0 : 1);
            return;
        case 90:
        case 93:
            dry[slot == 90 ? 0 : 1] = c;
            Levels(slot == 90 ? 0 : 1);
            return;
        case 94:
        case 95:
            output[slot - 94] = c;
            Levels(slot - 94);
            return;
        default:
            break;
    }
    // Slot 45 becomes slot 1 of side 1. Slots 88, 91 and those from 96 up match no branch and
    // change nothing.
    if (slot < 44) {
        SetSide(0, c, slot);
    } else if (slot < 88) {
        SetSide(1, c, static_cast<uint16_t>(slot - 44));
    }
}

void McdU5mSdst::SetSide(int side, float c, uint16_t slot) {
    if (slot == 0) {
        input[side] = c;
        Levels(side);
    } else if (slot >= 12 && slot <= 24) {
        SetClipWord(clip[side], slot - 12, c);
    } else if (slot == 25 || slot == 28) {
        // S3 runs its two feed-forward words as one: y = (b0 + b1) x + b2 x1 + a1 y1 + a2 y2.
        (slot == 28 ? lowPassB0 : lowPassB1)[side] = 2.0f * c;
        // Both halves are stored, so either may arrive first: words of 0.25 and 0.125 give 0.5 +
        // 0.25 = 0.75.
        s3[side].A0 = lowPassB0[side] + lowPassB1[side];
    } else if (slot == 26) {
        s3[side].A1 = 2.0f * c;
    } else if (slot == 27) {
        s3[side].B1 = 2.0f * c;
    } else if (slot == 29) {
        s3[side].B2 = 2.0f * c;
    } else {
        (void)(SetSection(s0[side], slot, kS0, 3, 2.0f * c) || SetSection(s1[side], slot, kS1, 3, 2.0f * c) ||
               SetSection(s2[side], slot, kS2, 5, 2.0f * c) || SetSection(s4[side], slot, kS4, 5, 4.0f * c) ||
               SetSection(s5[side], slot, kS5, 5, 16.0f * c));
    }
}

int McdU5mSdst::ProcessPage(float** in, float** out, int frames) {
    if (frames <= 0) {
        return 1;
    }
    // The work buffers hold one page per side, so a call handles at most SEF_PAGE frames.
    frames = std::min(frames, SEF_PAGE);
    float* work[2] = {pages[0] + 8 * SEF_PAGE, pages[0] + 9 * SEF_PAGE};
    for (int side = 0; side < 2; ++side) {
        float* a = work[side];
        // The input is copied to the work page before the dry ramp writes the output, so a side
        // can run with in[side] and out[side] as the same array.
        inputRamp[side].ProcessMulRep(in[side], a, frames);
        dryRamp[side].ProcessMulRep(in[side], out[side], frames);
        s0[side].Process1(a, a, frames);
        s1[side].Process1(a, a, frames);
        s2[side].Process2(a, a, frames);
        clip[side].Process(a, a, frames);
        s3[side].Process2(a, a, frames);
        s4[side].Process2(a, a, frames);
        s5[side].Process2(a, a, frames);
        // Adds to the output, so it must follow the dry ramp, which overwrites it.
        wetRamp[side].ProcessMulAdd(a, out[side], frames);
    }
    return 1;
}

}  // namespace heff::dmi::up::sef
