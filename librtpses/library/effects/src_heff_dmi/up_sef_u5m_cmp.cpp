/*
 * Turns coefficient words into the settings of a two-path dynamics graph and runs that graph page
 * by page. SetCoef scales each word, then either stores it as a factor, from which RefreshLevels
 * rebuilds the ramp targets, or passes it straight to a stage. ProcessPage first replaces the
 * outputs with the dry signal, works on both paths and their common side chain in scratch pages,
 * and finally adds the paths to the outputs. The peak it keeps from each page is what ReadValue
 * reports.
 */
#include "up_sef_u5m_cmp.h"

#include "up_sef_u5m_section_words.h"

#include <hlib_buf.h>
#include <sef_saturation.h>
#include <sef_lfo.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace heff::dmi::up::sef {
namespace {

constexpr float kNrm16 = 1.0f / 32768.0f;

}  // namespace

// Each ramp's second argument equals the factor that RefreshLevels or SetCoef puts on its targets,
// such as 64 for the dry ramps and 2 for the path gains.
McdU5mCmp::McdU5mCmp(float* scratchArea)
    : McdBase(scratchArea),
      inputMatrix(s_timeItpLvl, 8.0f),
      dryLeft(s_timeItpLvl, 64.0f),
      dryRight(s_timeItpLvl, 64.0f),
      outputMatrix(s_timeItpLvl, 16.0f),
      pathGainA(s_timeItpLvl, 2.0f),
      pathGainB(s_timeItpLvl, 2.0f),
      sideMix(s_timeItpLvl, 16.0f) {
    offset.target = 1.0f / 128.0f;
    offset.current = 0.0f;
    offset.immediate = true;
}

std::array<HlibItpLvl*, 7> McdU5mCmp::Ramps() {
    return {&inputMatrix, &dryLeft, &dryRight, &outputMatrix, &pathGainA, &pathGainB, &sideMix};
}

void McdU5mCmp::Reset() {
    envelope.Reset();
    for (IirD1M* s : {&inFilterA, &inFilterB, &outFilterA, &outFilterB, &gainSmoothing}) {
        s->Reset();
    }
    for (HlibItpLvl* r : Ramps()) {
        r->Reset();
    }
    detectorPeak = 0.0f;
}

// The offset's rate depends on both the index and the sample rate, so a change of either has to
// come through here.
void McdU5mCmp::ApplyRate() {
    offset.SetIR(itp_GetRateCoef(rateIndex, sampleRate));
}

void McdU5mCmp::SetSampleRate(float rate) {
    sampleRate = rate;
    ApplyRate();
    for (HlibItpLvl* r : Ramps()) {
        r->SetSampleRate(rate);
    }
}

void McdU5mCmp::SendBlockIpr(uint8_t index) {
    rateIndex = index;
    ApplyRate();
}

void McdU5mCmp::SetIR15() {
    ApplyRate();
}

// All products are rebuilt together because w2, w3, w94 and w95 each feed more than one. With w2,
// w89 and w94 at 0.25, the left dry target is 64 * 0.015625 = 1.0.
void McdU5mCmp::RefreshLevels() {
    inputMatrix.target[0] = 8.0f * w2 * w12;
    inputMatrix.target[2] = 8.0f * w3 * w4;
    inputMatrix.target[3] = 8.0f * w3 * w11;
    dryLeft.target[0] = 64.0f * w2 * w89 * w94;
    dryRight.target[0] = 64.0f * w3 * w92 * w95;
    outputMatrix.target[0] = 16.0f * w90 * w94;
    outputMatrix.target[1] = 16.0f * w91 * w95;
    outputMatrix.target[2] = 16.0f * w93 * w95;
}

void McdU5mCmp::SetCoef(short word, uint16_t slot) {
    // Maps -32768 to -1.0 and 16384 to 0.5; 32767 stays just below 1.0.
    const float v = static_cast<float>(word) * kNrm16;
    float* store = nullptr;
    switch (slot) {
        case 2:
            store = &w2;
            break;
        case 3:
            store = &w3;
            break;
        case 4:
            store = &w4;
            break;
        case 11:
            store = &w11;
            break;
        case 12:
            store = &w12;
            break;
        case 89:
            store = &w89;
            break;
        case 92:
            store = &w92;
            break;
        case 90:
            store = &w90;
            break;
        case 91:
            store = &w91;
            break;
        case 93:
            store = &w93;
            break;
        case 94:
            store = &w94;
            break;
        case 95:
            store = &w95;
            break;
        default:
            break;
    }
    if (store != nullptr) {
        *store = v;
        RefreshLevels();
        return;
    }
    // The tables point at this object's own filters, so they are built on each call. A word that a
    // section takes ends here and does not reach the switch below.
    const SecondOrderSlots inputs[2] = {{&inFilterA, 17, 13, 2.0f}, {&inFilterB, 9, 5, 2.0f}};
    const FirstOrderSlots outputs[2] = {{&outFilterA, 43, 44, 45, 2.0f}, {&outFilterB, 46, 47, 48, 2.0f}};
    if (SetSectionWord(inputs, slot, v) || SetSectionWord(outputs, slot, v)) {
        return;
    }
    switch (slot) {
        case 18:
            pathGainA.target[0] = 2.0f * v;
            break;
        case 10:
            pathGainB.target[0] = 2.0f * v;
            break;
        case 19:
            sideMix.target[0] = 16.0f * v;
            break;
        case 20:
            sideMix.target[2] = 16.0f * v;
            break;
        case 23:
            envelope.SetRL(v);
            break;
        // The coefficient arrives as two halves. Both are kept raw and joined again on either
        // arrival, so their order is free, but between the two words the envelope runs on one new
        // and one old half.
        case 25:
        case 26:
            (slot == 26 ? word26 : word25) = static_cast<uint16_t>(word);
            envelope.SetRLD(JoinHalves(word26, word25));
            break;
        case 28:
            envelope.SetAD(v);
            break;
        case 30:
            curve.gain1 = v;
            break;
        case 41:
            // The factor 256 lets a word of 128 stand for 1.0, while gain1 and gain3 stay below 1.
            curve.gain2 = 256.0f * v;
            break;
        case 42:
            curve.gain3 = v;
            break;
        case 35:
            gainA.SetDL(16.0f * v);
            break;
        case 34:
            gainA.SetEL(16.0f * v);
            break;
        case 33:
            gainA.SetCL(16.0f * v);
            break;
        case 39:
            gainB.SetDL(16.0f * v);
            break;
        case 38:
            gainB.SetEL(16.0f * v);
            break;
        case 37:
            gainB.SetCL(16.0f * v);
            break;
        case 53:
            offset.SetCoef(v);
            break;
        case 56:
            gainSmoothing.SetA0(v);
            break;
        case 54:
            gainSmoothing.SetA1(v);
            break;
        case 55:
            gainSmoothing.SetB1(v);
            break;
        case 87:
            // Not ramped: the new constant applies in full from the next page.
            sideConstant = 16.0f * v;
            break;
        default:
            break;
    }
}

// Address words have a slot numbering of their own: 45 and 48 are output filter coefficients in
// SetCoef, but the curve's bases here.
void McdU5mCmp::SetAdrs(uint32_t address, uint16_t slot) {
    if (slot == 45) {
        curve.base = address;
    } else if (slot == 48) {
        curve.upperBase = address;
    }
}

uint32_t McdU5mCmp::ReadValue(uint16_t item) {
    if (item != 52) {
        return 0;
    }
    // A peak of 0.5 becomes 16384 and reads as 0x40000000; peaks of 1.0 and above are held at
    // 32767, so the shifted word keeps its top bit clear.
    const float word = std::clamp(std::trunc(detectorPeak * 32768.0f), 0.0f, 32767.0f);
    return static_cast<uint32_t>(word) << 16;
}

int McdU5mCmp::ProcessPage(float** in, float** out, int frames) {
    if (frames <= 0) {
        return 0;
    }
    // Frames beyond SEF_PAGE are neither processed nor written, so a caller has to split longer
    // blocks.
    const int32_t n = std::min(frames, SEF_PAGE);
    float* a = scratch + 8 * SEF_PAGE;
    float* b = scratch + 9 * SEF_PAGE;
    float* c = scratch + 10 * SEF_PAGE;
    // Left-to-B and B-to-left are never set: the matrices' fourth levels stay 0.
    inputMatrix.ProcessXfdRep(in[0], in[1], a, b, n);
    // Both inputs are already in the path pages by now, so each output may share the array of its
    // own input.
    dryLeft.ProcessMulRep(in[0], out[0], n);
    dryRight.ProcessMulRep(in[1], out[1], n);
    inFilterA.Process2(a, a, n);
    inFilterB.Process2(b, b, n);
    pathGainA.ProcessMulRep(a, a, n);
    pathGainB.ProcessMulRep(b, b, n);
    // The constant goes in first because the side mix adds onto the page. The mix takes the paths
    // before their gain stages, so the detector does not hear its own gain reduction.
    std::fill(c, c + n, sideConstant);
    sideMix.ProcessMixAdd(a, b, c, n);
    envelope.Process(c, c, n);
    curve.ProcessMsat(c, c, n);
    // Taken before the offset is added, so the reported value shows the curve alone. Starting from
    // 0 makes a page of negative values report 0.
    float peak = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        peak = std::max(peak, c[i]);
    }
    detectorPeak = peak;
    offset.ProcessAdd(c, n);
    // The sum of curve and offset can leave the valid range, so it is limited before smoothing.
    // Both gain stages then use the same page, which gives the two paths one common gain curve
    // over time.
    hlib_buf_LmtRep(c, s_fOVmin, s_fOVmax, c, n);
    gainSmoothing.Process1(c, c, n);
    gainA.Process(a, c, a, n);
    gainB.Process(b, c, b, n);
    outFilterA.Process1(a, a, n);
    outFilterB.Process1(b, b, n);
    outputMatrix.ProcessXfdAdd(a, b, out[0], out[1], n);
    return 0;
}

}  // namespace heff::dmi::up::sef
