// Queue mode (worker thread and byte rings) and RTP-direct mode (receive buffer drained by render).

#include "rtp_ses_dev_test_driver.h"

#include <ThreadStats.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

using namespace rtp_ses_dev_test;

namespace {

using Clock = std::chrono::steady_clock;

template <typename Pred>
bool wait_until(Pred pred) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!pred()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

size_t ring_bytes_total(const RTP_SES_DEV_QUEUE& q) {
    size_t total = q.capture.used() + q.main.used() + q.record.used() + q.monitor.used();
    for (const auto& ring : q.peer) {
        total += ring.used();
    }
    return total;
}

// One render call with every buffer pre-filled with a non-zero pattern.
struct RenderCall {
    explicit RenderCall(uint32_t frames)
        : main(frames * 2, 0.5), monitor(frames * 2, 0.5), record(frames * 2, 77) {
        buf.main = reinterpret_cast<unsigned char*>(main.data());
        buf.monitor = reinterpret_cast<unsigned char*>(monitor.data());
        buf.record = reinterpret_cast<unsigned char*>(record.data());
        buf.record_frames = 0xFFFFFFFFu;
        for (size_t k = 0; k < RTP_SES_DEV_PEER_NUM; ++k) {
            peer[k].assign(frames * 2, 0.5);
            buf.peer[k] = reinterpret_cast<unsigned char*>(peer[k].data());
        }
        buf.frames = frames;
    }
    std::vector<double> main;
    std::vector<double> monitor;
    std::vector<int16_t> record;
    std::vector<double> peer[RTP_SES_DEV_PEER_NUM];
    RTP_SES_DEV_RENDER_BUF buf{};
};

TEST(RtpSesDevQueueMode, SelectingTwiceStartsOneWorkerAndDirectModeJoinsAndEmptiesRings) {
    TestDriver d;
    ASSERT_TRUE(d.ok);
    d.run(0, 64);
    RTP_SES_DEV_QUEUE& q = d.dev.workspace->queue;
    ASSERT_EQ(rtp_ses_dev_set_mode(&d.dev, 1), 0);
    ASSERT_TRUE(q.worker.joinable());
    const std::thread::id first = q.worker.get_id();
    ASSERT_EQ(rtp_ses_dev_set_mode(&d.dev, 1), 0);
    EXPECT_EQ(q.worker.get_id(), first);
    EXPECT_EQ(q.thread_running, 1);
    EXPECT_EQ(d.dev.workspace->mode.load(), 1);

    // Without capture the worker produces nothing, so the test may stand in for it on the output rings.
    const unsigned char bytes[100] = {1};
    q.main.write(bytes, sizeof bytes);
    q.record.write(bytes, sizeof bytes);
    q.monitor.write(bytes, sizeof bytes);
    for (auto& ring : q.peer) {
        ring.write(bytes, sizeof bytes);
    }
    q.capture.write(bytes, 8);  // less than one 16-byte frame: never processed
    ASSERT_EQ(ring_bytes_total(q), 14u * 100 + 8);

    ASSERT_EQ(rtp_ses_dev_set_mode(&d.dev, 0), 0);
    EXPECT_FALSE(q.worker.joinable());
    EXPECT_EQ(q.thread_running, 0);
    EXPECT_EQ(ring_bytes_total(q), 0u);
    EXPECT_EQ(d.dev.workspace->mode.load(), 0);
    // Direct mode works again afterwards.
    d.run(1, 64);
    EXPECT_EQ(d.capture_result, 0);
    EXPECT_EQ(d.render_result, 0);
}

TEST(RtpSesDevQueueMode, RenderBeforeTheWorkerProducedGivesZerosThenCapturedAudioArrives) {
    TestDriver d;
    ASSERT_TRUE(d.ok);
    d.run(0, 64);
    d.open_peer(5, false, true);
    ASSERT_EQ(rtp_ses_dev_set_mode(&d.dev, 1), 0);
    RenderCall early(64);
    ASSERT_EQ(rtp_ses_dev_render_callback(&d.dev, &early.buf), 0);
    EXPECT_EQ(peak_of(early.main, 1.0), 0.0);
    EXPECT_EQ(peak_of(early.monitor, 1.0), 0.0);
    EXPECT_EQ(peak_of(early.record, 1.0), 0.0);
    for (const auto& p : early.peer) {
        EXPECT_EQ(peak_of(p, 1.0), 0.0);
    }
    EXPECT_EQ(early.buf.record_frames, 0u);  // the zero fill is not recorded audio

    std::vector<double> pcm(256 * 2, 0.25);
    ASSERT_EQ(rtp_ses_dev_capture_callback(&d.dev, reinterpret_cast<const unsigned char*>(pcm.data()), 256),
              0);
    RTP_SES_DEV_QUEUE& q = d.dev.workspace->queue;
    ASSERT_TRUE(wait_until([&q] { return q.main.used() >= 64 * 16 && q.record.used() >= 64 * 4; }));
    RenderCall later(64);
    ASSERT_EQ(rtp_ses_dev_render_callback(&d.dev, &later.buf), 0);
    EXPECT_EQ(later.buf.record_frames, 64u);
    ASSERT_EQ(rtp_ses_dev_set_mode(&d.dev, 0), 0);
    // The worker ran the capture side: the member was sent the own signal.
    EXPECT_GT(d.peers[5].send_bytes_total, 0u);
    EXPECT_GT(peak_of(d.peers[5].last_send, 32767.0), 0.1);
}

// The worker sleeps until the capture side writes: while nothing comes it barely wakes (the bound leaves
// room for the sleep that ends its last batch), and each capture still reaches the rings at once.
TEST(RtpSesDevQueueMode, TheWorkerSleepsUntilACaptureComes) {
    TestDriver d;
    ASSERT_TRUE(d.ok);
    d.run(0, 64);
    d.open_peer(5, false, true);
    const std::set<int> before = veltrano_test::threadIds();
    ASSERT_EQ(rtp_ses_dev_set_mode(&d.dev, 1), 0);
    const int worker = veltrano_test::newThread(before);
    ASSERT_GT(worker, 0);
    RTP_SES_DEV_QUEUE& q = d.dev.workspace->queue;
    std::vector<double> pcm(128 * 2, 0.25);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const size_t main_before = q.main.used();
        ASSERT_EQ(
            rtp_ses_dev_capture_callback(&d.dev, reinterpret_cast<const unsigned char*>(pcm.data()), 128), 0);
        ASSERT_TRUE(wait_until([&] { return q.main.used() > main_before && q.capture.used() <= 16; }));
        RenderCall drain(static_cast<uint32_t>(q.main.used() / 16));
        ASSERT_EQ(rtp_ses_dev_render_callback(&d.dev, &drain.buf), 0);
        // Idle for 300 ms: a worker that looked every few milliseconds would wake dozens of times.
        const long idle_from = veltrano_test::voluntarySwitches(worker);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_LE(veltrano_test::voluntarySwitches(worker) - idle_from, 3);
    }
    ASSERT_EQ(rtp_ses_dev_set_mode(&d.dev, 0), 0);
    EXPECT_FALSE(q.worker.joinable());
}

struct BatchCase {
    size_t used;
    size_t frame_bytes;
    size_t frames;
};

class RtpSesDevQueueBatch : public ::testing::TestWithParam<BatchCase> {};

TEST_P(RtpSesDevQueueBatch, BatchIsBoundedByFrameCountAndScratch) {
    EXPECT_EQ(rtp_ses_dev_queue_batch_frames(GetParam().used, GetParam().frame_bytes), GetParam().frames);
}

INSTANTIATE_TEST_SUITE_P(Limits, RtpSesDevQueueBatch,
                         ::testing::Values(BatchCase{262144, 16, 4096},  // 2 x float64: the frame limit
                                           BatchCase{262144, 64, 2048},  // 8 x float64: the scratch limit
                                           BatchCase{1600, 16, 100}, BatchCase{17, 16, 1},
                                           BatchCase{100, 0, 0}));

// Switching modes while the I/O thread keeps the worker busy must not deadlock: the worker takes the
// session lock for each step, so the switch cannot hold that lock while it joins.
TEST(RtpSesDevQueueMode, SwitchingWhileTheWorkerIsBusyCompletes) {
    TestDriver d;
    ASSERT_TRUE(d.ok);
    d.run(0, 64);
    d.open_peer(2, true, true);
    std::atomic<bool> stop{false};
    std::thread io([&d, &stop] {
        std::vector<double> pcm(512 * 2, 0.1);
        for (size_t i = 0; i < 100000 && !stop; ++i) {
            rtp_ses_dev_capture_callback(&d.dev, reinterpret_cast<const unsigned char*>(pcm.data()), 512);
            RenderCall call(512);
            rtp_ses_dev_render_callback(&d.dev, &call.buf);
        }
    });
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(rtp_ses_dev_set_mode(&d.dev, i % 3 == 2 ? 2 : i % 2), 0);
    }
    EXPECT_EQ(rtp_ses_dev_set_mode(&d.dev, 0), 0);
    stop = true;
    io.join();
    EXPECT_FALSE(d.dev.workspace->queue.worker.joinable());
}

// RTP-direct mode with member 3 taking what is sent; the driver's interval sizes the receive buffer.
class RtpSesDevRtpDirectMode : public ::testing::Test {
protected:
    void TearDown() override { g_interval_ms = 0; }

    RTP_SES_DEV_DIRECT& start(uint32_t interval_ms) {
        g_interval_ms = interval_ms;
        d.run(0, 64);
        d.open_peer(3, false, true);
        EXPECT_EQ(rtp_ses_dev_set_mode(&d.dev, 2), 0);
        d.own_level = 0.5;
        return d.dev.workspace->direct;
    }

    TestDriver d;
};

// While the receive buffer has nothing to give, render plays silence rather than the arrays' old contents.
TEST_F(RtpSesDevRtpDirectMode, EmptyReceiveBufferGivesSilence) {
    ASSERT_TRUE(d.ok);
    RTP_SES_DEV_DIRECT& direct = start(0);  // an interval of 0 cannot make a buffer
    EXPECT_LT(direct.buf, 0);
    direct.channel[0].fill(0.9);
    direct.channel[1].fill(0.9);
    d.run(4, 256);
    EXPECT_EQ(d.capture_result, 0);
    EXPECT_EQ(d.render_result, 0);
    EXPECT_GT(d.peers[3].send_calls, 0u);
    EXPECT_EQ(peak_of(d.peers[3].last_send, 32767.0), 0.0);
    EXPECT_EQ(rtp_ses_dev_set_mode(&d.dev, 0), 0);
}

TEST_F(RtpSesDevRtpDirectMode, CapturedAudioReachesMembersThroughTheBufferAndFormatChangeRebuildsIt) {
    ASSERT_TRUE(d.ok);
    RTP_SES_DEV_DIRECT& direct = start(10);
    ASSERT_GE(direct.buf, 0);
    d.run(1, 256);  // still buffering towards the 10 ms target: silence
    EXPECT_EQ(peak_of(d.peers[3].last_send, 32767.0), 0.0);
    d.run(20, 256);
    EXPECT_GT(peak_of(d.peers[3].last_send, 32767.0), 0.1);

    // A new capture format rebuilds the input for the new rate; the audio reaches the member through
    // the new path, converted to the mixer rate.
    const RTP_SES_DEV_AUDIO_FORMAT mono_44k{44100, 1, RTP_SES_DEV_PCM_FLOAT64};
    rtp_ses_dev_set_capture_format(&d.dev, mono_44k);
    ASSERT_GE(direct.buf, 0);
    ASSERT_NE(direct.in, nullptr);
    EXPECT_EQ(direct.in->get_samplerate(), 44100u);
    EXPECT_EQ(direct.in->get_mixer_samplerate(), d.dev.workspace->manager.get_samplerate());
    d.peers[3].last_send.clear();
    d.run(20, 256);
    EXPECT_GT(peak_of(d.peers[3].last_send, 32767.0), 0.1);

    EXPECT_EQ(rtp_ses_dev_set_mode(&d.dev, 0), 0);
    EXPECT_LT(direct.buf, 0);
    EXPECT_EQ(direct.in, nullptr);
}

// A capture device on its own clock: each render cycle of 256 frames at the mixer rate comes with as
// many 64-bit float capture frames as that time holds at the capture rate. What reaches the member
// must keep the level the path had at the mixer rate.
struct CaptureClockCase {
    uint32_t rate;
    uint8_t channels;
};

std::string clock_case_name(const ::testing::TestParamInfo<CaptureClockCase>& info) {
    return std::to_string(info.param.rate) + (info.param.channels == 1 ? "Mono" : "Stereo");
}

class RtpSesDevRtpDirectCaptureClock : public RtpSesDevRtpDirectMode,
                                       public ::testing::WithParamInterface<CaptureClockCase> {};

TEST_P(RtpSesDevRtpDirectCaptureClock, ConvertedCaptureKeepsItsLevel) {
    ASSERT_TRUE(d.ok);
    const CaptureClockCase c = GetParam();
    RTP_SES_DEV_DIRECT& direct = start(10);
    ASSERT_GE(direct.buf, 0);
    d.run(20, 256);
    const double reference = peak_of(d.peers[3].last_send, 32767.0);
    ASSERT_GT(reference, 0.1);

    rtp_ses_dev_set_capture_format(&d.dev,
                                   RTP_SES_DEV_AUDIO_FORMAT{c.rate, c.channels, RTP_SES_DEV_PCM_FLOAT64});
    ASSERT_GE(direct.buf, 0);
    d.capture_frames = 256 * c.rate / kRate;
    for (int round = 0; round < 4; ++round) {
        d.peers[3].last_send.clear();
        d.run(10, 256);
        EXPECT_NEAR(peak_of(d.peers[3].last_send, 32767.0), reference, 0.02) << "round " << round;
    }
    EXPECT_EQ(d.capture_result, 0);
    EXPECT_EQ(d.render_result, 0);
}

INSTANTIATE_TEST_SUITE_P(Rates, RtpSesDevRtpDirectCaptureClock,
                         ::testing::Values(CaptureClockCase{44100, 1}, CaptureClockCase{44100, 2},
                                           CaptureClockCase{96000, 2}, CaptureClockCase{kRate, 1}),
                         clock_case_name);

}  // namespace
