/*
 * Turns register words into filter coefficients, level targets and delay addresses, then renders
 * stereo audio through three filters per side, a matrix, a modulated delay and a modulated gain.
 * SetCoef and SetAdrs store values or set ramp targets, and ProcessPage reads them when it runs
 * the chain on work pages 8 to 13, counted from pages[0]. Control makes one curve per side from
 * pages[0] to pages[3], so those must be filled before ProcessPage is called. That curve serves
 * both as delay length and as gain. The two sides share one delay memory and one write position.
 */
#include "up_sef_u5m_apan.h"

#include <sef_saturation.h>

#include <algorithm>
#include <cmath>

namespace heff::dmi::up::sef {
namespace {

constexpr float kNrm16 = 1.0f / 32768.0f;

// Maps a signed 16-bit word to [-1, 1): 16384 gives 0.5 and -32768 gives -1.
float Word(short w) {
    return static_cast<float>(w) * kNrm16;
}

float Unit(float v) {
    return std::min(std::max(v, 0.0f), s_fOVmax);
}

/** A second-order section's word: slot lists are a0, a1, a2, b1, b2 per section and side. */
struct SectionSlots {
    uint16_t a0, a1, a2, b1, b2;
};
// The right side's slots are the left side's plus 18, so a0 of the low shelf is slot 6 on the left
// and 24 on the right.
constexpr SectionSlots kLowShelf[2] = {{6, 2, 3, 4, 5}, {24, 20, 21, 22, 23}};
constexpr SectionSlots kPeak[2] = {{11, 7, 8, 9, 10}, {29, 25, 26, 27, 28}};
constexpr SectionSlots kHighShelf[2] = {{16, 12, 13, 14, 15}, {34, 30, 31, 32, 33}};

/** Sets the coefficient of `s` that `slot` carries; false when the slot is not one of its five. */
bool SetSection(IirD1M& s, const SectionSlots& slots, uint16_t slot, float v) {
    if (slot == slots.a0) {
        s.SetA0(v);
    } else if (slot == slots.a1) {
        s.SetA1(v);
    } else if (slot == slots.a2) {
        s.SetA2(v);
    } else if (slot == slots.b1) {
        s.SetB1(v);
    } else if (slot == slots.b2) {
        s.SetB2(v);
    } else {
        return false;
    }
    return true;
}

}  // namespace

// The mask replaces a modulo and is only valid when delayFloats is a power of two: 4096 gives
// 4095. A size of zero gives mask 0, and ProcessPage then returns before it touches the memory.
McdU5mAPan::McdU5mAPan(float* scratchArea, float* delay, uint32_t delayFloats, float* /*table*/)
    : McdBase(scratchArea),
      memory(delay),
      size(delayFloats),
      mask(delayFloats == 0 ? 0u : delayFloats - 1u),
      inputLeft(s_timeItpLvl, 4.0f),
      inputRight(s_timeItpLvl, 4.0f),
      inputMatrix(s_timeItpLvl, 1.0f),
      wetLeft(s_timeItpLvl, 16.0f),
      wetRight(s_timeItpLvl, 16.0f),
      dryBeforeLeft(s_timeItpLvl, 16.0f),
      dryBeforeRight(s_timeItpLvl, 16.0f),
      dryAfterLeft(s_timeItpLvl, 16.0f),
      dryAfterRight(s_timeItpLvl, 16.0f) {}

// The words, depths and addresses held in this class survive a reset, and the delay memory is not
// written here.
void McdU5mAPan::Reset() {
    position = 0;
    for (IirD1S* s : {&lowShelf, &peak, &highShelf}) {
        s->Reset();
    }
    for (HlibItpLvl* r : {&inputLeft, &inputRight, &inputMatrix, &wetLeft, &wetRight, &dryBeforeLeft,
                          &dryBeforeRight, &dryAfterLeft, &dryAfterRight}) {
        r->Reset();
    }
}

void McdU5mAPan::SetSampleRate(float rate) {
    for (HlibItpLvl* r : {&inputLeft, &inputRight, &inputMatrix, &wetLeft, &wetRight, &dryBeforeLeft,
                          &dryBeforeRight, &dryAfterLeft, &dryAfterRight}) {
        r->SetSampleRate(rate);
    }
}

void McdU5mAPan::SideRamps(int side) {
    const float t = Word(trim[side]) * 16.0f;
    HlibItpLvl& w = side == 0 ? wetLeft : wetRight;
    HlibItpLvl& before = side == 0 ? dryBeforeLeft : dryBeforeRight;
    HlibItpLvl& after = side == 0 ? dryAfterLeft : dryAfterRight;
    w.target[0] = Word(wet[side]) * t;
    before.target[0] = Word(dryBefore[side]) * t;
    after.target[0] = Word(dryAfter[side]) * t;
}

void McdU5mAPan::SetCoef(short word, uint16_t slot) {
    const float v = Word(word);
    for (int side = 0; side < 2; ++side) {
        IirD1M& low = side == 0 ? lowShelf.l : lowShelf.r;
        IirD1M& mid = side == 0 ? peak.l : peak.r;
        IirD1M& high = side == 0 ? highShelf.l : highShelf.r;
        // Each filter type has its own headroom factor; a peak word of 8192 becomes 0.25 * 4 = 1.
        // The filter slots (2 to 16 and 20 to 34) do not overlap the cases of the switch below, so
        // returning early skips nothing.
        if (SetSection(low, kLowShelf[side], slot, 2.0f * v) ||
            SetSection(mid, kPeak[side], slot, 4.0f * v) ||
            SetSection(high, kHighShelf[side], slot, 16.0f * v)) {
            return;
        }
    }
    // Keeps the raw word, because SideRamps needs it again when another word of the same side
    // changes.
    const auto pairWord = [&](int16_t(&pair)[2], int s) {
        pair[s] = word;
        SideRamps(s);
    };
    switch (slot) {
        case 0:
        case 18:
            delayDepth[slot == 0 ? 0 : 1] = v;
            break;
        case 1:
            inputLeft.target[0] = 4.0f * v;
            break;
        case 19:
            inputRight.target[0] = 4.0f * v;
            break;
        case 37:
        case 38:
            gainDepth[slot - 37] = v;
            break;
        case 39:
            sineWeight = v;
            break;
        case 40:
            triangleWeight = v;
            break;
        case 43:
        case 45:
            lfoScale[(slot - 43) / 2] = 2.0f * v;
            break;
        case 44:
        case 46:
            lfoOffset[(slot - 44) / 2] = v;
            break;
        case 47:
        case 48:
            shaping1[slot - 47] = 16.0f * v;
            break;
        case 49:
        case 50:
            shaping2[slot - 49] = 16.0f * v;
            break;
        case 54:
        case 58:
            pairWord(dryBefore, slot == 54 ? 0 : 1);
            break;
        case 55:
        case 59:
            pairWord(dryAfter, slot == 55 ? 0 : 1);
            break;
        case 56:
        case 60:
            pairWord(wet, slot == 56 ? 0 : 1);
            break;
        case 57:
        case 61:
            pairWord(trim, slot == 57 ? 0 : 1);
            break;
        case 62:
            inputMatrix.target[0] = v;
            break;
        case 66:
            inputMatrix.target[2] = v;
            break;
        case 63:
            inputMatrix.target[3] = v;
            break;
        default:
            break;
    }
}

void McdU5mAPan::SetAdrs(uint32_t address, uint16_t slot) {
    switch (slot) {
        case 63:
            writeAt[0] = address;
            break;
        case 3:
            readAt[0] = address;
            break;
        case 6:
            // The extra cell makes this the interpolation partner of readAt: when both slots carry
            // the same address, the two reads are neighbours. Since the write position moves down,
            // the higher cell holds the older sample.
            secondReadAt[0] = address + 1u;
            break;
        case 66:
            writeAt[1] = address;
            break;
        case 21:
            readAt[1] = address;
            break;
        case 24:
            secondReadAt[1] = address + 1u;
            break;
        default:
            break;
    }
}

// The LFO sum is limited before the offset is added, and the result is clamped to [0, s_fOVmax]
// around both shaping gains, so large gains flatten the top of the curve. For example, a sum of
// 0.25 with offset 0.25 gives 0.5, shaping1 of 1.5 gives 0.75, and shaping2 of 2 gives 1.5, which
// is clamped to s_fOVmax.
void McdU5mAPan::Control(const float* sine, const float* triangle, int side, float* x, int frames) const {
    const float ks = sineWeight * lfoScale[side];
    const float kt = triangleWeight * lfoScale[side];
    for (int i = 0; i < frames; ++i) {
        float v = std::min(std::max(sine[i] * ks + triangle[i] * kt, s_fOVmin), s_fOVmax) + lfoOffset[side];
        v = Unit(v) * shaping1[side];
        v = Unit(v) * shaping2[side];
        x[i] = Unit(v);
    }
}

void McdU5mAPan::ProcessPageDelay(int frames) {
    float* a = pages[0] + 8 * SEF_PAGE;
    float* b = pages[0] + 9 * SEF_PAGE;
    const float* xl = pages[0] + 10 * SEF_PAGE;
    const float* xr = pages[0] + 11 * SEF_PAGE;
    for (int i = 0; i < frames; ++i) {
        // The control lies in [0, 1) and the depth words in 16 bits: the offset stays far inside 32 bits.
        const float dl = xl[i] * delayDepth[0] * 32768.0f;
        const float dr = xr[i] * delayDepth[1] * 32768.0f;
        // The whole part selects the cells and the remainder weights them. A curve value of 0.5
        // with depth word 101 gives 50.5: cells 50 and 51 past the read address, mixed half and
        // half.
        const float wl = std::trunc(dl);
        const float wr = std::trunc(dr);
        // Depth words may be negative, and converting a negative float straight to unsigned is
        // undefined. Going through int32_t wraps it modulo 2^32, which the mask then reduces to a
        // valid cell.
        const auto nl = static_cast<uint32_t>(static_cast<int32_t>(wl));
        const auto nr = static_cast<uint32_t>(static_cast<int32_t>(wr));
        // All four reads come before the writes, so a read that lands on a cell written in this
        // sample still gets its previous content.
        const float al = memory[(nl + position + readAt[0]) & mask];
        const float bl = memory[(nl + position + secondReadAt[0]) & mask];
        const float ar = memory[(nr + position + readAt[1]) & mask];
        const float br = memory[(nr + position + secondReadAt[1]) & mask];
        memory[(position + writeAt[0]) & mask] = a[i];
        memory[(position + writeAt[1]) & mask] = b[i];
        a[i] = al + (bl - al) * (dl - wl);
        b[i] = ar + (br - ar) * (dr - wr);
        // Moves down one cell per sample and wraps from 0 to the top cell through the mask.
        position = (position - 1u) & mask;
    }
}

int McdU5mAPan::ProcessPage(float** in, float** out, int frames) {
    if (frames <= 0 || memory == nullptr || size == 0) {
        return 1;
    }
    // The work pages lie SEF_PAGE floats apart, so a longer run would spill into the next page.
    frames = std::min(frames, SEF_PAGE);
    float* a = pages[0] + 8 * SEF_PAGE;
    float* b = pages[0] + 9 * SEF_PAGE;
    float* xl = pages[0] + 10 * SEF_PAGE;
    float* xr = pages[0] + 11 * SEF_PAGE;
    // Each input is copied to its work page before the same side's output is written, which lets
    // in and out be the same buffer per side. in[1] is read after out[0] is written, so those two
    // must not overlap.
    inputLeft.ProcessMulRep(in[0], a, frames);
    dryBeforeLeft.ProcessMulRep(in[0], out[0], frames);
    inputRight.ProcessMulRep(in[1], b, frames);
    dryBeforeRight.ProcessMulRep(in[1], out[1], frames);
    lowShelf.l.Process2(a, a, frames);
    peak.l.Process2(a, a, frames);
    highShelf.l.Process2(a, a, frames);
    lowShelf.r.Process2(b, b, frames);
    peak.r.Process2(b, b, frames);
    highShelf.r.Process2(b, b, frames);
    // The second dry path is taken after the filters but before the matrix, so it carries no
    // crossfeed or modulation.
    dryAfterLeft.ProcessMulAdd(a, out[0], frames);
    dryAfterRight.ProcessMulAdd(b, out[1], frames);
    inputMatrix.ProcessXfdRep(a, b, a, b, frames);
    Control(pages[0], pages[1], 0, xl, frames);
    Control(pages[2], pages[3], 1, xr, frames);
    // Gains on work pages of their own: the LFO pages stay as the LFOs wrote them.
    float* gl = pages[0] + 12 * SEF_PAGE;
    float* gr = pages[0] + 13 * SEF_PAGE;
    for (int i = 0; i < frames; ++i) {
        // The curve scales the gain around 1: a value of 0.5 with depth -1 gives 0.5, and with
        // depth 0.5 gives 1.25.
        gl[i] = 1.0f + xl[i] * gainDepth[0];
        gr[i] = 1.0f + xr[i] * gainDepth[1];
    }
    ProcessPageDelay(frames);
    for (int i = 0; i < frames; ++i) {
        a[i] *= gl[i];
        b[i] *= gr[i];
    }
    // Adds to the outputs, so it relies on the dryBefore ramps having overwritten them earlier in
    // the call.
    wetLeft.ProcessMulAdd(a, out[0], frames);
    wetRight.ProcessMulAdd(b, out[1], frames);
    return 1;
}

}  // namespace heff::dmi::up::sef
