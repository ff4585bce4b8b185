/*
 * Turns a block's sixteen user and two hidden parameters into the coefficient, LFO and address
 * words of one signal layout, which eight local types share: pitch changers, detuners, equalizers
 * and a centre canceller. Calls arrive through u5m_PchList; u5m_Pch picks the routine by local
 * type, and that routine either sends a full setup between raising and dropping `hold`, or resends
 * just what one changed parameter affects. Settings are read through U and H, which clamp them, so
 * table lookups stay in range. Pitch types pair an LFO rate with a depth word drawn from matching
 * tables, so a pitch change must refresh both.
 */
#include "u5m_pch.h"

#include <up_cnv.h>
#include <up_family_tables.h>
#include <up_filter_design.h>

#include <algorithm>
#include <cmath>

// Rate codes by coarse pitch, indexed p - 40, so entry 24 is the unshifted pitch (p = 64). The
// codes fall toward that entry, which makes the ramp longest where the shift is smallest: entry 0
// lasts 1638.4 frames, entry 24 lasts 65536.
const uint16_t up_tPcFq[49] = {528, 528, 520, 520, 520, 520, 520, 512, 512, 504, 504, 496, 488,
                               480, 480, 472, 464, 456, 440, 424, 408, 384, 344, 288, 192, 288,
                               360, 400, 432, 456, 472, 488, 504, 520, 528, 544, 552, 568, 576,
                               584, 592, 600, 608, 616, 624, 632, 640, 648, 656};
const uint16_t up_tPcFq1[49] = {512, 518, 538, 532, 508, 496, 496, 496, 492, 484, 512, 476, 512,
                                472, 460, 472, 456, 428, 414, 400, 386, 358, 336, 264, 128, 272,
                                340, 400, 422, 438, 452, 488, 500, 524, 518, 520, 576, 544, 548,
                                582, 586, 584, 590, 592, 602, 614, 630, 624, 640};
// Depths for local type 0 when only the fine value is off centre. The index is the distance of f
// from 64, so 51 entries cover f from 14 to 114; u5m_CalPitch supplies the sign.
const int16_t up_tPcFine1[51] = {0,    144,  224,  296,  368,  448,  528,  600,  672,  728,  760,  792,  600,
                                 672,  728,  760,  792,  824,  856,  888,  920,  952,  984,  1016, 1048, 1152,
                                 1344, 1376, 1408, 1440, 1472, 1504, 1536, 1568, 1600, 1632, 1664, 1696, 1728,
                                 1760, 1792, 1824, 1856, 1888, 1920, 1952, 1976, 1992, 2008, 2024, 2040};
const uint8_t up_tVcanLow[27] = {0,  2,  4,  6,  8,  10, 12, 13, 14, 15, 16, 18, 20, 22,
                                 24, 26, 28, 30, 32, 34, 36, 38, 40, 42, 44, 46, 48};

namespace {

/** The LFO's phase step per frame (of 2^28) at 44.1 kHz for rate code c. */
double LfoStep(uint16_t c) {
    // Codes below 128 are linear. From 128 up, the low six bits with an implied 64 are a mantissa
    // and the higher bits a shift, and the two ranges join: 127 gives 2032, 128 gives 64 << 5 =
    // 2048. Code 528 gives 80 << 11 = 163840.
    if (c < 128) {
        return 16.0 * c;
    }
    return static_cast<double>(((c & 63u) | 64u) << ((c >> 6) + 3));
}

// Frequency ratio of table entry i, with entry 24 as unity: entry 12 gives 0.5, entry 36 gives 2,
// entry 48 gives 4.
double Semitones(int i) {
    return std::exp2((i - 24) / 12.0);
}

}  // namespace

// Ramp period T in frames for each coarse pitch. These computed tables may be filled during
// start-up rather than at compile time, so an initializer in another source file must not rely on
// them.
const std::array<float, 49> up_tPcTp = [] {
    std::array<float, 49> t{};
    for (size_t i = 0; i < t.size(); ++i) {
        t[i] = static_cast<float>(0x1p28 / LfoStep(up_tPcFq[i]));
    }
    return t;
}();
// Period times (ratio - 1), so adding up_tPcTp gives T x ratio, which is how u5m_CalPitch uses it.
// Entry 0: 1638.4 x (0.25 - 1) = -1228.8.
const std::array<float, 49> up_tPcDp = [] {
    std::array<float, 49> t{};
    for (size_t i = 0; i < t.size(); ++i) {
        t[i] = static_cast<float>(0x1p28 / LfoStep(up_tPcFq[i]) * (Semitones(static_cast<int>(i)) - 1.0));
    }
    return t;
}();
// Fine tuning ratios in steps of one cent, from -50 to +50, with entry 50 equal to 1. The index is
// f - 14, so f = 64 leaves the pitch alone.
const std::array<float, 101> up_tPcFine = [] {
    std::array<float, 101> t{};
    for (size_t k = 0; k < t.size(); ++k) {
        t[k] = static_cast<float>(std::exp2((static_cast<double>(k) - 50.0) / 1200.0));
    }
    return t;
}();
// Ready-made depth words for local type 0, derived from up_tPcFq1, so rate and depth stay matched
// when a code there changes. The sign is that of 1 - ratio: entry 0 is 2048 x 0.75 = 1536, entry
// 48 is 512 x -3 = -1536. The floor after adding 0.5 rounds negative values to the nearest integer
// too, where a bare cast would cut toward zero.
const std::array<int16_t, 49> up_tPcDp1 = [] {
    std::array<int16_t, 49> t{};
    for (size_t i = 0; i < t.size(); ++i) {
        const double w = 0x1p28 / LfoStep(up_tPcFq1[i]) * (1.0 - Semitones(static_cast<int>(i)));
        t[i] = static_cast<int16_t>(std::floor(w + 0.5));
    }
    return t;
}();

namespace {

const uint8_t tmm_pch[1152] = {};
constexpr uint16_t u5m_Pch_input_step[8] = {13, 49, 86, 93, 0, 0, 0, 0};

// Lets words be written as unsigned 16-bit patterns: 40960 becomes -24576. Without it the brace
// initializers below would be rejected as narrowing.
constexpr int16_t W16(int v) {
    return static_cast<int16_t>(static_cast<uint16_t>(v));
}

constexpr UP_CoefInit tc_coef0[14] = {
    {13, 8192},      {49, 8192},       {85, 8192},      {92, 8192},       {10, 32767},
    {46, 32767},     {1, W16(32768)},  {6, W16(32768)}, {37, W16(32768)}, {42, W16(32768)},
    {9, W16(40960)}, {45, W16(40960)}, {7, W16(57344)}, {43, W16(57344)},
};
constexpr UP_CoefInit tc_coef1[2] = {{85, 8192}, {92, 8192}};
// Both LFOs a rising bipolar sawtooth without smoothing: each page a ramp from -1 to 1.
constexpr UP_LfoInit tc_lfo0[2] = {{0, 0, 0xA000}, {1, 0, 0xA000}};

// Filter slot lists. Their order is the order in which up_SetIIR's words are sent, not ascending,
// so it must not be sorted. Each right-hand list is the left-hand one plus 36: 15 and 51, 22 and
// 58, 27 and 63.
constexpr uint16_t tacm_pch_eq00[3] = {15, 14, 16};
constexpr uint16_t tacm_pch_eq30[3] = {51, 50, 52};
constexpr uint16_t tacm_pch_eq01[3] = {18, 17, 19};
constexpr uint16_t tacm_pch_eq31[3] = {54, 53, 55};
constexpr uint16_t tacm_pch_eq1[5] = {22, 20, 21, 23, 24};
constexpr uint16_t tacm_pch_eq4[5] = {58, 56, 57, 59, 60};
constexpr uint16_t tacm_pch_eq2[5] = {27, 25, 26, 28, 29};
constexpr uint16_t tacm_pch_eq5[5] = {63, 61, 62, 64, 65};
constexpr uint16_t tacm_pch_adj[6] = {11, 12, 8, 47, 48, 44};
constexpr uint16_t taam_pch_wra[10] = {75, 6, 9, 12, 15, 81, 42, 45, 48, 51};
// Entries 0 and 1 take the left pitch output to the two sides, entries 2 and 3 the right one.
// Entries 4 to 6 and 7 to 9 are the final mix of each side. SendRun addresses these groups by
// their first entry.
constexpr uint16_t tacm_pch_mix[10] = {80, 88, 81, 87, 82, 83, 84, 89, 90, 91};
constexpr uint16_t tacm_pch_dg[2] = {86, 93};
constexpr uint16_t tacm_pch_ig1[4] = {72, 73, 76, 77};
constexpr uint16_t tacm_pch_ig0[2] = {13, 49};
constexpr uint16_t kSlotDepthL = 0;
constexpr uint16_t kSlotDepthR = 36;
constexpr uint16_t kSlotFbL = 74;
constexpr uint16_t kSlotFbR = 78;

// Maps a local type to its row in the id and limit tables; types 0 and 1 share row 0. A new type
// needs an entry here, in tTypeID and in kRoutines, all in the same order, and a new kLocalTypes.
constexpr uint8_t tUsrPrmLimitTblSel[8] = {0, 0, 1, 2, 3, 4, 5, 6};
constexpr uint16_t tTypeID[8] = {0x5000, 0x5001, 0x5700, 0x4C00, 0x4D00, 0x5500, 0x9900, 0x9901};
constexpr uint16_t kNone = 163;
// kNone marks a parameter the type does not have; the matching entry of tUsrPrmLimit is then {0,
// 0}. The two tables must be edited together.
constexpr uint16_t tUsrPrmID[7][16] = {
    {73, 5, 74, 75, 13, kNone, kNone, kNone, kNone, 8, 76, 44, 77, 45, kNone, kNone},
    {47, 48, 49, kNone, kNone, kNone, kNone, kNone, kNone, 8, 21, 22, 28, 29, kNone, kNone},
    {22, 24, 25, 27, 29, 21, 28, kNone, kNone, 164, kNone, kNone, kNone, kNone, 46, kNone},
    {21, 22, 28, 29, kNone, kNone, kNone, kNone, kNone, 164, kNone, kNone, kNone, kNone, kNone, kNone},
    {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, 164, 79, 80, kNone, kNone, kNone, kNone},
    {527, 74, 529, 531, 528, 75, 530, 532, kNone, 8, 76, 44, 77, 45, kNone, kNone},
    {47, 48, 49, 533, kNone, kNone, kNone, kNone, kNone, 8, 21, 22, 28, 29, kNone, kNone},
};
/** A maximum stored as 65535 is answered as 127. */
constexpr uint16_t kWide = 65535;
// clang-format off
constexpr uint16_t tUsrPrmLimit[7][16][2] = {
    {{40, 88}, {0, kWide}, {14, 114}, {14, 114}, {1, 127}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 127}, {1, 127},
     {0, 127}, {1, 127}, {0, 127}, {0, 0}, {0, 0}},
    {{14, 114}, {0, 127}, {0, 127}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 127}, {4, 40},
     {52, 76}, {28, 58}, {52, 76}, {0, 0}, {0, 0}},
    {{52, 76}, {14, 58}, {52, 76}, {1, 120}, {52, 76}, {8, 40}, {28, 58}, {0, 0}, {0, 0}, {1, 127}, {0, 0},
     {0, 0}, {0, 0}, {0, 0}, {0, 1}, {0, 0}},
    {{4, 40}, {52, 76}, {28, 58}, {52, 76}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 127}, {0, 0},
     {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
    {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 127}, {0, 26},
     {0, 26}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
    {{40, 88}, {14, 114}, {0, kWide}, {1, 127}, {40, 88}, {14, 114}, {0, kWide}, {1, 127}, {0, 0}, {1, 127},
     {1, 127}, {0, 127}, {1, 127}, {0, 127}, {0, 0}, {0, 0}},
    {{14, 114}, {0, 127}, {0, 127}, {0, 63}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 127}, {4, 40},
     {52, 76}, {28, 58}, {52, 76}, {0, 0}, {0, 0}},
};
// clang-format on
constexpr uint16_t tUsrHidPrmID[2] = {251, 250};
constexpr int kHiddenMin = 52;
constexpr int kHiddenMax = 76;

constexpr int kLocalTypes = 8;

// Types past the last one fall back to the last row instead of reading beyond the table, so
// parameter queries still get an answer for them.
int Row(const UP_CBlock_s* b) {
    return tUsrPrmLimitTblSel[std::min<int>(b->localType, kLocalTypes - 1)];
}

uint16_t UserLimit(const UP_CBlock_s* b, int i, int k) {
    const uint16_t v = tUsrPrmLimit[Row(b)][i][k];
    return v == kWide ? uint16_t{127} : v;
}

// Parameters held to their limits: the block clamps them already; a record that does not still never
// reaches past a table.
int U(const UP_CBlock_s* b, int i) {
    // A lookup may rely on these bounds: pitch limits of 40 to 88 keep p - 40 within 49 entries. A
    // parameter with limits {0, 0} reads as 0 whatever the record holds.
    return std::clamp<int>(b->uprm[i], UserLimit(b, i, 0), UserLimit(b, i, 1));
}

int H(const UP_CBlock_s* b, int i) {
    return std::clamp<int>(b->hprm[i], kHiddenMin, kHiddenMax);
}

template <size_t N>
void Send(UP_CBlock_s* b, const int16_t (&words)[N], const uint16_t (&slots)[N]) {
    b->SendCoef(b, static_cast<int>(N), words, slots);
}

void SendOne(UP_CBlock_s* b, int16_t word, uint16_t slot) {
    b->SendCoef(b, 1, &word, &slot);
}

/** A run of `count` words to the slots of `slots` from entry `first`. */
void SendRun(UP_CBlock_s* b, const int16_t* words, const uint16_t* slots, int first, int count) {
    b->SendCoef(b, count, words, slots + first);
}

/** An up_SetIIR section to the slots of the left and (when given) the right stage. */
template <size_t N>
void Stage(UP_CBlock_s* b, int order, int shift, int kind, int code, int gain, int q,
           const uint16_t (&left)[N], const uint16_t (&right)[N], bool both = true) {
    // Room for a second-order section. N comes from the slot list, so a first-order call with a
    // three-slot list sends just the first three words. Order and list length have to agree.
    int16_t w[5] = {};
    up_SetIIR(b->sampleRate, order, shift, shift, kind, code, gain, q, w);
    b->SendCoef(b, static_cast<int>(N), w, left);
    if (both) {
        b->SendCoef(b, static_cast<int>(N), w, right);
    }
}

// Kind codes passed to up_SetIIR. The order is a separate argument: the kHighShelf1 calls use
// order 2 because they fill a five-slot stage.
constexpr int kHighPass1 = 1;
constexpr int kLowPass1 = 0;
constexpr int kLowShelf1 = 2;
constexpr int kHighShelf1 = 3;
constexpr int kLowPass2 = 4;
constexpr int kHighShelf2 = 7;
constexpr int kPeaking = 10;
constexpr int kFlat = 11;

// A stage that a type leaves idle still needs pass-through words, since the signal runs through
// it. The shift of 2 is the one used for this stage everywhere; the tacm_pch_eq2 and tacm_pch_eq5
// stage takes 4 instead.
void FlatStage1(UP_CBlock_s* b) {
    Stage(b, 1, 2, kFlat, 0, 64, 0, tacm_pch_eq01, tacm_pch_eq31);
}

void FlatStage2(UP_CBlock_s* b) {
    Stage(b, 2, 2, kFlat, 0, 64, 0, tacm_pch_eq1, tacm_pch_eq4);
}

/**
 * The depth word as sent: the word at 44.1 kHz scaled by rate / 44100, because the LFO period in frames
 * grows with the rate while the word counts frames per period.
 */
int16_t DepthWord(UP_CBlock_s* b, int p, int f) {
    const int16_t w = u5m_CalPitch(b, p, f);
    // A rate of 0 counts as 44.1 kHz, which avoids scaling the depth to nothing. At 48 kHz a word
    // of 1229 becomes 1229 x 48000 / 44100 = 1337.7, sent as 1338.
    if (b->sampleRate == 44100 || b->sampleRate == 0) {
        return w;
    }
    const double scaled = std::round(w * (static_cast<double>(b->sampleRate) / 44100.0));
    return static_cast<int16_t>(std::clamp(scaled, -32768.0, 32767.0));
}

/** The three crossfade adjustment words of one channel. */
void Adjustment(int p, int f, int fb, int16_t* out) {
    // All three words are zero when there is no shift at all, or when the feedback value lies
    // outside 32 to 96. This is why a feedback change must resend them as well as a pitch change.
    if (fb < 32 || fb > 96 || (p == 64 && f == 64)) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    out[0] = out[1] = 0x3000;
    // The sign follows the direction of the shift: 0xC000 is -16384 for down, 0x4000 is +16384 for
    // up. Coarse pitch decides first and the fine value counts only at p = 64, so p = 63 with f =
    // 114 is still down.
    out[2] = W16(p < 64 || (p == 64 && f < 64) ? 0xC000 : 0x4000);
}

/** The rate register of LFO `lfo` from semitone value `p`; `own` picks local type 0's table. */
void SetRate(UP_CBlock_s* b, int lfo, int p, bool own) {
    // Expects p from 40 to 88. This changes only the block's copy of the register; SendRates has
    // to follow for the new rate to go out.
    const uint16_t c = (own ? up_tPcFq1 : up_tPcFq)[p - 40];
    uint16_t& reg = b->lfo[2 * lfo];
    // Bit 10 of the old register survives and the low ten bits take the rate code; the table
    // codes, at most 656, fit there.
    reg = static_cast<uint16_t>((reg & 0x400u) | (c & 0x3FFu));
}

void SendRates(UP_CBlock_s* b) {
    static constexpr uint16_t kLfos[2] = {0, 1};
    b->SendLfo(b, 1, 2, kLfos);
}

/** The anti-alias low-pass of stage 3: 20 kHz unless raised, one code lower per two semitones up. */
void AntiAlias(UP_CBlock_s* b, int p, bool left, bool right) {
    // Raising the pitch moves the spectrum up, so the cutoff has to drop to keep it from folding
    // back. p = 65 still gives code 60, p = 66 gives 59 and the top value 88 gives 48. Lowered
    // pitch needs no extra margin.
    const int k = p <= 64 ? 60 : 60 - ((p - 64) >> 1);
    int16_t w[5] = {};
    up_SetIIR(b->sampleRate, 2, 4, 4, kLowPass2, k, 64, 7, w);
    if (left) {
        b->SendCoef(b, 5, w, tacm_pch_eq2);
    }
    if (right) {
        b->SendCoef(b, 5, w, tacm_pch_eq5);
    }
}

uint32_t MemHalf(UP_CBlock_s* b) {
    // The right line starts in the upper half of the delay memory; without a size callback 65536
    // stands in for that half.
    return b->GetMemSize != nullptr ? b->GetMemSize(b) / 2 : 65536u;
}

void LeftLine(UP_CBlock_s* b, uint32_t d, uint32_t second) {
    // The first address is the start of the line and the others lie behind it by d + 1, the last
    // two by a further `second`. With d = 1000 and second = 384 they are 0, 1001, 1001, 1385,
    // 1385.
    const uint32_t a[5] = {0, d + 1, d + 1, d + 1 + second, d + 1 + second};
    b->SendAdrs(b, 5, a, taam_pch_wra);
}

void RightLine(UP_CBlock_s* b, uint32_t d, uint32_t second) {
    const uint32_t m = MemHalf(b);
    // The same spacing as the left line, shifted to start at m + 1, so equal d and `second` give
    // both channels the same delays.
    const uint32_t a[5] = {m + 1, d + m + 2, d + m + 2, d + m + 2 + second, d + m + 2 + second};
    b->SendAdrs(b, 5, a, taam_pch_wra + 5);
}

uint32_t Delay400(UP_CBlock_s* b, int v) {
    return up_CalDly10(b->sampleRate, up_tDly400[v]);
}

uint32_t Delay50(UP_CBlock_s* b, int v) {
    return up_CalDly10(b->sampleRate, up_tDly50[v]);
}

int16_t Feedback(UP_CBlock_s* b, int v) {
    return up_CalFb(b->config == 1 ? 516 : 500, v);
}

int DryWetValue(const UP_CBlock_s* b) {
    // In mode 1 the wet value is pinned to 127 and user parameter 9 has no effect. Callers look up
    // the dry share at 128 - v, which is then entry 1.
    return b->mode == 1 ? 127 : U(b, 9);
}

/** Dry/wet and output masters of the pitch types. */
void PitchDryWet(UP_CBlock_s* b) {
    const int v = DryWetValue(b);
    const int16_t d = up_GetWetCoe(0, 128 - v, 64, 2);
    const int16_t dry[2] = {d, d};
    Send(b, dry, tacm_pch_dg);
    // Hidden parameter 0 scales the wet share only; the dry lookup keeps a fixed 64. The direct
    // entries of the mix are zeroed because the dry signal of these types goes through
    // tacm_pch_dg.
    const int16_t w = up_GetWetCoe(0, v, static_cast<uint16_t>(H(b, 0)), 2);
    const int16_t mix[6] = {w, 0, 0, w, 0, 0};
    SendRun(b, mix, tacm_pch_mix, 4, 6);
    b->status = b->mode == 1 ? 1 : 0;
}

/** Pan and level of one pitch output: {to left, to right} of the channel's head sum. */
void PanLevel(UP_CBlock_s* b, bool right) {
    // q runs from 1 to 127, so q and 128 - q both stay inside up_tWet and q = 64 reads the same
    // entry for both sides. Pan and level are multiplied into one pair of words, so a change of
    // either resends both.
    const int q = U(b, right ? 12 : 10);
    const int level = U(b, right ? 13 : 11);
    const auto a = static_cast<int>(static_cast<float>(up_tWet[128 - q]) * up_tVol[level]) >> 1;
    const auto c = static_cast<int>(static_cast<float>(up_tWet[q]) * up_tVol[level]) >> 1;
    const int16_t w[2] = {static_cast<int16_t>(a), static_cast<int16_t>(c)};
    SendRun(b, w, tacm_pch_mix, right ? 2 : 0, 2);
}

void SharedInputs(UP_CBlock_s* b) {
    // Both inputs feed both lines here, so each gain is halved: two equal inputs then add up to
    // the gain SeparateInputs gives a single one.
    const auto g = static_cast<int16_t>(up_GetLvlCoe(static_cast<int16_t>(H(b, 1)), 1) >> 1);
    const int16_t w[4] = {g, g, g, g};
    Send(b, w, tacm_pch_ig1);
}

void SeparateInputs(UP_CBlock_s* b) {
    const int16_t g = up_GetLvlCoe(static_cast<int16_t>(H(b, 1)), 1);
    const int16_t w[4] = {g, 0, g, 0};
    Send(b, w, tacm_pch_ig1);
}

void InputLevels(UP_CBlock_s* b) {
    const int16_t g = up_GetLvlCoe(static_cast<int16_t>(H(b, 1)), 2);
    const int16_t w[2] = {g, g};
    Send(b, w, tacm_pch_ig0);
}

/** Stages 0 to 2 of the pitch types: a 20 Hz high-pass and two flat stages. */
void PitchStages(UP_CBlock_s* b) {
    Stage(b, 1, 2, kHighPass1, 0, 64, 0, tacm_pch_eq00, tacm_pch_eq30);
    FlatStage1(b);
    FlatStage2(b);
}

/** The output-side parameters every pitch type shares (9 to 13). */
void PitchOutputs(UP_CBlock_s* b, int index) {
    if (index == 9) {
        PitchDryWet(b);
    } else if (index == 10 || index == 11) {
        PanLevel(b, false);
    } else if (index == 12 || index == 13) {
        PanLevel(b, true);
    }
}

void PitchHidden(UP_CBlock_s* b, int index) {
    if (index == 0) {
        PitchDryWet(b);
    } else if (index == 1) {
        SharedInputs(b);
    }
}

void PchangeUser(UP_CBlock_s* b, int index) {
    const bool own = b->localType == 0;
    switch (index) {
        case 0:
            // Both channels share one coarse pitch, so both LFOs get the same rate. Depth and
            // crossfade words depend on that pitch too, hence the calls for parameters 2 and 3;
            // leaving them out would pair the new rate with the old depth.
            SetRate(b, 0, U(b, 0), own);
            SetRate(b, 1, U(b, 0), own);
            SendRates(b);
            AntiAlias(b, U(b, 0), true, true);
            PchangeUser(b, 2);
            PchangeUser(b, 3);
            break;
        case 1: {
            const uint32_t d = Delay400(b, U(b, 1));
            // Local type 0 places its last two addresses 384 frames further on; type 1 keeps all
            // four at the same distance.
            const uint32_t second = own ? 384 : 0;
            LeftLine(b, d, second);
            RightLine(b, d, second);
            break;
        }
        case 2:
        case 3: {
            const bool right = index == 3;
            SendOne(b, DepthWord(b, U(b, 0), U(b, index)), right ? kSlotDepthR : kSlotDepthL);
            int16_t w[3];
            Adjustment(U(b, 0), U(b, index), U(b, 4), w);
            SendRun(b, w, tacm_pch_adj, right ? 3 : 0, 3);
            break;
        }
        case 4: {
            const int16_t f = Feedback(b, U(b, 4));
            const int16_t fb[2] = {f, f};
            const uint16_t slots[2] = {kSlotFbL, kSlotFbR};
            Send(b, fb, slots);
            int16_t w[6];
            // The words of both channels go out again because crossing 32 or 96 switches the
            // adjustment on or off. Going from 96 to 97 clears all six.
            Adjustment(U(b, 0), U(b, 2), U(b, 4), w);
            Adjustment(U(b, 0), U(b, 3), U(b, 4), w + 3);
            Send(b, w, tacm_pch_adj);
            break;
        }
        default:
            PitchOutputs(b, index);
            break;
    }
}

void DePchangeUser(UP_CBlock_s* b, int index) {
    switch (index) {
        case 0:
        case 4: {
            // Parameters 0 to 3 belong to the left channel and 4 to 7 repeat them for the right.
            // After a coarse change, index + 1 resends that channel's depth and adjustment; the
            // feedback word does not depend on pitch and stays.
            const bool right = index == 4;
            SetRate(b, right ? 1 : 0, U(b, index), false);
            SendRates(b);
            AntiAlias(b, U(b, index), !right, right);
            DePchangeUser(b, index + 1);
            break;
        }
        case 1:
        case 3:
        case 5:
        case 7: {
            const bool right = index >= 4;
            const int p = U(b, right ? 4 : 0);
            const int f = U(b, right ? 5 : 1);
            if (index == 3 || index == 7) {
                SendOne(b, Feedback(b, U(b, index)), right ? kSlotFbR : kSlotFbL);
            } else {
                SendOne(b, DepthWord(b, p, f), right ? kSlotDepthR : kSlotDepthL);
            }
            int16_t w[3];
            Adjustment(p, f, U(b, right ? 7 : 3), w);
            SendRun(b, w, tacm_pch_adj, right ? 3 : 0, 3);
            break;
        }
        case 2:
            LeftLine(b, Delay400(b, U(b, 2)), 0);
            break;
        case 6:
            RightLine(b, Delay400(b, U(b, 6)), 0);
            break;
        default:
            PitchOutputs(b, index);
            break;
    }
}

void DetuneDryWet(UP_CBlock_s* b) {
    const int v = DryWetValue(b);
    const int16_t w = up_GetWetCoe(0, v, static_cast<uint16_t>(H(b, 0)), 2);
    const int16_t d = up_GetWetCoe(0, 128 - v, 64, 2);
    // The dry signal takes the direct path, so the shelves act on dry and wet alike.
    const int16_t mix[6] = {w, d, 0, w, d, 0};
    SendRun(b, mix, tacm_pch_mix, 4, 6);
}

void DetuneUser(UP_CBlock_s* b, int index) {
    switch (index) {
        case 0: {
            const int v = U(b, 0);
            // The two lines are detuned by equal amounts in opposite directions around 64. At 44.1
            // kHz v = 74 gives the left f = 54, a word of 377, and the right f = 74, a word of
            // -379; at v = 64 both are 0.
            const int16_t depth[2] = {DepthWord(b, 64, 128 - v), DepthWord(b, 64, v)};
            const uint16_t slots[2] = {kSlotDepthL, kSlotDepthR};
            Send(b, depth, slots);
            int16_t w[6] = {};
            if (v != 64) {
                const int16_t up = 0x4000;
                const int16_t down = W16(0xC000);
                // Same signs as Adjustment would give: below 64 the left line goes up and the
                // right one down. Detune has no feedback parameter, so only v = 64 turns the words
                // off.
                const int16_t adj[6] = {0x3000, 0x3000, v < 64 ? up : down,
                                        0x3000, 0x3000, v < 64 ? down : up};
                std::copy(std::begin(adj), std::end(adj), w);
            }
            Send(b, w, tacm_pch_adj);
            break;
        }
        case 1:
            LeftLine(b, Delay50(b, U(b, 1)), 0);
            break;
        case 2:
            RightLine(b, Delay50(b, U(b, 2)), 0);
            break;
        case 3:
            if (b->localType == 7) {
                // Spread: 0 centres both outputs, 63 sends them hard left and hard right.
                const auto u = static_cast<uint8_t>(64 - U(b, 3));
                const auto a = static_cast<int16_t>(up_tWet[128 - u] >> 1);
                const auto c = static_cast<int16_t>(up_tWet[u] >> 1);
                const int16_t w[4] = {a, c, c, a};
                SendRun(b, w, tacm_pch_mix, 0, 4);
            }
            break;
        case 9:
            DetuneDryWet(b);
            break;
        case 10:
        case 11:
            Stage(b, 1, 2, kLowShelf1, U(b, 10), U(b, 11), 0, tacm_pch_eq00, tacm_pch_eq30);
            break;
        case 12:
        case 13:
            Stage(b, 2, 4, kHighShelf1, U(b, 12), U(b, 13), 0, tacm_pch_eq2, tacm_pch_eq5);
            break;
        default:
            break;
    }
}

void DetuneHidden(UP_CBlock_s* b, int index) {
    if (index == 0) {
        DetuneDryWet(b);
    } else if (index == 1) {
        SeparateInputs(b);
    }
}

void ThreeBandOutput(UP_CBlock_s* b) {
    const int16_t g = up_GetLvlCoe(static_cast<int16_t>(H(b, 0)), 2);
    const auto half = static_cast<int16_t>(g >> 1);
    const int16_t mono[2] = {half, half};
    const int16_t stereo[2] = {g, 0};
    // With parameter 14 at 0 each side gets half of both inputs, otherwise its own input at full
    // gain.
    const int16_t* w = U(b, 14) == 0 ? mono : stereo;
    static constexpr uint16_t kLeft[2] = {83, 84};
    static constexpr uint16_t kRight[2] = {90, 91};
    b->SendCoef(b, 2, w, kLeft);
    b->SendCoef(b, 2, w, kRight);
}

void ThreeBandUser(UP_CBlock_s* b, int index) {
    switch (index) {
        case 0:
        case 5: {
            // Two cascaded first-order shelves share the low gain.
            const int h = (U(b, 0) - 64) >> 1;
            Stage(b, 1, 2, kLowShelf1, U(b, 5), 64 + h, 0, tacm_pch_eq00, tacm_pch_eq30);
            Stage(b, 1, 2, kLowShelf1, U(b, 5), U(b, 0) - h, 0, tacm_pch_eq01, tacm_pch_eq31);
            break;
        }
        case 1:
        case 2:
        case 3:
            Stage(b, 2, 2, kPeaking, U(b, 1), U(b, 2), U(b, 3), tacm_pch_eq1, tacm_pch_eq4);
            break;
        case 4:
        case 6:
            Stage(b, 2, 4, kHighShelf2, U(b, 6), U(b, 4), 0, tacm_pch_eq2, tacm_pch_eq5);
            break;
        case 14:
            ThreeBandOutput(b);
            // The status depends on parameter 14 as well as on the mode, so it is worked out again
            // after each change of the output matrix.
            ThreeBandUser(b, 9);
            break;
        case 9:
            b->status = b->mode == 1 && U(b, 14) == 0 ? 1 : 0;
            break;
        default:
            break;
    }
}

void TwoBandUser(UP_CBlock_s* b, int index) {
    if (index == 0 || index == 1) {
        Stage(b, 1, 2, kLowShelf1, U(b, 0), U(b, 1), 0, tacm_pch_eq00, tacm_pch_eq30);
    } else if (index == 2 || index == 3) {
        Stage(b, 2, 4, kHighShelf1, U(b, 2), U(b, 3), 0, tacm_pch_eq2, tacm_pch_eq5);
    }
}

void CancelDry(UP_CBlock_s* b) {
    // Mode 1 removes the direct signal and leaves only the inverted opposite channel that
    // u5m_Vcancel sets up.
    const int16_t k = b->mode == 1 ? int16_t{0} : int16_t{0x2000};
    const int16_t w[2] = {k, k};
    Send(b, w, tacm_pch_dg);
}

void CancelUser(UP_CBlock_s* b, int index) {
    if (index == 9) {
        CancelDry(b);
    } else if (index == 10) {
        Stage(b, 1, 2, kHighPass1, up_tVcanLow[U(b, 10)], 64, 0, tacm_pch_eq00, tacm_pch_eq30);
    } else if (index == 11) {
        const int v = U(b, 11);
        // Values 0 to 25 select low-pass codes 34 to 59; the top value 26 opens the band by making
        // the stage flat.
        if (v < 26) {
            Stage(b, 1, 2, kLowPass1, v + 34, 64, 0, tacm_pch_eq01, tacm_pch_eq31);
        } else {
            FlatStage1(b);
        }
    }
}

}  // namespace

int16_t u5m_CalPitch(UP_CBlock_s* block, int p, int f) {
    p = std::clamp(p, 40, 88);
    f = std::clamp(f, 14, 114);
    if (block->localType == 0) {
        // At the centre pitch only the fine table counts; elsewhere one fine step moves the depth
        // by one unit. p = 40 with f = 70 gives 1536 - 6 = 1530.
        if (p == 64) {
            return static_cast<int16_t>(f < 64 ? up_tPcFine1[64 - f] : -up_tPcFine1[f - 64]);
        }
        return static_cast<int16_t>(up_tPcDp1[static_cast<size_t>(p - 40)] - f + 64);
    }
    const float t = up_tPcTp[static_cast<size_t>(p - 40)];
    const float d = up_tPcDp[static_cast<size_t>(p - 40)];
    const float fine = up_tPcFine[static_cast<size_t>(f - 14)];
    // Equals T x (1 - coarse ratio x fine ratio), so lowering the pitch gives a positive word and
    // raising it a negative one. p = 40, f = 64: 1638.4 + 1228.8 - 1638.4 = 1228.8, returned as
    // 1229.
    const float w = t - (d + t) * fine;
    return static_cast<int16_t>(static_cast<int32_t>(w + 0.5f));
}

void SetMcodeData(UP_CBlock_s* block) {
    block->SendMcode16bitData(block, 4, 1, 17);
    block->SendMcode16bitData(block, 40, 1, 17);
}

void u5m_PchGetConstPrm(UP_CBlock_s* block, UP_ConstPrm* out) {
    if (block->localType >= kLocalTypes) {
        // An unknown type gets an explicitly empty set, because Row would otherwise hand it the
        // last type's constants.
        up_MakeConstPrm(out, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
        return;
    }
    const int row = Row(block);
    // These rows are the pitch and detune types, which need the LFO ramps. The equalizers and the
    // canceller get two coefficients and no LFO data. Sizes are in bytes, not entries.
    if (row == 0 || row == 1 || row == 5 || row == 6) {
        up_MakeConstPrm(out, sizeof(tc_coef0), tc_coef0, 0, nullptr, sizeof(tc_lfo0), tc_lfo0, 0, nullptr);
    } else {
        up_MakeConstPrm(out, sizeof(tc_coef1), tc_coef1, 0, nullptr, 0, nullptr, 0, nullptr);
    }
}

void u5m_PchPrmInfo(UP_CBlock_s* block, int which, UP_PrmInfo_s* out) {
    if (which == 0) {
        out->count = 16;
        out->ids = tUsrPrmID[Row(block)];
    } else if (which == 1) {
        out->count = 2;
        out->ids = tUsrHidPrmID;
    } else {
        // `count` is left as the caller set it, so a null `ids` is the sign that there is no list.
        out->ids = nullptr;
    }
}

uint16_t u5m_PchVarPrmInfo(UP_CBlock_s* block, int what, int index) {
    if ((what == UP_PRM_USER_MAX || what == UP_PRM_USER_MIN) && index >= 0 && index <= 15) {
        return UserLimit(block, index, what == UP_PRM_USER_MAX ? 1 : 0);
    }
    if ((what == UP_PRM_HIDDEN_MAX || what == UP_PRM_HIDDEN_MIN) && (index == 0 || index == 1)) {
        return what == UP_PRM_HIDDEN_MAX ? uint16_t{kHiddenMax} : uint16_t{kHiddenMin};
    }
    return 0;
}

uint16_t u5m_PchTypInfo(UP_CBlock_s* block, int what) {
    return what == 0 && block->localType < kLocalTypes ? tTypeID[block->localType] : uint16_t{0};
}

void u5m_Pch(UP_CBlock_s* block, int mode, int index) {
    using Routine = void (*)(UP_CBlock_s*, int, int);
    static constexpr Routine kRoutines[kLocalTypes] = {u5m_Pchange, u5m_Pchange, u5m_Detune,    u5m_3eq,
                                                       u5m_2eq,     u5m_Vcancel, u5m_DePchange, u5m_DeDetune};
    if (block->localType < kLocalTypes) {
        // Only the low byte of mode and index counts: an index of 0x0104 is handled as 4. An
        // unknown local type does nothing.
        kRoutines[block->localType](block, mode & 0xFF, index & 0xFF);
    }
}

void u5m_Pchange(UP_CBlock_s* block, int mode, int index) {
    if (mode == UP_ENTRY_SETUP) {
        block->hold = 1;
        // One index per group is enough: 0 also sends 2 and 3, 10 covers 11, and 12 covers 13. A
        // new parameter that no listed index reaches has to be added here, or it stays unsent
        // until it is changed.
        for (const int i : {0, 1, 4, 9, 10, 12}) {
            PchangeUser(block, i);
        }
        PitchHidden(block, 1);
        PitchStages(block);
        if (block->localType == 0) {
            block->postInit = SetMcodeData;
        }
        block->hold = 0;
    } else if (mode == UP_ENTRY_USER) {
        PchangeUser(block, index);
    } else if (mode == UP_ENTRY_HIDDEN) {
        PitchHidden(block, index);
    }
}

void u5m_DePchange(UP_CBlock_s* block, int mode, int index) {
    if (mode == UP_ENTRY_SETUP) {
        block->hold = 1;
        // Parameters 1 and 5 are missing on purpose: 0 and 4 send them. Feedback (3 and 7) has to
        // be listed, since a pitch change does not send it.
        for (const int i : {0, 2, 3, 4, 6, 7, 9, 10, 12}) {
            DePchangeUser(block, i);
        }
        PitchHidden(block, 1);
        PitchStages(block);
        block->hold = 0;
    } else if (mode == UP_ENTRY_USER) {
        DePchangeUser(block, index);
    } else if (mode == UP_ENTRY_HIDDEN) {
        PitchHidden(block, index);
    }
}

void u5m_Detune(UP_CBlock_s* block, int mode, int index) {
    if (mode == UP_ENTRY_SETUP) {
        block->hold = 1;
        FlatStage1(block);
        FlatStage2(block);
        // A fixed 65536-frame LFO period on both lines; the reset forwards the registers.
        SetRate(block, 0, 64, false);
        SetRate(block, 1, 64, false);
        if (block->localType == 2) {
            // Each head sum to its own side.
            SendOne(block, 0x4000, tacm_pch_mix[0]);
            SendOne(block, 0x4000, tacm_pch_mix[3]);
        }
        for (const int i : {0, 1, 2, 3, 9, 10, 12}) {
            // Only local type 7 has the spread parameter; type 2 has just received its fixed
            // routing above.
            if (i != 3 || block->localType == 7) {
                DetuneUser(block, i);
            }
        }
        SeparateInputs(block);
        block->hold = 0;
        block->status = 0;
    } else if (mode == UP_ENTRY_USER) {
        DetuneUser(block, index);
    } else if (mode == UP_ENTRY_HIDDEN) {
        DetuneHidden(block, index);
    }
}

void u5m_DeDetune(UP_CBlock_s* block, int mode, int index) {
    u5m_Detune(block, mode, index);
}

void u5m_3eq(UP_CBlock_s* block, int mode, int index) {
    if (mode == UP_ENTRY_SETUP) {
        block->hold = 1;
        for (const int i : {0, 1, 4, 14}) {
            ThreeBandUser(block, i);
        }
        InputLevels(block);
        block->hold = 0;
    } else if (mode == UP_ENTRY_USER) {
        ThreeBandUser(block, index);
    } else if (mode == UP_ENTRY_HIDDEN) {
        if (index == 0) {
            ThreeBandUser(block, 14);
        } else if (index == 1) {
            InputLevels(block);
        }
    }
}

void u5m_2eq(UP_CBlock_s* block, int mode, int index) {
    if (mode == UP_ENTRY_SETUP) {
        block->hold = 1;
        FlatStage1(block);
        FlatStage2(block);
        TwoBandUser(block, 0);
        TwoBandUser(block, 2);
        // Reuses the hidden-parameter path for the output gain, so setup and later changes cannot
        // drift apart.
        u5m_2eq(block, UP_ENTRY_HIDDEN, 0);
        InputLevels(block);
        block->hold = 0;
        block->status = 0;
    } else if (mode == UP_ENTRY_USER) {
        TwoBandUser(block, index);
    } else if (mode == UP_ENTRY_HIDDEN) {
        if (index == 0) {
            const int16_t g = up_GetLvlCoe(static_cast<int16_t>(H(block, 0)), 2);
            SendOne(block, g, 83);
            SendOne(block, g, 90);
        } else if (index == 1) {
            InputLevels(block);
        }
    }
}

void u5m_Vcancel(UP_CBlock_s* block, int mode, int index) {
    if (mode == UP_ENTRY_SETUP) {
        block->hold = 1;
        FlatStage2(block);
        // FlatStage1 and FlatStage2 do not reach this last stage, which takes a shift of 4, so it
        // is made flat directly. The first two stages hold the band limits set by parameters 10
        // and 11.
        Stage(block, 2, 4, kFlat, 0, 64, 0, tacm_pch_eq2, tacm_pch_eq5);
        CancelDry(block);
        CancelUser(block, 10);
        CancelUser(block, 11);
        u5m_Vcancel(block, UP_ENTRY_HIDDEN, 0);
        InputLevels(block);
        block->hold = 0;
        block->status = 0;
    } else if (mode == UP_ENTRY_USER) {
        CancelUser(block, index);
    } else if (mode == UP_ENTRY_HIDDEN) {
        if (index == 0) {
            // Each output subtracts the band-limited opposite input.
            const auto c = static_cast<int16_t>(-up_GetLvlCoe(static_cast<int16_t>(H(block, 0)), 2));
            SendOne(block, c, 84);
            SendOne(block, c, 91);
        } else if (index == 1) {
            InputLevels(block);
        }
    }
}

const UP_EffectList u5m_PchList = {kLocalTypes, u5m_PchGetConstPrm, u5m_PchVarPrmInfo, u5m_Pch,
                                   tmm_pch,     u5m_PchPrmInfo,     u5m_PchTypInfo,    u5m_Pch_input_step};
