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
    /** The family's direction step, run one timer tick after a change. */
    void (*step)(void*);
};

/** The values the sweep's words come from, already held to their limits. */
struct U5mDynaValues {
    int sensitivity, direction, attack, release, acceleration, threshold, dryWet;
    int lowFreq, lowGain, highFreq, highGain;
    /** H0 to H6: wet level, follower input level, curve, upper and lower limit, trims for directions 0, 1. */
    int hidden[7];
};

/** The hidden parameters both families share: ids and {min, max}. */
extern const uint16_t u5m_DynaHidPrmID[7];
extern const uint16_t u5m_DynaHidPrmLimit[7][2];

/** The values from the block's parameters held to `userLimits` and the shared hidden limits. */
U5mDynaValues u5m_DynaValues(const UP_CBlock_s* block, const uint16_t (&userLimits)[16][2]);
/** which 0: the 16 `userIds`; 1: the shared hidden ids; otherwise no list. */
void u5m_DynaPrmInfo(const uint16_t* userIds, int which, UP_PrmInfo_s* out);
/** User limits for index 0 to 15, hidden limits for 0 to 6, else 0. */
uint16_t u5m_DynaVarPrmInfo(const uint16_t (&userLimits)[16][2], int what, int index);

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
/** At initialisation the step runs at once; otherwise the trims go to 0 and the step runs one tick later. */
void u5m_DynaDirection(UP_CBlock_s* block, const U5mDynaSweep& s, const U5mDynaValues& v);
/** The user parameters both families treat alike (0, 3 to 7, 9, 12 to 15); false for any other index. */
bool u5m_DynaUser(UP_CBlock_s* block, const U5mDynaSweep& s, const U5mDynaValues& v, int index);
void u5m_DynaHidden(UP_CBlock_s* block, const U5mDynaSweep& s, const U5mDynaValues& v, int index);
