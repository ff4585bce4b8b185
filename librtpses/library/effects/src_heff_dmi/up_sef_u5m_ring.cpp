/*
 * Multiplies a stereo signal by an oscillator whose frequency follows the level of the input.
 * ProcessPage equalises the input, derives an envelope from it, turns that into a phase and a
 * table lookup, and passes the resulting carrier through an LFO-modulated delay. ProcessPageRing
 * then does the multiplication with feedback, and the ring ramps add its products to the outputs.
 * The steps hand over their data in fixed pages counted from pages[0], several of them reused in
 * place, so their order matters. Write index, phase and feedback history carry over to the next
 * page.
 */
#include "up_sef_u5m_ring.h"

#include "up_sef_u5m_section_words.h"

#include <sef_lfo.h>
#include <sef_saturation.h>
#include <up_record.h>

#include <algorithm>
#include <cmath>

namespace heff::dmi::up::sef {
namespace {

constexpr float kNrm16 = 1.0f / 32768.0f;

float Limit(float v) {
    return std::min(std::max(v, s_fOVmin), s_fOVmax);
}

void LimitPage(float* p, int n) {
    for (int i = 0; i < n; ++i) {
        p[i] = Limit(p[i]);
    }
}

}  // namespace

// A length of 0 gets mask 0 instead of wrapping to all ones, and a missing table gets length 0;
// ProcessPage does no work in either case. Any other length must be a power of two for the mask to
// wrap correctly.
McdU5mRing::McdU5mRing(float* scratchArea, float* delay, uint32_t delayFloats, float* table)
    : McdBase(scratchArea),
      memory(delay),
      size(delayFloats),
      mask(delayFloats == 0 ? 0u : delayFloats - 1u),
      input{{s_timeItpLvl, 4.0f}, {s_timeItpLvl, 4.0f}},
      detector{{s_timeItpLvl, 4.0f}, {s_timeItpLvl, 4.0f}},
      ring{{s_timeItpLvl, 16.0f}, {s_timeItpLvl, 16.0f}},
      plain{{s_timeItpLvl, 16.0f}, {s_timeItpLvl, 16.0f}},
      equalised{{s_timeItpLvl, 16.0f}, {s_timeItpLvl, 16.0f}},
      reader(table, table == nullptr ? 0u : UP_TABLE_SIZE) {}

void McdU5mRing::Reset() {
    writeIndex = 0;
    phase = 0;
    smoothed[0] = smoothed[1] = lastRing[0] = lastRing[1] = 0.0f;
    envelope.Reset();
    for (int c = 0; c < 2; ++c) {
        for (IirD1M* s : {&shelfLow[c], &shelfHigh[c], &highPass[c], &lowPass[c]}) {
            s->Reset();
        }
        for (HlibItpLvl* r : {&input[c], &detector[c], &ring[c], &plain[c], &equalised[c]}) {
            r->Reset();
        }
    }
}

// The coefficient depends on both the rate code and the sample rate, so each setter stores its
// value first and then calls this.
void McdU5mRing::SetIR15() {
    frequency.SetIR(itp_GetRateCoef(rateCode, sampleRate));
}

void McdU5mRing::SendBlockIpr(uint8_t rate) {
    rateCode = rate;
    SetIR15();
}

void McdU5mRing::SetSampleRate(float rate) {
    sampleRate = rate;
    SetIR15();
    for (int c = 0; c < 2; ++c) {
        for (HlibItpLvl* r : {&input[c], &detector[c], &ring[c], &plain[c], &equalised[c]}) {
            r->SetSampleRate(rate);
        }
    }
}

/** Routing words 85..94: wet A (85, 90), wet B (86, 91), plain (87, 92), equalised (88, 93), masters (89,
 * 94). */
void McdU5mRing::Retarget() {
    // Each side owns five consecutive words, the last being its master: 85 to 89 left, 90 to 94
    // right. A word and a master of 0.5 give 0.5 * 0.5 * 16 = 4.
    for (int c = 0; c < 2; ++c) {
        const float* r = routing + 5 * c;
        const float master = r[4] * 16.0f;
        ring[c].target[0] = r[0] * master;
        ring[c].target[2] = r[1] * master;
        plain[c].target[0] = r[2] * master;
        equalised[c].target[0] = r[3] * master;
    }
}

void McdU5mRing::SetCoef(short word, uint16_t slot) {
    const float w = static_cast<float>(word) * kNrm16;
    const FirstOrderSlots shelves[4] = {{&shelfLow[0], 3, 1, 2, 2.0f},
                                        {&shelfLow[1], 11, 9, 10, 2.0f},
                                        {&shelfHigh[0], 6, 4, 5, 4.0f},
                                        {&shelfHigh[1], 14, 12, 13, 4.0f}};
    const SecondOrderSlots bands[4] = {{&highPass[0], 49, 45, 4.0f},
                                       {&highPass[1], 71, 67, 4.0f},
                                       {&lowPass[0], 54, 50, 4.0f},
                                       {&lowPass[1], 76, 72, 4.0f}};
    if (SetSectionWord(shelves, slot, w) || SetSectionWord(bands, slot, w)) {
        return;
    }
    if (slot >= 85 && slot <= 94) {
        routing[slot - 85] = w;
        Retarget();
        return;
    }
    // Takes the raw word, not the normalised one, and comes before the switch, so a slot it
    // accepts does not reach the cases below.
    if (follower.Set(envelope, word, slot)) {
        return;
    }
    switch (slot) {
        case 40:
            envelope.SetONE_1(w);
            break;
        case 41:
            envelope.SetDIR1(w);
            break;
        case 42:
            envelope.SetDIR0(w);
            break;
        case 0:
        case 8:
            input[slot == 0 ? 0 : 1].target[0] = 4.0f * w;
            break;
        case 7:
        case 15:
            detector[slot == 7 ? 0 : 1].target[0] = 4.0f * w;
            break;
        case 29:
            // Added to the carrier frequency as it stands, whereas slot 34 goes through the
            // frequency object, whose rate SetIR15 sets.
            frequencyOffset = w;
            break;
        case 34:
            frequency.SetCoef(w);
            break;
        case 55:
            lfoDepth = w;
            break;
        case 56:
        case 57:
            feedback[slot - 56] = w;
            break;
        case 61:
            envelopeGain = w;
            break;
        case 63:
            phaseScale = w;
            break;
        case 80:
        case 83:
            smoothB1[slot == 80 ? 0 : 1] = w;
            break;
        case 81:
        case 84:
            smoothB0[slot == 81 ? 0 : 1] = w;
            break;
        default:
            break;
    }
}

void McdU5mRing::SetAdrs(uint32_t address, uint16_t slot) {
    switch (slot) {
        case 57:
            readBase[0] = address;
            // Address slots are counted apart from coefficient slots, where 57 is the right
            // feedback. The second base is stored as sent; the step to the neighbouring frame is
            // added when reading.
            break;
        case 60:
            readBase[1] = address;
            break;
        case 81:
            writeBase = address;
            break;
        case 66:
            reader.base = address;
            break;
        case 69:
            reader.upperBase = address;
            break;
        default:
            break;
    }
}

// Both channels share the carrier. For each, the output pages receive the product and the limited
// input that went into it.
void McdU5mRing::ProcessPageRing(int frames) {
    const float* l = pages[0] + 8 * SEF_PAGE;
    const float* r = pages[0] + 9 * SEF_PAGE;
    const float* c = pages[0] + 10 * SEF_PAGE;
    float* ml = pages[0] + 12 * SEF_PAGE;
    float* al = pages[0] + 13 * SEF_PAGE;
    float* mr = pages[0] + 14 * SEF_PAGE;
    float* ar = pages[0] + 15 * SEF_PAGE;
    for (int i = 0; i < frames; ++i) {
        const float a[2] = {Limit(l[i] + feedback[0] * smoothed[0]), Limit(r[i] + feedback[1] * smoothed[1])};
        al[i] = a[0];
        ar[i] = a[1];
        const float m[2] = {c[i] * a[0], c[i] * a[1]};
        ml[i] = m[0];
        mr[i] = m[1];
        for (int k = 0; k < 2; ++k) {
            // A two-point average of the current and previous product, fed back one frame later.
            // With carrier and input 0.5 the product is 0.25; with both weights 0.5 and no history
            // this gives 0.125, and a feedback of 0.5 adds 0.0625 to the next input. The previous
            // product must be replaced only after its use here.
            smoothed[k] = smoothB0[k] * m[k] + smoothB1[k] * lastRing[k];
            lastRing[k] = m[k];
        }
    }
}

int McdU5mRing::ProcessPage(float** in, float** out, int frames) {
    // Without delay memory or table the outputs stay untouched and the result is still 1.
    if (frames <= 0 || memory == nullptr || size == 0 || reader.table == nullptr) {
        return 1;
    }
    frames = std::min(frames, SEF_PAGE);
    // The LFO page is used up: it later holds whole delays and then second samples, so it needs
    // new values before the next call. The pages up to number 15 must follow pages[0] without a
    // gap.
    float* lfo = pages[0];
    float* fraction = pages[0] + SEF_PAGE;
    float* sig[2] = {pages[0] + 8 * SEF_PAGE, pages[0] + 9 * SEF_PAGE};
    float* det[2] = {pages[0] + 10 * SEF_PAGE, pages[0] + 11 * SEF_PAGE};
    for (int c = 0; c < 2; ++c) {
        input[c].ProcessMulRep(in[c], sig[c], frames);
        // Three signals leave at different points: the plain one before the shelves, the equalised
        // one and the detector feed behind them, and the ring input only after both band filters.
        plain[c].ProcessMulRep(in[c], out[c], frames);
        shelfLow[c].Process1(sig[c], sig[c], frames);
        shelfHigh[c].Process1(sig[c], sig[c], frames);
        equalised[c].ProcessMulAdd(sig[c], out[c], frames);
        detector[c].ProcessMulRep(sig[c], det[c], frames);
        highPass[c].Process2(sig[c], sig[c], frames);
        lowPass[c].Process2(sig[c], sig[c], frames);
    }
    // From here on the left detector page becomes, in turn, the envelope, the frequency, the phase
    // and the carrier.
    float* carrier = det[0];
    envelope.ProcessDFlg(det[0], det[1], carrier, frames);
    for (int i = 0; i < frames; ++i) {
        carrier[i] *= envelopeGain;
    }
    frequency.ProcessAdd(carrier, frames);
    for (int i = 0; i < frames; ++i) {
        carrier[i] = Limit(carrier[i] + frequencyOffset);
    }
    // The phase wraps as a 32-bit unsigned value: 2^32 steps are one period of the table.
    for (int i = 0; i < frames; ++i) {
        // A frequency of 1 stands for half a period per frame, so 0.25 advances by 2^29 steps and
        // completes a period in 8 frames; negative values run backwards. The limit above matters,
        // since values beyond 1 would not fit the signed conversion.
        phase += static_cast<uint32_t>(static_cast<int32_t>(std::trunc(carrier[i] * 2147483648.0f)));
        carrier[i] = static_cast<float>(static_cast<int32_t>(phase));
    }
    // Brings the signed phase back to -1 to 1 and applies the phase scale: phase 0x40000000 with
    // scale 0.5 gives position 0.25.
    const float scale = phaseScale * 0x1p-31f;
    for (int i = 0; i < frames; ++i) {
        carrier[i] *= scale;
    }
    LimitPage(carrier, frames);
    reader.ProcessNormal(carrier, carrier, frames);
    for (int i = 0; i < frames; ++i) {
        // Splits the modulated delay into whole frames and a remainder: a product of 0.01 gives
        // 327.68, so 327 and 0.68.
        const float u = Limit(lfo[i] * lfoDepth) * 32768.0f;
        lfo[i] = std::trunc(u);
        fraction[i] = u - lfo[i];
    }
    for (int i = 0; i < frames; ++i) {
        // The line holds the carrier, not the audio, so moving the read point bends the carrier's
        // pitch. As the write index counts down, a larger offset reads an older value.
        const uint32_t k = static_cast<uint32_t>(static_cast<int32_t>(lfo[i])) + writeIndex;
        const float y1 = memory[(k + readBase[0]) & mask];
        const float y2 = memory[(k + readBase[1] + 1u) & mask];
        // The new carrier value has to be stored before the next line puts the delayed one in its
        // place.
        memory[(writeBase + writeIndex) & mask] = carrier[i];
        carrier[i] = y1;
        lfo[i] = y2;
        writeIndex = (writeIndex - 1u) & mask;
    }
    for (int i = 0; i < frames; ++i) {
        carrier[i] += (lfo[i] - carrier[i]) * fraction[i];
    }
    ProcessPageRing(frames);
    // The outputs already hold the plain and equalised parts, so the ring signals are added, not
    // written over them.
    ring[0].ProcessMixAdd(pages[0] + 12 * SEF_PAGE, pages[0] + 13 * SEF_PAGE, out[0], frames);
    ring[1].ProcessMixAdd(pages[0] + 14 * SEF_PAGE, pages[0] + 15 * SEF_PAGE, out[1], frames);
    return 1;
}

}  // namespace heff::dmi::up::sef
