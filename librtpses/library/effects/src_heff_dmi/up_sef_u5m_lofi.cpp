#include "up_sef_u5m_lofi.h"

#include <sef_saturation.h>

#include <algorithm>
#include <iterator>

namespace heff::dmi::up::sef {
namespace {

constexpr float kNrm16 = 1.0f / 32768.0f;

float Clamp(float v) {
    return std::min(std::max(v, s_fOVmin), s_fOVmax);
}

void SetFirst(IirD1M& s, const int16_t* w, const int (&slots)[3], float factor) {
    s.SetA0(factor * kNrm16 * w[slots[0]]);
    s.SetA1(factor * kNrm16 * w[slots[1]]);
    s.SetB1(factor * kNrm16 * w[slots[2]]);
}

void SetSecond(IirD1M& s, const int16_t* w, const int (&slots)[5], float factor) {
    s.SetA0(factor * kNrm16 * w[slots[0]]);
    s.SetA1(factor * kNrm16 * w[slots[1]]);
    s.SetA2(factor * kNrm16 * w[slots[2]]);
    s.SetB1(factor * kNrm16 * w[slots[3]]);
    s.SetB2(factor * kNrm16 * w[slots[4]]);
}

constexpr bool Used(uint16_t slot) {
    switch (slot) {
        case 6:
        case 25:
        case 26:
        case 27:
        case 28:
        case 29:
        case 30:
        case 31:
        case 81:
        case 83:
        case 84:
            return false;
        default:
            return slot < 92 && !(slot >= 32 && slot <= 41) && !(slot >= 43 && slot <= 47) && slot != 50 &&
                   slot != 66;
    }
}

}  // namespace

McdU5mLofi::McdU5mLofi(float* scratchArea, float* /*delay*/, uint32_t /*delayFloats*/, float* /*table*/)
    : McdBase(scratchArea),
      dryLeft(s_timeItpLvl, 16.0f),
      dryRight(s_timeItpLvl, 16.0f),
      outMatrix(s_timeItpLvl, 64.0f),
      inMatrix(s_timeItpLvl, 4.0f) {}

void McdU5mLofi::Reset() {
    counter = 0;
    std::fill(std::begin(held), std::end(held), 0.0f);
    std::fill(std::begin(s1), std::end(s1), 0.0f);
    std::fill(std::begin(s2), std::end(s2), 0.0f);
    for (IirD1S* s : {&preEmphasis, &preLowPass, &setFirst, &setSecond, &setThird, &deEmphasis}) {
        s->Reset();
    }
    for (HlibItpLvl* r : {&dryLeft, &dryRight, &outMatrix, &inMatrix}) {
        r->Reset();
    }
}

void McdU5mLofi::SetSampleRate(float rate) {
    for (HlibItpLvl* r : {&dryLeft, &dryRight, &outMatrix, &inMatrix}) {
        r->SetSampleRate(rate);
    }
}

void McdU5mLofi::SetCoef(short word, uint16_t slot) {
    if (slot >= kWords || !Used(slot)) {
        return;
    }
    words[slot] = word;
    Refresh();
}

void McdU5mLofi::SetVIE_LV2() {
    const auto w = [this](int slot) { return static_cast<float>(words[slot]) * kNrm16; };
    inMatrix.target[2] = 4.0f * w(16) * (words[1] != 0 ? 2.0f * w(1) : w(2));
}

void McdU5mLofi::Refresh() {
    const auto w = [this](int slot) { return static_cast<float>(words[slot]) * kNrm16; };
    gainA = 16.0f * w(48);
    gainB = 16.0f * w(49);
    holdStep = words[3];
    holdThreshold = words[5];
    stepLimit = w(4);
    gain = 16.0f * w(42);
    postGain = 16.0f * w(51);
    SetFirst(preEmphasis.l, words, {10, 8, 9}, 4.0f);
    SetFirst(preEmphasis.r, words, {19, 17, 18}, 4.0f);
    SetSecond(preLowPass.l, words, {15, 11, 12, 13, 14}, 2.0f);
    SetSecond(preLowPass.r, words, {24, 20, 21, 22, 23}, 2.0f);
    SetFirst(setFirst.l, words, {54, 52, 53}, 2.0f);
    SetFirst(setFirst.r, words, {69, 67, 68}, 2.0f);
    SetSecond(setSecond.l, words, {59, 55, 56, 57, 58}, 4.0f);
    SetSecond(setSecond.r, words, {74, 70, 71, 72, 73}, 4.0f);
    SetFirst(setThird.l, words, {62, 60, 61}, 4.0f);
    SetFirst(setThird.r, words, {77, 75, 76}, 4.0f);
    SetFirst(deEmphasis.l, words, {65, 63, 64}, 4.0f);
    SetFirst(deEmphasis.r, words, {80, 78, 79}, 4.0f);
    inMatrix.target[0] = 4.0f * w(0) * w(7);
    inMatrix.target[1] = 0.0f;
    inMatrix.target[3] = 4.0f * w(1) * w(7);
    SetVIE_LV2();
    dryLeft.target[0] = 16.0f * w(85) * w(87);
    dryRight.target[0] = 16.0f * w(88) * w(91);
    outMatrix.target[0] = 64.0f * w(82) * w(86) * w(87);
    outMatrix.target[1] = 64.0f * w(82) * w(90) * w(91);
    outMatrix.target[2] = 64.0f * w(82) * w(89) * w(91);
    outMatrix.target[3] = 0.0f;
}

void McdU5mLofi::ProcessPageLoFi(int frames) {
    float* path[2] = {pages[0] + 8 * SEF_PAGE, pages[0] + 9 * SEF_PAGE};
    for (int i = 0; i < frames; ++i) {
        counter += holdStep;
        if (counter > holdThreshold) {
            held[0] = path[0][i];
            held[1] = path[1][i];
            counter = 0;
        }
        for (int c = 0; c < 2; ++c) {
            const float d = std::clamp(Clamp(held[c] - s1[c]), -stepLimit, stepLimit);
            s1[c] = Clamp(s1[c] + d);
            s2[c] = Clamp(s2[c] + d);
            path[c][i] = s2[c];
        }
    }
}

int McdU5mLofi::ProcessPage(float** in, float** out, int frames) {
    if (frames <= 0) {
        return 1;
    }
    frames = std::min(frames, SEF_PAGE);
    float* a = pages[0] + 8 * SEF_PAGE;
    float* b = pages[0] + 9 * SEF_PAGE;
    inMatrix.ProcessXfdRep(in[0], in[1], a, b, frames);
    dryLeft.ProcessMulRep(in[0], out[0], frames);
    dryRight.ProcessMulRep(in[1], out[1], frames);
    preEmphasis.l.Process1(a, a, frames);
    preEmphasis.r.Process1(b, b, frames);
    preLowPass.l.Process2(a, a, frames);
    preLowPass.r.Process2(b, b, frames);
    ProcessPageLoFi(frames);
    for (int i = 0; i < frames; ++i) {
        a[i] = Clamp(Clamp(Clamp(a[i] * gain) * gainA) * postGain);
        b[i] = Clamp(Clamp(Clamp(b[i] * gain) * gainB) * postGain);
    }
    setFirst.l.Process1(a, a, frames);
    setFirst.r.Process1(b, b, frames);
    setSecond.l.Process2(a, a, frames);
    setSecond.r.Process2(b, b, frames);
    setThird.l.Process1(a, a, frames);
    setThird.r.Process1(b, b, frames);
    deEmphasis.l.Process1(a, a, frames);
    deEmphasis.r.Process1(b, b, frames);
    outMatrix.ProcessXfdAdd(a, b, out[0], out[1], frames);
    return 1;
}

}  // namespace heff::dmi::up::sef
