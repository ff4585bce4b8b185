#pragma once

#include <sef_filters.h>
#include <sef_mcd.h>
#include <sef_nonlinear.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace heff::dmi::up::sef {

/** A first-order section's word slots: c0, c1 and c3 go to A0, A1 and B1, each times `factor`. */
struct FirstOrderSlots {
    IirD1M* section;
    uint16_t c0, c1, c3;
    float factor;
};

/** A second-order section's word slots: c0 to A0, then c1 to c4 (four slots from `c1`) to A1, A2, B1, B2. */
struct SecondOrderSlots {
    IirD1M* section;
    uint16_t c0, c1;
    float factor;
};

/** Stores the word `w` (already times 2^-15) where `slot` names a section word; false when none does. */
template <size_t N>
bool SetSectionWord(const FirstOrderSlots (&sections)[N], uint16_t slot, float w) {
    for (const FirstOrderSlots& s : sections) {
        float* fields[3] = {&s.section->A0, &s.section->A1, &s.section->B1};
        const uint16_t slots[3] = {s.c0, s.c1, s.c3};
        for (int k = 0; k < 3; ++k) {
            if (slot == slots[k]) {
                *fields[k] = w * s.factor;
                return true;
            }
        }
    }
    return false;
}

template <size_t N>
bool SetSectionWord(const SecondOrderSlots (&sections)[N], uint16_t slot, float w) {
    for (const SecondOrderSlots& s : sections) {
        float* fields[5] = {&s.section->A0, &s.section->A1, &s.section->A2, &s.section->B1, &s.section->B2};
        if (slot == s.c0) {
            *fields[0] = w * s.factor;
            return true;
        }
        if (slot >= s.c1 && slot < s.c1 + 4) {
            *fields[1 + (slot - s.c1)] = w * s.factor;
            return true;
        }
    }
    return false;
}

/** A rate from its two word halves: high x 65536 + (low AND 0x7FFF) x 2 as a signed 32-bit value, times
 *  2^-31. */
inline float JoinHalves(uint16_t high, uint16_t low) {
    const auto v =
        static_cast<int32_t>(static_cast<uint32_t>(high) << 16 | (static_cast<uint32_t>(low) & 0x7FFFu) << 1);
    return static_cast<float>(static_cast<double>(v) * 0x1p-31);
}

/** The attack and release rates' word halves as they arrive, one word at a time. */
struct EnvelopeHalves {
    uint16_t attackLow = 0, attackHigh = 0, releaseLow = 0, releaseHigh = 0;
};

/**
 * Stores the envelope follower's word `word` (w = word x 2^-15) where `slot` names one of the words the
 * dynamic families share: 16 to 19 both detector gains (32 w), 21 THSH, 22 and 23 the attack halves, 25 to
 * 28 ZERO, TS_0, TS_1, RT, 30 GR, 31 and 32 the release halves, 37 ONE_0 (4 w), 38 LOFT, 40 ONE_1, 41 DIR1,
 * 42 DIR0. False for any other slot.
 */
inline bool SetEnvelopeWord(EnvDyna& e, EnvelopeHalves& h, uint16_t slot, short word) {
    const float w = static_cast<float>(word) * (1.0f / 32768.0f);
    switch (slot) {
        case 16:
        case 17:
        case 18:
        case 19:
            // Each of the four sets both gains; the parameter sides send four equal words.
            e.SetCL(32.0f * w);
            e.SetCR(32.0f * w);
            return true;
        case 21:
            e.SetTHSH(w);
            return true;
        case 22:
        case 23:
            (slot == 22 ? h.attackLow : h.attackHigh) = static_cast<uint16_t>(word);
            e.SetAT(JoinHalves(h.attackHigh, h.attackLow));
            return true;
        case 25:
            e.SetZERO(w);
            return true;
        case 26:
            e.SetTS_0(w);
            return true;
        case 27:
            e.SetTS_1(w);
            return true;
        case 28:
            e.SetRT(w);
            return true;
        case 30:
            e.SetGR(w);
            return true;
        case 31:
        case 32:
            (slot == 31 ? h.releaseLow : h.releaseHigh) = static_cast<uint16_t>(word);
            e.SetRR(JoinHalves(h.releaseHigh, h.releaseLow));
            return true;
        case 37:
            e.SetONE_0(4.0f * w);
            return true;
        case 38:
            e.SetLOFT(w);
            return true;
        case 40:
            e.SetONE_1(w);
            return true;
        case 41:
            e.SetDIR1(w);
            return true;
        case 42:
            e.SetDIR0(w);
            return true;
        default:
            return false;
    }
}

/** The kernels' work pages: `N` scratch pages from page 8 on. */
template <size_t N>
std::array<float*, N> WorkPages(float* scratch) {
    static_assert(8 + N <= SEF_SCRATCH_FLOATS / SEF_PAGE);
    std::array<float*, N> pages{};
    for (size_t k = 0; k < N; ++k) {
        pages[k] = scratch + (8 + k) * SEF_PAGE;
    }
    return pages;
}

}  // namespace heff::dmi::up::sef
