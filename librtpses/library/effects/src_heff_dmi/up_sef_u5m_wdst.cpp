/*
 * Runs a stereo wah whose sweep comes from the input's envelope and an LFO page, beside a mono
 * distortion path, and sums dry, clean wah and distorted signals into both outputs. SetCoef routes
 * numbered 16-bit words to filter sections, ramps, the follower, the shaper and the control words.
 * RetargetOutputs folds the stored output words into ramp targets. ProcessPage derives one control
 * page from the mono detector and drives both wahs with it; the distortion then takes the wah
 * outputs together with the detector's mono mix.
 */
#include "up_sef_u5m_wdst.h"

#include "up_sef_u5m_section_words.h"
#include "up_sef_u5m_wah_control.h"

#include <sef_saturation.h>

#include <algorithm>

namespace heff::dmi::up::sef {
namespace {

constexpr float kNrm16 = 1.0f / 32768.0f;
// The digit in each name is a power of two: kS4 is 2^4, so a word of 16384 (0.5) on a kS4 ramp
// gives a level of 8.
constexpr float kS1 = 2.0f;
constexpr float kS2 = 4.0f;
constexpr float kS4 = 16.0f;

// Limits one value to the word range; ProcessPage needs it for the LFO, whose gain may exceed 1.
float Clip(float v) {
    return std::min(std::max(v, s_fOVmin), s_fOVmax);
}

}  // namespace

// Each ramp is built with the same factor that SetCoef or RetargetOutputs applies to its target
// words, so a change of scale has to be made in both places.
McdU5mWdst::McdU5mWdst(float* scratchArea, float* /*delay*/, uint32_t /*delayFloats*/, float* /*table*/)
    : McdBase(scratchArea),
      inputL(s_timeItpLvl, kS2),
      inputR(s_timeItpLvl, kS2),
      detectorMix(s_timeItpLvl, kS1),
      detectorToDistortion(s_timeItpLvl, kS4),
      distortionMix(s_timeItpLvl, kS4),
      sensitivity(s_timeItpLvl, kS4),
      dry{{s_timeItpLvl, kS4}, {s_timeItpLvl, kS4}},
      clean{{s_timeItpLvl, kS4}, {s_timeItpLvl, kS4}},
      distorted{{s_timeItpLvl, kS4}, {s_timeItpLvl, kS4}} {}

// Acts on the filters, wahs, follower and ramps; the stored output, control and smoothing words
// stay as last sent.
void McdU5mWdst::Reset() {
    wah.Reset();
    follower.Reset();
    lowShelfIn.Reset();
    highShelfIn.Reset();
    for (IirD1M* f : {&detectorHighPass, &preHighPass, &preLowPass, &extraEq, &postLowPass, &midPeak,
                      &lowShelf, &envelopeSmoothing}) {
        f->Reset();
    }
    // SetSampleRate repeats this list of ramps, so a new ramp must go into both.
    for (HlibItpLvl* r : {&inputL, &inputR, &detectorMix, &detectorToDistortion, &distortionMix, &sensitivity,
                          &dry[0], &dry[1], &clean[0], &clean[1], &distorted[0], &distorted[1]}) {
        r->Reset();
    }
}

void McdU5mWdst::SetSampleRate(float rate) {
    for (HlibItpLvl* r : {&inputL, &inputR, &detectorMix, &detectorToDistortion, &distortionMix, &sensitivity,
                          &dry[0], &dry[1], &clean[0], &clean[1], &distorted[0], &distorted[1]}) {
        r->SetSampleRate(rate);
    }
}

// Channel is 0 for left or 1 for right. The output level multiplies all three sources, which is
// why the separate words are kept: with a level word of 0.5 and a dry word of 0.25 the dry target
// is 0.25 * 8 = 2. Words may arrive in any order.
void McdU5mWdst::RetargetOutputs(int channel) {
    const float level = outputLevel[channel] * kS4;
    dry[channel].target[0] = dryWord[channel] * level;
    clean[channel].target[0] = cleanWord[channel] * level;
    distorted[channel].target[0] = distortedWord[channel] * level;
}

void McdU5mWdst::SetCoef(short word, uint16_t slot) {
    const float w = static_cast<float>(word) * kNrm16;
    // Unlike the other sections in this table, the envelope smoothing takes its words with a
    // factor of 1.
    const FirstOrderSlots first[] = {
        {&lowShelfIn.l, 3, 1, 2, 2.0f},        {&lowShelfIn.r, 10, 8, 9, 2.0f},
        {&highShelfIn.l, 6, 4, 5, 4.0f},       {&highShelfIn.r, 13, 11, 12, 4.0f},
        {&detectorHighPass, 18, 16, 17, 2.0f}, {&envelopeSmoothing, 28, 27, 29, 1.0f},
        {&preHighPass, 41, 42, 43, 2.0f},      {&preLowPass, 46, 44, 45, 2.0f},
    };
    const SecondOrderSlots second[] = {{&extraEq, 51, 47, 2.0f},
                                       {&postLowPass, 77, 73, 2.0f},
                                       {&midPeak, 82, 78, 2.0f},
                                       {&lowShelf, 87, 83, 16.0f}};
    // A slot claimed by a filter section ends here, so the cases below must use numbers that
    // neither table holds.
    if (SetSectionWord(first, slot, w) || SetSectionWord(second, slot, w)) {
        return;
    }
    switch (slot) {
        case 0:
            inputL.target[0] = w * kS2;
            break;
        case 7:
            inputR.target[0] = w * kS2;
            break;
        case 14:
            detectorMix.target[0] = w * kS1;
            break;
        case 15:
            detectorMix.target[2] = w * kS1;
            break;
        case 19:
            sensitivity.target[0] = w * kS4;
            break;
        case 20:
            follower.SetRL(w);
            break;
        case 22:
        case 23:
            if (slot == 22) {
                smoothingLow = static_cast<uint16_t>(word);
            } else {
                smoothingHigh = static_cast<uint16_t>(word);
            }
            // The high half supplies bits 16 to 31 and the low half's lower 15 bits supply bits 1
            // to 15; its top bit is dropped. High 0x4000 with low 0 gives 2^30 * 2^-31 = 0.5. The
            // halves are unsigned, so high 0x8000 gives 1.0, not -1. The sum is formed in double
            // because a float cannot hold that many bits, and it is rounded once at the end.
            follower.SetRLD(static_cast<float>(static_cast<double>(smoothingHigh) * 65536.0 +
                                               static_cast<double>(smoothingLow & 0x7FFFu) * 2.0) *
                            0x1p-31f);
            break;
        case 25:
            follower.SetAD(w);
            break;
        case 30:
            distortionMix.target[0] = w * kS4;
            break;
        case 31:
            distortionMix.target[2] = w * kS4;
            break;
        case 32:
            detectorToDistortion.target[0] = w * kS4;
            break;
        case 34:
            // Reaches just under 2, so a word of 24576 gives 1.5 and can push the LFO past full
            // scale.
            pedalGain = 2.0f * w;
            break;
        case 35:
            envelopeAmount = w;
            break;
        case 36:
            sweepDepth = w;
            break;
        case 37:
            cutoffBase = w;
            break;
        case 40:
            controlOffset = w;
            break;
        case 53:
            // Left and right have separate Q words although they share one sweep.
            wah.l.SetQ(w);
            break;
        case 57:
            wah.r.SetQ(w);
            break;
        // The shaper's words differ in scale: 16 for UP0 and the curve words, 256 for UP1, none
        // for the mix words and DWN. A word of 128 thus already makes UP1 equal 1.0.
        case 60:
            shaper.SetUP0(16.0f * w);
            break;
        case 61:
            shaper.SetUP1(256.0f * w);
            break;
        case 62:
            shaper.SetSC0(16.0f * w);
            break;
        case 63:
            shaper.SetSC1(16.0f * w);
            break;
        case 64:
            shaper.SetSC2(16.0f * w);
            break;
        case 65:
            shaper.SetSC3(16.0f * w);
            break;
        case 66:
            shaper.SetSC4(16.0f * w);
            break;
        case 67:
            shaper.SetMX0(w);
            break;
        case 68:
            shaper.SetMX1(w);
            break;
        case 69:
            shaper.SetMX2(w);
            break;
        case 70:
            shaper.SetMX3(w);
            break;
        case 71:
            shaper.SetMX4(w);
            break;
        case 72:
            shaper.SetDWN(w);
            break;
        case 88:
            cleanWord[0] = w;
            RetargetOutputs(0);
            break;
        case 89:
            distortedWord[0] = w;
            RetargetOutputs(0);
            break;
        case 90:
            dryWord[0] = w;
            RetargetOutputs(0);
            break;
        case 91:
            cleanWord[1] = w;
            RetargetOutputs(1);
            break;
        case 92:
            distortedWord[1] = w;
            RetargetOutputs(1);
            break;
        case 93:
            dryWord[1] = w;
            RetargetOutputs(1);
            break;
        case 94:
            // A level word changes the dry, clean and distorted targets of its own side and leaves
            // the other side alone.
            outputLevel[0] = w;
            RetargetOutputs(0);
            break;
        case 95:
            outputLevel[1] = w;
            RetargetOutputs(1);
            break;
        default:
            break;  // 21, 24, 26, 33, 38, 39, 52, 54-56, 58, 59 and 96 up carry nothing here
    }
}

int McdU5mWdst::ProcessPage(float** in, float** out, int frames) {
    if (frames <= 0) {
        return 1;
    }
    // Longer requests are cut to one page, and the frames beyond it are left unwritten in the
    // outputs.
    frames = std::min(frames, SEF_PAGE);
    // Work pages 8 to 11 are used, so the scratch area must hold at least 12 * SEF_PAGE floats.
    float* t0 = scratch + 8 * SEF_PAGE;
    float* t1 = scratch + 9 * SEF_PAGE;
    float* t2 = scratch + 10 * SEF_PAGE;
    float* t3 = scratch + 11 * SEF_PAGE;
    // The LFO values for this page must already be in place when the call is made.
    const float* lfo = pages[0];

    inputL.ProcessMulRep(in[0], t0, frames);
    inputR.ProcessMulRep(in[1], t1, frames);
    lowShelfIn.l.Process1(t0, t0, frames);
    highShelfIn.l.Process1(t0, t0, frames);
    lowShelfIn.r.Process1(t1, t1, frames);
    highShelfIn.r.Process1(t1, t1, frames);
    // The dry signal is taken before the wahs overwrite t0 and t1, and it replaces the output's
    // contents, so it must precede the adding calls. Both inputs have been read by now, so in and
    // out may share buffers.
    dry[0].ProcessMulRep(t0, out[0], frames);
    dry[1].ProcessMulRep(t1, out[1], frames);

    detectorMix.ProcessMixRep(t0, t1, t2, frames);
    // Taken before the detector high-pass and sensitivity change t2, so the distortion gets the
    // plain mono mix. This also starts t3 afresh; the wah outputs are added to it later.
    detectorToDistortion.ProcessMulRep(t2, t3, frames);
    detectorHighPass.Process1(t2, t2, frames);
    sensitivity.ProcessMulRep(t2, t2, frames);
    follower.Process(t2, t2, frames);
    envelopeSmoothing.Process1(t2, t2, frames);

    // The control: envelope, the (pedal-scaled) LFO and the base, shaped by a clipped fourth power, then
    // offset. The LFO page is only read, so the block's page stays as the LFO wrote it.
    for (int i = 0; i < frames; ++i) {
        // An LFO value of 0.8 with a gain of 1.5 would be 1.2 and is held to the maximum before
        // the depth scales it, so the depth word bounds the LFO's share of the sum.
        const float sweep = Clip(lfo[i] * pedalGain);
        // An envelope of 0.5 with amount 0.6, a sweep of 0.5 with depth 0.4 and a base of 0.2 sum
        // to 0.7; the fourth power is 0.2401, and an offset of 0.01 gives 0.2501.
        t2[i] = WahCoefficient(t2[i] * envelopeAmount + sweep * sweepDepth + cutoffBase, controlOffset);
    }

    // Both sides read the same control page, so they sweep together; t0 and t1 hold the wah
    // outputs from here on.
    wah.l.ProcessWah(t0, t2, t0, frames);
    wah.r.ProcessWah(t1, t2, t1, frames);
    clean[0].ProcessMulAdd(t0, out[0], frames);
    clean[1].ProcessMulAdd(t1, out[1], frames);

    // Adds both wah outputs to the mono mix already in t3, so the whole distortion chain is mono.
    distortionMix.ProcessMixAdd(t0, t1, t3, frames);
    preHighPass.Process1(t3, t3, frames);
    preLowPass.Process1(t3, t3, frames);
    extraEq.Process2(t3, t3, frames);
    shaper.Process(t3, t3, frames);
    postLowPass.Process2(t3, t3, frames);
    midPeak.Process2(t3, t3, frames);
    lowShelf.Process2(t3, t3, frames);
    // The one distorted page goes to both sides, each with its own level.
    distorted[0].ProcessMulAdd(t3, out[0], frames);
    distorted[1].ProcessMulAdd(t3, out[1], frames);
    return 1;
}

}  // namespace heff::dmi::up::sef
