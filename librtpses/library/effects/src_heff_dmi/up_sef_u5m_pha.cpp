/*
 * Equalises a stereo page with two shelves, runs it through a pair of all-pass chains with
 * LFO-swept coefficients, and adds the result to the dry signal. SetCoef spreads the words over
 * filters, chains and ramps; ProcessPage then drives the whole path and reaches the chains through
 * ProcessPagePhaser. They meet in the scratch pages: 0 and 1 hold the chain signals, 2 and 3 the
 * coefficients, 4 to 6 chain B's inner states, and 7 and 8 the equalised input. The chain states
 * persist from page to page.
 */
#include "up_sef_u5m_pha.h"

#include "up_sef_u5m_section_words.h"

#include <sef_saturation.h>

#include <algorithm>
#include <cmath>

namespace heff::dmi::up::sef {
namespace {

constexpr float kNrm16 = 1.0f / 32768.0f;
constexpr float kS1 = 2.0f;
constexpr float kS2 = 4.0f;

float Clip(float v) {
    return std::min(std::max(v, s_fOVmin), s_fOVmax);
}

}  // namespace

// Only the signal history is cleared; tap and routing gains stay as SetCoef left them.
void AllPassChains::Reset() {
    std::fill(std::begin(a), std::end(a), 0.0f);
    std::fill(std::begin(b), std::end(b), 0.0f);
}

void AllPassChains::Process(float* l, float* r, const float* cL, const float* cR, float* t1, float* t8,
                            float* t10, int frames) {
    // The states are worked on in local copies and stored back once after the loop, so a call with
    // no frames changes nothing.
    float sa[12], sb[12];
    std::copy(std::begin(a), std::end(a), sa);
    std::copy(std::begin(b), std::end(b), sb);
    for (int i = 0; i < frames; ++i) {
        float sumA = 0.0f, sumB = 0.0f;
        for (int k = 0; k < 10; ++k) {
            // Taps run backwards: tap 0 weighs stage 11 and tap 9 weighs stage 2. Stage 1 and the
            // chain input cannot be chosen here.
            sumA += tapA[k] * sa[11 - k];
            sumB += tapB[k] * sb[11 - k];
        }
        // Both inputs are formed before l and r are replaced by the sums. Because the sums come
        // from the previous frame's states, a chain can feed itself or the other one without
        // needing an output that is not computed yet.
        const float xA = Clip(l[i] + route[0] * sumA + route[1] * sumB);
        const float xB = Clip(r[i] + route[2] * sumB + route[3] * sumA);
        l[i] = sumA;
        r[i] = sumB;
        t1[i] = sb[1];
        t8[i] = sb[8];
        t10[i] = sb[10];
        // y[n] = c y[n-1] - c x[n] + x[n-1] per stage, each stage's input the previous stage's new output.
        const float ca = cL[i], cb = cR[i];
        float inA = xA, inB = xB;
        for (int j = 1; j < 12; ++j) {
            // At this point sa[j] is still the stage's last output and sa[j - 1] its last input,
            // so the new input may be stored only afterwards. From silence with c = 0.5, an input
            // of 1 gives -0.5 after the first stage and 0.25 after the second.
            const float yA = (sa[j] - inA) * ca + sa[j - 1];
            const float yB = (sb[j] - inB) * cb + sb[j - 1];
            sa[j - 1] = inA;
            sb[j - 1] = inB;
            inA = yA;
            inB = yB;
        }
        // The loop stores each stage's input, so the last stage's output still has to be saved
        // here.
        sa[11] = inA;
        sb[11] = inB;
    }
    std::copy(std::begin(sa), std::end(sa), a);
    std::copy(std::begin(sb), std::end(sb), b);
}

McdU5mPha::McdU5mPha(float* scratchArea, float* /*delay*/, uint32_t /*delayFloats*/, float* /*table*/)
    : McdBase(scratchArea),
      input{{s_timeItpLvl, kS2}, {s_timeItpLvl, kS2}},
      matrix(s_timeItpLvl, kS1),
      mix1(s_timeItpLvl, kS1),
      mix2(s_timeItpLvl, kS1),
      mix3(s_timeItpLvl, kS1),
      dry{{s_timeItpLvl, kS2 * kS2}, {s_timeItpLvl, kS2 * kS2}},
      wet{{s_timeItpLvl, kS2 * kS2}, {s_timeItpLvl, kS2 * kS2}} {}

// The one list of ramps that Reset and SetSampleRate walk. A new ramp must be added here and the
// array size raised with it; a size larger than the list would leave null pointers that both loops
// dereference.
std::array<HlibItpLvl*, 10> McdU5mPha::Ramps() {
    return {&input[0], &input[1], &matrix, &mix1, &mix2, &mix3, &dry[0], &wet[0], &dry[1], &wet[1]};
}

void McdU5mPha::Reset() {
    chains.Reset();
    for (IirD1S* s : {&lowShelf, &highShelf, &peak}) {
        s->Reset();
    }
    for (HlibItpLvl* r : Ramps()) {
        r->Reset();
    }
}

void McdU5mPha::SetSampleRate(float rate) {
    for (HlibItpLvl* r : Ramps()) {
        r->SetSampleRate(rate);
    }
}

// Each target is a level times its side's trim, rebuilt whenever either word arrives, so their
// order does not matter. A level and a trim of 0.5 give 0.5 * 0.5 * 16 = 4.
void McdU5mPha::Retarget() {
    constexpr float kFull = kS2 * kS2;
    dry[0].target[0] = dryWet[0] * trim[0] * kFull;
    wet[0].target[0] = dryWet[1] * trim[0] * kFull;
    dry[1].target[0] = dryWet[2] * trim[1] * kFull;
    wet[1].target[0] = dryWet[3] * trim[1] * kFull;
}

void McdU5mPha::SetCoef(short word, uint16_t slot) {
    const float v = static_cast<float>(word) * kNrm16;
    // With the reversed tap order, slot s picks stage s - 24 of chain A, from 26 for stage 2 to 35
    // for stage 11. For chain B it is s - 34.
    if (slot >= 26 && slot <= 35) {
        chains.tapA[35 - slot] = kS1 * v;
        return;
    }
    if (slot >= 36 && slot <= 45) {
        chains.tapB[45 - slot] = kS1 * v;
        return;
    }
    // Shelves: numerators at twice (low) or four times (high) their word, the feedback word as it is.
    const FirstOrderSlots shelvesA[] = {{&lowShelf.l, 14, 13, 0xFFFF, 2.0f},
                                        {&lowShelf.r, 21, 20, 0xFFFF, 2.0f},
                                        {&highShelf.l, 17, 16, 0xFFFF, 4.0f},
                                        {&highShelf.r, 24, 23, 0xFFFF, 4.0f}};
    // Feedback words have rows of their own because a row carries a single scale: a word of 0.5
    // becomes 1.0 in slot 13 but stays 0.5 in slot 15.
    const FirstOrderSlots shelvesB[] = {{&lowShelf.l, 0xFFFF, 0xFFFF, 15, 1.0f},
                                        {&lowShelf.r, 0xFFFF, 0xFFFF, 22, 1.0f},
                                        {&highShelf.l, 0xFFFF, 0xFFFF, 18, 1.0f},
                                        {&highShelf.r, 0xFFFF, 0xFFFF, 25, 1.0f}};
    if (SetSectionWord(shelvesA, slot, v) || SetSectionWord(shelvesB, slot, v)) {
        return;
    }
    // Peaking EQ words come a1, a2, a0, b1, b2.
    IirD1M* const peaks[2] = {&peak.l, &peak.r};
    // The left section has the higher block, slots 59 to 63, and the right one 46 to 50. Slot 61
    // is the left A0.
    const uint16_t peakFirst[2] = {59, 46};
    for (int c = 0; c < 2; ++c) {
        if (slot >= peakFirst[c] && slot < peakFirst[c] + 5) {
            IirD1M& s = *peaks[c];
            float* fields[5] = {&s.A1, &s.A2, &s.A0, &s.B1, &s.B2};
            *fields[slot - peakFirst[c]] = 4.0f * v;
            return;
        }
    }
    switch (slot) {
        case 0:
        case 3:
            phase[slot == 0 ? 0 : 1] = v;
            break;
        case 1:
        case 4:
            depth[slot == 1 ? 0 : 1] = v;
            break;
        case 2:
        case 5:
            offset[slot == 2 ? 0 : 1] = v;
            break;
        case 9:
        case 11:
            base[slot == 9 ? 0 : 1] = v;
            break;
        case 69:
            chains.route[0] = v;
            break;
        case 70:
            chains.route[1] = v;
            break;
        case 83:
            chains.route[2] = v;
            break;
        case 84:
            chains.route[3] = v;
            break;
        case 12:
        case 19:
            input[slot == 12 ? 0 : 1].target[0] = v * kS2;
            break;
        case 54:
        case 55:
            mix1.target[slot == 54 ? 0 : 2] = kS1 * v;
            break;
        case 56:
        case 57:
            mix2.target[slot == 56 ? 0 : 2] = kS1 * v;
            break;
        case 58:
            mix3.target[0] = kS1 * v;
            break;
        // Three of the four matrix entries have a slot; entry 1 is not written here.
        case 67:
            matrix.target[0] = kS1 * v;
            break;
        case 68:
            matrix.target[3] = kS1 * v;
            break;
        case 82:
            matrix.target[2] = kS1 * v;
            break;
        case 65:
        case 64:
        case 52:
        case 51: {
            const int k = slot == 65 ? 0 : slot == 64 ? 1 : slot == 52 ? 2 : 3;
            dryWet[k] = v;
            Retarget();
            break;
        }
        case 66:
        case 53:
            trim[slot == 66 ? 0 : 1] = v;
            Retarget();
            break;
        default:
            break;  // 6, 7, 8, 10, 71 to 81 and 85 up carry nothing here
    }
}

// Turns the LFO into base minus the fourth power of a shifted triangle. With page value 0.5, phase
// 0.25, depth 0.5, offset 0.125 and base 0.75: 0.75 * 0.5 + 0.125 = 0.5, squared twice 0.0625, so
// the coefficient is 0.6875.
void McdU5mPha::SweepPage(float* c, float phaseOffset, float sweepDepth, float sweepOffset, float coefBase,
                          int frames) const {
    const float* p = pages[0];
    const int32_t shift = Fraction(phaseOffset);
    for (int i = 0; i < frames; ++i) {
        // Added as unsigned so that the phase wraps instead of overflowing a signed integer: 0.75
        // + 0.5 becomes -0.75.
        const auto sum =
            static_cast<int32_t>(static_cast<uint32_t>(Fraction(p[i])) + static_cast<uint32_t>(shift));
        float q = FromFraction(sum) * sweepDepth;
        // The absolute value makes the wrap from 1 to -1 continuous, so the coefficient does not
        // jump there.
        q = std::min(std::fabs(q), s_fOVmax);
        q = Clip(q + sweepOffset);
        q = Clip(q * q);
        q = FromFraction(Fraction(q * q));
        c[i] = Clip(coefBase - q);
    }
}

int McdU5mPha::ProcessPage(float** in, float** out, int frames) {
    if (frames <= 0) {
        return 1;
    }
    frames = std::min(frames, SEF_PAGE);
    const auto w = WorkPages<9>(scratch);
    float* const l = w[0];
    float* const r = w[1];
    float* const cL = w[2];
    float* const cR = w[3];
    float* const eqL = w[7];
    float* const eqR = w[8];
    // The chains' inputs are written first, so that the outputs may be the input arrays.
    input[0].ProcessMulRep(in[0], eqL, frames);
    input[1].ProcessMulRep(in[1], eqR, frames);
    lowShelf.l.Process1(eqL, eqL, frames);
    lowShelf.r.Process1(eqR, eqR, frames);
    highShelf.l.Process1(eqL, eqL, frames);
    highShelf.r.Process1(eqR, eqR, frames);
    // The dry signal is taken behind the shelves, and before eqL is reused for the wet mix below.
    // These two calls replace the outputs; the wet ramps at the end add to them.
    dry[0].ProcessMulRep(eqL, out[0], frames);
    dry[1].ProcessMulRep(eqR, out[1], frames);
    matrix.ProcessXfdRep(eqL, eqR, l, r, frames);
    SweepPage(cL, phase[0], depth[0], offset[0], base[0], frames);
    SweepPage(cR, phase[1], depth[1], offset[1], base[1], frames);
    ProcessPagePhaser(frames);
    // Wet left: the chosen sums and chain-B states; wet right: the sum of chain B.
    float* const t1 = w[4];
    float* const t8 = w[5];
    float* const t10 = w[6];
    // Reads r while it is still chain B's plain sum, before the right peak filter changes it in
    // place. This first mix replaces eqL and the next two add to it.
    mix1.ProcessMixRep(l, r, eqL, frames);
    mix2.ProcessMixAdd(t1, t8, eqL, frames);
    mix3.ProcessMulAdd(t10, eqL, frames);
    peak.l.Process2(eqL, eqL, frames);
    peak.r.Process2(r, r, frames);
    wet[0].ProcessMulAdd(eqL, out[0], frames);
    wet[1].ProcessMulAdd(r, out[1], frames);
    return 1;
}

// Expects pages 0 to 3 to be filled and frames to be limited already, as ProcessPage does. Pages 7
// and 8 are left alone.
void McdU5mPha::ProcessPagePhaser(int frames) {
    const auto w = WorkPages<7>(scratch);
    chains.Process(w[0], w[1], w[2], w[3], w[4], w[5], w[6], frames);
}

}  // namespace heff::dmi::up::sef
