/*
 * Equalises two channels, derives one control page from their level and mixes the dry and wet
 * paths for a kernel that supplies the effect in between. Front must run first on each page
 * because it overwrites the outputs; the kernel then works on the l and r pages, and Wet adds
 * them. SetCoef sorts incoming words into shelves, level ramps, follower settings and the control
 * page's scale and offset.
 */
#include "up_sef_u5m_dyna.h"

#include "up_sef_u5m_section_words.h"

namespace heff::dmi::up::sef {
namespace {

constexpr float kNrm16 = 1.0f / 32768.0f;
constexpr float kInputRange = 4.0f;
constexpr float kOutputRange = 16.0f;

}  // namespace

// The attack and release rates arrive as two 16-bit halves in separate calls, so each half is
// remembered and the rate is joined again whenever either one comes. Until the second half
// arrives, the rate mixes new and old halves.
bool FollowerWords::Set(EnvDyna& envelope, short word, uint16_t slot) {
    const float w = static_cast<float>(word) * kNrm16;
    switch (slot) {
        case 16:
        case 17:
        case 18:
        case 19:
            // Each of the four sets both gains; the parameter side sends four equal words.
            envelope.SetCL(32.0f * w);
            // Word 1024 gives a gain of 32 x 1024 / 32768 = 1.
            envelope.SetCR(32.0f * w);
            break;
        case 21:
            envelope.SetTHSH(w);
            break;
        case 22:
        case 23:
            (slot == 22 ? attackLow : attackHigh) = static_cast<uint16_t>(word);
            // The halves are stored unsigned, so a negative word keeps its bit pattern: -1 is held
            // as 65535.
            envelope.SetAT(JoinHalves(attackHigh, attackLow));
            break;
        case 25:
            envelope.SetZERO(w);
            break;
        case 26:
            envelope.SetTS_0(w);
            break;
        case 27:
            envelope.SetTS_1(w);
            break;
        case 28:
            envelope.SetRT(w);
            break;
        case 30:
            envelope.SetGR(w);
            break;
        case 31:
        case 32:
            (slot == 31 ? releaseLow : releaseHigh) = static_cast<uint16_t>(word);
            envelope.SetRR(JoinHalves(releaseHigh, releaseLow));
            break;
        case 37:
            envelope.SetONE_0(4.0f * w);
            break;
        case 38:
            envelope.SetLOFT(w);
            break;
        default:
            return false;
    }
    return true;
}

DynaFront::DynaFront(const DynaSlots& s)
    : slots(s),
      input{{s_timeItpLvl, kInputRange}, {s_timeItpLvl, kInputRange}},
      feed{{s_timeItpLvl, kInputRange}, {s_timeItpLvl, kInputRange}},
      wet{{s_timeItpLvl, kOutputRange}, {s_timeItpLvl, kOutputRange}},
      preDry{{s_timeItpLvl, kOutputRange}, {s_timeItpLvl, kOutputRange}},
      postDry{{s_timeItpLvl, kOutputRange}, {s_timeItpLvl, kOutputRange}} {}

std::array<HlibItpLvl*, 10> DynaFront::Ramps() {
    return {&input[0], &input[1],  &feed[0],   &feed[1],    &wet[0],
            &wet[1],   &preDry[0], &preDry[1], &postDry[0], &postDry[1]};
}

void DynaFront::Reset() {
    envelope.Reset();
    lowShelf.Reset();
    highShelf.Reset();
    for (HlibItpLvl* r : Ramps()) {
        r->Reset();
    }
}

void DynaFront::SetSampleRate(float rate) {
    for (HlibItpLvl* r : Ramps()) {
        r->SetSampleRate(rate);
    }
}

// The trim multiplies all three paths, so one changed word rebuilds the channel's three targets.
// Wet 0.5 with trim 0.25 gives 0.5 x 0.25 x 16 = 2.
void DynaFront::Retarget(int c) {
    const float level = words[c][3] * kOutputRange;
    wet[c].target[0] = words[c][0] * level;
    preDry[c].target[0] = words[c][1] * level;
    postDry[c].target[0] = words[c][2] * level;
}

bool DynaFront::SetCoef(short word, uint16_t slot) {
    const float w = static_cast<float>(word) * kNrm16;
    const FirstOrderSlots first[] = {{&lowShelf.l, 3, 1, 2, 2.0f},
                                     {&lowShelf.r, 11, 9, 10, 2.0f},
                                     {&highShelf.l, 6, 4, 5, 4.0f},
                                     {&highShelf.r, 14, 12, 13, 4.0f}};
    if (SetSectionWord(first, slot, w)) {
        return true;
    }
    for (int c = 0; c < 2; ++c) {
        // The order here is the index into words, and Retarget relies on it: wet, dry before the
        // EQ, dry after it, trim.
        const uint16_t own[4] = {slots.wet[c], slots.preDry[c], slots.postDry[c], slots.trim[c]};
        for (int k = 0; k < 4; ++k) {
            if (slot == own[k]) {
                words[c][k] = w;
                Retarget(c);
                return true;
            }
        }
    }
    // The family's own slots are tested before the follower's fixed ones, so a DynaSlots entry
    // equal to a follower slot would keep that word from the follower.
    if (slot == slots.one1) {
        envelope.SetONE_1(w);
    } else if (slot == slots.dir1) {
        envelope.SetDIR1(w);
    } else if (slot == slots.dir0) {
        envelope.SetDIR0(w);
    } else if (slot == slots.scale) {
        // Scale and offset have no ramp: a new value applies in full from the next page.
        scale = w;
    } else if (slot == slots.offset) {
        offset = w;
    } else if (follower.Set(envelope, word, slot)) {
        return true;
    } else {
        switch (slot) {
            case 0:
            case 8:
                input[slot == 0 ? 0 : 1].target[0] = w * kInputRange;
                break;
            case 7:
            case 15:
                feed[slot == 7 ? 0 : 1].target[0] = w * kInputRange;
                break;
            default:
                return false;
        }
    }
    return true;
}

void DynaFront::Front(float** in, float** out, float* l, float* r, float* control, float* spare, int frames) {
    // The filter inputs first, so that the outputs may be the input arrays.
    input[0].ProcessMulRep(in[0], l, frames);
    // out[0] is written before in[1] is read, so the outputs may share the input arrays channel
    // for channel, but not crossed over.
    preDry[0].ProcessMulRep(in[0], out[0], frames);
    input[1].ProcessMulRep(in[1], r, frames);
    preDry[1].ProcessMulRep(in[1], out[1], frames);
    lowShelf.l.Process1(l, l, frames);
    lowShelf.r.Process1(r, r, frames);
    highShelf.l.Process1(l, l, frames);
    highShelf.r.Process1(r, r, frames);
    postDry[0].ProcessMulAdd(l, out[0], frames);
    // The feed is taken after both shelves, so the EQ also shapes what the follower reacts to.
    feed[0].ProcessMulRep(l, control, frames);
    postDry[1].ProcessMulAdd(r, out[1], frames);
    feed[1].ProcessMulRep(r, spare, frames);
    // The follower's result replaces the left feed in control; the right feed in spare is not
    // needed afterwards.
    envelope.ProcessDFlg(control, spare, control, frames);
    for (int i = 0; i < frames; ++i) {
        // With scale 0.5 and offset 0.25, a follower output of 0.5 becomes 0.5 x 0.5 + 0.25 = 0.5.
        control[i] = control[i] * scale + offset;
    }
}

// Adds to what Front left in the outputs, so l and r must by now hold the kernel's processed
// signal.
void DynaFront::Wet(const float* l, const float* r, float** out, int frames) {
    wet[0].ProcessMulAdd(l, out[0], frames);
    wet[1].ProcessMulAdd(r, out[1], frames);
}

}  // namespace heff::dmi::up::sef
