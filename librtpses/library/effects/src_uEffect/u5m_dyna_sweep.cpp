#include "u5m_dyna_sweep.h"

#include <up_cnv.h>
#include <up_family_tables.h>
#include <up_filter_design.h>
#include <up_timer.h>

#include <algorithm>
#include <cmath>

namespace {

template <size_t N>
void Send(UP_CBlock_s* b, const int16_t (&words)[N], const uint16_t (&slots)[N]) {
    b->SendCoef(b, static_cast<int>(N), words, slots);
}

void Send1(UP_CBlock_s* b, int16_t word, uint16_t slot) {
    b->SendCoef(b, 1, &word, &slot);
}

int16_t Word(float v) {
    return static_cast<int16_t>(std::clamp(std::trunc(v), -32768.0f, 32767.0f));
}

}  // namespace

void u5m_DynaSensitivity(UP_CBlock_s* b, const U5mDynaSweep& s, const U5mDynaValues& v) {
    const int dir = v.direction != 0 ? 1 : 0;
    const float k = s.factor[b->config == 1 ? 0 : 1][dir];
    const int16_t w = Word(up_tDynaEfAdj[v.hidden[5 + dir]] * k * 127.0f * s.sensitivityCurve[v.sensitivity]);
    const int16_t words[4] = {w, w, w, w};
    Send(b, words, s.lsen);
}

void u5m_DynaAttack(UP_CBlock_s* b, const U5mDynaSweep& s, const U5mDynaValues& v) {
    const uint32_t e = up_tEfAtk[v.attack];
    const int16_t w[2] = {static_cast<int16_t>((e & 0xFFFFu) >> 1), static_cast<int16_t>(e >> 16)};
    Send(b, w, s.att);
}

void u5m_DynaRelease(UP_CBlock_s* b, const U5mDynaSweep& s, const U5mDynaValues& v) {
    const uint32_t e = up_tEfRel[v.release];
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
    const int w = b->mode == 1 ? 127 : (v.dryWet & 0xFF);
    const int16_t dry = up_GetWetCoe(0, 128 - w, 64, 2);
    const int16_t wet = up_GetWetCoe(0, w, static_cast<uint16_t>(v.hidden[0]), 2);
    const int16_t dryWords[2] = {dry, dry};
    const int16_t wetWords[2] = {wet, wet};
    Send(b, dryWords, s.postDry);
    Send(b, wetWords, s.wet);
}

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
    const int16_t w = Word(g * up_tPowFil[static_cast<size_t>(v.hidden[1] - 40)]);
    const int16_t words[2] = {w, w};
    Send(b, words, s.wetin);
}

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
        b->SendBlockTbl(b, b->tableBase, 1025, reinterpret_cast<const int16_t*>(up_tDynaEf[curve - 1]));
        b->SendHalt(b, 0);
    }
}

void u5m_DynaEfDir(UP_CBlock_s* b, const U5mDynaSweep& s, const U5mDynaValues& v) {
    const int16_t(&dir)[2] = s.directionWords[v.direction != 0 ? 1 : 0];
    const int16_t words[2] = {dir[0], dir[1]};
    Send(b, words, s.ldir);
    u5m_DynaSensitivity(b, s, v);
    const int16_t trims[2] = {0x2000, 0x2000};
    Send(b, trims, s.out);
}

void u5m_DynaDirection(UP_CBlock_s* b, const U5mDynaSweep& s, const U5mDynaValues& v, void (*step)(void*)) {
    if (b->hold == 1) {
        u5m_DynaEfDir(b, s, v);
        return;
    }
    const int16_t silent[2] = {0, 0};
    Send(b, silent, s.out);
    up_TimerAttach(&b->timers[1], step, b, 1, 0);
}
