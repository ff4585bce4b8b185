#include <bridge_exchange.h>
#include <smem_io.h>

#include <BridgePeer.h>

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

using VELTRANO::TestBridge::removeNamesWithPrefix;
using VELTRANO::TestBridge::useUniqueNamePrefix;

class BridgeExchangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_prefix = useUniqueNamePrefix();
        SMEM_BRIDGE_NAMES names{};
        smem_BridgeNames(false, &names);
        ASSERT_EQ(smem_Create(&m_obj, SMEM_BRIDGE_BLOCK_SIZE, names.block, names.semaphore, 0), 0);
        BRIDGE_WAIT_PRM wait = bridge_WaitParamDefault();
        wait.max_passes = 2;
        wait.stall_passes = 4;
        ASSERT_EQ(bridge_SideInit(&m_side, &m_obj, wait), 0);
    }
    void TearDown() override {
        smem_io_stop();
        smem_io_SetEnginePort(nullptr);
        smem_Delete(&m_obj);
        removeNamesWithPrefix(m_prefix);
    }
    BridgeBlockHeader* header() { return smem_BridgeHeader(m_obj.address); }
    int32_t pending() {
        int32_t count = -1;
        smem_Count(&m_obj, &count);
        return count;
    }

    std::string m_prefix;
    SMEM_OBJ m_obj{};
    BRIDGE_SIDE m_side{};
};

TEST_F(BridgeExchangeTest, InitRefusesUnusableArguments) {
    BRIDGE_SIDE side{};
    SMEM_OBJ closed{};
    closed.address = SMEM_MAP_FAILED;
    EXPECT_EQ(bridge_SideInit(nullptr, &m_obj, bridge_WaitParamDefault()), -1);
    EXPECT_EQ(bridge_SideInit(&side, nullptr, bridge_WaitParamDefault()), -1);
    EXPECT_EQ(bridge_SideInit(&side, &closed, bridge_WaitParamDefault()), -1);
    BRIDGE_WAIT_PRM no_passes = bridge_WaitParamDefault();
    no_passes.max_passes = 0;
    EXPECT_EQ(bridge_SideInit(&side, &m_obj, no_passes), -1);
}

struct InputCase {
    uint32_t channels;
    double left;
    double right;
};

void PrintTo(const InputCase& c, std::ostream* os) {
    *os << c.channels << " channels";
}

class BridgeInputTest : public BridgeExchangeTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(BridgeInputTest, ChannelsMapToTheStereoSlot) {
    const InputCase c = GetParam();
    std::vector<float> a(64, 0.2f), b(64, 0.4f), third(64, 0.6f);
    const float* inputs[3] = {a.data(), b.data(), third.data()};
    std::memset(m_obj.address, 0x11, SMEM_BRIDGE_SLOT_BYTES);
    bridge_WriteInput(&m_side, inputs, c.channels, 32, 16);
    const double* slot = smem_BridgeSlot(m_obj.address, 0);
    for (uint32_t i = 0; i < 32; ++i) {
        ASSERT_NEAR(slot[2 * i], c.left, 1e-6) << i;
        ASSERT_NEAR(slot[2 * i + 1], c.right, 1e-6) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Channels, BridgeInputTest,
                         ::testing::Values(InputCase{1, 0.2, 0.2}, InputCase{2, 0.2, 0.4},
                                           InputCase{3, 0.2 + 0.3, 0.4 + 0.3}, InputCase{0, 0.0, 0.0},
                                           InputCase{4, 0.0, 0.0}));

TEST_F(BridgeExchangeTest, LatenciesAreWholeMillisecondsTruncated) {
    bridge_SetLatencies(&m_side, 512, 128, 48000);
    EXPECT_EQ(header()->input_latency_ms, 10u);
    EXPECT_EQ(header()->output_latency_ms, 2u);
    bridge_SetLatencies(&m_side, 4000000000u, 44100, 44100);
    EXPECT_EQ(header()->input_latency_ms, 90702947u) << "no 32-bit overflow of samples * 1000";
    EXPECT_EQ(header()->output_latency_ms, 1000u);
    bridge_SetLatencies(&m_side, 512, 512, 0);
    EXPECT_EQ(header()->input_latency_ms, 0u);
}

TEST_F(BridgeExchangeTest, PostIsLeftOutWhileThePreviousOneIsPending) {
    ASSERT_EQ(bridge_Post(&m_side), 0);
    ASSERT_EQ(bridge_Post(&m_side), 0);
    EXPECT_EQ(pending(), 1);
    EXPECT_EQ(m_side.skipped_posts, 1u);
}

TEST_F(BridgeExchangeTest, StalledApplicationStopsTheWaitingUntilTheCounterMoves) {
    bridge_NoteCounter(&m_side);
    EXPECT_FALSE(bridge_WaitForCycle(&m_side));
    EXPECT_EQ(m_side.miss_count, 2u) << "two passes per block";
    EXPECT_FALSE(bridge_WaitForCycle(&m_side));
    EXPECT_EQ(m_side.miss_count, 4u);
    EXPECT_FALSE(bridge_WaitForCycle(&m_side));
    EXPECT_EQ(m_side.miss_count, 4u) << "stalled: no further passes";
    __atomic_fetch_add(&header()->counter, 1u, __ATOMIC_RELEASE);
    EXPECT_TRUE(bridge_WaitForCycle(&m_side));
    EXPECT_EQ(m_side.miss_count, 0u);
}

TEST_F(BridgeExchangeTest, StalledSameCycleSideWaitsAgainOnceALateAnswerCame) {
    // Stall: every wait misses.
    for (int block = 0; block < 3; ++block) {
        bridge_NoteCounter(&m_side);
        EXPECT_FALSE(bridge_WaitForCycle(&m_side));
    }
    ASSERT_EQ(m_side.miss_count, 4u);
    // The application answers the last post after the side stopped looking; the next post notes it.
    __atomic_fetch_add(&header()->counter, 1u, __ATOMIC_RELEASE);
    bridge_NoteCounter(&m_side);
    EXPECT_FALSE(bridge_WaitForCycle(&m_side)) << "nobody answers this one";
    EXPECT_EQ(m_side.miss_count, 2u) << "it waited its passes again";
}

// With a real I/O thread whose engine renders the capture at half level.
double g_capture[SMEM_BRIDGE_SLOT_FRAMES * 2];
// Written on the I/O thread, read by the test: the bridge counter orders them, but through a second
// mapping of the block that a race detector cannot relate to the first.
std::mutex g_frames_mutex;
std::vector<uint32_t> g_frames;

std::vector<uint32_t> capturedFrames() {
    std::lock_guard<std::mutex> lock(g_frames_mutex);
    return g_frames;
}
uint32_t ok(RTP_SES_CTX*) {
    return 0;
}
uint32_t okFuncs(RTP_SES_CTX*, const RTP_SES_DEV_DELAYFUNCS*) {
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
uint32_t keep(RTP_SES_CTX*, const unsigned char* pcm, uint32_t frames) {
    std::memcpy(g_capture, pcm, size_t{frames} * 16);
    std::lock_guard<std::mutex> lock(g_frames_mutex);
    g_frames.push_back(frames);
    return 0;
}
uint32_t half(RTP_SES_CTX*, RTP_SES_DEV_RENDER_BUF* buf) {
    auto* main = reinterpret_cast<double*>(buf->main);
    for (uint32_t i = 0; i < buf->frames * 2; ++i) {
        main[i] = 0.5 * g_capture[i];
    }
    return 0;
}
int okRecord(const void*, uint32_t) {
    return 0;
}

TEST_F(BridgeExchangeTest, SameCycleExchangeSplitsLongBlocksAndReturnsThisCyclesMix) {
    const SMEM_IO_ENGINE_PORT port{ok,   okFuncs, okHost,   okFormat, okFormat, okRecordFormat,
                                   keep, half,    okRecord, nullptr};
    ASSERT_EQ(smem_io_SetEnginePort(&port), 0);
    {
        std::lock_guard<std::mutex> lock(g_frames_mutex);
        g_frames.clear();
    }
    ASSERT_EQ(smem_io_start(nullptr, nullptr, false), 0);
    BRIDGE_WAIT_PRM patient = bridge_WaitParamDefault();
    patient.max_passes = 40000;  // 10 s: the I/O thread's open may take 1.5 s
    patient.stall_passes = 80000;
    ASSERT_EQ(bridge_SideInit(&m_side, &m_obj, patient), 0);
    constexpr uint32_t kFrames = 5000;
    std::vector<float> left(kFrames), right(kFrames), out_left(kFrames, 9.0f), out_right(kFrames, 9.0f);
    for (uint32_t i = 0; i < kFrames; ++i) {
        left[i] = static_cast<float>(std::sin(i * 0.01));
        right[i] = -left[i];
    }
    const float* in[2] = {left.data(), right.data()};
    float* out[2] = {out_left.data(), out_right.data()};
    EXPECT_EQ(bridge_ExchangeSameCycle(&m_side, in, 2, out, kFrames, 48000), 3u);
    EXPECT_EQ(capturedFrames(), (std::vector<uint32_t>{2048, 2048, 904}));
    for (uint32_t i = 0; i < kFrames; ++i) {
        ASSERT_NEAR(out_left[i], 0.5f * left[i], 1e-6) << i;
        ASSERT_NEAR(out_right[i], 0.5f * right[i], 1e-6) << i;
    }
    EXPECT_EQ(header()->rate, 48000u);
    EXPECT_EQ(header()->bytes, 904u * 16);

    // Without the I/O thread nothing answers: the exchange gives silence, not the last mix.
    ASSERT_EQ(smem_io_stop(), 0);
    BRIDGE_WAIT_PRM short_wait = bridge_WaitParamDefault();
    short_wait.max_passes = 1;
    ASSERT_EQ(bridge_SideInit(&m_side, &m_obj, short_wait), 0);
    EXPECT_EQ(bridge_ExchangeSameCycle(&m_side, in, 2, out, 256, 48000), 0u);
    for (uint32_t i = 0; i < 256; ++i) {
        ASSERT_EQ(out_left[i], 0.0f);
        ASSERT_EQ(out_right[i], 0.0f);
    }
    EXPECT_EQ(m_side.stalled_pieces, 1u);
}

}  // namespace
