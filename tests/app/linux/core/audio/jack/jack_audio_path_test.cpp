// The audio path on JACK on a real jackd (dummy driver). The engine is replaced by a port
// that renders what it captured at half level, so the tests see the whole path: JACK input ports ->
// bridge block -> I/O thread -> bridge block -> JACK output ports.

#include <jack_audio_path.h>
#include <smem_bridge.h>
#include <smem_io.h>

#include <BridgePeer.h>
#include <JackServer.h>
#include <WaitUntil.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <string>
#include <vector>

namespace {

using VELTRANO::Jack::JackAudioOptions;
using VELTRANO::Jack::JackAudioPath;
using VELTRANO::Jack::JackClockFigures;
using VELTRANO::TestBridge::BridgePeer;
using VELTRANO::TestBridge::removeNamesWithPrefix;
using VELTRANO::TestBridge::useUniqueNamePrefix;
using VELTRANO::TestJack::JackServer;
using VELTRANO::TestJack::JackTestClient;
using VELTRANO::TestLoopback::waitUntil;

// Upper limit for the tests' waits on jackd, the I/O thread and the JACK callback, which run
// beside the test thread. The tests poll for a condition up to this limit instead of sleeping for
// a guessed time.
constexpr auto kDeadline = std::chrono::seconds(20);

// Filled by the engine port's functions and read by the test bodies. The functions write it under
// the mutex, so a test that reads while the path is running has to take the mutex too.
struct CaptureLog {
    std::mutex mutex;
    std::vector<uint32_t> frames;
    double last_left = 0;
    double last_right = 0;
    uint32_t format_rate = 0;
};
// The engine port is a table of plain functions without an argument for the test's own data, so
// they reach the fixture's log through this pointer. logFormat and logCapture use it without a
// null check: it must be set for as long as the port is installed.
CaptureLog* g_log = nullptr;
// Hands a cycle's input from logCapture to halfRender as interleaved left/right doubles. It has
// room for SMEM_BRIDGE_SLOT_FRAMES stereo frames, so a cycle must not bring more than that.
std::vector<double> g_capture(SMEM_BRIDGE_SLOT_FRAMES * 2);

uint32_t okPrepare(RTP_SES_CTX*) {
    return 0;
}
uint32_t okDelayFuncs(RTP_SES_CTX*, const RTP_SES_DEV_DELAYFUNCS*) {
    return 0;
}
uint32_t okHost(RTP_SES_CTX*, const RTP_AUD_FMT*) {
    return 0;
}
uint32_t logFormat(RTP_SES_CTX*, const RTP_SES_DEV_AUDIO_FORMAT& fmt) {
    std::lock_guard<std::mutex> lock(g_log->mutex);
    g_log->format_rate = fmt.rate;
    return 0;
}
uint32_t okRecordFormat(RTP_SES_CTX*, const RTP_AUD_FMT*) {
    return 0;
}
uint32_t logCapture(RTP_SES_CTX*, const unsigned char* pcm, uint32_t frames) {
    // A frame is 16 bytes, two 8-byte doubles: 128 frames copy 2048 bytes.
    std::memcpy(g_capture.data(), pcm, size_t{frames} * 16);
    std::lock_guard<std::mutex> lock(g_log->mutex);
    g_log->frames.push_back(frames);
    // Logs the last frame of the cycle: with 128 frames, left is index 254 and right is 255. This
    // needs at least one frame, because 0 - 1 would wrap around.
    g_log->last_left = g_capture[2 * (frames - 1)];
    g_log->last_right = g_capture[2 * (frames - 1) + 1];
    return 0;
}
// Renders from g_capture and not from an argument, so the mix is the input that logCapture stored
// last. The fixed factor 0.5 lets a test tell audio that went through the engine from input passed
// straight on.
uint32_t halfRender(RTP_SES_CTX*, RTP_SES_DEV_RENDER_BUF* buf) {
    auto* main = reinterpret_cast<double*>(buf->main);
    for (uint32_t i = 0; i < buf->frames * 2; ++i) {
        main[i] = 0.5 * g_capture[i];
    }
    return 0;
}
int okRecord(const void*, uint32_t) {
    return 0;
}

// Root mean square of the samples from index `from` on, which lets a test leave out the start of a
// recording. It returns 0.0 when nothing is left, so a test that expects silence must first make
// sure that samples were recorded.
double rms(const std::vector<float>& samples, size_t from) {
    double sum = 0;
    for (size_t i = from; i < samples.size(); ++i) {
        sum += double{samples[i]} * samples[i];
    }
    return samples.size() > from ? std::sqrt(sum / static_cast<double>(samples.size() - from)) : 0.0;
}

class JackTest : public ::testing::Test {
protected:
    // googletest runs TearDown after a skip as well, so the steps there have to cope with a path,
    // client and server that were never started.
    void SetUp() override {
        if (!VELTRANO::TestJack::jackdInstalled()) {
            GTEST_SKIP() << "jackd is not installed (scripts/setup installs jackd2)";
        }
        m_prefix = useUniqueNamePrefix();
        // Set before the port is installed, because the port's functions write through it.
        g_log = &m_log;
        // logFormat fills two entries of the table, so format_rate holds the rate from whichever
        // of the two was called last.
        const SMEM_IO_ENGINE_PORT port{okPrepare,      okDelayFuncs, okHost,     logFormat, logFormat,
                                       okRecordFormat, logCapture,   halfRender, okRecord,  nullptr};
        ASSERT_EQ(smem_io_SetEnginePort(&port), 0);
    }
    // The path stops first, while its server is still there. The port is taken out once the path
    // has stopped using it, and g_log is cleared after that because the port's functions
    // dereference it.
    void TearDown() override {
        m_path.stop();
        m_client.close();
        m_server.stop();
        smem_io_SetEnginePort(nullptr);
        removeNamesWithPrefix(m_prefix);
        g_log = nullptr;
    }

    void startServer(uint32_t frames) {
        std::string error;
        ASSERT_TRUE(m_server.start(48000, frames, &error)) << error;
    }

    /** Starts the path with the test client's outputs on its inputs and its out_1 on the client's input. */
    void startPath(uint32_t channels, double hz, double amplitude) {
        // The client opens before the path starts, since the path is given the names of the
        // client's ports to connect to.
        ASSERT_TRUE(m_client.open("vtclient", channels, hz, amplitude, 48000 * 4));
        JackAudioOptions options;
        options.input_channels = channels;
        for (uint32_t i = 0; i < channels; ++i) {
            options.connect_inputs.push_back(m_client.outPort(i));
        }
        options.connect_outputs.push_back(m_client.inPort());
        SMEM_IO_STARTRESULT result{};
        std::string error;
        ASSERT_TRUE(m_path.start(nullptr, options, &result, &error)) << error;
        EXPECT_EQ(result.rate, 48000u);
    }

    std::string m_prefix;
    CaptureLog m_log;
    JackServer m_server;
    JackTestClient m_client;
    JackAudioPath m_path;
};

TEST(JackNoServer, PathRefusesAndNoServerIsStarted) {
    if (!VELTRANO::TestJack::jackdInstalled()) {
        GTEST_SKIP() << "jackd is not installed";
    }
    // The process id keeps the name apart from that of a server already running on the machine.
    const std::string name = "vtnone" + std::to_string(getpid());
    setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    EXPECT_FALSE(JackAudioPath::serverAnswers(""));
    EXPECT_FALSE(JackAudioPath::serverAnswers(name)) << "a server was started behind our back";
    JackAudioPath path;
    std::string error;
    EXPECT_FALSE(path.start(nullptr, JackAudioOptions{}, nullptr, &error));
    EXPECT_EQ(error, "no JACK server answers");
    EXPECT_EQ(smem_io_state(), 0);
}

TEST_F(JackTest, InputReachesTheCycleAndTheMixComesBackOnOut1) {
    startServer(128);
    startPath(2, 1000.0, 0.5);
    EXPECT_EQ(m_path.clientName(), "VELTRANO");
    m_client.startRecording();
    ASSERT_TRUE(waitUntil([&] { return m_client.recorded() >= 48000; }, kDeadline));
    // Skipping 4800 samples leaves out the first 0.1 s, or 37.5 periods of 128 frames. The
    // expected RMS is about 0.177.
    const std::vector<float> heard = m_client.recording();
    // A 0.5 sine rendered at half level: RMS 0.25 / sqrt(2). The first periods may be silence.
    EXPECT_NEAR(rms(heard, 4800), 0.25 / std::sqrt(2.0), 0.02);
    std::lock_guard<std::mutex> lock(m_log.mutex);
    EXPECT_EQ(m_log.format_rate, 48000u);
    ASSERT_FALSE(m_log.frames.empty());
    EXPECT_EQ(m_log.frames.back(), 128u);
}

TEST_F(JackTest, HeaderHoldsBytesRateAndTheLatenciesJackReports) {
    startServer(128);
    startPath(2, 1000.0, 0.5);
    BridgePeer peer;
    ASSERT_TRUE(peer.open(true));
    // The stale-block test uses the same open(true) to make a block of its own. This check proves
    // that the header read below belongs to the path and not to a block the peer has just created.
    ASSERT_TRUE(peer.openedExisting());
    // 128 frames of two 8-byte doubles.
    EXPECT_EQ(peer.header()->bytes, 2048u);
    EXPECT_EQ(peer.header()->rate, 48000u);
    // Our input's capture latency and our output's playback latency, in whole ms, truncated.
    const auto ms = [](int64_t frames) { return static_cast<uint32_t>(frames * 1000 / 48000); };
    uint32_t input_ms = 0;
    uint32_t output_ms = 0;
    EXPECT_TRUE(waitUntil(
        [&] {
            // Both latencies are read again on every look, since JACK's figures and the header may
            // change at different moments after the ports are connected.
            input_ms = ms(VELTRANO::TestJack::lspLatency(m_server.name(), "VELTRANO:in_1", true));
            output_ms = ms(VELTRANO::TestJack::lspLatency(m_server.name(), "VELTRANO:out_1", false));
            return peer.header()->input_latency_ms == input_ms &&
                   peer.header()->output_latency_ms == output_ms;
        },
        kDeadline, std::chrono::milliseconds(50)))
        << "header " << peer.header()->input_latency_ms << "/" << peer.header()->output_latency_ms
        << ", jack_lsp " << input_ms << "/" << output_ms;
    // The I/O thread hands the same figures to the engine's delay readers.
    EXPECT_TRUE(waitUntil(
        [&] { return smem_io_GetCaptureDelay() == input_ms && smem_io_GetRenderDelay() == output_ms; },
        kDeadline));
    // The period lasts 2.67 ms, so this figure is not cut down to 2 as the latencies above would
    // be.
    EXPECT_EQ(smem_io_GetInterval(), 3u) << "128 frames at 48000 Hz";
}

TEST_F(JackTest, StartDiscardsAStaleInternalBlock) {
    startServer(128);
    {
        BridgePeer stale;
        ASSERT_TRUE(stale.open(true));
        // Marks the old block with a sample, a high counter and five posts. The inner scope ends
        // this peer before the path starts.
        stale.slot(7)[0] = 123.0;
        stale.header()->counter = 4000;
        for (int i = 0; i < 5; ++i) {
            stale.post();
        }
    }
    startPath(2, 1000.0, 0.5);
    BridgePeer peer;
    ASSERT_TRUE(peer.open(true));
    EXPECT_EQ(peer.slot(7)[0], 0.0) << "a fresh block, not the stale one";
    EXPECT_LT(peer.counter(), 4000u);
}

TEST_F(JackTest, ThirdInputIsAddedAtHalfLevelToBothSides) {
    startServer(128);
    // A frequency of 0 makes the signals constant, so one logged frame is enough to check the mix:
    // left 0.2 + 0.6 / 2 = 0.5, right 0.4 + 0.6 / 2 = 0.7.
    startPath(3, 0.0, 0.2);  // constants 0.2, 0.4, 0.6 on in_1..in_3
    ASSERT_TRUE(waitUntil(
        [&] {
            std::lock_guard<std::mutex> lock(m_log.mutex);
            // JACK carries 32-bit floats, which cannot hold 0.2 or 0.6 exactly, so the doubles are
            // compared with a tolerance.
            return std::fabs(m_log.last_left - 0.5) < 1e-6 && std::fabs(m_log.last_right - 0.7) < 1e-6;
        },
        kDeadline))
        << "left " << m_log.last_left << " right " << m_log.last_right;
}

TEST_F(JackTest, LongPeriodIsExchangedInPiecesOfAtMost2048) {
    startServer(4096);
    startPath(2, 1000.0, 0.5);
    m_client.startRecording();
    ASSERT_TRUE(waitUntil([&] { return m_client.recorded() >= 48000 * 2; }, kDeadline));
    // Leaves out the first two periods. If one of the two pieces in every period were lost, the
    // RMS would fall from 0.177 to about 0.125, well outside the tolerance.
    EXPECT_NEAR(rms(m_client.recording(), 8192), 0.25 / std::sqrt(2.0), 0.02) << "no piece dropped";
    std::lock_guard<std::mutex> lock(m_log.mutex);
    for (uint32_t frames : m_log.frames) {
        ASSERT_EQ(frames, 2048u);
    }
}

TEST_F(JackTest, StalledApplicationGivesSilence) {
    startServer(128);
    startPath(2, 1000.0, 0.5);
    ASSERT_EQ(smem_io_stop(), 0);  // no cycles run any more: the callback's waits time out
    const uint64_t stalled = m_path.stalledPieces();
    // Waits for more than ten new stalled pieces before recording, so that audio rendered before
    // the stop has left the path.
    ASSERT_TRUE(waitUntil([&] { return m_path.stalledPieces() > stalled + 10; }, kDeadline));
    m_client.startRecording();
    ASSERT_TRUE(waitUntil([&] { return m_client.recorded() >= 4800; }, kDeadline));
    // Compares exactly and skips nothing: a single sample other than zero fails the test. The wait
    // above rules out an empty recording, which would give 0.0 too.
    EXPECT_EQ(rms(m_client.recording(), 0), 0.0);
}

TEST_F(JackTest, ClockFiguresFollowTheCyclesAndCountAStalledApplicationsLateCallbacks) {
    EXPECT_EQ(m_path.clockFigures().cycles, 0u);
    EXPECT_EQ(m_path.clockFigures().seconds, 0.0);
    startServer(128);
    // Taken before the path starts, and the matching end time after the figures are read, so the
    // measured span encloses the one the path reports.
    const auto started = std::chrono::steady_clock::now();
    startPath(2, 1000.0, 0.5);
    ASSERT_TRUE(waitUntil([&] { return m_path.clockFigures().cycles >= 200; }, kDeadline));
    const JackClockFigures running = m_path.clockFigures();
    const double elapsed_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_GT(running.seconds, 0.0);
    EXPECT_LE(running.seconds, elapsed_s);
    // No gap between two cycles is shorter than all of them: the longest is at least their mean (a cycle
    // that lands between the figures' reads shifts the mean by a fraction of a percent).
    const double mean_gap_us = running.seconds * 1e6 / static_cast<double>(running.cycles - 1);
    EXPECT_GE(static_cast<double>(running.largest_gap_us), 0.95 * mean_gap_us);
    EXPECT_GT(running.longest_callback_us, 0u);

    // Without the application's cycles every callback waits out its bound, far over half a period.
    ASSERT_EQ(smem_io_stop(), 0);
    const uint64_t late_before = m_path.clockFigures().late_callbacks;
    ASSERT_TRUE(
        waitUntil([&] { return m_path.clockFigures().late_callbacks >= late_before + 10; }, kDeadline));
    // Half a period in whole microseconds: 128000000 / 48000 = 2666, and half of that is 1333.
    EXPECT_GE(m_path.clockFigures().longest_callback_us, 128u * 1000000u / 48000u / 2u);
}

TEST_F(JackTest, KilledServerIsReportedAndStopDoesNotHang) {
    startServer(128);
    startPath(2, 1000.0, 0.5);
    EXPECT_FALSE(m_path.hasShutdown());
    m_server.kill();
    ASSERT_TRUE(waitUntil([&] { return m_path.hasShutdown(); }, kDeadline));
    // The timeout of 0 means poll does not wait: the descriptor must already be readable once
    // hasShutdown() is true.
    pollfd pfd{m_path.shutdownFd(), POLLIN, 0};
    EXPECT_EQ(poll(&pfd, 1, 0), 1);
    m_client.close();
    // TearDown stops the path and closes the client once more, so both calls must stand being
    // repeated.
    m_path.stop();
    EXPECT_EQ(smem_io_state(), 0);
}

}  // namespace
