/*
 * Filters two channels with coefficients that follow a common envelope. Each input passes a gain
 * and two shelves, then splits into a feed for the envelope and a path through the high cut into
 * the four-pole filter. The envelope page is converted frame by frame into three coefficient pages
 * that both filters read. SetCoef stores the response and dry words so that Retarget can multiply
 * them by the channel's output level; the other words go directly to a stage or to the factors of
 * the control calculation.
 */
#include "up_sef_u5m_dflt.h"

#include "up_sef_u5m_section_words.h"

#include <sef_saturation.h>

#include <algorithm>

namespace heff::dmi::up::sef {
namespace {

constexpr float kNrm16 = 1.0f / 32768.0f;
// Serves both as the ramps' range and as the factor on the words, so a word of 8192 gives a gain
// of 0.25 * 4 = 1.0.
constexpr float kInputRange = 4.0f;
constexpr float kOutputRange = 16.0f;

float Clip(float v) {
    return std::min(std::max(v, s_fOVmin), s_fOVmax);
}

// Unlike Clip, the floor is 0, which keeps the frequency and extra-pole coefficients from going
// negative.
float Limit(float v) {
    return std::min(std::max(v, 0.0f), s_fOVmax);
}

// Response and dry words: slot of each stored word, left then right.
constexpr uint16_t kWordSlot[2][8] = {{51, 50, 49, 47, 48, 46, 75, 52}, {64, 63, 62, 60, 61, 59, 85, 65}};

}  // namespace

McdU5mDFlt::McdU5mDFlt(float* scratchArea, float* /*delay*/, uint32_t /*delayFloats*/, float* /*table*/)
    : McdBase(scratchArea),
      input{{s_timeItpLvl, kInputRange}, {s_timeItpLvl, kInputRange}},
      feed{{s_timeItpLvl, kInputRange}, {s_timeItpLvl, kInputRange}},
      pair{{{s_timeItpLvl, kOutputRange}, {s_timeItpLvl, kOutputRange}},
           {{s_timeItpLvl, kOutputRange}, {s_timeItpLvl, kOutputRange}},
           {{s_timeItpLvl, kOutputRange}, {s_timeItpLvl, kOutputRange}}},
      dryBefore{{s_timeItpLvl, kOutputRange}, {s_timeItpLvl, kOutputRange}},
      dryAfter{{s_timeItpLvl, kOutputRange}, {s_timeItpLvl, kOutputRange}} {}

// Reset and SetSampleRate reach the ramps through this list alone, so a new ramp has to be added
// here as well.
std::array<HlibItpLvl*, 14> McdU5mDFlt::Ramps() {
    return {&input[0],   &input[1],   &feed[0],    &feed[1],      &pair[0][0],   &pair[0][1],  &pair[1][0],
            &pair[1][1], &pair[2][0], &pair[2][1], &dryBefore[0], &dryBefore[1], &dryAfter[0], &dryAfter[1]};
}

void McdU5mDFlt::Reset() {
    filter[0].Reset();
    filter[1].Reset();
    envelope.Reset();
    highCut.Reset();
    lowShelf.Reset();
    highShelf.Reset();
    for (HlibItpLvl* r : Ramps()) {
        r->Reset();
    }
}

void McdU5mDFlt::SetSampleRate(float rate) {
    for (HlibItpLvl* r : Ramps()) {
        r->SetSampleRate(rate);
    }
}

void McdU5mDFlt::Retarget(int channel) {
    const float level = outputLevel[channel] * kOutputRange;
    const float* w = words[channel];
    for (int k = 0; k < 3; ++k) {
        // Pair k takes words 2k and 2k + 1 at levels 0 and 2. A word of 0.5 with an output level
        // word of 0.25 gives 0.5 * 0.25 * 16 = 2.0.
        pair[k][channel].target[0] = w[2 * k] * level;
        pair[k][channel].target[2] = w[2 * k + 1] * level;
    }
    dryBefore[channel].target[0] = w[6] * level;
    dryAfter[channel].target[0] = w[7] * level;
}

void McdU5mDFlt::SetCoef(short word, uint16_t slot) {
    const float w = static_cast<float>(word) * kNrm16;
    const FirstOrderSlots first[] = {{&lowShelf.l, 3, 1, 2, 2.0f},
                                     {&lowShelf.r, 11, 9, 10, 2.0f},
                                     {&highShelf.l, 6, 4, 5, 4.0f},
                                     {&highShelf.r, 14, 12, 13, 4.0f}};
    if (SetSectionWord(first, slot, w)) {
        return;
    }
    for (int c = 0; c < 2; ++c) {
        for (int k = 0; k < 8; ++k) {
            if (slot == kWordSlot[c][k]) {
                // The word is stored without the output level, so a later level change can rebuild
                // the product from it.
                words[c][k] = w;
                Retarget(c);
                return;
            }
        }
    }
    if (SetEnvelopeWord(envelope, halves, slot, word)) {
        return;
    }
    switch (slot) {
        case 0:
        case 8:
            input[slot == 0 ? 0 : 1].target[0] = w * kInputRange;
            break;
        case 7:
        case 15:
            feed[slot == 7 ? 0 : 1].target[0] = w * kInputRange;
            break;
        case 29:
            envelopeOffset = w;
            break;
        case 34:
            dampingBase = w;
            break;
        case 39:
            highCut.SetNTCL(w);
            highCut.SetNTCR(w);
            break;
        case 57:
            envelopeScale = w;
            break;
        case 58:
            qLimit = w;
            break;
        case 66:
            resonance = w;
            break;
        case 68:
        case 71:
            outputLevel[slot == 68 ? 0 : 1] = w;
            // The level is a factor in all eight targets of its channel, the dry ones included.
            Retarget(slot == 68 ? 0 : 1);
            break;
        case 69:
            frequencyCorrection = w;
            break;
        case 84:
            curveFactor = w;
            break;
        default:
            break;  // 20, 24, 33, 35, 36, 43-45, 53-56, 67, 70, 72-74, 76-83 and 86 up carry nothing here
    }
}

int McdU5mDFlt::ProcessPage(float** in, float** out, int frames) {
    if (frames <= 0) {
        return 1;
    }
    frames = std::min(frames, SEF_PAGE);
    const auto p = WorkPages<10>(scratch);
    float* const a = p[0];
    float* const b = p[1];
    float* const c = p[2];
    float* const d = p[3];
    float* const e = p[4];
    float* const f = p[5];
    float* const g = p[6];

    // The filter inputs first, so that the outputs may be the input arrays.
    input[0].ProcessMulRep(in[0], a, frames);
    dryBefore[0].ProcessMulRep(in[0], out[0], frames);
    input[1].ProcessMulRep(in[1], b, frames);
    dryBefore[1].ProcessMulRep(in[1], out[1], frames);
    lowShelf.l.Process1(a, a, frames);
    highShelf.l.Process1(a, a, frames);
    lowShelf.r.Process1(b, b, frames);
    highShelf.r.Process1(b, b, frames);
    // Adds to the dry signal already written, and takes the path after the shelves but before the
    // high cut, which therefore affects the filter path alone.
    dryAfter[0].ProcessMulAdd(a, out[0], frames);
    feed[0].ProcessMulRep(a, c, frames);
    dryAfter[1].ProcessMulAdd(b, out[1], frames);
    feed[1].ProcessMulRep(b, d, frames);
    // The envelope replaces the left feed in c, and d is free again for the damping page.
    envelope.ProcessDFlg(c, d, c, frames);

    // The control: the scaled envelope gives the frequency coefficient (with its resonance correction),
    // the damping and the extra poles' coefficient.
    const float curve = 4.0f * curveFactor;
    for (int i = 0; i < frames; ++i) {
        const float x = c[i] * envelopeScale + envelopeOffset;
        // With resonance at 0 the next step returns dampingBase, whatever the envelope does. For x
        // = 0.25, dampingBase = 0.5 and both qLimit and resonance at 0.5, q is first -0.375 and
        // then -0.1875 + 0.5 = 0.3125.
        float q = Clip(-dampingBase + x * qLimit);
        q = Clip(q * resonance + dampingBase);
        const float correction = Clip(Clip(q * -2.0f) * frequencyCorrection);
        const float square = Clip(x * x);
        // With curveFactor at 0 this reaches its ceiling at x = 0.25. For x = 0.125 and
        // curveFactor = 0.5 it is 0.5 + 0.015625 * 2 = 0.53125.
        e[i] = Limit(x * 4.0f + square * curve);
        const float k = Limit(x + correction * square);
        c[i] = k;
        // Gives back q, apart from rounding, unless q lies more than 1 below k: q = -0.75 with k =
        // 0.5 becomes -1 + 0.5 = -0.5.
        d[i] = Clip(Clip(q - k) + k);
    }

    highCut.l.Process(a, a, frames);
    highCut.r.Process(b, b, frames);
    float* const channel[2] = {a, b};
    for (int ch = 0; ch < 2; ++ch) {
        float* x = channel[ch];
        // The first response replaces the input in x and the other five go to pages of their own,
        // in the order of the stored words. Pages c, d and e must survive the first pass, since
        // the second channel reads them too.
        filter[ch].ProcessDFlt(x, c, d, e, x, f, g, p[7], p[8], p[9], frames);
        pair[0][ch].ProcessMixAdd(x, f, out[ch], frames);
        pair[1][ch].ProcessMixAdd(g, p[7], out[ch], frames);
        pair[2][ch].ProcessMixAdd(p[8], p[9], out[ch], frames);
    }
    return 1;
}

}  // namespace heff::dmi::up::sef
