#include "media_test_support.h"

#include <rtp_ses_dev_internal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

using veltrano_test::MediaDriver;
using veltrano_test::on_engine;
using veltrano_test::place_member;
using veltrano_test::read_on_engine;

using RtpSesMediaLevelsTest = veltrano_test::EngineFixture;

const rtp_ses::MemberID kMember("member-3");
const rtp_ses::MemberID kStranger("stranger");

struct VolCase {
    const char* name;
    uint32_t type;
    uint8_t value;
    const rtp_ses::MemberID* member;
    uint32_t expected;
    uint8_t RTP_SES_DEV_OBJ::*field; /* checked on success; null for the member slot */
};

TEST_F(RtpSesMediaLevelsTest, SetVolStoresInRangeValuesAndRefusesTheRest) {
    place_member(&m_handle, 3, kMember.clientId());
    const VolCase cases[] = {
        {"own input", RTP_SES_DEV_VOL_CAPTURE, 100, &kStranger, RTP_SES_OK, &RTP_SES_DEV_OBJ::vol_capture},
        {"own input 217", RTP_SES_DEV_VOL_CAPTURE, 217, &kStranger, RTP_SES_ERR_BADPARAM, nullptr},
        {"own input 255", RTP_SES_DEV_VOL_CAPTURE, 255, &kStranger, RTP_SES_ERR_BADPARAM, nullptr},
        {"player", RTP_SES_DEV_VOL_PLAYER, 0, &kStranger, RTP_SES_OK, &RTP_SES_DEV_OBJ::vol_player},
        {"player 216", RTP_SES_DEV_VOL_PLAYER, 216, &kStranger, RTP_SES_OK, &RTP_SES_DEV_OBJ::vol_player},
        {"monitor 128", RTP_SES_DEV_VOL_MONITOR, 128, &kStranger, RTP_SES_OK, &RTP_SES_DEV_OBJ::vol_monitor},
        {"monitor 217", RTP_SES_DEV_VOL_MONITOR, 217, &kStranger, RTP_SES_ERR_BADPARAM, nullptr},
        {"master 127", RTP_SES_DEV_VOL_MASTER, 127, &kStranger, RTP_SES_OK, &RTP_SES_DEV_OBJ::vol_master},
        {"master 217", RTP_SES_DEV_VOL_MASTER, 217, &kStranger, RTP_SES_ERR_BADPARAM, nullptr},
        {"reverb 200", RTP_SES_DEV_VOL_REVERB, 200, &kStranger, RTP_SES_OK, &RTP_SES_DEV_OBJ::reverb_amount},
        {"member 217", RTP_SES_DEV_VOL_MEMBER, 217, &kMember, RTP_SES_ERR_BADPARAM, nullptr},
        {"member", RTP_SES_DEV_VOL_MEMBER, 60, &kMember, RTP_SES_OK, nullptr},
        {"unknown member", RTP_SES_DEV_VOL_MEMBER, 60, &kStranger, RTP_SES_ERR_NOT_RUNNING, nullptr},
        {"type 6", 6, 10, &kStranger, RTP_SES_ERR_BADPARAM, nullptr},
    };
    for (const VolCase& c : cases) {
        EXPECT_EQ(rtp_ses_SetVol(&m_handle, static_cast<RTP_SES_VOL_TYPE>(c.type), c.value, *c.member),
                  c.expected)
            << c.name;
        if (c.expected == RTP_SES_OK && c.field != nullptr) {
            EXPECT_EQ(read_on_engine<uint8_t>(&m_handle, [&](RTP_SES_OBJ* obj) { return obj->dev.*c.field; }),
                      c.value)
                << c.name;
        }
    }
    EXPECT_EQ(read_on_engine<uint8_t>(&m_handle, [](RTP_SES_OBJ* obj) { return obj->dev.vol_member[3]; }),
              60);
    EXPECT_EQ(read_on_engine<uint8_t>(&m_handle, [](RTP_SES_OBJ* obj) { return obj->dev.vol_capture; }), 100)
        << "a refused value leaves the stored one";
    EXPECT_EQ(read_on_engine<uint8_t>(&m_handle, [](RTP_SES_OBJ* obj) { return obj->dev.vol_monitor; }), 128);
    EXPECT_EQ(read_on_engine<uint8_t>(&m_handle, [](RTP_SES_OBJ* obj) { return obj->dev.vol_master; }), 127);
}

// A level's gain as the level table gives it: v * v / 16129, so 127 is unity and 216 about +9.2 dB.
double table_gain(unsigned level) {
    return static_cast<double>(level * level) / 16129.0;
}

// 700 Hz at 44100 Hz repeats every 63 frames, so a block of 441 frames holds seven whole periods, each
// cycle captures the same block, and any 441 frames of the output (however far the graph delays it)
// are seven whole periods of what it made of the tone.
constexpr size_t kTonePeriod = 63;
static_assert(MediaDriver::kFrames % kTonePeriod == 0);
// A tone at a tenth of full scale stays below the main output's limiter even at +9.2 dB (0.29).
constexpr double kQuietTone = 0.1;
// From level 200 (2.48) the slowest ramp, to 0, takes 496 steps of 3 frames: under four cycles.
constexpr int kSettleCycles = 12;

void write_tone(std::vector<int16_t>& block, double amplitude) {
    const double pi = std::acos(-1.0);
    for (size_t frame = 0; frame < block.size() / 2; ++frame) {
        const double phase = 2.0 * pi * static_cast<double>(frame % kTonePeriod) / kTonePeriod;
        const auto sample = static_cast<int16_t>(std::lround(amplitude * 32767.0 * std::sin(phase)));
        block[2 * frame] = block[2 * frame + 1] = sample;
    }
}

double rms(const std::vector<int16_t>& block) {
    double squares = 0.0;
    for (int16_t s : block) {
        squares += static_cast<double>(s) * s;
    }
    return std::sqrt(squares / static_cast<double>(block.size()));
}

// Whether `out` is `in` moved by some number of frames, sample for sample (both periodic in kTonePeriod).
bool is_shifted_copy(const std::vector<int16_t>& out, const std::vector<int16_t>& in) {
    const size_t samples = in.size();
    for (size_t shift = 0; shift < kTonePeriod; ++shift) {
        bool same = true;
        for (size_t i = 0; same && i < samples; ++i) {
            same = out[i] == in[(i + samples - 2 * shift) % samples];
        }
        if (same) {
            return true;
        }
    }
    return false;
}

// The faders' levels run 0 to 216 with 127 unity; the engine takes every one of them, refuses 217 and
// keeps what it had, and the own input, the monitor path and the main output each play the tone at the
// level table's gain: 216 about 9.2 dB above unity, not at unity.
struct ToneLevelCase {
    const char* name;
    RTP_SES_VOL_TYPE type;
    uint8_t level;
    uint32_t result;
    unsigned played; /* the level the tone plays at afterwards */
};

void PrintTo(const ToneLevelCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr uint8_t kEarlierLevel = 200;  // what each case's level replaces, or keeps when refused

const ToneLevelCase kToneLevelCases[] = {
    {"capture_0", RTP_SES_DEV_VOL_CAPTURE, 0, RTP_SES_OK, 0},
    {"capture_127", RTP_SES_DEV_VOL_CAPTURE, 127, RTP_SES_OK, 127},
    {"capture_128", RTP_SES_DEV_VOL_CAPTURE, 128, RTP_SES_OK, 128},
    {"capture_216", RTP_SES_DEV_VOL_CAPTURE, 216, RTP_SES_OK, 216},
    {"capture_217", RTP_SES_DEV_VOL_CAPTURE, 217, RTP_SES_ERR_BADPARAM, kEarlierLevel},
    {"monitor_0", RTP_SES_DEV_VOL_MONITOR, 0, RTP_SES_OK, 0},
    {"monitor_127", RTP_SES_DEV_VOL_MONITOR, 127, RTP_SES_OK, 127},
    {"monitor_128", RTP_SES_DEV_VOL_MONITOR, 128, RTP_SES_OK, 128},
    {"monitor_216", RTP_SES_DEV_VOL_MONITOR, 216, RTP_SES_OK, 216},
    {"monitor_217", RTP_SES_DEV_VOL_MONITOR, 217, RTP_SES_ERR_BADPARAM, kEarlierLevel},
    {"master_0", RTP_SES_DEV_VOL_MASTER, 0, RTP_SES_OK, 0},
    {"master_127", RTP_SES_DEV_VOL_MASTER, 127, RTP_SES_OK, 127},
    {"master_128", RTP_SES_DEV_VOL_MASTER, 128, RTP_SES_OK, 128},
    {"master_216", RTP_SES_DEV_VOL_MASTER, 216, RTP_SES_OK, 216},
    {"master_217", RTP_SES_DEV_VOL_MASTER, 217, RTP_SES_ERR_BADPARAM, kEarlierLevel},
};

class RtpSesToneLevelTest : public veltrano_test::EngineFixture,
                            public ::testing::WithParamInterface<ToneLevelCase> {};

TEST_P(RtpSesToneLevelTest, TonePlaysAtTheLevelTablesGain) {
    const ToneLevelCase& c = GetParam();
    MediaDriver driver(&m_handle);
    const RTP_SES_INPUTMODEINFO monitored{1, 0, 0};
    ASSERT_EQ(rtp_ses_SetInputMode(&m_handle, &monitored), RTP_SES_OK);
    write_tone(driver.capture, kQuietTone);
    ASSERT_EQ(rtp_ses_SetVol(&m_handle, c.type, kEarlierLevel), RTP_SES_OK);
    EXPECT_EQ(rtp_ses_SetVol(&m_handle, c.type, c.level), c.result);
    for (int i = 0; i < kSettleCycles; ++i) {
        ASSERT_EQ(driver.cycle(), 0u);
    }
    // The output truncates each sample towards zero, less than one step each, so its RMS lies less
    // than one step below the exact gain's; neighbouring levels near the top differ by over 30 steps.
    const double expected = table_gain(c.played) * rms(driver.capture);
    EXPECT_LE(rms(driver.main), expected);
    EXPECT_GT(rms(driver.main), expected - 1.0);
    if (c.played == 0) {
        EXPECT_EQ(driver.main_peak(), 0);
    }
    if (c.played == RTP_SES_DEV_LEVEL_UNITY) {
        EXPECT_TRUE(is_shifted_copy(driver.main, driver.capture)) << "unity passes every sample as it came";
    }
    RecordProperty("gain_db", std::to_string(20.0 * std::log10(rms(driver.main) / rms(driver.capture))));
}

INSTANTIATE_TEST_SUITE_P(Levels, RtpSesToneLevelTest, ::testing::ValuesIn(kToneLevelCases),
                         [](const ::testing::TestParamInfo<ToneLevelCase>& level) {
                             return level.param.name;
                         });

// A loud tone at +9.2 dB overshoots full scale: the main output's limiter holds it below the clip, and
// the recording, which has no limiter, saturates at full scale on both sides and never wraps.
TEST_F(RtpSesMediaLevelsTest, LoudToneAtTheTopLevelSaturatesWithoutWrapping) {
    MediaDriver driver(&m_handle);
    const RTP_SES_INPUTMODEINFO monitored{1, 0, 0};
    ASSERT_EQ(rtp_ses_SetInputMode(&m_handle, &monitored), RTP_SES_OK);
    write_tone(driver.capture, 0.9);
    ASSERT_EQ(rtp_ses_SetVol(&m_handle, RTP_SES_DEV_VOL_MASTER, RTP_SES_DEV_LEVEL_MAX), RTP_SES_OK);
    for (int i = 0; i < kSettleCycles; ++i) {
        ASSERT_EQ(driver.cycle(), 0u);
    }
    const auto [low, high] = std::minmax_element(driver.record.begin(), driver.record.end());
    EXPECT_EQ(*high, 32767);
    EXPECT_EQ(*low, -32767) << "saturates at full scale, never at -32768";
    // The unclipped tone at this gain moves at most 2.89 * 0.9 * 32767 * 2 pi / 63 (about 8500) between
    // frames; a wrapped sample would jump by most of 65536.
    int steepest = 0;
    for (size_t i = 2; i < driver.record.size(); ++i) {
        steepest = std::max(steepest, std::abs(int{driver.record[i]} - int{driver.record[i - 2]}));
    }
    EXPECT_LT(steepest, 8600);
    EXPECT_LT(driver.main_peak(), 32767) << "the main output's limiter keeps it off the clip";
    EXPECT_GT(driver.main_peak(), 32000);
}

TEST_F(RtpSesMediaLevelsTest, ReverbSendAbove127PlaysAs127) {
    MediaDriver driver(&m_handle);
    ASSERT_EQ(rtp_ses_SetVol(&m_handle, RTP_SES_DEV_VOL_REVERB, 200), RTP_SES_OK);
    ASSERT_EQ(driver.cycle(), 0u);
    EXPECT_EQ(read_on_engine<uint8_t>(&m_handle, [](RTP_SES_OBJ* obj) { return obj->dev.reverb_amount; }),
              200);
    EXPECT_EQ(read_on_engine<uint8_t>(
                  &m_handle, [](RTP_SES_OBJ* obj) { return obj->dev.workspace->reverb->get_amount(); }),
              127);
}

TEST_F(RtpSesMediaLevelsTest, SetPanpotCoversTheWholeByteRange) {
    place_member(&m_handle, 3, kMember.clientId());
    EXPECT_EQ(rtp_ses_SetPanpot(&m_handle, RTP_SES_PAN_OWN, 255), RTP_SES_OK);
    EXPECT_EQ(rtp_ses_SetPanpot(&m_handle, RTP_SES_PAN_MEMBER, 0, kMember), RTP_SES_OK);
    EXPECT_EQ(rtp_ses_SetPanpot(&m_handle, RTP_SES_PAN_MEMBER, 10, kStranger), RTP_SES_ERR_NOT_RUNNING);
    EXPECT_EQ(rtp_ses_SetPanpot(&m_handle, static_cast<RTP_SES_PAN_TYPE>(2), 10), RTP_SES_ERR_BADPARAM);
    EXPECT_EQ(read_on_engine<uint8_t>(&m_handle, [](RTP_SES_OBJ* obj) { return obj->dev.pan_own; }), 255);
    EXPECT_EQ(read_on_engine<uint8_t>(&m_handle, [](RTP_SES_OBJ* obj) { return obj->dev.pan_member[3]; }), 0);
}

TEST_F(RtpSesMediaLevelsTest, GetPeakReadsResetsAndCountsChannels) {
    place_member(&m_handle, 3, kMember.clientId());
    ASSERT_EQ(on_engine(&m_handle,
                        [](RTP_SES_OBJ* obj) {
                            obj->dev.peak_capture = {{-32768, -5}, {100, 2000}};
                            obj->dev.peak_member_min[3][0] = -300;
                            obj->dev.peak_member_max[3][0] = 200;
                        }),
              RTP_SES_OK);
    uint16_t levels[2] = {99, 99};
    uint32_t channels = 0;
    ASSERT_EQ(rtp_ses_GetPeak(&m_handle, RTP_SES_DEV_VOL_CAPTURE, levels, 2, &channels), RTP_SES_OK);
    EXPECT_EQ(channels, 2u);
    EXPECT_EQ(levels[0], 32767) << "-32768 reads as 32767";
    EXPECT_EQ(levels[1], 2000);
    ASSERT_EQ(rtp_ses_GetPeak(&m_handle, RTP_SES_DEV_VOL_CAPTURE, levels, 5, &channels), RTP_SES_OK);
    EXPECT_EQ(levels[0], 0) << "no sample since the previous read";
    EXPECT_EQ(levels[1], 0);

    levels[1] = 99;
    ASSERT_EQ(rtp_ses_GetPeak(&m_handle, RTP_SES_DEV_VOL_MEMBER, levels, 1, &channels, kMember), RTP_SES_OK);
    EXPECT_EQ(channels, 1u);
    EXPECT_EQ(levels[0], 300);
    EXPECT_EQ(levels[1], 99) << "one channel wanted: one level written";

    EXPECT_EQ(rtp_ses_GetPeak(&m_handle, RTP_SES_DEV_VOL_MEMBER, levels, 2, &channels, kStranger),
              RTP_SES_ERR_NOT_RUNNING);
    EXPECT_EQ(rtp_ses_GetPeak(&m_handle, RTP_SES_DEV_VOL_CAPTURE, levels, 0, &channels),
              RTP_SES_ERR_BADPARAM);
    EXPECT_EQ(rtp_ses_GetPeak(&m_handle, RTP_SES_DEV_VOL_CAPTURE, nullptr, 2, &channels),
              RTP_SES_ERR_BADPARAM);
    EXPECT_EQ(rtp_ses_GetPeak(&m_handle, RTP_SES_DEV_VOL_CAPTURE, levels, 2, nullptr), RTP_SES_ERR_BADPARAM);
    channels = 0;
    EXPECT_EQ(rtp_ses_GetPeak(&m_handle, RTP_SES_DEV_VOL_REVERB, levels, 2, &channels), RTP_SES_ERR_BADPARAM);
    EXPECT_EQ(channels, 2u) << "the count is written before the type is checked";
}

struct FadeStep {
    uint32_t target;
    uint32_t kind;
    uint32_t duration_ms;
    uint32_t expected;
};

TEST_F(RtpSesMediaLevelsTest, StartFadeFollowsTheSlotStates) {
    const FadeStep steps[] = {
        {3, 0, 0, RTP_SES_ERR_BADPARAM}, {0, 4, 0, RTP_SES_ERR_BADPARAM},
        {0, 2, 0, RTP_SES_ERR_BADPARAM}, {0, 1, 100, RTP_SES_ERR_STATE},  // nothing to fade in from
        {0, 3, 0, RTP_SES_OK},           {0, 2, 100, RTP_SES_ERR_STATE},  // silent: no fade out
        {0, 1, 100, RTP_SES_OK},         {0, 0, 0, RTP_SES_ERR_STATE},    // a fade runs
        {1, 2, 50, RTP_SES_OK},          {2, 0, 0, RTP_SES_OK},
    };
    for (const FadeStep& s : steps) {
        const RTP_SES_FADEINFO fade{s.target, s.kind, s.duration_ms, 0, {1, 2, 3, 4}};
        EXPECT_EQ(rtp_ses_StartFade(&m_handle, &fade), s.expected)
            << "target " << s.target << " kind " << s.kind << " duration " << s.duration_ms;
    }
    EXPECT_EQ(rtp_ses_StartFade(&m_handle, nullptr), RTP_SES_ERR_BADPARAM);
    const auto slot = read_on_engine<RTP_SES_FADE_SLOT>(
        &m_handle, [](RTP_SES_OBJ* obj) { return rtp_ses_media_state(obj).fade[0]; });
    EXPECT_EQ(slot.state, 1u);
    EXPECT_EQ(slot.remaining_ms, 100u);
    EXPECT_EQ(slot.param[3], 4u);
}

TEST_F(RtpSesMediaLevelsTest, EffectParamSwitchesTheLimiters) {
    const RTP_SES_EFFECT_PARAM bypass{5};
    const RTP_SES_EFFECT_PARAM enable{0};
    EXPECT_EQ(rtp_ses_SetEffectParam(&m_handle, RTP_SES_DEV_EFFECT_CAPTURE_LIMITER, &bypass), RTP_SES_OK);
    EXPECT_EQ(
        read_on_engine<uint8_t>(&m_handle, [](RTP_SES_OBJ* obj) { return obj->dev.bypass_capture_limiter; }),
        5);
    EXPECT_EQ(rtp_ses_SetEffectParam(&m_handle, RTP_SES_DEV_EFFECT_CAPTURE_LIMITER, &enable), RTP_SES_OK);
    EXPECT_EQ(
        read_on_engine<uint8_t>(&m_handle, [](RTP_SES_OBJ* obj) { return obj->dev.bypass_capture_limiter; }),
        0);
    EXPECT_EQ(rtp_ses_SetEffectParam(&m_handle, static_cast<RTP_SES_EFFECT_TARGET>(2), &bypass),
              RTP_SES_ERR_BADPARAM);
    EXPECT_EQ(rtp_ses_SetEffectParam(&m_handle, RTP_SES_DEV_EFFECT_RENDER_LIMITER, nullptr),
              RTP_SES_ERR_BADPARAM);
}

}  // namespace
