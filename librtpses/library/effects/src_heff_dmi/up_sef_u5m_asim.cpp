/*
 * Renders a mono drive and filter chain from a stereo input and mixes it with the dry sides,
 * controlled by a table of register words. SetCoef stores a word and calls Refresh, which rebuilds
 * the coefficients and level targets from the whole table. ProcessPage then runs the input mix,
 * two filters, the clipper and four more filters in place on work page 8, counted from pages[0],
 * and adds the result to both outputs.
 */
#include "up_sef_u5m_asim.h"

#include "up_sef_u5m_shaper.h"

#include <algorithm>

namespace heff::dmi::up::sef {
namespace {

constexpr float kNrm16 = 1.0f / 32768.0f;

/** Filter k's slots of b0, b1, b2, a1, a2 (first order: b0, b1, a1) and its word factor. */
struct Section {
    int slots[5];
    int order;
    float factor;
};
// A slot of -1 marks an absent term and must not be looked up, as it would index before the table;
// Refresh reads the last two entries only when the order is 2.
constexpr Section kSections[6] = {
    {{8, 4, 5, 6, 7}, 2, 4.0f},      {{11, 9, 10, -1, -1}, 1, 2.0f},  {{32, 30, 31, -1, -1}, 1, 4.0f},
    {{37, 33, 34, 35, 36}, 2, 2.0f}, {{42, 38, 39, 40, 41}, 2, 4.0f}, {{47, 43, 44, 45, 46}, 2, 16.0f},
};

constexpr bool Used(uint16_t slot) {
    switch (slot) {
        case 13:
        case 15:
        case 18:
        case 24:
        case 25:
            return false;
        default:
            return slot < 50 || (slot >= 60 && slot <= 67);
    }
}

}  // namespace

McdU5mAsim::McdU5mAsim(float* scratchArea, float* /*delay*/, uint32_t /*delayFloats*/, float* /*table*/)
    : McdBase(scratchArea),
      inputMix(s_timeItpLvl, 8.0f),
      dryLeft(s_timeItpLvl, 64.0f),
      dryRight(s_timeItpLvl, 64.0f),
      wetLeft(s_timeItpLvl, 128.0f),
      wetRight(s_timeItpLvl, 128.0f) {}

void McdU5mAsim::Reset() {
    for (IirD1M& f : filter) {
        f.Reset();
    }
    clip.Reset();
    for (HlibItpLvl* r : {&inputMix, &dryLeft, &dryRight, &wetLeft, &wetRight}) {
        r->Reset();
    }
}

void McdU5mAsim::SetSampleRate(float rate) {
    for (HlibItpLvl* r : {&inputMix, &dryLeft, &dryRight, &wetLeft, &wetRight}) {
        r->SetSampleRate(rate);
    }
}

void McdU5mAsim::SetCoef(short word, uint16_t slot) {
    // The bound check protects the words array; slots refused by Used change nothing and cause no
    // refresh.
    if (slot >= kWords || !Used(slot)) {
        return;
    }
    words[slot] = word;
    Refresh();
}

// Rebuilds everything because words are shared between products: c(0) feeds both inputMix and
// dryLeft. With words 0 and 2 at 16384, the left input gain is 8 * 0.5 * 0.5 = 2.
void McdU5mAsim::Refresh() {
    const auto c = [this](int slot) { return static_cast<float>(words[slot]) * kNrm16; };
    for (int k = 0; k < 6; ++k) {
        const Section& s = kSections[k];
        IirD1M& f = filter[k];
        const float m = s.factor;
        // The setters swap the letters used in the slot table: b0 goes to SetA0 and a1 to SetB1.
        f.SetA0(m * c(s.slots[0]));
        f.SetA1(m * c(s.slots[1]));
        if (s.order == 2) {
            f.SetA2(m * c(s.slots[2]));
            f.SetB1(m * c(s.slots[3]));
            f.SetB2(m * c(s.slots[4]));
        } else {
            f.SetA2(0.0f);
            // In a first-order entry the third slot holds a1, not b2.
            f.SetB1(m * c(s.slots[2]));
            f.SetB2(0.0f);
        }
    }
    SetShaper(clip, {12, 14, 16, 17, 19, 20, 21, 22, 23, 26, 27, 28, 29, 2.0f}, c);
    inputMix.target[0] = 8.0f * c(0) * c(2);
    inputMix.target[2] = 8.0f * c(1) * c(3);
    dryLeft.target[0] = 64.0f * c(0) * c(60) * c(66);
    dryRight.target[0] = 64.0f * c(1) * c(63) * c(67);
    const float connection = c(48) * c(49);
    wetLeft.target[0] = 128.0f * connection * c(61) * c(66);
    wetRight.target[0] = 128.0f * connection * c(64) * c(67);
}

int McdU5mAsim::ProcessPage(float** in, float** out, int frames) {
    if (frames <= 0) {
        return 1;
    }
    frames = std::min(frames, SEF_PAGE);
    float* bus = pages[0] + 8 * SEF_PAGE;
    // Both inputs are read here before any output is written, so in-place buffers do not disturb
    // the mix.
    inputMix.ProcessMixRep(in[0], in[1], bus, frames);
    dryLeft.ProcessMulRep(in[0], out[0], frames);
    dryRight.ProcessMulRep(in[1], out[1], frames);
    filter[0].Process2(bus, bus, frames);
    // Process1 or Process2 must agree with the order given in kSections for that index.
    filter[1].Process1(bus, bus, frames);
    clip.ProcessAsim(bus, bus, frames);
    filter[2].Process1(bus, bus, frames);
    for (int k = 3; k < 6; ++k) {
        filter[k].Process2(bus, bus, frames);
    }
    wetLeft.ProcessMulAdd(bus, out[0], frames);
    wetRight.ProcessMulAdd(bus, out[1], frames);
    return 1;
}

}  // namespace heff::dmi::up::sef
