/*
 * Runs a mono compressor, clipper and filter chain feeding a three-tap delay, and mixes both with
 * the dry stereo input. SetCoef scales each register word and passes it to the stage that owns it;
 * words that enter level products are kept, and RefreshLevels recomputes the products. SetAdrs
 * places the curve tables and delay positions. ProcessPage works on five scratch pages, 8 to 12:
 * one for the signal, one for the delay send, and three that end up holding the delay taps, the
 * first of them serving earlier as the gain control path.
 */
#include "up_sef_u5m_cdd.h"

#include <hlib_buf.h>
#include <sef_saturation.h>

#include <algorithm>
#include <initializer_list>

namespace heff::dmi::up::sef {
namespace {

constexpr float kNrm16 = 1.0f / 32768.0f;
constexpr float kNrm31 = 1.0f / 2147483648.0f;

/** Second-order word layout b1, b2, a1, a2, b0 from `first`. */
void SetSecondOrder(IirD1M& s, uint16_t slot, uint16_t first, float v) {
    // The setters use the opposite letters to the layout: b1 goes to SetA1 and a1 to SetB1. With
    // first at 34, slot 36 has offset 2 and sets B1.
    switch (slot - first) {
        case 0:
            s.SetA1(v);
            break;
        case 1:
            s.SetA2(v);
            break;
        case 2:
            s.SetB1(v);
            break;
        case 3:
            s.SetB2(v);
            break;
        case 4:
            s.SetA0(v);
            break;
        default:
            break;
    }
}

}  // namespace

McdU5mCdd::McdU5mCdd(float* scratchArea, float* memory, uint32_t delayFloats, float* /*table*/)
    : McdBase(scratchArea),
      delay(memory, delayFloats),
      inputMix(s_timeItpLvl, 8.0f),
      postGain(s_timeItpLvl, 2.0f),
      dryLeft(s_timeItpLvl, 64.0f),
      dryRight(s_timeItpLvl, 64.0f),
      wetLeft(s_timeItpLvl, 16.0f),
      wetRight(s_timeItpLvl, 16.0f),
      delayLeft(s_timeItpLvl, 16.0f),
      delayRight(s_timeItpLvl, 16.0f),
      detector(s_timeItpLvl, 16.0f),
      wetSend(s_timeItpLvl, 2.0f),
      drySend(s_timeItpLvl, 2.0f) {}

// Reset and SetSampleRate both walk this list, so a ramp left out of it would get neither call.
// The array size has to grow with it.
std::array<HlibItpLvl*, 11> McdU5mCdd::Ramps() {
    return {&inputMix,  &postGain,   &dryLeft,  &dryRight, &wetLeft, &wetRight,
            &delayLeft, &delayRight, &detector, &wetSend,  &drySend};
}

void McdU5mCdd::Reset() {
    delay.Reset();
    envelope.Reset();
    for (IirD1M* s :
         {&preFilter, &preClipLowPass, &postDrive, &resonantLowPass, &midBand, &lowShelf, &gainSmoothing}) {
        s->Reset();
    }
    for (HlibItpLvl* r : Ramps()) {
        r->Reset();
    }
}

void McdU5mCdd::SetSampleRate(float rate) {
    for (HlibItpLvl* r : Ramps()) {
        r->SetSampleRate(rate);
    }
}

// Each factor restores the headroom of its product and equals the value given to that ramp in the
// constructor. For example, input level 0.5, dry 0.25 and output level 0.125 multiply to 1/64, and
// times 64 that is a dry gain of 1.
void McdU5mCdd::RefreshLevels() {
    inputMix.target[0] = inLevel[0] * inMix[0] * 8.0f;
    inputMix.target[2] = inLevel[1] * inMix[1] * 8.0f;
    dryLeft.target[0] = inLevel[0] * dry[0] * outLevel[0] * 64.0f;
    dryRight.target[0] = inLevel[1] * dry[1] * outLevel[1] * 64.0f;
    wetLeft.target[0] = wet[0] * outLevel[0] * 16.0f;
    wetRight.target[0] = wet[1] * outLevel[1] * 16.0f;
    // Targets 0 and 2 belong to the first and second source of the mix calls in ProcessPage, so
    // their order must follow the argument order there.
    delayLeft.target[0] = tap79 * ret[0] * outLevel[0] * 16.0f;   // tap 3
    delayLeft.target[2] = tap80 * ret[0] * outLevel[0] * 16.0f;   // tap 2
    delayRight.target[0] = tap82 * ret[1] * outLevel[1] * 16.0f;  // tap 2
    delayRight.target[2] = tap81 * ret[1] * outLevel[1] * 16.0f;  // tap 1
}

void McdU5mCdd::SetCoef(short word, uint16_t slot) {
    const float w = static_cast<float>(word) * kNrm16;
    // The stored values behind the level ramps: every one of them refreshes all products.
    float* store = nullptr;
    switch (slot) {
        case 2:
            store = &inLevel[0];
            break;
        case 3:
            store = &inLevel[1];
            break;
        case 4:
            store = &inMix[0];
            break;
        case 5:
            store = &inMix[1];
            break;
        case 79:
            store = &tap79;
            break;
        case 80:
            store = &tap80;
            break;
        case 81:
            store = &tap81;
            break;
        case 82:
            store = &tap82;
            break;
        case 83:
            store = &dry[0];
            break;
        case 86:
            store = &dry[1];
            break;
        case 84:
            store = &wet[0];
            break;
        case 87:
            store = &wet[1];
            break;
        case 85:
            store = &ret[0];
            break;
        case 88:
            store = &ret[1];
            break;
        case 93:
            store = &outLevel[0];
            break;
        case 94:
            store = &outLevel[1];
            break;
        default:
            break;
    }
    // A level word is complete once its products are rebuilt. None of these slots appears in the
    // ranges or the switch below.
    if (store != nullptr) {
        *store = w;
        RefreshLevels();
        return;
    }
    // The five-slot blocks do not overlap the cases of the switch that follows, so falling through
    // to it has no effect for them. The factor is the block's headroom: 8192 becomes 0.5 here but
    // 4 in the low shelf.
    if (slot >= 6 && slot <= 10) {
        SetSecondOrder(preFilter, slot, 6, w * 2.0f);
    } else if (slot >= 34 && slot <= 38) {
        SetSecondOrder(postDrive, slot, 34, w * 2.0f);
    } else if (slot >= 58 && slot <= 62) {
        SetSecondOrder(resonantLowPass, slot, 58, w * 2.0f);
    } else if (slot >= 63 && slot <= 67) {
        SetSecondOrder(midBand, slot, 63, w * 4.0f);
    } else if (slot >= 68 && slot <= 72) {
        SetSecondOrder(lowShelf, slot, 68, w * 16.0f);
    }
    switch (slot) {
        case 11:
            postGain.target[0] = w * 2.0f;
            break;
        case 12:
            detector.target[0] = w * 16.0f;
            break;
        case 13:
            envelope.SetRL(w);
            break;
        case 16:
        case 17:
            (slot == 16 ? smoothLow : smoothHigh) = static_cast<uint16_t>(word);
            // Two registers form one 31-bit fraction, and either half sends the combined value, so
            // between the two writes the envelope holds a mix of old and new. High 16384 with low
            // 0 gives 2^30 / 2^31 = 0.5, and one step of the low word adds 2^-30. The top bit of
            // the low word is masked off, and the largest sum, 2147483646, still fits in 32 bits.
            envelope.SetRLD(
                static_cast<float>(static_cast<int32_t>(static_cast<int16_t>(smoothHigh)) * 65536 +
                                   2 * (smoothLow & 0x7FFF)) *
                kNrm31);
            break;
        case 19:
            envelope.SetAD(w);
            break;
        case 21:
            curve.gain1 = w;
            break;
        case 23:
            gain.SetDL(w * 16.0f);
            break;
        case 24:
            gain.SetEL(w * 16.0f);
            break;
        case 25:
            gain.SetCL(w * 16.0f);
            break;
        case 27:
            // The large factor leaves coarse steps: a word of 128 already gives a gain of 1.
            curve.gain2 = w * 256.0f;
            break;
        case 28:
            curve.gain3 = w;
            break;
        case 29:
            preClipLowPass.SetA0(w * 2.0f);
            break;
        case 30:
            preClipLowPass.SetA1(w * 2.0f);
            break;
        case 31:
            preClipLowPass.SetB1(w * 2.0f);
            break;
        case 41:
            // The smoothing filter's words are used unscaled, so its coefficients stay within [-1,
            // 1).
            gainSmoothing.SetA1(w);
            break;
        case 42:
            gainSmoothing.SetB1(w);
            break;
        case 43:
            gainSmoothing.SetA0(w);
            break;
        case 44:
            clipper.SetUP0(w * 16.0f);
            break;
        case 45:
            clipper.SetUP1(w * 256.0f);
            break;
        case 46:
            clipper.SetSC0(w * 16.0f);
            break;
        case 47:
            clipper.SetSC1(w * 16.0f);
            break;
        case 48:
            clipper.SetSC2(w * 16.0f);
            break;
        case 49:
            clipper.SetSC3(w * 16.0f);
            break;
        case 50:
            clipper.SetSC4(w * 16.0f);
            break;
        case 51:
            clipper.SetMX0(w);
            break;
        case 52:
            clipper.SetMX1(w);
            break;
        case 53:
            clipper.SetMX2(w);
            break;
        case 54:
            clipper.SetMX3(w);
            break;
        case 55:
            clipper.SetMX4(w);
            break;
        case 57:
            clipper.SetDWN(w);
            break;
        case 73:
            delay.SetA0(w * 2.0f);
            break;
        case 74:
            delay.SetB1(w * 2.0f);
            break;
        case 75:
            delay.SetA1(w * 2.0f);
            break;
        case 76:
            delay.SetFB(w * 2.0f);
            break;
        case 77:
            wetSend.target[0] = w * 2.0f;
            break;
        case 78:
            drySend.target[0] = w * 2.0f;
            break;
        default:
            break;
    }
}

void McdU5mCdd::SetAdrs(uint32_t address, uint16_t slot) {
    // Offsets wrap in the delay's index mask, so any value reads inside the memory.
    const auto offset = static_cast<int32_t>(address);
    switch (slot) {
        case 30:
            // The curve takes the address as the unsigned value it arrives as, while the delay
            // setters below get it as a signed offset.
            curve.base = address;
            break;
        case 33:
            curve.upperBase = address;
            break;
        case 60:
            delay.SetRA0(offset);
            break;
        case 69:
            delay.SetRA1(offset);
            break;
        case 66:
            delay.SetRA2(offset);
            break;
        case 63:
            delay.SetRA3(offset);
            break;
        case 81:
            delay.SetWA(offset);
            break;
        default:
            break;
    }
}

int McdU5mCdd::ProcessPage(float** in, float** out, int frames) {
    if (frames <= 0) {
        return 0;
    }
    // The scratch pages are SEF_PAGE floats apart, so one call handles at most that many frames.
    const int32_t n = std::min(frames, SEF_PAGE);
    float* m = scratch + 8 * SEF_PAGE;
    float* s = scratch + 9 * SEF_PAGE;
    float* c = scratch + 10 * SEF_PAGE;
    float* t2 = scratch + 11 * SEF_PAGE;
    float* t3 = scratch + 12 * SEF_PAGE;
    // Both inputs are mixed before the outputs are written, so the mix is unaffected when in and
    // out share buffers.
    inputMix.ProcessMixRep(in[0], in[1], m, n);
    // Limits the mix before it splits, so the delay send and the drive chain start from the same
    // bounded signal.
    hlib_buf_LmtRep(m, s_fOVmin, s_fOVmax, m, n);
    // Starts the delay send with the unprocessed mix. It has to run before preFilter changes m in
    // place, and it overwrites s so that wetSend can add to it later.
    drySend.ProcessMulRep(m, s, n);
    dryLeft.ProcessMulRep(in[0], out[0], n);
    dryRight.ProcessMulRep(in[1], out[1], n);
    preFilter.Process2(m, m, n);
    postGain.ProcessMulRep(m, m, n);
    // The control path is tapped after the filter and postGain but before the gain stage, so the
    // detector follows the uncompressed level. Page c then goes in place through envelope, curve
    // and smoothing until the gain stage applies it to m.
    detector.ProcessMulRep(m, c, n);
    envelope.Process(c, c, n);
    curve.ProcessMsat(c, c, n);
    gainSmoothing.Process1(c, c, n);
    gain.Process(m, c, m, n);
    preClipLowPass.Process1(m, m, n);
    postDrive.Process2(m, m, n);
    clipper.Process(m, m, n);
    resonantLowPass.Process2(m, m, n);
    midBand.Process2(m, m, n);
    lowShelf.Process2(m, m, n);
    // Adds the finished chain to the send, so the delay receives a blend of drySend and wetSend
    // levels.
    wetSend.ProcessMulAdd(m, s, n);
    wetLeft.ProcessMulAdd(m, out[0], n);
    wetRight.ProcessMulAdd(m, out[1], n);
    // Page c is free again once the gain stage has run and now receives the first tap, with t2 and
    // t3 taking the other two.
    delay.Process(s, c, t2, t3, n);
    // The left side mixes taps 3 and 2 and the right side taps 2 and 1, both added on top of the
    // dry and wet signal already in the outputs.
    delayLeft.ProcessMixAdd(t3, t2, out[0], n);
    delayRight.ProcessMixAdd(t2, c, out[1], n);
    return 0;
}

}  // namespace heff::dmi::up::sef
