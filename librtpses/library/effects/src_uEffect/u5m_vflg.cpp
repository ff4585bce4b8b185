/*
 * Turns the sixteen user parameters and the one hidden parameter into coefficient and address
 * words for the kernel. Calls arrive through u5m_VFlgList: Setup loads the sweep curve, points its
 * four readers at it and replays the parameter routines, while User runs the routine behind one
 * changed index. Nothing is cached between calls, since the routines read the block's record again
 * through clamping readers. Where two routines depend on the same parameter, one calls the other:
 * Wave ends in Speed, DepthAndOffset in Feel and Feedback in DryWet.
 */
#include "u5m_vflg.h"

#include <up_cnv.h>
#include <up_filter_design.h>

#include <algorithm>

const uint8_t tmm_vflg[1152] = {};
const uint16_t u5m_VFlg_input_step[8] = {4, 17, 88, 93, 0, 0, 0, 0};

namespace {

constexpr UP_CoefInit tc_vflg_coef[31] = {
    {79, 0},    {80, 0},    {31, -16384}, {37, -16384}, {0, 4096},   {1, 4096},   {54, 25856}, {57, 25856},
    {4, 8192},  {17, 8192}, {89, 8192},   {94, 8192},   {41, 26214}, {59, 26214}, {40, 0},     {90, 0},
    {2, 699},   {16, 64},   {45, 32767},  {46, 32767},  {47, 32767}, {48, 32767}, {63, 25955}, {65, 25955},
    {55, 1501}, {56, 1501}, {49, 4645},   {33, 4004},   {58, 32512}, {61, 135},   {62, 135},
};
// Writes and reads of each side (R in the upper part of the memory), then the sweep curve's positions.
constexpr UP_AdrsInit tc_vflg_adrs[10] = {{84, 0},     {3, 0},      {6, 0},      {87, 16384}, {9, 16384},
                                          {12, 16384}, {57, 12100}, {60, 12100}, {66, 12100}, {69, 12100}};

constexpr uint16_t tadm_vflg_curve[4] = {57, 60, 66, 69};
// Slots pair with words by position: {72, 70, 71} puts a filter's first word in slot 72 and the
// next two in 70 and 71. Sorting such a list would scramble the filter.
constexpr uint16_t tacm_vflg_eq6[3] = {72, 70, 71};
constexpr uint16_t tacm_vflg_eq7[3] = {76, 74, 75};
constexpr uint16_t tacm_vflg_smooth[4] = {45, 46, 47, 48};
constexpr uint16_t tacm_vflg_damping[2] = {63, 65};
constexpr uint16_t tacm_vflg_depth[2] = {55, 56};
constexpr uint16_t tacm_vflg_wave[4] = {35, 43, 36, 44};
constexpr uint16_t tacm_vflg_noise[2] = {35, 43};
constexpr uint16_t tacm_vflg_triangle[2] = {36, 44};
constexpr uint16_t tacm_vflg_fbg[2] = {42, 60};
constexpr uint16_t tacm_vflg_eq0[3] = {7, 5, 6};
constexpr uint16_t tacm_vflg_eq3[3] = {20, 18, 19};
constexpr uint16_t tacm_vflg_eq2[3] = {15, 13, 14};
constexpr uint16_t tacm_vflg_eq5[3] = {28, 26, 27};
constexpr uint16_t tacm_vflg_eq1[5] = {12, 8, 9, 10, 11};
constexpr uint16_t tacm_vflg_eq4[5] = {25, 21, 22, 23, 24};
constexpr uint16_t tacm_vflg_fbapf[3] = {58, 61, 62};
constexpr uint16_t tacm_vflg_out[2] = {89, 94};
// In DryWet's word order: dry into 87 and 92, zero into 88 and 93, wet into 86 and 91.
constexpr uint16_t tacm_vflg_mixout[6] = {87, 92, 88, 93, 86, 91};
constexpr uint16_t kFrequencySlot = 2;
constexpr uint16_t kRateSlot = 16;
constexpr uint16_t kOffsetSlot = 49;
constexpr uint16_t kPhaseSlot = 33;

/** Where the sweep curve is expected when another block loaded it (`variant` 1). */
constexpr uint32_t kSharedCurve = 5384;

// Position i means the same parameter here, in tUsrPrmLimit and in User's switch, so the three
// have to change together.
constexpr uint16_t tUsrPrmID[16] = {39, 40, 221, 222, 249, 21, 22, 28, 29, 8, 24, 25, 27, 223, 126, 224};
/** 65533 marks the wave's maximum, which the list answers from `variant`. */
constexpr uint16_t kSpecialMax = 65533;
constexpr uint16_t tUsrPrmLimit[16][2] = {{0, 127}, {0, 127}, {0, kSpecialMax}, {0, 139}, {0, 200}, {4, 40},
                                          {52, 76}, {28, 58}, {52, 76},         {1, 127}, {14, 54}, {52, 76},
                                          {1, 120}, {0, 16},  {1, 10},          {0, 10}};
constexpr uint16_t tUsrHidPrmID[1] = {251};
constexpr uint16_t tUsrHidPrmLimit[1][2] = {{52, 76}};

// k is 0 for the minimum and 1 for the maximum. With variant 1 the wave ends at 1, which leaves
// out the sample-and-hold noise, wave 2.
uint16_t UserLimit(const UP_CBlock_s* b, int i, int k) {
    const uint16_t v = tUsrPrmLimit[i][k];
    if (v != kSpecialMax) {
        return v;
    }
    return b->variant == 1 ? uint16_t{1} : uint16_t{2};
}

// Parameters held to their limits: the block clamps them already; a record that does not still never
// reaches past a table.
int U(const UP_CBlock_s* b, int i) {
    return std::clamp<int>(b->uprm[i], UserLimit(b, i, 0), UserLimit(b, i, 1));
}

int H0(const UP_CBlock_s* b) {
    return std::clamp<int>(b->hprm[0], tUsrHidPrmLimit[0][0], tUsrHidPrmLimit[0][1]);
}

// Both arrays share N, so word and slot lists of different lengths do not compile.
template <size_t N>
void Send(UP_CBlock_s* b, const int16_t (&words)[N], const uint16_t (&slots)[N]) {
    b->SendCoef(b, static_cast<int>(N), words, slots);
}

void SendOne(UP_CBlock_s* b, uint16_t slot, int word) {
    const int16_t w[1] = {static_cast<int16_t>(word)};
    const uint16_t s[1] = {slot};
    Send(b, w, s);
}

/** The smoothing word of the sample-and-hold wave: an exponential of the speed, 412 at the top. */
int NoiseSmoothing(int p0) {
    if (p0 == 127) {
        return 412;
    }
    // The exponent in 1024ths of an octave: its low ten bits pick the table entry and the rest
    // become a right shift. 76 is a multiple of 4, so the 0x3FC mask drops nothing. Speed 126
    // gives x = 76 and a word of 391; speed 0 gives x = 9652, which is entry 436 shifted by 9, and
    // the result truncates to 0.
    const int x = (127 - p0) * 76;
    const int e = EfExptbl[x & 0x3FC] >> (x >> 10);
    return static_cast<int>(static_cast<double>(e) * 0x1p-15 * 412.0);
}

void Speed(UP_CBlock_s* b) {
    const int p0 = U(b, 0);
    SendOne(b, kFrequencySlot, FlangModFreq[p0]);
    // The plain triangle takes 32767 at any speed. Waves 1 and 2 need a word that follows the
    // speed, so a change of wave has to run this routine too.
    int w = 32767;
    if (U(b, 2) == 1) {
        w = FlngSineLpfCoef[p0];
    } else if (U(b, 2) == 2) {
        // The exponential truncates to 0 at the slowest speeds, so the word is held to at least 1.
        w = std::max(NoiseSmoothing(p0), 1);
    }
    const auto s = static_cast<int16_t>(w);
    const int16_t words[4] = {s, s, s, s};
    Send(b, words, tacm_vflg_smooth);
}

/** The feel's all-pass centre and its LFO amount; the amount reads the level table at the depth, held to
 *  the table's last entry. */
void Feel(UP_CBlock_s* b) {
    const int p15 = U(b, 15);
    const uint32_t level = LevelConvertNorm[std::min(U(b, 1), 100)];
    // Fixed-point product with 15 fraction bits: depth 50 reads 16383 and gives about half the
    // table's amount. The unsigned 32-bit level keeps the product of two 16-bit values from
    // overflowing.
    const auto a = static_cast<int16_t>((level * FlangFeelAmpTbl[p15]) >> 15);
    const int16_t words[3] = {static_cast<int16_t>(FlangFeelCntTbl[p15]), a, a};
    Send(b, words, tacm_vflg_fbapf);
}

// Depth is part of the offset word, so parameters 1 and 3 share this routine. Depth 127 with
// offset 139 sends a depth of 508 and an offset of 1112 + 508 = 1620. The feel's amount scales
// with the depth, so it is sent again as well.
void DepthAndOffset(UP_CBlock_s* b) {
    const auto d = static_cast<int16_t>(4 * U(b, 1));
    const int16_t depth[2] = {d, d};
    Send(b, depth, tacm_vflg_depth);
    SendOne(b, kOffsetSlot, 8 * U(b, 3) + 4 * U(b, 1));
    Feel(b);
}

void Wave(UP_CBlock_s* b) {
    // Both waves' gains and the rate go to zero first, so the old wave is off before the new pair
    // is raised.
    const int16_t none[4] = {};
    Send(b, none, tacm_vflg_wave);
    SendOne(b, kRateSlot, 0);
    const int16_t full[2] = {32767, 32767};
    if (U(b, 2) == 2) {
        // The held noise takes a new value once per phase cycle, which runs eight times faster.
        Send(b, full, tacm_vflg_noise);
        SendOne(b, kRateSlot, 0x200);
    } else {
        Send(b, full, tacm_vflg_triangle);
        SendOne(b, kRateSlot, 0x40);
    }
    Speed(b);
}

void DryWet(UP_CBlock_s* b) {
    const bool full = b->mode == 1;
    // Mode 1 forces the full wet balance and reports it in status. Since w lies in 1 to 127, 128 -
    // w does too; at 64 dry and wet get equal balance.
    const int w = full ? 127 : U(b, 9);
    b->status = full ? 1 : 0;
    const int16_t trims[2] = {0x2000, 0x2000};
    Send(b, trims, tacm_vflg_out);
    const int16_t dry = up_GetWetCoe(0, 128 - w, 64, 2);
    int16_t wet = up_GetWetCoe(0, w, static_cast<uint16_t>(H0(b)), 2);
    if (U(b, 4) < 100) {
        wet = static_cast<int16_t>(-wet);  // negative feedback turns the wet signal over
    }
    const int16_t words[6] = {dry, dry, 0, 0, wet, wet};
    Send(b, words, tacm_vflg_mixout);
}

void Feedback(UP_CBlock_s* b) {
    const int p4 = U(b, 4);
    // 100 is the centre: 150 sends entry 50, 50 sends the same value negated, and 100 sends 0.
    // DryWet has to follow because the wet signal's sign comes from this parameter.
    const int v = p4 >= 100 ? LevelConvertNorm[p4 - 100] : -LevelConvertNorm[100 - p4];
    const int16_t words[2] = {static_cast<int16_t>(v), static_cast<int16_t>(v)};
    Send(b, words, tacm_vflg_fbg);
    DryWet(b);
}

void FirstOrder(UP_CBlock_s* b, int shift, int kind, int freq, int gain, const uint16_t (&l)[3],
                const uint16_t (&r)[3]) {
    // up_SetIIR gets room for five words; the first-order section sends the first three, the same
    // ones to left and right.
    int16_t w[5] = {};
    up_SetIIR(b->sampleRate, 1, shift, shift, kind, freq & 0xFF, gain & 0xFF, 7, w);
    const int16_t words[3] = {w[0], w[1], w[2]};
    Send(b, words, l);
    Send(b, words, r);
}

void Peak(UP_CBlock_s* b) {
    int16_t w[5] = {};
    up_SetIIR(b->sampleRate, 2, 2, 2, 10, U(b, 10) & 0xFF, U(b, 11) & 0xFF, U(b, 12) & 0xFF, w);
    Send(b, w, tacm_vflg_eq1);
    Send(b, w, tacm_vflg_eq4);
}

void RightPhase(UP_CBlock_s* b) {
    SendOne(b, kPhaseSlot, vflg_phase_table[U(b, 13)]);
}

void Damping(UP_CBlock_s* b) {
    // The limits hold this parameter to 1 to 10, so the subtraction lands on the ten entries 0 to
    // 9.
    const auto h = static_cast<int16_t>(HighDumpTable[U(b, 14) - 1]);
    const int16_t words[2] = {h, h};
    Send(b, words, tacm_vflg_damping);
}

// Indices that feed one filter design share a case, since up_SetIIR takes its frequency, gain and
// Q together. An index above 15 does nothing.
void User(UP_CBlock_s* b, int index) {
    switch (index) {
        case 0:
            Speed(b);
            break;
        case 1:
        case 3:
            DepthAndOffset(b);
            break;
        case 2:
            Wave(b);
            break;
        case 4:
            Feedback(b);
            break;
        case 5:
        case 6:
            FirstOrder(b, 1, 2, U(b, 5), U(b, 6), tacm_vflg_eq0, tacm_vflg_eq3);
            break;
        case 7:
        case 8:
            FirstOrder(b, 4, 3, U(b, 7), U(b, 8), tacm_vflg_eq2, tacm_vflg_eq5);
            break;
        case 9:
            DryWet(b);
            break;
        case 10:
        case 11:
        case 12:
            Peak(b);
            break;
        case 13:
            RightPhase(b);
            break;
        case 14:
            Damping(b);
            break;
        case 15:
            Feel(b);
            break;
        default:
            break;
    }
}

void Setup(UP_CBlock_s* b) {
    b->hold = 1;
    uint32_t curve = kSharedCurve;
    // With variant 1 nothing is loaded and the readers are pointed at kSharedCurve. Otherwise the
    // load is bracketed by SendHalt 1 and 0, and the curve starts at the block's own tableBase.
    if (b->variant != 1) {
        b->SendHalt(b, 1);
        b->SendBlockTbl(b, b->tableBase, 2144, flang_table);
        b->SendHalt(b, 0);
        curve = b->tableBase;
    }
    b->SendBlockIpr(b, 48);
    const uint32_t positions[4] = {curve, curve, curve, curve};
    // Replaces the 12100 that tc_vflg_adrs gives these four slots, as tableBase is known only at
    // run time.
    b->SendAdrs(b, 4, positions, tadm_vflg_curve);
    // The fixed filter after the all-pass in the delay path.
    FirstOrder(b, 0, 1, 10, 60, tacm_vflg_eq6, tacm_vflg_eq7);
    // Eight indices cover the sixteen parameters: 1 also sends 3 and 15, 2 sends 0, 4 sends 9, 5
    // sends 6, 7 sends 8, and 10 sends 11 and 12. A parameter given a routine of its own must be
    // added here.
    for (const int i : {1, 2, 4, 5, 7, 10, 13, 14}) {
        User(b, i);
    }
    DryWet(b);
    b->hold = 0;
}

}  // namespace

void u5m_VFlgGetConstPrm(UP_CBlock_s* /*block*/, UP_ConstPrm* out) {
    up_MakeConstPrm(out, sizeof(tc_vflg_coef), tc_vflg_coef, sizeof(tc_vflg_adrs), tc_vflg_adrs, 0, nullptr,
                    0, nullptr);
}

void u5m_VFlgPrmInfo(UP_CBlock_s* /*block*/, int which, UP_PrmInfo_s* out) {
    if (which == 0) {
        out->count = 16;
        out->ids = tUsrPrmID;
    } else if (which == 1) {
        out->count = 1;
        out->ids = tUsrHidPrmID;
    } else {
        out->count = 0;
        out->ids = nullptr;
    }
}

// An unknown query or an index out of range answers 0.
uint16_t u5m_VFlgVarPrmInfo(UP_CBlock_s* block, int what, int index) {
    switch (what) {
        case UP_PRM_USER_MAX:
        case UP_PRM_USER_MIN:
            return index >= 0 && index < 16 ? UserLimit(block, index, what == UP_PRM_USER_MAX ? 1 : 0)
                                            : uint16_t{0};
        case UP_PRM_HIDDEN_MAX:
        case UP_PRM_HIDDEN_MIN:
            return index == 0 ? tUsrHidPrmLimit[0][what == UP_PRM_HIDDEN_MAX ? 1 : 0] : uint16_t{0};
        default:
            return 0;
    }
}

uint16_t u5m_VFlgTypInfo(UP_CBlock_s* /*block*/, int what) {
    return what == 0 ? uint16_t{0x6800} : uint16_t{0};
}

// Mode and index are cut to their low byte, and a local type other than 0 is ignored.
void u5m_VFlg(UP_CBlock_s* block, int mode, int index) {
    if (block->localType == 0) {
        u5m_VFlanger(block, mode & 0xFF, index & 0xFF);
    }
}

void u5m_VFlanger(UP_CBlock_s* b, int mode, int index) {
    if (mode == UP_ENTRY_SETUP) {
        Setup(b);
    } else if (mode == UP_ENTRY_USER) {
        User(b, index);
    } else if (mode == UP_ENTRY_HIDDEN && index == 0) {
        // The hidden parameter is the wet gain code, which DryWet alone reads.
        DryWet(b);
    }
}

const UP_EffectList u5m_VFlgList = {1,        u5m_VFlgGetConstPrm, u5m_VFlgVarPrmInfo, u5m_VFlg,
                                    tmm_vflg, u5m_VFlgPrmInfo,     u5m_VFlgTypInfo,    u5m_VFlg_input_step};
