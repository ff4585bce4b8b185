#include "up_cnv.h"

#include <up_tables.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kDly10[7] = {20480, 19660, 18063, 13107, 10240, 9031, 4515};
constexpr uint32_t kDly100[7] = {32768, 31457, 28901, 20971, 16384, 14450, 7225};

int16_t Word(double x) {
    x = std::trunc(x);
    return static_cast<int16_t>(std::clamp(x, -32768.0, 32767.0));
}

int16_t Word(int64_t x) {
    return static_cast<int16_t>(std::clamp<int64_t>(x, -32768, 32767));
}

float Pow(int g) {
    return up_tPowFil[static_cast<size_t>(std::clamp(g, 40, 88) - 40)];
}

int16_t Saturated(double x, float gain) {
    return Word(std::min(32767.0, x * static_cast<double>(gain)));
}

}  // namespace

int up_GetRateClass(uint32_t rate) {
    if (rate > 48000) {
        return 0;
    }
    if (rate > 44100) {
        return 1;
    }
    if (rate > 32000) {
        return 2;
    }
    if (rate > 25000) {
        return 3;
    }
    if (rate > 22050) {
        return 4;
    }
    if (rate > 11025) {
        return 5;
    }
    return 6;
}

uint32_t up_CalDly10(uint32_t rate, uint32_t v) {
    const uint32_t c = kDly10[up_GetRateClass(rate)];
    const auto limit = static_cast<uint32_t>(4294967296.0f / static_cast<float>(c));
    while (v > limit) {
        v >>= 1;
    }
    return (v * c) >> 12;
}

uint32_t up_CalDly100(uint32_t rate, uint32_t v) {
    return (kDly100[up_GetRateClass(rate)] * v) >> 16;
}

int16_t up_CalFb(int step, int p) {
    return Word(int64_t{p - 64} * step);
}

int16_t up_GetLvlCoe(int16_t g, int shift) {
    return Saturated(static_cast<double>(32768 >> shift), Pow(g));
}

int16_t up_GetWetCoe(int table, int index, uint16_t g, int shift) {
    int x = 0;
    if (table == 0) {
        x = up_tWet[index] >> shift;
    } else if (table == 1) {
        x = up_tWet2[index] >> shift;
    }
    return Saturated(x, Pow(std::min<int>(g, 88)));
}

int16_t up_GetOutCoe(int form, int value, uint16_t g, int shift) {
    double x = 0.0;
    if (form == 1) {
        x = static_cast<double>(32768 >> shift) * static_cast<double>(up_tVol[value]);
    } else if (form == 0) {
        x = static_cast<double>((value * 32768 / 127) >> shift);
    }
    return Saturated(x, Pow(std::min<int>(g, 88)));
}

void up_SetDstDrive(int d, int o, int form, uint16_t g, int16_t* out) {
    const double gain = static_cast<double>(Pow(std::min<int>(g, 88))) * 4096.0;
    const int drive = d * 32063 / 127 + 704;
    out[0] = Word(gain * drive / 32768.0);
    out[1] = Word(int64_t{drive});
    const double x = d < 11 ? static_cast<double>(drive) * drive / 495616.0 : 21.0327;
    double z = (4096.0 / gain) * (static_cast<double>(up_tVol[o]) * 8192.0 / x);
    if (form == 2) {
        z *= 1.4142135;
    }
    out[2] = (z > 0.0 && z < 1.0) ? int16_t{1} : Word(z);
}

void up_SetDstSc(int p, int16_t* out) {
    const auto e = static_cast<int16_t>(4080 - 16 * p);
    const double x = e / 2048.0;
    out[3] = Word(32767.0 / ((x * x * x * x + x * x * x + x * x + x + 1.0) / 5.0));
    std::fill(out + 4, out + 8, e);
    std::fill(out + 8, out + 13, int16_t{6553});
}

void up_SetCmpAttack(uint32_t rate, int index, int16_t* out) {
    out[0] = up_tAttack_new[rate < 44101 ? index : 30 + index];
}

void up_SetCmpRelease(uint32_t rate, int index, int16_t* out) {
    out[1] = up_tRelease_new[rate < 44101 ? index : 24 + index];
}

void up_SetCmpThreshold(int p, int16_t* out) {
    out[2] = up_tb_coth[std::clamp(p, 73, 121) - 73];
    out[3] = 128;
    out[4] = 1023;
}

void up_SetCmpNsGtThreshold(int p, int16_t* out) {
    out[2] = up_tb_coth[std::clamp(p, 55, 97) - 55];
    out[3] = 8192;
    out[4] = 511;
}

uint32_t up_SetCmpRatio(int index) {
    uint32_t address = 0;
    up_GetTableAddress(index, &address);
    return address;
}

int32_t up_TempoNoteBase(int tempo, int note) {
    return static_cast<int32_t>(6000000.0 / static_cast<double>(static_cast<float>(tempo)) *
                                (static_cast<double>(up_tNote[note]) / 24.0));
}

void up_SetTempoDelay(uint32_t rate, int tempo, uint32_t limit, int note, int fine1, int fine2,
                      uint32_t* out) {
    int32_t base = up_TempoNoteBase(tempo, note);
    const auto a = static_cast<int16_t>(fine1 * 10 - 640);
    const auto b = static_cast<int16_t>(fine2 * 10 - 640);
    const auto length = [rate](int32_t sum) {
        return sum <= 0 ? 1u : up_CalDly10(rate, static_cast<uint32_t>(sum));
    };
    for (;;) {
        out[0] = length(base + a + b);
        out[1] = length(base - a + b);
        out[2] = length(base + b);
        const bool fits = out[0] < limit && out[1] < limit && out[2] < limit;
        // At base 0 only the fine offsets are left: halving cannot shorten them further.
        if (fits || base == 0) {
            return;
        }
        base /= 2;
    }
}

uint16_t up_FreqToSwpRegHz(float f) {
    const double t0 = 0.333827734;
    const double fd = static_cast<double>(f);
    if (fd >= 0.0 && fd < t0) {
        return static_cast<uint16_t>(380.43573f * f);
    }
    if (fd < 0.0) {
        return static_cast<uint16_t>(64.0f + 190.217865f * f);
    }
    for (int k = 1; k <= 14; ++k) {
        if (fd < t0 * std::ldexp(1.0, k)) {
            const float slope = 190.217865f / static_cast<float>(1 << (k - 1));
            return static_cast<uint16_t>(static_cast<float>(64 * k) + slope * f);
        }
    }
    return 1023;
}

uint16_t up_CnvTempoNoteToSwpRegHz(int tempo, int note) {
    const float f = static_cast<float>(tempo) * 8.0f / TempoNoteCount[std::min(note, 29)] / 10.0f;
    return up_FreqToSwpRegHz(f);
}

void up_ModDsp16bitMcode(UP_CBlock_s* block, uint16_t address, int field, uint16_t value) {
    if (field < 0 || field >= 26) {
        return;
    }
    UP_BitManip f;
    up_GetBitManipInfo(c_mcode_reg_info[field], &f);
    const unsigned old =
        block->ReadMcode16bitData != nullptr ? block->ReadMcode16bitData(block, address, f.word) : 0u;
    const auto next =
        static_cast<uint16_t>(((static_cast<unsigned>(value) << f.shift) & f.mask) | (old & ~f.mask));
    block->SendMcode16bitData(block, address, f.word, next);
}

const int16_t up_tAttack_new[60] = {
    12053, 5992, 3987, 2988, 2388, 1989, 1704, 1491, 1325, 1191, 993, 851, 744, 661, 595,
    517,   458,  397,  340,  298,  238,  198,  170,  149,  119,  99,  85,  74,  66,  59,
    11179, 5510, 3668, 2745, 2194, 1826, 1565, 1369, 1216, 1094, 912, 781, 684, 607, 546,
    475,   420,  364,  312,  273,  219,  182,  156,  137,  109,  91,  78,  68,  61,  55,
};
const int16_t up_tRelease_new[48] = {
    1190, 792, 475, 340, 264, 216, 183, 158, 140, 119, 103, 85, 70, 52, 35, 17, 14, 12, 10, 8, 7, 6, 5, 4,
    1092, 728, 437, 312, 243, 199, 168, 146, 128, 109, 95,  78, 64, 47, 32, 16, 13, 11, 7,  7, 6, 5, 4, 3,
};
const float up_tNote[20] = {2.0f,  2.25f, 3.0f,  4.0f,  4.5f,  6.0f,  8.0f,  9.0f,  12.0f,  16.0f,
                            18.0f, 24.0f, 32.0f, 36.0f, 48.0f, 64.0f, 72.0f, 96.0f, 120.0f, 144.0f};
const float TempoNoteCount[30] = {40,   45,   60,   80,   90,   120,  160,  180,  240,  320,
                                  360,  480,  640,  720,  960,  1280, 1440, 1920, 2400, 2880,
                                  3360, 3840, 4320, 4800, 5280, 5760, 6240, 6720, 7200, 7680};
const uint8_t c_mcode_reg_info[26][2] = {
    {0x00, 8}, {0x08, 8}, {0x10, 4}, {0x14, 3}, {0x17, 1}, {0x18, 3}, {0x1B, 3}, {0x1E, 1}, {0x1F, 1},
    {0x20, 8}, {0x28, 4}, {0x2C, 4}, {0x30, 8}, {0x38, 4}, {0x3C, 4}, {0x40, 4}, {0x44, 2}, {0x46, 4},
    {0x4A, 3}, {0x4D, 3}, {0x50, 1}, {0x51, 1}, {0x52, 1}, {0x53, 1}, {0x54, 1}, {0x55, 2},
};
