// The bridge objects against the application's real I/O cycle (smem_io, on a fake engine that answers
// each cycle with a marked copy of its input) and against blocks left in chosen states.

#include "vstbridge_fixture.h"

#include <BridgePeer.h>
#include <WaitUntil.h>

#include <vstbridge_keepalive_internal.h>

#include <smem_io.h>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace vstbridge_test;
using VELTRANO::TestLoopback::waitUntil;

/** The input sample of frame i in block b (both channels carry it, the right one negated). */
double inputOf(uint32_t block, uint32_t frame) {
    // The frame adds 1/8192 per step, so with up to 4096 frames the fraction stays below 0.5 and
    // no two blocks share a value: block 2, frame 1024 gives 2.125. The steps are powers of two,
    // so these small values and their slot marks survive the conversion to float exactly and can
    // be compared with EXPECT_EQ.
    return static_cast<double>(block) + static_cast<double>(frame) / 8192.0;
}

// Writes channels 0 and 1 alone, so it also serves the 20-channel buffers of the in-place checks.
// frames must not exceed the size the buffers were made with, or the guard zone is overwritten.
template <typename Sample>
void fillInput(HostBuffers<Sample>* in, uint32_t block, uint32_t frames) {
    for (uint32_t i = 0; i < frames; ++i) {
        in->channel(0)[i] = static_cast<Sample>(inputOf(block, i));
        in->channel(1)[i] = static_cast<Sample>(-inputOf(block, i));
    }
}

// Maps an output pair to the slot it plays: channels 2p and 2p + 1 come from entry p. Slot 0 is
// absent because it carries the input. The last pair jumps from slot 9 to slot 13, so channels 18
// and 19 must carry the mark 1300, not 1000.
constexpr uint32_t kEffectPairSlots[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 13};
// The instrument has no pair for slot 1, so its pair 0 plays slot 2, and nine pairs make its 18
// channels.
constexpr uint32_t kMultiPairSlots[9] = {2, 3, 4, 5, 6, 7, 8, 9, 13};

/** An effect alone holds back its posts while the instrument's slot has not been idle for five blocks
 *  (the instrument may still consume the cycle): runs blocks of input `block` until it posted
 *  `posts` times and the application finished them. False when that took more than 20 blocks. */
template <typename Sample>
bool warmUp(QlVstBridge* bridge, HostBuffers<Sample>* in, HostBuffers<Sample>* out, uint32_t frames,
            uint32_t block, uint64_t posts, uint64_t cycles_before) {
    // The input is filled once and repeated in each round. Whichever round posts last, the slots
    // then hold the answer to `block`, which the caller's next block should return.
    fillInput(in, block, frames);
    // posts is compared with the bridge's total since it was made, not with the posts of this
    // call.
    for (int round = 0; round < 20 && bridge->postedBlocks() < posts; ++round) {
        bridge->process(in->table(), 2, out->table(), 20, static_cast<int32_t>(frames));
        // cycles_before is the number of cycles finished before this bridge's first post. Adding
        // its own posts gives the total to wait for; a round that was held back adds nothing and
        // so goes on at once.
        if (!VELTRANO::TestLoopback::waitUntil(
                [&] { return smem_io_CycleCount() >= cycles_before + bridge->postedBlocks(); }, kDeadline)) {
            return false;
        }
    }
    // The loop also ends after 20 rounds without enough posts, so the count decides the result.
    return bridge->postedBlocks() >= posts;
}

// ----- First instance and the clean-up --------------------------------------------------------------

TEST_F(BridgeTest, FirstInstanceMakesZeroedBlocksAndIsNoDuplicate) {
    auto bridge = std::unique_ptr<QlVstBridge>(createEffectInstance(nullptr));
    ASSERT_TRUE(bridge->isMapped());
    EXPECT_FALSE(bridge->isDuplicate());
    EXPECT_EQ(blockSize(SMEM_VST_BRIDGE_NAME), 917656);
    EXPECT_EQ(blockSize(kVstSyncName), 12);
    // The two semaphores start differently: the bridge one counts cycles waiting for the
    // application, so it begins at 0, while the sync one is a lock, so 1 means free.
    EXPECT_EQ(semaphoreValue(SMEM_VST_BRIDGE_SEM_NAME), 0);
    EXPECT_EQ(semaphoreValue(kVstSyncSemName), 1);
    BlockView view;
    ASSERT_TRUE(view.isOpen());
    EXPECT_STREQ(view.header()->mode, "VST mode");
    // Counting the nonzero bytes gives one result for the whole range instead of a failure for
    // each byte. The range ends 22 bytes into the header, where the mode text checked above
    // begins.
    size_t nonzero = 0;
    for (uint32_t i = 0; i < SMEM_BRIDGE_HEADER_OFFSET + 22; ++i) {
        nonzero += view.block()[i] != 0 ? 1 : 0;
    }
    EXPECT_EQ(nonzero, 0u) << "slots and header before the mode text are zero";
    EXPECT_EQ(view.sync()->active[0], 1);
    EXPECT_EQ(view.sync()->active[1], 0);
    EXPECT_EQ(view.header()->duplicate, 0);
}

// The inner scope runs the bridge's destructor before the names are looked up. No view is open
// here and no application runs, so this bridge is the last user of the blocks.
TEST_F(BridgeTest, LastInstanceWithoutApplicationRemovesAllFourNames) {
    {
        QlVstBridge bridge(nullptr);
        ASSERT_TRUE(bridge.isMapped());
        HostBuffers<float> in(2, 64, 0.25f);
        HostBuffers<float> out(20, 64, 1.0f);
        bridge.process(in.table(), 2, out.table(), 20, 64);
    }
    for (const char* name : {SMEM_VST_BRIDGE_NAME, kVstSyncName}) {
        EXPECT_FALSE(nameExists(name, false)) << name;
    }
    for (const char* name : {SMEM_VST_BRIDGE_SEM_NAME, kVstSyncSemName}) {
        EXPECT_FALSE(nameExists(name, true)) << name;
    }
}

// Closing has to leave a state in which the next instance of the slot is not taken for a
// duplicate. If the last post noted counter n, that cycle makes it n + 1 and the closing post n +
// 2, a distance of 2 that would still count as a duplicate. Lowering the snapshot by 2 makes the
// distance 4.
TEST_F(BridgeTest, ClosingBesideTheApplicationKeepsTheNamesAndASuccessorBridges) {
    startApplication();
    HostBuffers<float> in(2, 128, 0.0f);
    HostBuffers<float> out(20, 128, 0.0f);
    uint32_t snapshot_before_close = 0;
    {
        QlVstBridge bridge(nullptr);
        bridge.setSampleRate(48000.0);
        ASSERT_FALSE(bridge.isDuplicate());
        ASSERT_TRUE(warmUp(&bridge, &in, &out, 128, 1, 3, 0));
        BlockView view;
        // Copied while the bridge is alive, because its destructor changes the snapshot in the
        // shared block.
        snapshot_before_close = view.sync()->snapshot[0];
    }
    BlockView view;
    ASSERT_TRUE(view.isOpen());
    EXPECT_TRUE(nameExists(SMEM_VST_BRIDGE_NAME, false));
    EXPECT_TRUE(nameExists(kVstSyncName, false));
    EXPECT_EQ(view.sync()->snapshot[0], snapshot_before_close - 2);
    EXPECT_EQ(view.sync()->active[0], 0);
    // The close posted one more cycle; after it a successor of the same slot bridges.
    ASSERT_TRUE(waitForCycles(4));
    QlVstBridge successor(nullptr);
    successor.setSampleRate(48000.0);
    EXPECT_FALSE(successor.isDuplicate());
    // The 4 is the three warm-up cycles of the first bridge plus the one its close posted. With
    // the wrong base, the wait could end before the successor's own cycle is done.
    ASSERT_TRUE(warmUp(&successor, &in, &out, 128, 7, 1, 4));
    fillInput(&in, 8, 128);
    successor.process(in.table(), 2, out.table(), 20, 128);
    // Block 8 returns the answer to block 7: 7 + 5/8192 plus the 100 of slot 1.
    EXPECT_EQ(out.channel(0)[5], static_cast<float>(renderedLeft(static_cast<float>(inputOf(7, 5)), 1)));
}

// ----- The duplicate rule -----------------------------------------------------------------------------

struct DuplicateCase {
    // Each case seeds the shared state an effect finds when it is constructed, together with the
    // verdict expected from it.
    const char* what;
    uint32_t counter;
    uint32_t snapshot;
    bool flag_set;
    bool flag_kept_set;  // a live instance sets the flag again within the re-check
    bool is_duplicate;
};

// Lets GoogleTest show the case by its text in parameter output rather than as raw bytes.
void PrintTo(const DuplicateCase& c, std::ostream* os) {
    *os << c.what;
}

class DuplicateRuleTest : public BridgeTest, public ::testing::WithParamInterface<DuplicateCase> {};

// The view is opened before the bridge, so the chosen counter, snapshot and flag are in place when
// the constructor decides. Cases that are no duplicate end after the verdict; the others go on to
// show that a duplicate copies its input within the same block and leaves the exchange alone.
TEST_P(DuplicateRuleTest, DecidesAndADuplicatePassesItsInputThroughAlone) {
    const DuplicateCase c = GetParam();
    BlockView view;
    ASSERT_TRUE(view.isOpen());
    view.header()->counter = c.counter;
    view.sync()->snapshot[0] = c.snapshot;
    view.sync()->active[0] = c.flag_set ? 1 : 0;
    // Plays the other instance by setting the flag again every 5 ms while the constructor runs.
    // When the case has no live instance, the loop ends at its first test.
    std::atomic<bool> live{c.flag_kept_set};
    std::thread other([&] {
        while (live.load()) {
            __atomic_store_n(&view.sync()->active[0], uint8_t{1}, __ATOMIC_RELEASE);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    QlVstBridge bridge(nullptr);
    live = false;
    // Joined before the first ASSERT that follows: an early return with a joinable thread would
    // terminate the process, and the thread uses the view on this stack.
    other.join();
    ASSERT_TRUE(bridge.isMapped());
    EXPECT_EQ(bridge.isDuplicate(), c.is_duplicate) << c.what;
    EXPECT_EQ(view.header()->duplicate, c.is_duplicate ? 1 : 0) << c.what;
    if (!c.is_duplicate) {
        return;
    }
    bridge.setSampleRate(48000.0);
    HostBuffers<float> in(2, 256, 0.0f);
    // The outputs start at 3, so a channel the bridge forgot to clear cannot pass as silent.
    HostBuffers<float> out(20, 256, 3.0f);
    fillInput(&in, 4, 256);
    bridge.process(in.table(), 2, out.table(), 20, 256);
    for (uint32_t i = 0; i < 256; ++i) {
        ASSERT_EQ(out.channel(0)[i], in.channel(0)[i]);
        ASSERT_EQ(out.channel(1)[i], in.channel(1)[i]);
    }
    // In place the pass-through keeps the input rather than the silence of the other outputs.
    HostBuffers<float> in_place(20, 256, 3.0f);
    // Only channels 0 and 1 are refilled; the other 18 still hold 3, so the silence in channel 2
    // has to come from this call.
    fillInput(&in_place, 5, 256);
    bridge.process(in_place.table(), 2, in_place.table(), 20, 256);
    EXPECT_EQ(in_place.channel(0)[100], static_cast<float>(inputOf(5, 100)));
    EXPECT_EQ(in_place.channel(1)[100], static_cast<float>(-inputOf(5, 100)));
    EXPECT_TRUE(in_place.isSilent(2));
    for (uint32_t ch = 2; ch < 20; ++ch) {
        EXPECT_TRUE(out.isSilent(ch)) << "channel " << ch;
    }
    EXPECT_EQ(semaphoreValue(SMEM_VST_BRIDGE_SEM_NAME), 0) << "a duplicate never posts";
    EXPECT_EQ(view.slot(0)[10], 0.0) << "nor writes slot 0";
    EXPECT_EQ(bridge.postedBlocks(), 0u);
    EXPECT_FALSE(bridge.isLaunched());
    EXPECT_TRUE(launches().empty());
}

// Traced by the distance from snapshot to counter: 10 - 8 = 2 is a duplicate and 10 - 7 = 3 is
// not. Counter 0 rules a duplicate out even with a live flag. In the last two cases the distance
// is 10, so the flag alone decides, and it counts only if somebody sets it again.
INSTANTIATE_TEST_SUITE_P(
    Cases, DuplicateRuleTest,
    ::testing::Values(DuplicateCase{"snapshot within 2 of the counter", 10, 8, false, false, true},
                      DuplicateCase{"snapshot 3 behind", 10, 7, false, false, false},
                      DuplicateCase{"counter 0 never", 0, 0, true, true, false},
                      DuplicateCase{"live slot-0 instance", 10, 0, true, true, true},
                      DuplicateCase{"stale flag nobody sets again", 10, 0, true, false, false}));

// ----- The exchange against the application --------------------------------------------------------

struct ExchangeCase {
    // frames goes up to 4096, the largest block these tests expect to be exchanged; is_double
    // chooses the sample type of the host buffers.
    uint32_t frames;
    bool is_double;
};

void PrintTo(const ExchangeCase& c, std::ostream* os) {
    *os << c.frames << (c.is_double ? " frames, 64-bit" : " frames, 32-bit");
}

// One template body serves both sample types, and TEST_P picks the instantiation. It returns void
// because the ASSERT macros leave a function with a plain return.
class ExchangeTest : public BridgeTest, public ::testing::WithParamInterface<ExchangeCase> {
protected:
    template <typename Sample>
    void run(uint32_t frames) {
        startApplication();
        QlVstBridge bridge(nullptr);
        ASSERT_FALSE(bridge.isDuplicate());
        // The fraction tells truncation from rounding: the header must say 44100, not 44101.
        bridge.setSampleRate(44100.9);
        BlockView view;
        HostBuffers<Sample> in(2, frames, Sample{0});
        HostBuffers<Sample> out(20, frames, Sample{9});
        // Two posted cycles with the input of block 0 put a known answer into the slots, so the
        // first measured block already has a predecessor to be checked against.
        ASSERT_TRUE(warmUp(&bridge, &in, &out, frames, 0, 2, 0));
        // Baselines: the warm-up may include blocks that were held back or silent, so the checks
        // below count from here.
        const uint64_t posted = bridge.postedBlocks();
        const uint64_t silent = bridge.silentBlocks();
        constexpr uint32_t kBlocks = 4;
        for (uint32_t b = 1; b <= kBlocks; ++b) {
            fillInput(&in, b, frames);
            bridge.process(in.table(), 2, out.table(), 20, static_cast<int32_t>(frames));
            ASSERT_TRUE(out.guardsIntact());
            // One frame is two doubles, 16 bytes, whatever the host's sample type: 64 frames give
            // 1024 and 4096 give 65536.
            EXPECT_EQ(view.header()->bytes, frames * 16);
            EXPECT_EQ(view.header()->rate, 44100u);
            // Slot 0 holds this block's input, frame i at byte 16 i.
            for (const uint32_t i : {0u, frames / 2, frames - 1}) {
                EXPECT_EQ(view.slot(0)[2 * i], static_cast<double>(in.channel(0)[i]));
                EXPECT_EQ(view.slot(0)[2 * i + 1], static_cast<double>(in.channel(1)[i]));
            }
            {
                // Block b returns cycle b - 1: the application's answer to the previous block's input.
                for (uint32_t pair = 0; pair < 10; ++pair) {
                    for (const uint32_t i : {0u, frames / 2, frames - 1}) {
                        // The inner cast repeats the rounding the host buffer applied to the
                        // input; the outer one widens it to the double that the engine computes
                        // with.
                        const double previous = static_cast<double>(static_cast<Sample>(inputOf(b - 1, i)));
                        ASSERT_EQ(out.channel(2 * pair)[i],
                                  static_cast<Sample>(renderedLeft(previous, kEffectPairSlots[pair])))
                            << "pair " << pair << " frame " << i << " block " << b;
                        ASSERT_EQ(out.channel(2 * pair + 1)[i],
                                  static_cast<Sample>(renderedRight(previous, kEffectPairSlots[pair])))
                            << "pair " << pair << " frame " << i << " block " << b;
                    }
                }
            }
            // Without this wait the next block could come before the answer to this one and hear
            // silence or an older cycle.
            ASSERT_TRUE(waitForCycles(posted + b));
        }
        EXPECT_EQ(bridge.postedBlocks(), posted + kBlocks) << "one post per block";
        // An unchanged count shows that no measured block fell back to silence.
        EXPECT_EQ(bridge.silentBlocks(), silent);
    }
};

TEST_P(ExchangeTest, EachBlockReturnsTheMixOfThePreviousCycle) {
    const ExchangeCase c = GetParam();
    if (c.is_double) {
        run<double>(c.frames);
    } else {
        run<float>(c.frames);
    }
}

// The sizes run from a short block to the largest, which is tried in both sample types.
INSTANTIATE_TEST_SUITE_P(Sizes, ExchangeTest,
                         ::testing::Values(ExchangeCase{64, false}, ExchangeCase{256, true},
                                           ExchangeCase{2048, false}, ExchangeCase{2049, true},
                                           ExchangeCase{4096, false}, ExchangeCase{4096, true}));

// ----- A stalled application ----------------------------------------------------------------------------

TEST_F(BridgeTest, StalledApplicationCostsFiveWaitingBlocksThenSilenceUntilTheCounterMoves) {
    // The test plays the application: it posts nothing back and moves the counter by hand.
    QlVstBridge bridge(nullptr);
    bridge.setSampleRate(48000.0);
    BlockView view;
    HostBuffers<float> in(2, 64, 0.5f);
    HostBuffers<float> out(20, 64, 1.0f);
    // What the slots hold may be a cycle the application is still writing: a block that waited in vain
    // plays silence instead.
    for (uint32_t i = 0; i < 128; ++i) {
        // 128 doubles are 64 stereo frames. A nonzero slot makes the silence below the bridge's
        // own decision and not just the content of an empty slot.
        view.slot(1)[i] = 0.25;
    }
    for (uint32_t b = 1; b <= 7; ++b) {
        bridge.process(in.table(), 2, out.table(), 20, 64);
        // Each waiting block adds 20 misses: 20, 40, 60, 80, 100. Blocks 6 and 7 add none, since
        // at 100 the bridge stops waiting.
        EXPECT_EQ(bridge.waitMisses(), std::min(20u * b, 100u)) << "block " << b;
        EXPECT_TRUE(out.isSilent(0)) << "block " << b;
    }
    EXPECT_EQ(bridge.silentBlocks(), 7u);
    // The application comes back with one cycle: that block hears it and the next stall waits again.
    for (uint32_t i = 0; i < 64; ++i) {
        view.slot(1)[2 * i] = 0.75;
    }
    // The counter moves after the samples are written, and with release order, so whoever acquires
    // the new value also sees the 0.75 in the slot. Moving it first could announce a cycle that is
    // not there yet.
    __atomic_fetch_add(&view.header()->counter, 1u, __ATOMIC_RELEASE);
    bridge.process(in.table(), 2, out.table(), 20, 64);
    EXPECT_EQ(bridge.waitMisses(), 0u);
    EXPECT_EQ(out.channel(0)[3], 0.75f);
    bridge.process(in.table(), 2, out.table(), 20, 64);
    // The counter has not moved since the block before, so this one waits in vain. The count
    // starts over at 20 instead of returning to 100, which gives the application five waiting
    // blocks again.
    EXPECT_EQ(bridge.waitMisses(), 20u) << "normal waiting again";
}

TEST_F(BridgeTest, SyncSemaphoreHeldByACrashedInstanceCostsABoundedWaitAndTouchesNothing) {
    QlVstBridgeSeams seams;
    // Limits the wait for the sync semaphore to 2 ms, so the blocked call returns soon.
    seams.sync_wait_ns = 2 * 1000 * 1000;
    QlVstBridge bridge(nullptr, false, seams);
    bridge.setSampleRate(48000.0);
    BlockView view;
    // Another instance took the sync semaphore and vanished.
    sem_t* sync = sem_open(systemName(kVstSyncSemName).c_str(), 0);
    ASSERT_NE(sync, SEM_FAILED);
    // Takes the semaphore from 1 to 0 without blocking. It would fail here if the bridge's
    // constructor had kept the lock.
    ASSERT_EQ(sem_trywait(sync), 0);
    // The bridge set its flag when it was made. Clearing it by hand makes a write by the blocked
    // call visible.
    view.sync()->active[0] = 0;
    HostBuffers<float> in(2, 64, 0.5f);
    HostBuffers<float> out(20, 64, 1.0f);
    bridge.process(in.table(), 2, out.table(), 20, 64);
    for (uint32_t ch = 0; ch < 20; ++ch) {
        EXPECT_TRUE(out.isSilent(ch)) << ch;
    }
    EXPECT_EQ(view.sync()->active[0], 0) << "the sync block was not touched";
    EXPECT_EQ(view.header()->bytes, 0u) << "nor the header";
    EXPECT_EQ(view.slot(0)[0], 0.0) << "nor slot 0";
    EXPECT_EQ(semaphoreValue(SMEM_VST_BRIDGE_SEM_NAME), 0);
    // Closing the handle does not give the count back, so the post has to come first for the next
    // block to get the lock.
    sem_post(sync);
    sem_close(sync);
    bridge.process(in.table(), 2, out.table(), 20, 64);
    EXPECT_EQ(view.slot(0)[0], 0.5) << "once the semaphore is free the block bridges again";
}

// ----- Two slots ------------------------------------------------------------------------------------

TEST_F(BridgeTest, EffectAndInstrumentWakeTheApplicationOncePerCycleAndTheRemainingOneTakesOver) {
    // Both units share the application, but just one may post in each round. Here the effect posts
    // and the instrument reads the same cycle afterwards; two posts per round would run the engine
    // twice and put the units on different cycles.
    startApplication();
    QlVstBridge effect(nullptr);
    QlVstBridgeMultiout instrument(nullptr);
    ASSERT_FALSE(effect.isDuplicate());
    ASSERT_FALSE(instrument.isDuplicate());
    effect.setSampleRate(48000.0);
    instrument.setSampleRate(48000.0);
    BlockView view;
    HostBuffers<float> in(2, 128, 0.0f);
    HostBuffers<float> out(20, 128, 0.0f);
    HostBuffers<float> multi(18, 128, 0.0f);
    uint64_t expected = 0;
    constexpr uint32_t kPairs = 8;
    for (uint32_t b = 1; b <= kPairs; ++b) {
        fillInput(&in, b, 128);
        effect.process(in.table(), 2, out.table(), 20, 128);
        // A host paces its blocks: the instrument's comes once the effect's cycle is done.
        ASSERT_TRUE(waitForCycles(effect.postedBlocks() + instrument.postedBlocks()));
        instrument.process(multi.table(), 18, 128);
        // Summing both units' posts keeps the wait right whichever of them posted.
        expected = effect.postedBlocks() + instrument.postedBlocks();
        ASSERT_TRUE(waitForCycles(expected));
        {
            // The instrument read the cycle the effect's block of this round produced.
            for (uint32_t pair = 0; pair < 9; ++pair) {
                // The instrument hears block b itself, not b - 1, because it runs after the
                // effect's cycle. In round 1, pair 0 plays slot 2, so frame 7 is 201 + 7/8192.
                ASSERT_EQ(multi.channel(2 * pair)[7],
                          static_cast<float>(
                              renderedLeft(static_cast<float>(inputOf(b, 7)), kMultiPairSlots[pair])))
                    << "pair " << pair << " round " << b;
            }
        }
    }
    EXPECT_EQ(cycles(), kPairs) << "one cycle per round";
    EXPECT_EQ(expected, kPairs);
    EXPECT_EQ(effect.postedBlocks(), kPairs) << "the effect consumes each cycle last";
    EXPECT_EQ(view.header()->bytes, 128u * 16) << "the effect's byte count";

    // The instrument goes away. The effect's first block still sees its flag from the last round; then
    // the effect holds back five idle blocks (the instrument might still come) and posts every block.
    const uint64_t posted = effect.postedBlocks();
    // The instrument still exists here; it just gets no more blocks. Block 1 posts, blocks 2 to 6
    // are held back, and from block 7 each one posts, so the total reads 1, 1, 1, 1, 1, 1, 2, 3,
    // 4.
    for (uint32_t b = 1; b <= 9; ++b) {
        effect.process(in.table(), 2, out.table(), 20, 128);
        const uint64_t now = effect.postedBlocks() - posted;
        EXPECT_EQ(now, b <= 6 ? 1u : b - 5) << "effect block " << b << " alone";
        ASSERT_TRUE(waitForCycles(kPairs + now));
    }
}

// With no effect running, the instrument has to take over the header and the posting, but not
// before it has seen enough blocks without one. Blocks 1 to 4 write nothing into the header, block
// 5 fills in bytes and rate, and block 6 makes the first post, so the application finds a valid
// size when it wakes.
TEST_F(BridgeTest, InstrumentAloneWritesTheHeaderFromItsFifthBlockAndPostsFromItsSixth) {
    startApplication();
    BlockView view;
    // An effect ran before and was closed: its snapshot is below the application's counter.
    view.sync()->snapshot[0] = 3;
    __atomic_store_n(&view.header()->counter, 5u, __ATOMIC_RELEASE);
    // A cleared flag stands for an effect that closed in order.
    view.sync()->active[0] = 0;
    QlVstBridgeMultiout instrument(nullptr);
    ASSERT_FALSE(instrument.isDuplicate());
    instrument.setSampleRate(48000.0);
    HostBuffers<double> out(18, 96, 1.0);
    for (uint32_t b = 1; b <= 8; ++b) {
        instrument.process(out.table(), 18, 96);
        EXPECT_EQ(view.header()->bytes, b >= 5 ? 96u * 16 : 0u) << "block " << b;
        EXPECT_EQ(view.header()->rate, b >= 5 ? 48000u : 0u) << "block " << b;
        EXPECT_EQ(instrument.postedBlocks(), b >= 6 ? b - 5 : 0u) << "block " << b;
        // For the first five blocks the count is 0 and the wait is met at once; from then on each
        // post is answered before the next block.
        ASSERT_TRUE(waitForCycles(instrument.postedBlocks()));
    }
    EXPECT_EQ(view.header()->alive, 0) << "the instrument never marks the application as started";
    EXPECT_TRUE(launches().empty());
}

// ----- Hosts that process in place ----------------------------------------------------------------------

TEST_F(BridgeTest, AHostProcessingInPlaceStillSendsItsInputAndHearsTheMix) {
    startApplication();
    QlVstBridge bridge(nullptr);
    bridge.setSampleRate(48000.0);
    BlockView view;
    constexpr uint32_t kFrames = 64;
    HostBuffers<float> in(2, kFrames, 0.0f);
    HostBuffers<float> out(20, kFrames, 0.0f);
    ASSERT_TRUE(warmUp(&bridge, &in, &out, kFrames, 0, 2, 0));
    // Inputs 0 and 1 are outputs 0 and 1, as a workstation hands them when it processes in place.
    float* shared[2] = {out.channel(0), out.channel(1)};
    const uint64_t posted = bridge.postedBlocks();
    for (uint32_t b = 1; b <= 3; ++b) {
        // Refilled for each block, because the call before replaced the input with the mix.
        for (uint32_t i = 0; i < kFrames; ++i) {
            shared[0][i] = static_cast<float>(inputOf(b, i));
            shared[1][i] = static_cast<float>(-inputOf(b, i));
        }
        bridge.process(shared, 2, out.table(), 20, kFrames);
        for (const uint32_t i : {0u, kFrames - 1}) {
            ASSERT_EQ(view.slot(0)[2 * i], static_cast<double>(static_cast<float>(inputOf(b, i))))
                << "block " << b << ": the input was read before the mix overwrote it";
        }
        // The mix is compared from the second block on, where the previous input also came through
        // the shared buffers.
        if (b > 1) {
            const double previous = static_cast<double>(static_cast<float>(inputOf(b - 1, 3)));
            EXPECT_EQ(out.channel(0)[3], static_cast<float>(renderedLeft(previous, 1))) << "block " << b;
        }
        ASSERT_TRUE(waitForCycles(posted + b));
    }
}

// ----- Launch, keep-alive and latencies ----------------------------------------------------------------

TEST_F(BridgeTest, FirstBlockLaunchesOnceAndTheAliveFlagIsKeptWithoutBlocks) {
    // The keep-alive counters are not tied to this bridge, so the test compares with a reading
    // taken before the bridge exists.
    const auto before = vstbridge_keepalive::stats();
    QlVstBridge bridge(nullptr);
    bridge.setSampleRate(48000.0);
    BlockView view;
    // Constructing the bridge is not enough to mark the application as started; the first block
    // does that.
    EXPECT_EQ(view.header()->alive, 0);
    HostBuffers<float> in(2, 64, 0.0f);
    HostBuffers<float> out(20, 64, 0.0f);
    bridge.process(in.table(), 2, out.table(), 20, 64);
    EXPECT_TRUE(bridge.isLaunched());
    EXPECT_EQ(view.header()->alive, 1);
    // The opener is a process of its own and writes its log line some time after process has
    // returned, so the test polls for it.
    ASSERT_TRUE(waitUntil([] { return launches().size() == 1; }, kDeadline));
    EXPECT_EQ(launches()[0], "xdg-open veltrano2:");
    ASSERT_TRUE(
        waitUntil([&] { return vstbridge_keepalive::stats().reaped == before.reaped + 1; }, kDeadline))
        << "the opener is reaped";
    bridge.process(in.table(), 2, out.table(), 20, 64);
    // Without blocks the keep-alive thread sets the flag again.
    __atomic_store_n(&view.header()->alive, uint8_t{0}, __ATOMIC_RELEASE);
    EXPECT_TRUE(
        waitUntil([&] { return __atomic_load_n(&view.header()->alive, __ATOMIC_ACQUIRE) == 1; }, kDeadline));
    // Checked last, so that neither the second block nor the renewed flag can have caused another
    // launch unnoticed.
    EXPECT_EQ(launches().size(), 1u) << "one launch per instance";
}

// Both instances process a block, so both have a reason to keep the flag set. Closing one must not
// end that for the other.
TEST_F(BridgeTest, ClosingOneOfTwoBridgingInstancesKeepsTheOthersAliveFlag) {
    // With no application (counter 0) a second effect instance is no duplicate.
    auto first = std::make_unique<QlVstBridge>(nullptr);
    QlVstBridge second(nullptr);
    ASSERT_FALSE(second.isDuplicate());
    HostBuffers<float> in(2, 64, 0.0f);
    HostBuffers<float> out(20, 64, 0.0f);
    first->process(in.table(), 2, out.table(), 20, 64);
    second.process(in.table(), 2, out.table(), 20, 64);
    BlockView view;
    first.reset();
    // Cleared after the first instance is gone, so only the second can set it again. Cleared
    // earlier, the flag might have been renewed by the first.
    __atomic_store_n(&view.header()->alive, uint8_t{0}, __ATOMIC_RELEASE);
    EXPECT_TRUE(
        waitUntil([&] { return __atomic_load_n(&view.header()->alive, __ATOMIC_ACQUIRE) == 1; }, kDeadline));
}

// The expected values are samples * 1000 / rate without the fraction, and 0 where that has no
// usable result.
struct LatencyCase {
    double rate;
    int32_t input_samples;
    int32_t output_samples;
    uint32_t input_ms;
    uint32_t output_ms;
};

class LatencyTest : public BridgeTest, public ::testing::WithParamInterface<LatencyCase> {};

TEST_P(LatencyTest, HeaderCarriesWholeMilliseconds) {
    const LatencyCase c = GetParam();
    QlVstBridge bridge(nullptr);
    bridge.setSampleRate(c.rate);
    bridge.setLatencySamples(c.input_samples, c.output_samples);
    BlockView view;
    EXPECT_EQ(view.header()->input_latency_ms, c.input_ms);
    EXPECT_EQ(view.header()->output_latency_ms, c.output_ms);
    EXPECT_EQ(bridge.startProcess(), 0);
    EXPECT_EQ(bridge.stopProcess(), 0);
}

// 512 samples at 48000 Hz are 10.67 ms and give 10; 441 and 4410 at 44100 Hz are exactly 10 and
// 100. A rate of 0 gives 0 rather than a division by zero, and -480 samples give 0 rather than a
// huge unsigned number.
INSTANTIATE_TEST_SUITE_P(Cases, LatencyTest,
                         ::testing::Values(LatencyCase{48000.0, 512, 512, 10, 10},
                                           LatencyCase{44100.0, 441, 4410, 10, 100},
                                           LatencyCase{0.0, 512, 512, 0, 0},
                                           LatencyCase{48000.0, -480, 96, 0, 2}));

// ----- Pins and texts ------------------------------------------------------------------------------------

struct PinCase {
    bool is_instrument;
    bool is_output;
    int32_t pin;
    const char* label;  // null: refused
};

void PrintTo(const PinCase& c, std::ostream* os) {
    *os << (c.is_instrument ? "instrument " : "effect ") << (c.is_output ? "out " : "in ") << c.pin;
}

class PinTest : public BridgeTest, public ::testing::WithParamInterface<PinCase> {};

// One body checks both units through their common base class. The unique_ptr that was filled owns
// the object; the plain pointer only selects it.
TEST_P(PinTest, NamesOrRefuses) {
    const PinCase c = GetParam();
    std::unique_ptr<QlVstBridge> effect;
    std::unique_ptr<QlVstBridgeMultiout> instrument;
    AudioEffectX* object = nullptr;
    if (c.is_instrument) {
        instrument.reset(createMultioutInstance(nullptr));
        object = instrument.get();
    } else {
        effect.reset(createEffectInstance(nullptr));
        object = effect.get();
    }
    VstPinProperties props;
    // Filled with a nonzero pattern so that flags and the last label byte hold the expected values
    // only if the call wrote them.
    std::memset(&props, 0x7f, sizeof(props));
    const bool named =
        c.is_output ? object->getOutputProperties(c.pin, &props) : object->getInputProperties(c.pin, &props);
    ASSERT_EQ(named, c.label != nullptr);
    if (c.label != nullptr) {
        EXPECT_STREQ(props.label, c.label);
        EXPECT_EQ(props.flags, 1);
        EXPECT_EQ(props.label[63], 0);
    }
    // Pin 0 is a valid output of both units, so the refusal is due to the null pointer.
    EXPECT_FALSE(object->getOutputProperties(0, nullptr));
}

// Two neighbouring pins share one output name, so pin / 2 is the pair: effect pin 17 is pair 8,
// Member7, and pin 18 is pair 9, Room Connect. The instrument has no Mix pair, so its names come
// two pins earlier: Member1 is at pin 2 instead of 4. The refused pins lie just outside each
// range.
INSTANTIATE_TEST_SUITE_P(
    Pins, PinTest,
    ::testing::Values(
        PinCase{false, true, 0, "Veltrano Mix Out"}, PinCase{false, true, 3, "Veltrano Monitor Out"},
        PinCase{false, true, 4, "Veltrano Member1 Out"}, PinCase{false, true, 17, "Veltrano Member7 Out"},
        PinCase{false, true, 18, "Veltrano Room Connect Out"}, PinCase{false, true, 20, nullptr},
        PinCase{false, true, -1, nullptr}, PinCase{false, false, 0, "Veltrano 1/2 In"},
        PinCase{false, false, 1, "Veltrano 2/3 In"}, PinCase{false, false, 2, nullptr},
        PinCase{true, true, 1, "Veltrano Monitor Out"}, PinCase{true, true, 2, "Veltrano Member1 Out"},
        PinCase{true, true, 17, "Veltrano Room Connect Out"}, PinCase{true, true, 18, nullptr},
        PinCase{true, false, 0, nullptr}));

// The buffer is filled with x before the vendor and effect names are read, so text left from
// earlier cannot pass for the answer. The last byte shows that the rest is zeroed, not just the
// byte after the text.
TEST_F(BridgeTest, TextsFillTheCallersBufferAndChannelCountsAreTwoAndTwenty) {
    QlVstBridge effect(nullptr);
    char text[64];
    std::memset(text, 'x', sizeof(text));
    ASSERT_TRUE(effect.getVendorString(text, sizeof(text)));
    EXPECT_STREQ(text, "Holzva");
    EXPECT_EQ(text[63], 0) << "zeros to the end";
    std::memset(text, 'x', sizeof(text));
    ASSERT_TRUE(effect.getEffectName(text, sizeof(text)));
    EXPECT_STREQ(text, "Veltrano vst bridge");
    // Eight bytes hold seven characters and the closing zero, so the product name is cut and still
    // terminated.
    char small[8];
    ASSERT_TRUE(effect.getProductString(small, sizeof(small)));
    EXPECT_STREQ(small, "Veltran") << "cut to the buffer the caller gave";
    EXPECT_FALSE(effect.getEffectName(nullptr, 64));
    EXPECT_EQ(effect.getVendorVersion(), 1120);
    effect.setProgramName("A program name that runs on well past the sixty-three characters a name keeps");
    // Larger than the name kept, so the length of 63 comes from the limit on the stored name and
    // not from this buffer.
    char name[80];
    effect.getProgramName(name, sizeof(name));
    EXPECT_EQ(std::strlen(name), 63u);
    int32_t inputs = 0;
    int32_t outputs = 0;
    QlVstBridge::getChannelNum(&inputs, &outputs);
    // Either pointer may be null; the call must return without writing through it and leaves the
    // two values read before as they are.
    QlVstBridge::getChannelNum(nullptr, nullptr);
    EXPECT_EQ(inputs, 2);
    EXPECT_EQ(outputs, 20);
    QlVstBridgeMultiout instrument(nullptr);
    ASSERT_TRUE(instrument.getEffectName(text, sizeof(text)));
    EXPECT_STREQ(text, "Veltrano vst bridge(sub multi)");
}

// ----- Bad input ------------------------------------------------------------------------------------------

struct BadBlockCase {
    // Each case departs from a good call in one respect. out_channels is what the bridge is told;
    // the test's buffer has 20 channels in each case.
    const char* what;
    bool null_inputs;
    bool null_outputs;
    uint32_t out_channels;
    int32_t null_channel;  // -1: none; otherwise the output channel left null
    int32_t frames;
};

void PrintTo(const BadBlockCase& c, std::ostream* os) {
    *os << c.what;
}

class BadBlockTest : public BridgeTest, public ::testing::WithParamInterface<BadBlockCase> {};

// A refused block must leave the shared state as if it had not come: no launch, no byte count, no
// post and no lock held. A good block then shows that the instance is still usable.
TEST_P(BadBlockTest, SilentOutputsNothingSharedTouched) {
    const BadBlockCase c = GetParam();
    QlVstBridge bridge(nullptr);
    bridge.setSampleRate(48000.0);
    BlockView view;
    // With 0 or negative frames there is nothing to fill, but 16 real frames are still allocated
    // so that the guard zones exist and can be checked.
    const uint32_t buffer_frames = c.frames > 0 ? static_cast<uint32_t>(c.frames) : 16;
    // At least 64 frames, because the good block at the end reads the same input.
    HostBuffers<float> in(2, std::max(buffer_frames, 64u), 0.5f);
    HostBuffers<float> out(20, buffer_frames, 2.0f);
    float** out_table = out.table();
    if (c.null_channel >= 0) {
        // Only the entry in the pointer table becomes null. The samples stay allocated, and the
        // silence and guard checks read them directly, not through the table.
        out_table[c.null_channel] = nullptr;
    }
    bridge.process(c.null_inputs ? nullptr : in.table(), 2, c.null_outputs ? nullptr : out_table,
                   c.out_channels, c.frames);
    EXPECT_TRUE(out.guardsIntact());
    if (c.frames > 0 && !c.null_outputs) {
        // Bounded by the count the bridge was given: with a table of 12, channels 12 to 19 are
        // unknown to it and may keep their 2.
        for (uint32_t ch = 0; ch < std::min(c.out_channels, 20u); ++ch) {
            if (static_cast<int32_t>(ch) != c.null_channel) {
                EXPECT_TRUE(out.isSilent(ch)) << "channel " << ch;
            }
        }
    }
    EXPECT_EQ(view.header()->alive, 0);
    EXPECT_EQ(view.header()->bytes, 0u);
    EXPECT_EQ(semaphoreValue(SMEM_VST_BRIDGE_SEM_NAME), 0);
    EXPECT_EQ(semaphoreValue(kVstSyncSemName), 1) << "nothing left locked";
    EXPECT_TRUE(launches().empty());
    // The instance still bridges a good block afterwards.
    HostBuffers<float> good_out(20, 64, 2.0f);
    // Uses new outputs, since the old table may contain the null entry or have too few frames.
    bridge.process(in.table(), 2, good_out.table(), 20, 64);
    EXPECT_EQ(view.header()->bytes, 64u * 16);
    EXPECT_EQ(semaphoreValue(kVstSyncSemName), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadBlockTest,
                         ::testing::Values(BadBlockCase{"4097 frames", false, false, 20, -1, 4097},
                                           BadBlockCase{"0 frames", false, false, 20, -1, 0},
                                           BadBlockCase{"negative frames", false, false, 20, -1, -64},
                                           BadBlockCase{"null input table", true, false, 20, -1, 64},
                                           BadBlockCase{"null output table", false, true, 20, -1, 64},
                                           BadBlockCase{"short output table", false, false, 12, -1, 64},
                                           BadBlockCase{"null output channel", false, false, 20, 13, 64}));

// A block under the right name may be shorter than the bridge's own. Touching pages past the end
// of the object would raise SIGBUS, so the bridge has to enlarge it before using the slots.
TEST_F(BridgeTest, HandMadeShortBlockIsGrownAndBridged) {
    const int fd = shm_open(systemName(SMEM_VST_BRIDGE_NAME).c_str(), O_CREAT | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 4096), 0);
    // Closes the descriptor only; the short object stays under its name for the bridge to find.
    close(fd);
    QlVstBridge bridge(nullptr);
    ASSERT_TRUE(bridge.isMapped());
    EXPECT_EQ(blockSize(SMEM_VST_BRIDGE_NAME), 917656);
    bridge.setSampleRate(48000.0);
    HostBuffers<float> in(2, 4096, 0.5f);
    HostBuffers<float> out(20, 4096, 2.0f);
    // The largest block reads and writes whole slots, and channel 19 belongs to slot 13, the
    // highest one played, far beyond the first 4096 bytes.
    bridge.process(in.table(), 2, out.table(), 20, 4096);
    EXPECT_TRUE(out.guardsIntact());
    EXPECT_TRUE(out.isSilent(19));
    EXPECT_EQ(semaphoreValue(kVstSyncSemName), 1);
}

// On Linux the shared memory objects are entries of /dev/shm, so a folder there blocks the name.
// The host's buffers must be silenced even though there is nothing to exchange with.
TEST_F(BridgeTest, UnmappedBridgeSilencesTheHostsOutputs) {
    // The sync block's name is taken by a folder: no block can be opened under it, even by root.
    const std::string folder = "/dev/shm" + systemName(kVstSyncName);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    {
        QlVstBridge bridge(nullptr);
        EXPECT_FALSE(bridge.isMapped());
        HostBuffers<float> in(2, 64, 0.5f);
        HostBuffers<float> out(20, 64, 2.0f);
        bridge.process(in.table(), 2, out.table(), 20, 64);
        for (uint32_t ch = 0; ch < 20; ++ch) {
            EXPECT_TRUE(out.isSilent(ch)) << ch;
        }
        EXPECT_TRUE(out.guardsIntact());
    }
    // Removed by hand after the bridge is closed, because shm_unlink does not remove a folder and
    // the name would stay taken under this prefix.
    EXPECT_EQ(rmdir(folder.c_str()), 0);
    EXPECT_TRUE(launches().empty());
}

}  // namespace

namespace {

using namespace vstbridge_test;

// Internal mode replaces blocks it finds instead of joining them. The state seeded here, a set
// flag and a snapshot one behind the counter, would speak for a duplicate if it were read as
// another instance's.
TEST_F(BridgeTest, InternalModeMakesBothBlocksAfreshWhereAnEarlierUnitLeftThem) {
    // The application's own bridge unit: names of the internal mode with the process's instance tag.
    ASSERT_EQ(smem_SetInstanceTag("unit1"), 0);
    {
        InternalBlocks old("unit1");
        ASSERT_TRUE(old.isOpen());
        old.sync()->active[0] = 1;
        old.sync()->snapshot[0] = 41;
        old.header()->counter = 42;
        old.slot(1)[0] = 0.5;
        QlVstBridge unit(nullptr, true);
        ASSERT_TRUE(unit.isMapped());
        EXPECT_FALSE(unit.isDuplicate()) << "what an earlier unit left belongs to nobody";
        // Opened after the unit was made, so it maps what the names lead to now, while the earlier
        // view keeps its mapping of the replaced blocks.
        InternalBlocks made("unit1");
        ASSERT_TRUE(made.isOpen());
        EXPECT_EQ(made.header()->counter, 0u);
        EXPECT_EQ(made.slot(1)[0], 0.0);
        EXPECT_STREQ(made.header()->mode, "VST mode");
        EXPECT_EQ(made.sync()->snapshot[0], 0u);
        EXPECT_EQ(made.sync()->active[0], 1) << "its own flag, set anew";
        EXPECT_EQ(old.header()->counter, 42u) << "the old block is no longer shared";
    }
    // The tag holds for the whole process. It is reset after the scope, once the unit and both
    // views are closed, so that later tests do not inherit it.
    EXPECT_EQ(smem_SetInstanceTag(nullptr), 0);
}

}  // namespace
