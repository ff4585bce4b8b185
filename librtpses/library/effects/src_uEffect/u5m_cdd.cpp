#include "u5m_cdd.h"

#include "u5m_lists.h"

#include <up_cnv.h>
#include <up_family_tables.h>
#include <up_filter_design.h>
#include <up_timer.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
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

/** The delay memory in samples (the kernel's whole line when a record carries no answer). */
uint32_t Memory(UP_CBlock_s* block) {
    return block->GetMemSize != nullptr ? block->GetMemSize(block) : 131072u;
}

/** User parameter `i` held inside its layout cell, so that every table read stays inside its table even
 *  when a caller passes raw values. A delay time has no upper bound here: its conversion is bounded. */
uint16_t U(const UP_CBlock_s* block, int i) {
    const int row = RowOf(block);
    if (row < 0 || i < 0 || i > 15) {
        return 0;
    }
    const Limit& limit = tUsrPrmLimit[row][i];
    const uint16_t top = limit.max == kMem ? uint16_t{0xFFFF} : limit.max;
    return std::clamp(block->uprm[i], limit.min, top);
}

/** Hidden parameter `i` held inside its range (as the conversions take it, 8 bits). */
uint8_t H(const UP_CBlock_s* block, int i) {
    return static_cast<uint8_t>(std::clamp(block->hprm[i], tUsrHidPrmLimit[i].min, tUsrHidPrmLimit[i].max));
}

uint8_t U8(const UP_CBlock_s* block, int i) {
    return static_cast<uint8_t>(U(block, i));
}

const uint8_t* Voicing(const UP_CBlock_s* block) {
    return up_tb_dst + 6 * tDstType[block->localType & 0x0F];
}

void Send(UP_CBlock_s* block, const uint16_t* list, int position, int count, const int16_t* words) {
    block->SendCoef(block, count, words, list + position);
}

void SendAddresses(UP_CBlock_s* block, const uint16_t* list, int position, int count, const uint32_t* words) {
    block->SendAdrs(block, count, words, list + position);
}

/** `up_SetIIR` at the block's rate into `list`, `count` words (3 for a first-order section, else 5). */
void Design(UP_CBlock_s* block, const uint16_t* list, int order, int shift, int kind, int frequency, int gain,
            int q) {
    int16_t w[5] = {};
    up_SetIIR(block->sampleRate, order, shift, shift, kind, frequency, gain, q, w);
    Send(block, list, 0, order == 1 ? 3 : 5, w);
}

/** The input mix gains of slots 4 and 5: 0 mutes the input while a deferred change waits. */
void InputMix(UP_CBlock_s* block, int16_t g) {
    const int16_t w[2] = {g, g};
    Send(block, tacm_cdd_in, 2, 2, w);
}

void CommonInitialWords(UP_CBlock_s* block, bool compressor, bool delay) {
    const int16_t unity = up_GetLvlCoe(64, 2);
    const int16_t levels[2] = {unity, unity};
    Send(block, tacm_cdd_in, 0, 2, levels);
    Send(block, tacm_cdd_out, 0, 2, levels);
    const int16_t plain[3] = {0x4000, 0x4000, 0x4000};
    const int16_t dynamic[3] = {0x2000, 0x2000, 0x4000};
    Send(block, tacm_cdd_in, 2, 3, compressor ? dynamic : plain);
    const int16_t table = 0x4000;
    Send(block, tacm_cdd_tbl, 1, 1, &table);
    if (delay) {
        const int16_t taps[2] = {0x7FFF, 0x7FFF};
        Send(block, tacm_cdd_dly, 3, 2, taps);
    }
}

void FlatFeedbackFilter(UP_CBlock_s* block) {
    Design(block, tacm_cdd_eq6, 1, 1, 11, 0, 64, 0);
}

/** Pre-filter (first-order high-pass in a second-order section) and pre-clip low-pass. */
void VoicingFilters(UP_CBlock_s* block, int preFilter, int preClip) {
    Design(block, tacm_cdd_eq0, 2, 1, 1, preFilter, 64, 0);
    Design(block, tacm_cdd_eq1, 1, 1, 0, preClip, 64, 0);
}

void ResonantLowPass(UP_CBlock_s* block, int cutoff) {
    Design(block, tacm_cdd_eq3, 2, 1, 4, cutoff, 64, 7);
}

/** The delay types' voicing: the two pre-filters and the resonant low-pass of the type's voicing. */
void DelayVoicing(UP_CBlock_s* block) {
    const uint8_t* voicing = Voicing(block);
    VoicingFilters(block, voicing[0], voicing[1]);
    ResonantLowPass(block, voicing[2]);
}

void Attack(UP_CBlock_s* block, int a) {
    const auto coefficient = up_tAttack[std::clamp(a, 0, 19)];
    const auto rest = static_cast<int16_t>((0x8000 - coefficient) >> 1);
    const int16_t w[3] = {rest, rest, coefficient};
    Send(block, tacm_cdd_eq7, 0, 3, w);
}

void Release(UP_CBlock_s* block, int r) {
    const uint16_t release = up_tRelease[std::clamp(r, 0, 15)];
    const auto coefficient = static_cast<int16_t>(release);
    const int16_t w[4] = {coefficient, coefficient, static_cast<int16_t>(-32768 - release), 0};
    Send(block, tacm_cdd_cmp, 1, 4, w);
}

/** A gain curve: the ratio's table address, to both curve address slots. */
void Ratio(UP_CBlock_s* block, int q) {
    const uint32_t address = up_SetCmpRatio(q);
    SendAddresses(block, tadm_cdd_tbl, 0, 1, &address);
    SendAddresses(block, tadm_cdd_tbl, 1, 1, &address);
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

/** The four user compressor branches: attack, release, threshold, ratio from parameter `first` on. */
bool Compressor(UP_CBlock_s* block, int index, int first) {
    switch (index - first) {
        case 0:
            Attack(block, U(block, index));
            return true;
        case 1:
            Release(block, U(block, index));
            return true;
        case 2:
            Threshold(block, U(block, index));
            return true;
        case 3:
            Ratio(block, U(block, index));
            return true;
        default:
            return false;
    }
}

/** Drive words from the drive parameter `d` and the output level parameter `l`. */
void Drive(UP_CBlock_s* block, int d, int l) {
    int16_t w[3] = {};
    const int output = block->config == 1 ? block->level - 3 : block->level;
    up_SetDstDrive(U8(block, d), U8(block, l), block->mode, static_cast<uint16_t>(output), w);
    if (block->config == 1) {
        w[2] = static_cast<int16_t>(static_cast<uint16_t>(w[2]) << 1);
    }
    Send(block, tacm_cdd_clp, 0, 3, w);
}

/** Dry/wet and the compressed signal's gain; fully wet while the block runs in mode 1. A delay type
 *  (`delayShift` 1 or 2) also sends its delay input from both paths. The caller runs its drive branch
 *  after it. */
void Mix(UP_CBlock_s* block, bool compressor, int delayShift) {
    int m = 0;
    int16_t selected = 0;
    if (block->mode == 1) {
        block->status = 1;
        m = 127;
        selected = compressor ? int16_t{0x2000} : int16_t{0x0800};
    } else {
        block->status = 0;
        m = U8(block, 9);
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
    const int16_t w = up_GetWetCoe(0, m, H(block, 0), 2);
    const int16_t words[4] = {d, d, w, w};
    Send(block, tacm_cdd_out, 2, 4, words);
    if (delayShift > 0) {
        const int16_t sends[2] = {up_GetWetCoe(0, m, H(block, 0), 1),
                                  up_GetWetCoe(0, 128 - m, 64, delayShift)};
        Send(block, tacm_cdd_dly, 0, 2, sends);
    }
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
    int16_t w[5] = {};
    up_SetIIR(block->sampleRate, 2, 1, 1, H(block, 1), H(block, 2), H(block, 3), H(block, 4), w);
    Send(block, tacm_cdd_eq2, 0, 5, w);
}

void LowShelf(UP_CBlock_s* block, int frequency, int gain) {
    Design(block, tacm_cdd_eq5, 2, 4, 2, frequency, gain, 0);
}

void MidBand(UP_CBlock_s* block, int frequency, int gain, int q) {
    Design(block, tacm_cdd_eq4, 2, 2, 10, frequency, gain, q);
}

/** The drive (P0, with the output level at `level`), dry/wet (P9) and edge (P10) branches of the types
 *  without a delay; false for any other parameter. */
bool DriveMixEdge(UP_CBlock_s* block, int index, int level, bool compressor) {
    if (index == 0 || index == level) {
        Drive(block, 0, level);
    } else if (index == 9) {
        Mix(block, compressor, 0);
        Drive(block, 0, level);
    } else if (index == 10) {
        Edge(block, U(block, 10));
    } else {
        return false;
    }
    return true;
}

/** The user parameters 0 to 10 that the distortion and compressor-distortion types share. */
void DistortionParameter(UP_CBlock_s* block, int index, bool compressor) {
    switch (index) {
        case 1:
        case 2:
            LowShelf(block, U(block, 1), U(block, 2));
            break;
        case 3:
            ResonantLowPass(block, U(block, 3));
            break;
        case 6:
        case 7:
        case 8:
            MidBand(block, U(block, 6), U(block, 7), U(block, 8));
            break;
        default:
            DriveMixEdge(block, index, 4, compressor);
            break;
    }
}

template <void (*Apply)(UP_CBlock_s*)>
void Fire(void* block) {
    Apply(static_cast<UP_CBlock_s*>(block));
}

/** A change that moves filters or taps: applied at once while held, else the input is muted at once and
 *  `Apply` runs `ticks` later (a further change restarts the count; a type change disarms it). */
template <void (*Apply)(UP_CBlock_s*)>
void Deferred(UP_CBlock_s* block, uint8_t ticks) {
    if (block->hold == 1) {
        Apply(block);
        return;
    }
    InputMix(block, 0);
    up_TimerAttach(&block->timers[1], Fire<Apply>, block, ticks, 0);
}

// ---- The amp simulator ----

/** The tone low-pass, whose gain and Q follow the amp type. */
void AsimLowPass(UP_CBlock_s* block) {
    const uint16_t amp = U(block, 1);
    const int gain = amp == 1 ? 56 : 64;
    const int q = amp == 1 || amp == 2 ? 15 : 7;
    Design(block, tacm_cdd_eq3, 2, 1, 4, U(block, 2), gain, q);
}

void AsimParameter(UP_CBlock_s* block, int index) {
    if (index == 1) {
        Deferred<u5m_AsimAmpType>(block, 4);
    } else if (index == 2) {
        AsimLowPass(block);
    } else {
        DriveMixEdge(block, index, 3, false);
    }
}

// ---- The delay types ----

/** Where a delay type keeps the parameters its shared branches read. */
struct DelayLayout {
    bool compressor;
    /** Shift of the unprocessed signal's delay send. */
    int shift;
    int feedback;
    int level;
    int drive;
    int output;
    int shelf;
    int mid;
    /** The low and mid gains run one branch that also resends the edge words. */
    bool joinedTone;
};

constexpr DelayLayout kCmpDstDly = {true, 1, 1, 2, 3, 4, 5, 6, true};
constexpr DelayLayout kDstDly = {false, 2, 3, 4, 5, 6, 7, 8, false};
constexpr DelayLayout kDstTDly = {false, 2, 1, 2, 3, 4, 5, 6, false};

/** A delay time in 0.1 ms as a read offset from the write position: never past the memory's end, which
 *  the limits (computed at 44100 Hz) would allow at higher rates. */
uint32_t DelayLength(UP_CBlock_s* block, uint32_t length) {
    const uint32_t memory = Memory(block);
    return std::min(length, memory > 2 ? memory - 2 : 0u);
}

uint32_t WritePosition(const UP_CBlock_s* block) {
    return block->adrs != nullptr ? block->adrs[tadm_cdd_dly[0] / 3] : 0u;
}

/** Address word of a free delay time parameter, sent to `count` read slots from `position`. */
void FreeDelay(UP_CBlock_s* block, int parameter, int position, int count) {
    const uint32_t a =
        WritePosition(block) + DelayLength(block, up_CalDly10(block->sampleRate, U(block, parameter)));
    const uint32_t words[4] = {a, a, a, a};
    SendAddresses(block, tadm_cdd_dly, position, count, words);
}

void Feedback(UP_CBlock_s* block, int f) {
    const int16_t word = static_cast<int16_t>(up_CalFb(block->config == 1 ? 516 : 500, f) >> 1);
    Send(block, tacm_cdd_dly, 2, 1, &word);
}

void DelayLevel(UP_CBlock_s* block, int v) {
    const int16_t g = up_GetOutCoe(1, v, 64, 2);
    const int16_t w[2] = {g, g};
    Send(block, tacm_cdd_out, 6, 2, w);
}

/** The branches every delay type shares: feedback, delay level, drive, tone and dry/wet, and the user
 *  compressor of the compressor types. False for a parameter that is not one of them. */
bool DelayParameter(UP_CBlock_s* block, const DelayLayout& layout, int index) {
    const uint8_t* voicing = Voicing(block);
    if (index == layout.feedback) {
        Feedback(block, U(block, index));
    } else if (index == layout.level) {
        DelayLevel(block, U(block, index));
    } else if (index == layout.drive || index == layout.output) {
        Drive(block, layout.drive, layout.output);
    } else if (layout.joinedTone && (index == layout.shelf || index == layout.mid)) {
        LowShelf(block, voicing[3], U(block, layout.shelf));
        MidBand(block, voicing[4], U(block, layout.mid), 10);
        Edge(block, voicing[5]);
    } else if (index == layout.shelf) {
        LowShelf(block, voicing[3], U(block, layout.shelf));
    } else if (index == layout.mid) {
        MidBand(block, voicing[4], U(block, layout.mid), 10);
    } else if (index == 9) {
        Mix(block, layout.compressor, layout.shift);
        Drive(block, layout.drive, layout.output);
    } else {
        return layout.compressor && Compressor(block, index, 10);
    }
    return true;
}

bool IsTempoParameter(int index) {
    return index == 0 || index == 7 || index == 8;
}

/** The frame every routine shares. Mode 0 runs under `hold`: the type's own set-up words, its `initial`
 *  parameter branches in order, then the post-drive filter. Mode 1 runs a parameter's branch; mode 2 the
 *  dry/wet branch for the wet level (hidden 0) or the post-drive filter. */
template <typename Setup, typename Parameter>
void Routine(UP_CBlock_s* block, int mode, int index, std::initializer_list<int> initial, Setup setup,
             Parameter parameter) {
    if (mode == UP_ENTRY_SETUP) {
        block->hold = 1;
        setup();
        for (const int i : initial) {
            parameter(i);
        }
        CommonHideParameter(block, 1);
        block->hold = 0;
    } else if (mode == UP_ENTRY_USER) {
        parameter(index);
    } else if (mode == UP_ENTRY_HIDDEN) {
        if (index == 0) {
            parameter(9);
        } else {
            CommonHideParameter(block, index);
        }
    }
}

/** The delay types' own set-up words: a compressor's input gains or the fixed dynamics stage with
 *  `detector` (then the edge of the voicing), the open taps, the flat feedback filter, the voicing. */
void DelaySetup(UP_CBlock_s* block, bool compressor, int16_t detector) {
    CommonInitialWords(block, compressor, true);
    if (!compressor) {
        FixedDynamics(block, detector);
    }
    FlatFeedbackFilter(block);
    DelayVoicing(block);
    if (!compressor) {
        Edge(block, Voicing(block)[5]);
    }
}

/** The tempo-delay routines: the note value and both offsets reach the tempo branch, the tempo event
 *  (mode 20, index 11) recomputes the times. */
void TempoRoutine(UP_CBlock_s* block, int mode, int index, const DelayLayout& layout,
                  std::initializer_list<int> initial, int16_t detector) {
    if (mode == UP_ENTRY_EVENT) {
        if (index == 11) {
            Deferred<u5m_SetCddTempoDelay>(block, 1);
        }
        return;
    }
    Routine(
        block, mode, index, initial,
        [block, &layout, detector] { DelaySetup(block, layout.compressor, detector); },
        [block, &layout](int i) {
            if (IsTempoParameter(i)) {
                Deferred<u5m_SetCddTempoDelay>(block, 1);
            } else {
                DelayParameter(block, layout, i);
            }
        });
}

}  // namespace

void u5m_Dst(UP_CBlock_s* block, int mode, int index) {
    Routine(
        block, mode, index, {1, 3, 6, 9, 10},
        [block] {
            CommonInitialWords(block, false, false);
            FlatFeedbackFilter(block);
            const uint8_t* voicing = Voicing(block);
            VoicingFilters(block, voicing[0], voicing[1]);
            FixedDynamics(block, 0x7FFF);
        },
        [block](int i) { DistortionParameter(block, i, false); });
}

void u5m_AsimAmpType(UP_CBlock_s* block) {
    const UP_AsimFilter* f = up_tb_asim[U(block, 1)];
    Design(block, tacm_cdd_eq0, 2, 1, f[0].kind, f[0].frequency, f[0].gain, 0);
    Design(block, tacm_cdd_eq1, 1, 1, f[1].kind, f[1].frequency, f[1].gain, 0);
    Design(block, tacm_cdd_eq4, 2, 2, f[2].kind, f[2].frequency, f[2].gain, 0);
    Design(block, tacm_cdd_eq5, 2, 4, f[3].kind, f[3].frequency, f[3].gain, f[3].q);
    AsimLowPass(block);
    InputMix(block, up_GetLvlCoe(64, 1));
}

void u5m_CddAsim(UP_CBlock_s* block, int mode, int index) {
    Routine(
        block, mode, index, {1, 9, 10},
        [block] {
            CommonInitialWords(block, false, false);
            FlatFeedbackFilter(block);
            FixedDynamics(block, 0x7FFF);
        },
        [block](int i) { AsimParameter(block, i); });
}

void u5m_CmpDst(UP_CBlock_s* block, int mode, int index) {
    Routine(
        block, mode, index, {1, 3, 6, 9, 10, 11, 12, 13, 14},
        [block] {
            CommonInitialWords(block, true, false);
            VoicingFilters(block, 0, 54);
            FlatFeedbackFilter(block);
        },
        [block](int i) {
            if (!Compressor(block, i, 11)) {
                DistortionParameter(block, i, true);
            }
        });
}

void u5m_CmpDstDly(UP_CBlock_s* block, int mode, int index) {
    Routine(
        block, mode, index, {0, 1, 2, 5, 9, 10, 11, 12, 13}, [block] { DelaySetup(block, true, 0); },
        [block](int i) {
            if (i == 0) {
                FreeDelay(block, 0, 1, 4);  // one time for every tap
            } else {
                DelayParameter(block, kCmpDstDly, i);
            }
        });
}

void u5m_DstDly(UP_CBlock_s* block, int mode, int index) {
    Routine(
        block, mode, index, {0, 1, 2, 3, 4, 7, 8, 9}, [block] { DelaySetup(block, false, 0x7FFF); },
        [block](int i) {
            switch (i) {
                case 0:
                    FreeDelay(block, 0, 4, 1);  // left, tap 3
                    break;
                case 1:
                    FreeDelay(block, 1, 2, 1);  // right, tap 1
                    break;
                case 2:
                    FreeDelay(block, 2, 1, 1);  // feedback tap
                    break;
                default:
                    DelayParameter(block, kDstDly, i);
                    break;
            }
        });
}

void u5m_CmpDstTDly(UP_CBlock_s* block, int mode, int index) {
    TempoRoutine(block, mode, index, kCmpDstDly, {0, 1, 2, 5, 9, 10, 11, 12, 13}, 0);
}

void u5m_DstTDly(UP_CBlock_s* block, int mode, int index) {
    TempoRoutine(block, mode, index, kDstTDly, {0, 1, 2, 5, 6, 9}, 0x2000);
}

void u5m_SetCddTempoDelay(UP_CBlock_s* block) {
    const uint32_t memory = Memory(block);
    uint32_t d[3] = {};
    up_SetTempoDelay(block->sampleRate, block->tempo, memory, U(block, 0), U(block, 7), U(block, 8), d);
    const uint32_t w = WritePosition(block);
    for (uint32_t& length : d) {
        length = w + DelayLength(block, length);
    }
    // Feedback tap and the silent tap 2 at the common time; tap 1 (right) and tap 3 (left) spread apart.
    const uint32_t words[4] = {d[2], d[0], d[2], d[1]};
    SendAddresses(block, tadm_cdd_dly, 1, 4, words);
    InputMix(block, up_GetLvlCoe(64, 1));
}

void u5m_Cdd(UP_CBlock_s* block, int mode, int index) {
    mode &= 0xFF;
    index &= 0xFF;
    using Routine = void (*)(UP_CBlock_s*, int, int);
    static constexpr Routine kRoutines[12] = {u5m_Dst,        u5m_Dst,        u5m_CddAsim, u5m_CmpDst,
                                              u5m_CmpDstDly,  u5m_CmpDstDly,  u5m_DstDly,  u5m_DstDly,
                                              u5m_CmpDstTDly, u5m_CmpDstTDly, u5m_DstTDly, u5m_DstTDly};
    if (block->localType < std::size(kRoutines)) {
        kRoutines[block->localType](block, mode, index);
    }
}

const uint8_t u5m_Cdd_tm[1152] = {};
const uint16_t u5m_Cdd_input_step[8] = {2, 3, 0, 0, 0, 0, 0, 0};

const UP_EffectList u5m_CddList = {U5M_CDD_TYPES, u5m_CddGetConstPrm, u5m_CddVarPrmInfo, u5m_Cdd,
                                   u5m_Cdd_tm,    u5m_CddPrmInfo,     u5m_CddTypInfo,    u5m_Cdd_input_step};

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
