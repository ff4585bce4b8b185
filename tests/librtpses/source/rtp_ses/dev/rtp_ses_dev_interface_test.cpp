// The device object's interface: size functions, argument checks, delay logs, limiter switches,
// meters, peer preparation and the workspace's life.

#include "rtp_ses_dev_test_driver.h"

#include <vt_audio_level_tables.h>

#include <gtest/gtest.h>

#include <string>

using namespace rtp_ses_dev_test;

namespace {

// Here `type` is a plain integer so that rows can hold values outside the PCM enumeration. The
// expected frame size is channels times sample bits over 8: two channels of 64 bits give 2 * 64 /
// 8 = 16 bytes.
struct SizeCase {
    uint8_t channels;
    uint32_t type;
    uint32_t frame_bytes;
    uint32_t sample_bits;
};

class RtpSesDevFrameSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(RtpSesDevFrameSizeTest, FrameAndSampleSizes) {
    const SizeCase& c = GetParam();
    const RTP_SES_DEV_AUDIO_FORMAT fmt{48000, c.channels, static_cast<RTP_SES_DEV_PCM_TYPE>(c.type)};
    EXPECT_EQ(rtp_ses_dev_GetFrameSizeByte(fmt), c.frame_bytes);
    EXPECT_EQ(rtp_ses_dev_GetFrameSizeBit(fmt), c.frame_bytes * 8);
    EXPECT_EQ(rtp_ses_dev_GetSampleSizeBit(fmt.type), c.sample_bits);
    EXPECT_EQ(rtp_ses_dev_GetSampleSizeByte(fmt.type), c.sample_bits / 8);
}

// Type 1 counts as packed 24-bit, so a stereo frame is 2 * 3 = 6 bytes with no padding. The
// unknown types 5 and 0xFFFFFFFF must give 0 from all four size functions.
INSTANTIATE_TEST_SUITE_P(Types, RtpSesDevFrameSizeTest,
                         ::testing::Values(SizeCase{2, 4, 16, 64}, SizeCase{2, 0, 4, 16},
                                           SizeCase{2, 1, 6, 24}, SizeCase{2, 2, 8, 32},
                                           SizeCase{2, 3, 8, 32}, SizeCase{1, 4, 8, 64}, SizeCase{2, 5, 0, 0},
                                           SizeCase{2, 0xFFFFFFFFu, 0, 0}),
                         [](const ::testing::TestParamInfo<SizeCase>& size) {
                             // Test names must be unique and alphanumeric, which the row index
                             // satisfies.
                             return std::to_string(size.index);
                         });

class RtpSesDevCallbackLimitsTest : public ::testing::TestWithParam<uint32_t> {};

// 1 and 8191 frames are processed; 0 and 8192 are refused and leave the capture input untouched.
TEST_P(RtpSesDevCallbackLimitsTest, FrameCountIsChecked) {
    const uint32_t frames = GetParam();
    const bool accepted = frames >= 1 && frames <= 8191;
    TestDriver d;
    ASSERT_TRUE(d.ok);
    d.set_formats();
    // The array holds 8192 stereo frames, enough for each count except 0xFFFFFFFF, which must be
    // refused before any sample is read.
    std::vector<double> pcm(2 * 8192, 0.1);
    const size_t held = d.dev.workspace->cap_in->get_sample();
    EXPECT_EQ(rtp_ses_dev_capture_callback(&d.dev, reinterpret_cast<unsigned char*>(pcm.data()), frames),
              accepted ? 0 : -1);
    if (!accepted) {
        EXPECT_EQ(d.dev.workspace->cap_in->get_sample(), held);
    }
    // 7.0 lies outside the full-scale range of -1 to 1, so a first sample that still reads 7.0
    // shows that render wrote nothing there.
    std::vector<double> out(2 * 8192, 7.0);
    RTP_SES_DEV_RENDER_BUF buf{};
    buf.main = reinterpret_cast<unsigned char*>(out.data());
    buf.frames = frames;
    EXPECT_EQ(rtp_ses_dev_render_callback(&d.dev, &buf), accepted ? 0 : -1);
    // Comparing the two conditions checks both directions: an accepted call must overwrite the
    // first sample, and a refused one must leave it.
    EXPECT_EQ(out[0] == 7.0, !accepted);
}

INSTANTIATE_TEST_SUITE_P(Frames, RtpSesDevCallbackLimitsTest,
                         ::testing::Values(0u, 1u, 8191u, 8192u, 0xFFFFFFFFu));

TEST(RtpSesDevInterface, NullArgumentsAreRefused) {
    TestDriver d;
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(rtp_ses_dev_capture_callback(&d.dev, nullptr, 16), -1);
    EXPECT_EQ(rtp_ses_dev_render_callback(&d.dev, nullptr), -1);
    const unsigned char pcm[256] = {};
    EXPECT_EQ(rtp_ses_dev_capture_callback(nullptr, pcm, 16), -1);
    // Slots run from 0 to 10, so 11 is the first index out of range.
    EXPECT_EQ(rtp_ses_dev_prepare_session(&d.dev, 11), -1);
    EXPECT_EQ(rtp_ses_dev_setup(&d.dev, 2, nullptr), -1);
    EXPECT_EQ(rtp_ses_dev_setup(&d.dev, 0, nullptr), -1);  // still set up: refused, nothing leaks
    EXPECT_NE(d.dev.workspace, nullptr);
    // These two calls return nothing to check; the test is that they come back without a crash.
    rtp_ses_dev_update_effect_params(nullptr, 0, "x");
    rtp_ses_dev_update_effect_params(&d.dev, 0, nullptr);
    RTP_SES_DEV_PEAK peak{};
    // The reverb level has no meter to take, so this is refused although the index and the
    // destination are valid.
    EXPECT_EQ(rtp_ses_dev_take_peak(&d.dev, RTP_SES_DEV_VOL_REVERB, 0, &peak), -1);
    EXPECT_EQ(rtp_ses_dev_take_peak(&d.dev, RTP_SES_DEV_VOL_MEMBER, 11, &peak), -1);
}

// Works on the delay log ring directly, without running cycles. A fatal failure in SetUp keeps the
// test body from running on a driver that did not start.
class RtpSesDevDelayLogTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(d.ok); }
    // Each cell is filled with its own index, so a value read back names the cell it came from.
    // Equal read and write indices mean an empty log.
    void place(uint32_t slot, uint32_t read, uint32_t write) {
        RTP_SES_DEV_WORKSPACE* ws = d.dev.workspace;
        for (uint32_t i = 0; i < RTP_SES_DEV_DELAY_LOG_SIZE; ++i) {
            ws->delay_log[slot][i] = static_cast<int32_t>(i);
        }
        ws->delay_log_read[slot] = read;
        ws->delay_log_write[slot] = write;
    }
    TestDriver d;
    int32_t out[16] = {};
};

TEST_F(RtpSesDevDelayLogTest, ReadWrapsAroundTheRing) {
    // The unread cells are 4998, 4999, 0, 1 and 2, because the write index 3 is the next cell to
    // fill. That makes five values across the wrap of the 5000-cell ring.
    place(4, 4998, 3);
    ASSERT_EQ(rtp_ses_dev_get_delay_log(&d.dev, 4, out, sizeof(out)), 5u);
    EXPECT_EQ(out[0], 4998);
    EXPECT_EQ(out[1], 4999);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[4], 2);
    EXPECT_EQ(d.dev.workspace->delay_log_read[4], 3u);
    EXPECT_EQ(rtp_ses_dev_get_delay_log(&d.dev, 4, out, sizeof(out)), 0u);
}

TEST_F(RtpSesDevDelayLogTest, SmallDestinationTakesWhatFits) {
    place(4, 4998, 3);
    // The size is given in bytes but the result counts values: 8 bytes take two 32-bit entries.
    // The read index moves from 4998 past 4999 to 0, leaving three entries for a later call.
    ASSERT_EQ(rtp_ses_dev_get_delay_log(&d.dev, 4, out, 8), 2u);
    EXPECT_EQ(d.dev.workspace->delay_log_read[4], 0u);
    // Three bytes cannot hold one whole value, so nothing is delivered.
    EXPECT_EQ(rtp_ses_dev_get_delay_log(&d.dev, 4, out, 3), 0u);
    EXPECT_EQ(rtp_ses_dev_get_delay_log(&d.dev, 4, nullptr, 8), 0u);
    EXPECT_EQ(rtp_ses_dev_get_delay_log(&d.dev, 11, out, sizeof(out)), 0u);
}

// Each render cycle logs the member's receive delay in ms; preparing the slot empties the log.
TEST_F(RtpSesDevDelayLogTest, RenderCyclesAppendDelayInMilliseconds) {
    d.open_peer(2, true, false);
    // At the 48 kHz mixer rate, 480 samples are 480 * 1000 / 48000 = 10 ms.
    d.peers[2].delay_samples = 480;
    d.run(7, 128);
    ASSERT_EQ(rtp_ses_dev_get_delay_log(&d.dev, 2, out, sizeof(out)), 7u);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(out[i], 10);
    }
    EXPECT_EQ(rtp_ses_dev_get_delay_log(&d.dev, 3, out, sizeof(out)), 0u);  // idle slot logs nothing
    // Three fresh entries give the preparation something to discard, since the read above emptied
    // the log.
    d.run(3, 128);
    rtp_ses_dev_prepare_session(&d.dev, 2);
    EXPECT_EQ(rtp_ses_dev_get_delay_log(&d.dev, 2, out, sizeof(out)), 0u);
    EXPECT_EQ(d.dev.workspace->delay_log_write[2], 0u);
}

// The writer never waits: once it laps a lagging reader, the reader sees only the values between its
// index and the writer's.
TEST_F(RtpSesDevDelayLogTest, WriterOverwritesALaggingReader) {
    d.open_peer(0, true, false);
    d.peers[0].delay_samples = 48;
    // Starting at 4998, four cycles fill cells 4998, 4999, 0 and 1, which leaves the write index
    // at 2. The reader still stands at 0, so it gets two values and the entries before the wrap
    // are lost to it.
    place(0, 0, RTP_SES_DEV_DELAY_LOG_SIZE - 2);
    d.run(4, 16);
    EXPECT_EQ(d.dev.workspace->delay_log_write[0], 2u);
    EXPECT_EQ(d.dev.workspace->delay_log[0][RTP_SES_DEV_DELAY_LOG_SIZE - 1], 1);
    EXPECT_EQ(rtp_ses_dev_get_delay_log(&d.dev, 0, out, sizeof(out)), 2u);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 1);
}

TEST(RtpSesDevInterface, EffectParamsSwitchTheLimiters) {
    TestDriver d;
    ASSERT_TRUE(d.ok);
    const auto& cap = d.dev.workspace->capture_limiter;
    const auto& ren = d.dev.workspace->render_limiter;
    // Any non-zero byte is meant to bypass: 5 is stored as given while the limiter only sees true.
    // Parameter 1 addresses the capture limiter and 0 the render limiter.
    const uint8_t five = 5;
    const uint8_t zero = 0;
    rtp_ses_dev_update_effect_params(&d.dev, 1, &five);
    EXPECT_EQ(d.dev.bypass_capture_limiter, 5);
    EXPECT_TRUE(cap->get_bypass());
    EXPECT_FALSE(ren->get_bypass());
    rtp_ses_dev_update_effect_params(&d.dev, 1, &zero);
    EXPECT_FALSE(cap->get_bypass());
    rtp_ses_dev_update_effect_params(&d.dev, 0, &five);
    EXPECT_TRUE(ren->get_bypass());
    EXPECT_EQ(d.dev.bypass_render_limiter, 5);
    // Parameter 2 belongs to neither limiter. Its zero would end the render bypass if it were
    // taken for parameter 0.
    rtp_ses_dev_update_effect_params(&d.dev, 2, &zero);
    EXPECT_EQ(d.dev.bypass_render_limiter, 5);
    EXPECT_EQ(d.dev.bypass_capture_limiter, 0);
    EXPECT_TRUE(ren->get_bypass());
}

// A second attach after a detach builds the graph again from its initial state.
TEST(RtpSesDevInterface, DetachTwiceAndRebuild) {
    TestDriver d;
    ASSERT_TRUE(d.ok);
    const uint8_t one = 1;
    // The bypass byte lives in the device object and the limiter in the workspace, so this setting
    // has to survive the detach and reach the limiter built later.
    rtp_ses_dev_update_effect_params(&d.dev, 1, &one);
    d.own_level = 0.25;
    d.run(3, 128);
    EXPECT_EQ(rtp_ses_dev_detach_workspace(&d.dev), 0);
    EXPECT_EQ(d.dev.workspace, nullptr);
    // Detaching with no workspace attached is a success, not an error.
    EXPECT_EQ(rtp_ses_dev_detach_workspace(&d.dev), 0);
    EXPECT_EQ(rtp_ses_dev_render_callback(&d.dev, nullptr), -1);
    EXPECT_EQ(rtp_ses_dev_get_delay_log(&d.dev, 0, nullptr, 0), 0u);
    ASSERT_EQ(rtp_ses_dev_attach_workspace(&d.dev), 0);
    // The pointer is fetched again because the detach ended the life of the earlier workspace.
    RTP_SES_DEV_WORKSPACE* ws = d.dev.workspace;
    ASSERT_NE(ws, nullptr);
    EXPECT_EQ(ws->capture_fmt.rate, 0u);
    EXPECT_EQ(ws->cap_in->get_sample(), 0u);
    EXPECT_TRUE(ws->capture_limiter->get_bypass());  // the stored byte is applied to the new limiter
    EXPECT_TRUE(ws->route_mute->is_muted());
    EXPECT_FALSE(ws->send_mute_node->is_muted());
    // The new workspace starts without formats, its capture rate being 0, so the driver has to set
    // them again before it runs cycles.
    d.formats_set = false;
    d.run(3, 128);
    EXPECT_NEAR(d.monitor.back(), 0.25, 1e-6);
}

TEST(RtpSesDevInterface, LevelAndPanTables) {
    rtp_ses_dev_init();
    const double unity = Volume::_voltable[127];
    const double pan_left = Panpot::left(254);
    // A second initialisation must leave the tables exactly as they were, hence the exact
    // comparisons with the saved values.
    rtp_ses_dev_init();
    EXPECT_EQ(Volume::_voltable[127], unity);
    EXPECT_EQ(Panpot::left(254), pan_left);
    EXPECT_DOUBLE_EQ(unity, 1.0);
    // Levels follow a square law: (64 / 127)^2 = 4096 / 16129, about 0.254, while 127 gives
    // exactly 1.
    EXPECT_DOUBLE_EQ(Volume::_voltable[64], 4096.0 / 16129.0);
    // The centre position 127 leaves both sides at full gain. The scale ends at 254, and 255 reads
    // the same as 254.
    EXPECT_DOUBLE_EQ(Panpot::left(127), 1.0);
    EXPECT_DOUBLE_EQ(Panpot::right(127), 1.0);
    EXPECT_DOUBLE_EQ(Panpot::left(254), Panpot::left(255));
    EXPECT_DOUBLE_EQ(Panpot::right(254), Panpot::right(255));
}

TEST(RtpSesDevInterface, SetupDefaults) {
    TestDriver d;
    ASSERT_TRUE(d.ok);
    const RTP_SES_DEV_OBJ& o = d.dev;
    EXPECT_EQ(o.host_fmt.channels, 2);
    EXPECT_EQ(o.host_fmt.bits, 16);
    EXPECT_EQ(o.vol_master, 127);
    EXPECT_EQ(o.input_mono, 1);
    // A neutral meter holds the highest 16-bit value as its minimum and the lowest as its maximum,
    // so the first reading can replace both.
    EXPECT_EQ(o.peak_master.min[0], 32767);
    EXPECT_EQ(o.peak_master.max[1], -32768);
    EXPECT_EQ(o.peak_member_min[10][1], 32767);
    EXPECT_EQ(o.peer[10].fade_gain, 1.0);
    EXPECT_EQ(o.pan_member[3], 127);
    EXPECT_EQ(o.alarm[5].volume, 127);
    EXPECT_EQ(o.workspace->mode.load(), 0);
    EXPECT_EQ(rtp_ses_dev_set_mode(&d.dev, 3), -1);
    EXPECT_EQ(rtp_ses_dev_set_mode(&d.dev, 0), 0);
    // The second object is set up while the first is still alive. Its device ids start at 256,
    // which keeps them apart from those of the first object.
    TestDriver second(1);
    ASSERT_TRUE(second.ok);
    EXPECT_EQ(second.dev.dev_id_base, 256u);
}

struct PeakCase {
    double value;
    int16_t reading;
};

class RtpSesDevPeakValueTest : public ::testing::TestWithParam<PeakCase> {};

TEST_P(RtpSesDevPeakValueTest, MeterRule) {
    EXPECT_EQ(rtp_ses_dev_peak_value(GetParam().value), GetParam().reading);
}

INSTANTIATE_TEST_SUITE_P(Values, RtpSesDevPeakValueTest,
                         ::testing::Values(PeakCase{1.5, 32767}, PeakCase{-1.5, -32767}, PeakCase{0.5, 16383},
                                           PeakCase{-0.5, -16383}, PeakCase{1.0, 32767}, PeakCase{0.0, 0}),
                         [](const ::testing::TestParamInfo<PeakCase>& peak) {
                             return std::to_string(peak.index);
                         });

}  // namespace
