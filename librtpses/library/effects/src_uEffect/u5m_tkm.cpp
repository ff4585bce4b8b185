/*
 * Sends the words of a four-formant vowel filter, a fixed filter pair, a compressor-like envelope
 * stage and the output gain. The set-up entry of u5m_TalkMod sends the fixed words first and then
 * runs User for each active index, while later changes go through User or OutputGain alone. Stored
 * values are clamped on every read, so a raw parameter never indexes the vowel table.
 */
#include "u5m_tkm.h"

#include <up_cnv.h>
#include <up_filter_design.h>

#include <algorithm>
#include <cmath>

const float up_tVowel[5][12] = {
    {0.11783f, 0.56872f, 0.14286f, 0.16171f, 0.56872f, 0.14286f, 0.39523f, 0.62797f, 0.25f, 0.48428f,
     0.62797f, 0.25f},
    {0.04274f, 0.79433f, 0.1f, 0.36331f, 0.52705f, 0.16667f, 0.47843f, 0.50238f, 0.2f, 0.5984f, 0.56101f,
     0.5f},
    {0.054f, 0.88258f, 0.11111f, 0.20588f, 0.79057f, 0.25f, 0.33425f, 0.56502f, 0.4f, 0.48499f, 0.62947f,
     0.5f},
    {0.06212f, 0.79433f, 0.1f, 0.27355f, 0.63246f, 0.2f, 0.36787f, 0.62631f, 0.22222f, 0.47658f, 0.62947f,
     0.5f},
    {0.07024f, 0.79433f, 0.1f, 0.10586f, 0.78869f, 0.125f, 0.40777f, 0.70459f, 0.25f, 0.48499f, 0.50357f,
     0.4f},
};

// The first two slots of tc_coef0, where both start at 8192.
const uint16_t u5m_TkmInputSteps[8] = {92, 93};

namespace {

// Pairs of slot and word. Slots 6, 13, 16, 20, 21, 90, 94 and 95 also get words from u5m_TalkMod,
// so changing them only here does not change the running effect.
constexpr UP_CoefInit tc_coef0[30] = {
    {92, 8192},  {93, 8192},  {0, 2048},   {1, 2048},   {94, 8192}, {95, 8192},  {91, 0},     {90, 8192},
    {6, 16384},  {16, 16384}, {13, 16384}, {17, 32767}, {8, 2048},  {9, -2048},  {12, 16384}, {11, 32},
    {15, 16384}, {20, 2048},  {21, 256},   {5, -32768}, {7, 0},     {41, 16384}, {42, 16384}, {46, 8192},
    {47, 8192},  {48, 4096},  {10, 0},     {14, 0},     {18, 0},    {30, 0},
};
// Address slots, filled through SendAdrs by the set-up. The slot 27 in tacm_tkm_dcf is a different
// one, since it goes to SendCoef.
constexpr UP_AdrsInit tc_adrs0[2] = {{24, 0}, {27, 0}};

constexpr uint16_t tacm_tkm_f0[3] = {3, 2, 4};
constexpr uint16_t tacm_tkm_f2[3] = {44, 43, 45};
// One row per formant, in the order of the three values in up_tVowel: centre, gain, damping.
constexpr uint16_t tacm_tkm_dcf[4][3] = {{22, 27, 23}, {29, 36, 32}, {39, 53, 49}, {55, 60, 56}};
constexpr uint16_t tadm_tkm_tbl[2] = {24, 27};
constexpr uint16_t kOutputGain[2] = {94, 95};

constexpr uint16_t tUsrPrmID[16] = {94,  95,  51,  43,  163, 163, 163, 163,
                                    163, 164, 163, 163, 163, 163, 163, 163};
// Minimum and maximum by index. Indices with the pair 0, 0 have no parameter and carry id 163 in
// tUsrPrmID.
constexpr uint16_t tUsrPrmLimit[16][2] = {{0, 4}, {1, 62}, {0, 127}, {0, 127}, {0, 0}, {0, 0},
                                          {0, 0}, {0, 0},  {0, 0},   {1, 127}, {0, 0}, {0, 0},
                                          {0, 0}, {0, 0},  {0, 0},   {0, 0}};
constexpr uint16_t tUsrHidPrmID[1] = {251};

int U(const UP_CBlock_s* b, int i) {
    // Index 0 is held to 0 to 4, which are exactly the rows of up_tVowel. The index i itself is
    // not checked and must be 0 to 15.
    return std::clamp<int>(b->uprm[i], tUsrPrmLimit[i][0], tUsrPrmLimit[i][1]);
}

void Send1(UP_CBlock_s* b, int16_t word, uint16_t slot) {
    b->SendCoef(b, 1, &word, &slot);
}

void Vowel(UP_CBlock_s* b) {
    const float* row = up_tVowel[U(b, 0)];
    for (int f = 0; f < 4; ++f) {
        int16_t w[3] = {};
        for (int k = 0; k < 3; ++k) {
            // Scales a fraction to a 16-bit word, cut towards zero: 0.11783 x 32767 = 3860.9 gives
            // 3860. The clamp comes before the cast because converting a float outside the int16_t
            // range is undefined.
            w[k] =
                static_cast<int16_t>(std::clamp(std::trunc(row[3 * f + k] * 32767.0f), -32768.0f, 32767.0f));
        }
        // A formant's three words go out in one send, so a vowel change takes four sends.
        b->SendCoef(b, 3, w, tacm_tkm_dcf[f]);
    }
}

void User(UP_CBlock_s* b, int index) {
    switch (index) {
        case 0:
            Vowel(b);
            break;
        case 1:
            // The speed has its own call and is not a coefficient; its range of 1 to 62 fits the
            // uint8_t.
            b->SendBlockIpr(b, static_cast<uint8_t>(U(b, 1)));
            break;
        case 2:
            // Full scale 127 gives 16384; 64 gives 8256, as the cast drops the fraction.
            Send1(b, static_cast<int16_t>(static_cast<float>(U(b, 2)) / 127.0f * 16384.0f), 6);
            break;
        case 3:
            // Same scaling with half the top value: 127 gives 8192 and 64 gives 4128.
            Send1(b, static_cast<int16_t>(static_cast<float>(U(b, 3)) / 127.0f * 8192.0f), 90);
            break;
        case 9:
            // The family has no dry path: the dry/wet value only says whether the block is fully wet.
            b->status = b->mode == 1 ? 1 : 0;
            break;
        default:
            break;
    }
}

void OutputGain(UP_CBlock_s* b) {
    // The bounds 52 and 76 are the ones u5m_TkmVarPrmInfo reports for hidden index 0; change both
    // together.
    const int16_t g = up_GetLvlCoe(static_cast<int16_t>(std::clamp<int>(b->hprm[0], 52, 76)), 2);
    const int16_t w[2] = {g, g};
    b->SendCoef(b, 2, w, kOutputGain);
}

}  // namespace

void u5m_TkmGetConstPrm(UP_CBlock_s* /*block*/, UP_ConstPrm* out) {
    // The sizes are passed in bytes, not in entries.
    up_MakeConstPrm(out, sizeof tc_coef0, tc_coef0, sizeof tc_adrs0, tc_adrs0, 0, nullptr, 0, nullptr);
}

void u5m_TkmPrmInfo(UP_CBlock_s* /*block*/, int which, UP_PrmInfo_s* out) {
    if (which == 0 || which == 1) {
        out->count = which == 0 ? 16 : 1;
        out->ids = which == 0 ? tUsrPrmID : tUsrHidPrmID;
    } else {
        out->count = 0;
        out->ids = nullptr;
    }
}

uint16_t u5m_TkmVarPrmInfo(UP_CBlock_s* /*block*/, int what, int index) {
    if (index < 0) {
        return 0;
    }
    switch (what) {
        case UP_PRM_USER_MAX:
        case UP_PRM_USER_MIN:
            // Negative indices have already returned above, so this test completes the bounds
            // check for the table.
            return index > 15 ? uint16_t{0} : tUsrPrmLimit[index][what == UP_PRM_USER_MAX ? 1 : 0];
        case UP_PRM_HIDDEN_MAX:
            return index == 0 ? uint16_t{76} : uint16_t{0};
        case UP_PRM_HIDDEN_MIN:
            return index == 0 ? uint16_t{52} : uint16_t{0};
        default:
            return 0;
    }
}

uint16_t u5m_TkmTypInfo(UP_CBlock_s* block, int what) {
    return what == 0 && block->localType == 0 ? uint16_t{0x5D00} : uint16_t{0};
}

void u5m_Tkm(UP_CBlock_s* block, int mode, int index) {
    // Other local types are ignored. Only the index is cut to a byte; mode is passed on whole.
    if (block->localType == 0) {
        u5m_TalkMod(block, mode, static_cast<uint8_t>(index));
    }
}

void u5m_TalkMod(UP_CBlock_s* block, int mode, int index) {
    if (mode == UP_ENTRY_SETUP) {
        block->hold = 1;
        int16_t hp[5] = {};
        // The buffer has room for five words, but this order 1 design uses the first three. Two
        // filters get the same words, so one design is enough.
        up_SetIIR(block->sampleRate, 1, 1, 1, 1, 44, 64, 0, hp);
        const int16_t words[3] = {hp[0], hp[1], hp[2]};
        block->SendCoef(block, 3, words, tacm_tkm_f0);
        block->SendCoef(block, 3, words, tacm_tkm_f2);
        Send1(block, 128, 20);
        int16_t cmp[5] = {};
        // The three compressor calls share the array cmp, so all of them come before its words are
        // sent to slots 16, 13 and 21.
        up_SetCmpAttack(block->sampleRate, 0, cmp);
        up_SetCmpRelease(block->sampleRate, 2, cmp);
        up_SetCmpThreshold(100, cmp);
        Send1(block, cmp[0], 16);
        Send1(block, cmp[1], 13);
        Send1(block, cmp[2], 21);
        // Gain curve 4 of the common table shapes the high-frequency path.
        const uint32_t curve = up_SetCmpRatio(4);
        // Both address slots point to the same curve.
        const uint32_t a[2] = {curve, curve};
        block->SendAdrs(block, 2, a, tadm_tkm_tbl);
        // Indices 0 to 3 and 9 are the ones User acts on. Stored parameters reach the block here,
        // so an index added to User also needs a call in this list.
        User(block, 0);
        User(block, 1);
        User(block, 2);
        User(block, 3);
        User(block, 9);
        OutputGain(block);
        block->hold = 0;
    } else if (mode == UP_ENTRY_USER) {
        // No range check is needed, because User ignores indices it does not know.
        User(block, index);
    } else if (mode == UP_ENTRY_HIDDEN && index == 0) {
        OutputGain(block);
    }
}

const UP_EffectList u5m_TkmList = {
    1,       u5m_TkmGetConstPrm, u5m_TkmVarPrmInfo, u5m_Tkm,
    nullptr, u5m_TkmPrmInfo,     u5m_TkmTypInfo,    u5m_TkmInputSteps,
};
