/*
 * Turns the lo-fi parameters into coefficient words, with one sender for each group of related
 * parameters. u5m_Lf admits local type 0 and u5m_Lofi hands each index to User, which picks the
 * sender; setup takes the same path with hold at 1. A filter-set change outside setup first zeroes
 * the output and post-gain words and leaves the design to a timer callback, which then runs Levels
 * to bring those words back. Levels recomputes the mix, gain and input words together, so several
 * parameters share it.
 */
#include "u5m_lofi.h"

#include "u5m_fixed_layout.h"

#include <up_cnv.h>
#include <up_filter_design.h>
#include <up_timer.h>

#include <algorithm>

// Six entries up is close to a doubling: entry 0 is 64, entry 6 is 128 and entry 12 is 255. Levels
// reads up to index 42 + 12 = 54, so the table needs its 55 entries.
const int16_t dpcm_gain_tbl[55] = {
    64,   71,   80,    90,    101,   114,   128,   143,   161,   180,   202,   227,   255,   286,
    321,  360,  404,   454,   509,   571,   641,   719,   807,   906,   1016,  1140,  1280,  1436,
    1611, 1808, 2028,  2276,  2553,  2865,  3215,  3607,  4047,  4541,  5095,  5717,  6415,  7197,
    8076, 9061, 10167, 11408, 12800, 14361, 16114, 18080, 20286, 22761, 25539, 28655, 32152,
};

// First section (first-order high-pass with gain), second (any shape), third (first order).
const DpcmSection dpcm_filt_type[6][3] = {
    {{1, 64, 0, 7}, {11, 64, 0, 0}, {11, 64, 0, 7}},   {{1, 64, 0, 7}, {10, 76, 12, 30}, {3, 67, 46, 7}},
    {{1, 67, 22, 7}, {4, 64, 42, 15}, {11, 67, 0, 7}}, {{1, 67, 28, 7}, {4, 68, 32, 20}, {1, 72, 32, 7}},
    {{1, 62, 8, 7}, {10, 72, 48, 10}, {2, 66, 26, 7}}, {{1, 63, 5, 7}, {6, 72, 24, 10}, {3, 61, 36, 7}},
};

const uint16_t u5m_LofiInputSteps[8] = {0, 1, 2, 85, 88, 0, 0, 0};

namespace {

constexpr UP_CoefInit tc_lofi_coef[11] = {{29, -32768}, {30, -32768}, {31, -32768}, {48, 32767},
                                          {49, 32767},  {28, 0},      {3, 1},       {0, 8192},
                                          {2, 8192},    {87, 8192},   {91, 8192}};

constexpr uint16_t tacm_vlofi_wetin[2] = {7, 16};
constexpr uint16_t tacm_vlofi_post[1] = {51};
constexpr uint16_t tacm_vlofi_wet[1] = {82};
constexpr uint16_t tacm_vlofi_fs[1] = {5};
constexpr uint16_t tacm_vlofi_length[1] = {4};
constexpr uint16_t tacm_vlofi_eq1[5] = {15, 11, 12, 13, 14};
constexpr uint16_t tacm_vlofi_eq3[5] = {24, 20, 21, 22, 23};
constexpr uint16_t tacm_vlofi_out[6] = {85, 88, 86, 89, 87, 91};
constexpr uint16_t tacm_vlofi_outs[2] = {87, 91};
constexpr uint16_t tacm_vlofi_eq0[3] = {10, 8, 9};
constexpr uint16_t tacm_vlofi_eq2[3] = {19, 17, 18};
constexpr uint16_t tacm_vlofi_eq7[3] = {65, 63, 64};
constexpr uint16_t tacm_vlofi_eqb[3] = {80, 78, 79};
constexpr uint16_t tacm_vlofi_gain[1] = {42};
constexpr uint16_t tacm_vlofi_in[2] = {0, 2};
constexpr uint16_t tacm_vlofi_imode[2] = {1, 90};
constexpr uint16_t tacm_vlofi_wetb[1] = {89};
constexpr uint16_t tacm_vlofi_eq4[3] = {54, 52, 53};
constexpr uint16_t tacm_vlofi_eq8[3] = {69, 67, 68};
constexpr uint16_t tacm_vlofi_eq5[5] = {59, 55, 56, 57, 58};
constexpr uint16_t tacm_vlofi_eq9[5] = {74, 70, 71, 72, 73};
constexpr uint16_t tacm_vlofi_eq6[3] = {62, 60, 61};
constexpr uint16_t tacm_vlofi_eqa[3] = {77, 75, 76};

constexpr uint16_t tUsrPrmID[16] = {96, 97, 98, 99, 100, 101, 102, 103, 163, 8, 163, 163, 163, 163, 46, 163};
// Some maximums also bound table reads through P: 42 for p2, 5 for p4 (six filter sets) and 6 for
// p6 (seven entries in kPost).
constexpr uint16_t tUsrPrmLimit[16][2] = {{0, 127}, {1, 127}, {0, 42}, {10, 60}, {0, 5}, {10, 120},
                                          {0, 6},   {0, 1},   {0, 0},  {1, 127}, {0, 0}, {0, 0},
                                          {0, 0},   {0, 0},   {0, 1},  {0, 0}};
constexpr uint16_t tUsrHidPrmID[1] = {251};
constexpr U5mFixedLayout kLayout = {tUsrPrmID, tUsrPrmLimit, tUsrHidPrmID, 1};

// Active values are clamped by the block; the table reads stay inside their tables even so.
int P(const UP_CBlock_s* b, int i) {
    return std::clamp<int>(b->uprm[i], tUsrPrmLimit[i][0], tUsrPrmLimit[i][1]);
}

template <size_t N>
void Send(UP_CBlock_s* b, const int16_t* words, const uint16_t (&slots)[N]) {
    b->SendCoef(b, static_cast<int>(N), words, slots);
}

// Designs one section and writes it to two slot lists. With three-slot lists only the first three
// of the five words go out, which is how the first-order sections are sent.
template <size_t N>
void Design(UP_CBlock_s* b, int order, int shift, int shape, int freq, int gain, int q,
            const uint16_t (&a)[N], const uint16_t (&bSlots)[N]) {
    int16_t w[5] = {};
    up_SetIIR(b->sampleRate, order, shift, shift, shape, freq, gain, q, w);
    Send(b, w, a);
    Send(b, w, bSlots);
}

// The slope doubles from 1 up to 32 across the ranges: 47 gives 62, 48 gives 64, 96 gives 302 and
// 126 gives 1022. 127 jumps to 32767, the largest positive word.
int16_t WordLength(int p1) {
    if (p1 <= 47) {
        return static_cast<int16_t>(p1 + 15);
    }
    if (p1 <= 63) {
        return static_cast<int16_t>(2 * p1 - 32);
    }
    if (p1 <= 79) {
        return static_cast<int16_t>(4 * p1 - 158);
    }
    if (p1 <= 95) {
        return static_cast<int16_t>(8 * p1 - 474);
    }
    if (p1 <= 111) {
        return static_cast<int16_t>(16 * p1 - 1234);
    }
    if (p1 <= 126) {
        return static_cast<int16_t>(32 * p1 - 3010);
    }
    return 32767;
}

void Levels(UP_CBlock_s* b) {
    int v = 0;
    if (b->mode == 1) {
        v = 127;
        b->status = 1;
    } else {
        v = std::max(P(b, 9) & 0xFF, 1);
        b->status = 0;
    }
    const int h0 = std::clamp<int>(b->hprm[0], 52, 76);
    // v runs from 1 to 127, and so does the dry code: v = 100 gives 28. Only the wet word takes
    // the hidden trim.
    const int16_t dry = up_GetWetCoe(0, 128 - v, 64, 2);
    const int16_t wet = up_GetWetCoe(0, v, static_cast<uint16_t>(h0), 2);
    const int16_t out[6] = {dry, dry, wet, wet, 8192, 8192};
    Send(b, out, tacm_vlofi_out);
    const int p2 = P(b, 2);
    const int p6 = P(b, 6);
    constexpr int16_t kPost[7] = {2047, 4095, 8191, 16383, 32767, 32767, 32767};
    // Each step of p6 halves the input word below, and the post word doubles to make up for it
    // until it reaches 32767 at p6 = 4. From there the gain index moves up by 6 or 12 entries
    // instead, about two or four times the gain.
    const int16_t g = dpcm_gain_tbl[p2 + (p6 == 5 ? 6 : p6 == 6 ? 12 : 0)];
    const int16_t post = kPost[p6];
    Send(b, &g, tacm_vlofi_gain);
    Send(b, &post, tacm_vlofi_post);
    if (P(b, 14) == 1) {
        const auto in = static_cast<int16_t>(32767 >> p6);
        const int16_t ins[2] = {in, in};
        const int16_t modes[2] = {0, 0};
        Send(b, ins, tacm_vlofi_in);
        Send(b, modes, tacm_vlofi_imode);
    } else {
        // Here the input word is half as large, 16383 against 32767 at p6 = 0, and goes to slots 0
        // and 1 instead of 0 and 2. The zero for slot 89 must follow the send of tacm_vlofi_out,
        // which has just put the wet word there.
        const auto in = static_cast<int16_t>(16383 >> p6);
        const int16_t ins[2] = {in, 0};
        const int16_t modes[2] = {in, wet};
        const int16_t none = 0;
        Send(b, ins, tacm_vlofi_in);
        Send(b, modes, tacm_vlofi_imode);
        Send(b, &none, tacm_vlofi_wetb);
    }
}

void PreLowPass(UP_CBlock_s* b) {
    Design(b, 2, 1, 4, P(b, 3), 64, P(b, 5), tacm_vlofi_eq1, tacm_vlofi_eq3);
}

// The two pairs get opposite gain codes, 76 and 52, each 12 away from the neutral 64. Off has to
// send sections as well, or the slots would keep the last emphasis.
void Emphasis(UP_CBlock_s* b) {
    if (P(b, 7) == 1) {
        Design(b, 1, 2, 3, 44, 76, 7, tacm_vlofi_eq0, tacm_vlofi_eq2);
        Design(b, 1, 2, 3, 44, 52, 7, tacm_vlofi_eq7, tacm_vlofi_eqb);
    } else {
        Design(b, 1, 2, 11, 0, 64, 7, tacm_vlofi_eq0, tacm_vlofi_eq2);
        Design(b, 1, 2, 11, 0, 64, 7, tacm_vlofi_eq7, tacm_vlofi_eqb);
    }
}

void FilterTypeTimer(void* block) {
    u5m_LofiFilterType(static_cast<UP_CBlock_s*>(block));
}

void FilterType(UP_CBlock_s* b) {
    // Setup needs the filters in place before it goes on, so with hold at 1 the design runs at
    // once.
    if (b->hold == 1) {
        u5m_LofiFilterType(b);
        return;
    }
    const int16_t silent[2] = {0, 0};
    Send(b, silent, tacm_vlofi_outs);
    Send(b, silent, tacm_vlofi_post);
    // The callback receives the block pointer, so the block must outlive a pending timer.
    up_TimerAttach(&b->timers[1], FilterTypeTimer, b, 1, 0);
}

void User(UP_CBlock_s* b, int index) {
    switch (index) {
        case 0: {
            const auto p0 = static_cast<int16_t>(P(b, 0));
            Send(b, &p0, tacm_vlofi_fs);
            break;
        }
        case 1: {
            const int16_t w = WordLength(P(b, 1));
            Send(b, &w, tacm_vlofi_length);
            break;
        }
        case 2:
        case 6:
        case 9:
        case 14:
            Levels(b);
            break;
        case 3:
        case 5:
            PreLowPass(b);
            break;
        case 4:
            FilterType(b);
            break;
        case 7:
            Emphasis(b);
            break;
        default:
            break;
    }
}

}  // namespace

void u5m_LofiGetConstPrm(UP_CBlock_s* /*block*/, UP_ConstPrm* out) {
    up_MakeConstPrm(out, sizeof tc_lofi_coef, tc_lofi_coef, 0, nullptr, 0, nullptr, 0, nullptr);
}

void u5m_LofiPrmInfo(UP_CBlock_s* /*block*/, int which, UP_PrmInfo_s* out) {
    kLayout.PrmInfo(which, out);
}

uint16_t u5m_LofiVarPrmInfo(UP_CBlock_s* /*block*/, int what, int index) {
    return kLayout.VarPrmInfo(what, index);
}

uint16_t u5m_LofiTypInfo(UP_CBlock_s* /*block*/, int what) {
    return what == 0 ? uint16_t{0x5E00} : uint16_t{0};
}

void u5m_Lf(UP_CBlock_s* block, int mode, int index) {
    if (block->localType == 0) {
        u5m_Lofi(block, mode, index);
    }
}

void u5m_Lofi(UP_CBlock_s* block, int mode, int index) {
    if (mode == UP_ENTRY_SETUP) {
        block->hold = 1;
        const int16_t level = up_GetLvlCoe(64, 2);
        const int16_t levels[2] = {level, level};
        const int16_t wet = 8192;
        Send(block, levels, tacm_vlofi_wetin);
        Send(block, &wet, tacm_vlofi_wet);
        // Indices 5, 6 and 14 are not in the sequence because index 3 also sends p5, and Levels
        // reads p6 and p14. hold must be 1 before index 4, or that step would go through the
        // timer.
        User(block, 0);
        for (int i : {1, 2, 3, 4, 7}) {
            User(block, i);
        }
        User(block, 9);
        block->hold = 0;
    } else if (mode == UP_ENTRY_USER) {
        User(block, index);
    } else if (mode == UP_ENTRY_HIDDEN && index == 0) {
        User(block, 9);
    }
}

// The first section has a fixed shape of 1 and Q of 7, and the third a fixed Q of 7, so the
// table's values for those fields are not read. Both closing User calls run Levels, which rewrites
// the words FilterType zeroed; they must stay after the designs so that sound returns with the new
// filters.
void u5m_LofiFilterType(UP_CBlock_s* block) {
    const DpcmSection* s = dpcm_filt_type[P(block, 4)];
    Design(block, 1, 1, 1, s[0].freq, s[0].gain, 7, tacm_vlofi_eq4, tacm_vlofi_eq8);
    Design(block, 2, 2, s[1].shape, s[1].freq, s[1].gain, s[1].q, tacm_vlofi_eq5, tacm_vlofi_eq9);
    Design(block, 1, 2, s[2].shape, s[2].freq, s[2].gain, 7, tacm_vlofi_eq6, tacm_vlofi_eqa);
    User(block, 2);
    User(block, 9);
}

const UP_EffectList u5m_LofiList = {
    1,       u5m_LofiGetConstPrm, u5m_LofiVarPrmInfo, u5m_Lf,
    nullptr, u5m_LofiPrmInfo,     u5m_LofiTypInfo,    u5m_LofiInputSteps,
};
