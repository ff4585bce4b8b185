/*
 * Computes the coefficient words of the amp simulator from a block's active values and sends them
 * to fixed slots. u5m_Asim passes set-up, user and hidden changes to u5m_AmpSim2, which reaches
 * the single handlers through User or directly. The amplifier type takes a longer path: while the
 * block is not held, the signal is muted, a timer later designs the filters, and the trims sent at
 * the end lift the mute. The block's hold flag, its timer and the parameter arrays are the state
 * these steps share.
 */
#include "u5m_asim.h"

#include "u5m_fixed_layout.h"

#include <up_cnv.h>
#include <up_filter_design.h>
#include <up_timer.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Curve 1 (entries 101 to 201) is the amplifier's drive curve; curves 0 (the vintage distortion's
// transistor) and 2 (its distortion devices) run log-linearly between their values at drive 0, 10, 25,
// 50, 75 and 100.
const int16_t DriveTable[303] = {
    8,     10,    14,    18,    23,    30,    39,    50,    66,    85,    111,   123,   136,   151,   167,
    185,   205,   227,   251,   278,   308,   341,   377,   418,   462,   512,   549,   588,   630,   674,
    723,   774,   829,   888,   952,   1020,  1092,  1170,  1254,  1343,  1439,  1542,  1652,  1769,  1896,
    2031,  2176,  2331,  2497,  2675,  2866,  3022,  3186,  3359,  3541,  3733,  3936,  4150,  4375,  4613,
    4863,  5128,  5406,  5700,  6009,  6335,  6680,  7042,  7425,  7828,  8253,  8701,  9174,  9672,  10197,
    10751, 11241, 11754, 12289, 12850, 13435, 14048, 14688, 15358, 16058, 16790, 17555, 18355, 19192, 20067,
    20982, 21938, 22938, 23984, 25077, 26220, 27416, 28665, 29972, 31338, 32767, 8,     9,     14,    19,
    24,    29,    36,    43,    51,    59,    69,    79,    90,    103,   116,   131,   147,   164,   182,
    203,   224,   248,   273,   301,   330,   362,   395,   432,   470,   512,   556,   603,   654,   708,
    765,   826,   891,   960,   1033,  1111,  1194,  1281,  1374,  1473,  1577,  1687,  1804,  1927,  2057,
    2194,  2340,  2493,  2654,  2825,  3004,  3193,  3392,  3602,  3823,  4055,  4298,  4555,  4824,  5107,
    5404,  5716,  6043,  6387,  6747,  7124,  7520,  7934,  8369,  8823,  9300,  9798,  10319, 10865, 11435,
    12032, 12656, 13307, 13988, 14700, 15443, 16219, 17028, 17874, 18756, 19676, 20636, 21636, 22680, 23768,
    24901, 26083, 27313, 28595, 29930, 31320, 32767, 8,     9,     10,    11,    13,    14,    16,    18,
    21,    23,    26,    30,    34,    38,    44,    50,    57,    64,    73,    83,    95,    108,   123,
    140,   159,   181,   197,   215,   234,   255,   278,   303,   331,   361,   393,   428,   467,   509,
    555,   604,   659,   718,   783,   853,   930,   1013,  1105,  1204,  1312,  1430,  1559,  1666,  1779,
    1901,  2031,  2170,  2318,  2476,  2645,  2826,  3019,  3226,  3446,  3681,  3933,  4202,  4489,  4795,
    5123,  5473,  5847,  6247,  6673,  7129,  7617,  8137,  8603,  9096,  9617,  10169, 10751, 11367, 12019,
    12707, 13436, 14205, 15019, 15880, 16790, 17752, 18769, 19845, 20982, 22184, 23455, 24799, 26221, 27723,
    29312, 30991, 32767,
};

// Make-up gain with 4096 as its neutral value, so drive 0 gets nearly eight times as much. The
// index is the raw drive value and not the percentage used for DriveTable.
const int16_t DriveTableVintageTube[9] = {32767, 13307, 9162, 6880, 5404, 4369, 4096, 4096, 4096};

const int16_t LevelConvertSqu[101] = {
    0,     3,     13,    29,    52,    82,    118,   161,   210,   265,   328,   396,   472,   554,   642,
    737,   839,   947,   1062,  1183,  1311,  1445,  1586,  1733,  1887,  2048,  2215,  2389,  2569,  2756,
    2949,  3149,  3355,  3568,  3788,  4014,  4247,  4486,  4732,  4984,  5243,  5508,  5780,  6059,  6344,
    6635,  6933,  7238,  7550,  7867,  8192,  8523,  8860,  9204,  9555,  9912,  10276, 10646, 11023, 11406,
    11796, 12193, 12596, 13005, 13421, 13844, 14273, 14709, 15151, 15600, 16056, 16518, 16986, 17462, 17943,
    18431, 18926, 19428, 19935, 20450, 20971, 21498, 22033, 22573, 23120, 23674, 24234, 24801, 25375, 25955,
    26541, 27134, 27734, 28340, 28953, 29572, 30198, 30830, 31469, 32115, 32767,
};

// {kind, gain, frequency, Q} of the pre-filters E0 (high-pass) and E1 (low-pass) and the cabinet E2-E4.
const Asim2Filter asim2_filt_type[7][5] = {
    {{11, 64, 0, 0}, {11, 64, 0, 0}, {11, 64, 0, 0}, {11, 64, 0, 0}, {11, 64, 0, 0}},
    {{1, 64, 25, 0}, {0, 64, 48, 0}, {11, 64, 0, 0}, {2, 76, 25, 0}, {7, 76, 38, 0}},
    {{1, 64, 23, 0}, {0, 64, 51, 0}, {11, 64, 0, 0}, {2, 69, 26, 0}, {10, 58, 34, 19}},
    {{1, 64, 26, 0}, {0, 64, 41, 0}, {11, 64, 0, 0}, {2, 76, 15, 0}, {10, 76, 43, 20}},
    {{1, 64, 11, 0}, {0, 64, 47, 0}, {10, 68, 14, 20}, {10, 69, 35, 20}, {10, 74, 41, 20}},
    {{1, 64, 14, 0}, {0, 64, 47, 0}, {10, 69, 14, 20}, {10, 61, 34, 50}, {3, 70, 38, 30}},
    {{1, 64, 11, 0}, {0, 64, 47, 0}, {2, 66, 14, 0}, {10, 56, 21, 60}, {10, 52, 36, 60}},
};

const uint16_t u5m_AsimInputSteps[8] = {0, 1, 0, 0, 0, 0, 0, 0};

namespace {

// Pairs of slot and word. Slots 0 and 1 open tacm_asim_in, but the later sends to that list start
// at its third entry, so their 8192 stays in force. Mix sends 8192 to 66 and 67 again.
constexpr UP_CoefInit tc_asim_coef[9] = {{23, 0},   {26, -7645}, {27, 0},    {28, 23757}, {22, 32767},
                                         {0, 8192}, {1, 8192},   {66, 8192}, {67, 8192}};

constexpr uint16_t tacm_asim_coef[5] = {14, 16, 17, 19, 20};
constexpr uint16_t tacm_asim_in[4] = {0, 1, 2, 3};
// Three handlers share this list: DriveAndLevel sends entries 0 to 2, Mix entry 3, and the mute
// and the trims entry 4. Reordering it breaks the offsets they add.
constexpr uint16_t tacm_asim_dst[5] = {12, 21, 29, 48, 49};
// Five slots belong to a second-order section and three to a first-order one, in the word order of
// up_SetIIR: the first word goes to the section's highest slot.
constexpr uint16_t tacm_asim_eq0[5] = {8, 4, 5, 6, 7};
constexpr uint16_t tacm_asim_eq1[3] = {11, 9, 10};
constexpr uint16_t tacm_asim_eq2[3] = {32, 30, 31};
constexpr uint16_t tacm_asim_eq3[5] = {37, 33, 34, 35, 36};
constexpr uint16_t tacm_asim_eq4[5] = {42, 38, 39, 40, 41};
constexpr uint16_t tacm_asim_eq5[5] = {47, 43, 44, 45, 46};
// In pairs: the fixed 8192 words, the dry gains, the wet gains and two slots that Mix sets to 0.
constexpr uint16_t tacm_asim_out[8] = {66, 67, 60, 63, 61, 64, 62, 65};

constexpr uint16_t tUsrPrmID[16] = {107, 78, 7, 43, 163, 163, 163, 163, 163, 8, 163, 163, 163, 163, 163, 163};
// Cells of {0, 0} mark the positions without a parameter. The maximum of 6 for the amplifier type
// must match the seven rows of asim2_filt_type.
constexpr uint16_t tUsrPrmLimit[16][2] = {{0, 127}, {0, 6}, {34, 60}, {0, 127}, {0, 0}, {0, 0},
                                          {0, 0},   {0, 0}, {0, 0},   {1, 127}, {0, 0}, {0, 0},
                                          {0, 0},   {0, 0}, {0, 0},   {0, 0}};
constexpr uint16_t tUsrHidPrmID[2] = {251, 268};
constexpr U5mFixedLayout kLayout = {tUsrPrmID, tUsrPrmLimit, tUsrHidPrmID, 2};

enum : int { kDrive = 0, kAmp = 1, kTone = 2, kLevel = 3, kMix = 9 };

// The active values are clamped by the block; these hold the table reads inside their tables even so.
int U(const UP_CBlock_s* b, int i) {
    // Only the maximum is applied. Where a minimum above 0 matters, the caller adds it: Tone
    // raises the frequency to 34 and Mix the balance to 1.
    return std::min<int>(b->uprm[i], tUsrPrmLimit[i][1]);
}

int H(const UP_CBlock_s* b, int i) {
    // Both hidden parameters share this range. u5m_AmpSim2MuteOff subtracts 40 from the result to
    // index a table, so the lower bound also keeps that index positive.
    return std::clamp<int>(b->hprm[i], 52, 76);
}

void Send(UP_CBlock_s* b, int count, const int16_t* words, const uint16_t* slots) {
    b->SendCoef(b, count, words, slots);
}

void DriveAndLevel(UP_CBlock_s* b) {
    const int p0 = U(b, kDrive);
    // Scales 0 to 127 down to 0 to 100 and skips the first curve: drive 64 gives 50 and reads
    // entry 151, drive 127 reads entry 201, the last of the second curve.
    const int16_t drive = DriveTable[101 + p0 * 100 / 127];
    const int16_t stage = p0 == 0 ? int16_t{2048} : int16_t{4096};
    // The test keeps the index inside the make-up table; higher drive settings use the neutral
    // 4096.
    const int32_t makeUp = p0 <= 6 ? DriveTableVintageTube[p0] : 4096;
    const int64_t x = int64_t{LevelConvertSqu[U(b, kLevel) * 100 / 127]} * makeUp;
    // Adding 32768 and shifting by 16 gives the rounded Q15 product, and three more bits divide it
    // by 8. Full level with neutral make-up gives 512; with the make-up of drive 0 it gives 4095.
    const auto level = static_cast<int16_t>((2 * x + 32768) >> 19);
    const int16_t words[3] = {drive, stage, level};
    Send(b, 3, words, tacm_asim_dst);
}

// Gain and Q follow the amplifier type, which is why AmpType calls this as well. Types 0, 3, 4 and
// 5 keep the defaults.
void Tone(UP_CBlock_s* b) {
    const int amp = U(b, kAmp);
    int g = 64;
    int q = 7;
    if (amp == 6) {
        g = 67;
        q = 15;
    } else if (amp == 2) {
        q = 15;
    } else if (amp == 1) {
        g = 56;
        q = 15;
    }
    int16_t w[5] = {};
    up_SetIIR(b->sampleRate, 1, 2, 2, 0, std::max(U(b, kTone), 34), g, q, w);
    // A first-order design fills three words, so only those are sent.
    Send(b, 3, w, tacm_asim_eq2);
}

void Mix(UP_CBlock_s* b) {
    int balance = 0;
    int16_t connection = 0;
    // In mode 1 the stored balance is ignored and the effect runs at 127 with the full connection
    // gain. Otherwise the gain is 11599, about 0.708 of 16384 or 3 dB less. The block's status
    // records which case applied.
    if (b->mode == 1) {
        balance = 127;
        connection = 16384;
        b->status = 1;
    } else {
        balance = std::max(U(b, kMix), 1);
        connection = 11599;
        b->status = 0;
    }
    Send(b, 1, &connection, tacm_asim_dst + 3);
    // Dry and wet codes always add up to 128: a balance of 100 gives 28 and 100. The minimum
    // balance of 1 keeps the dry code at 127 or below.
    const int16_t dry = up_GetWetCoe(0, 128 - balance, 64, 2);
    const int16_t wet = up_GetWetCoe(0, balance, static_cast<uint16_t>(H(b, 0)), 2);
    const int16_t words[8] = {8192, 8192, dry, dry, wet, wet, 0, 0};
    Send(b, 8, words, tacm_asim_out);
}

// Adapts the timer's untyped argument. It must be the block given to up_TimerAttach, and that
// block has to be alive when the timer fires.
void AmpTypeTimer(void* block) {
    u5m_SetAmpSim2AmpType(static_cast<UP_CBlock_s*>(block));
}

void AmpType(UP_CBlock_s* b) {
    // During set-up hold is 1 and the filters are built at once. Otherwise both input trims and
    // the output trim go to 0 first, so the filter words change while the path is silent. The
    // timer callback reads the type when it fires, so it uses the value current at that moment.
    if (b->hold == 1) {
        u5m_SetAmpSim2AmpType(b);
    } else {
        const int16_t mute[2] = {0, 0};
        Send(b, 2, mute, tacm_asim_in + 2);
        Send(b, 1, mute, tacm_asim_dst + 4);
        up_TimerAttach(&b->timers[1], AmpTypeTimer, b, 4, 0);
    }
    Tone(b);
}

void User(UP_CBlock_s* b, int index) {
    switch (index) {
        // The make-up for low drive is part of the level word, so drive and level have to be
        // computed together.
        case kDrive:
        case kLevel:
            DriveAndLevel(b);
            break;
        case kAmp:
            AmpType(b);
            break;
        case kTone:
            Tone(b);
            break;
        case kMix:
            Mix(b);
            break;
        default:
            break;
    }
}

}  // namespace

void u5m_AsimGetConstPrm(UP_CBlock_s* /*block*/, UP_ConstPrm* out) {
    up_MakeConstPrm(out, sizeof tc_asim_coef, tc_asim_coef, 0, nullptr, 0, nullptr, 0, nullptr);
}

void u5m_AsimPrmInfo(UP_CBlock_s* /*block*/, int which, UP_PrmInfo_s* out) {
    kLayout.PrmInfo(which, out);
}

uint16_t u5m_AsimVarPrmInfo(UP_CBlock_s* /*block*/, int what, int index) {
    return kLayout.VarPrmInfo(what, index);
}

uint16_t u5m_AsimTypInfo(UP_CBlock_s* /*block*/, int what) {
    return what == 0 ? uint16_t{19201} : uint16_t{0};
}

void u5m_Asim(UP_CBlock_s* block, int mode, int index) {
    if (block->localType == 0) {
        // Mode and index are cut to their low 8 bits before dispatch.
        u5m_AmpSim2(block, mode & 0xFF, index & 0xFF);
    }
}

void u5m_AmpSim2(UP_CBlock_s* block, int mode, int index) {
    if (mode == UP_ENTRY_SETUP) {
        block->hold = 1;
        const int16_t square[5] = {0, 128, 128, 8192, 8192};
        Send(block, 5, square, tacm_asim_coef);
        u5m_AmpSim2MuteOff(block);
        // kLevel is missing because the kDrive branch also sends the level word. hold is already
        // 1, so the kAmp branch builds its filters immediately instead of starting the timer.
        for (int i : {kDrive, kAmp, kTone, kMix}) {
            User(block, i);
        }
        // The hidden wet gain's handler ends the set-up; it sends the mix words once more.
        u5m_AmpSim2(block, UP_ENTRY_HIDDEN, 0);
        block->hold = 0;
    } else if (mode == UP_ENTRY_USER) {
        User(block, index);
    } else if (mode == UP_ENTRY_HIDDEN) {
        if (index == 0) {
            Mix(block);
        } else if (index == 1) {
            // A new input trim needs no filter design, so the trims are simply sent again.
            u5m_AmpSim2MuteOff(block);
        }
    }
}

void u5m_AmpSim2MuteOff(UP_CBlock_s* block) {
    const int16_t g = up_GetLvlCoe(block->level, 2);
    const int v = g >> 1;
    // The hidden value of 52 to 76 becomes a table index of 12 to 36; 64 reads entry 24.
    const float t = static_cast<float>(v) * up_tPowFil[static_cast<size_t>(H(block, 1) - 40)];
    // Clamping comes before the cast because converting a float outside the range of int16_t is
    // undefined behaviour.
    const auto trim = static_cast<int16_t>(std::clamp(std::trunc(t), -32768.0f, 32767.0f));
    const int16_t trims[2] = {trim, trim};
    Send(block, 2, trims, tacm_asim_in + 2);
    // The output trim uses the complement of the level used for the input trims: level 70 gives 70
    // at the input and 58 at the output, and 64 gives 64 at both.
    const int16_t out = up_GetLvlCoe(static_cast<int16_t>(128 - block->level), 1);
    Send(block, 1, &out, tacm_asim_dst + 4);
}

void u5m_SetAmpSim2AmpType(UP_CBlock_s* block) {
    const Asim2Filter* row = asim2_filt_type[U(block, kAmp)];
    const uint32_t rate = block->sampleRate;
    int16_t w[5] = {};
    // The two pre-filters take only kind and frequency from the row; gain 64 and Q 0 are fixed
    // here, so editing those table fields for them changes nothing.
    up_SetIIR(rate, 2, 2, 2, static_cast<int>(row[0].kind), row[0].freq, 64, 0, w);
    Send(block, 5, w, tacm_asim_eq0);
    up_SetIIR(rate, 1, 1, 1, static_cast<int>(row[1].kind), row[1].freq, 64, 0, w);
    Send(block, 3, w, tacm_asim_eq1);
    // Ties each cabinet filter to its own shift and slot list. The shift has to stay with its
    // section when entries are moved.
    const struct {
        const Asim2Filter& f;
        int shift;
        const uint16_t* slots;
    } cabinet[3] = {{row[2], 1, tacm_asim_eq3}, {row[3], 2, tacm_asim_eq4}, {row[4], 4, tacm_asim_eq5}};
    for (const auto& c : cabinet) {
        up_SetIIR(rate, 2, c.shift, c.shift, static_cast<int>(c.f.kind), c.f.freq, c.f.gain, c.f.q, w);
        Send(block, 5, w, c.slots);
    }
    // Must come last: these trims end the mute begun in AmpType, so the signal returns only after
    // all five filters have been sent.
    u5m_AmpSim2MuteOff(block);
}

const UP_EffectList u5m_AsimList = {
    1,       u5m_AsimGetConstPrm, u5m_AsimVarPrmInfo, u5m_Asim,
    nullptr, u5m_AsimPrmInfo,     u5m_AsimTypInfo,    u5m_AsimInputSteps,
};
