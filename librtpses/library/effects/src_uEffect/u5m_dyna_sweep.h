#pragma once

#include <up_record.h>

#include <cstdint>

/*
 * The level-driven sweep's parameter side, shared by the dynamic phaser and the dynamic flanger: the
 * follower's sensitivity, attack, release, threshold, direction and range words, its input level, the
 * dry/wet words and the input shelves. Each family names its slots and constants in a U5mDynaSweep.
 */
struct U5mDynaSweep {
    /** Sensitivity curve by parameter value. */
    const float* sensitivityCurve;
    /** Sensitivity factor by [config 1 ? 0 : 1][direction]. */
    float factor[2][2];
    /** Direction words for tacm ldir, by direction. */
    int16_t directionWords[2][2];
    uint16_t lsen[4], att[2], rr[2], out[2], ldir[2], ladj[3], wetin[2];
    uint16_t threshold, acceleration;
    /** Dry before the EQ, dry after it, wet: L then R. */
    uint16_t preDry[2], postDry[2], wet[2];
    uint16_t eq0[3], eq2[3], eq1[3], eq3[3];
};

/** The values the sweep's words come from, already held to their limits. */
struct U5mDynaValues {
    int sensitivity, direction, attack, release, acceleration, threshold, dryWet;
    int lowFreq, lowGain, highFreq, highGain;
    /** H0 to H6: wet level, follower input level, curve, upper and lower limit, trims for directions 0, 1. */
    int hidden[7];
};

void u5m_DynaSensitivity(UP_CBlock_s* block, const U5mDynaSweep& s, const U5mDynaValues& v);
void u5m_DynaAttack(UP_CBlock_s* block, const U5mDynaSweep& s, const U5mDynaValues& v);
void u5m_DynaRelease(UP_CBlock_s* block, const U5mDynaSweep& s, const U5mDynaValues& v);
void u5m_DynaAcceleration(UP_CBlock_s* block, const U5mDynaSweep& s, const U5mDynaValues& v);
void u5m_DynaThreshold(UP_CBlock_s* block, const U5mDynaSweep& s, const U5mDynaValues& v);
/** No dry before the EQ, the dry/wet balance after it (all wet with `mode` 1). */
void u5m_DynaDryWet(UP_CBlock_s* block, const U5mDynaSweep& s, const U5mDynaValues& v);
void u5m_DynaShelf(UP_CBlock_s* block, const U5mDynaSweep& s, const U5mDynaValues& v, bool low);
void u5m_DynaFollowerInput(UP_CBlock_s* block, const U5mDynaSweep& s, const U5mDynaValues& v);
/** Range words; a curve goes to the block table, which the kernels do not read. */
void u5m_DynaRange(UP_CBlock_s* block, const U5mDynaSweep& s, const U5mDynaValues& v);
/** The direction step: direction words, the sensitivity again, the output trims restored. */
void u5m_DynaEfDir(UP_CBlock_s* block, const U5mDynaSweep& s, const U5mDynaValues& v);
/** At initialisation the step runs at once; otherwise the trims go to 0 and `step` runs one tick later. */
void u5m_DynaDirection(UP_CBlock_s* block, const U5mDynaSweep& s, const U5mDynaValues& v,
                       void (*step)(void*));
