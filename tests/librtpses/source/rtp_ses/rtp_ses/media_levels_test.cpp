#include "media_test_support.h"

#include <rtp_ses_dev_internal.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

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
        {"own input 200", RTP_SES_DEV_VOL_CAPTURE, 200, &kStranger, RTP_SES_ERR_BADPARAM, nullptr},
        {"player", RTP_SES_DEV_VOL_PLAYER, 0, &kStranger, RTP_SES_OK, &RTP_SES_DEV_OBJ::vol_player},
        {"monitor 128", RTP_SES_DEV_VOL_MONITOR, 128, &kStranger, RTP_SES_ERR_BADPARAM, nullptr},
        {"master 127", RTP_SES_DEV_VOL_MASTER, 127, &kStranger, RTP_SES_OK, &RTP_SES_DEV_OBJ::vol_master},
        {"reverb 200", RTP_SES_DEV_VOL_REVERB, 200, &kStranger, RTP_SES_OK, &RTP_SES_DEV_OBJ::reverb_amount},
        {"member", RTP_SES_DEV_VOL_MEMBER, 60, &kMember, RTP_SES_OK, nullptr},
        {"member 200", RTP_SES_DEV_VOL_MEMBER, 200, &kMember, RTP_SES_ERR_BADPARAM, nullptr},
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
