/*
 * Turns a page of stereo input into wah, distortion and delay output, using settings that arrive
 * beforehand as numbered 16-bit words. SetCoef and SetAdrs route each word by its slot to a
 * filter, the follower, the clipper, the delay or a level ramp's target, and SendMcode16bitData
 * flips the distortion switch. ProcessPage then runs the whole chain in a fixed order over work
 * pages from the scratch area. The output levels are products of several words, so those words are
 * stored and the targets worked out again when one of them changes.
 */
#include "up_sef_u5m_wdd.h"

#include "up_sef_u5m_section_words.h"
#include "up_sef_u5m_wah_control.h"

#include <algorithm>

namespace heff::dmi::up::sef {
namespace {

// Maps a signed word to [-1, 1): 16384 gives 0.5 and -32768 gives -1.
constexpr float kNrm16 = 1.0f / 32768.0f;

// Stored output words by slot - 84.
enum : int { kTap1L, kTap2L, kTap3R, kTap2R, kWetL, kDelayL, kDryL, kWetR, kDelayR, kDryR, kOutL, kOutR };

}  // namespace

// The second number of each ramp equals the factor its target words are multiplied by in SetCoef
// or Retarget: 4 for the inputs, 2 for the mono mix, 16 for the outputs. Keep the two in step when
// changing either.
McdU5mWdd::McdU5mWdd(float* scratchArea, float* delayMemory, uint32_t delayFloats, float* /*table*/)
    : McdBase(scratchArea),
      delay(delayMemory, delayFloats),
      input{{s_timeItpLvl, 4.0f}, {s_timeItpLvl, 4.0f}},
      mono(s_timeItpLvl, 2.0f),
      postWah(s_timeItpLvl, 4.0f),
      dry{{s_timeItpLvl, 16.0f}, {s_timeItpLvl, 16.0f}},
      wet{{s_timeItpLvl, 16.0f}, {s_timeItpLvl, 16.0f}},
      delayReturn{{s_timeItpLvl, 16.0f}, {s_timeItpLvl, 16.0f}},
      envelopeGain(s_timeItpLvl, 16.0f),
      delayInput(s_timeItpLvl, 2.0f) {}

// Reset and SetSampleRate both walk this list, so a ramp added to the class must be added here to
// get either call. The pointers are to members and last as long as the object.
std::array<HlibItpLvl*, 12> McdU5mWdd::Ramps() {
    return {&input[0], &input[1], &mono,           &postWah,        &dry[0],       &dry[1],
            &wet[0],   &wet[1],   &delayReturn[0], &delayReturn[1], &envelopeGain, &delayInput};
}

void McdU5mWdd::Reset() {
    // The delay line keeps its position and feedback history, and the distortion switch its state; the
    // block clears the delay memory itself.
    lowShelf.Reset();
    highShelf.Reset();
    for (IirD1M* f : {&detectorHighPass, &envelopeLowPass, &preHighPass, &preLowPass, &postLowPass, &postPeak,
                      &postLowShelf}) {
        f->Reset();
    }
    follower.Reset();
    wah.Reset();
    for (HlibItpLvl* r : Ramps()) {
        r->Reset();
    }
}

void McdU5mWdd::SetSampleRate(float rate) {
    for (HlibItpLvl* r : Ramps()) {
        r->SetSampleRate(rate);
    }
}

// Works out all eight output targets from the stored words, so the words may arrive in any order
// and the last one leaves the right products. With an output word of 0.5, l is 8, and a dry word
// of 0.25 then gives a left dry target of 2.
void McdU5mWdd::Retarget() {
    const float* w = outWords;
    const float l = 16.0f * w[kOutL];
    const float r = 16.0f * w[kOutR];
    dry[0].target[0] = w[kDryL] * l;
    dry[1].target[0] = w[kDryR] * r;
    wet[0].target[0] = w[kWetL] * l;
    wet[1].target[0] = w[kWetR] * r;
    delayReturn[0].target[0] = w[kTap1L] * w[kDelayL] * l;
    delayReturn[0].target[2] = w[kTap2L] * w[kDelayL] * l;
    // Tap 2 has a weight for each side. On the right its word comes from slot 87 and that of tap 3
    // from slot 86, the reverse of the left side's rising order.
    delayReturn[1].target[0] = w[kTap2R] * w[kDelayR] * r;
    delayReturn[1].target[2] = w[kTap3R] * w[kDelayR] * r;
}

// Expects k from 0 to 4, which SetCoef's slot range ensures; the default branch serves 4 and would
// also take anything outside the range. SetMix works the same way.
void McdU5mWdd::SetCurve(int k, float v) {
    switch (k) {
        case 0:
            clipper.SetSC0(v);
            break;
        case 1:
            clipper.SetSC1(v);
            break;
        case 2:
            clipper.SetSC2(v);
            break;
        case 3:
            clipper.SetSC3(v);
            break;
        default:
            clipper.SetSC4(v);
            break;
    }
}

void McdU5mWdd::SetMix(int k, float v) {
    switch (k) {
        case 0:
            clipper.SetMX0(v);
            break;
        case 1:
            clipper.SetMX1(v);
            break;
        case 2:
            clipper.SetMX2(v);
            break;
        case 3:
            clipper.SetMX3(v);
            break;
        default:
            clipper.SetMX4(v);
            break;
    }
}

void McdU5mWdd::SetCoef(short word, uint16_t slot) {
    const float w = static_cast<float>(word) * kNrm16;
    // The envelope low-pass takes its words as they come, undoubled, unlike the other shift-1 sections.
    const FirstOrderSlots first[] = {
        {&lowShelf.l, 3, 1, 2, 2.0f},          {&lowShelf.r, 13, 11, 12, 2.0f},
        {&highShelf.l, 6, 4, 5, 4.0f},         {&highShelf.r, 16, 14, 15, 4.0f},
        {&detectorHighPass, 21, 19, 20, 2.0f}, {&envelopeLowPass, 70, 68, 69, 1.0f},
        {&preHighPass, 28, 26, 27, 2.0f},      {&preLowPass, 31, 29, 30, 2.0f},
    };
    const SecondOrderSlots second[] = {
        {&postLowPass, 50, 46, 2.0f}, {&postPeak, 55, 51, 2.0f}, {&postLowShelf, 60, 56, 16.0f}};
    // Filter sections get the first claim on a slot. A word they accept goes no further, so the
    // slots handled below must not also appear in the two tables.
    if (SetSectionWord(first, slot, w) || SetSectionWord(second, slot, w)) {
        return;
    }
    // These twelve slots fill outWords exactly, index 0 to 11, in the order of the enum above;
    // widening the range would write past the array.
    if (slot >= 84 && slot <= 95) {
        outWords[slot - 84] = w;
        Retarget();
        return;
    }
    if (slot >= 35 && slot <= 39) {
        // Curve words carry a factor of 16, so a word of 2048 gives 1.0, while the mix words below
        // are passed on unscaled.
        SetCurve(slot - 35, 16.0f * w);
        return;
    }
    if (slot >= 40 && slot <= 44) {
        SetMix(slot - 40, w);
        return;
    }
    switch (slot) {
        case 0:
        case 10:
            input[slot == 0 ? 0 : 1].target[0] = 4.0f * w;
            break;
        case 7:
            delay.SetA0(2.0f * w);
            break;
        case 8:
            delay.SetA1(2.0f * w);
            break;
        case 17:
            mono.target[0] = 2.0f * w;
            break;
        case 18:
            mono.target[2] = 2.0f * w;
            break;
        case 22:
            envelopeGain.target[0] = 16.0f * w;
            break;
        case 23:
            follower.SetRL(w);
            break;
        case 25:
            postWah.target[0] = 4.0f * w;
            break;
        case 33:
            clipper.SetUP0(16.0f * w);
            break;
        case 34:
            clipper.SetUP1(256.0f * w);
            break;
        case 45:
            clipper.SetDWN(w);
            break;
        // The smoothing coefficient comes in two halves, kept as raw bits and joined again on each
        // write. Between the two writes the follower works with one new half and one old one.
        case 63:
        case 64:
            (slot == 64 ? smoothingHigh : smoothingLow) = static_cast<uint16_t>(word);
            follower.SetRLD(JoinHalves(smoothingHigh, smoothingLow));
            break;
        case 66:
            follower.SetAD(w);
            break;
        case 71:
            // This and the two control words below are read directly for each frame, without a
            // ramp, so a change takes full effect at the start of the next page.
            controlScale = w;
            break;
        case 73:
            controlOffset = w;
            break;
        case 76:
            controlFloor = w;
            break;
        case 78:
            wah.SetQ(w);
            break;
        case 81:
            delay.SetFB(2.0f * w);
            break;
        case 82:
            delayInput.target[0] = 2.0f * w;
            break;
        case 83:
            delayInput.target[2] = 2.0f * w;
            break;
        default:
            break;  // 9, 24, 32, 61, 62, 65, 67, 72, 74, 75, 77, 79, 80 and 96 up carry nothing here
    }
}

// Address slots are numbered apart from coefficient slots: 84 is the write address here but a tap
// weight in SetCoef. The cast reads the address as signed, so 0xFFFFFFFF becomes -1.
void McdU5mWdd::SetAdrs(uint32_t address, uint16_t slot) {
    const auto offset = static_cast<int32_t>(address);
    switch (slot) {
        case 84:
            delay.SetWA(offset);
            break;
        case 3:
            delay.SetRA0(offset);
            break;
        case 69:
            delay.SetRA1(offset);
            break;
        case 72:
            delay.SetRA2(offset);
            break;
        case 75:
            delay.SetRA3(offset);
            break;
        default:
            break;
    }
}

void McdU5mWdd::SendMcode16bitData(uint16_t step, uint8_t data, uint16_t word) {
    if ((step == 88 || step == 91) && data == 0) {
        // Just the high byte decides: 0x2800 to 0x28FF switch the distortion off, any other word
        // switches it on. Both steps set the same flag, so the later write wins.
        distortion = (word >> 8) != 0x28;
    }
}

int McdU5mWdd::ProcessPage(float** in, float** out, int frames) {
    if (frames <= 0) {
        return 1;
    }
    // At most one page is handled per call; frames beyond SEF_PAGE are neither read nor written,
    // so longer runs must be split by the caller.
    frames = std::min(frames, SEF_PAGE);
    const auto t = WorkPages<8>(scratch);
    float* const l = t[0];
    float* const r = t[1];
    float* const control = t[2];
    float* const x = t[3];
    float* const w = t[4];

    // Both inputs are copied into work pages before any output is written, so in and out may share
    // buffers.
    input[0].ProcessMulRep(in[0], l, frames);
    input[1].ProcessMulRep(in[1], r, frames);
    lowShelf.l.Process1(l, l, frames);
    highShelf.l.Process1(l, l, frames);
    lowShelf.r.Process1(r, r, frames);
    highShelf.r.Process1(r, r, frames);
    // These calls replace the output's contents and the later ones add to it, so the dry signal
    // has to come first.
    dry[0].ProcessMulRep(l, out[0], frames);
    dry[1].ProcessMulRep(r, out[1], frames);
    mono.ProcessMixRep(l, r, x, frames);

    // The detector works on a copy because the unfiltered mono signal is still needed by the wah
    // and the delay input.
    std::copy(x, x + frames, control);
    detectorHighPass.Process1(control, control, frames);
    envelopeGain.ProcessMulRep(control, control, frames);
    follower.Process(control, control, frames);
    envelopeLowPass.Process1(control, control, frames);
    for (int i = 0; i < frames; ++i) {
        // With an envelope of 0.5, scale 0.5 and offset 0.45 the sum is 0.7; its fourth power is
        // 0.2401, and a floor of 0.1 makes the coefficient 0.3401.
        control[i] = WahCoefficient(control[i] * controlScale + controlOffset, controlFloor);
    }

    wah.ProcessWah(x, control, w, frames);
    postWah.ProcessMulRep(w, w, frames);
    if (distortion) {
        preHighPass.Process1(w, w, frames);
        preLowPass.Process1(w, w, frames);
        clipper.Process(w, w, frames);
        postLowPass.Process2(w, w, frames);
        postPeak.Process2(w, w, frames);
        postLowShelf.Process2(w, w, frames);
    }
    wet[0].ProcessMulAdd(w, out[0], frames);
    wet[1].ProcessMulAdd(w, out[1], frames);

    // Mixes over the mono page, which nothing needs afterwards. Since w was processed in place,
    // the delay gets the distorted signal when the switch is on and the plain wah otherwise.
    delayInput.ProcessMixRep(w, x, x, frames);
    delay.Process(x, t[5], t[6], t[7], frames);
    // The middle tap page, t[6], feeds both sides: as the second source on the left and the first
    // on the right.
    delayReturn[0].ProcessMixAdd(t[5], t[6], out[0], frames);
    delayReturn[1].ProcessMixAdd(t[6], t[7], out[1], frames);
    return 1;
}

}  // namespace heff::dmi::up::sef
