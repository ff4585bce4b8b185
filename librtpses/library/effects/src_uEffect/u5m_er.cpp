/*
 * Computes the coefficient and delay-address words of an early-reflection kernel from the block's
 * parameters. u5m_Er sends local types 0 to 3 to u5m_ERef and 4 to 6 to u5m_Karaoke; both drive
 * the same registers but read the user slots differently. Their setup entry replays user slots and
 * hidden slot 0 through the same handlers that later serve single changes, then sends the fixed
 * mixes. The handlers read current parameters each time and keep nothing between calls, while the
 * local type selects the id, limit, pattern and address tables.
 */
#include "u5m_er.h"

#include <up_cnv.h>
#include <up_filter_design.h>
#include <up_rev.h>

#include <algorithm>

const uint8_t u5m_Er_tm[1152] = {};
const uint16_t u5m_Er_input_step[8] = {0, 1, 0, 0, 0, 0, 0, 0};
// Spacing of the cross delays by diffusion 0 to 10. The largest entry, 127, just fits the room
// that the address tables leave for them.
const uint8_t up_tEdif[11] = {0, 2, 4, 7, 10, 15, 20, 30, 40, 80, 127};
// Filter frequency index by damping amount; the user limits start at 1, so entry 0 is outside the
// normal range.
const uint8_t up_tHd[11] = {0, 46, 48, 50, 51, 52, 53, 54, 55, 58, 60};
// Row of up_tErFixPrm by local type, also passed to up_SetEr. Types 3 to 6 share row 3.
const uint8_t tCnvErTypToErFixPrm[7] = {0, 0, 1, 2, 3, 3, 3};
// One row per pattern, chosen by user slot 0. In each row the third start lies 258 above the
// second, exactly the space the cross delays take at full diffusion (offsets 0 to 257), so a
// larger spacing would run into the line.
const uint16_t tAdrsOfsTbl_ER[6][3] = {{0, 1369, 1627}, {0, 3064, 3322}, {0, 1890, 2148},
                                       {0, 1369, 1627}, {0, 1890, 2148}, {0, 1890, 2148}};
const uint16_t tAdrsOfsTbl_GateReverb[2][3] = {{0, 3287, 3545}, {0, 3287, 3545}};
const uint16_t tAdrsOfsTbl_ReverseGate[2][3] = {{0, 1890, 2148}, {0, 1890, 2148}};

namespace {

// The order of each register list must match the order in which the up_ helpers fill their words,
// since entry i receives word i. The karaoke types reuse the first entries of the reflection lists
// for their single delay.
constexpr uint16_t tacm_er_erg[18] = {42, 78, 43, 79, 44, 80, 45, 81, 46, 82, 47, 83, 48, 84, 49, 85, 50, 86};
constexpr uint16_t tadm_er_er[20] = {63, 6,  51, 9,  54, 12, 57, 15, 60, 18,
                                     69, 21, 72, 30, 75, 39, 78, 42, 81, 87};
constexpr uint16_t tacm_er_apf[16] = {20, 22, 19, 21, 24, 26, 23, 25, 66, 64, 67, 65, 70, 68, 71, 69};
constexpr uint16_t tadm_er_apwa[4] = {24, 27, 66, 84};
constexpr uint16_t tadm_er_apra[4] = {0, 3, 45, 48};
constexpr uint16_t tadm_er_xdlyl[2] = {36, 90};
constexpr uint16_t tadm_er_xdlyr[2] = {33, 93};
constexpr uint16_t tacm_er_f0[5] = {6, 4, 5, 7, 8};
constexpr uint16_t tacm_er_f2[5] = {16, 14, 15, 17, 18};
constexpr uint16_t tacm_er_f3[3] = {27, 28, 29};
constexpr uint16_t tacm_er_fbg[1] = {37};
constexpr uint16_t tacm_er_ermx[4] = {30, 31, 34, 33};
constexpr uint16_t tacm_er_dfmx[4] = {60, 61, 62, 63};
constexpr uint16_t tacm_er_dywt[4] = {72, 73, 74, 75};

constexpr UP_CoefInit tc_coef0[10] = {{0, 8192},  {1, 8192},  {2, 8192},  {3, 8192},   {76, 8192},
                                      {77, 8192}, {16, 8192}, {6, 16384}, {11, 16384}, {36, 32767}};
constexpr UP_AdrsInit tc_adrs0[1] = {{63, 0}};

// Selects the layout for both the id and the limit table, so the two must keep the same order: 0
// for types 0 and 1, 1 for types 2 and 3, 2 for the karaoke types.
constexpr uint8_t tUsrPrmLimitTblSel[7] = {0, 0, 1, 1, 2, 2, 2};
// Id 163 fills the slots that have no handler; the same slots have limits {0, 0} below.
constexpr uint16_t tUsrPrmID[3][16] = {
    {32, 34, 2, 4, 13, 6, 7, 163, 163, 8, 35, 10, 12, 163, 163, 163},
    {33, 34, 2, 4, 13, 6, 7, 163, 163, 8, 35, 10, 12, 163, 163, 163},
    {36, 13, 6, 7, 163, 163, 163, 163, 163, 8, 10, 163, 163, 163, 163, 163},
};
constexpr uint16_t tUsrHidPrmID[1] = {251};
// Slot 1's maximum is a marker: 44 or 127 by the block's first field.
constexpr uint16_t kRoomSizeMarker = 65532;
// Pairs are {min, max}. Layouts 0 and 1 differ in slot 0 alone, whose maximum of 5 or 1 matches
// the six or two rows of the address tables.
constexpr uint16_t tUsrPrmLimit[3][16][2] = {
    {{0, 5},
     {0, kRoomSizeMarker},
     {0, 10},
     {0, 127},
     {1, 127},
     {0, 52},
     {34, 60},
     {0, 0},
     {0, 0},
     {1, 127},
     {0, 10},
     {0, 3},
     {1, 10},
     {0, 0},
     {0, 0},
     {0, 0}},
    {{0, 1},
     {0, kRoomSizeMarker},
     {0, 10},
     {0, 127},
     {1, 127},
     {0, 52},
     {34, 60},
     {0, 0},
     {0, 0},
     {1, 127},
     {0, 10},
     {0, 3},
     {1, 10},
     {0, 0},
     {0, 0},
     {0, 0}},
    {{0, 127},
     {1, 127},
     {0, 52},
     {34, 60},
     {0, 0},
     {0, 0},
     {0, 0},
     {0, 0},
     {0, 0},
     {1, 127},
     {0, 3},
     {0, 0},
     {0, 0},
     {0, 0},
     {0, 0},
     {0, 0}},
};
constexpr uint16_t tTypeID[7] = {0x0900, 0x0901, 0x0A00, 0x0B00, 0x1400, 0x1401, 0x1402};

int U(const UP_CBlock_s* b, int i) {
    return b->uprm[i];
}

// The words arrive as a bare pointer, so the compiler can't check their length: at least n must be
// readable, and n must not exceed N. Extra words are ignored, which lets a five-word filter result
// feed three registers.
template <size_t N>
void Coef(UP_CBlock_s* b, const int16_t* words, const uint16_t (&regs)[N], size_t n = N) {
    b->SendCoef(b, static_cast<int>(n), words, regs);
}

template <size_t N>
void Adrs(UP_CBlock_s* b, const uint32_t* values, const uint16_t (&regs)[N], size_t n = N) {
    b->SendAdrs(b, static_cast<int>(n), values, regs);
}

/** Element k of the delay-memory starts (all-pass chain, cross delays, line) of the type's pattern. */
uint32_t get_offset_address(const UP_CBlock_s* b, int k) {
    // The pattern number is held to the last row of each table, so an oversized parameter can't
    // index past it.
    const int s = U(b, 0);
    switch (b->localType) {
        case 2:
            return tAdrsOfsTbl_GateReverb[std::min(s, 1)][k];
        case 3:
            return tAdrsOfsTbl_ReverseGate[std::min(s, 1)][k];
        default:
            return tAdrsOfsTbl_ER[std::min(s, 5)][k];
    }
}

const uint16_t* FixRow(const UP_CBlock_s* b) {
    return up_tErFixPrm[tCnvErTypToErFixPrm[b->localType]];
}

void SendFilter(UP_CBlock_s* b, int shift, int kind, int fi, const uint16_t (&regs)[5]) {
    int16_t w[5] = {};
    up_SetIIR(b->sampleRate, 2, shift, shift, kind, fi, 64, 0, w);
    Coef(b, w, regs);
}

void DryWet(UP_CBlock_s* b) {
    const int w = b->mode == 1 ? 127 : std::min(U(b, 9), 127);
    // The two arguments add up to 128, so a setting of 100 gives dry 28 and wet 100. Mode 1
    // overrides the setting with 127. Hidden slot 0 scales the wet side only.
    const int16_t dry = up_GetWetCoe(1, 128 - w, 64, 2);
    const int16_t wet = up_GetWetCoe(1, w, b->hprm[0], 2);
    const int16_t words[4] = {dry, wet, dry, wet};
    Coef(b, words, tacm_er_dywt);
}

void AllPasses(UP_CBlock_s* b, int density, int diffusion, int entry, uint32_t start) {
    UP_RevOut apf;
    up_SetApf(density, diffusion, 20, entry, 4, start, b->sampleRate, &apf);
    Coef(b, apf.word, tacm_er_apf);
    // One up_SetApf call yields both sets of addresses: the first set starts at element 16 of the
    // result, the second at 24.
    Adrs(b, apf.adrs + 16, tadm_er_apwa);
    Adrs(b, apf.adrs + 24, tadm_er_apra);
}

void ReflectionAllPasses(UP_CBlock_s* b) {
    // Column 0 of the fixed row is skipped; patterns 0 to 5 use columns 1 to 6. Slots 0 and 2
    // matter here too, which is why Reflections calls this as well.
    AllPasses(b, U(b, 11), U(b, 2), FixRow(b)[1 + std::min(U(b, 0), 5)], get_offset_address(b, 0));
}

// Rebuilds everything that depends on the pattern, because a new pattern moves all three
// delay-memory starts: the taps, the all-pass chain and the cross delays have to move together.
void Reflections(UP_CBlock_s* b) {
    UP_RevOut er;
    const uint32_t last = b->GetMemSize(b) - 1;
    up_SetEr(U(b, 3), tCnvErTypToErFixPrm[b->localType], U(b, 0), U(b, 10), U(b, 1), get_offset_address(b, 2),
             last, b->sampleRate, &er);
    if (b->localType == 2) {
        // The gate reverb's pattern ends three taps early.
        er.word[15] = er.word[16] = er.word[17] = 0;
    }
    Coef(b, er.word, tacm_er_erg);
    Adrs(b, er.adrs + 9, tadm_er_er);
    ReflectionAllPasses(b);
    const uint32_t d = up_tEdif[std::min(U(b, 2), 10)];
    const uint32_t c = get_offset_address(b, 1);
    // Each side spans d + 1 cells and the right starts just after the left. With d = 127 the left
    // uses c and c + 128, the right c + 129 and c + 257; with d = 0 the four addresses are c to c
    // + 3.
    const uint32_t left[2] = {c, c + d + 1};
    const uint32_t right[2] = {c + d + 2, c + 2 * d + 3};
    Adrs(b, left, tadm_er_xdlyl);
    Adrs(b, right, tadm_er_xdlyr);
}

void Feedback(UP_CBlock_s* b) {
    const int16_t w = up_CalFb(b->config == 1 ? 516 : 500, static_cast<int16_t>(U(b, 4)));
    Coef(b, &w, tacm_er_fbg);
}

void HighDamping(UP_CBlock_s* b) {
    int16_t w[5] = {};
    up_SetIIR(b->sampleRate, 1, 1, 1, 0, up_tHd[std::min(U(b, 12), 10)], 64, 0, w);
    Coef(b, w, tacm_er_f3);
}

void Mixes(UP_CBlock_s* b, bool cross) {
    const int16_t ermx[4] = {16384, 0, 16384, 0};
    Coef(b, ermx, tacm_er_ermx);
    const int16_t x = cross ? int16_t{32767} : int16_t{0};
    const int16_t dfmx[4] = {32767, x, 32767, x};
    Coef(b, dfmx, tacm_er_dfmx);
}

void KaraokeDelay(UP_CBlock_s* b) {
    // The delay is the distance from base 8192: a result of 4800 gives address 12992. The base
    // keeps the line apart from the start of the all-pass chain, which the karaoke types place at
    // address 1.
    const uint32_t a = up_CalDly10(b->sampleRate, up_tDly400[std::min(U(b, 0), 127)]) + 8192;
    const int16_t gains[2] = {16384, 16384};
    Coef(b, gains, tacm_er_erg, 2);
    const uint32_t adrs[3] = {8192, a, a};
    Adrs(b, adrs, tadm_er_er, 3);
    constexpr uint16_t tap[1] = {87};
    Adrs(b, &a, tap);
}

void KaraokeFeedback(UP_CBlock_s* b) {
    // Signed and centred on 64: 1 gives -7875, 64 gives 0 and 127 gives 7875. The words go to the
    // first two registers that HighDamping uses in the reflection types.
    const auto w = static_cast<int16_t>(125 * U(b, 1) - 8000);
    const int16_t words[2] = {w, w};
    Coef(b, words, tacm_er_f3, 2);
}

}  // namespace

void u5m_ErGetConstPrm(UP_CBlock_s* /*block*/, UP_ConstPrm* out) {
    up_MakeConstPrm(out, sizeof(tc_coef0), tc_coef0, sizeof(tc_adrs0), tc_adrs0, 0, nullptr, 0, nullptr);
}

// For any other `which` the result is null and the count stays unwritten.
const uint16_t* u5m_ErPrmInfo(UP_CBlock_s* block, int which, int* count) {
    if (which == 0) {
        *count = 16;
        return tUsrPrmID[tUsrPrmLimitTblSel[std::min<int>(block->localType, 6)]];
    }
    if (which == 1) {
        *count = 1;
        return tUsrHidPrmID;
    }
    return nullptr;
}

uint16_t u5m_ErVarPrmInfo(UP_CBlock_s* block, int which, int index) {
    if (which == UP_PRM_USER_MAX || which == UP_PRM_USER_MIN) {
        if (index < 0 || index > 15) {
            return 0;
        }
        const auto& limit = tUsrPrmLimit[tUsrPrmLimitTblSel[std::min<int>(block->localType, 6)]][index];
        const uint16_t v = limit[which == UP_PRM_USER_MAX ? 1 : 0];
        // The marker must be resolved here, or callers would see 65532 as the real maximum.
        if (v == kRoomSizeMarker) {
            return block->variant == 1 ? 44 : 127;
        }
        return v;
    }
    if ((which == UP_PRM_HIDDEN_MAX || which == UP_PRM_HIDDEN_MIN) && index == 0) {
        return which == UP_PRM_HIDDEN_MAX ? 76 : 52;
    }
    return 0;
}

// Unlike the id and limit lookups, which hold the type to 6, a larger type gives 0 here.
uint16_t u5m_ErTypInfo(UP_CBlock_s* block, int which) {
    if (which != 0 || block->localType > 6) {
        return 0;
    }
    return tTypeID[block->localType];
}

void u5m_Er(UP_CBlock_s* block, int mode, int index) {
    if (block->localType <= 3) {
        u5m_ERef(block, mode, index);
    } else if (block->localType <= 6) {
        u5m_Karaoke(block, mode, index);
    }
}

void u5m_ERef(UP_CBlock_s* b, int mode, int index) {
    if (mode == UP_ENTRY_SETUP) {
        b->hold = 1;
        // Slots 1, 2, 3 and 10 are left out because slot 0 runs Reflections, which reads them all.
        // A new slot with its own handler has to be added to this list to be sent at setup.
        for (int slot : {0, 4, 5, 6, 9, 11, 12}) {
            u5m_ERef(b, UP_ENTRY_USER, slot);
        }
        u5m_ERef(b, UP_ENTRY_HIDDEN, 0);
        Mixes(b, true);
        b->hold = 0;
        return;
    }
    if (mode == UP_ENTRY_HIDDEN) {
        if (index == 0) {
            DryWet(b);
        }
        return;
    }
    if (mode != UP_ENTRY_USER) {
        return;
    }
    // Slots 0 to 3 and 10 share one rebuild, while slot 11 changes only the all-pass chain and
    // leaves the taps alone.
    switch (index) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 10:
            Reflections(b);
            break;
        case 11:
            ReflectionAllPasses(b);
            break;
        case 4:
            Feedback(b);
            break;
        case 5:
            SendFilter(b, 1, 1, U(b, 5), tacm_er_f0);
            break;
        case 6:
            SendFilter(b, 2, 0, U(b, 6), tacm_er_f2);
            break;
        case 9:
            DryWet(b);
            break;
        case 12:
            HighDamping(b);
            break;
        default:
            break;
    }
}

void u5m_Karaoke(UP_CBlock_s* b, int mode, int index) {
    if (mode == UP_ENTRY_SETUP) {
        b->hold = 1;
        for (int slot : {0, 1, 2, 3, 9, 10}) {
            u5m_Karaoke(b, UP_ENTRY_USER, slot);
        }
        u5m_Karaoke(b, UP_ENTRY_HIDDEN, 0);
        Mixes(b, false);
        // The karaoke types have no handler for this register, so it is set once here; their
        // feedback amount goes through KaraokeFeedback instead.
        const int16_t unity = 32767;
        Coef(b, &unity, tacm_er_fbg);
        b->hold = 0;
        return;
    }
    if (mode == UP_ENTRY_HIDDEN) {
        if (index == 0) {
            DryWet(b);
        }
        return;
    }
    if (mode != UP_ENTRY_USER) {
        return;
    }
    switch (index) {
        case 0:
            KaraokeDelay(b);
            break;
        case 1:
            KaraokeFeedback(b);
            break;
        case 2:
            SendFilter(b, 1, 1, U(b, 2), tacm_er_f0);
            break;
        case 3:
            SendFilter(b, 2, 0, U(b, 3), tacm_er_f2);
            break;
        case 9:
            DryWet(b);
            break;
        case 10:
            // Density comes from slot 10 here, not 11 as in u5m_ERef. Diffusion, table column and
            // start address are fixed, so the delay time has no effect on the chain.
            AllPasses(b, U(b, 10), 5, FixRow(b)[1], 1);
            break;
        default:
            break;
    }
}

// The 7 must match the local types covered by the tables indexed with localType.
const UP_EffectList u5m_ErList = {7, u5m_ErGetConstPrm, u5m_ErVarPrmInfo, u5m_Er};
