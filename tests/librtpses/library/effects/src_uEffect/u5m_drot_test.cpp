/*
 * Checks the coefficient and LFO words that u5m_DrotList produces for its six local types; 0 to 2
 * use the single-rotary parameter layout and 3 to 5 the two-way one. A test builds a Drot, whose
 * constructor runs set-up on a recording record, then changes one parameter and compares the words
 * sent to numbered slots with results of the up_ helpers. LFO speed and phase are read from the
 * record's lfo array instead of from the sent words. The last tests feed out-of-range values and
 * query the info functions directly.
 */
#include "u5m_drot.h"

#include "u5m_coef_words.h"

#include <EffectsTestSupport.h>
#include <sef_lfo.h>
#include <up_cnv.h>
#include <up_family_tables.h>
#include <up_filter_design.h>
#include <up_lfo_words.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using veltrano::test::effects::Call;
using veltrano::test::effects::RecordingRecord;

using Words = veltrano::test::effects::CoefWords;

/** A distortion-with-rotary record set up from in-range values. */
struct Drot {
    // The two layouts number their parameters differently, so each has its own starting values:
    // the balance, for example, is index 9 in the single form and index 3 in the two-way form.
    // Set-up must run before a change is tested, and what it sent is then dropped.
    explicit Drot(uint8_t localType, uint8_t mode = 2) {
        const uint16_t single[16] = {60, 60, 0, 0, 0, 22, 64, 40, 64, 100, 0, 0, 0, 60, 50, 64};
        const uint16_t twoWay[16] = {80, 60, 60, 64, 0, 22, 64, 40, 64, 64, 34, 30, 0, 60, 50, 64};
        std::copy(std::begin(localType >= 3 ? twoWay : single), std::end(localType >= 3 ? twoWay : single),
                  user);
        hidden[0] = 70;
        r.Select(&u5m_DrotList, localType, user, hidden);
        r.rec.mode = mode;
        r.Entry(UP_ENTRY_SETUP, 0);
        r.sends.clear();
    }
    Words Change(int i, uint16_t value, int mode = UP_ENTRY_USER) {
        return veltrano::test::effects::ChangeParameter(r, i, value, mode);
    }
    static int Sent(const Words& words, int slot) { return veltrano::test::effects::LastWord(words, slot); }
    // Each LFO owns two words of r.lfo: the even one carries the speed, the odd one the phase code
    // in bits 8 to 11.
    uint32_t Increment(int lfo) const {
        return heff::dmi::up::sef::sef_LfoIncrement(r.lfo[2 * lfo], 44100.0f);
    }
    int PhaseCode(int lfo) const { return (r.lfo[2 * lfo + 1] >> 8) & 15; }

    RecordingRecord r;
    uint16_t user[32] = {};
    uint16_t hidden[32] = {};
};

TEST(DrotSpeed, SecondAndFourthLfosRunAnOctaveAboveAtEverySpeed) {
    for (const uint8_t type : {0, 3}) {
        Drot d(type);
        for (int v = 0; v < 128; ++v) {
            d.Change(0, static_cast<uint16_t>(v));
            EXPECT_EQ(d.Increment(1), 2 * d.Increment(0)) << v;
            EXPECT_EQ(d.Increment(3), 2 * d.Increment(2)) << v;
            EXPECT_EQ(d.Increment(0), d.Increment(2)) << v;
            // Speed 0 stops the LFOs. The check that other speeds are above zero matters because
            // an LFO stuck at 0 would still pass the octave test, 0 being twice 0.
            if (v == 0) {
                EXPECT_EQ(d.Increment(1), 0u);
                EXPECT_EQ(d.Increment(0), 0u);
            } else {
                EXPECT_GT(d.Increment(0), 0u) << v;
            }
        }
    }
}

TEST(DrotDepth, SingleRotaryGivesTheNearTapsLessDelayModulation) {
    Drot d(0);
    const Words w = d.Change(1, 31);
    EXPECT_EQ(Drot::Sent(w, 0), 0);
    EXPECT_EQ(Drot::Sent(w, 17), 0);
    EXPECT_EQ(Drot::Sent(w, 47), up_SetLfopd(2));
    EXPECT_EQ(Drot::Sent(w, 65), up_SetLfopd(2));
    for (const int slot : {1, 18, 48, 66}) {
        EXPECT_EQ(Drot::Sent(w, slot), static_cast<int16_t>(up_SetLfoad(31))) << slot;
    }
}

TEST(DrotDepth, TwoWayRotaryDepthsGoToTheirOwnTaps) {
    Drot d(4);
    Words w = d.Change(1, 100);
    EXPECT_EQ(Drot::Sent(w, 0), up_SetLfopd(25));
    EXPECT_EQ(Drot::Sent(w, 47), up_SetLfopd(25));
    // -99999 marks a slot that got no word, so each depth parameter is shown to leave the other's
    // tap alone. Depth 100 becomes 25 on slots 0 and 47 but 12 on slot 17.
    EXPECT_EQ(Drot::Sent(w, 17), -99999);
    w = d.Change(2, 100);
    EXPECT_EQ(Drot::Sent(w, 17), up_SetLfopd(12));
    EXPECT_EQ(Drot::Sent(w, 66), static_cast<int16_t>(up_SetLfoad(100)));
    EXPECT_EQ(Drot::Sent(w, 0), -99999);
}

TEST(DrotSpread, TwoWaySpreadSwapsTheRightLfosPhases) {
    Drot d(3);
    d.Change(11, 0);
    EXPECT_EQ(d.PhaseCode(1), 8);
    EXPECT_EQ(d.PhaseCode(2), 0);
    d.Change(11, 60);
    EXPECT_EQ(d.PhaseCode(1), 0);
    EXPECT_EQ(d.PhaseCode(2), 8);
}

TEST(DrotMix, SendConnectionTakesTheSingleRotaryFullyWetAndTheHiddenLevelResendsIt) {
    Drot d(1, 1);
    // In mode 1 the balance of 20 has no effect: the dry slots get 0 and the wet word is worked
    // out at 127, scaled by the hidden level 70 from the constructor.
    const Words w = d.Change(9, 20);
    EXPECT_EQ(d.r.rec.status, 1);
    EXPECT_EQ(Drot::Sent(w, 89), 0);
    EXPECT_EQ(Drot::Sent(w, 94), 0);
    EXPECT_EQ(Drot::Sent(w, 86), up_GetWetCoe(0, 127, 70, 2));
    const Words h = d.Change(0, 60, UP_ENTRY_HIDDEN);
    EXPECT_EQ(h.size(), 8u);
    EXPECT_EQ(Drot::Sent(h, 93), up_GetWetCoe(0, 127, 60, 2));
    Drot insert(1, 2);
    const Words i = insert.Change(9, 20);
    EXPECT_EQ(insert.r.rec.status, 0);
    // In mode 2 the balance counts, giving 128 - 20 = 108 here. The level is a fixed 64, although
    // hidden[0] is 70.
    EXPECT_EQ(Drot::Sent(i, 89), up_GetWetCoe(0, 108, 64, 2));
}

TEST(DrotMix, TwoWayHiddenLevelResendsTheSameBalance) {
    Drot d(5);
    const Words a = d.Change(3, 40);
    const Words b = d.Change(0, 52, UP_ENTRY_HIDDEN);
    // Comparing the whole lists also checks the number and order of the words. Balance 40 gives
    // 128 - 40 = 88 in slot 86 and 40 in slot 88, and the new hidden level 52 enters neither.
    EXPECT_EQ(a, b);
    EXPECT_EQ(Drot::Sent(b, 86), up_GetWetCoe(0, 88, 64, 1));
    EXPECT_EQ(Drot::Sent(b, 88), up_GetWetCoe(0, 40, 64, 1));
}

std::vector<int> Design(int order, int shift, int kind, int freq, int gain, int q) {
    int16_t w[5] = {};
    up_SetIIR(44100, order, shift, shift, kind, freq, gain, q, w);
    // A first-order design fills three words and a second-order one five; the unused tail is left
    // out so that vectors compare by length too.
    return std::vector<int>(w, w + (order == 1 ? 3 : 5));
}

std::vector<int> Words_(const Words& w, std::initializer_list<int> slots) {
    std::vector<int> v;
    for (const int s : slots) {
        v.push_back(Drot::Sent(w, s));
    }
    return v;
}

TEST(DrotAmp, EachFormHasOneAmpTypeWithFixedFilters) {
    // index is the amp type parameter of that form. At fixedType the filters must match f0 and f4;
    // the other types take theirs from the up_tb_asim row.
    struct Case {
        uint8_t localType;
        int index, fixedType;
        std::vector<int> f0, f4;
    };
    const Case cases[] = {{2, 2, 1, Design(1, 1, 1, 25, 64, 0), Design(2, 1, 2, 25, 76, 0)},
                          {5, 12, 3, Design(1, 1, 11, 0, 64, 0), Design(2, 1, 6, 25, 73, 0)}};
    for (const Case& c : cases) {
        Drot d(c.localType);
        for (int t = 0; t < 4; ++t) {
            const Words w = d.Change(c.index, static_cast<uint16_t>(t));
            const UP_AsimFilter* row = up_tb_asim[t];
            const std::vector<int> f0 =
                t == c.fixedType ? c.f0 : Design(1, 1, row[0].kind, row[0].frequency, row[0].gain, 0);
            const std::vector<int> f4 =
                t == c.fixedType ? c.f4 : Design(2, 1, row[2].kind, row[2].frequency, row[2].gain, 0);
            // The slots are listed in the order of Design's output: its first word belongs in the
            // highest slot, 8 or 41, and the rest go upwards from 6 or 37.
            EXPECT_EQ(Words_(w, {8, 6, 7}), f0) << int{c.localType} << " type " << t;
            EXPECT_EQ(Words_(w, {41, 37, 38, 39, 40}), f4) << int{c.localType} << " type " << t;
            // The tone follows the amp type.
            EXPECT_NE(Drot::Sent(w, 36), -99999);
        }
    }
}

TEST(DrotBadInput, RawValuesStayInsideEveryTable) {
    for (uint8_t type = 0; type < 6; ++type) {
        Drot d(type);
        for (int i = 0; i < 16; ++i) {
            // Writing straight into the record lets 60000 reach the handlers, which have to limit
            // it themselves.
            d.r.rec.uprm[i] = 60000;
        }
        d.r.rec.hprm[0] = 60000;
        d.r.Entry(UP_ENTRY_SETUP, 0);
        for (int i = 0; i < 16; ++i) {
            d.r.Entry(UP_ENTRY_USER, i);
        }
        d.r.Entry(UP_ENTRY_HIDDEN, 0);
        // A speed of 60000 has to end on table entry 127; the mask keeps the ten bits compared
        // with the table.
        EXPECT_EQ(d.r.lfo[0] & 0x3FF, up_tLfo[127]) << int{type};
    }
    RecordingRecord r;
    r.Select(&u5m_DrotList, 6);
    r.Entry(UP_ENTRY_SETUP, 0);
    EXPECT_TRUE(r.sends.empty());
}

TEST(DrotList, InfoFollowsTheLocalType) {
    UP_CBlock_s b;
    const uint16_t ids[6] = {0x4501, 0x4502, 0x4503, 0x5601, 0x5602, 0x5603};
    for (uint8_t type = 0; type < 6; ++type) {
        b.localType = type;
        EXPECT_EQ(u5m_DrotTypInfo(&b, 0), ids[type]);
        // Parameter 2 is the amp type in local type 2, hence the limit 3, and a depth up to 127 in
        // the two-way forms.
        EXPECT_EQ(u5m_DrotVarPrmInfo(&b, UP_PRM_USER_MAX, 2), type == 2 ? 3 : type >= 3 ? 127 : 0);
        EXPECT_EQ(u5m_DrotVarPrmInfo(&b, UP_PRM_HIDDEN_MAX, 0), 76);
        EXPECT_EQ(u5m_DrotVarPrmInfo(&b, UP_PRM_HIDDEN_MIN, 1), 0);
        UP_PrmInfo_s info;
        u5m_DrotPrmInfo(&b, 0, &info);
        EXPECT_EQ(info.ids[0], type >= 3 ? 50 : 39);
        u5m_DrotPrmInfo(&b, 1, &info);
        EXPECT_EQ(info.count, 1);
        UP_ConstPrm c;
        u5m_DrotGetConstPrm(&b, &c);
        EXPECT_EQ(c.coefCount, 21u);
        EXPECT_EQ(c.adrsCount, 10u);
        EXPECT_EQ(c.lfoCount, 4u);
    }
}

}  // namespace
