#include "u5m_cdd.h"

#include <up_cnv.h>
#include <up_family_tables.h>

#include <cmath>
#include <iterator>

namespace {

constexpr uint16_t kEmpty = 163;
/** A stored maximum that stands for the memory-dependent delay maximum. */
constexpr uint16_t kMem = 65535;
constexpr int kRows = 11;

struct Limit {
    uint16_t min;
    uint16_t max;
};

constexpr uint16_t tTypeID[U5M_CDD_TYPES] = {0x4900, 0x4A00, 0x4B00, 0x4901, 0x6000, 0x6001, 0x5F00, 0x5F01,
                                             0x6500, 0x6501, 0x6400, 0x6401, 0xF300, 0xF301, 0xF302, 0xF303};

constexpr uint16_t tUsrPrmID[kRows][16] = {
    {51, 21, 22, 7, 43, kEmpty, 24, 25, 27, 8, 64, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty},
    {51, 78, 7, 43, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, 8, 64, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty},
    {51, 21, 22, 7, 43, kEmpty, 24, 25, 27, 8, 64, 65, 66, 68, 69, kEmpty},
    {129, 105, 106, 107, 108, 109, 110, kEmpty, kEmpty, 8, 111, 112, 113, 114, kEmpty, kEmpty},
    {81, 82, 104, 105, 106, 107, 108, 109, 110, 8, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty},
    {130, 105, 106, 107, 108, 109, 110, 127, 128, 8, 111, 112, 113, 114, kEmpty, kEmpty},
    {130, 105, 106, 107, 108, 109, 110, 127, 128, 8, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty},
    {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
    {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
    {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
    {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
};

constexpr Limit kNone{0, 0};
constexpr Limit kRowCmpDly[16] = {{1, kMem}, {1, 127}, {0, 127}, {0, 127}, {0, 127}, {52, 76},
                                  {52, 76},  kNone,    kNone,    {1, 127}, {0, 19},  {0, 15},
                                  {79, 121}, {0, 7},   kNone,    kNone};
constexpr Limit kRowDly[16] = {{1, kMem}, {1, kMem}, {1, kMem}, {1, 127}, {0, 127}, {0, 127},
                               {0, 127},  {52, 76},  {52, 76},  {1, 127}, kNone,    kNone,
                               kNone,     kNone,     kNone,     kNone};

constexpr Limit kRowDst[16] = {{0, 127}, {4, 40},  {52, 76}, {34, 60}, {0, 127}, kNone, {14, 54}, {52, 76},
                               {1, 120}, {1, 127}, {0, 127}, kNone,    kNone,    kNone, kNone,    kNone};
constexpr Limit kRowAsim[16] = {{0, 127}, {0, 3},   {34, 60}, {0, 127}, kNone, kNone, kNone, kNone,
                                kNone,    {1, 127}, {0, 127}, kNone,    kNone, kNone, kNone, kNone};
constexpr Limit kRowCmpDst[16] = {{0, 127}, {4, 40},   {52, 76}, {34, 60}, {0, 127}, kNone,
                                  {14, 54}, {52, 76},  {1, 120}, {1, 127}, {0, 127}, {0, 19},
                                  {0, 15},  {79, 121}, {0, 7},   kNone};
constexpr Limit kRowCmpTDly[16] = {{0, 19},   {1, 127}, {0, 127}, {0, 127}, {0, 127}, {52, 76},
                                   {52, 76},  {1, 127}, {1, 127}, {1, 127}, {0, 19},  {0, 15},
                                   {79, 121}, {0, 7},   kNone,    kNone};
constexpr Limit kRowTDly[16] = {{0, 19},  {1, 127}, {0, 127}, {0, 127}, {0, 127}, {52, 76},
                                {52, 76}, {1, 127}, {1, 127}, {1, 127}, kNone,    kNone,
                                kNone,    kNone,    kNone,    kNone};

/** Rows 7 to 10 belong to the table-only local types 12 to 15 and repeat the free delays' limits. */
constexpr const Limit* tUsrPrmLimit[kRows] = {kRowDst, kRowAsim,    kRowCmpDst, kRowCmpDly,
                                              kRowDly, kRowCmpTDly, kRowTDly,   kRowCmpDly,
                                              kRowDly, kRowCmpDly,  kRowDly};

constexpr uint16_t tUsrHidPrmID[5] = {251, 252, 253, 254, 255};
constexpr Limit tUsrHidPrmLimit[8] = {{52, 76}, {0, 11}, {0, 60}, {40, 88}, {1, 120}, kNone, kNone, kNone};

constexpr UP_CoefInit tc_coef0[3] = {{0, -32768}, {1, 0}, {12, 32767}};

/** The layout row of the block's local type, or -1 past the type count. */
int RowOf(const UP_CBlock_s* block) {
    return block->localType < U5M_CDD_TYPES ? tUsrPrmLimitTblSel[block->localType] : -1;
}

}  // namespace

const uint8_t tUsrPrmLimitTblSel[U5M_CDD_TYPES] = {0, 0, 1, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 8, 9, 10};
const uint8_t tDstType[U5M_CDD_TYPES] = {0, 1, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0};

void u5m_CddGetConstPrm(UP_CBlock_s* /*block*/, UP_ConstPrm* out) {
    up_MakeConstPrm(out, sizeof(tc_coef0), tc_coef0, 0, nullptr, 0, nullptr, 0, nullptr);
}

void u5m_CddPrmInfo(UP_CBlock_s* block, int which, UP_PrmInfo_s* out) {
    const int row = RowOf(block);
    if (which == 0 && row >= 0) {
        out->count = 16;
        out->ids = tUsrPrmID[row];
    } else if (which == 1) {
        out->count = static_cast<uint16_t>(std::size(tUsrHidPrmID));
        out->ids = tUsrHidPrmID;
    } else {
        out->ids = nullptr;
    }
}

uint16_t u5m_CddVarPrmInfo(UP_CBlock_s* block, int what, int index) {
    if (index < 0) {
        return 0;
    }
    if (what == UP_PRM_HIDDEN_MAX || what == UP_PRM_HIDDEN_MIN) {
        if (index >= 5) {
            return 0;
        }
        return what == UP_PRM_HIDDEN_MAX ? tUsrHidPrmLimit[index].max : tUsrHidPrmLimit[index].min;
    }
    const int row = RowOf(block);
    if ((what != UP_PRM_USER_MAX && what != UP_PRM_USER_MIN) || index > 15 || row < 0) {
        return 0;
    }
    const Limit& limit = tUsrPrmLimit[row][index];
    if (what == UP_PRM_USER_MIN) {
        return limit.min;
    }
    if (limit.max != kMem) {
        return limit.max;
    }
    // The longest delay the memory holds, in 0.1 ms, at the rate the record carries.
    const uint32_t rate = block->sampleRate;
    const uint32_t memory = block->GetMemSize != nullptr ? block->GetMemSize(block) : 0u;
    return rate == 0
               ? uint16_t{0}
               : static_cast<uint16_t>(static_cast<float>(memory) * 10000.0f / static_cast<float>(rate));
}

uint16_t u5m_CddTypInfo(UP_CBlock_s* block, int what) {
    return what == 0 && block->localType < U5M_CDD_TYPES ? tTypeID[block->localType] : uint16_t{0};
}

// ---- Handlers the per-type routines share ----

namespace {

void Send(UP_CBlock_s* block, const uint16_t* list, int position, int count, const int16_t* words) {
    block->SendCoef(block, count, words, list + position);
}

void SendAddress(UP_CBlock_s* block, int position, uint32_t address) {
    block->SendAdrs(block, 1, &address, tadm_cdd_tbl + position);
}

/** A parameter as the conversions take it: its low byte. */
uint8_t Low(uint16_t value) {
    return static_cast<uint8_t>(value & 0xFF);
}

/** `up_SetIIR` at the block's rate into `list`, `count` words (3 for a first-order section, else 5). */
void Design(UP_CBlock_s* block, const uint16_t* list, int order, int shift, int kind, int frequency, int gain,
            int q) {
    int16_t w[5] = {};
    up_SetIIR(block->sampleRate, order, shift, shift, kind, frequency, gain, q, w);
    Send(block, list, 0, order == 1 ? 3 : 5, w);
}

void CommonInitialWords(UP_CBlock_s* block, bool compressor) {
    const int16_t unity = up_GetLvlCoe(64, 2);
    const int16_t levels[2] = {unity, unity};
    Send(block, tacm_cdd_in, 0, 2, levels);
    Send(block, tacm_cdd_out, 0, 2, levels);
    const int16_t plain[3] = {0x4000, 0x4000, 0x4000};
    const int16_t dynamic[3] = {0x2000, 0x2000, 0x4000};
    Send(block, tacm_cdd_in, 2, 3, compressor ? dynamic : plain);
    const int16_t table = 0x4000;
    Send(block, tacm_cdd_tbl, 1, 1, &table);
}

void FlatFeedbackFilter(UP_CBlock_s* block) {
    Design(block, tacm_cdd_eq6, 1, 1, 11, 0, 64, 0);
}

/** Pre-filter (first-order high-pass in a second-order section) and pre-clip low-pass. */
void VoicingFilters(UP_CBlock_s* block, int preFilter, int preClip) {
    Design(block, tacm_cdd_eq0, 2, 1, 1, preFilter, 64, 0);
    Design(block, tacm_cdd_eq1, 1, 1, 0, preClip, 64, 0);
}

void Attack(UP_CBlock_s* block, int a) {
    const auto coefficient = static_cast<int16_t>(up_tAttack[a]);
    const auto rest = static_cast<int16_t>((0x8000 - coefficient) >> 1);
    const int16_t w[3] = {rest, rest, coefficient};
    Send(block, tacm_cdd_eq7, 0, 3, w);
}

void Release(UP_CBlock_s* block, int r) {
    const auto coefficient = static_cast<int16_t>(up_tRelease[r]);
    const int16_t w[4] = {coefficient, coefficient, static_cast<int16_t>(-32768 - up_tRelease[r]), 0};
    Send(block, tacm_cdd_cmp, 1, 4, w);
}

/** A gain curve: the ratio's table address, to both curve address slots. */
void Ratio(UP_CBlock_s* block, int q) {
    const uint32_t address = up_SetCmpRatio(q);
    SendAddress(block, 0, address);
    SendAddress(block, 1, address);
}

void FixedDynamics(UP_CBlock_s* block, int16_t detector) {
    const int16_t gain = block->config == 1 ? int16_t{0x4000} : detector;
    Send(block, tacm_cdd_cmp, 0, 1, &gain);
    Attack(block, 0);
    Release(block, 11);
    int16_t threshold[8] = {};
    up_SetCmpNsGtThreshold(block->config == 1 ? 73 : 55, threshold);
    Send(block, tacm_cdd_cmp, 5, 3, threshold + 2);
    Ratio(block, 9);
}

void Threshold(UP_CBlock_s* block, int t) {
    int16_t threshold[8] = {};
    up_SetCmpThreshold(t, threshold);
    Send(block, tacm_cdd_cmp, 5, 3, threshold + 2);
}

void Drive(UP_CBlock_s* block, uint16_t drive, uint16_t level) {
    int16_t w[3] = {};
    const int output = block->config == 1 ? block->level - 3 : block->level;
    up_SetDstDrive(Low(drive), Low(level), block->mode, static_cast<uint16_t>(output), w);
    if (block->config == 1) {
        w[2] = static_cast<int16_t>(static_cast<uint16_t>(w[2]) << 1);
    }
    Send(block, tacm_cdd_clp, 0, 3, w);
}

/** Dry/wet and the compressed signal's gain; fully wet while the block runs in mode 1. The caller runs its
 *  drive branch after it. */
void Mix(UP_CBlock_s* block, bool compressor) {
    int m = 0;
    int16_t selected = 0;
    if (block->mode == 1) {
        block->status = 1;
        m = 127;
        selected = compressor ? int16_t{0x2000} : int16_t{0x0800};
    } else {
        block->status = 0;
        m = Low(block->uprm[9]);
        selected = compressor ? int16_t{0x16A0} : int16_t{0x05A8};
    }
    Send(block, tacm_cdd_sel, 2, 1, &selected);
    if (compressor) {
        const int16_t g = up_GetLvlCoe(static_cast<int16_t>(block->level), 2);
        const auto detector =
            block->mode == 1 ? g : static_cast<int16_t>(std::trunc(static_cast<float>(g) * 0.70710677f));
        Send(block, tacm_cdd_cmp, 0, 1, &detector);
    }
    const int16_t d = up_GetWetCoe(0, 128 - m, 64, 2);
    const int16_t w = up_GetWetCoe(0, m, Low(block->hprm[0]), 2);
    const int16_t words[4] = {d, d, w, w};
    Send(block, tacm_cdd_out, 2, 4, words);
}

void Edge(UP_CBlock_s* block, int e) {
    int16_t w[13] = {};
    up_SetDstSc(e, w);
    Send(block, tacm_cdd_sc, 0, 10, w + 3);
}

void CommonHideParameter(UP_CBlock_s* block, int index) {
    if (index < 1 || index > 4) {
        return;
    }
    const uint16_t* h = block->hprm;
    int16_t w[5] = {};
    up_SetIIR(block->sampleRate, 2, 1, 1, Low(h[1]), Low(h[2]), Low(h[3]), Low(h[4]), w);
    Send(block, tacm_cdd_eq2, 0, 5, w);
}

void LowShelf(UP_CBlock_s* block, uint16_t frequency, uint16_t gain) {
    Design(block, tacm_cdd_eq5, 2, 4, 2, Low(frequency), Low(gain), 0);
}

void MidBand(UP_CBlock_s* block, uint16_t frequency, uint16_t gain, uint16_t q) {
    Design(block, tacm_cdd_eq4, 2, 2, 10, Low(frequency), Low(gain), Low(q));
}

void ResonantLowPass(UP_CBlock_s* block, uint16_t cutoff) {
    Design(block, tacm_cdd_eq3, 2, 1, 4, Low(cutoff), 64, 7);
}

/** The user parameters 0 to 10 that the distortion and compressor-distortion types share. */
void DistortionParameter(UP_CBlock_s* block, int index, bool compressor) {
    const uint16_t* p = block->uprm;
    switch (index) {
        case 0:
        case 4:
            Drive(block, p[0], p[4]);
            break;
        case 1:
        case 2:
            LowShelf(block, p[1], p[2]);
            break;
        case 3:
            ResonantLowPass(block, p[3]);
            break;
        case 6:
        case 7:
        case 8:
            MidBand(block, p[6], p[7], p[8]);
            break;
        case 9:
            Mix(block, compressor);
            Drive(block, p[0], p[4]);
            break;
        case 10:
            Edge(block, Low(p[10]));
            break;
        default:
            break;
    }
}

void Hidden(UP_CBlock_s* block, int index, bool compressor) {
    if (index == 0) {
        DistortionParameter(block, 9, compressor);
    } else {
        CommonHideParameter(block, index);
    }
}

}  // namespace

void u5m_Dst(UP_CBlock_s* block, int mode, int index) {
    if (mode == UP_ENTRY_SETUP) {
        block->hold = 1;
        CommonInitialWords(block, false);
        FlatFeedbackFilter(block);
        const uint8_t* voicing = up_tb_dst + 6 * tDstType[block->localType & 0x0F];
        VoicingFilters(block, voicing[0], voicing[1]);
        FixedDynamics(block, 0x7FFF);
        for (const int i : {1, 3, 6, 9}) {
            DistortionParameter(block, i, false);
        }
        DistortionParameter(block, 10, false);
        CommonHideParameter(block, 1);
        block->hold = 0;
    } else if (mode == UP_ENTRY_USER) {
        DistortionParameter(block, index, false);
    } else if (mode == UP_ENTRY_HIDDEN) {
        Hidden(block, index, false);
    }
}

void u5m_CmpDst(UP_CBlock_s* block, int mode, int index) {
    const uint16_t* p = block->uprm;
    const auto compressor = [&](int i) {
        switch (i) {
            case 11:
                Attack(block, Low(p[11]));
                break;
            case 12:
                Release(block, Low(p[12]));
                break;
            case 13:
                Threshold(block, Low(p[13]));
                break;
            case 14:
                Ratio(block, Low(p[14]));
                break;
            default:
                DistortionParameter(block, i, true);
                break;
        }
    };
    if (mode == UP_ENTRY_SETUP) {
        block->hold = 1;
        CommonInitialWords(block, true);
        VoicingFilters(block, 0, 54);
        FlatFeedbackFilter(block);
        for (const int i : {1, 3, 6, 9, 10, 11, 12, 13, 14}) {
            compressor(i);
        }
        CommonHideParameter(block, 1);
        block->hold = 0;
    } else if (mode == UP_ENTRY_USER) {
        compressor(index);
    } else if (mode == UP_ENTRY_HIDDEN) {
        Hidden(block, index, true);
    }
}

void u5m_Cdd(UP_CBlock_s* block, int mode, int index) {
    mode &= 0xFF;
    index &= 0xFF;
    switch (block->localType) {
        case 0:
        case 1:
            u5m_Dst(block, mode, index);
            break;
        case 3:
            u5m_CmpDst(block, mode, index);
            break;
        default:
            break;
    }
}

const uint16_t tacm_cdd_in[8] = {2, 3, 4, 5, 11, 0, 0, 0};
const uint16_t tacm_cdd_out[8] = {93, 94, 83, 86, 84, 87, 85, 88};
const uint16_t tacm_cdd_tbl[3] = {39, 32, 33};
const uint16_t tacm_cdd_eq0[5] = {10, 6, 7, 8, 9};
const uint16_t tacm_cdd_eq1[3] = {29, 30, 31};
const uint16_t tacm_cdd_eq2[5] = {38, 34, 35, 36, 37};
const uint16_t tacm_cdd_eq3[5] = {62, 58, 59, 60, 61};
const uint16_t tacm_cdd_eq4[5] = {67, 63, 64, 65, 66};
const uint16_t tacm_cdd_eq5[5] = {72, 68, 69, 70, 71};
const uint16_t tacm_cdd_eq6[5] = {73, 75, 74, 0, 0};
const uint16_t tacm_cdd_eq7[3] = {43, 41, 42};
const uint16_t tacm_cdd_cmp[8] = {12, 13, 17, 19, 16, 21, 27, 28};
const uint16_t tacm_cdd_clp[9] = {44, 45, 57, 0, 0, 0, 0, 0, 0};
const uint16_t tacm_cdd_sc[10] = {46, 47, 48, 49, 50, 51, 52, 53, 54, 55};
const uint16_t tacm_cdd_sel[3] = {23, 24, 25};
const uint16_t tacm_cdd_dly[7] = {77, 78, 76, 79, 81, 80, 82};
const uint16_t tadm_cdd_tbl[4] = {30, 33, 45, 48};
const uint16_t tadm_cdd_dly[5] = {81, 60, 69, 66, 63};
