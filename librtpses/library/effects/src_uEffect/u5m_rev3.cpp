/*
 * Computes the coefficient words and delay addresses of a twelve-type reverb and sends them
 * through the block's own send functions. The entry picks the reverb or the room-simulation
 * routine by local type, and both first offer a changed parameter to the handlers they share, then
 * rerun the group of words that depends on it. A setup call replays a short list of parameters
 * through the same routine, so setup and later edits take one path. Line starts are recomputed
 * from type and rate whenever they are needed; everything else is read from the block, and the
 * family record selects the design functions.
 */
#include "u5m_rev3.h"

#include "u5m_rev_routines.h"

#include <up_cnv.h>
#include <up_filter_design.h>
#include <up_rev.h>

#include <algorithm>
#include <cmath>

const uint8_t u5m_Rev3_tm[1152] = {};
const uint16_t u5m_Rev3_input_step[8] = {0, 1, 0, 0, 0, 0, 0, 0};
const uint8_t tCnvAdrsOfsTblSel[12] = {0, 0, 1, 1, 1, 2, 2, 3, 4, 5, 6, 7};
// Reverb types share sets: 0 and 1 use set 0, 2 to 4 use set 1, 5 and 6 use set 2, and 7 uses set
// 3. The room simulations have sets 8 to 11, one each.
const uint8_t tCnvRev3TypToRev3FixPrm[12] = {0, 0, 1, 1, 1, 2, 2, 3, 8, 9, 10, 11};
const uint16_t tAdrsOfsTbl[8][6] = {
    {0, 5288, 9859, 13780, 17076, 19971},  {0, 2184, 4830, 7064, 8974, 10632},
    {0, 6541, 10150, 13543, 16765, 19650}, {0, 2621, 4702, 6359, 7566, 8647},
    {0, 2184, 3492, 6082, 9954, 13787},    {0, 2184, 3492, 6082, 9954, 15415},
    {0, 2184, 3492, 6082, 9954, 12326},    {0, 2184, 3492, 6082, 9954, 13787},
};

namespace {

using u5m_rev::Family;

// The register numbers both reverb families send to.
constexpr uint16_t tacm_rev_hsf[12] = {22, 23, 24, 28, 29, 30, 36, 37, 38, 49, 50, 51};
// Three registers per comb, sliced by 3 * k, so comb 1 takes 32, 31, 33. The first of each triple
// receives the b0 word, which is why the numbers are not ascending.
constexpr uint16_t tacm_rev_lsf[12] = {26, 25, 27, 32, 31, 33, 40, 39, 41, 53, 52, 54};
constexpr uint16_t tacm_rev_cig[4] = {34, 42, 55, 92};
constexpr uint16_t tacm_rev_apf[24] = {15, 17, 14, 16, 19, 21, 18, 20, 66, 68, 67, 69,
                                       72, 74, 73, 75, 78, 80, 79, 81, 84, 86, 85, 87};
constexpr uint16_t tacm_rev_f0[3] = {5, 4, 6};
constexpr uint16_t tacm_rev_f1[3] = {8, 7, 9};
constexpr uint16_t tacm_rev_f2[3] = {12, 11, 13};
constexpr uint16_t tacm_rev_erg[2] = {44, 60};
constexpr uint16_t tacm_rev_col[4] = {45, 46, 47, 48};
constexpr uint16_t tacm_rev_cor[4] = {61, 62, 63, 64};
constexpr uint16_t tacm_rev_dywt[4] = {76, 77, 88, 89};
constexpr uint16_t tacm_rev_fbg[1] = {90};
// Element k of this table and of the next three belongs to comb k; reordering one table alone
// would mix the addresses of different combs.
constexpr uint16_t tadm_rev_cwa[4] = {36, 45, 66, 93};
constexpr uint16_t tadm_rev_clp[4] = {9, 12, 15, 42};
constexpr uint16_t tadm_rev_ctl[4] = {27, 30, 33, 39};
constexpr uint16_t tadm_rev_ctr[4] = {51, 54, 57, 60};
constexpr uint16_t tadm_rev_apwa[6] = {18, 21, 72, 78, 84, 87};
constexpr uint16_t tadm_rev_apra[6] = {3, 6, 63, 69, 75, 81};
constexpr uint16_t tadm_rev_er[4] = {90, 24, 48, 0};

constexpr UP_CoefInit tc_coef0[11] = {{0, 8192},   {1, 8192},   {94, 8192},  {95, 8192},
                                      {2, 8192},   {3, 8192},   {10, 19456}, {35, 32767},
                                      {43, 32767}, {56, 32767}, {93, 32767}};

// Row 0 serves the reverbs and row 1 the room simulations. They differ only at indices 5 to 8,
// where the rooms have their dimensions.
constexpr uint16_t kUserIds[2][16] = {
    {1, 2, 4, 6, 7, 163, 163, 163, 163, 8, 9, 10, 11, 12, 13, 163},
    {1, 2, 4, 6, 7, 16, 17, 18, 19, 8, 9, 10, 11, 12, 13, 163},
};
constexpr uint16_t kHiddenIds[7] = {251, 163, 253, 254, 163, 163, 163};
constexpr uint16_t kTypeIds[12] = {256, 257, 512, 513, 514, 768, 769, 1024, 4096, 4352, 4608, 4864};

// User ranges {min, max} by index; the room simulations (local types 8-11) add their dimensions U5-U8.
constexpr uint16_t kUser[16][2] = {{0, 69}, {0, 10},  {0, 63}, {0, 52}, {34, 60}, {0, 0},  {0, 0},   {0, 0},
                                   {0, 0},  {1, 127}, {0, 63}, {0, 4},  {1, 127}, {1, 10}, {1, 127}, {0, 0}};
// Layout repeats these four numbers when it reserves the comb lines. Raise one here without the
// other and a line at full dimension runs into its neighbour.
constexpr uint16_t kRoomDimensionMax[4] = {37, 73, 104, 30};
constexpr uint16_t kHidden[7][2] = {{52, 76}, {0, 0}, {4, 40}, {52, 76}, {0, 0}, {0, 0}, {0, 0}};

// The last field is a size in bytes, not a count of entries.
const Family kRev3 = {true, kHiddenIds, kHidden, kTypeIds, tc_coef0, sizeof(tc_coef0)};

// Unscoped, so the names serve directly as array indices and in sums such as U5 + k.
enum User : int { U0 = 0, U1, U2, U3, U4, U5, U6, U7, U8, U9, U10, U11, U12, U13, U14 };

int LocalType(const UP_CBlock_s* b) {
    return b->localType;
}

// A local type above 11 takes the entry of type 11, which keeps the index inside the table.
int FixedSet(const UP_CBlock_s* b) {
    return tCnvRev3TypToRev3FixPrm[std::min(LocalType(b), 11)];
}

// Returns the stored value with no limit check. Callers index tables with it, so the block must
// already hold it within the range VarPrmInfo reports.
int U(const UP_CBlock_s* b, int i) {
    return b->uprm[i];
}

int H(const UP_CBlock_s* b, int i) {
    return b->hprm[i];
}

// The register table alone sets how many words go out, so the word array may be longer but must
// hold at least N.
template <size_t N>
void Coef(UP_CBlock_s* b, const int16_t* words, const uint16_t (&regs)[N]) {
    b->SendCoef(b, static_cast<int>(N), words, regs);
}

template <size_t N>
void Adrs(UP_CBlock_s* b, const uint32_t* values, const uint16_t (&regs)[N]) {
    b->SendAdrs(b, static_cast<int>(N), values, regs);
}

int16_t Saturate(int v) {
    return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

// The design works in a five-word buffer, but only w[0] to w[2] are sent because the register list
// has three entries.
void SendFilter(UP_CBlock_s* b, int kind, int fi, const uint16_t (&regs)[3]) {
    int16_t w[5] = {};
    up_SetIIR(b->sampleRate, 1, 1, 1, kind, fi, 64, 0, w);
    Coef(b, w, regs);
}

void Shelf(UP_CBlock_s* b) {
    int16_t w[5] = {};
    up_SetIIR(b->sampleRate, 1, 2, 2, 2, H(b, 2), H(b, 3), 0, w);
    Coef(b, w, tacm_rev_f2);
}

void DryWet(const Family& f, UP_CBlock_s* b) {
    // Dry and wet use complementary indices: a U9 of 100 reads wet at 100 and dry at 28. Block
    // mode 1 forces 127, which leaves dry at index 1.
    const int w = b->mode == 1 ? 127 : std::min(U(b, U9), 127);
    const int16_t dry = up_GetWetCoe(1, 128 - w, 64, 2);
    // The reverb-3 family returns its wet signal twice as loud. Above +6 dB of wet level the doubled word
    // would not fit: it holds the largest gain instead.
    const int wet = up_GetWetCoe(1, w, static_cast<uint16_t>(H(b, 0)), 2);
    // Dry goes to registers 76 and 88, wet to 77 and 89. The doubling is done in int, so 20000
    // becomes 40000 and is then held at 32767 instead of wrapping negative.
    const int16_t words[4] = {dry, Saturate(f.rev3 ? 2 * wet : wet), dry, Saturate(f.rev3 ? 2 * wet : wet)};
    Coef(b, words, tacm_rev_dywt);
}

void Feedback(UP_CBlock_s* b) {
    const int16_t w = up_CalFb(b->config == 1 ? 516 : 500, static_cast<int16_t>(U(b, U14)));
    Coef(b, &w, tacm_rev_fbg);
}

/** The all-passes; the reverb-3 room simulations use fixed set 1's, the second family's each type's own. */
void AllPasses(const Family& f, UP_CBlock_s* b) {
    UP_RevOut apf;
    if (f.rev3) {
        up_SetApf3(U(b, U11), U(b, U1), LocalType(b) >= 8 ? 1 : FixedSet(b), 6, 0, b->sampleRate, &apf);
    } else {
        // Only this design takes U0, so in the second family a new reverb time also changes the
        // all-passes.
        up_SetApf(U(b, U11), U(b, U1), U(b, U0), FixedSet(b), 6, 0, b->sampleRate, &apf);
    }
    Coef(b, apf.word, tacm_rev_apf);
    Adrs(b, apf.adrs + 16, tadm_rev_apwa);
    Adrs(b, apf.adrs + 24, tadm_rev_apra);
}

/** The reverb types' comb gains; the second family's combs have a low shelf too, and the all-pass gains
 * follow the reverb time, so they are resent with the combs. */
void CombGains(const Family& f, UP_CBlock_s* b) {
    if (f.rev3) {
        int16_t w[24] = {};
        // The 24-word buffer holds the high-shelf triples from 0 and the four comb gains from 18.
        // U0 does not enter this family's all-pass design, so nothing else has to be resent.
        up_SetCombg3(U(b, U0), U(b, U13), 4, FixedSet(b), b->sampleRate, w);
        Coef(b, w, tacm_rev_hsf);
        Coef(b, w + 18, tacm_rev_cig);
        return;
    }
    int16_t w[72] = {};
    // The block variant byte (its `config`, 0 in every block the engine builds) picks the comb tables.
    auto* design = b->config == 1 ? up_SetCombg : up_SetCombg_Quenby;
    // Here the groups start at 0, 15 and 30; the offsets belong to this design function and differ
    // from those of the reverb-3 one.
    design(U(b, U0), U(b, U13), H(b, 4), 4, FixedSet(b), b->sampleRate, w);
    Coef(b, w, tacm_rev_hsf);
    Coef(b, w + 15, tacm_rev_lsf);
    Coef(b, w + 30, tacm_rev_cig);
    AllPasses(f, b);
}

/** Early and comb tap levels, then the pre-delay's write and taps behind `base`. */
void EarlyAndPreDelay(UP_CBlock_s* b, uint32_t base) {
    const uint32_t r = b->sampleRate;
    UP_RevOut er;
    up_SetRevEr(U(b, U2), U(b, U10), U(b, U1), FixedSet(b), 1, 0, 65535, r, &er);
    // One balance value drives both sides in opposite directions: at 100 the comb taps read the
    // level table at 100 and the early reflections at 28.
    const int bal = U(b, U12);
    const float e =
        static_cast<float>(er.word[0]) * static_cast<float>(up_tWet2[128 - bal]) * (1.0f / 32768.0f);
    // The fraction is dropped before doubling, so 1000.7 gives 2000 and not 2001. Saturation then
    // covers products above 16383.
    const auto erg = Saturate(2 * static_cast<int>(std::trunc(e)));
    const int16_t ergs[2] = {erg, erg};
    Coef(b, ergs, tacm_rev_erg);
    const int16_t t = up_tWet2[bal];
    const int16_t taps[4] = {t, t, t, t};
    Coef(b, taps, tacm_rev_col);
    Coef(b, taps, tacm_rev_cor);

    const uint32_t a1 = base + up_CalDly10(r, up_tDly200[U(b, U2)]);
    // This tap and the next both count from a1, not from each other, so a change of U2 shifts all
    // three taps by the same distance.
    const uint32_t a2 = a1 + up_CalDly100(r, up_tRevDif[U(b, U1)]);
    const uint32_t a3 = a1 + up_CalDly10(r, up_tDly200[U(b, U10)]);
    const uint32_t adrs[4] = {base, a1, a2, a3};
    Adrs(b, adrs, tadm_rev_er);
}

/** The reverb types' four comb lines from `base`: the second family's design places two groups, the
 * kernel runs the first. */
void CombLines(const Family& f, int dif, int fixedSet, uint32_t base, uint32_t rate, UP_RevOut* comb) {
    if (f.rev3) {
        up_SetCombd3(dif, 4, fixedSet, base, rate, comb);
    } else {
        up_SetCombd(dif, 4, fixedSet, base, rate, comb);
    }
}

void Lines(const Family& f, UP_CBlock_s* b) {
    uint32_t bases[6];
    // The bases depend on type and rate alone. A new diffusion value moves taps inside their
    // lines, while the pre-delay keeps its place.
    u5m_rev::Layout(f, LocalType(b), b->sampleRate, bases);
    UP_RevOut comb;
    CombLines(f, U(b, U1), FixedSet(b), bases[1], b->sampleRate, &comb);
    // The design returns its address lists ten entries apart, and four combs use the first four
    // entries of each.
    Adrs(b, comb.adrs, tadm_rev_cwa);
    Adrs(b, comb.adrs + 10, tadm_rev_clp);
    Adrs(b, comb.adrs + 20, tadm_rev_ctl);
    Adrs(b, comb.adrs + 30, tadm_rev_ctr);
    AllPasses(f, b);
    EarlyAndPreDelay(b, bases[5]);
}

/** The parameters mode 0 runs, user first: every handler is reached once at least. */
void Setup(const Family& f, UP_CBlock_s* b, void (*entry)(const Family&, UP_CBlock_s*, int, int)) {
    // The caller lowers hold again, not this function, because Reverb still has words to send
    // after the replay.
    b->hold = 1;
    // Six indices are enough because handlers send whole groups: U0 also covers U13 and, in the
    // rooms, U5 to U8; U1 also covers U2, U10, U11 and U12. H2 below brings in H3 the same way.
    for (int i : {U0, U1, U3, U4, U9, U14}) {
        entry(f, b, UP_ENTRY_USER, i);
    }
    entry(f, b, UP_ENTRY_HIDDEN, 0);
    entry(f, b, UP_ENTRY_HIDDEN, 2);
}

bool Common(const Family& f, UP_CBlock_s* b, int index) {
    switch (index) {
        case U3:
            SendFilter(b, 1, U(b, U3), tacm_rev_f0);
            return true;
        case U4:
            SendFilter(b, 0, U(b, U4), tacm_rev_f1);
            return true;
        case U9:
            DryWet(f, b);
            return true;
        case U14:
            Feedback(b);
            return true;
        default:
            return false;
    }
}

/** Runs the hidden and user handlers both routines share; true when a user parameter is left to the
 * caller. The second family's H4 is left to the caller too, which reruns its gain group. */
bool LeftToRoutine(const Family& f, UP_CBlock_s* b, int mode, int index) {
    if (mode == UP_ENTRY_HIDDEN) {
        // Frequency and gain belong to one filter, so a change of either designs and sends the
        // whole shelf again.
        if (index == 2 || index == 3) {
            Shelf(b);
        } else if (index == 0) {
            DryWet(f, b);
        }
        return false;
    }
    // The mode is tested first, so an unknown mode neither runs a shared handler nor reaches the
    // caller's switch.
    return mode == UP_ENTRY_USER && !Common(f, b, index);
}

// Callers must ask this before LeftToRoutine, which answers false for every hidden parameter and
// would drop the change.
bool LowRatioChanged(const Family& f, int mode, int index) {
    return !f.rev3 && mode == UP_ENTRY_HIDDEN && index == 4;
}

// Room simulation: comb k's dimension index and time scale.
int Dimension(const UP_CBlock_s* b, int k) {
    if (k < 3) {
        return U(b, U5 + k);
    }
    const int t = LocalType(b);
    // Comb 3 has no parameter of its own: it lengthens the dimension of comb 2 in type 9, of comb
    // 0 in type 10 and of comb 1 otherwise. With U7 at 104 and U8 at 30, type 9 gets 134, the
    // length Layout reserves.
    const int base = t == 9 ? U(b, U7) : t == 10 ? U(b, U5) : U(b, U6);
    return std::min(base + U(b, U8), 199);
}

int TimeScale(const UP_CBlock_s* b, int k) {
    const int t = LocalType(b);
    // Valid for local types 8 to 11 only; a smaller type would index before the table.
    const uint16_t* row = up_tRsimFixprm[t - 8];
    if (k < 3) {
        return row[3 + k];
    }
    // Comb 3 takes the column of the comb whose dimension it extends, so this choice must agree
    // with the one in Dimension.
    return row[t == 9 ? 5 : t == 10 ? 3 : 4];
}

void RsimCombs(const Family& f, UP_CBlock_s* b) {
    uint32_t bases[6];
    u5m_rev::Layout(f, LocalType(b), b->sampleRate, bases);
    // The reverb-3 family leaves the low band flat; the second family's H4 sets its ratio.
    const int lowRatio = f.rev3 ? 10 : H(b, 4);
    for (int k = 0; k < 4; ++k) {
        const int d = Dimension(b, k);
        int16_t w[16] = {};
        // Designed for a single comb, the result has its high shelf at 0, its low shelf at 6 and
        // its gain at 12. Gains and addresses are both renewed because each depends on the
        // dimension.
        up_SetRsimCombg(U(b, U0), d, U(b, U8), U(b, U13), lowRatio, 1, TimeScale(b, k), b->sampleRate, w);
        const uint16_t hsf[3] = {tacm_rev_hsf[3 * k], tacm_rev_hsf[3 * k + 1], tacm_rev_hsf[3 * k + 2]};
        const uint16_t lsf[3] = {tacm_rev_lsf[3 * k], tacm_rev_lsf[3 * k + 1], tacm_rev_lsf[3 * k + 2]};
        const uint16_t cig[1] = {tacm_rev_cig[k]};
        Coef(b, w, hsf);
        Coef(b, w + 6, lsf);
        Coef(b, w + 12, cig);
        uint32_t a[16] = {};
        up_SetRsimCombd(U(b, U1), k, d, U(b, U8), 1, bases[1 + k], b->sampleRate, a);
        const uint16_t regs[4] = {tadm_rev_cwa[k], tadm_rev_clp[k], tadm_rev_ctl[k], tadm_rev_ctr[k]};
        // With one comb per call the four address kinds lie four entries apart, and the first
        // entry of each belongs to this comb.
        const uint32_t values[4] = {a[0], a[4], a[8], a[12]};
        Adrs(b, values, regs);
    }
}

void Reverb3Entry(const Family& f, UP_CBlock_s* b, int mode, int index) {
    u5m_rev::Reverb(f, b, mode, index);
}

void RsimEntry(const Family& f, UP_CBlock_s* b, int mode, int index) {
    u5m_rev::Rsim(f, b, mode, index);
}

}  // namespace

namespace u5m_rev {

void Layout(const Family& f, int localType, uint32_t rate, uint32_t* bases) {
    const int t = std::clamp(localType, 0, 11);
    const int fs = tCnvRev3TypToRev3FixPrm[t];
    UP_RevOut apf;
    // Diffusion 10 gives the all-passes their longest total, diffusion 0 the combs their longest taps.
    if (f.rev3) {
        up_SetApf3(4, 10, t >= 8 ? 1 : fs, 6, 0, rate, &apf);
    } else {
        up_SetApf(4, 10, 0, fs, 6, 0, rate, &apf);
    }
    bases[0] = 0;
    // One past the last address of the sixth all-pass, the first free word for the combs.
    uint32_t w = apf.adrs[24 + 5] + 1;
    if (t < 8) {
        bases[1] = w;
        UP_RevOut comb;
        CombLines(f, 0, fs, w, rate, &comb);
        for (int k = 0; k < 4; ++k) {
            // Each of the three tap lists may hold the furthest address, so all are compared
            // before the pre-delay is placed behind them.
            w = std::max(w, std::max({comb.adrs[10 + k], comb.adrs[20 + k], comb.adrs[30 + k]}) + 1);
        }
        bases[2] = comb.adrs[1];
        bases[3] = comb.adrs[2];
        bases[4] = comb.adrs[3];
        bases[5] = w;
        return;
    }
    // Only this length differs between the rooms: 134 for type 9, 67 for type 10 and 103 for types
    // 8 and 11. Their rows in tAdrsOfsTbl accordingly differ in the last column alone: 15415,
    // 12326 and 13787.
    const int comb3 = t == 9 ? 104 + 30 : t == 10 ? 37 + 30 : 73 + 30;
    const int dims[4] = {37, 73, 104, comb3};
    for (int k = 0; k < 4; ++k) {
        bases[1 + k] = w;
        // A delay of n needs n + 1 addresses, since the write position takes one too.
        w += up_CalDly100(rate, up_tRsimDly[dims[k]]) + 1;
    }
    bases[5] = w;
}

void GetConstPrm(const Family& f, UP_ConstPrm* out) {
    up_MakeConstPrm(out, f.coef0Bytes, f.coef0, 0, nullptr, 0, nullptr, 0, nullptr);
}

const uint16_t* PrmInfo(const Family& f, UP_CBlock_s* block, int which, int* count) {
    if (which == 0) {
        *count = 16;
        return kUserIds[LocalType(block) >= 8 ? 1 : 0];
    }
    if (which == 1) {
        *count = 7;
        return f.hiddenIds;
    }
    // The count is left untouched here, so callers must test the pointer before they use it.
    return nullptr;
}

uint16_t VarPrmInfo(const Family& f, UP_CBlock_s* block, int which, int index) {
    const int row = LocalType(block) >= 8 ? 1 : 0;
    const bool max = which == UP_PRM_USER_MAX || which == UP_PRM_HIDDEN_MAX;
    if ((which == UP_PRM_USER_MAX || which == UP_PRM_USER_MIN) && index >= 0 && index <= 15) {
        // Only the maxima need an override, because the minima of indices 5 to 8 are 0 in either
        // row. For type 9, index 6 gives 73; for a reverb type it gives 0.
        if (row == 1 && max && index >= 5 && index <= 8) {
            return kRoomDimensionMax[index - 5];
        }
        return kUser[index][max ? 1 : 0];
    }
    if ((which == UP_PRM_HIDDEN_MAX || which == UP_PRM_HIDDEN_MIN) && index >= 0 && index <= 6) {
        return f.hidden[index][max ? 1 : 0];
    }
    return 0;
}

uint16_t TypInfo(const Family& f, UP_CBlock_s* block, int which) {
    if (which != 0 || LocalType(block) > 11) {
        return 0;
    }
    return f.typeIds[LocalType(block)];
}

void Reverb(const Family& f, UP_CBlock_s* b, int mode, int index) {
    if (mode == UP_ENTRY_SETUP) {
        Setup(f, b, Reverb3Entry);
        if (f.rev3) {
            // The stage-2 sections stay flat (b0 = 1) in the reverb-3 types; the second family's comb
            // gains send their low shelves themselves.
            const int16_t flat[12] = {16384, 0, 0, 16384, 0, 0, 16384, 0, 0, 16384, 0, 0};
            // Sent at setup only, since no later reverb handler of this family writes these
            // registers.
            Coef(b, flat, tacm_rev_lsf);
        }
        b->hold = 0;
        return;
    }
    if (LowRatioChanged(f, mode, index)) {
        CombGains(f, b);
        return;
    }
    if (!LeftToRoutine(f, b, mode, index)) {
        return;
    }
    switch (index) {
        case U11:
            // U11 shapes the all-passes. Lines resends them for reverb-3; in the second family
            // CombGains does so as its last step.
            if (f.rev3) {
                Lines(f, b);
            } else {
                CombGains(f, b);
            }
            break;
        // These change gains and move no comb address, so the lines stay as they are.
        case U0:
        case U13:
            CombGains(f, b);
            break;
        case U1:
        case U2:
        case U10:
        case U12:
            Lines(f, b);
            break;
        default:
            break;
    }
}

void Rsim(const Family& f, UP_CBlock_s* b, int mode, int index) {
    if (mode == UP_ENTRY_SETUP) {
        Setup(f, b, RsimEntry);
        b->hold = 0;
        return;
    }
    if (LowRatioChanged(f, mode, index)) {
        RsimCombs(f, b);
        AllPasses(f, b);
        return;
    }
    if (!LeftToRoutine(f, b, mode, index)) {
        return;
    }
    uint32_t bases[6];
    switch (index) {
        case U0:
        case U5:
        case U6:
        case U7:
        case U8:
        case U11:
        case U13:
            // One call renews comb gains and addresses together. The all-passes follow because U11
            // feeds them, and U0 does too in the second family.
            RsimCombs(f, b);
            AllPasses(f, b);
            break;
        case U1:
        case U2:
        case U10:
        case U12:
            RsimCombs(f, b);
            AllPasses(f, b);
            // Needed for bases[5] alone, the start of the pre-delay; RsimCombs works out its own
            // copy of the layout.
            Layout(f, LocalType(b), b->sampleRate, bases);
            EarlyAndPreDelay(b, bases[5]);
            break;
        default:
            break;
    }
}

}  // namespace u5m_rev

void u5m_Rev3Layout(int localType, uint32_t rate, uint32_t* bases) {
    u5m_rev::Layout(kRev3, localType, rate, bases);
}

void u5m_Rev3GetConstPrm(UP_CBlock_s* /*block*/, UP_ConstPrm* out) {
    u5m_rev::GetConstPrm(kRev3, out);
}

const uint16_t* u5m_Rev3PrmInfo(UP_CBlock_s* block, int which, int* count) {
    return u5m_rev::PrmInfo(kRev3, block, which, count);
}

uint16_t u5m_Rev3VarPrmInfo(UP_CBlock_s* block, int which, int index) {
    return u5m_rev::VarPrmInfo(kRev3, block, which, index);
}

uint16_t u5m_Rev3TypInfo(UP_CBlock_s* block, int which) {
    return u5m_rev::TypInfo(kRev3, block, which);
}

void u5m_Rev3(UP_CBlock_s* block, int mode, int index) {
    const int t = LocalType(block);
    // Local types above 11 match neither branch, and nothing is sent.
    if (t <= 7) {
        u5m_Reverb3(block, mode, index);
    } else if (t <= 11) {
        u5m_Rsim3(block, mode, index);
    }
}

void u5m_Reverb3(UP_CBlock_s* b, int mode, int index) {
    u5m_rev::Reverb(kRev3, b, mode, index);
}

void u5m_Rsim3(UP_CBlock_s* b, int mode, int index) {
    u5m_rev::Rsim(kRev3, b, mode, index);
}

const UP_EffectList u5m_Rev3List = {12, u5m_Rev3GetConstPrm, u5m_Rev3VarPrmInfo, u5m_Rev3};
