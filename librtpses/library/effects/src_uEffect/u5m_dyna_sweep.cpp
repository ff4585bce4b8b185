/*
 * Turns the held values of a level-driven sweep into 16-bit coefficient words and sends them to
 * the slots that a family's U5mDynaSweep names. Block parameters pass through u5m_DynaValues
 * first; u5m_DynaUser and u5m_DynaHidden then pick the sender for the changed index. The senders
 * keep no state of their own and recompute their words from the values, so several indexes can
 * share one sender. Only a direction change is spread over time: outside hold it silences the
 * output and leaves the rest to a timer step.
 */
#include "u5m_dyna_sweep.h"

#include <up_cnv.h>
#include <up_family_tables.h>
#include <up_filter_design.h>
#include <up_timer.h>

#include <algorithm>
#include <cmath>

namespace {

// N is deduced from both arrays, so word and slot lists of different lengths fail to compile.
template <size_t N>
void Send(UP_CBlock_s* b, const int16_t (&words)[N], const uint16_t (&slots)[N]) {
    b->SendCoef(b, static_cast<int>(N), words, slots);
}

void Send1(UP_CBlock_s* b, int16_t word, uint16_t slot) {
    b->SendCoef(b, 1, &word, &slot);
}

// Drops the fraction and saturates, so a product of 40000 becomes 32767 instead of wrapping to a
// negative word.
int16_t Word(float v) {
    return static_cast<int16_t>(std::clamp(std::trunc(v), -32768.0f, 32767.0f));
}

}  // namespace

const uint16_t u5m_DynaHidPrmID[7] = {251, 268, 269, 272, 273, 270, 271};
// Rows are {min, max}, parallel to the ids. Entries 1 and 2 also bound table indexes:
// u5m_DynaFollowerInput subtracts 40 and u5m_DynaRange subtracts 1.
const uint16_t u5m_DynaHidPrmLimit[7][2] = {{52, 76}, {40, 88}, {0, 7},  {0, 127},
                                            {0, 127}, {0, 127}, {0, 127}};

U5mDynaValues u5m_DynaValues(const UP_CBlock_s* b, const uint16_t (&limits)[16][2]) {
    // Held to the limits: the block clamps them already; a record that does not still never reaches past
    // a table.
    const auto u = [&](int i) { return std::clamp<int>(b->uprm[i], limits[i][0], limits[i][1]); };
    // Filled by position: the parameter numbers must stay in the field order of U5mDynaValues,
    // since a swap of two ints would still compile.
    U5mDynaValues v{u(0), u(6), u(3), u(4), u(5), u(7), u(9), u(12), u(13), u(14), u(15), {}};
    for (int i = 0; i < 7; ++i) {
        v.hidden[i] = std::clamp<int>(b->hprm[i], u5m_DynaHidPrmLimit[i][0], u5m_DynaHidPrmLimit[i][1]);
    }
    return v;
}

// The id pointer is handed out without a copy, so userIds must outlive its use. With any other
// `which` the count is left unwritten, so test ids first.
void u5m_DynaPrmInfo(const uint16_t* userIds, int which, UP_PrmInfo_s* out) {
    if (which == 0) {
        out->count = 16;
        out->ids = userIds;
    } else if (which == 1) {
        out->count = 7;
        out->ids = u5m_DynaHidPrmID;
    } else {
        out->ids = nullptr;
    }
}

uint16_t u5m_DynaVarPrmInfo(const uint16_t (&userLimits)[16][2], int what, int index) {
    if ((what == UP_PRM_USER_MAX || what == UP_PRM_USER_MIN) && index >= 0 && index <= 15) {
        return userLimits[index][what == UP_PRM_USER_MAX ? 1 : 0];
    }
    if ((what == UP_PRM_HIDDEN_MAX || what == UP_PRM_HIDDEN_MIN) && index >= 0 && index <= 6) {
        return u5m_DynaHidPrmLimit[index][what == UP_PRM_HIDDEN_MAX ? 1 : 0];
    }
    return 0;
}

// The word depends on the direction through both the factor and the hidden trim (5 or 6), so a
// direction change has to send it again.
void u5m_DynaSensitivity(UP_CBlock_s* b, const U5mDynaSweep& s, const U5mDynaValues& v) {
    const int dir = v.direction != 0 ? 1 : 0;
    const float k = s.factor[b->config == 1 ? 0 : 1][dir];
    const int16_t w = Word(up_tDynaEfAdj[v.hidden[5 + dir]] * k * 127.0f * s.sensitivityCurve[v.sensitivity]);
    const int16_t words[4] = {w, w, w, w};
    Send(b, words, s.lsen);
}

void u5m_DynaAttack(UP_CBlock_s* b, const U5mDynaSweep& s, const U5mDynaValues& v) {
    const uint32_t e = up_tEfAtk[v.attack];
    // The low half loses its lowest bit to stay non-negative as a 16-bit word: 0x00018000 gives
    // 0x4000 and 1.
    const int16_t w[2] = {static_cast<int16_t>((e & 0xFFFFu) >> 1), static_cast<int16_t>(e >> 16)};
    Send(b, w, s.att);
}

void u5m_DynaRelease(UP_CBlock_s* b, const U5mDynaSweep& s, const U5mDynaValues& v) {
    const uint32_t e = up_tEfRel[v.release];
    // Split at bit 15, unlike the attack: 0x00018000 gives 0 and 3 here.
    const int16_t w[2] = {static_cast<int16_t>(e & 0x7FFFu), static_cast<int16_t>(e >> 15)};
    Send(b, w, s.rr);
}

void u5m_DynaAcceleration(UP_CBlock_s* b, const U5mDynaSweep& s, const U5mDynaValues& v) {
    Send1(b, static_cast<int16_t>(v.acceleration), s.acceleration);
}

void u5m_DynaThreshold(UP_CBlock_s* b, const U5mDynaSweep& s, const U5mDynaValues& v) {
    Send1(b, Word(up_tDynaEfSens[v.threshold] * 32767.0f), s.threshold);
}

void u5m_DynaDryWet(UP_CBlock_s* b, const U5mDynaSweep& s, const U5mDynaValues& v) {
    const int16_t none[2] = {0, 0};
    Send(b, none, s.preDry);
    // Dry and wet arguments always add up to 128: a dryWet of 100 gives dry 28 and wet 100. Only
    // the wet side is scaled by hidden parameter 0; the dry side uses a fixed 64.
    const int w = b->mode == 1 ? 127 : (v.dryWet & 0xFF);
    const int16_t dry = up_GetWetCoe(0, 128 - w, 64, 2);
    const int16_t wet = up_GetWetCoe(0, w, static_cast<uint16_t>(v.hidden[0]), 2);
    const int16_t dryWords[2] = {dry, dry};
    const int16_t wetWords[2] = {wet, wet};
    Send(b, dryWords, s.postDry);
    Send(b, wetWords, s.wet);
}

// Frequency and gain are designed together, so a change of either resends the whole shelf. Of the
// five words up_SetIIR may fill, the first three are used, and the same three go to both slot
// groups of the shelf.
void u5m_DynaShelf(UP_CBlock_s* b, const U5mDynaSweep& s, const U5mDynaValues& v, bool low) {
    int16_t w[5] = {};
    if (low) {
        up_SetIIR(b->sampleRate, 1, 1, 1, 2, v.lowFreq & 0xFF, v.lowGain & 0xFF, 7, w);
    } else {
        up_SetIIR(b->sampleRate, 1, 2, 2, 3, v.highFreq & 0xFF, v.highGain & 0xFF, 7, w);
    }
    const int16_t words[3] = {w[0], w[1], w[2]};
    Send(b, words, low ? s.eq0 : s.eq1);
    Send(b, words, low ? s.eq2 : s.eq3);
}

void u5m_DynaFollowerInput(UP_CBlock_s* b, const U5mDynaSweep& s, const U5mDynaValues& v) {
    const int shift = b->config == 1 ? 0 : 1;
    const float g = static_cast<float>(up_GetLvlCoe(static_cast<int16_t>(b->level), 2) >> shift);
    // The held range of 40 to 88 becomes table index 0 to 48.
    const int16_t w = Word(g * up_tPowFil[static_cast<size_t>(v.hidden[1] - 40)]);
    const int16_t words[2] = {w, w};
    Send(b, words, s.wetin);
}

// Limits of 0 to 127 scale to 0 to 32766, so they fit a word. Upper 100 and lower 20 give 25800
// and 5160, a span of 20640; curve 0 sends {0, 20640, 5160}, another curve {20640, 0, 5160}. An
// upper limit below the lower one gives span 0.
void u5m_DynaRange(UP_CBlock_s* b, const U5mDynaSweep& s, const U5mDynaValues& v) {
    const auto upper = static_cast<int32_t>(std::trunc(v.hidden[3] * 258.00787));
    const auto lower = static_cast<int32_t>(std::trunc(v.hidden[4] * 258.00787));
    const int16_t d = upper < lower ? int16_t{0} : static_cast<int16_t>(upper - lower);
    const int curve = v.hidden[2];
    const int16_t w[3] = {curve == 0 ? int16_t{0} : d, curve == 0 ? d : int16_t{0},
                          static_cast<int16_t>(lower)};
    Send(b, w, s.ladj);
    if (curve != 0) {
        // The chosen curve goes to the block table, which the kernels do not read: the sweep then stays at
        // its lower limit.
        b->SendHalt(b, 1);
        // Curves 1 to 7 select rows 0 to 6; the load sits between the two halt calls.
        b->SendBlockTbl(b, b->tableBase, 1025, reinterpret_cast<const int16_t*>(up_tDynaEf[curve - 1]));
        b->SendHalt(b, 0);
    }
}

void u5m_DynaEfDir(UP_CBlock_s* b, const U5mDynaSweep& s, const U5mDynaValues& v) {
    const int16_t(&dir)[2] = s.directionWords[v.direction != 0 ? 1 : 0];
    const int16_t words[2] = {dir[0], dir[1]};
    Send(b, words, s.ldir);
    u5m_DynaSensitivity(b, s, v);
    // Sent last, so an output silenced by u5m_DynaDirection stays at 0 until the direction and
    // sensitivity words agree.
    const int16_t trims[2] = {0x2000, 0x2000};
    Send(b, trims, s.out);
}

void u5m_DynaDirection(UP_CBlock_s* b, const U5mDynaSweep& s, const U5mDynaValues& v) {
    if (b->hold == 1) {
        u5m_DynaEfDir(b, s, v);
        return;
    }
    const int16_t silent[2] = {0, 0};
    Send(b, silent, s.out);
    // The step receives only the block, not s or v, so it has to obtain both again when it runs.
    up_TimerAttach(&b->timers[1], s.step, b, 1, 0);
}

// A false result leaves the index (1, 2, 8, 10 or 11 within the list) to the family's own handler.
bool u5m_DynaUser(UP_CBlock_s* b, const U5mDynaSweep& s, const U5mDynaValues& v, int index) {
    switch (index) {
        case 0:
            u5m_DynaSensitivity(b, s, v);
            break;
        case 3:
            u5m_DynaAttack(b, s, v);
            break;
        case 4:
            u5m_DynaRelease(b, s, v);
            break;
        case 5:
            u5m_DynaAcceleration(b, s, v);
            break;
        case 6:
            u5m_DynaDirection(b, s, v);
            break;
        case 7:
            u5m_DynaThreshold(b, s, v);
            break;
        case 9:
            u5m_DynaDryWet(b, s, v);
            break;
        case 12:
        case 13:
            u5m_DynaShelf(b, s, v, true);
            break;
        case 14:
        case 15:
            u5m_DynaShelf(b, s, v, false);
            break;
        default:
            return false;
    }
    return true;
}

void u5m_DynaHidden(UP_CBlock_s* b, const U5mDynaSweep& s, const U5mDynaValues& v, int index) {
    switch (index) {
        case 0:
            u5m_DynaDryWet(b, s, v);
            break;
        case 1:
            u5m_DynaFollowerInput(b, s, v);
            break;
        case 2:
        case 3:
        case 4:
            u5m_DynaRange(b, s, v);
            break;
        // Either trim resends the sensitivity, but only the trim of the current direction changes
        // the word.
        case 5:
        case 6:
            u5m_DynaSensitivity(b, s, v);
            break;
        default:
            break;
    }
}
