// Per-cycle behaviour: send granules, fade-in, meters, the backing-track seam, the record hand-over
// and two device objects in one process.

#include "rtp_ses_dev_test_driver.h"

#include <vt_audio_level_tables.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

using namespace rtp_ses_dev_test;

namespace {

// Peers are sent whole multiples of 16 frames; the rest waits for the next cycle.
TEST(RtpSesDevCycleSend, SendsGoInMultiplesOfSixteenFrames) {
    TestDriver d;
    ASSERT_TRUE(d.ok);
    d.own_level = 0.25;
    d.open_peer(5, false, true);
    d.run(1, 100);
    EXPECT_EQ(d.peers[5].send_bytes_total, 96u * 4);
    EXPECT_EQ(d.dev.workspace->rtp_out[5]->get_sample(), 4u);
    d.run(1, 100);
    EXPECT_EQ(d.peers[5].send_bytes_total, 192u * 4);
    EXPECT_EQ(d.dev.workspace->rtp_out[5]->get_sample(), 8u);
    d.run(1, 8);
    EXPECT_EQ(d.peers[5].send_calls, 3u);  // 16 frames ready: one more call
    EXPECT_EQ(d.peers[5].send_bytes_total, 208u * 4);
    d.run(1, 15);
    EXPECT_EQ(d.peers[5].send_calls, 3u);  // fewer than 16: nothing is called
    EXPECT_EQ(d.peers[6].send_calls, 0u);  // idle peer: its mix is dropped each cycle
    EXPECT_EQ(d.dev.workspace->rtp_out[6]->get_sample(), 0u);
}

// A newly opened member starts at gain 0 and rises linearly to full over 4000 ms.
struct FadeCase {
    uint32_t elapsed_ms;
};

class RtpSesDevFadeTest : public ::testing::TestWithParam<FadeCase> {};

TEST_P(RtpSesDevFadeTest, GainFollowsElapsedTime) {
    TestDriver d;
    ASSERT_TRUE(d.ok);
    d.open_peer(1, true, false, 0.0);
    d.peers[1].recv_level = 0.25;
    const uint32_t start = rtp_md_get_tick() - GetParam().elapsed_ms;
    d.dev.peer[1].fade_start = start;
    const uint32_t before = rtp_md_get_tick();
    d.run(1, 64);
    const uint32_t after = rtp_md_get_tick();
    const double low = std::min(1.0, (before - start) / 4000.0);
    const double high = std::min(1.0, (after - start) / 4000.0);
    const double g = d.dev.peer[1].fade_gain;
    EXPECT_GE(g, low);
    EXPECT_LE(g, high);
    // The member's gain is the level, pan and fade product.
    EXPECT_DOUBLE_EQ(d.dev.workspace->vol_rtp_node[1]->get_volume(0), g);
    // Preparing the slot put its volume at 0 whatever it was: the first cycle is nearly silent.
    EXPECT_LT(peak_of(d.through[1], 1.0), 0.25 * 0.2);
}

INSTANTIATE_TEST_SUITE_P(Elapsed, RtpSesDevFadeTest,
                         ::testing::Values(FadeCase{0}, FadeCase{1000}, FadeCase{2000}, FadeCase{3999},
                                           FadeCase{4000}, FadeCase{90000}),
                         [](const ::testing::TestParamInfo<FadeCase>& fade) {
                             return std::to_string(fade.param.elapsed_ms) + "ms";
                         });

TEST(RtpSesDevCycleFade, FadeStartAheadOfNowCountsAsComplete) {
    TestDriver d;
    ASSERT_TRUE(d.ok);
    d.open_peer(0, true, false, 0.0);
    d.dev.peer[0].fade_start = rtp_md_get_tick() + 10000;
    d.run(1, 64);
    EXPECT_EQ(d.dev.peer[0].fade_gain, 1.0);
}

// Meters follow the volume nodes: 1.5 reads 32767, 0.5 reads 16383; a take resets to neutral.
struct MeterCase {
    double level;
    int16_t max;
    int16_t min;
};

class RtpSesDevCaptureMeterTest : public ::testing::TestWithParam<MeterCase> {};

TEST_P(RtpSesDevCaptureMeterTest, CaptureMeterReadsTheOwnInput) {
    TestDriver d;
    ASSERT_TRUE(d.ok);
    d.own_level = GetParam().level;
    d.run(3, 128);
    RTP_SES_DEV_PEAK peak{};
    ASSERT_EQ(rtp_ses_dev_take_peak(&d.dev, RTP_SES_DEV_VOL_CAPTURE, 0, &peak), 0);
    EXPECT_EQ(peak.max[0], GetParam().max);
    EXPECT_EQ(peak.max[1], GetParam().max);
    EXPECT_EQ(peak.min[0], GetParam().min);
    EXPECT_EQ(d.dev.peak_capture.min[0], RTP_SES_DEV_PEAK_MIN_NEUTRAL);
    EXPECT_EQ(d.dev.peak_capture.max[0], RTP_SES_DEV_PEAK_MAX_NEUTRAL);
}

// A constant input: each run's lowest and highest sample are the input itself.
INSTANTIATE_TEST_SUITE_P(Levels, RtpSesDevCaptureMeterTest,
                         ::testing::Values(MeterCase{1.5, 32767, 32767}, MeterCase{0.5, 16383, 16383},
                                           MeterCase{-0.5, -16383, -16383}, MeterCase{-1.5, -32767, -32767}),
                         [](const ::testing::TestParamInfo<MeterCase>& meter) {
                             return std::to_string(meter.index);
                         });

TEST(RtpSesDevCycleMeters, MemberAndMasterMeters) {
    TestDriver d;
    ASSERT_TRUE(d.ok);
    d.open_peer(7, true, false);
    d.peers[7].recv_level = 0.5;
    d.run(20, 128);  // past the ramp from the prepared 0
    RTP_SES_DEV_PEAK peak{};
    ASSERT_EQ(rtp_ses_dev_take_peak(&d.dev, RTP_SES_DEV_VOL_MEMBER, 7, &peak), 0);
    EXPECT_NEAR(peak.max[0], 16384, 2);
    EXPECT_EQ(d.dev.peak_member_max[7][0], RTP_SES_DEV_PEAK_MAX_NEUTRAL);
    ASSERT_EQ(rtp_ses_dev_take_peak(&d.dev, RTP_SES_DEV_VOL_MASTER, 0, &peak), 0);
    EXPECT_NEAR(peak.max[1], 16384, 2);
    ASSERT_EQ(rtp_ses_dev_take_peak(&d.dev, RTP_SES_DEV_VOL_MEMBER, 6, &peak), 0);
    EXPECT_EQ(peak.max[0], RTP_SES_DEV_PEAK_MAX_NEUTRAL);  // idle slot: untouched
}

// The monitor meter follows the own input while it is monitored, from the first cycle it is again.
TEST(RtpSesDevCycleMeters, MonitorMeterReadsTheOwnInputOnlyWhileItIsMonitored) {
    TestDriver d;
    ASSERT_TRUE(d.ok);
    d.own_level = 0.5;
    const auto monitorPeak = [&d](uint8_t monitored, size_t cycles) {
        d.dev.input_monitor = monitored;
        d.run(cycles, 128);
        RTP_SES_DEV_PEAK peak{};
        EXPECT_EQ(rtp_ses_dev_take_peak(&d.dev, RTP_SES_DEV_VOL_MONITOR, 0, &peak), 0);
        return peak.max[0];
    };
    EXPECT_NEAR(monitorPeak(1, 6), 16383, 1);
    EXPECT_EQ(monitorPeak(0, 4), 0);
    EXPECT_NEAR(monitorPeak(1, 1), 16383, 1);
}

// The engine thread takes meters while the I/O thread runs cycles: every take sees a consistent
// meter (never half reset) and no peak is lost between the read and the reset.
TEST(RtpSesDevCycleMeters, TakesWhileCyclesRun) {
    TestDriver d;
    ASSERT_TRUE(d.ok);
    d.own_level = 0.5;
    d.set_formats();
    d.formats_set = true;
    std::atomic<bool> done{false};
    std::thread io([&] {
        for (int i = 0; i < 400; ++i) {
            d.cycle(64);
        }
        done = true;
    });
    size_t seen = 0;
    for (int i = 0; i < 100000 && !done.load(); ++i) {
        RTP_SES_DEV_PEAK peak{};
        ASSERT_EQ(rtp_ses_dev_take_peak(&d.dev, RTP_SES_DEV_VOL_CAPTURE, 0, &peak), 0);
        if (peak.max[0] != RTP_SES_DEV_PEAK_MAX_NEUTRAL) {
            EXPECT_EQ(peak.max[0], 16383);
            EXPECT_EQ(peak.max[1], 16383);
            ++seen;
        }
        std::this_thread::yield();
    }
    io.join();
    RTP_SES_DEV_PEAK last{};
    ASSERT_EQ(rtp_ses_dev_take_peak(&d.dev, RTP_SES_DEV_VOL_CAPTURE, 0, &last), 0);
    EXPECT_TRUE(seen > 0 || last.max[0] == 16383);
}

// The backing-track player seen through its seam: full-scale track and full-scale own input read 32767
// on the monitor meter, the delayed track reaches only its peer, refills are asked for.
struct TestPlayer {
    int16_t level = 32767;
    int refills = 0;
    size_t free_bytes = 70000;
    int result = 0;
};

int player_pcm(void* obj, unsigned char* buf, unsigned int bytes) {
    auto* p = static_cast<TestPlayer*>(obj);
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        std::memcpy(buf + i, &p->level, 2);
    }
    return p->result;
}

int player_delayed(void* obj, uint32_t peer, unsigned char* buf, unsigned int bytes) {
    if (peer != 4) {
        return -1;  // only peer 4's delayed track has data
    }
    return player_pcm(obj, buf, bytes);
}

int player_free(void* obj, uint32_t* free_bytes) {
    *free_bytes = static_cast<uint32_t>(static_cast<TestPlayer*>(obj)->free_bytes);
    return 0;
}

TestPlayer* g_refill_player = nullptr;
void count_refill(RTP_SES_DEV_OBJ* /*dev*/) {
    ++g_refill_player->refills;
}

TEST(RtpSesDevCyclePlayer, TrackRoutesAndMonitorMeterClamps) {
    TestDriver d;
    ASSERT_TRUE(d.ok);
    TestPlayer track;
    g_refill_player = &track;
    RTP_SES_DEV_PLAYER player{&track, kRate, 2, 16, player_pcm, player_delayed, player_free};
    d.dev.audfile = &player;
    d.dev.notify_refill = count_refill;
    d.dev.input_monitor = 1;
    d.own_level = 1.0;
    for (size_t k = 0; k < RTP_SES_DEV_PEER_NUM; ++k) {
        d.open_peer(k, false, true);
    }
    d.run(6, 128);
    RTP_SES_DEV_PEAK peak{};
    ASSERT_EQ(rtp_ses_dev_take_peak(&d.dev, RTP_SES_DEV_VOL_MONITOR, 0, &peak), 0);
    EXPECT_EQ(peak.max[0], 32767);
    EXPECT_EQ(track.refills, 6);
    ASSERT_EQ(rtp_ses_dev_take_peak(&d.dev, RTP_SES_DEV_VOL_PLAYER, 0, &peak), 0);
    EXPECT_EQ(peak.max[0], 32767);

    // Own input off: what peers get is the delayed track, which only peer 4 has.
    d.own_level = 0.0;
    d.run(4, 128);
    for (size_t k = 0; k < RTP_SES_DEV_PEER_NUM; ++k) {
        EXPECT_EQ(peak_of(d.peers[k].last_send, 32767.0) > 0.5, k == 4) << k;
    }
    EXPECT_GT(peak_of(d.record, 32767.0), 0.5);

    track.result = -3;  // end of file: no refill
    const int before = track.refills;
    d.run(2, 128);
    EXPECT_EQ(track.refills, before);
    d.dev.audfile = nullptr;
}

// The record hand-over delivers the frames the call produced; without a record buffer the count stays.
TEST(RtpSesDevCycleRecord, RecordFramesAreReported) {
    TestDriver d;
    ASSERT_TRUE(d.ok);
    d.own_level = 0.25;
    d.run(4, 128);
    EXPECT_EQ(d.record_frames, 128u);
    EXPECT_EQ(d.recording.size(), 4u * 256);
    d.want_record = false;
    d.run(1, 128);
    EXPECT_EQ(d.record_frames, 0xFFFFFFFFu);  // left as it was
}

// While nothing is recorded the master level falls to zero; the first block recorded afterwards is
// already at that level, as if the recording's volume had kept following it.
TEST(RtpSesDevCycleRecord, RecordingResumesAtTheMasterLevelSetWhileItWasOff) {
    TestDriver d;
    ASSERT_TRUE(d.ok);
    d.own_level = 0.5;
    d.run(6, 128);
    ASSERT_GT(peak_of(d.record, 32767.0), 0.25);
    d.want_record = false;
    d.dev.vol_master = 0;
    d.run(6, 128);
    d.want_record = true;
    d.run(1, 128);
    EXPECT_EQ(d.record_frames, 128u);
    EXPECT_EQ(peak_of(d.record, 32767.0), 0.0);
}

// Two device objects in one process, each with its own workspace and mixer manager, run at the same
// time on two I/O threads and stay apart; releasing one leaves the other working.
TEST(RtpSesDevTwoInstances, RunIndependently) {
    auto a = std::make_unique<TestDriver>(0);
    TestDriver b(1);
    ASSERT_TRUE(a->ok);
    ASSERT_TRUE(b.ok);
    a->own_level = 0.125;
    b.own_level = 0.375;
    a->dev.input_monitor = 1;
    b.dev.input_monitor = 1;
    a->open_peer(3, true, true);
    b.open_peer(3, true, true);
    a->peers[3].recv_level = 0.25;
    b.peers[3].recv_level = 0.0;
    std::thread ta([&] { a->run(30, 128); });
    std::thread tb([&] { b.run(30, 128); });
    ta.join();
    tb.join();
    EXPECT_NEAR(a->main.back(), 0.125 + 0.25, 2e-3);
    EXPECT_NEAR(b.main.back(), 0.375, 2e-3);
    EXPECT_NEAR(a->peers[3].last_send.back() / 32767.0, 0.125, 1e-3);
    EXPECT_NEAR(b.peers[3].last_send.back() / 32767.0, 0.375, 1e-3);
    EXPECT_EQ(b.peers[3].last_capture_device, 256 + 3);
    EXPECT_EQ(a->peers[3].last_render_device, 3);

    a.reset();  // instance release: detaches its workspace
    b.own_level = 0.25;
    b.run(10, 128);
    EXPECT_NEAR(b.main.back(), 0.25, 2e-3);
    EXPECT_NEAR(b.monitor.back(), 0.25, 1e-6);
    EXPECT_NEAR(b.peers[3].last_send.back() / 32767.0, 0.25, 1e-3);
}

// Volume and pan bytes reach the gains: a muted master silences main and record, a hard pan
// sends a member to one side.
TEST(RtpSesDevCycleGains, MasterLevelAndMemberPan) {
    TestDriver d;
    ASSERT_TRUE(d.ok);
    d.open_peer(2, true, false);
    d.peers[2].recv_level = 0.25;
    d.dev.pan_member[2] = 0;
    d.run(20, 128);
    EXPECT_NEAR(d.through[2][d.through[2].size() - 2], 0.25 * Panpot::left(0), 2e-3);
    EXPECT_NEAR(d.through[2].back(), 0.25 * Panpot::right(0), 2e-3);
    d.dev.vol_master = 0;
    d.run(20, 128);
    EXPECT_EQ(peak_of(d.main, 1.0), 0.0);
    EXPECT_EQ(peak_of(d.record, 32767.0), 0.0);
    EXPECT_GT(peak_of(d.through[2], 1.0), 0.1);
}

// Per-cycle settings: the own input's monitor delay less the driver interval, the reverb amount
// capped at 127, player levels that jump while no track plays and ramp while one does.
TEST(RtpSesDevCycleSettings, DelayReverbAndPlayerLevels) {
    TestDriver d;
    ASSERT_TRUE(d.ok);
    RTP_SES_DEV_WORKSPACE* ws = d.dev.workspace;
    d.dev.input_delay = 20;
    g_interval_ms = 5;
    d.run(1, 64);
    EXPECT_EQ(ws->conn_monitor->get_delay(), 15u);
    g_interval_ms = 30;
    d.run(1, 64);
    EXPECT_EQ(ws->conn_monitor->get_delay(), 0u);
    g_interval_ms = 0;

    d.dev.reverb_amount = 200;
    d.run(1, 64);
    EXPECT_EQ(ws->reverb->get_amount(), 127);
    d.dev.reverb_amount = 0;
    d.run(1, 64);
    EXPECT_EQ(ws->reverb->get_amount(), 0);

    d.dev.vol_player = 64;
    d.run(1, 16);
    EXPECT_DOUBLE_EQ(ws->vol_audf_node->get_current(0), Volume::_voltable[64]);
    EXPECT_DOUBLE_EQ(ws->vol_audf_delay_node[9]->get_current(1), Volume::_voltable[64]);

    TestPlayer track;
    g_refill_player = &track;
    RTP_SES_DEV_PLAYER player{&track, kRate, 2, 16, player_pcm, player_delayed, player_free};
    d.dev.audfile = &player;
    d.dev.vol_player = 127;
    d.run(1, 16);
    EXPECT_LT(ws->vol_audf_node->get_current(0), 1.0);
    EXPECT_GT(ws->vol_audf_node->get_current(0), Volume::_voltable[64]);

    // Without a track again the volumes wait at the level at once (also at the level they were idle at
    // before the track moved them), and follow a new level while idle.
    d.dev.audfile = nullptr;
    for (const uint8_t level : {uint8_t{64}, uint8_t{64}, uint8_t{100}}) {
        d.dev.vol_player = level;
        d.run(1, 16);
        EXPECT_DOUBLE_EQ(ws->vol_audf_node->get_current(0), Volume::_voltable[level]) << int{level};
        EXPECT_DOUBLE_EQ(ws->vol_audf_delay_node[9]->get_current(1), Volume::_voltable[level]) << int{level};
    }
}

// A member whose session reads in doubles reaches the mixer with its samples as they are, not rounded to
// 16 bits; one at another rate than the mixer's still goes through its converter as 16-bit PCM.
TEST(RtpSesDevCycleRates, AReaderInDoublesAtTheMixerRateIsMixedUnrounded) {
    TestDriver d;
    ASSERT_TRUE(d.ok);
    const double level = 0.3 + 1e-6;  // 9830.13 in 16-bit steps
    d.open_peer(2, true, false);
    d.dev.peer[2].render_doubles_cb = peer_render_doubles;
    d.peers[2].recv_level = level;
    d.open_peer(6, true, false, 1.0, 44100);
    d.dev.peer[6].render_doubles_cb = peer_render_doubles;
    d.peers[6].recv_level = 0.25;
    d.run(40, 128);

    EXPECT_EQ(d.peers[2].last_render_device, -1) << "the PCM callback is not asked";
    EXPECT_EQ(d.peers[2].doubles_reads, 40u);
    EXPECT_NEAR(d.through[2].back(), level * Panpot::right(d.dev.pan_member[2]), 1e-12);
    EXPECT_EQ(d.peers[6].doubles_reads, 0u);
    EXPECT_EQ(d.peers[6].last_render_device, 6);
    EXPECT_NEAR(d.through[6].back(), 0.25, 5e-3);
}

// A member whose streams run at 44.1 kHz against a 48 kHz mixer: its audio is converted on the way in,
// its sends are converted on the way out and still come in whole multiples of 16 frames.
TEST(RtpSesDevCycleRates, MemberAtAnotherRate) {
    TestDriver d;
    ASSERT_TRUE(d.ok);
    d.own_level = 0.25;
    d.open_peer(6, true, true, 1.0, 44100);
    d.peers[6].recv_level = 0.25;
    d.run(40, 128);
    EXPECT_NEAR(d.through[6].back(), 0.25, 5e-3);
    ASSERT_GT(d.peers[6].send_calls, 0u);
    EXPECT_EQ(d.peers[6].send_bytes_total % (16 * 4), 0u);
    EXPECT_NEAR(d.peers[6].last_send.back() / 32767.0, 0.25, 5e-3);
    // About 40 x 128 x 44100 / 48000 frames went out; the converter and the granule hold back a little.
    const size_t sent_frames = d.peers[6].send_bytes_total / 4;
    EXPECT_GT(sent_frames, 40u * 128 * 44100 / 48000 - 512);
    EXPECT_LE(sent_frames, 40u * 128 * 44100 / 48000 + 16);
}

// A capture device on a 44.1 kHz clock beside the 48 kHz render clock: its 64-bit float frames reach
// the member converted, at the level they had at the mixer rate.
TEST(RtpSesDevCycleRates, CaptureDeviceAtAnotherRate) {
    TestDriver d;
    ASSERT_TRUE(d.ok);
    d.own_level = 0.25;
    d.open_peer(5, false, true);
    d.run(20, 256);
    ASSERT_FALSE(d.peers[5].last_send.empty());
    const double reference = d.peers[5].last_send.back() / 32767.0;
    ASSERT_GT(reference, 0.1);

    rtp_ses_dev_set_capture_format(&d.dev, RTP_SES_DEV_AUDIO_FORMAT{44100, 2, RTP_SES_DEV_PCM_FLOAT64});
    d.capture_frames = 256 * 44100 / kRate;
    d.peers[5].last_send.clear();
    const size_t calls = d.peers[5].send_calls;
    d.run(40, 256);
    ASSERT_GT(d.peers[5].send_calls, calls);
    ASSERT_FALSE(d.peers[5].last_send.empty());
    EXPECT_NEAR(d.peers[5].last_send.front() / 32767.0, reference, 5e-3);
    EXPECT_NEAR(d.peers[5].last_send.back() / 32767.0, reference, 5e-3);
}

}  // namespace
