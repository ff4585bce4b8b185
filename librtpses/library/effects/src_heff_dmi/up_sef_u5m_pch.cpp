/*
 * Filters a stereo page, adds it to the outputs through a direct matrix, and also sends it into a
 * delay memory that two moving heads per channel read back. SetCoef, SetAdrs and
 * SendMcode16bitData only store state and ramp targets; ProcessPage does the audio work and calls
 * ProcessPageDelay in the middle. The two share the scratch pages: 0 and 1 carry the line inputs,
 * 2 to 5 come back as the heads. The write index persists between pages, so pages must be
 * processed in playing order.
 */
#include "up_sef_u5m_pch.h"

#include "up_sef_u5m_section_words.h"

#include <sef_saturation.h>

#include <algorithm>
#include <cmath>

namespace heff::dmi::up::sef {
namespace {

constexpr float kNrm16 = 1.0f / 32768.0f;
// Each ramp's scale serves twice, as its constructor argument and as a factor on its targets, so
// both uses have to change together.
constexpr float kS1 = 2.0f;
constexpr float kS2 = 4.0f;
constexpr float kDelayScale = 32.0f;
constexpr float kDirectScale = 16.0f;
/** The first slot of stage k's left and right words; stage 3's words are four times larger. */
constexpr uint16_t kStageFirst[4][2] = {{14, 50}, {17, 53}, {20, 56}, {25, 61}};

/** The lower limit first, then the upper one (NaN stays out of the line). */
float Clip(float v) {
    // The negated comparison is what catches NaN: a plain v < s_fOVmin would be false for it, and
    // so would the upper test, and NaN would be returned.
    if (!(v >= s_fOVmin)) {
        return s_fOVmin;
    }
    return v > s_fOVmax ? s_fOVmax : v;
}

/** A page value in [-1, 1] as an unsigned 32-bit fraction, so that phase sums wrap. */
uint32_t PhaseWord(float v) {
    return static_cast<uint32_t>(Fraction(v));
}

// Reads the word as a signed fraction: 0x40000000 gives 0.5 and 0x80000000 gives -1.
float Signed(uint32_t v) {
    return static_cast<float>(static_cast<double>(static_cast<int32_t>(v)) * 0x1p-31);
}

/** |v| of a 32-bit value in unsigned arithmetic: the most negative value stays as it is. */
uint32_t Abs32(uint32_t v) {
    return (v & 0x80000000u) != 0 && v != 0x80000000u ? 0u - v : v;
}

// Puts the word in the upper half, so 0x4000 becomes 0x40000000, which Signed reads as 0.5. The
// unsigned casts keep a negative word from sign-extending.
uint32_t Shifted(short word) {
    return static_cast<uint32_t>(static_cast<uint16_t>(word)) << 16;
}

}  // namespace

// The delay length must be a power of two, because addresses wrap by AND with length - 1: with
// 1024 floats, address 1025 becomes 1. The buffer is borrowed and must outlive this object.
McdU5mPch::McdU5mPch(float* scratchArea, float* delay, uint32_t delayFloats, float* /*table*/)
    : McdBase(scratchArea),
      memory(delay),
      mask(delayFloats - 1),
      inputLevel{{s_timeItpLvl, kS2}, {s_timeItpLvl, kS2}},
      dryLevel{{s_timeItpLvl, kS2}, {s_timeItpLvl, kS2}},
      inputMatrix(s_timeItpLvl, kS1),
      delayOut(s_timeItpLvl, kDelayScale),
      directOut(s_timeItpLvl, kDirectScale) {}

// Clears running state only; words, addresses and the samples in the delay memory stay. The
// equal-offset flag does go back to 0, so it has to be sent again afterwards.
void McdU5mPch::Reset() {
    equalOffsets = 0;
    writeIndex = 0;
    for (auto& stage : stages) {
        stage[0].Reset();
        stage[1].Reset();
    }
    for (HlibItpLvl* r :
         {&inputLevel[0], &inputLevel[1], &dryLevel[0], &dryLevel[1], &inputMatrix, &delayOut, &directOut}) {
        r->Reset();
    }
}

void McdU5mPch::SetSampleRate(float rate) {
    for (HlibItpLvl* r :
         {&inputLevel[0], &inputLevel[1], &dryLevel[0], &dryLevel[1], &inputMatrix, &delayOut, &directOut}) {
        r->SetSampleRate(rate);
    }
}

// Slots 85 and 92 are the masters of the left and right output and enter both matrices, so one
// changed word can move four targets. All eight are rebuilt together. With words of 0.5, a delay
// target is 0.5 * 0.5 * 0.5 * 32 = 4.
void McdU5mPch::Retarget() {
    // routing[k] holds slot 80 + k; values kept LL, LR, RR, RL.
    const auto s = [this](int slot) { return routing[slot - 80]; };
    delayOut.target[0] = s(80) * s(82) * s(85) * kDelayScale;
    delayOut.target[1] = s(88) * s(89) * s(92) * kDelayScale;
    delayOut.target[2] = s(87) * s(89) * s(92) * kDelayScale;
    delayOut.target[3] = s(81) * s(82) * s(85) * kDelayScale;
    directOut.target[0] = s(83) * s(85) * kDirectScale;
    directOut.target[1] = s(91) * s(92) * kDirectScale;
    directOut.target[2] = s(90) * s(92) * kDirectScale;
    directOut.target[3] = s(84) * s(85) * kDirectScale;
}

void McdU5mPch::SetCoef(short word, uint16_t slot) {
    const float x = static_cast<float>(word) * kNrm16;
    for (int k = 0; k < 4; ++k) {
        for (int c = 0; c < 2; ++c) {
            // The difference is taken as int, so a slot below the stage's first one goes negative
            // and is rejected. Slot 22 is word 2 of stage 2 left, its A0; slot 26 is word 1 of
            // stage 3 left, its A2, scaled by 16.
            const int at = slot - kStageFirst[k][c];
            const int width = k < 2 ? 3 : 5;
            if (at < 0 || at >= width) {
                continue;
            }
            IirD1M& s = stages[k][c];
            // First order: c1, c0, c3; second order: c1, c2, c0, c3, c4.
            float* first[3] = {&s.A1, &s.A0, &s.B1};
            float* second[5] = {&s.A1, &s.A2, &s.A0, &s.B1, &s.B2};
            *(k < 2 ? first[at] : second[at]) = x * (k == 3 ? 16.0f : kS2);
            return;
        }
    }
    // Slot 86 lies inside this range but is the left dry level, handled in the switch.
    if (slot >= 80 && slot <= 92 && slot != 86) {
        routing[slot - 80] = x;
        Retarget();
        return;
    }
    switch (slot) {
        case 0:
        case 36:
            depth[slot == 0 ? 0 : 1] = x;
            break;
        case 1:
        case 6:
            // Only lanes 1 and 3 have a slot, so head A sweeps on the plain LFO phase and this
            // word sets how far head B runs from it.
            sweepPhase[slot == 1 ? 1 : 3] = Shifted(word);
            break;
        case 7:
        case 9:
        case 43:
        case 45:
            windowOffset[slot == 7 ? 0 : slot == 9 ? 1 : slot == 43 ? 2 : 3] = Shifted(word);
            break;
        case 37:
        case 8:
        case 42:
        case 44:
            windowPhase[slot == 37 ? 0 : slot == 8 ? 1 : slot == 42 ? 2 : 3] = Shifted(word);
            break;
        case 10:
        case 46:
            baseGain[slot == 10 ? 1 : 3] = x;
            break;
        case 11:
        case 12:
        case 47:
        case 48:
            bumpGain[slot == 11 ? 0 : slot == 12 ? 1 : slot == 47 ? 2 : 3] = x;
            break;
        case 13:
        case 49:
            inputLevel[slot == 13 ? 0 : 1].target[0] = x * kS2;
            break;
        case 86:
        case 93:
            dryLevel[slot == 86 ? 0 : 1].target[0] = x * kS2;
            break;
        case 72:
            inputMatrix.target[0] = x * kS1;
            break;
        case 73:
            inputMatrix.target[3] = x * kS1;
            break;
        case 76:
            inputMatrix.target[2] = x * kS1;
            break;
        case 77:
            inputMatrix.target[1] = x * kS1;
            break;
        case 74:
            feedbackL[0] = feedbackL[1] = x;
            break;
        case 75:
            feedbackL[2] = feedbackL[3] = x;
            break;
        case 78:
            feedbackR[2] = feedbackR[3] = x;
            break;
        case 79:
            feedbackR[0] = feedbackR[1] = x;
            break;
        default:
            break;
    }
}

// Address slots are numbered apart from the coefficient slots: 6 is a head base here and a sweep
// phase in SetCoef. Values are kept unwrapped and masked at each access.
void McdU5mPch::SetAdrs(uint32_t value, uint16_t slot) {
    switch (slot) {
        case 6:
        case 12:
        case 42:
        case 48:
            headBase1[slot == 6 ? 0 : slot == 12 ? 1 : slot == 42 ? 2 : 3] = value;
            break;
        case 9:
        case 15:
        case 45:
        case 51:
            // The neighbouring frame of head base 1, for the interpolation.
            headBase2[slot == 9 ? 0 : slot == 15 ? 1 : slot == 45 ? 2 : 3] = value + 1;
            break;
        case 75:
            writeBase[0] = value;
            break;
        case 81:
            writeBase[1] = value;
            break;
        default:
            break;
    }
}

void McdU5mPch::SendMcode16bitData(uint16_t step, uint8_t data, uint16_t /*word*/) {
    // Either step sets the one flag that serves both channels, and other data does not clear it.
    if ((step == 4 || step == 40) && data == 1) {
        equalOffsets = 1;
    }
}

// Output 0 may share its array with input 0, and output 1 with input 1, but not crosswise: out[0]
// is written before in[1] is read.
int McdU5mPch::ProcessPage(float** in, float** out, int frames) {
    if (frames <= 0) {
        return 1;
    }
    frames = std::min(frames, SEF_PAGE);
    const auto w = WorkPages<6>(scratch);
    float* const l = w[0];
    float* const r = w[1];
    // The wet pages first, so that the outputs may be the input arrays.
    inputLevel[0].ProcessMulRep(in[0], l, frames);
    dryLevel[0].ProcessMulRep(in[0], out[0], frames);
    inputLevel[1].ProcessMulRep(in[1], r, frames);
    dryLevel[1].ProcessMulRep(in[1], out[1], frames);
    for (int k = 0; k < 4; ++k) {
        if (k < 2) {
            stages[k][0].Process1(l, l, frames);
            stages[k][1].Process1(r, r, frames);
        } else {
            stages[k][0].Process2(l, l, frames);
            stages[k][1].Process2(r, r, frames);
        }
    }
    // Has to come before the input matrix, which overwrites l and r in place.
    directOut.ProcessXfdAdd(l, r, out[0], out[1], frames);
    inputMatrix.ProcessXfdRep(l, r, l, r, frames);
    ProcessPageDelay(frames);
    for (int i = 0; i < frames; ++i) {
        w[3][i] += w[2][i];
        w[5][i] += w[4][i];
    }
    delayOut.ProcessXfdAdd(w[3], w[5], out[0], out[1], frames);
    return 1;
}

void McdU5mPch::ProcessPageDelay(int frames) {
    const auto w = WorkPages<6>(scratch);
    const float* lineIn[2] = {w[0], w[1]};
    float* head[4] = {w[2], w[3], w[4], w[5]};
    const float dL = depth[0] * 0.5f;
    const float dR = depth[1] * 0.5f;
    const float half[4] = {dL, dL, dR, dR};
    const float aL = std::fabs(dL);
    const float aR = std::fabs(dR);
    // Sweeping by half the depth around its absolute value keeps the delay from going negative,
    // whatever the sign of the depth. With depth 0.25, head A covers 0 to 0.25 (8192 frames) and
    // head B 0.125 to 0.375, or the same range as A when the flag is set.
    const float centre[4] = {aL, equalOffsets != 0 ? aL : 2.0f * aL, aR, equalOffsets != 0 ? aR : 2.0f * aR};
    uint32_t wi = writeIndex;
    for (int i = 0; i < frames; ++i) {
        const uint32_t a[4] = {PhaseWord(pages[0][i]), PhaseWord(pages[0][i]), PhaseWord(pages[1][i]),
                               PhaseWord(pages[1][i])};
        float win[4];
        float e[4];
        for (int j = 0; j < 4; ++j) {
            // Folding the phase makes a triangle, and the offset sets where it rises above zero.
            // With phase 0.75, no window phase and offset -0.5, the result is (0.75 - 0.5) * 2 =
            // 0.5; phases within 0.5 of zero give 0.
            const uint32_t q = Abs32(a[j] + windowPhase[j]) + windowOffset[j];
            win[j] = std::clamp(Signed(q) * 2.0f, 0.0f, s_fOVmax);
        }
        // Head B gets the base gain minus head A's window, so without bumps the two gains add up
        // to the base: base 0.75 and window 0.25 give 0.25 and 0.5. The odd window is no head's
        // own; it lifts both by their bump gains.
        const float g[4] = {
            Clip(win[0] + win[1] * bumpGain[0]), Clip(baseGain[1] - win[0] + win[1] * bumpGain[1]),
            Clip(win[2] + win[3] * bumpGain[2]), Clip(baseGain[3] - win[2] + win[3] * bumpGain[3])};
        for (int j = 0; j < 4; ++j) {
            const float x = Clip(Signed(a[j] + sweepPhase[j]) * half[j] + centre[j]);
            const float t = x * 32768.0f;
            const auto n = static_cast<int32_t>(t);
            const float f = t - static_cast<float>(n);
            // The write index counts down, so a larger offset means an older sample. With write
            // base 0, head base 100 and n = 20 the head hears the input of 120 frames ago.
            const float y1 = memory[(headBase1[j] + static_cast<uint32_t>(n) + wi) & mask];
            const float y2 = memory[(headBase2[j] + static_cast<uint32_t>(n) + wi) & mask];
            e[j] = (y1 + (y2 - y1) * f) * g[j];
            head[j][i] = e[j];
        }
        const float sumL = e[0] + e[1];
        const float sumR = e[2] + e[3];
        // Written after the four reads, so the feedback uses sums taken before this frame enters
        // the line. Clip bounds the loop and also keeps a NaN from being stored and circulating.
        memory[(writeBase[0] + wi) & mask] = Clip(lineIn[0][i] + feedbackL[0] * sumL + feedbackL[2] * sumR);
        memory[(writeBase[1] + wi) & mask] = Clip(lineIn[1][i] + feedbackR[0] * sumL + feedbackR[2] * sumR);
        wi = (wi - 1) & mask;
    }
    writeIndex = wi;
}

}  // namespace heff::dmi::up::sef
