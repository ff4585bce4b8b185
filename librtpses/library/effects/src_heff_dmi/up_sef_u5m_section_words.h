#pragma once

#include <sef_filters.h>
#include <sef_mcd.h>
#include <sef_nonlinear.h>

#include <array>
#include <cmath>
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

/** x folded into [-1, 1) as a 32-bit two's-complement fraction (x 2^31, truncated toward zero). */
inline int32_t Fraction(float x) {
    const double v = static_cast<double>(x) * 0x1p31;
    // Out-of-range values (and NaN) fold like the integer domain they would be truncated into.
    if (!(std::fabs(v) < 0x1p62)) {
        return 0;
    }
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(v)));
}

inline float FromFraction(int32_t v) {
    return static_cast<float>(static_cast<double>(v) * 0x1p-31);
}

/** The position of `slot` in a kernel's slot list, or -1 when the list does not hold it. */
template <size_t N>
int SlotIndex(const uint16_t (&slots)[N], uint16_t slot) {
    for (size_t k = 0; k < N; ++k) {
        if (slots[k] == slot) {
            return static_cast<int>(k);
        }
    }
    return -1;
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
