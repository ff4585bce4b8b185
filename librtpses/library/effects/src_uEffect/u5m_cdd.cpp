#include "u5m_cdd.h"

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
constexpr Limit kRowCmpDly[16] = {{1, kMem}, {1, 127}, {0, 127}, {0, 127}, {0, 127}, {52, 76}, {52, 76}, kNone,
                                  kNone,     {1, 127}, {0, 19},  {0, 15},  {79, 121}, {0, 7}, kNone, kNone};
constexpr Limit kRowDly[16] = {{1, kMem}, {1, kMem}, {1, kMem}, {1, 127}, {0, 127}, {0, 127}, {0, 127}, {52, 76},
                               {52, 76},  {1, 127},  kNone,     kNone,    kNone,    kNone,    kNone,    kNone};

constexpr Limit kRowDst[16] = {{0, 127}, {4, 40},  {52, 76}, {34, 60}, {0, 127}, kNone, {14, 54}, {52, 76},
                               {1, 120}, {1, 127}, {0, 127}, kNone,    kNone,    kNone, kNone,    kNone};
constexpr Limit kRowAsim[16] = {{0, 127}, {0, 3}, {34, 60}, {0, 127}, kNone, kNone, kNone, kNone,
                                kNone,    {1, 127}, {0, 127}, kNone, kNone, kNone, kNone, kNone};
constexpr Limit kRowCmpDst[16] = {{0, 127}, {4, 40},  {52, 76}, {34, 60}, {0, 127},  kNone,  {14, 54}, {52, 76},
                                  {1, 120}, {1, 127}, {0, 127}, {0, 19},  {0, 15},  {79, 121}, {0, 7},  kNone};
constexpr Limit kRowCmpTDly[16] = {{0, 19},  {1, 127}, {0, 127}, {0, 127}, {0, 127},  {52, 76}, {52, 76}, {1, 127},
                                   {1, 127}, {1, 127}, {0, 19},  {0, 15},  {79, 121}, {0, 7},   kNone,    kNone};
constexpr Limit kRowTDly[16] = {{0, 19},  {1, 127}, {0, 127}, {0, 127}, {0, 127}, {52, 76}, {52, 76}, {1, 127},
                                {1, 127}, {1, 127}, kNone,    kNone,    kNone,    kNone,    kNone,    kNone};

/** Rows 7 to 10 belong to the table-only local types 12 to 15 and repeat the free delays' limits. */
constexpr const Limit* tUsrPrmLimit[kRows] = {kRowDst,     kRowAsim, kRowCmpDst, kRowCmpDly, kRowDly,   kRowCmpTDly,
                                              kRowTDly,    kRowCmpDly, kRowDly,  kRowCmpDly, kRowDly};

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
    return rate == 0 ? uint16_t{0}
                     : static_cast<uint16_t>(static_cast<float>(memory) * 10000.0f / static_cast<float>(rate));
}

uint16_t u5m_CddTypInfo(UP_CBlock_s* block, int what) {
    return what == 0 && block->localType < U5M_CDD_TYPES ? tTypeID[block->localType] : uint16_t{0};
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
