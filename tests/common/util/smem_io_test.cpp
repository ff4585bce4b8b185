/*
 * Drives the smem_io thread inside one process: the tests play the plug-in through a BridgePeer,
 * and a fake engine port notes the calls it gets in a shared EngineRecord. A block travels from
 * the peer's shared memory and header through a semaphore post to the I/O thread, which checks the
 * header, passes the audio through capture, render and record callbacks and raises the peer's
 * counter. Most tests first call startFedBy for a running thread, then send single blocks with
 * postBlock. The callbacks run off the test thread, so the record is read under its mutex.
 */
#include <smem.h>
#include <smem_bridge.h>
#include <smem_io.h>
#include <VstWarningWatch.h>

#include <BridgePeer.h>
#include <WaitUntil.h>

#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using VELTRANO::TestBridge::BridgePeer;
using VELTRANO::TestBridge::removeNamesWithPrefix;
using VELTRANO::TestBridge::useUniqueNamePrefix;
using VELTRANO::TestLoopback::waitUntil;

constexpr auto kDeadline = std::chrono::seconds(10);

/** What the I/O thread asked of the engine; the fake port below fills it. */
struct EngineRecord {
    std::mutex mutex;
    std::vector<uint32_t> capture_format_rates;
    std::vector<uint64_t> capture_format_at;  // captures seen before each format call
    std::vector<uint32_t> render_format_rates;
    std::vector<uint32_t> record_format_rates;
    std::vector<uint32_t> host_rates;
    std::vector<uint32_t> capture_frames;
    std::vector<RTP_SES_CTX*> capture_contexts;
    std::vector<uint32_t> record_bytes;
    std::vector<uint32_t> periods;
    std::vector<uint64_t> period_at;  // captures seen before each period call
    int delay_funcs_set = 0;
    int prepared = 0;
};
// The port's callbacks are plain functions with no user pointer, so they reach the current
// fixture's record through this global. It must be set before the thread starts and cleared after
// it has ended.
EngineRecord* g_record = nullptr;

uint32_t fakePrepare(RTP_SES_CTX*) {
    std::lock_guard<std::mutex> lock(g_record->mutex);
    ++g_record->prepared;
    return 0;
}
uint32_t fakeDelayFuncs(RTP_SES_CTX*, const RTP_SES_DEV_DELAYFUNCS* funcs) {
    std::lock_guard<std::mutex> lock(g_record->mutex);
    // Counts the call only when the table is present and carries this module's own reader, so a
    // final count of 1 proves both the call and its content.
    g_record->delay_funcs_set += funcs != nullptr && funcs->get_interval == smem_io_GetInterval ? 1 : 0;
    return 0;
}
uint32_t fakeHost(RTP_SES_CTX*, const RTP_AUD_FMT* fmt) {
    std::lock_guard<std::mutex> lock(g_record->mutex);
    g_record->host_rates.push_back(fmt->rate);
    return 0;
}
uint32_t fakeCaptureFormat(RTP_SES_CTX*, const RTP_SES_DEV_AUDIO_FORMAT& fmt) {
    std::lock_guard<std::mutex> lock(g_record->mutex);
    g_record->capture_format_rates.push_back(fmt.rate);
    // The number of captures so far serves as a clock: 0 means the format came before the first
    // capture.
    g_record->capture_format_at.push_back(g_record->capture_frames.size());
    return 0;
}
uint32_t fakeRenderFormat(RTP_SES_CTX*, const RTP_SES_DEV_AUDIO_FORMAT& fmt) {
    std::lock_guard<std::mutex> lock(g_record->mutex);
    g_record->render_format_rates.push_back(fmt.rate);
    return 0;
}
uint32_t fakeRecordFormat(RTP_SES_CTX*, const RTP_AUD_FMT* fmt) {
    std::lock_guard<std::mutex> lock(g_record->mutex);
    g_record->record_format_rates.push_back(fmt->rate);
    return 0;
}
// The last captured block, so render can give it back at half level.
std::vector<double> g_last_capture(SMEM_BRIDGE_SLOT_FRAMES * 2);
uint32_t fakeCapture(RTP_SES_CTX* ctx, const unsigned char* pcm, uint32_t frames) {
    // Copied before the lock is taken: only this callback and fakeRender touch the buffer, and the
    // tests read the mix from shared memory instead. Each frame is 16 bytes, two doubles.
    std::memcpy(g_last_capture.data(), pcm, size_t{frames} * 16);
    std::lock_guard<std::mutex> lock(g_record->mutex);
    g_record->capture_frames.push_back(frames);
    g_record->capture_contexts.push_back(ctx);
    return 0;
}
uint32_t fakeRender(RTP_SES_CTX*, RTP_SES_DEV_RENDER_BUF* buf) {
    auto* main = reinterpret_cast<double*>(buf->main);
    for (uint32_t i = 0; i < buf->frames * 2; ++i) {
        main[i] = 0.5 * g_last_capture[i];
    }
    buf->record_frames = buf->frames;
    return 0;
}
int fakeWriteRecord(const void*, uint32_t bytes) {
    std::lock_guard<std::mutex> lock(g_record->mutex);
    g_record->record_bytes.push_back(bytes);
    return 0;
}
uint32_t fakeSetPeriod(RTP_SES_CTX*, uint32_t frames) {
    std::lock_guard<std::mutex> lock(g_record->mutex);
    g_record->periods.push_back(frames);
    g_record->period_at.push_back(g_record->capture_frames.size());
    return 0;
}

/** A fake context address: the fake port never reads through it. */
RTP_SES_CTX* fakeContext(uintptr_t n) {
    return reinterpret_cast<RTP_SES_CTX*>(n * 64);
}

class SmemIoTest : public ::testing::Test {
protected:
    // The prefix comes first so that the peer's names carry it. The record and port are in place
    // before any start, as the port cannot be changed while the thread runs.
    void SetUp() override {
        m_prefix = useUniqueNamePrefix();
        g_record = &m_record;
        const SMEM_IO_ENGINE_PORT port{fakePrepare,      fakeDelayFuncs,   fakeHost,    fakeCaptureFormat,
                                       fakeRenderFormat, fakeRecordFormat, fakeCapture, fakeRender,
                                       fakeWriteRecord,  fakeSetPeriod};
        ASSERT_EQ(smem_io_SetEnginePort(&port), 0);
        ASSERT_EQ(smem_io_init(), 0);
        ASSERT_TRUE(m_peer.open(false));
    }
    // The order matters: the feeder uses the peer, so it is joined before the peer closes; the
    // thread must have ended before the port is reset and before g_record becomes null, since the
    // callbacks dereference it.
    void TearDown() override {
        stopFeeding();
        EXPECT_EQ(smem_io_stop(), 0);
        EXPECT_EQ(smem_io_state(), 0);
        EXPECT_EQ(smem_io_SetEnginePort(nullptr), 0);
        smem_io_deinit();
        m_peer.close();
        removeNamesWithPrefix(m_prefix);
        g_record = nullptr;
    }

    /** Starts smem_io (VST names) while a thread posts `rate` blocks every 5 ms until the first one is
     *  answered, as a plug-in would; returns the start's result. */
    SMEM_IO_STARTRESULT startFedBy(uint32_t rate, uint32_t frames, RTP_SES_CTX* ctx = nullptr) {
        // Set before the thread is created, as the feeder's loop would otherwise end at its first
        // test.
        m_feeding = true;
        m_feeder_posts = 0;
        m_feeder = std::thread([this, rate, frames] {
            const uint32_t before = m_peer.counter();
            while (m_feeding.load() && m_peer.counter() == before) {
                m_peer.writeTone(1000.0, rate, frames);
                m_peer.writeHeader(frames * 16, rate, 7, 9);
                // At most one post is outstanding, so blocks repeated while the module is still
                // starting do not pile up as extra cycles. Failed posts are not counted, or the
                // wait on the wake count could never end.
                if (m_peer.pendingPosts() == 0 && m_peer.post()) {
                    m_feeder_posts.fetch_add(1);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        SMEM_IO_STARTRESULT result{};
        // The start waits for a first block to learn the rate, which is why the blocks come from
        // another thread. EXPECT is used because ASSERT cannot return from a function with a
        // result.
        EXPECT_EQ(smem_io_start(ctx, &result, false), 0);
        stopFeeding();
        // Every post the feeder made is handled before the test goes on, so counts start from here.
        EXPECT_TRUE(waitUntil([this] { return smem_io_WakeCount() >= m_feeder_posts.load(); }, kDeadline));
        return result;
    }

    void stopFeeding() {
        m_feeding = false;
        // A second call, or one without a feeder, finds nothing to join; TearDown relies on that.
        // After the join the post count is final.
        if (m_feeder.joinable()) {
            m_feeder.join();
        }
    }

    /** Posts one block and waits until the I/O thread has handled that post; false on timeout. */
    bool postBlock(uint32_t bytes, uint32_t rate, uint32_t in_ms = 0, uint32_t out_ms = 0) {
        // Read before the post: taken afterwards, it could already include this block and the wait
        // would run into its deadline.
        const uint64_t wakes = smem_io_WakeCount();
        // Only the tone is adapted: rate 0 is replaced and the frames are capped at the slot. The
        // header below still carries the values under test, such as 65537 bytes.
        m_peer.writeTone(440.0, rate == 0 ? 48000 : rate, std::min(bytes / 16, SMEM_BRIDGE_SLOT_FRAMES));
        m_peer.writeHeader(bytes, rate, in_ms, out_ms);
        if (!m_peer.post()) {
            return false;
        }
        return waitUntil([&] { return smem_io_WakeCount() > wakes; }, kDeadline);
    }

    // Takes the mutex itself, which is not recursive, so a test must call this before it locks the
    // record.
    size_t captures() {
        std::lock_guard<std::mutex> lock(m_record.mutex);
        return m_record.capture_frames.size();
    }

    std::string m_prefix;
    EngineRecord m_record;
    BridgePeer m_peer;
    std::atomic<bool> m_feeding{false};
    std::atomic<uint64_t> m_feeder_posts{0};
    std::thread m_feeder;
};

struct RateCase {
    uint32_t block_rate;
    uint32_t session_rate;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the struct's namespace;
// without it the parameter would print as raw bytes.
void PrintTo(const RateCase& c, std::ostream* os) {
    *os << c.block_rate << " Hz";
}

class SmemIoRateTest : public SmemIoTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(SmemIoRateTest, SessionRateIsRoundedFormatsTakeTheRealRate) {
    const RateCase c = GetParam();
    const SMEM_IO_STARTRESULT result = startFedBy(c.block_rate, 256);
    EXPECT_EQ(result.rate, c.session_rate);
    EXPECT_EQ(smem_io_SessionRate(), c.session_rate);
    std::lock_guard<std::mutex> lock(m_record.mutex);
    ASSERT_FALSE(m_record.capture_format_rates.empty());
    EXPECT_EQ(m_record.capture_format_rates.front(), c.block_rate);
    EXPECT_EQ(m_record.render_format_rates.front(), c.block_rate);
    EXPECT_EQ(m_record.record_format_rates.front(), c.block_rate);
    // The host format is set once and takes the rounded session rate; with 96000 Hz blocks the
    // three formats above see 96000 and this one 48000.
    ASSERT_EQ(m_record.host_rates.size(), 1u);
    EXPECT_EQ(m_record.host_rates.front(), c.session_rate);
    EXPECT_EQ(m_record.prepared, 1);
    EXPECT_EQ(m_record.delay_funcs_set, 1);
}

// Rates tied to 48000 by doubling or halving give 48000 and those tied to 44100 give 44100. 32000
// belongs to neither family and is expected at 44100.
INSTANTIATE_TEST_SUITE_P(Rates, SmemIoRateTest,
                         ::testing::Values(RateCase{44100, 44100}, RateCase{48000, 48000},
                                           RateCase{96000, 48000}, RateCase{24000, 48000},
                                           RateCase{192000, 48000}, RateCase{88200, 44100},
                                           RateCase{22050, 44100}, RateCase{32000, 44100}));

struct HeaderCase {
    const char* what;
    uint32_t bytes;
    uint32_t rate;
    uint32_t frames;  // 0: the cycle is skipped; otherwise the last piece's frames
    uint32_t pieces = 1;
};

void PrintTo(const HeaderCase& c, std::ostream* os) {
    *os << c.what;
}

class SmemIoHeaderTest : public SmemIoTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(SmemIoHeaderTest, CycleRunsOrIsSkipped) {
    const HeaderCase c = GetParam();
    startFedBy(48000, 128);
    const size_t captures_before = captures();
    const uint32_t counter_before = m_peer.counter();
    ASSERT_TRUE(postBlock(c.bytes, c.rate));
    if (c.frames == 0) {
        EXPECT_EQ(captures(), captures_before) << c.what;
        EXPECT_EQ(m_peer.counter(), counter_before) << c.what;
    } else {
        // A block over 2048 frames is rendered in pieces and still counts as one cycle.
        ASSERT_EQ(captures(), captures_before + c.pieces) << c.what;
        EXPECT_EQ(m_peer.counter(), counter_before + 1) << c.what;
        std::lock_guard<std::mutex> lock(m_record.mutex);
        // Checks the full pieces before the last one; with a single piece the loop does not run.
        // For 3000 frames pieces is 2, so piece 0 has 2048 frames and the remaining 952 are
        // checked after the loop.
        for (uint32_t piece = 0; piece + 1 < c.pieces; ++piece) {
            EXPECT_EQ(m_record.capture_frames[captures_before + piece], 2048u) << c.what;
            EXPECT_EQ(m_record.record_bytes[m_record.record_bytes.size() - c.pieces + piece], 2048u * 4)
                << c.what;
        }
        EXPECT_EQ(m_record.capture_frames.back(), c.frames) << c.what;
        EXPECT_EQ(m_record.record_bytes.back(), c.frames * 4) << c.what;
    }
}

// At 16 bytes a frame, 65536 bytes are 4096 frames or two pieces of 2048, and 4096 bytes are 256
// frames. The accepted rates run from 8000 to 384000 inclusive, and a refused block leaves
// captures and counter alone.
INSTANTIATE_TEST_SUITE_P(
    Headers, SmemIoHeaderTest,
    ::testing::Values(HeaderCase{"65537 bytes", 65537, 48000, 0},
                      HeaderCase{"65536 bytes", 65536, 48000, 2048, 2},
                      HeaderCase{"3000 frames", 48000, 48000, 952, 2},
                      HeaderCase{"32768 bytes", 32768, 48000, 2048}, HeaderCase{"zero bytes", 0, 48000, 0},
                      HeaderCase{"one frame", 16, 48000, 1}, HeaderCase{"rate 0", 4096, 0, 0},
                      HeaderCase{"rate 7999", 4096, 7999, 0}, HeaderCase{"rate 8000", 4096, 8000, 256},
                      HeaderCase{"rate 384000", 4096, 384000, 256},
                      HeaderCase{"rate 384001", 4096, 384001, 0}));

TEST_F(SmemIoTest, CounterAddsOnePerProcessedCycleAndMixComesBack) {
    startFedBy(48000, 256);
    const uint32_t start = m_peer.counter();
    for (uint32_t i = 0; i < 20; ++i) {
        // Indexes 4, 9, 14 and 19 send one byte too many, so 16 of the 20 blocks count.
        ASSERT_TRUE(postBlock(i % 5 == 4 ? 65537 : 4096, 48000));
    }
    EXPECT_EQ(m_peer.counter(), start + 16) << "four of twenty blocks were invalid";
    // The fake engine renders the capture at half level into slot 1.
    const double* input = m_peer.slot(0);
    const double* main = m_peer.slot(1);
    ASSERT_TRUE(postBlock(4096, 48000));
    for (uint32_t i = 0; i < 512; ++i) {
        ASSERT_DOUBLE_EQ(main[i], 0.5 * input[i]);
    }
}

TEST_F(SmemIoTest, FormatsAreSetOnTheFirstCycleAndOnRateChangesOnly) {
    startFedBy(48000, 256);
    ASSERT_TRUE(postBlock(4096, 48000));
    const uint64_t captures_before_change = captures();
    ASSERT_TRUE(postBlock(4096, 44100));
    ASSERT_TRUE(postBlock(4096, 44100));
    std::lock_guard<std::mutex> lock(m_record.mutex);
    // The first cycle and the change to 44100; the other 48000 and 44100 cycles keep them.
    ASSERT_EQ(m_record.capture_format_rates, (std::vector<uint32_t>{48000, 44100}));
    // The second format call saw exactly the captures made before the 44100 block, so the new
    // format is set ahead of that block's capture.
    EXPECT_EQ(m_record.capture_format_at, (std::vector<uint64_t>{0, captures_before_change}));
    EXPECT_EQ(m_record.render_format_rates.size(), 2u);
    EXPECT_EQ(m_record.record_format_rates.size(), 2u);
}

// A plug-in's host picks the block size and may change it between cycles, so the engine is sized for
// the largest block before the first cycle; in internal mode the driver names its own period.
TEST_F(SmemIoTest, VstModeNamesTheLargestCycleAsThePeriodBeforeTheFirstCycle) {
    startFedBy(48000, 256);
    ASSERT_TRUE(postBlock(SMEM_IO_MAX_CYCLE_BYTES, 48000));
    {
        // Released before the stop: the stop's post can run another cycle, whose callbacks need
        // this mutex, and holding it there would block both threads.
        std::lock_guard<std::mutex> lock(m_record.mutex);
        EXPECT_EQ(m_record.periods,
                  (std::vector<uint32_t>{SMEM_IO_MAX_CYCLE_BYTES / SMEM_BRIDGE_FRAME_BYTES}));
        EXPECT_EQ(m_record.period_at, (std::vector<uint64_t>{0}));
        EXPECT_EQ(m_record.capture_frames.back(), 2048u);
    }
    ASSERT_EQ(smem_io_stop(), 0);
    ASSERT_EQ(smem_io_start(fakeContext(1), nullptr, true), 0);
    ASSERT_EQ(smem_io_stop(), 0);
    std::lock_guard<std::mutex> lock(m_record.mutex);
    EXPECT_EQ(m_record.periods.size(), 1u) << "internal mode named a period";
}

TEST_F(SmemIoTest, NoBlockWithinTwoSecondsForces44100) {
    SMEM_IO_STARTRESULT result{};
    ASSERT_EQ(smem_io_start(nullptr, &result, false), 0);
    EXPECT_EQ(result.rate, 44100u);
    {
        std::lock_guard<std::mutex> lock(m_record.mutex);
        EXPECT_EQ(m_record.host_rates, (std::vector<uint32_t>{44100}));
    }
    ASSERT_TRUE(postBlock(4096, 48000));
    // A later block does not move the session rate, while the formats follow its 48000.
    EXPECT_EQ(smem_io_SessionRate(), 44100u);
    std::lock_guard<std::mutex> lock(m_record.mutex);
    EXPECT_EQ(m_record.capture_format_rates, (std::vector<uint32_t>{48000}));
}

struct IntervalCase {
    uint32_t frames;
    uint32_t rate;
    uint32_t interval_ms;
};

void PrintTo(const IntervalCase& c, std::ostream* os) {
    *os << c.frames << " frames at " << c.rate;
}

class SmemIoIntervalTest : public SmemIoTest, public ::testing::WithParamInterface<IntervalCase> {};

TEST_P(SmemIoIntervalTest, DelayReadersFollowTheLastCycle) {
    const IntervalCase c = GetParam();
    EXPECT_EQ(smem_io_GetInterval(), 10u) << "before any cycle";
    startFedBy(c.rate, c.frames);
    ASSERT_TRUE(postBlock(c.frames * 16, c.rate, 23, 31));
    EXPECT_EQ(smem_io_GetInterval(), c.interval_ms);
    EXPECT_EQ(smem_io_getintval(), c.interval_ms);
    EXPECT_EQ(smem_io_GetCaptureDelay(), 23u);
    EXPECT_EQ(smem_io_GetRenderDelay(), 31u);
    EXPECT_EQ(smem_io_GetInternalDelay(), 0u);
}

// The block length is rounded to the nearest millisecond: 256 / 48000 is 5.33 ms and gives 5, 128
// / 48000 is 2.67 ms and gives 3. The 4096-frame case gives 85, the length of the whole block and
// not of one 2048-frame piece.
INSTANTIATE_TEST_SUITE_P(Intervals, SmemIoIntervalTest,
                         ::testing::Values(IntervalCase{256, 48000, 5}, IntervalCase{2048, 44100, 46},
                                           IntervalCase{128, 48000, 3}, IntervalCase{4096, 48000, 85}));

TEST_F(SmemIoTest, ReadersStartAtTenAfterEachStart) {
    startFedBy(48000, 256);
    ASSERT_TRUE(postBlock(4096, 48000, 1, 2));
    EXPECT_EQ(smem_io_GetCaptureDelay(), 1u);
    ASSERT_EQ(smem_io_stop(), 0);
    // No block is posted for this start, and the header still holds 1 and 2, so the tens come from
    // the start itself.
    ASSERT_EQ(smem_io_start(nullptr, nullptr, false), 0);
    EXPECT_EQ(smem_io_GetCaptureDelay(), 10u);
    EXPECT_EQ(smem_io_GetRenderDelay(), 10u);
    EXPECT_EQ(smem_io_GetInterval(), 10u);
}

TEST_F(SmemIoTest, StopZeroesTheSlotsKeepsTheHeaderAndReturnsWithoutPosts) {
    startFedBy(48000, 256);
    ASSERT_TRUE(postBlock(4096, 48000, 3, 4));
    auto* block = reinterpret_cast<unsigned char*>(m_peer.slot(0));
    // Slot 0 starts the block, so this fills slot 5 with nonzero bytes, and the check below can
    // tell that the clear reaches beyond the input and main slots.
    std::memset(block + 5 * SMEM_BRIDGE_SLOT_BYTES, 0x77, SMEM_BRIDGE_SLOT_BYTES);
    // The stop's own post wakes the thread into one more cycle on this header: make it a skipped one.
    m_peer.header()->bytes = 0;
    const uint32_t counter = m_peer.counter();
    ASSERT_EQ(smem_io_stop(), 0);
    EXPECT_EQ(smem_io_state(), 0);
    // The slots take up the bytes before the header offset; the header behind them keeps its
    // counter, rate and latencies for the plug-in side.
    for (uint32_t i = 0; i < SMEM_BRIDGE_HEADER_OFFSET; ++i) {
        ASSERT_EQ(block[i], 0) << "byte " << i;
    }
    EXPECT_EQ(m_peer.counter(), counter);
    EXPECT_EQ(m_peer.header()->rate, 48000u);
    EXPECT_EQ(m_peer.header()->input_latency_ms, 3u);
    EXPECT_EQ(smem_io_stop(), 0) << "a second stop does nothing";
}

TEST_F(SmemIoTest, StartWhileRunningFailsAndKeepsTheContext) {
    startFedBy(48000, 256, fakeContext(1));
    SMEM_IO_STARTRESULT result{};
    EXPECT_EQ(smem_io_start(fakeContext(2), &result, false), -1);
    ASSERT_TRUE(postBlock(4096, 48000));
    std::lock_guard<std::mutex> lock(m_record.mutex);
    for (RTP_SES_CTX* ctx : m_record.capture_contexts) {
        EXPECT_EQ(ctx, fakeContext(1));
    }
    EXPECT_EQ(m_record.prepared, 1);
}

TEST_F(SmemIoTest, DuplicateFlagIsClearedAndRaisesOneWarningAlsoAtRateZero) {
    startFedBy(48000, 256);
    const int fd = smem_io_NotifyFd();
    ASSERT_GE(fd, 0);
    smem_io_TakeVstWarnings();
    m_peer.header()->duplicate = 1;
    ASSERT_TRUE(postBlock(4096, 0));
    EXPECT_EQ(m_peer.header()->duplicate, 0);
    pollfd pfd{fd, POLLIN, 0};
    EXPECT_EQ(poll(&pfd, 1, 0), 1) << "the main loop is woken";
    EXPECT_EQ(smem_io_TakeVstWarnings(), 1u);
    ASSERT_TRUE(postBlock(4096, 48000));
    EXPECT_EQ(smem_io_TakeVstWarnings(), 0u) << "once per flag";
    // Taking the warning also drained the descriptor, so a zero-timeout poll finds nothing.
    EXPECT_EQ(poll(&pfd, 1, 0), 0);
}

TEST_F(SmemIoTest, MainLoopWatchShowsEachWarningOnceOnItsOwnThread) {
    startFedBy(48000, 256);
    smem_io_TakeVstWarnings();
    // A private context is run by hand below, so the callback fires on the test thread when the
    // loop is iterated.
    GMainContext* context = g_main_context_new();
    std::vector<std::string> urls;
    std::vector<std::thread::id> threads;
    {
        VELTRANO::VstWarningWatch watch(
            [&](const std::string& url) {
                urls.push_back(url);
                threads.push_back(std::this_thread::get_id());
            },
            context);
        ASSERT_TRUE(watch.isAttached());
        for (int flag = 1; flag <= 2; ++flag) {
            // One flag is shown before the next is raised, so the expected total is 2 and two
            // flags cannot merge into one warning.
            m_peer.header()->duplicate = 1;
            ASSERT_TRUE(postBlock(4096, 48000));
            EXPECT_TRUE(waitUntil(
                [&] {
                    g_main_context_iteration(context, FALSE);
                    return urls.size() == static_cast<size_t>(flag);
                },
                kDeadline));
        }
        // Cycles without the flag raise nothing, and the drained notifier leaves the loop idle.
        ASSERT_TRUE(postBlock(4096, 48000));
        // Ends as soon as nothing is ready to dispatch; a notifier left readable would keep this
        // loop going.
        while (g_main_context_iteration(context, FALSE)) {
        }
        EXPECT_EQ(watch.takePending(), 0u);
    }
    g_main_context_unref(context);
    EXPECT_EQ(urls, (std::vector<std::string>{SMEM_IO_VSTWARN_URL, SMEM_IO_VSTWARN_URL}));
    for (std::thread::id id : threads) {
        EXPECT_EQ(id, std::this_thread::get_id());
    }
}

TEST_F(SmemIoTest, UnopenableBlockEndsTheThreadButStartStillReports) {
    m_peer.close();
    removeNamesWithPrefix(m_prefix);
    // On Linux, glibc keeps a named semaphore as a file at this path, so a directory there makes
    // opening it fail. The peer's own names are removed first to free the path.
    const std::string blocker = "/dev/shm/sem." + m_prefix + SMEM_VST_BRIDGE_SEM_NAME;
    ASSERT_EQ(mkdir(blocker.c_str(), 0700), 0);
    SMEM_IO_STARTRESULT result{};
    EXPECT_EQ(smem_io_start(nullptr, &result, false), 0);
    EXPECT_EQ(result.rate, 44100u);
    EXPECT_TRUE(waitUntil([] { return smem_io_state() == 0; }, kDeadline));
    rmdir(blocker.c_str());
    // The ended thread does not hold the module: the next start works.
    ASSERT_TRUE(m_peer.open(false));
    const SMEM_IO_STARTRESULT again = startFedBy(48000, 256);
    EXPECT_EQ(again.rate, 48000u);
}

// A wait that first blocks on the real semaphore, then fails: once as a signal would, then for good.
std::atomic<int> g_wait_calls{0};
// Call 1 consumes a real post and then reports EINTR, so the thread has to wait again and not
// count a wake. Call 2 reports EINVAL, which waiting again cannot cure, and the thread ends.
int interruptedThenBrokenWait(sem_t* sem) {
    const int call = g_wait_calls.fetch_add(1) + 1;
    if (call == 1) {
        while (sem_wait(sem) != 0) {
        }
        errno = EINTR;
        return -1;
    }
    errno = EINVAL;
    return -1;
}

// Restores the wait function also when a failed ASSERT leaves the test early.
struct WaitSeamGuard {
    ~WaitSeamGuard() { smem_SetSemWaitFunction(nullptr); }
};

TEST_F(SmemIoTest, FailedWaitEndsTheThreadWithoutSpinning) {
    startFedBy(48000, 256);
    g_wait_calls = 0;
    WaitSeamGuard restore;
    smem_SetSemWaitFunction(interruptedThenBrokenWait);
    // The thread already sits in the system's wait: this post wakes it, and its next wait is the broken one.
    ASSERT_TRUE(postBlock(4096, 48000));
    ASSERT_TRUE(waitUntil([] { return g_wait_calls.load() == 1; }, kDeadline));
    // The counts are read once the thread has entered the replaced wait, so no cycle is under way
    // that could still move them.
    const uint64_t wakes = smem_io_WakeCount();
    const uint32_t counter = m_peer.counter();
    auto* block = reinterpret_cast<unsigned char*>(m_peer.slot(0));
    // Nonzero bytes and a valid header are laid out so that a wrongly run cycle would raise the
    // counter, and the later clear can be seen.
    std::memset(block + 3 * SMEM_BRIDGE_SLOT_BYTES, 0x55, 64);
    m_peer.writeHeader(4096, 48000, 0, 0);
    ASSERT_TRUE(m_peer.post());
    ASSERT_TRUE(waitUntil([] { return smem_io_state() == 0; }, kDeadline));
    // The interrupted wait was taken up again; the failure was met once and nothing ran on stale data.
    EXPECT_EQ(g_wait_calls.load(), 2);
    EXPECT_EQ(smem_io_WakeCount(), wakes);
    EXPECT_EQ(m_peer.counter(), counter);
    ASSERT_TRUE(m_peer.post());
    EXPECT_FALSE(m_peer.waitCounterPast(counter, std::chrono::milliseconds(200)));
    EXPECT_EQ(g_wait_calls.load(), 2) << "no thread waits any more";
    EXPECT_EQ(block[3 * SMEM_BRIDGE_SLOT_BYTES], 0) << "an ended thread clears the slots as a stop does";
    // The module is free again: a start on a working semaphore runs.
    smem_SetSemWaitFunction(nullptr);
    EXPECT_EQ(smem_io_stop(), 0);
    const SMEM_IO_STARTRESULT again = startFedBy(48000, 256);
    EXPECT_EQ(again.rate, 48000u);
    EXPECT_EQ(smem_io_state(), 1);
}

TEST_F(SmemIoTest, EnginePortCannotChangeWhileRunning) {
    startFedBy(48000, 256);
    EXPECT_EQ(smem_io_SetEnginePort(nullptr), -1);
    SMEM_IO_ENGINE_PORT incomplete = smem_io_DefaultEnginePort();
    incomplete.render = nullptr;
    // Stopped first, so the refusal that follows is due to the missing render callback and not to
    // a running thread.
    ASSERT_EQ(smem_io_stop(), 0);
    EXPECT_EQ(smem_io_SetEnginePort(&incomplete), -1);
}

}  // namespace
