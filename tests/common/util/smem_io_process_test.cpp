// The I/O cycle against a plug-in side in another process (veltrano-bridgesim).

#include <smem_bridge.h>
#include <smem.h>
#include <smem_io.h>

#include <BridgePeer.h>
#include <ChildProcess.h>
#include <TempFolder.h>
#include <WaitUntil.h>

#include <gtest/gtest.h>

#include <sndfile.h>

#include <chrono>
#include <cstring>
#include <cmath>
#include <string>
#include <vector>

namespace {

using VELTRANO::TestBridge::ChildProcess;
using VELTRANO::TestBridge::removeNamesWithPrefix;
using VELTRANO::TestBridge::useUniqueNamePrefix;

constexpr auto kDeadline = std::chrono::seconds(20);

// The engine stand-in: renders the captured block back at half level into the main mix.
std::vector<double> g_capture(SMEM_BRIDGE_SLOT_FRAMES * 2);
// The stubs that return 0 accept the call and keep nothing; what these tests check comes from the
// simulator's output, the WAV file and the module's own readers.
uint32_t okPrepare(RTP_SES_CTX*) {
    return 0;
}
uint32_t okDelayFuncs(RTP_SES_CTX*, const RTP_SES_DEV_DELAYFUNCS*) {
    return 0;
}
uint32_t okHost(RTP_SES_CTX*, const RTP_AUD_FMT*) {
    return 0;
}
uint32_t okFormat(RTP_SES_CTX*, const RTP_SES_DEV_AUDIO_FORMAT&) {
    return 0;
}
uint32_t okRecordFormat(RTP_SES_CTX*, const RTP_AUD_FMT*) {
    return 0;
}
uint32_t keepCapture(RTP_SES_CTX*, const unsigned char* pcm, uint32_t frames) {
    // A frame is two interleaved doubles, 16 bytes, so 256 frames copy 4096 bytes.
    std::memcpy(g_capture.data(), pcm, size_t{frames} * 16);
    return 0;
}
// Reads what keepCapture stored, so the halved mix belongs to the same block only if capture runs
// before render within a cycle.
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

class SmemIoProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_prefix = useUniqueNamePrefix();
        // The entries are positional: okFormat stands in for both the capture and the render
        // format. The last entry, the period setter, may be null.
        const SMEM_IO_ENGINE_PORT port{okPrepare,      okDelayFuncs, okHost,     okFormat, okFormat,
                                       okRecordFormat, keepCapture,  halfRender, okRecord, nullptr};
        ASSERT_EQ(smem_io_SetEnginePort(&port), 0);
        ASSERT_TRUE(m_folder.made());
    }
    // Stopping comes first because a port change is refused while the thread runs; the names go
    // last, once nothing in this process uses them.
    void TearDown() override {
        smem_io_stop();
        smem_io_SetEnginePort(nullptr);
        removeNamesWithPrefix(m_prefix);
    }

    std::string m_prefix;
    veltrano_test::TempFolder m_folder{"veltrano-smemio"};
};

TEST_F(SmemIoProcessTest, PluginProcessGetsEveryBlockAnsweredWithTheMix) {
    const std::string wav = m_folder.file("mix.wav");
    ChildProcess sim;
    ASSERT_TRUE(sim.start({VELTRANO_BRIDGESIM, "--prefix", m_prefix, "--rates", "48000", "--frames", "256",
                           "--blocks", "200", "--in-ms", "7", "--out-ms", "9", "--tone", "1000",
                           "--duplicate", "--wav", wav}));
    std::string line;
    ASSERT_TRUE(sim.readUntil("ready", &line, kDeadline));
    // Warnings are taken here so that the count read after the run belongs to this run alone.
    smem_io_TakeVstWarnings();
    SMEM_IO_STARTRESULT result{};
    // Started after the simulator reports ready, so a block can arrive within the start's wait and
    // its 48000 becomes the reported rate.
    ASSERT_EQ(smem_io_start(nullptr, &result, false), 0);
    EXPECT_EQ(result.rate, 48000u);
    ASSERT_TRUE(sim.readUntil("done", &line, kDeadline));
    EXPECT_EQ(line, "done answered 200 counter 200");
    int exit_code = -1;
    ASSERT_TRUE(sim.wait(kDeadline, &exit_code));
    EXPECT_EQ(exit_code, 0);
    EXPECT_EQ(smem_io_CycleCount(), 200u);
    EXPECT_EQ(smem_io_TakeVstWarnings(), 1u);
    EXPECT_EQ(smem_io_GetCaptureDelay(), 7u);
    EXPECT_EQ(smem_io_GetRenderDelay(), 9u);
    // 256 frames at 48000 Hz last 5.33 ms, reported as 5.
    EXPECT_EQ(smem_io_GetInterval(), 5u);

    // The mix the plug-in read back is its own tone at half level: amplitude 0.25.
    SF_INFO info{};
    SNDFILE* file = sf_open(wav.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    std::vector<double> samples(static_cast<size_t>(info.frames) * 2);
    sf_readf_double(file, samples.data(), info.frames);
    sf_close(file);
    // Checked after the file is closed, as a failed ASSERT leaves the function at once.
    ASSERT_EQ(info.frames, 200 * 256);
    double peak = 0.0;
    for (double s : samples) {
        peak = std::max(peak, std::fabs(s));
    }
    // A 1000 Hz tone has 48 samples per period, so some sample lies within 3.75 degrees of the
    // crest: at least 0.2495, well inside the tolerance.
    EXPECT_NEAR(peak, 0.25, 0.01);
}

TEST_F(SmemIoProcessTest, InstanceTagsKeepTwoInternalBlocksApart) {
    // A plug-in side on the tagged internal names gets no answer from an I/O thread on the untagged
    // ones, and the other way round.
    ChildProcess sim;
    ASSERT_TRUE(sim.start({VELTRANO_BRIDGESIM, "--prefix", m_prefix, "--internal", "--tag", "other",
                           "--blocks", "3", "--answer-ms", "300"}));
    std::string line;
    ASSERT_TRUE(sim.readUntil("ready", &line, kDeadline));
    // No tag has been set in this test so far, so the thread opens the untagged internal names.
    ASSERT_EQ(smem_io_start(nullptr, nullptr, true), 0);
    ASSERT_TRUE(sim.readUntil("done", &line, kDeadline));
    EXPECT_EQ(line, "done answered 0 counter 0");
    EXPECT_EQ(smem_io_CycleCount(), 0u);
    smem_io_stop();

    // The same tag on both sides meets (a fresh tag: the first block still holds three unanswered posts).
    ASSERT_EQ(smem_SetInstanceTag("second"), 0);
    ChildProcess tagged;
    ASSERT_TRUE(tagged.start(
        {VELTRANO_BRIDGESIM, "--prefix", m_prefix, "--internal", "--tag", "second", "--blocks", "3"}));
    ASSERT_TRUE(tagged.readUntil("ready", &line, kDeadline));
    ASSERT_EQ(smem_io_start(nullptr, nullptr, true), 0);
    ASSERT_TRUE(tagged.readUntil("done", &line, kDeadline));
    EXPECT_EQ(line, "done answered 3 counter 3");
    // The tag is process-wide and would carry over into later tests.
    smem_SetInstanceTag(nullptr);
}

}  // namespace
