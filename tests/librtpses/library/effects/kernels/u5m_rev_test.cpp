/*
 * Checks the two reverb families, u5m_Rev and u5m_Rev3, through the register words and line
 * addresses their blocks send. A test sets parameters in a FakeBlock, runs Setup, and then either
 * reads the computed words or clears the records and changes one parameter to see exactly which
 * registers are sent again. Expected values come from the gain functions and tables the families
 * share. The layout tests run over both families and check that all-pass, comb and pre-delay lines
 * stay apart in memory as the sample rate grows.
 */
#include "rev_fixture.h"

#include <u5m_rev.h>
#include <u5m_rev3.h>
#include <up_rev.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

using rev_test::FakeBlock;

// The registers of the comb gains (high shelves, low shelves, input gains) and of the all-passes.
const std::set<int> kCombGainRegs = {22, 23, 24, 28, 29, 30, 36, 37, 38, 49, 50, 51, 26, 25,
                                     27, 32, 31, 33, 40, 39, 41, 53, 52, 54, 34, 42, 55, 92};
// Four registers for each of the six all-passes. Entry 4k holds the negative gain and entry 4k + 3
// the same gain positive, which is how the tests below index it.
const uint16_t kApfRegs[24] = {15, 17, 14, 16, 19, 21, 18, 20, 66, 68, 67, 69,
                               72, 74, 73, 75, 78, 80, 79, 81, 84, 86, 85, 87};
const std::set<int> kApfAdrsRegs = {18, 21, 72, 78, 84, 87, 3, 6, 63, 69, 75, 81};

TEST(RevFamily, SendsAtFullLevelAndReturnsTheWetSignalOnce) {
    FakeBlock rev(0, 44100, 2, &u5m_RevList);
    FakeBlock rev3(0, 44100);
    for (FakeBlock* b : {&rev, &rev3}) {
        b->rec.hprm[0] = 64;
        // Wet trim and balance both stand at 64 before Setup. The first family then returns 8191
        // in each of registers 77 and 89, while reverb-3 puts 16382, twice that, into 77.
        b->rec.uprm[9] = 64;
        b->Setup();
        EXPECT_EQ(b->coef[76], 8191);
        EXPECT_EQ(b->coef[88], 8191);
    }
    EXPECT_EQ(rev.coef[77], 8191);
    EXPECT_EQ(rev.coef[89], 8191);
    EXPECT_EQ(rev3.coef[77], 16382);
    // Send left + right at 0.5 each and the pre-delay tap at 1.0, against 0.25 and 1.1875.
    EXPECT_EQ(rev.coef[2], 16384);
    // The same word means different gains by register: 16384 is 0.5 in registers 2 and 3, where
    // 32768 is one, but 1.0 in register 10, where 16384 is one. There 19456 gives 1.1875.
    EXPECT_EQ(rev.coef[3], 16384);
    EXPECT_EQ(rev.coef[10], 16384);
    EXPECT_EQ(rev3.coef[2], 8192);
    EXPECT_EQ(rev3.coef[10], 19456);
    // At +6 dB of wet level the plain word still fits.
    rev.Hidden(0, 76);
    rev.User(9, 127);
    EXPECT_GT(rev.coef[77], 8191);
    EXPECT_LT(rev.coef[77], 32767);
}

TEST(RevFamily, TheLowRatioRecomputesCombsShelvesAndAllPassesOnlyInTheSecondFamily) {
    for (uint8_t type : {0, 2, 5, 7, 8, 11}) {
        FakeBlock b(type, 44100, 2, &u5m_RevList);
        EXPECT_EQ(u5m_RevVarPrmInfo(&b.rec, UP_PRM_HIDDEN_MIN, 4), 1);
        EXPECT_EQ(u5m_RevVarPrmInfo(&b.rec, UP_PRM_HIDDEN_MAX, 4), 24);
        b.Setup();
        // The end pointer is one past register 54, so the copy holds registers 25 to 54, where all
        // twelve low-shelf words lie.
        const std::vector<int16_t> flat(b.coef + 25, b.coef + 55);
        b.sent.clear();
        b.sentAdrs.clear();
        b.Hidden(4, 20);
        std::set<int> expected = kCombGainRegs;
        expected.insert(std::begin(kApfRegs), std::end(kApfRegs));
        // An exact match: a ratio change must resend every comb gain and all-pass word and no
        // other coefficient.
        EXPECT_EQ(b.sent, expected) << int{type};
        EXPECT_EQ(b.sentAdrs.count(18), 1u) << int{type};
        for (int r : b.sentAdrs) {
            // For types below 8 each address sent must belong to an all-pass. From type 8 on the
            // added 1 lets other address registers through as well.
            EXPECT_EQ(kApfAdrsRegs.count(r) + (type >= 8 ? 1u : 0u) > 0, true) << int{type} << " " << r;
        }
        // The low shelves move with the ratio.
        EXPECT_NE(std::vector<int16_t>(b.coef + 25, b.coef + 55), flat) << int{type};
    }
    FakeBlock rev3(0, 44100);
    EXPECT_EQ(u5m_Rev3VarPrmInfo(&rev3.rec, UP_PRM_HIDDEN_MAX, 4), 0);
    rev3.Setup();
    rev3.sent.clear();
    rev3.sentAdrs.clear();
    // The limit for this slot is 0 in the reverb-3 family, so even its one permitted value must
    // send nothing.
    rev3.Hidden(4, 0);
    EXPECT_TRUE(rev3.sent.empty());
    EXPECT_TRUE(rev3.sentAdrs.empty());
}

TEST(RevFamily, DensityRecomputesTheCombGainsWithTheAllPasses) {
    FakeBlock b(0, 44100, 2, &u5m_RevList);
    b.Setup();
    b.sent.clear();
    b.User(11, 2);
    std::set<int> expected = kCombGainRegs;
    expected.insert(std::begin(kApfRegs), std::end(kApfRegs));
    EXPECT_EQ(b.sent, expected);
    // Density 2 leaves the first two all-passes out (b0 1, the rest 0) and keeps the last.
    EXPECT_EQ(b.coef[15], 16384);
    EXPECT_EQ(b.coef[16], 0);
    // An all-pass in use has a negative first word and its exact opposite in the fourth, unlike
    // the bypassed ones, whose first word is a plain 1.
    EXPECT_LT(b.coef[84], 0);
    EXPECT_EQ(b.coef[87], -b.coef[84]);
}

TEST(RevFamily, ShortReverbTimesLowerEveryAllPassGainByTheSetsCorrection) {
    for (uint8_t type : {0, 2, 5, 7}) {
        FakeBlock b(type, 44100, 2, &u5m_RevList);
        b.rec.uprm[11] = 4;
        b.Setup();
        // Time step 7 lies just above the corrected steps 0 to 6, so its gains serve as the
        // uncorrected reference.
        b.User(0, 7);
        int16_t plain[6];
        for (int k = 0; k < 6; ++k) {
            plain[k] = b.coef[kApfRegs[4 * k + 3]];
            // A zero gain would make the comparisons below hold whatever the correction, so the
            // test stops here in that case.
            ASSERT_GT(plain[k], 0) << int{type} << " " << k;
        }
        const int f = tCnvRevTypToRevFixPrm[type];
        for (int rt = 0; rt <= 6; ++rt) {
            b.User(0, static_cast<uint16_t>(rt));
            for (int k = 0; k < 6; ++k) {
                // The correction is a percentage and the division truncates. A gain of 10001 at 90
                // percent, for example, becomes 9000.
                const int h = plain[k] * up_tRevApfCor[f][rt] / 100;
                EXPECT_EQ(b.coef[kApfRegs[4 * k + 3]], h) << int{type} << " rt " << rt << " apf " << k;
                EXPECT_EQ(b.coef[kApfRegs[4 * k]], -h) << int{type} << " rt " << rt << " apf " << k;
            }
        }
    }
}

TEST(RevFamily, TheVariantByteChoosesTheCombTables) {
    for (uint8_t config : {0, 1}) {
        FakeBlock b(0, 44100, 2, &u5m_RevList);
        b.rec.config = config;
        b.Setup();
        int16_t w[72] = {};
        (config == 1 ? up_SetCombg : up_SetCombg_Quenby)(b.rec.uprm[0], b.rec.uprm[13], b.rec.hprm[4], 4,
                                                         tCnvRevTypToRevFixPrm[0], 44100, w);
        const uint16_t hsf[12] = {22, 23, 24, 28, 29, 30, 36, 37, 38, 49, 50, 51};
        for (int k = 0; k < 12; ++k) {
            EXPECT_EQ(b.coef[hsf[k]], w[k]) << int{config} << " " << k;
        }
    }
    int16_t a[72] = {}, q[72] = {};
    up_SetCombg(18, 8, 10, 4, 0, 44100, a);
    up_SetCombg_Quenby(18, 8, 10, 4, 0, 44100, q);
    // Both functions get identical arguments and must still differ in those twelve words;
    // otherwise the loop above would pass whichever function the block had used.
    EXPECT_FALSE(std::equal(a, a + 12, q));
}

TEST(RevFamily, InfoFunctionsAnswerWithTheFamilysIds) {
    FakeBlock reverb(7, 44100, 2, &u5m_RevList);
    FakeBlock room(8, 44100, 2, &u5m_RevList);
    int count = 0;
    const uint16_t* ids = u5m_RevPrmInfo(&reverb.rec, 1, &count);
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(ids[4], 165);
    // In hexadecimal this is 0x8607, and the room type's 34561 is 0x8701: the high byte names the
    // group and the low byte the entry.
    EXPECT_EQ(u5m_RevTypInfo(&reverb.rec, 0), 34311);
    EXPECT_EQ(u5m_RevTypInfo(&room.rec, 0), 34561);
    EXPECT_EQ(u5m_RevVarPrmInfo(&room.rec, UP_PRM_USER_MAX, 7), 104);
    EXPECT_EQ(u5m_RevVarPrmInfo(&reverb.rec, UP_PRM_HIDDEN_MAX, 0), 76);
    EXPECT_EQ(u5m_RevList.localTypeCount, 12);
    EXPECT_EQ(u5m_Rev_input_step[1], 1);
    EXPECT_EQ(sizeof(u5m_Rev_tm), 1152u);
}

// ---- The line bases of both families ----

struct LayoutCase {
    const char* name;
    const UP_EffectList* list;
    // Fills six line bases for a local type and a sample rate. Column 5 is the pre-delay base.
    void (*layout)(int, uint32_t, uint32_t*);
    const uint16_t (*rows)[6];
    /** The reverb-3 family's table keeps no comb bases of its own for the reverb types. */
    bool combBases;
};

const LayoutCase kLayouts[] = {
    {"reverb3", &u5m_Rev3List, u5m_Rev3Layout, tAdrsOfsTbl, false},
    {"reverb", &u5m_RevList, u5m_RevLayout, tRevAdrsOfsTbl, true},
};

class RevLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(RevLayout, ThePlacementAt44100IsTheLayoutTableAndNoLineOverlapsAtHigherRates) {
    const LayoutCase& c = GetParam();
    for (int t = 0; t < 12; ++t) {
        uint32_t bases[6];
        c.layout(t, 44100, bases);
        for (int col = 0; col < 6; ++col) {
            // Skips columns 2 to 4 for types 0 to 7 of the family whose table has no such bases;
            // the other columns are still compared.
            if (!c.combBases && t < 8 && col >= 2 && col <= 4) {
                continue;
            }
            EXPECT_EQ(bases[col], c.rows[tCnvAdrsOfsTblSel[t]][col]) << t << " " << col;
        }
    }
    // Every line of every type at each rate: all-passes below the combs, combs below the pre-delay, the
    // pre-delay's farthest tap within the memory.
    for (uint32_t rate : {44100u, 48000u, 50000u}) {
        for (int t = 0; t < 12; ++t) {
            FakeBlock b(static_cast<uint8_t>(t), rate, 2, c.list);
            for (int i = 0; i < 16; ++i) {
                // Puts each parameter at its own maximum so that the lines reach as far as they
                // can. Slot 1 is given its value after the loop, which would otherwise overwrite
                // it.
                b.rec.uprm[i] = c.list->VarPrmInfo(&b.rec, UP_PRM_USER_MAX, i);
            }
            b.rec.uprm[1] = 10;
            b.Setup();
            uint32_t apfTop = 0;
            for (int r : {3, 6, 63, 69, 75, 81}) {
                apfTop = std::max(apfTop, b.adrs[r / 3]);
            }
            uint32_t combLow = UINT32_MAX;
            uint32_t combTop = 0;
            for (int r : {36, 45, 66, 93}) {
                // combLow and combTop come from different register groups: the lowest address in
                // the first and the highest in the second mark the two ends of the comb area.
                combLow = std::min(combLow, b.adrs[r / 3]);
            }
            for (int r : {9, 12, 15, 42, 27, 30, 33, 39, 51, 54, 57, 60}) {
                combTop = std::max(combTop, b.adrs[r / 3]);
            }
            const uint32_t pre = b.adrs[90 / 3];
            EXPECT_LT(apfTop, combLow) << rate << " type " << t;
            EXPECT_LT(combTop, pre) << rate << " type " << t;
            for (int r : {24, 48, 0}) {
                EXPECT_LT(b.adrs[r / 3], 131072u - 2) << rate << " type " << t;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Families, RevLayout, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<LayoutCase>& i) {
                             return std::string(i.param.name);
                         });

TEST(RevLayout, TheSecondFamilysFixedRowsWouldOverlapAtHigherRates) {
    // The lines grow with the rate: at 48 kHz the longest comb tap of type 0 from its fixed row's comb base
    // runs past that row's pre-delay base, which the placement moves up.
    FakeBlock b(0, 48000, 2, &u5m_RevList);
    b.rec.uprm[1] = 0;
    b.Setup();
    uint32_t bases[6];
    u5m_RevLayout(0, 48000, bases);
    // How far the placement moved the comb base from its fixed row at 48 kHz. Subtracting it from
    // a tap gives the address that tap would have had with the fixed row.
    const uint32_t shift = bases[1] - tRevAdrsOfsTbl[0][1];
    uint32_t combTop = 0;
    for (int r : {9, 12, 15, 42, 27, 30, 33, 39, 51, 54, 57, 60}) {
        combTop = std::max(combTop, b.adrs[r / 3] - shift);
    }
    EXPECT_GE(combTop, tRevAdrsOfsTbl[0][5]);
    // With the shift added back, the same tap lies below the pre-delay base the placement chose.
    EXPECT_LT(combTop + shift, bases[5]);
}

}  // namespace
