/*
 * Turns the parameters of a three-band compressor into coefficient words and table addresses for
 * four local types. u5m_MCmp picks the type's routine, and Routine then runs setup, a user change
 * or a hidden change. Types 0 and 3 read a preset row and shift it by offsets, type 1 has a full
 * set of values for each band, and type 2 shares one release among the bands. These paths meet in
 * the same band senders, such as Attack and Gain. A preset change outside setup zeroes the band
 * gains and finishes in a timer callback.
 */
#include "u5m_mcmp.h"

#include "u5m_lists.h"

#include <up_cnv.h>
#include <up_filter_design.h>
#include <up_timer.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

constexpr uint16_t kEmpty = 163;

struct Limit {
    uint16_t min;
    uint16_t max;
};
constexpr Limit kNone{0, 0};

constexpr uint16_t tTypeID[U5M_MCMP_TYPES] = {0x6900, 0x6A00, 0xAA01, 0xAE00};
// Maps a local type to its row in tUsrPrmID and tUsrPrmLimit, so both tables must keep the same
// row order.
constexpr uint8_t tUsrPrmLimitTblSel[U5M_MCMP_TYPES] = {0, 1, 2, 3};

constexpr uint16_t tUsrPrmID[4][16] = {
    {190, 191, 192, 193, 194, kEmpty, kEmpty, kEmpty, kEmpty, 164, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty,
     kEmpty},
    {225, 226, 227, 228, 229, 230, 231, 232, 233, 234, 235, 236, 237, 238, 239, 240},
    {225, 227, 228, 229, 230, 232, 233, 234, 235, 237, 238, 239, 579, 580, 66, kEmpty},
    {190, 191, 192, 193, 194, 712, 713, 714, kEmpty, 164, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty},
};

// The attack, release, ratio and gain ranges match the clamps in the band senders. Widening one
// here has no effect unless the sender's clamp moves too.
constexpr Limit kAttack{0, 29}, kRelease{0, 23}, kThreshold{73, 121}, kRatio{0, 7}, kGain{0, 55};
constexpr Limit kOffset{32, 96}, kBandGain{1, 127};
constexpr Limit tUsrPrmLimit[4][16] = {
    {{0, 12},
     kOffset,
     kBandGain,
     kBandGain,
     kBandGain,
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     kNone},
    {kAttack,
     kRelease,
     kThreshold,
     kRatio,
     kGain,
     kAttack,
     kRelease,
     kThreshold,
     kRatio,
     kGain,
     kAttack,
     kRelease,
     kThreshold,
     kRatio,
     kGain,
     {0, 89}},
    {kAttack,
     kThreshold,
     kRatio,
     kGain,
     kAttack,
     kThreshold,
     kRatio,
     kGain,
     kAttack,
     kThreshold,
     kRatio,
     kGain,
     {0, 124},
     {0, 124},
     kRelease,
     kNone},
    {{0, 22},
     kOffset,
     kBandGain,
     kBandGain,
     kBandGain,
     {57, 71},
     {44, 84},
     {44, 84},
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     kNone,
     kNone},
};

constexpr uint16_t tUsrHidPrmID[6] = {251, 268, 307, kEmpty, kEmpty, kEmpty};
constexpr Limit tUsrHidPrmLimit[6] = {{52, 76}, {46, 82}, {0, 1}, kNone, kNone, kNone};

constexpr UP_CoefInit tc_mcmp_coef[37] = {
    {19, 2048},   {20, 2048},   {32, 2048},  {33, 2048},  {40, 2048},   {41, 2048},   {23, 16384},
    {36, 16384},  {44, 16384},  {17, 32},    {21, 0},     {26, 16384},  {38, 16384},  {48, 16384},
    {55, 16384},  {59, 16384},  {66, 16384}, {69, 16384}, {22, -32768}, {35, -32768}, {43, -32768},
    {90, -32768}, {93, -32768}, {0, 8192},   {4, 8192},   {83, 8192},   {87, 8192},   {56, 16384},
    {67, 16384},  {60, 16384},  {70, 16384}, {31, 511},   {47, 511},    {53, 511},    {94, 12016},
    {95, 12016},  {65, 6}};
constexpr UP_AdrsInit tc_mcmp_adrs[6] = {{33, 0}, {36, 0}, {51, 0}, {54, 0}, {57, 0}, {60, 0}};

constexpr uint16_t tacm_mcmp_eq0[3] = {3, 1, 2};
constexpr uint16_t tacm_mcmp_eq1[3] = {7, 5, 6};
// One slot per band: Threshold, Attack and Release add the band number to these lists.
constexpr uint16_t tacm_mcmp_coth[3] = {28, 42, 50};
constexpr uint16_t tacm_mcmp_coat[3] = {27, 39, 49};
constexpr uint16_t tacm_mcmp_corl[3] = {24, 37, 45};
constexpr uint16_t tacm_mcmp_eq5[1] = {56};
constexpr uint16_t tacm_mcmp_eq7[1] = {60};
constexpr uint16_t tacm_mcmp_eq6[1] = {67};
constexpr uint16_t tacm_mcmp_eq8[1] = {70};
/** Where the band gain pairs start in tacm_mcmp_mix. */
constexpr int kBandGains = 4;

/** User parameter `i` held inside its table cell, so no table read leaves its table with raw values. */
int U(const UP_CBlock_s* block, int i) {
    if (block->localType >= U5M_MCMP_TYPES || i < 0 || i > 15) {
        return 0;
    }
    const Limit& limit = tUsrPrmLimit[tUsrPrmLimitTblSel[block->localType]][i];
    return std::clamp(block->uprm[i], limit.min, limit.max);
}

int H(const UP_CBlock_s* block, int i) {
    return std::clamp(block->hprm[i], tUsrHidPrmLimit[i].min, tUsrHidPrmLimit[i].max);
}

void Send(UP_CBlock_s* block, const uint16_t* list, int count, const int16_t* words) {
    block->SendCoef(block, count, words, list);
}

void Attack(UP_CBlock_s* block, int band, int i) {
    int16_t w[1] = {};
    up_SetCmpAttack(block->sampleRate, std::clamp(i, 0, 29), w);
    Send(block, tacm_mcmp_coat + band, 1, w);
}

void Release(UP_CBlock_s* block, int band, int i) {
    int16_t w[2] = {};
    up_SetCmpRelease(block->sampleRate, std::clamp(i, 0, 23), w);
    Send(block, tacm_mcmp_corl + band, 1, w + 1);
}

void Threshold(UP_CBlock_s* block, int band, int t) {
    int16_t w[5] = {};
    up_SetCmpThreshold(t, w);
    // Word 2 alone is sent and the other four are dropped, much as Release sends only its second
    // word.
    Send(block, tacm_mcmp_coth + band, 1, w + 2);
}

void Ratio(UP_CBlock_s* block, int band, int k) {
    const uint32_t address = up_SetCmpRatio(std::clamp(k, 0, 7));
    // Both addresses of the band get the same value. The pair starts at 2 x band, so band 1 uses
    // 51 and 54.
    const uint32_t both[2] = {address, address};
    block->SendAdrs(block, 2, both, tadm_mcmp_tbl + 2 * band);
}

// The word is the table factor in units of 1/2048, so 1.0 gives 2048. The pair starts at entry 4 +
// 2 x band of tacm_mcmp_mix: band 1 starts at entry 6 and fills slots 75 and 78.
void Gain(UP_CBlock_s* block, int band, int g) {
    const auto w = static_cast<int16_t>(std::trunc(up_tPowComp[std::clamp(g, 0, 55)] * 2048.0f));
    const int16_t pair[2] = {w, w};
    Send(block, tacm_mcmp_mix + kBandGains + 2 * band, 2, pair);
}

void Crossovers(UP_CBlock_s* block, float low, float high) {
    const auto l = static_cast<int16_t>(std::trunc(low * 16384.0f));
    const auto h = static_cast<int16_t>(std::trunc(high * 16384.0f));
    Send(block, tacm_mcmp_eq5, 1, &l);
    Send(block, tacm_mcmp_eq7, 1, &l);
    Send(block, tacm_mcmp_eq6, 1, &h);
    Send(block, tacm_mcmp_eq8, 1, &h);
}

/** The crossover pair of a crossover index (0 to 89). */
void DividedCrossovers(UP_CBlock_s* block, int c) {
    const uint8_t* pair = up_tDivideFrq[std::clamp(c, 0, 89)];
    Crossovers(block, up_tDcf[pair[0]], up_tDcf[pair[1]]);
}

const int16_t* PresetRow(const UP_CBlock_s* block) {
    // A row holds attack, release, threshold, ratio and gain for each band in turn, then the
    // crossover index at position 15.
    return up_tMcmpType[U(block, 0)];
}

void PresetThresholds(UP_CBlock_s* block) {
    const int16_t* row = PresetRow(block);
    for (int band = 0; band < 3; ++band) {
        // The offset is centred on 64: a row value of 100 with parameter 1 at 70 gives 106, and at
        // 96 it gives 132, held at 121.
        Threshold(block, band, std::clamp(row[5 * band + 2] + U(block, 1) - 64, 73, 121));
    }
}

void PresetGain(UP_CBlock_s* block, int band) {
    // Parameters 2 to 4 shift the gains of bands 0 to 2 in the same way: a row gain of 30 with the
    // parameter at 84 gives 50, and at 127 the sum 93 is held at 55.
    Gain(block, band, std::clamp(PresetRow(block)[5 * band + 4] + U(block, 2 + band) - 64, 0, 55));
}

void ApplyPresetTimer(void* block) {
    u5m_SetMCmp1Type(static_cast<UP_CBlock_s*>(block));
}

/** Output levels (index 0 and 2) and the detector input level (1). */
void Hidden(UP_CBlock_s* block, int index) {
    if (index == 0 || index == 2) {
        // The words go to slots 82, 86, 81 and 85. Hidden parameter 2 decides which pair gets a
        // level, and the other pair goes out as zero, so one send turns one path on and the other
        // off. Hidden parameter 0 counts only while parameter 2 is 0.
        int16_t words[4] = {};
        if (H(block, 2) == 0) {
            const float lvl = static_cast<float>(up_GetLvlCoe(static_cast<int16_t>(H(block, 0)), 2));
            words[2] = words[3] = static_cast<int16_t>(std::trunc(lvl * up_tVol[96]));
        } else {
            words[0] = words[1] = up_GetLvlCoe(64, 2);
        }
        Send(block, tacm_mcmp_mix, 4, words);
    } else if (index == 1) {
        // With hidden parameter 1 and the block level both at 64 the index is 24, or 27 in mode 1.
        // Configuration 1 halves the resulting word.
        const auto raw = static_cast<int8_t>(H(block, 1) + block->level - 104 + (block->mode == 1 ? 3 : 0));
        const int n = std::clamp<int>(raw, 0, 48);
        const float scale = block->config == 1 ? 1024.0f : 2048.0f;
        const auto w = static_cast<int16_t>(std::trunc(up_tPowFil[static_cast<size_t>(n)] * scale));
        const int16_t words[6] = {w, w, w, w, w, w};
        Send(block, tacm_mcmp_efvin, 6, words);
    }
}

void PresetUser(UP_CBlock_s* block, int index) {
    // Only type 3 uses parameters 5 to 7, which shift the row's ratio, attack and release. A
    // change there applies the whole row again, like a new preset.
    const bool offsets = block->localType == 3 && index >= 5 && index <= 7;
    if (index == 0 || offsets) {
        if (block->hold != 0) {
            u5m_SetMCmp1Type(block);
            return;
        }
        // The bands fall silent until the new row is in place.
        const int16_t zeros[6] = {};
        Send(block, tacm_mcmp_mix + kBandGains, 6, zeros);
        // The callback runs u5m_SetMCmp1Type, which sends the gains that replace these zeros. The
        // block must outlive the pending timer.
        up_TimerAttach(&block->timers[1], ApplyPresetTimer, block, 4, 0);
    } else if (index == 1) {
        PresetThresholds(block);
    } else if (index >= 2 && index <= 4) {
        PresetGain(block, index - 2);
    }
}

// Sends the three gains when one of them changes: type 1 reads parameters 4, 9 and 14, type 2
// reads 3, 7 and 11.
void AllGains(UP_CBlock_s* block, int first, int step) {
    for (int band = 0; band < 3; ++band) {
        Gain(block, band, U(block, first + step * band));
    }
}

void FullUser(UP_CBlock_s* block, int index) {
    if (index == 15) {
        DividedCrossovers(block, U(block, 15));
        return;
    }
    // Index 7, for example, is band 1 with remainder 2, its threshold. Index 15 has to be handled
    // before this, or it would count as a fourth band.
    const int band = index / 5;
    switch (index % 5) {
        case 0:
            Attack(block, band, U(block, index));
            break;
        case 1:
            Release(block, band, U(block, index));
            break;
        case 2:
            Threshold(block, band, U(block, index));
            break;
        case 3:
            Ratio(block, band, U(block, index));
            break;
        default:
            AllGains(block, 4, 5);
            break;
    }
}

void CompactUser(UP_CBlock_s* block, int index) {
    if (index == 12 || index == 13) {
        const int low = U(block, 12);
        const int high = U(block, 13);
        // The upper index is not allowed below the lower one: with low at 80 and high at 60, both
        // crossovers use entry 80.
        Crossovers(block, up_tDcf2[low], low < high ? up_tDcf2[high] : up_tDcf2[low]);
        return;
    }
    if (index == 14) {
        for (int band = 0; band < 3; ++band) {
            Release(block, band, U(block, 14));
        }
        return;
    }
    if (index > 11) {
        return;
    }
    const int band = index / 4;
    switch (index % 4) {
        case 0:
            Attack(block, band, U(block, index));
            break;
        case 1:
            Threshold(block, band, U(block, index));
            break;
        case 2:
            Ratio(block, band, U(block, index));
            break;
        default:
            AllGains(block, 3, 4);
            break;
    }
}

/** Mode 0 around the type's own words. */
void Setup(UP_CBlock_s* block, void (*user)(UP_CBlock_s*, int), std::initializer_list<int> indexes) {
    // hold must be set before the user calls, or a preset type would zero its gains and wait for
    // the timer.
    block->hold = 1;
    const int16_t dry[2] = {0, 0};
    // Hidden(0) below gives these two slots their final words.
    Send(block, tacm_mcmp_mix, 2, dry);
    int16_t highPass[5] = {};
    up_SetIIR(block->sampleRate, 1, 1, 1, 1, 0, 64, 7, highPass);
    Send(block, tacm_mcmp_eq0, 3, highPass);
    Send(block, tacm_mcmp_eq1, 3, highPass);
    const int16_t levels[3] = {1428, 1428, 8};
    Send(block, tacm_mcmp_eflvl, 3, levels);
    for (int index : indexes) {
        user(block, index);
    }
    Hidden(block, 0);
    Hidden(block, 1);
    block->hold = 0;
    block->displayData = u5m_MCmpGetGainReductionData;
}

void Routine(UP_CBlock_s* block, int mode, int index, void (*user)(UP_CBlock_s*, int),
             std::initializer_list<int> setup) {
    if (block->localType >= U5M_MCMP_TYPES) {
        return;
    }
    if (mode == UP_ENTRY_SETUP) {
        Setup(block, user, setup);
    } else if (mode == UP_ENTRY_USER && index >= 0 && index <= 15) {
        user(block, index);
    } else if (mode == UP_ENTRY_HIDDEN) {
        Hidden(block, index);
    }
}

}  // namespace

void u5m_MCmpGetConstPrm(UP_CBlock_s* /*block*/, UP_ConstPrm* out) {
    up_MakeConstPrm(out, sizeof(tc_mcmp_coef), tc_mcmp_coef, sizeof(tc_mcmp_adrs), tc_mcmp_adrs, 0, nullptr,
                    0, nullptr);
}

void u5m_MCmpPrmInfo(UP_CBlock_s* block, int which, UP_PrmInfo_s* out) {
    if (which == 0 && block->localType < U5M_MCMP_TYPES) {
        out->count = 16;
        out->ids = tUsrPrmID[tUsrPrmLimitTblSel[block->localType]];
    } else if (which == 1) {
        out->count = static_cast<uint16_t>(std::size(tUsrHidPrmID));
        out->ids = tUsrHidPrmID;
    } else {
        out->count = 0;
        out->ids = nullptr;
    }
}

uint16_t u5m_MCmpVarPrmInfo(UP_CBlock_s* block, int what, int index) {
    if (index < 0) {
        return 0;
    }
    // The hidden limits are the same for each type, so they are answered before the local type is
    // checked.
    if (what == UP_PRM_HIDDEN_MAX || what == UP_PRM_HIDDEN_MIN) {
        return index > 5                   ? uint16_t{0}
               : what == UP_PRM_HIDDEN_MAX ? tUsrHidPrmLimit[index].max
                                           : tUsrHidPrmLimit[index].min;
    }
    if ((what != UP_PRM_USER_MAX && what != UP_PRM_USER_MIN) || index > 15 ||
        block->localType >= U5M_MCMP_TYPES) {
        return 0;
    }
    const Limit& limit = tUsrPrmLimit[tUsrPrmLimitTblSel[block->localType]][index];
    return what == UP_PRM_USER_MAX ? limit.max : limit.min;
}

uint16_t u5m_MCmpTypInfo(UP_CBlock_s* /*block*/, int what) {
    return what == 0 ? tTypeID[0] : uint16_t{0};
}

void u5m_SetMCmp1Type(UP_CBlock_s* block) {
    // The timer can call this after the local type has changed. Types 1 and 2 keep an attack value
    // in parameter 0, not a row number, so they must leave here.
    if (block->localType != 0 && block->localType != 3) {
        return;
    }
    const int16_t* row = PresetRow(block);
    const bool offsets = block->localType == 3;
    for (int band = 0; band < 3; ++band) {
        const int16_t* b = row + 5 * band;
        // Type 3 adds offsets centred on 64 and holds the sum in range: a row attack of 10 with
        // parameter 6 at 44 gives -10, held at 0. Type 0 uses the row as it is.
        Attack(block, band, offsets ? std::clamp(b[0] + U(block, 6) - 64, 0, 29) : b[0]);
        Release(block, band, offsets ? std::clamp(b[1] + U(block, 7) - 64, 0, 23) : b[1]);
        Ratio(block, band, offsets ? std::clamp(b[3] + U(block, 5) - 64, 0, 7) : b[3]);
    }
    DividedCrossovers(block, row[15]);
    // These indices send the thresholds and gains. They do not reach the timer branch of
    // PresetUser, so applying a row cannot start the timer again.
    for (int index = 1; index <= 4; ++index) {
        PresetUser(block, index);
    }
}

void u5m_MCmpGetGainReductionData(UP_CBlock_s* block, void* out) {
    // `out` must have room for five uint16_t values.
    auto* values = static_cast<uint16_t*>(out);
    const uint16_t items[5] = {51, 58, 64, 94, 95};
    for (int k = 0; k < 5; ++k) {
        // A block without ReadValue yields zeros. Otherwise the upper 16 bits are kept: 0x12345678
        // gives 0x1234.
        const uint32_t v = block->ReadValue != nullptr ? block->ReadValue(block, items[k]) : 0u;
        values[k] = static_cast<uint16_t>(v >> 16);
    }
}

void u5m_MCmp1(UP_CBlock_s* block, int mode, int index) {
    // Index 0 is enough for setup, since applying the row also applies the offsets.
    Routine(block, mode, index, PresetUser, {0});
}

void u5m_MCmp2(UP_CBlock_s* block, int mode, int index) {
    // Indices 9 and 14 are absent because index 4 sends the three gains.
    Routine(block, mode, index, FullUser, {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 15});
}

void u5m_MCmp3(UP_CBlock_s* block, int mode, int index) {
    // Index 3 covers the gains at 7 and 11, and index 12 sends both crossovers, so 13 is not
    // needed.
    Routine(block, mode, index, CompactUser, {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 12, 14});
}

void u5m_MCmp(UP_CBlock_s* block, int mode, int index) {
    using Routine = void (*)(UP_CBlock_s*, int, int);
    static constexpr Routine kRoutines[U5M_MCMP_TYPES] = {u5m_MCmp1, u5m_MCmp2, u5m_MCmp3, u5m_MCmp1};
    if (block->localType < U5M_MCMP_TYPES) {
        kRoutines[block->localType](block, static_cast<uint8_t>(mode), static_cast<uint8_t>(index));
    }
}

const uint8_t tmm_mcmp[1152] = {};
const uint16_t u5m_MCmp_input_step[8] = {0, 4, 82, 86, 0, 0, 0, 0};

const UP_EffectList u5m_MCmpList = {
    U5M_MCMP_TYPES, u5m_MCmpGetConstPrm, u5m_MCmpVarPrmInfo, u5m_MCmp,
    tmm_mcmp,       u5m_MCmpPrmInfo,     u5m_MCmpTypInfo,    u5m_MCmp_input_step};

// The order matters: Hidden fills entries 0 to 3, and the band pairs start at entry 4, as
// kBandGains states.
const uint16_t tacm_mcmp_mix[10] = {82, 86, 81, 85, 74, 77, 75, 78, 76, 79};
const uint16_t tacm_mcmp_eflvl[3] = {94, 95, 65};
const uint16_t tacm_mcmp_efvin[6] = {14, 9, 15, 11, 16, 18};
const uint16_t tadm_mcmp_tbl[6] = {33, 36, 51, 54, 57, 60};
