#include "up_sef_u5m_mod.h"

#include <sef_saturation.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace heff::dmi::up::sef {
namespace {

constexpr float kNrm16 = 1.0f / 32768.0f;
constexpr float kTimeItpLvl = 0.005565f;
constexpr float kX12F = 2048.0f;
/** The lowest modulation per tap: taps 0 and 1 never move toward the write point. */
constexpr float kLowest[McdU5mMod::kTaps] = {0.0f, 0.0f, -1.0f, -1.0f};
/** IIR section k's factor and, per side, the slots of c1, c2, c3, c4, then c0. */
constexpr float kIirFactor[3] = {2.0f, 4.0f, 16.0f};
constexpr int kIirLeft[3] = {8, 13, 18};
constexpr int kIirRight[3] = {31, 36, 41};

float Clamp(float v) {
    return std::min(std::max(v, s_fOVmin), s_fOVmax);
}

void SetSection(IirD1M& s, const int16_t* w, float factor) {
    const float k = kNrm16 * factor;
    s.A1 = w[0] * k;
    s.A2 = w[1] * k;
    s.B1 = w[2] * k;
    s.B2 = w[3] * k;
    s.A0 = w[4] * k;
}

}  // namespace

McdU5mMod::McdU5mMod(float* scratchArea, float* delay, uint32_t delayFloats, float* /*table*/)
    : McdBase(scratchArea),
      memory(delay),
      mask(delayFloats == 0 ? 0u : delayFloats - 1u),
      inputMatrix(kTimeItpLvl, 4.0f),
      delayInput(kTimeItpLvl, 1.0f),
      dryMatrix(kTimeItpLvl, 16.0f),
      tap0Out(kTimeItpLvl, 16.0f),
      tap1Out(kTimeItpLvl, 16.0f),
      taps23Out(kTimeItpLvl, 16.0f) {}

void McdU5mMod::Reset() {
    position = 0;
    std::fill(std::begin(prevX), std::end(prevX), 0.0f);
    std::fill(std::begin(prevY), std::end(prevY), 0.0f);
    for (IirD1S& s : iir) {
        s.Reset();
    }
    for (HlibItpLvl* r : {&inputMatrix, &delayInput, &dryMatrix, &tap0Out, &tap1Out, &taps23Out}) {
        r->Reset();
    }
}

void McdU5mMod::SetSampleRate(float rate) {
    for (HlibItpLvl* r : {&inputMatrix, &delayInput, &dryMatrix, &tap0Out, &tap1Out, &taps23Out}) {
        r->SetSampleRate(rate);
    }
}

void McdU5mMod::SetCoef(short word, uint16_t slot) {
    constexpr bool kIgnored[kWords] = {
        // Slots 50, 51, 57, 58, 62, 63, 69 and 70 carry nothing for this kernel.
        false, false, false, false, false, false, false, false, false, false, false, false, false,
        false, false, false, false, false, false, false, false, false, false, false, false, false,
        false, false, false, false, false, false, false, false, false, false, false, false, false,
        false, false, false, false, false, false, false, false, false, false, false, true,  true,
        false, false, false, false, false, true,  true,  false, false, false, true,  true,  false,
        false, false, false, false, true,  true,  false, false, false, false, false, false, false,
        false, false, false, false, false, false, false, false, false, false, false,
    };
    if (slot >= kWords || kIgnored[slot]) {
        return;
    }
    words[slot] = word;
    Refresh();
}

void McdU5mMod::Refresh() {
    const auto w = [this](int slot) { return static_cast<float>(words[slot]) * kNrm16; };
    lfoGain[0] = 16.0f * w(0);
    lfoGain[1] = 16.0f * w(23);
    offset[0] = w(1);
    offset[1] = w(24);
    const int phaseSlots[3] = {2, 25, 46};
    const int scaleSlots[3] = {3, 26, 47};
    for (int k = 0; k < 3; ++k) {
        triPhaseWord[k] =
            static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(words[phaseSlots[k]])) << 16);
        triScale[k] = w(scaleSlots[k]) * 0x1p-31f;
    }
    const int depthSlots[kTaps] = {4, 27, 48, 55};
    const int amSlots[kTaps] = {5, 28, 49, 56};
    for (int k = 0; k < kTaps; ++k) {
        depth[k] = w(depthSlots[k]);
        amDepth[k] = w(amSlots[k]);
    }
    b0[0] = 2.0f * w(54);
    b0[1] = 2.0f * w(61);
    b0[2] = w(66);
    b0[3] = w(73);
    b1[0] = 2.0f * w(52);
    b1[1] = 2.0f * w(59);
    a1[0] = 2.0f * w(53);
    a1[1] = 2.0f * w(60);
    toLeft[0] = w(64);
    toLeft[1] = w(65);
    toRight[0] = w(72);
    toRight[1] = w(71);
    for (int k = 0; k < 3; ++k) {
        SetSection(iir[k].l, words + kIirLeft[k], kIirFactor[k]);
        SetSection(iir[k].r, words + kIirRight[k], kIirFactor[k]);
    }
    inputMatrix.target[0] = 4.0f * w(7);
    inputMatrix.target[1] = 4.0f * w(29);
    inputMatrix.target[2] = 4.0f * w(30);
    inputMatrix.target[3] = 4.0f * w(6);
    delayInput.target[0] = w(67);
    delayInput.target[1] = 0.0f;
    delayInput.target[2] = w(74);
    delayInput.target[3] = w(68);
    const float outL = w(81);
    const float outR = w(88);
    dryMatrix.target[0] = 16.0f * w(80) * outL;
    dryMatrix.target[1] = 16.0f * w(86) * outR;
    dryMatrix.target[2] = 16.0f * w(87) * outR;
    dryMatrix.target[3] = 16.0f * w(79) * outL;
    const float wetL = w(78) * outL;
    const float wetR = w(85) * outR;
    tap0Out.target[0] = 16.0f * w(75) * wetL;
    tap1Out.target[0] = 16.0f * w(82) * wetR;
    taps23Out.target[0] = 16.0f * w(76) * wetL;
    taps23Out.target[1] = 16.0f * w(84) * wetR;
    taps23Out.target[2] = 16.0f * w(83) * wetR;
    taps23Out.target[3] = 16.0f * w(77) * wetL;
}

void McdU5mMod::SetAdrs(uint32_t address, uint16_t slot) {
    // Read address A, and B one sample further, of taps 0 to 3; then the two write points.
    constexpr uint16_t kReadA[kTaps] = {6, 30, 51, 57};
    constexpr uint16_t kReadB[kTaps] = {9, 33, 54, 60};
    for (int k = 0; k < kTaps; ++k) {
        if (slot == kReadA[k]) {
            readA[k] = address;
        } else if (slot == kReadB[k]) {
            readB[k] = address + 1u;
        }
    }
    if (slot == 69) {
        writeLeft = address;
    } else if (slot == 75) {
        writeRight = address;
    }
}

void McdU5mMod::ProcessPageDelay(int frames) {
    float* left = pages[0] + 8 * SEF_PAGE;
    float* right = pages[0] + 9 * SEF_PAGE;
    float* taps = pages[0] + 10 * SEF_PAGE;
    const float* triangleLfo = pages[4];
    for (int i = 0; i < frames; ++i) {
        // The shared triangle's phase: the page-4 LFO as a 32-bit phase. LFO values lie in [-1, 1); the
        // clamp keeps any other value (and a NaN, as 0) a valid integer.
        const float lfo4 = triangleLfo[i];
        const float e =
            std::isnan(lfo4) ? 0.0f : std::min(std::max(lfo4, -1.0f), 0x1.fffffep-1f) * 2147483648.0f;
        const auto phase = static_cast<uint32_t>(static_cast<int32_t>(e));
        float sumLeft = 0.0f;
        float sumRight = 0.0f;
        for (int k = 0; k < kTaps; ++k) {
            const float m = Clamp(pages[k][i] * lfoGain[k]);
            const float u = std::min(std::max(m + offset[k], kLowest[k]), s_fOVmax);
            const auto shifted = static_cast<int32_t>(phase + static_cast<uint32_t>(triPhaseWord[k]));
            const float tri = std::min(std::fabs(static_cast<float>(shifted) * triScale[k]), s_fOVmax);
            const float d = Clamp(tri + u * depth[k]);
            const float at = d * kX12F;
            const float whole = std::trunc(at);
            const float f = at - whole;
            const auto n = static_cast<uint32_t>(static_cast<int32_t>(whole));
            const float a = memory[(readA[k] + n + position) & mask];
            const float b = memory[(readB[k] + n + position) & mask];
            const float x = a + (b - a) * f;
            taps[k * SEF_PAGE + i] = x * (1.0f + u * amDepth[k]);
            const float y = b0[k] * x + b1[k] * prevX[k] + a1[k] * prevY[k];
            prevX[k] = x;
            prevY[k] = y;
            sumLeft += y * toLeft[k];
            sumRight += y * toRight[k];
        }
        memory[(writeLeft + position) & mask] = Clamp(left[i] + sumLeft);
        memory[(writeRight + position) & mask] = Clamp(right[i] + sumRight);
        position = (position - 1u) & mask;
    }
}

int McdU5mMod::ProcessPage(float** in, float** out, int frames) {
    if (frames <= 0 || memory == nullptr) {
        return 1;
    }
    frames = std::min(frames, SEF_PAGE);
    float* left = pages[0] + 8 * SEF_PAGE;
    float* right = pages[0] + 9 * SEF_PAGE;
    float* taps = pages[0] + 10 * SEF_PAGE;
    inputMatrix.ProcessXfdRep(in[0], in[1], left, right, frames);
    for (IirD1S& s : iir) {
        s.l.Process2(left, left, frames);
        s.r.Process2(right, right, frames);
    }
    dryMatrix.ProcessXfdRep(left, right, out[0], out[1], frames);
    delayInput.ProcessXfdRep(left, right, left, right, frames);
    ProcessPageDelay(frames);
    tap0Out.ProcessMulAdd(taps, out[0], frames);
    tap1Out.ProcessMulAdd(taps + SEF_PAGE, out[1], frames);
    taps23Out.ProcessXfdAdd(taps + 2 * SEF_PAGE, taps + 3 * SEF_PAGE, out[0], out[1], frames);
    return 1;
}

}  // namespace heff::dmi::up::sef
