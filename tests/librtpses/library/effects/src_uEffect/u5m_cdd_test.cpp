#include "u5m_cdd.h"

#include <EffectsTestSupport.h>
#include <up_sef_u5m_cdd.h>
#include <up_filter_design.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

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

INSTANTIATE_TEST_SUITE_P(Rows, CddLimits,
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
                         [](const testing::TestParamInfo<LimitCase>& c) {
                             return std::string(c.param.name);
                         });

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
    const std::pair<uint8_t, uint16_t> numbers[] = {{0, 0x4900}, {2, 0x4B00}, {3, 0x4901},  {4, 0x6000},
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

using veltrano::test::effects::Call;
using veltrano::test::effects::RecordingRecord;

// The family as the block will reach it once every type has its routine.
const UP_EffectList kCdd = {U5M_CDD_TYPES, u5m_CddGetConstPrm, u5m_CddVarPrmInfo, u5m_Cdd,
                            nullptr,       u5m_CddPrmInfo,     u5m_CddTypInfo,    nullptr};

/** Parameters at their layout's middle values: drive 64, low shelf 20/64, cut-off 50, level 100, mid
 *  30/64/10, dry/wet 64, edge 64, attack 5, release 5, threshold 100, ratio 3; hidden H0 64, a flat
 *  post-drive filter. */
struct CddRecord : RecordingRecord {
    explicit CddRecord(uint8_t localType, uint8_t blockMode = 2) {
        const uint16_t user[UP_PRM_COUNT] = {64, 20, 64, 50, 100, 0, 30, 64, 10, 64, 64, 5, 5, 100, 3};
        const uint16_t hidden[UP_PRM_COUNT] = {64, 11, 0, 64, 0};
        Select(&kCdd, localType, user, hidden);
        rec.mode = blockMode;
    }
    /** The slots of the coefficient sends since the last `Clear`, in order. */
    std::vector<int64_t> CoefSlots() const {
        std::vector<int64_t> slots;
        for (const Call& c : sends) {
            if (c.what.rfind("SendCoef", 0) == 0) {
                slots.push_back(c.a);
            }
        }
        return slots;
    }
    void Clear() { sends.clear(); }
};

struct MixCase {
    const char* name;
    uint8_t localType;
    uint8_t blockMode;
    int16_t selected;  // slot 25
    int16_t dry;       // slots 83, 86
    int16_t wet;       // slots 84, 87
    uint8_t status;
};

class CddMix : public testing::TestWithParam<MixCase> {};

TEST_P(CddMix, SetsDryWetAndTheCompressedGainThenTheDriveWords) {
    const MixCase& c = GetParam();
    CddRecord r(c.localType, c.blockMode);
    r.Entry(UP_ENTRY_SETUP, 0);
    for (const bool hidden : {false, true}) {
        r.Clear();
        // A dry/wet change, and a hidden wet-level change, rerun the same branch.
        r.Entry(hidden ? UP_ENTRY_HIDDEN : UP_ENTRY_USER, hidden ? 0 : 9);
        EXPECT_EQ(r.rec.status, c.status);
        EXPECT_EQ(r.coef[25], c.selected);
        EXPECT_EQ(r.coef[83], c.dry);
        EXPECT_EQ(r.coef[86], c.dry);
        EXPECT_EQ(r.coef[84], c.wet);
        EXPECT_EQ(r.coef[87], c.wet);
        std::vector<int64_t> expected = {25, 83, 86, 84, 87, 44, 45, 57};
        if (c.localType == 3) {
            expected.insert(expected.begin() + 1, 12);  // the compressor's detector gain
        }
        EXPECT_EQ(r.CoefSlots(), expected) << (hidden ? "hidden 0" : "P9");
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, CddMix,
                         testing::Values(MixCase{"DistortionFullyWet", 0, 1, 0x0800, 0, 8191, 1},
                                         MixCase{"DistortionHalf", 1, 2, 0x05A8, 5792, 5792, 0},
                                         MixCase{"CompressorFullyWet", 3, 1, 0x2000, 0, 8191, 1},
                                         MixCase{"CompressorHalf", 3, 2, 0x16A0, 5792, 5792, 0}),
                         [](const testing::TestParamInfo<MixCase>& c) { return std::string(c.param.name); });

TEST(CddRoutines, InitialisationIsHeldAndTheVoicingFollowsTheType) {
    struct Voicing {
        uint8_t localType;
        int preFilter;
        int preClip;
    };
    for (const Voicing v : {Voicing{0, 0, 54}, Voicing{1, 8, 44}, Voicing{3, 0, 54}}) {
        CddRecord r(v.localType);
        r.Entry(UP_ENTRY_SETUP, 0);
        EXPECT_EQ(r.rec.hold, 0);
        ASSERT_FALSE(r.sends.empty());
        EXPECT_TRUE(std::all_of(r.sends.begin(), r.sends.end(),
                                [](const Call& c) { return c.what.find("/held") != std::string::npos; }));
        int16_t pre[5] = {}, clip[5] = {};
        up_SetIIR(44100, 2, 1, 1, 1, v.preFilter, 64, 0, pre);
        up_SetIIR(44100, 1, 1, 1, 0, v.preClip, 64, 0, clip);
        const uint16_t preSlots[5] = {10, 6, 7, 8, 9};
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(r.coef[preSlots[k]], pre[k]) << int{v.localType} << " pre-filter word " << k;
        }
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(r.coef[29 + k], clip[k]) << int{v.localType} << " pre-clip word " << k;
        }
        // Every type sends the input levels, the unity output levels and a gain for the compressed signal.
        EXPECT_NE(r.coef[2], 0);
        EXPECT_NE(r.coef[93], 0);
        EXPECT_NE(r.coef[25], 0);
        EXPECT_EQ(r.coef[4], v.localType == 3 ? 0x2000 : 0x4000);
    }
}

TEST(CddRoutines, TableOnlyTypesAndUnknownModesSendNothing) {
    for (const uint8_t type : {12, 13, 14, 15, 16}) {
        CddRecord r(type);
        r.Entry(UP_ENTRY_SETUP, 0);
        r.Entry(UP_ENTRY_USER, 0);
        EXPECT_TRUE(r.sends.empty()) << int{type};
    }
    for (const uint8_t type : {0, 3}) {
        CddRecord r(type);
        r.Entry(7, 0);
        r.Entry(UP_ENTRY_USER, 5);
        r.Entry(UP_ENTRY_HIDDEN, 6);
        EXPECT_TRUE(r.sends.empty()) << int{type};
    }
}

/** Total harmonic distortion of a 1 kHz tone over a whole number of periods (44100 Hz). */
double Thd(const std::vector<float>& x, size_t from) {
    double c = 0.0, s = 0.0, total = 0.0;
    const size_t n = 4410;  // 100 periods
    for (size_t i = 0; i < n; ++i) {
        const double phase = 2.0 * M_PI * 1000.0 * static_cast<double>(i) / 44100.0;
        const double v = x[from + i];
        c += v * std::cos(phase);
        s += v * std::sin(phase);
        total += v * v;
    }
    const double fundamental = 2.0 * (c * c + s * s) / static_cast<double>(n) / static_cast<double>(n);
    const double power = total / static_cast<double>(n);
    return std::sqrt(std::max(0.0, power - fundamental) / fundamental);
}

TEST(CddRoutines, TheirWordsDistortMoreAsTheDriveRisesInTheKernel) {
    using heff::dmi::up::sef::McdU5mCdd;
    using heff::dmi::up::sef::SEF_DELAY_FLOATS;
    std::vector<float> tone(8192);
    for (size_t i = 0; i < tone.size(); ++i) {
        tone[i] =
            0.25f * static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(i) / 44100.0));
    }
    for (const uint8_t type : {0, 1, 3}) {
        double previous = -1.0;
        for (const uint16_t drive : {0, 32, 64, 127}) {
            CddRecord r(type);
            r.rec.uprm[0] = drive;
            r.rec.uprm[9] = 127;  // fully wet
            UP_ConstPrm constants;
            u5m_CddGetConstPrm(&r.rec, &constants);
            r.Entry(UP_ENTRY_SETUP, 0);
            veltrano::test::effects::KernelHarness harness;
            McdU5mCdd kernel(harness.Scratch(), harness.Delay(), SEF_DELAY_FLOATS);
            kernel.SetSampleRate(44100.0f);
            kernel.Reset();
            for (size_t k = 0; k < constants.coefCount; ++k) {
                kernel.SetCoef(constants.coef[k].value, constants.coef[k].index);
            }
            for (const Call& c : r.sends) {
                if (c.what.rfind("SendCoef", 0) == 0) {
                    kernel.SetCoef(static_cast<short>(c.b), static_cast<uint16_t>(c.a));
                } else if (c.what.rfind("SendAdrs", 0) == 0) {
                    kernel.SetAdrs(static_cast<uint32_t>(c.b), static_cast<uint16_t>(c.a));
                }
            }
            std::vector<float> left, right;
            harness.Run(kernel, tone, tone, left, right);
            ASSERT_EQ(left, right);
            double peak = 0.0;
            for (size_t i = 2048; i < left.size(); ++i) {
                peak = std::max(peak, std::fabs(static_cast<double>(left[i])));
            }
            ASSERT_GT(peak, 0.0) << int{type} << " drive " << drive;
            const double thd = Thd(left, 2048);
            EXPECT_GT(thd, previous) << int{type} << " drive " << drive;
            previous = thd;
        }
    }
}

}  // namespace
