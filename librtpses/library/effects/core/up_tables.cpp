/*
 * Fills the processor's table memory and gives shapers a float view of it. The fixed words go out
 * through the block record's SendBlockTbl in nine pieces, while special tables are computed word
 * by word from ramps or stored curves and sent between two halts. up_GetCommonTable scales the
 * fixed words to floats on first use, and TblCmn hands that copy to TblNrm, which interpolates in
 * it. The up_Cal functions are small maths helpers.
 */
#include "up_tables.h"

#include <sef_saturation.h>

#include <algorithm>
#include <array>
#include <cmath>

using heff::dmi::up::sef::s_fOVmax;
using heff::dmi::up::sef::s_fOVmin;

// Each start is the previous start plus length, and the last table ends at 24059 + 4097 = 28156,
// the size of up_tFixWords. A changed length moves the later starts and the constants in
// up_GetTableAddress.
const UP_FixedTable up_tFixedTables[9] = {
    {"comp_gain_table", 0, 5120}, {"SSCmp_GCTbl1", 5120, 2149},   {"SSCmp_GCTbl2", 7269, 2149},
    {"SSCmp_GCTbl3", 9418, 2149}, {"SSCmp_GCTbl4", 11567, 2149},  {"SSCmp_GCTbl5", 13716, 2149},
    {"SSCmp_SQTbl", 15865, 4097}, {"SSCmp_NLHiTbl", 19962, 4097}, {"SSCmp_NLLoTbl", 24059, 4097},
};

uint32_t up_GetFixTableSize() {
    return UP_FIX_TABLE_SIZE;
}

// Indexes 0 to 9 address ten 512-word sections inside the 5120-word first table; from 10 to 17
// each index is a whole table, for instance 2149 x 11 - 16370 = 7269.
uint32_t up_GetTableAddress(int index, uint32_t* out) {
    uint32_t a = 0;
    if (index >= 0 && index <= 9) {
        a = static_cast<uint32_t>(512 * index);
    } else if (index >= 10 && index <= 14) {
        a = static_cast<uint32_t>(2149 * index - 16370);
    } else if (index == 15) {
        a = 15865;
    } else if (index == 16 || index == 17) {
        a = static_cast<uint32_t>(4097 * index - 45590);
    }
    if (out != nullptr) {
        *out = a;
    }
    return a;
}

void up_SetFixedTable(UP_CBlock_s* record) {
    for (const UP_FixedTable& t : up_tFixedTables) {
        record->SendBlockTbl(record, t.start, t.length, up_tFixWords + t.start);
    }
}

namespace {

uint16_t Ramp(int kind, uint32_t i) {
    // The cast wraps modulo 65536: word 4096 of the plain ramp is 32768 + 32768, stored as 0,
    // while the steeper ramp of kind 2 starts again every 2048 words.
    return static_cast<uint16_t>(kind == 2 ? 32u * i : 32768u + 8u * i);
}

constexpr int kCentre = 4096;

/** An odd curve kept as its positive half: the nearest coarse entry (every 32 words), fine ones for |x|
 * <= 16. */
int16_t Odd(const int16_t* coarse, const int16_t* fine, int x) {
    const int a = x < 0 ? -x : x;
    // Adding 16 before the shift rounds to the nearest entry, so distances 17 to 47 read coarse
    // entry 1.
    const int16_t v = fine != nullptr && a <= 16 ? fine[a] : coarse[(a + 16) >> 5];
    return static_cast<int16_t>(x < 0 ? -v : v);
}

int16_t CurveWord(int kind, int i) {
    const int x = i - kCentre;
    switch (kind) {
        case 3:
        case 7:
            if (i < 3073 || i > 5119) {
                // The ramp of kind 0, updated every 32 words.
                return static_cast<int16_t>(Ramp(0, static_cast<uint32_t>(i & ~31)));
            }
            if (kind == 7 && i >= 4032 && i <= 4160) {
                return 0;
            }
            // Here x stays within -1023 to 1023, so the highest coarse index is 1039 >> 5 = 32,
            // the last of the 33 gate entries.
            return Odd(up_tSpGate, kind == 3 ? up_tSpGateFine : nullptr, x);
        case 4:
            if (i >= 32 * 240) {
                return 32767;
            }
            return static_cast<int16_t>(
                16384 + (i >= 4080 && i <= 4112 ? up_tSpAnalogFine[i - 4080] : up_tSpAnalog[(i + 16) >> 5]));
        case 5:
            return Odd(up_tSpComp, up_tSpCompFine, x);
        default:
            return Odd(up_tSpExp, up_tSpExpFine, x);
    }
}

}  // namespace

void up_SetSpecialTable(UP_CBlock_s* record, int kind, int n) {
    std::array<int16_t, UP_SPECIAL_TABLE_SIZE> table{};
    const uint32_t step = 1u << std::clamp(n, 0, 13);
    if (kind >= 0 && kind <= 2) {
        uint16_t held = 0;
        for (uint32_t i = 0; i < UP_SPECIAL_TABLE_SIZE; ++i) {
            // Kinds 0 and 2 keep full resolution within 64 words of the centre, whatever n is; the
            // word held at 4160 then lasts until the next multiple of step.
            const bool fine = kind != 1 && i >= 4032 && i <= 4160;
            if (i % step == 0 || fine) {
                held = Ramp(kind, i);
            }
            uint16_t word = held;
            // The xor equals adding 32768 modulo 65536, so this is the unheld ramp for 15 words
            // either side of the centre. With n = 8, word 4100 becomes 32 instead of the held 0.
            if (kind == 1 && i >= 4081 && i <= 4111) {
                word = static_cast<uint16_t>((8u * i) ^ 32768u);
            }
            table[i] = static_cast<int16_t>(word);
        }
    }
    if (kind >= 3 && kind <= 7) {
        for (uint32_t i = 0; i < UP_SPECIAL_TABLE_SIZE; ++i) {
            table[i] = CurveWord(kind, static_cast<int>(i));
        }
    }
    record->SendHalt(record, 1);
    record->SendBlockTbl(record, record->tableBase, UP_SPECIAL_TABLE_SIZE, table.data());
    record->SendHalt(record, 0);
}

const float* up_GetCommonTable() {
    static const std::array<float, UP_FIX_TABLE_SIZE> common = [] {
        std::array<float, UP_FIX_TABLE_SIZE> t{};
        for (uint32_t k = 0; k < UP_FIX_TABLE_SIZE; ++k) {
            t[k] = static_cast<float>(up_tFixWords[k]) * (1.0f / 32768.0f);
        }
        return t;
    }();
    return common.data();
}

alignas(16) const float s_v4TwoPowM31[4] = {0x1p-31f, 0x1p-31f, 0x1p-31f, 0x1p-31f};
alignas(16) const float s_v4TwoPow31[4] = {0x1p31f, 0x1p31f, 0x1p31f, 0x1p31f};
alignas(16) const float s_v4X16F[4] = {32768.0f, 32768.0f, 32768.0f, 32768.0f};
alignas(16) const float s_v4Fx2048[4] = {2048.0f, 2048.0f, 2048.0f, 2048.0f};
alignas(16) const float s_v4OVmax[4] = {s_fOVmax, s_fOVmax, s_fOVmax, s_fOVmax};
alignas(16) const float s_v4OVmin[4] = {s_fOVmin, s_fOVmin, s_fOVmin, s_fOVmin};
alignas(16) const float s_v4Zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
alignas(16) const float s_v4One[4] = {1.0f, 1.0f, 1.0f, 1.0f};
alignas(16) const float s_v4MinusOne[4] = {-1.0f, -1.0f, -1.0f, -1.0f};

double up_CalSqrt(double x) {
    return std::sqrt(x);
}
double up_CalLog(double x) {
    return std::log(x);
}
double up_CalLog10(double x) {
    return std::log(x) / std::log(10.0);
}
double up_CalExp(double x) {
    return std::exp(x);
}
double up_CalPow10(double x) {
    return std::exp(x * std::log(10.0));
}
double up_CalPow(double x, double y) {
    return std::pow(x, y);
}
double up_CalSin(double x) {
    return std::sin(x);
}
double up_CalCos(double x) {
    return std::cos(x);
}
double up_CalTan(double x) {
    return std::tan(x);
}
double up_CalAtan(double x) {
    return std::atan(x);
}
double up_CalFabs(double x) {
    return std::fabs(x);
}
double up_CalAbs(int x) {
    return std::fabs(static_cast<double>(x));
}
double up_CalFmod(double x, double y) {
    if (x == 0.0 || y == 0.0) {
        return 0.0;
    }
    return std::fmod(x, y);
}
double up_CalLdExp(double x, int n) {
    double factor = n >= 0 ? 2.0 : 0.5;
    // Adding 1 after the negation keeps the smallest int from overflowing. For n = -3, m is 3, so
    // x is multiplied by 0.5 and then by 0.25.
    unsigned m = n >= 0 ? static_cast<unsigned>(n) : static_cast<unsigned>(-(n + 1)) + 1u;
    while (m != 0) {
        if ((m & 1u) != 0) {
            x *= factor;
        }
        factor *= factor;
        m >>= 1;
    }
    return x;
}
int up_CalFrExp(double x) {
    int e = 0;
    std::frexp(x, &e);
    return e - 1022;
}

namespace heff::dmi::up::sef {

TblNrm::TblNrm(const float* t, uint32_t n) : table(t), size(n) {}

void TblNrm::ProcessNormal(const float* in, float* out, int n) {
    const auto last = static_cast<int64_t>(size) - 1;
    for (int k = 0; k < n; ++k) {
        const float t = in[k] * 32768.0f;
        const float f = std::trunc(t);
        const auto i = static_cast<int64_t>(f);
        // 64-bit indexes keep base + i from wrapping before the clamp, which needs size to be at
        // least 1. An input of 100.5 / 32768 with both bases 0 lands halfway between entries 100
        // and 101.
        const float y0 = table[std::clamp<int64_t>(int64_t{base} + i, 0, last)];
        const float y1 = table[std::clamp<int64_t>(int64_t{upperBase} + i + 1, 0, last)];
        out[k] = y0 + (y1 - y0) * (t - f);
    }
}

void TblNrm::ProcessMsat(const float* in, float* out, int n) {
    for (int k = 0; k < n; ++k) {
        float y = in[k] * gain1;
        // The curve peaks at 0.5 for |y| = 1 and bends back beyond it; 0.5 becomes 0.375.
        y = y - y * std::fabs(y) / 2.0f;
        y = std::clamp(y * gain2, s_fOVmin, s_fOVmax);
        y = std::clamp(y * gain3, s_fOVmin, s_fOVmax);
        out[k] = y;
    }
    ProcessNormal(out, out, n);
}

TblCmn::TblCmn() : TblNrm(up_GetCommonTable(), UP_FIX_TABLE_SIZE) {}

}  // namespace heff::dmi::up::sef
