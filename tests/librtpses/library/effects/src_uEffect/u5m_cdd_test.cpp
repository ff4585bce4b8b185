#include "u5m_cdd.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

uint32_t FullMemory(UP_CBlock_s*) {
    return 131072;
}

UP_CBlock_s Block(uint8_t localType, uint32_t rate = 44100) {
    UP_CBlock_s block;
    block.localType = localType;
    block.sampleRate = rate;
    block.GetMemSize = FullMemory;
    return block;
}

struct LimitCase {
    const char* name;
    uint8_t localType;
    int what;
    int index;
    uint32_t rate;
    uint16_t expected;
};

class CddLimits : public testing::TestWithParam<LimitCase> {};

TEST_P(CddLimits, AnswerTheTypesRow) {
    const LimitCase& c = GetParam();
    UP_CBlock_s block = Block(c.localType, c.rate);
    EXPECT_EQ(u5m_CddVarPrmInfo(&block, c.what, c.index), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CddLimits,
    testing::Values(
        // The delay times' maximum: the memory's length in 0.1 ms at the rate asked.
        LimitCase{"DelayTimeAt44k", 4, UP_PRM_USER_MAX, 0, 44100, 29721},
        LimitCase{"DelayTimeAt48k", 4, UP_PRM_USER_MAX, 0, 48000, 27306},
        LimitCase{"ThirdFreeDelayTime", 7, UP_PRM_USER_MAX, 2, 44100, 29721},
        LimitCase{"TableOnlyRowDelayTime", 12, UP_PRM_USER_MAX, 0, 44100, 29721},
        LimitCase{"TableOnlyRowLikeFreeDelay", 13, UP_PRM_USER_MAX, 1, 44100, 29721},
        LimitCase{"DelayTimeMinimum", 6, UP_PRM_USER_MIN, 1, 44100, 1},
        LimitCase{"ZeroRate", 6, UP_PRM_USER_MAX, 0, 0, 0},
        // Ordinary cells, the compressor's four and an empty position.
        LimitCase{"DriveMax", 0, UP_PRM_USER_MAX, 0, 44100, 127},
        LimitCase{"AmpType", 2, UP_PRM_USER_MAX, 1, 44100, 3},
        LimitCase{"CmpAttack", 3, UP_PRM_USER_MAX, 11, 44100, 19},
        LimitCase{"CmpRelease", 3, UP_PRM_USER_MAX, 12, 44100, 15},
        LimitCase{"CmpThresholdMin", 3, UP_PRM_USER_MIN, 13, 44100, 79},
        LimitCase{"CmpRatio", 3, UP_PRM_USER_MAX, 14, 44100, 7},
        LimitCase{"TempoNote", 10, UP_PRM_USER_MAX, 0, 44100, 19},
        LimitCase{"EmptyPosition", 0, UP_PRM_USER_MAX, 5, 44100, 0},
        LimitCase{"PastTheRow", 0, UP_PRM_USER_MAX, 16, 44100, 0},
        LimitCase{"PastTheTypes", 16, UP_PRM_USER_MAX, 0, 44100, 0},
        LimitCase{"UnknownQuestion", 0, 4, 0, 44100, 0},
        // The hidden parameters, the same for every type.
        LimitCase{"WetLevelMax", 5, UP_PRM_HIDDEN_MAX, 0, 44100, 76},
        LimitCase{"WetLevelMin", 5, UP_PRM_HIDDEN_MIN, 0, 44100, 52},
        LimitCase{"FilterQMax", 0, UP_PRM_HIDDEN_MAX, 4, 44100, 120},
        LimitCase{"HiddenPastFive", 0, UP_PRM_HIDDEN_MAX, 5, 44100, 0},
        LimitCase{"HiddenNegative", 0, UP_PRM_HIDDEN_MIN, -1, 44100, 0}),
    [](const testing::TestParamInfo<LimitCase>& c) { return std::string(c.param.name); });

TEST(CddInfo, TypesShareTheirLayoutRow) {
    UP_PrmInfo_s a, b, amp, hidden, other;
    UP_CBlock_s dst = Block(0), dst1 = Block(1), asim = Block(2);
    u5m_CddPrmInfo(&dst, 0, &a);
    u5m_CddPrmInfo(&dst1, 0, &b);
    u5m_CddPrmInfo(&asim, 0, &amp);
    EXPECT_EQ(a.count, 16);
    EXPECT_EQ(a.ids, b.ids);
    EXPECT_NE(a.ids, amp.ids);
    EXPECT_EQ(a.ids[1], 21);
    EXPECT_EQ(amp.ids[1], 78);
    EXPECT_EQ(amp.ids[4], 163);
    u5m_CddPrmInfo(&asim, 1, &hidden);
    ASSERT_EQ(hidden.count, 5);
    EXPECT_EQ(hidden.ids[0], 251);
    EXPECT_EQ(hidden.ids[4], 255);
    other.count = 9;
    u5m_CddPrmInfo(&asim, 2, &other);
    EXPECT_EQ(other.ids, nullptr);
    EXPECT_EQ(other.count, 9);
}

TEST(CddInfo, TypeNumbersAndConstantWords) {
    const std::pair<uint8_t, uint16_t> numbers[] = {{0, 0x4900}, {2, 0x4B00}, {3, 0x4901}, {4, 0x6000},
                                                    {7, 0x5F01}, {9, 0x6501}, {11, 0x6401}, {15, 0xF303}};
    for (const auto& [type, number] : numbers) {
        UP_CBlock_s block = Block(type);
        EXPECT_EQ(u5m_CddTypInfo(&block, 0), number) << int{type};
        EXPECT_EQ(u5m_CddTypInfo(&block, 1), 0);
    }
    UP_CBlock_s block = Block(6);
    UP_ConstPrm constants;
    u5m_CddGetConstPrm(&block, &constants);
    ASSERT_EQ(constants.coefCount, 3u);
    EXPECT_EQ(constants.coef[0].index, 0);
    EXPECT_EQ(constants.coef[0].value, -32768);
    EXPECT_EQ(constants.coef[2].index, 12);
    EXPECT_EQ(constants.coef[2].value, 32767);
    EXPECT_EQ(constants.adrsCount, 0u);
    EXPECT_EQ(constants.lfoCount, 0u);
}

}  // namespace
