/*
 * Both inputs are summed to mono twice, once as the voice and once as a detector signal that
 * steers its own gain. The detector's envelope goes through a table curve into the gain stage, and
 * the result is filtered and added to the voice. The voice then runs through eight formant filters
 * in series, tapped after the fourth and after the eighth, and the two taps are mixed and sent to
 * both outputs. Coefficient words change levels through ramp targets, while filter, envelope and
 * table settings are handed over directly.
 */
#include "up_sef_u5m_tkm.h"

#include <sef_lfo.h>

#include <algorithm>

namespace heff::dmi::up::sef {
namespace {

constexpr float kNrm16 = 1.0f / 32768.0f;
/** Formant filter slots: centre, gain, damping. */
constexpr uint16_t kFormantSlots[8][3] = {{22, 27, 23}, {29, 36, 32}, {39, 53, 49}, {55, 60, 56},
                                          {62, 67, 63}, {69, 74, 70}, {76, 81, 77}, {83, 88, 84}};

}  // namespace

McdU5mTkm::McdU5mTkm(float* scratchArea, float* /*delay*/, uint32_t /*delayFloats*/, float* /*table*/)
    : McdBase(scratchArea),
      detectorIn(s_timeItpLvl, 64.0f),
      left(s_timeItpLvl, 4.0f),
      right(s_timeItpLvl, 4.0f),
      upperBank(s_timeItpLvl, 4.0f),
      level(s_timeItpLvl, 4.0f),
      amount(s_timeItpLvl, 2.0f),
      voiceIn(s_timeItpLvl, 8.0f),
      shaped(s_timeItpLvl, 2.0f) {
    // SetCoef has no slot for either of these two settings, so they are given here.
    envelope.SetSW(false);
    gain.SetCL(0.0f);
}

void McdU5mTkm::Reset() {
    for (Dcf2M& f : formant) {
        f.Reset();
    }
    envelope.Reset();
    highPass[0].Reset();
    highPass[1].Reset();
    for (HlibItpLvl* r : {&detectorIn, &left, &right, &upperBank, &level, &amount, &voiceIn, &shaped}) {
        r->Reset();
    }
}

// The glide coefficient depends on the rate code and on the sample rate. Both are stored and both
// setters end here, so they may be called in any order.
void McdU5mTkm::SetIR15() {
    const float ir = itp_GetRateCoef(rateCode, sampleRate);
    for (Dcf2M& f : formant) {
        f.SetIR(ir);
    }
}

void McdU5mTkm::SendBlockIpr(uint8_t rate) {
    rateCode = rate;
    SetIR15();
}

void McdU5mTkm::SetSampleRate(float rate) {
    sampleRate = rate;
    SetIR15();
    for (HlibItpLvl* r : {&detectorIn, &left, &right, &upperBank, &level, &amount, &voiceIn, &shaped}) {
        r->SetSampleRate(rate);
    }
}

// The trim scales detector and voice alike, so a new trim word has to renew both targets. Target 0
// belongs to the left input and target 2 to the right one. With all three words at 0.5 the
// detector target is 16 and the voice target 2.
void McdU5mTkm::Retarget(int channel) {
    const int k = channel == 0 ? 0 : 2;
    detectorIn.target[k] = detectorWord[channel] * trimWord[channel] * 64.0f;
    voiceIn.target[k] = voiceWord[channel] * trimWord[channel] * 8.0f;
}

void McdU5mTkm::SetCoef(short word, uint16_t slot) {
    const float x = static_cast<float>(word) * kNrm16;
    // The formant slots are tried first; none of them appears in the switch below, so the order of
    // the two searches does not affect the result.
    for (int k = 0; k < 8; ++k) {
        const uint16_t* s = kFormantSlots[k];
        if (slot == s[0]) {
            formant[k].SetK(x);
            return;
        }
        if (slot == s[1]) {
            formant[k].SetB(x);
            return;
        }
        if (slot == s[2]) {
            formant[k].SetQ(x);
            return;
        }
    }
    switch (slot) {
        case 0:
        case 1:
            detectorWord[slot] = x;
            Retarget(slot);
            break;
        case 46:
        case 47:
            voiceWord[slot - 46] = x;
            Retarget(slot - 46);
            break;
        case 92:
        case 93:
            trimWord[slot - 92] = x;
            Retarget(slot - 92);
            break;
        // The section's words come in the order A1, A0, B1, so slot 2 is not the leading
        // coefficient. They are written straight into the filter without a ramp.
        case 2:
        case 43:
            highPass[slot == 2 ? 0 : 1].A1 = 2.0f * x;
            break;
        case 3:
        case 44:
            highPass[slot == 3 ? 0 : 1].A0 = 2.0f * x;
            break;
        case 4:
        case 45:
            highPass[slot == 4 ? 0 : 1].B1 = 2.0f * x;
            break;
        case 6:
            amount.target[0] = 2.0f * x;
            break;
        case 48:
            shaped.target[0] = 2.0f * x;
            break;
        case 90:
            level.target[0] = 4.0f * x;
            break;
        case 91:
            upperBank.target[0] = 4.0f * x;
            break;
        case 94:
            left.target[0] = 4.0f * x;
            break;
        case 95:
            right.target[0] = 4.0f * x;
            break;
        case 8:
            envelope.SetTS_1(x);
            break;
        case 9:
            // The word's sign is turned here and in no other slot: a word of -8192 is passed on as
            // 0.25.
            envelope.SetTS_0(-x);
            break;
        case 11:
            envelope.SetGR(x);
            break;
        case 12:
            envelope.SetRT(x);
            break;
        case 13:
            envelope.SetRR(2.0f * x);
            break;
        case 16:
            envelope.SetAT(2.0f * x);
            break;
        case 17:
            reader.gain1 = x;
            break;
        case 20:
            reader.gain2 = 256.0f * x;
            break;
        case 21:
            reader.gain3 = x;
            break;
        case 41:
            gain.SetDL(16.0f * x);
            break;
        case 42:
            gain.SetEL(16.0f * x);
            break;
        default:
            break;
    }
}

// Address slots are numbered apart from coefficient slots: 27 is the upper table base here but the
// gain of formant filter 0 in SetCoef.
void McdU5mTkm::SetAdrs(uint32_t address, uint16_t slot) {
    if (slot == 24) {
        reader.base = address;
    } else if (slot == 27) {
        reader.upperBase = address;
    }
}

int McdU5mTkm::ProcessPage(float** in, float** out, int frames) {
    if (frames <= 0) {
        return 1;
    }
    frames = std::min(frames, SEF_PAGE);
    float* voice = pages[0] + 8 * SEF_PAGE;
    float* detector = pages[0] + 9 * SEF_PAGE;
    float* env = pages[0] + 10 * SEF_PAGE;
    // Both mono mixes are taken before an output is written, so the outputs may be the input
    // arrays.
    voiceIn.ProcessMixRep(in[0], in[1], voice, frames);
    detectorIn.ProcessMixRep(in[0], in[1], detector, frames);
    highPass[0].Process1(detector, detector, frames);
    amount.ProcessMulRep(detector, detector, frames);
    envelope.ProcessTkm(detector, env, frames);
    // The envelope page is replaced by the curve's values, which the gain stage then reads beside
    // the detector signal.
    reader.ProcessMsat(env, env, frames);
    gain.Process(detector, env, detector, frames);
    highPass[1].Process1(detector, detector, frames);
    // The detector path joins the voice here, ahead of the formant filters, so these shape both.
    shaped.ProcessMulAdd(detector, voice, frames);
    for (int k = 0; k < 4; ++k) {
        formant[k].ProcessTkm(voice, voice, frames);
    }
    // The detector page is free once it has been added to the voice, and from here on it collects
    // the output mix. This first tap has to replace its content and the later one has to add to
    // it.
    level.ProcessMulRep(voice, detector, frames);
    for (int k = 4; k < 8; ++k) {
        formant[k].ProcessTkm(voice, voice, frames);
    }
    upperBank.ProcessMulAdd(voice, detector, frames);
    // Both channels read the same mono page and differ only in their level.
    left.ProcessMulRep(detector, out[0], frames);
    right.ProcessMulRep(detector, out[1], frames);
    return 1;
}

}  // namespace heff::dmi::up::sef
