#include "up_rev.h"

#include "up_cnv.h"

#include <up_filter_design.h>

#include <algorithm>
#include <cmath>

const uint16_t up_tRevFixPrm[12][6] = {
    {0, 0, 4, 0, 4, 0}, {1, 1, 5, 1, 5, 0}, {2, 2, 6, 2, 6, 1}, {3, 3, 7, 3, 7, 0},
    {1, 1, 5, 1, 5, 1}, {0, 0, 4, 0, 4, 1}, {2, 2, 6, 2, 6, 1}, {0, 1, 5, 1, 5, 0},
    {4, 0, 0, 8, 8, 0}, {4, 0, 0, 8, 8, 0}, {6, 0, 0, 8, 8, 0}, {5, 0, 0, 8, 8, 0},
};

const uint8_t up_tRecTC[112] = {
    0,   0,   18,  28,  35,  40,  45,  48,  52,  55,  57,  60,  62,  64,  66,  67,  69,  70,  72,  73,
    74,  76,  77,  78,  79,  80,  81,  82,  83,  84,  84,  85,  86,  87,  88,  88,  89,  90,  90,  91,
    92,  92,  93,  93,  94,  94,  95,  96,  96,  97,  97,  99,  102, 104, 105, 107, 109, 110, 112, 113,
    114, 117, 119, 121, 123, 124, 126, 127, 129, 130, 131, 137, 141, 145, 148, 151, 154, 156, 158, 160,
    162, 164, 166, 167, 168, 170, 171, 171, 171, 171, 171, 171, 171, 171, 171, 171, 171, 171, 171, 171,
};

const uint8_t up_tRevCombG30[4][6] = {
    {56, 60, 64, 67, 73, 59}, {70, 74, 78, 81, 85, 67}, {62, 63, 65, 67, 72, 60}, {75, 81, 89, 92, 0, 78}};
const uint8_t up_tRevCombG[8][5] = {
    {56, 60, 64, 67, 75}, {70, 74, 78, 81, 85}, {62, 63, 65, 67, 72}, {75, 81, 89, 92, 91},
    {53, 56, 58, 61, 65}, {66, 70, 75, 79, 82}, {58, 61, 63, 65, 68}, {84, 89, 94, 97, 100},
};
const uint8_t up_tHd4[11] = {0, 46, 48, 50, 51, 52, 53, 54, 55, 58, 60};
const uint8_t up_tHd3[11] = {0, 46, 46, 48, 48, 50, 52, 53, 54, 55, 57};
const uint8_t up_tHd3_Quenby[11] = {0, 42, 44, 46, 46, 48, 48, 50, 52, 53, 54};
const uint8_t up_tRevRatio[25] = {0,   71,  88,  98,  105, 111, 115, 119, 122, 125, 128, 130, 133,
                                  134, 136, 138, 140, 141, 143, 144, 145, 146, 147, 149, 150};

const uint16_t up_tRevCombDly3[4][6][2] = {
    {{8262, 10363}, {6776, 8890}, {5374, 7474}, {3149, 6564}, {2086, 5112}, {4915, 9306}},
    {{5300, 6000}, {4398, 5064}, {3730, 4330}, {2390, 3758}, {2666, 3266}, {5912, 6736}},
    {{7294, 8182}, {5746, 7692}, {4522, 7306}, {3156, 6540}, {1630, 5511}, {7919, 8921}},
    {{2620, 4717}, {2085, 3756}, {1576, 2735}, {1341, 2451}, {0, 0}, {2503, 4329}},
};
const uint16_t up_tRevCombDly[8][5][2] = {
    {{10363, 8261}, {8890, 6776}, {7474, 5374}, {6564, 3149}, {4710, 2100}},
    {{6000, 5300}, {5064, 4398}, {4330, 3730}, {3758, 2390}, {3266, 2666}},
    {{8182, 7294}, {7692, 5746}, {7306, 4522}, {6540, 3156}, {5502, 1630}},
    {{3370, 2701}, {2691, 2589}, {2230, 1629}, {1955, 1062}, {1771, 1555}},
    {{11546, 9687}, {10188, 7984}, {9711, 6378}, {8513, 4439}, {7189, 3927}},
    {{6876, 6074}, {5801, 5040}, {4762, 4275}, {4147, 2739}, {3618, 3055}},
    {{9377, 8359}, {8593, 6585}, {7952, 5182}, {7104, 3617}, {6305, 1868}},
    {{4870, 3095}, {3737, 2967}, {3526, 1867}, {2902, 1218}, {2535, 880}},
};
const uint16_t up_tRevCombDly2[4][5][2] = {
    {{10363, 8261}, {8890, 6776}, {7474, 5374}, {6564, 3149}, {4710, 2100}},
    {{6000, 5300}, {5064, 4398}, {4330, 3730}, {3758, 2390}, {3266, 2666}},
    {{8182, 7294}, {7692, 5746}, {7306, 4522}, {6540, 3156}, {5502, 1630}},
    {{4717, 2620}, {3756, 2085}, {2735, 1576}, {2451, 1341}, {0, 0}},
};
const uint16_t up_tRevDif[11] = {0, 4, 9, 16, 23, 34, 45, 68, 91, 181, 288};

const uint16_t up_tRevApfTbl3[4][6][2] = {
    {{2848, 21561}, {2214, 22938}, {1880, 23298}, {1544, 23233}, {1910, 23167}, {1574, 23069}},
    {{1101, 19923}, {1368, 18350}, {481, 20382}, {743, 20546}, {510, 19792}, {730, 20709}},
    {{3325, 22643}, {2851, 23331}, {1871, 22151}, {2411, 20349}, {1921, 21922}, {2430, 20283}},
    {{1709, 18678}, {1336, 19038}, {575, 18579}, {862, 20742}, {565, 20709}, {875, 20578}},
};
const uint16_t up_tRevApfTbl[10][6][3] = {
    {{124, 88, 2848}, {122, 94, 2215}, {119, 98, 1880}, {114, 103, 1544}, {119, 98, 1912}, {114, 103, 1574}},
    {{108, 107, 1313}, {114, 100, 1778}, {124, 96, 2030}, {129, 89, 2687}, {122, 97, 1957}, {128, 88, 2835}},
    {{129, 88, 2850}, {114, 100, 1728}, {115, 98, 1912}, {117, 92, 2410}, {115, 98, 1921}, {117, 92, 2431}},
    {{105, 97, 1950}, {99, 107, 1336}, {77, 127, 576}, {92, 117, 862}, {82, 128, 565}, {92, 117, 875}},
    {{124, 89, 2746}, {122, 95, 2175}, {113, 95, 2122}, {113, 105, 1420}, {113, 95, 2175}, {113, 105, 1431}},
    {{108, 108, 1279}, {114, 100, 1753}, {93, 111, 1100}, {83, 123, 701}, {94, 111, 1120}, {82, 122, 714}},
    {{129, 87, 2980}, {114, 100, 1728}, {113, 107, 1311}, {96, 130, 510}, {113, 107, 1320}, {96, 129, 531}},
    {{105, 97, 1962}, {99, 107, 1327}, {113, 107, 1311}, {96, 130, 510}, {113, 107, 1320}, {96, 129, 531}},
    {{108, 107, 1101}, {114, 100, 1368}, {124, 96, 481}, {129, 89, 743}, {122, 97, 510}, {128, 88, 730}},
    {{0, 0, 3}, {0, 0, 3}, {115, 95, 2111}, {108, 105, 1408}, {114, 102, 1633}, {114, 102, 1619}},
};
const uint16_t up_tErApfTbl[6][4][3] = {
    {{124, 88, 2850}, {115, 100, 1750}, {109, 109, 1220}, {114, 102, 1620}},
    {{105, 97, 1961}, {77, 127, 575}, {92, 117, 862}, {92, 117, 875}},
    {{105, 97, 1961}, {113, 95, 2123}, {113, 105, 1420}, {113, 105, 1430}},
    {{77, 127, 575}, {93, 111, 1100}, {83, 123, 700}, {82, 122, 715}},
    {{93, 111, 1101}, {99, 107, 1368}, {77, 127, 481}, {82, 122, 743}},
    {{93, 111, 1101}, {99, 107, 1368}, {77, 127, 481}, {82, 122, 743}},
};
const uint8_t up_tRevApfCor[12][7] = {
    {60, 65, 70, 75, 80, 90, 95},      {65, 70, 75, 80, 85, 90, 95}, {70, 80, 90, 100, 100, 100, 100},
    {80, 90, 100, 100, 100, 100, 100}, {65, 70, 75, 80, 85, 90, 95}, {60, 65, 70, 75, 80, 90, 95},
    {70, 80, 90, 100, 100, 100, 100},  {65, 70, 75, 80, 85, 90, 95}, {65, 70, 75, 80, 85, 90, 95},
    {65, 70, 75, 80, 85, 90, 95},      {65, 70, 75, 80, 85, 90, 95}, {65, 70, 75, 80, 85, 90, 95},
};
const uint8_t up_t6ApfDensity[5] = {0, 40, 60, 62, 63};
const uint8_t up_t4ApfDensity[5] = {0, 12, 14, 15, 15};
const uint8_t up_t2ApfDensity[5] = {0, 2, 3, 3, 3};

const int16_t up_tRevEr[7][18] = {
    {0, 1537, 2774, 4357, 6149, 8162, 9830, 8749, 8356, 6095, 4030, 2359, 9830, 8749, 8356, 6095, 4030, 2359},
    {0, 1500, 2774, 3325, 4357, 5780, 8847, 7864, 4424, 7668, 3637, 2359, 8847, 7864, 4424, 7668, 3637, 2359},
    {0, 1400, 1700, 0, 0, 0, 6291, 5112, 0, 0, 0, 0, 6291, 0, 5505, 0, 0, 0},
    {0, 114, 351, 365, 452, 753, 7864, 9634, 0, 6291, 6881, 4915, 7864, 9634, 6291, 0, 6881, 4915},
    {0, 1750, 2350, 3650, 4250, 5850, 6252, 0, 7373, 0, 4345, 3126, 6252, 6881, 0, 8356, 2507, 3126},
    {2350, 3250, 3650, 5450, 6300, 8100, 3126, 895, 3608, 737, 2143, 1534, 3126, 3323, 963, 4158, 1396, 1534},
    {4550, 5450, 5850, 7650, 8550, 10250, 2084, 954, 2310, 944, 1366, 1042, 2084, 2045, 845, 2585, 963, 1042},
};
const uint8_t up_tLiv[11] = {88, 98, 108, 116, 122, 128, 138, 148, 160, 173, 188};
const uint16_t up_tErFixPrm[4][7] = {
    {0, 3, 2, 1, 3, 1, 1}, {6, 0, 0, 0, 0, 0, 0}, {8, 1, 1, 0, 0, 0, 0}, {0, 4, 0, 0, 0, 0, 0}};
const uint16_t up_tRsimFixprm[4][6] = {
    {64, 34, 4, 10, 10, 12}, {54, 20, 4, 10, 10, 10}, {84, 25, 4, 12, 10, 10}, {84, 32, 4, 8, 10, 12}};

namespace {

uint32_t D100(uint32_t rate, uint32_t t) {
    return up_CalDly100(rate, t);
}

uint32_t D10(uint32_t rate, uint32_t t) {
    return up_CalDly10(rate, t);
}

int Clamp(int i) {
    return std::clamp(i, 0, 255);
}

int TimeOffset(const uint8_t* classes, int rt) {
    return static_cast<int8_t>(static_cast<uint8_t>(classes[rt] - 56));
}

// float -> int32 toward zero; the designs' values stay far inside the range.
int32_t Trunc(float x) {
    return static_cast<int32_t>(std::trunc(x));
}

/** The damping low-pass: b0, b1, a1 of a first-order low-pass at frequency index fi. */
void DampingLowPass(uint32_t rate, int fi, int16_t* b) {
    int16_t w[5] = {};
    up_SetIIR(rate, 1, 1, 1, 0, fi, 64, 0, w);
    b[0] = w[0];
    b[1] = w[1];
    b[2] = w[2];
}

int16_t PoleWord(float t) {
    return static_cast<int16_t>(static_cast<int16_t>(Trunc(32767.0f * (1.0f - t) / (1.0f + t))) >> 1);
}

/** Loop words of a comb scaled by the damping low-pass: v, v, a1. */
void ScaledLoop(int i, const int16_t* b, int16_t* out) {
    const auto v = static_cast<int16_t>(
        Trunc(static_cast<float>(up_tRevGain[i].gain) * static_cast<float>(b[0]) * (1.0f / 32768.0f)));
    out[0] = v;
    out[1] = v;
    out[2] = b[2];
}

void CombgGroup(const uint8_t* row, int n, int tc, int hc, int hr, int lr, uint32_t rate, int16_t* hsf,
                int16_t* lsf, int16_t* cig) {
    for (int k = 0; k < n; ++k) {
        const int cg = row[k];
        if (cg == 0) {
            std::fill(hsf + 3 * k, hsf + 3 * k + 3, int16_t{0});
            std::fill(lsf + 3 * k, lsf + 3 * k + 3, int16_t{0});
            cig[k] = 0;
            continue;
        }
        GetCombHigCoe(hsf + 3 * k, hc, tc, cg, hr, rate);
        GetCombLowCoe(lsf + 3 * k, tc, cg, lr, rate);
        cig[k] = static_cast<int16_t>(up_tRevGain[Clamp(tc + cg)].input);
    }
}

void Combg(const uint8_t* classes, const uint8_t* cutoffs, int rt, int hd, int lr, int n, int f,
           uint32_t rate, int16_t* out) {
    n = std::min(n, 5);
    const int hc = cutoffs[hd];
    const int tc = TimeOffset(classes, rt);
    const int hr = up_tRevRatio[hd] - 128;
    const int lrOffset = up_tRevRatio[lr] - 128;
    CombgGroup(up_tRevCombG[up_tRevFixPrm[f][1]], n, tc, hc, hr, lrOffset, rate, out, out + 15, out + 30);
    CombgGroup(up_tRevCombG[up_tRevFixPrm[f][2]], n, tc, hc, hr, lrOffset, rate, out + 35, out + 50,
               out + 65);
}

/** Places one comb: write, loop read and the two taps; returns the next free address. */
uint32_t PlaceComb(uint32_t w, uint32_t loop, uint32_t tap, uint32_t spread, bool even, int k,
                   UP_RevOut* out) {
    auto e = static_cast<int32_t>(tap - spread);
    if (e < 2) {
        e = 1;
    }
    const auto ue = static_cast<uint32_t>(e);
    out->adrs[k] = w;
    out->adrs[10 + k] = w + loop;
    out->adrs[20 + k] = even ? w + tap : w + ue;
    out->adrs[30 + k] = even ? w + ue : w + tap;
    return std::max(w + loop, w + ue) + 1;
}

void ApfWords(bool on, int16_t h, int16_t* out) {
    if (!on) {
        out[0] = 16384;
        out[1] = 0;
        out[2] = 0;
        out[3] = 0;
        return;
    }
    out[0] = static_cast<int16_t>(-h);
    out[1] = static_cast<int16_t>(16384 - h);
    out[2] = static_cast<int16_t>(16384 + h);
    out[3] = h;
}

int16_t ApfGain(const uint16_t* triple, int rt, int f) {
    const auto x = static_cast<int>(std::trunc(static_cast<double>(triple[0]) * 0.94));
    const int cls = x == 0 ? 0 : x + triple[1] - 56;
    int g = up_tRevGain2[Clamp(cls)];
    if (rt <= 6) {
        g = g * up_tRevApfCor[f][rt] / 100;
    }
    return static_cast<int16_t>(g);
}

}  // namespace

void up_SetCombg3(int rt, int hd, int n, int f, uint32_t rate, int16_t* out) {
    int16_t b[3];
    DampingLowPass(rate, up_tHd4[hd], b);
    if (n <= 0) {
        return;
    }
    n = std::min(n, 6);
    const uint8_t* row = up_tRevCombG30[up_tRevFixPrm[f][1]];
    const int tc = TimeOffset(up_tRecTC, rt);
    for (int k = 0; k < n; ++k) {
        const int cg = row[k];
        if (cg == 0) {
            std::fill(out + 3 * k, out + 3 * k + 3, int16_t{0});
            out[18 + k] = 0;
            continue;
        }
        const int i = Clamp(tc + cg);
        ScaledLoop(i, b, out + 3 * k);
        out[18 + k] = static_cast<int16_t>(up_tRevGain[i].input);
    }
}

void up_SetCombg(int rt, int hd, int lr, int n, int f, uint32_t rate, int16_t* out) {
    Combg(up_tRecTC, up_tHd3, rt, hd, lr, n, f, rate, out);
}

void up_SetCombg_Quenby(int rt, int hd, int lr, int n, int f, uint32_t rate, int16_t* out) {
    const bool quenby = f == 0 || f == 1 || f == 3;
    Combg(quenby ? up_tRecTC_Quenby : up_tRecTC, up_tHd3_Quenby, rt, hd, lr, n, f, rate, out);
}

void GetCombHigCoe(int16_t* out, int fi, int tc, int cg, int hr, uint32_t rate) {
    const float t = up_TanTableForRate(rate)[static_cast<size_t>(std::clamp(fi, 0, 63))];
    const auto g1 = static_cast<float>(up_tRevGain[Clamp(cg + tc)].gain);
    const auto g2 = static_cast<float>(up_tRevGain[Clamp(cg + tc + hr)].gain);
    const auto u = static_cast<float>(static_cast<uint16_t>(Trunc(g1 * t)));
    out[0] = static_cast<int16_t>(static_cast<int16_t>(Trunc((g2 + u) / (1.0f + t))) >> 1);
    out[1] = static_cast<int16_t>(static_cast<int16_t>(Trunc((u - g2) / (1.0f + t))) >> 1);
    out[2] = PoleWord(t);
}

void GetCombLowCoe(int16_t* out, int tc, int cg, int lr, uint32_t rate) {
    const float t = up_TanTableForRate(rate)[26];
    const auto g1 = static_cast<float>(up_tRevGain[Clamp(cg + tc)].gain);
    const auto g2 = static_cast<float>(up_tRevGain[Clamp(cg + tc + lr)].gain);
    const auto q = static_cast<float>(static_cast<uint16_t>(Trunc((g2 / g1) * t * 16384.0f)));
    out[0] = static_cast<int16_t>(Trunc((q + 16384.0f) / (1.0f + t)));
    out[1] = static_cast<int16_t>(Trunc((q - 16384.0f) / (1.0f + t)));
    out[2] = PoleWord(t);
}

void up_SetCombd3(int dif, int n, int f, uint32_t base, uint32_t rate, UP_RevOut* out) {
    n = std::min(n, 6);
    const auto& row = up_tRevCombDly3[up_tRevFixPrm[f][1]];
    const uint32_t d = D100(rate, up_tRevDif[dif]);
    uint32_t w = base;
    for (int k = 0; k < n; ++k) {
        w = PlaceComb(w, D100(rate, row[k][1]), D100(rate, row[k][0]), d, k % 2 == 0, k, out);
    }
}

void up_SetCombd(int dif, int n, int f, uint32_t base, uint32_t rate, UP_RevOut* out) {
    if (n <= 0) {
        return;
    }
    n = std::min(n, 5);
    const uint32_t d = D100(rate, up_tRevDif[dif]);
    const auto& first =
        n == 4 ? up_tRevCombDly2[std::min<int>(up_tRevFixPrm[f][1], 3)] : up_tRevCombDly[up_tRevFixPrm[f][1]];
    const auto& second = up_tRevCombDly[up_tRevFixPrm[f][2]];
    uint32_t w = base;
    for (int k = 0; k < n; ++k) {
        w = PlaceComb(w, D100(rate, first[k][0]), D100(rate, first[k][1]), d, k % 2 == 0, k, out);
    }
    for (int k = 0; k < n; ++k) {
        w = PlaceComb(w, D100(rate, second[k][0]), D100(rate, second[k][1]), d, k % 2 == 0, n + k, out);
    }
}

void up_SetApf3(int dn, int dif, int f, int n, uint32_t base, uint32_t rate, UP_RevOut* out) {
    n = std::min(n, 6);
    unsigned mask = up_t6ApfDensity[dn];
    const auto& row = up_tRevApfTbl3[up_tRevFixPrm[f][3]];
    uint32_t w = base;
    for (int k = 0; k < n; ++k) {
        const int from = (dif == 0 && (k == 4 || k == 5)) ? k - 2 : k;
        out->adrs[16 + k] = w;
        const uint32_t read = w + D100(rate, row[from][0]) + 1;
        out->adrs[24 + k] = read;
        ApfWords((mask & 1u) != 0, static_cast<int16_t>(row[k][1] / 2), out->word + 4 * k);
        mask >>= 1;
        w = read + 1;
    }
}

void up_SetApf(int dn, int dif, int rt, int f, int n, uint32_t base, uint32_t rate, UP_RevOut* out) {
    const uint16_t(*row)[3] = nullptr;
    unsigned mask = 0;
    int count = 0;
    if (n == 4 || n == 2) {
        row = up_tErApfTbl[f];
        mask = n == 4 ? up_t4ApfDensity[dn] : up_t2ApfDensity[dn];
        count = n;
    } else {
        row = up_tRevApfTbl[up_tRevFixPrm[f][3]];
        mask = up_t6ApfDensity[dn];
        count = 6;
    }
    uint32_t w = base;
    for (int k = 0; k < count; ++k) {
        int from = k;
        if (dif == 0 && count == 6 && (k == 4 || k == 5)) {
            from = k - 2;
        } else if (dif == 0 && count == 4 && k == 3) {
            from = 2;
        }
        out->adrs[16 + k] = w;
        const uint32_t read = w + 1 + D100(rate, row[from][2]);
        out->adrs[24 + k] = read;
        ApfWords((mask & 1u) != 0, ApfGain(row[k], rt, f), out->word + 4 * k);
        mask >>= 1;
        w = read + 1;
    }
    if (count == 6 && n >= 7) {
        const auto& extra = up_tRevApfTbl[up_tRevFixPrm[f][4]];
        unsigned extraMask = up_t6ApfDensity[dn];
        for (int j = 0; j < 2; ++j) {
            out->adrs[22 + j] = w;
            const uint32_t read = w + 1 + D100(rate, extra[j][2]);
            out->adrs[30 + j] = read;
            ApfWords((extraMask & 1u) != 0, ApfGain(extra[j], rt, f), out->word + 24 + 4 * j);
            extraMask >>= 1;
            w = read + 1;
        }
    }
}

void up_SetApfC(int16_t c, int16_t d, int16_t* out) {
    out[0] = c;
    out[3] = d;
    if (c == 16384) {
        out[1] = 0;
        out[2] = 0;
        return;
    }
    const int a = std::abs(static_cast<int>(c));
    out[1] = static_cast<int16_t>(16384 - a);
    out[2] = static_cast<int16_t>(16384 + a);
}

void up_SetRevEr(int id, int rd, int dif, int f, int n, uint32_t b, uint32_t e, uint32_t rate,
                 UP_RevOut* out) {
    const uint32_t h = (e - b + 1) >> 1;
    const uint32_t r = h + b;
    const uint32_t d0 = D10(rate, up_tDly200[id]);
    out->adrs[6] = b;
    out->adrs[13] = r;
    const int16_t* row = up_tRevEr[up_tRevFixPrm[f][0]];
    const uint32_t s = D100(rate, up_tRevDif[dif]);
    n = std::min(n, 6);
    for (int k = 0; k < n; ++k) {
        const uint32_t t = D100(rate, static_cast<uint16_t>(row[k])) * up_tRoom[6] / 10;
        const uint32_t lo = k % 2 == 0 ? t + 1 : t + 1 + s;
        const uint32_t ro = k % 2 == 0 ? t + 1 + s : t + 1;
        const uint32_t l = lo + d0;
        const uint32_t rr = ro + d0;
        if (l != 0 && l < h && rr != 0 && rr < h) {
            out->adrs[7 + k] = l + b;
            out->adrs[14 + k] = rr + r;
            out->word[k] = static_cast<int16_t>(row[6 + k] >> 1);
            out->word[6 + k] = static_cast<int16_t>(row[12 + k] >> 1);
        } else {
            out->adrs[7 + k] = b + d0 + 1;
            out->adrs[14 + k] = r + d0 + 1;
            out->word[k] = 0;
            out->word[6 + k] = 0;
        }
    }
    const uint32_t v = D10(rate, up_tDly200[rd]) + d0;
    if (v < h) {
        out->adrs[20] = out->adrs[6] + v;
        out->adrs[21] = v + out->adrs[13];
    } else {
        out->adrs[20] = static_cast<uint16_t>(h - 1);
        out->adrs[21] = static_cast<uint16_t>(h - 1);
    }
}

void up_SetRevEr3(int id, int rd, int dif, int f, int n, uint32_t b, uint32_t e, uint32_t rate,
                  UP_RevOut* out) {
    up_SetRevEr(id, rd, dif, f, n, b, e, rate, out);
}

void up_SetEr(int id, int f, int s, int lv, int rs, uint32_t b, uint32_t m, uint32_t rate, UP_RevOut* out) {
    const auto& row = up_tEr[up_tErFixPrm[f][0] + s];
    const uint32_t d0 = D10(rate, up_tDly200[id]);
    const int live = up_tLiv[lv] - 128;
    const uint32_t room = up_tRoom[rs];
    out->adrs[9] = b;
    for (int k = 0; k < 18; ++k) {
        const uint32_t a = D100(rate, static_cast<uint16_t>(row[k][0])) * room / 10 + b + d0 + 1;
        const int cls = row[k][1];
        if (static_cast<int32_t>(a) < 0 || a > m) {
            out->adrs[10 + k] = m;
            out->word[k] = 0;
            continue;
        }
        out->adrs[10 + k] = a;
        if (cls > 0) {
            out->word[k] = static_cast<int16_t>(up_tRevGain[Clamp(cls + live)].gain >> 1);
        } else {
            out->word[k] = static_cast<int16_t>(-static_cast<int>(up_tRevGain[Clamp(live - cls)].gain) >> 1);
        }
    }
    out->adrs[28] = out->adrs[27];
}

void up_SetEr2(int id, int f, int s, int lv, int rs, uint32_t b, uint32_t m, uint32_t rate, UP_RevOut* out) {
    static constexpr int kKept[10] = {0, 1, 2, 4, 6, 8, 10, 12, 14, 17};
    UP_RevOut all;
    up_SetEr(id, f, s, lv, rs, b, m, rate, &all);
    for (int j = 0; j < 18; ++j) {
        out->word[j] = j < 10 ? all.word[kKept[j]] : int16_t{0};
    }
    out->adrs[9] = b;
    for (int j = 0; j < 10; ++j) {
        out->adrs[10 + j] = all.adrs[10 + kKept[j]];
    }
    out->adrs[20] = all.adrs[27];
    std::fill(out->adrs + 21, out->adrs + 29, 0u);
}

void up_SetErRevCoe(int bal, int f, int16_t* out) {
    const auto er = static_cast<int16_t>(up_tWet2[128 - bal] >> 1);
    const auto rv = static_cast<int16_t>(up_tWet2[bal] >> 1);
    const int16_t mixed[4] = {er, rv, er, rv};
    const int16_t plain[4] = {0, 16384, 0, 16384};
    const bool first = up_tRevFixPrm[f][5] != 0;
    std::copy(first ? mixed : plain, (first ? mixed : plain) + 4, out);
    std::copy(first ? plain : mixed, (first ? plain : mixed) + 4, out + 4);
}

void up_SetRsimCombg(int rt, int dm, int va, int hd, int lr, int n, int sc, uint32_t rate, int16_t* out) {
    const auto target = static_cast<int>(std::trunc(static_cast<float>(sc * up_tRevT[rt]) / 10.0f));
    int j = 0;
    while (j < 82 && up_tRevT[j + 1] < target) {
        ++j;
    }
    const auto near = static_cast<int16_t>((up_tRevT[j + 1] - target) + (up_tRevT[j] - target));
    const int chosen = near < 0 ? j + 1 : j;
    int16_t b[3];
    DampingLowPass(rate, up_tHd4[hd], b);
    if (n <= 0) {
        return;
    }
    n = std::min(n, 4);
    const int tc = TimeOffset(up_tRecTC, chosen);
    const int lrOffset = up_tRevRatio[lr] - 128;
    for (int k = 0; k < n; ++k) {
        const int cls = up_tRsimCode[k % 2 == 0 ? dm : std::min(dm + va, 199)];
        if (cls == 0) {
            std::fill(out + 3 * k, out + 3 * k + 3, int16_t{0});
            std::fill(out + 6 + 3 * k, out + 9 + 3 * k, int16_t{0});
            out[12 + k] = 0;
            continue;
        }
        const int i = Clamp(cls + tc);
        ScaledLoop(i, b, out + 3 * k);
        GetCombLowCoe(out + 6 + 3 * k, tc, cls, lrOffset, rate);
        out[12 + k] = static_cast<int16_t>(up_tRevGain[i].input);
    }
}

namespace {

uint32_t Spread(uint32_t half, uint32_t d) {
    const auto e = static_cast<int32_t>(half - d);
    return e < 2 ? 1u : static_cast<uint32_t>(e);
}

}  // namespace

void up_SetRsimCombd(int dif, int k, int dm, int va, int fm, uint32_t b, uint32_t rate, uint32_t* out) {
    const uint32_t l = up_tRsimDly[dm];
    const uint32_t lc = D100(rate, l);
    const uint32_t lh = D100(rate, l >> 1);
    const uint32_t d = D100(rate, up_tRevDif[dif]);
    const uint32_t e = Spread(lh, d);
    if (fm != 2) {
        out[0] = b;
        out[4] = b + lc;
        out[8] = k % 2 == 0 ? b + e : b + lh;
        out[12] = k % 2 == 0 ? b + lh : b + e;
        return;
    }
    const uint32_t l2 = up_tRsimDly[std::min(dm + va, 199)];
    const uint32_t lc2 = D100(rate, l2);
    const uint32_t lh2 = D100(rate, l2 >> 1);
    const uint32_t e2 = Spread(lh2, d);
    uint32_t w = b;
    for (int p = 0; p <= 2; p += 2) {
        out[p] = w;
        out[4 + p] = w + lc;
        out[8 + p] = w + e;
        out[12 + p] = w + lh;
        const uint32_t w2 = w + lc + 1;
        out[p + 1] = w2;
        out[5 + p] = w2 + lc2;
        out[9 + p] = w2 + lh2;
        out[13 + p] = w2 + e2;
        w = w2 + lc2 + 1;
    }
}

void up_SetRsimCombd_Revd2(int dif, int k, int dm, int, int, uint32_t b, uint32_t rate, uint32_t* out) {
    const uint32_t l = up_tRsimDly[dm];
    const uint32_t lh = D100(rate, l >> 1);
    const uint32_t e = Spread(lh, D100(rate, up_tRevDif[dif]));
    const uint32_t e380 = Spread(lh, D100(rate, 380));
    out[0] = b;
    out[4] = b + D100(rate, l);
    out[8] = k % 2 == 0 ? b + e : b + e380;
    out[12] = b + lh;
    out[16] = k % 2 == 0 ? b + e380 : b + e;
}
