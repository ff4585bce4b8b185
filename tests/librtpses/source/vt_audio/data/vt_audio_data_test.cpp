/*
 * Describes the behaviour of the audio blocks, matrices of double with one row per channel and one
 * column per frame. The plain block is tested first for resizing, channel conversion and moving
 * frames in and out. The locked block is then tested for passing storage between blocks without
 * copying and for a frame count that agrees with its matrix. Input mostly comes from ramp, whose
 * values encode channel and frame, so a frame that is misplaced or lost shows up as a wrong
 * number.
 */
#include "vt_audio_data_eigen.h"
#include "vt_audio_data_mutex.h"

#include <algorithm>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace VTAudio {
namespace {

// A block whose frame f holds base + f in channel 0 and -(base + f) in channel 1 (or more channels).
VTAudioDataEigen ramp(size_t ch, size_t frames, double base = 0.0) {
    VTAudioDataEigen b;
    // clear sets the shape and has to come first, since at only addresses existing elements.
    b.clear(ch, frames);
    for (size_t c = 0; c < ch; ++c) {
        for (size_t f = 0; f < frames; ++f) {
            // Each further pair of channels is raised by one: at frame 0 with base 0, channel 2
            // holds 1, which keeps it distinct from channel 0.
            b.at(c, f) =
                (c % 2 == 0 ? 1.0 : -1.0) * (base + static_cast<double>(f)) + static_cast<double>(c / 2);
        }
    }
    return b;
}

TEST(Block, NewBlockIsStereoAndEmpty) {
    VTAudioDataEigen b;
    EXPECT_EQ(b.get_ch(), 2u);
    EXPECT_EQ(b.get_sample(), 0u);
    VTAudioDataMutex m;
    EXPECT_EQ(m.get_ch(), 2u);
    EXPECT_EQ(m.get_sample(), 0u);
}

TEST(Block, ChannelCountChanges) {
    VTAudioDataEigen b = ramp(2, 3, 1.0);
    // Zero channels is refused and the block keeps its two.
    EXPECT_FALSE(b.set_ch(0));
    EXPECT_EQ(b.get_ch(), 2u);
    EXPECT_TRUE(b.set_ch(2));
    EXPECT_EQ(b.at(1, 2), -3.0);
    // Growing keeps the existing channels and fills the new one with zeros; shrinking drops
    // channels from the end.
    EXPECT_TRUE(b.set_ch(3));
    EXPECT_EQ(b.at(0, 2), 3.0);
    EXPECT_EQ(b.at(1, 2), -3.0);
    EXPECT_EQ(b.at(2, 2), 0.0);
    EXPECT_TRUE(b.set_ch(1));
    EXPECT_EQ(b.get_ch(), 1u);
    EXPECT_EQ(b.at(0, 1), 2.0);
}

TEST(Block, SetSampleKeepsNewestWhenShrinkingAndPadsWhenGrowing) {
    VTAudioDataEigen b = ramp(2, 10);
    // Frames are dropped from the front: of 0 to 9 the values 6 to 9 remain. Growing adds zeros at
    // the back, so older audio keeps its position.
    b.set_sample(4);
    ASSERT_EQ(b.get_sample(), 4u);
    for (size_t f = 0; f < 4; ++f) {
        EXPECT_EQ(b.at(0, f), 6.0 + static_cast<double>(f));
        EXPECT_EQ(b.at(1, f), -(6.0 + static_cast<double>(f)));
    }
    VTAudioDataEigen g = ramp(2, 4, 1.0);
    g.set_sample(10);
    ASSERT_EQ(g.get_sample(), 10u);
    EXPECT_EQ(g.at(0, 3), 4.0);
    for (size_t f = 4; f < 10; ++f) {
        EXPECT_EQ(g.at(0, f), 0.0);
        EXPECT_EQ(g.at(1, f), 0.0);
    }
}

TEST(Block, SetDataConvertsBetweenMonoAndStereoOnly) {
    VTAudioDataEigen stereo;
    stereo.clear(2, 2);
    stereo.at(0, 0) = 1.0;
    stereo.at(1, 0) = 0.0;
    stereo.at(0, 1) = 0.5;
    stereo.at(1, 1) = 0.25;
    VTAudioDataEigen mono;
    mono.clear(1, 7);
    // Stereo to mono is the mean of both channels: (1 + 0) / 2 = 0.5 and (0.5 + 0.25) / 2 = 0.375.
    // The seven frames held before are replaced.
    mono.set_data(stereo);
    ASSERT_EQ(mono.get_sample(), 2u);
    EXPECT_EQ(mono.at(0, 0), 0.5);
    EXPECT_EQ(mono.at(0, 1), 0.375);

    VTAudioDataEigen to_stereo;
    // The receiving block keeps its own channel count, two by default, and the mono value is
    // copied to both channels.
    to_stereo.set_data(mono);
    ASSERT_EQ(to_stereo.get_ch(), 2u);
    ASSERT_EQ(to_stereo.get_sample(), 2u);
    EXPECT_EQ(to_stereo.at(1, 1), 0.375);

    VTAudioDataEigen same = ramp(2, 5);
    same.set_data(stereo);
    EXPECT_EQ(same.get_sample(), 2u);
    EXPECT_EQ(same.at(0, 1), 0.5);

    VTAudioDataEigen four = ramp(4, 3);
    VTAudioDataEigen kept = ramp(2, 5);
    // There is no conversion from four channels to two, so the call leaves the old content and
    // length alone.
    kept.set_data(four);
    EXPECT_EQ(kept.get_sample(), 5u);
    EXPECT_EQ(kept.at(0, 4), 4.0);
}

TEST(Block, PushDataCopiesIntoEmptyAndAppendsOtherwise) {
    VTAudioDataEigen b;
    b.push_data(ramp(2, 3));
    ASSERT_EQ(b.get_sample(), 3u);
    b.push_data(ramp(2, 2, 10.0));
    ASSERT_EQ(b.get_sample(), 5u);
    EXPECT_EQ(b.at(0, 2), 2.0);
    EXPECT_EQ(b.at(0, 3), 10.0);
    EXPECT_EQ(b.at(1, 4), -11.0);

    VTAudioDataEigen mono;
    mono.clear(1, 1);
    // The clear above leaves one zero frame, so the two pushed frames end up at 1 and 2.
    mono.push_data(ramp(2, 2, 1.0));  // (f, -f) averages to 0
    ASSERT_EQ(mono.get_sample(), 3u);
    EXPECT_EQ(mono.at(0, 2), 0.0);

    VTAudioDataEigen spread = ramp(2, 1);
    // The mono values 5 and 6 follow the one held frame, and each goes to both channels.
    spread.push_data(ramp(1, 2, 5.0));
    ASSERT_EQ(spread.get_sample(), 3u);
    EXPECT_EQ(spread.at(0, 2), 6.0);
    EXPECT_EQ(spread.at(1, 2), 6.0);

    VTAudioDataEigen unchanged = ramp(2, 2);
    // Three channels cannot be turned into two, so nothing is appended.
    unchanged.push_data(ramp(3, 4));
    EXPECT_EQ(unchanged.get_sample(), 2u);
}

TEST(Block, PopDataMovesFramesFromTheFront) {
    VTAudioDataEigen empty;
    VTAudioDataEigen dst;
    dst.clear(1, 8);
    // The destination's shape is the request: its channels and its frame count. An empty source
    // returns 0 and leaves the destination's channel count alone.
    EXPECT_EQ(empty.pop_data(dst), 0u);
    EXPECT_EQ(dst.get_ch(), 1u);

    VTAudioDataEigen four = ramp(2, 4);
    VTAudioDataEigen want10;
    want10.clear(2, 10);
    // Ten frames are asked for but four are held, so four are moved. The drained block keeps its
    // two channels.
    EXPECT_EQ(four.pop_data(want10), 4u);
    EXPECT_EQ(want10.at(0, 3), 3.0);
    EXPECT_EQ(four.get_sample(), 0u);
    EXPECT_EQ(four.get_ch(), 2u);

    VTAudioDataEigen ten = ramp(2, 10);
    VTAudioDataEigen want4;
    want4.clear(2, 4);
    EXPECT_EQ(ten.pop_data(want4), 4u);
    EXPECT_EQ(want4.at(1, 3), -3.0);
    ASSERT_EQ(ten.get_sample(), 6u);
    // Frames 0 to 3 have left, so the rest starts at 4 and ends at 9.
    EXPECT_EQ(ten.at(0, 0), 4.0);
    EXPECT_EQ(ten.at(1, 5), -9.0);

    VTAudioDataEigen exact = ramp(2, 3);
    VTAudioDataEigen want3;
    want3.clear(2, 3);
    EXPECT_EQ(exact.pop_data(want3), 3u);
    EXPECT_EQ(exact.get_sample(), 0u);
    EXPECT_EQ(want3.at(0, 2), 2.0);
}

TEST(Block, PopDataAdaptsChannelsAndDropsFramesOnMismatch) {
    VTAudioDataEigen mono;
    mono.clear(1, 3);
    mono.at(0, 1) = 0.5;
    VTAudioDataEigen stereo;
    stereo.clear(2, 2);
    EXPECT_EQ(mono.pop_data(stereo), 2u);
    EXPECT_EQ(stereo.at(0, 1), 0.5);
    EXPECT_EQ(stereo.at(1, 1), 0.5);
    EXPECT_EQ(mono.get_sample(), 1u);

    VTAudioDataEigen src;
    src.clear(2, 2);
    src.at(0, 0) = 1.0;
    VTAudioDataEigen to_mono;
    to_mono.clear(1, 2);
    src.pop_data(to_mono);
    EXPECT_EQ(to_mono.at(0, 0), 0.5);

    VTAudioDataEigen three = ramp(3, 5);
    VTAudioDataEigen dst2;
    dst2.clear(2, 2);
    dst2.at(0, 0) = 7.0;
    // Callers cannot take the return value as proof of copied audio: with channels that do not
    // convert, two frames are counted and removed while the destination stays as it was.
    EXPECT_EQ(three.pop_data(dst2), 2u);
    EXPECT_EQ(dst2.at(0, 0), 7.0);      // values untouched
    EXPECT_EQ(three.get_sample(), 3u);  // frames still removed
}

TEST(Block, InsertAndEraseAtTheFront) {
    VTAudioDataEigen b = ramp(2, 2, 1.0);
    // The three new frames push the old ones back, putting 1 at index 3 and 2 at index 4. Erasing
    // four then leaves just the 2.
    b.insert_data(3, 0.5);
    ASSERT_EQ(b.get_sample(), 5u);
    for (size_t f = 0; f < 3; ++f) {
        EXPECT_EQ(b.at(0, f), 0.5);
        EXPECT_EQ(b.at(1, f), 0.5);
    }
    EXPECT_EQ(b.at(0, 3), 1.0);
    b.erase_data(4);
    ASSERT_EQ(b.get_sample(), 1u);
    EXPECT_EQ(b.at(0, 0), 2.0);
    // Erasing more than is held empties the block without failing, and the channel count stays.
    b.erase_data(9);
    EXPECT_EQ(b.get_sample(), 0u);
    EXPECT_EQ(b.get_ch(), 2u);
}

TEST(Block, MixAddsAndGrowsToTheLongerBlock) {
    VTAudioDataEigen b = ramp(2, 2, 1.0);
    // The two missing frames count as zeros: frame 1 is 2 + 2 = 4, and frame 3 is 0 + 4 = 4.
    b.mix(ramp(2, 4, 1.0));
    ASSERT_EQ(b.get_sample(), 4u);
    EXPECT_EQ(b.at(0, 1), 4.0);
    EXPECT_EQ(b.at(0, 3), 4.0);
    EXPECT_EQ(b.at(1, 3), -4.0);
    VTAudioDataEigen empty;
    b.mix(empty);
    EXPECT_EQ(b.get_sample(), 4u);
    EXPECT_EQ(b.at(0, 1), 4.0);

    VTAudioDataEigen longer = ramp(3, 4);
    // The shorter block adds only where it has data: frame 1 is 1 + 11 = 12, while frame 3 stays
    // 3.
    longer.mix(ramp(2, 2, 10.0));  // channel 2 untouched, later frames unchanged
    EXPECT_EQ(longer.at(0, 1), 12.0);
    EXPECT_EQ(longer.at(0, 3), 3.0);
    EXPECT_EQ(longer.at(2, 0), 1.0);
}

TEST(Block, ForeachVisitsWithinLimitsChannelByChannel) {
    VTAudioDataEigen b = ramp(2, 3);
    std::vector<std::pair<size_t, size_t>> seen;
    // The two limits are channels first, then frames. All frames of one channel are visited before
    // the next channel starts.
    b.foreach ([&seen](size_t c, size_t s, double&) { seen.emplace_back(c, s); }, VTAudioDataEigen::kNoLimit,
               2);
    const std::vector<std::pair<size_t, size_t>> expected = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    EXPECT_EQ(seen, expected);
    double sum = 0.0;
    const VTAudioDataEigen& cb = b;
    // Limited to one channel, the sum is 0 + 1 + 2 = 3.
    cb.foreach ([&sum](const double& v) { sum += v; }, 1, VTAudioDataEigen::kNoLimit);
    EXPECT_EQ(sum, 3.0);
    // Calling an empty std::function would throw, so foreach has to check for it first.
    b.foreach (std::function<void(double&)>{}, 2, 2);  // empty callable: nothing
    b.foreach ([](double& v) { v = 1.0; }, VTAudioDataEigen::kNoLimit, VTAudioDataEigen::kNoLimit);
    EXPECT_EQ(b.matrix().sum(), 6.0);
}

TEST(LockedBlock, KeepsChannelCountAndRunsUnderItsLock) {
    VTAudioDataMutex m;
    m.clear(1, 4);
    EXPECT_EQ(m.get_ch(), 1u);
    EXPECT_TRUE(m.set_ch(3));
    EXPECT_EQ(m.get_ch(), 3u);
    // copy takes over the source's channel count, here from three to two, unlike set_data, which
    // converts to the count already held.
    m.copy(ramp(2, 2));
    EXPECT_EQ(m.get_ch(), 2u);
    VTAudioDataEigen dst;
    dst.clear(1, 2);
    // Popping into a locked block updates its channel count too.
    VTAudioDataMutex into;
    into.clear(1, 2);
    m.pop_data(into);
    EXPECT_EQ(into.get_ch(), 1u);
    bool ran = false;
    m.lock([&ran] { ran = true; });
    EXPECT_TRUE(ran);
    // An empty callable is accepted and does nothing.
    m.lock({});
}

// A block handed over is taken whole only by an empty block of the same channels and the same room;
// otherwise it is pushed as a copy. Either way the frames arrive in order and nobody loses room.
TEST(LockedBlock, TakesTheStorageOfABlockOnlyWhenEmptyWithTheSameRoom) {
    struct Case {
        const char* name;
        size_t held;      // frames the locked block holds before
        size_t channels;  // of the block handed over
        bool same_room;
        bool taken;
    };
    const Case cases[] = {
        {"empty, same room", 0, 2, true, true},
        {"empty, other room", 0, 2, false, false},
        {"holding frames", 2, 2, true, false},
        {"other channels", 0, 1, true, false},
    };
    for (const Case& c : cases) {
        VTAudioDataMutex m;
        m.reserve(2, 64);
        m.push_data(ramp(2, c.held, 100.0));
        VTAudioDataEigen block = ramp(c.channels, 5);
        // Room is reserved for two channels even when the block is mono, so the "other channels"
        // case differs from the first in its channel count alone.
        block.reserve(2, c.same_room ? 64 : 32);
        const size_t room = m.capacity();
        const size_t block_room = block.capacity();
        // Noted after reserve, which may move the storage. Comparing this address later is how the
        // test tells a handover from a copy.
        const double* storage = block.matrix().data();
        m.take_data(block);
        EXPECT_EQ(m.get_sample(), c.held + 5) << c.name;
        EXPECT_EQ(m.get_ch(), 2u) << c.name;
        EXPECT_EQ(m.matrix().data() == storage, c.taken) << c.name;
        EXPECT_GE(m.capacity(), room) << c.name;
        // After a handover the block must have at least the room the locked block had, so it can
        // be refilled without losing capacity.
        EXPECT_GE(block.capacity(), c.taken ? room : block_room) << c.name;
        for (size_t f = 0; f < 5; ++f) {
            EXPECT_EQ(m.at(0, c.held + f), static_cast<double>(f)) << c.name << " frame " << f;
            // A mono block is spread over both channels, so channel 1 then holds f instead of -f.
            EXPECT_EQ(m.at(1, c.held + f), c.channels == 2 ? -static_cast<double>(f) : static_cast<double>(f))
                << c.name << " frame " << f;
        }
        if (c.held > 0) {
            EXPECT_EQ(m.at(0, 0), 100.0) << c.name;
        }
    }
}

// A block that asks for exactly what a locked block holds, with the same channels and room, gets its
// storage; any other ask is popped as a copy. Either way the frames leave in order.
TEST(LockedBlock, GivesItsStorageOnlyForAllItHoldsWithTheSameRoom) {
    struct Case {
        const char* name;
        size_t held;
        size_t asked;
        size_t channels;  // of the asking block
        bool same_room;
        bool traded;
    };
    const Case cases[] = {
        {"all, same room", 5, 5, 2, true, true},  {"fewer than held", 5, 3, 2, true, false},
        {"more than held", 5, 8, 2, true, false}, {"all, other room", 5, 5, 2, false, false},
        {"all, mono asks", 5, 5, 1, true, false}, {"nothing held", 0, 5, 2, true, false},
    };
    for (const Case& c : cases) {
        VTAudioDataMutex m;
        m.reserve(2, 64);
        m.push_data(ramp(2, c.held));
        const double* storage = nullptr;
        {
            // The matrix of a locked block is read under its lock; the braces release the guard
            // before m is used again.
            VTAudioDataEigen::Guard guard(m);
            storage = m.matrix().data();
        }
        const size_t room = m.capacity();
        VTAudioDataEigen block;
        block.reserve(2, c.same_room ? 64 : 32);
        // The shape is the request, as with pop_data, and is set after reserve so that the room is
        // already there.
        block.reshape(c.channels, c.asked);
        const size_t got = m.give_data(block);
        const size_t expected = std::min(c.held, c.asked);
        EXPECT_EQ(got, expected) << c.name;
        // The asking block ends up with the number of frames it received: asking for 8 with 5 held
        // leaves it at 5.
        EXPECT_EQ(block.get_sample(), expected) << c.name;
        EXPECT_EQ(m.get_sample(), c.held - expected) << c.name;
        EXPECT_EQ(block.matrix().data() == storage, c.traded) << c.name;
        EXPECT_GE(m.capacity(), room) << c.name;
        for (size_t f = 0; f < expected; ++f) {
            // When mono asks, each value is the mean of f and -f, which is 0.
            EXPECT_EQ(block.at(0, f), c.channels == 2 ? static_cast<double>(f) : 0.0) << c.name << " " << f;
        }
    }
}

// The frame count a locked block reports without its lock follows every operation that changes it.
TEST(LockedBlock, FrameCountFollowsEveryChange) {
    VTAudioDataMutex m;
    // Counts the matrix columns under the lock, as an independent value to compare with
    // get_sample.
    auto held = [&m] {
        VTAudioDataEigen::Guard guard(m);
        return static_cast<size_t>(m.matrix().cols());
    };
    struct Step {
        const char* name;
        std::function<void()> run;
    };
    VTAudioDataEigen out;
    // The steps run in this order on the same block, and each starts from what the one before
    // left; the first six lead from 5 frames through 12, 20, 9 and 13 to 10. Moving or removing a
    // step changes what later ones exercise.
    const Step steps[] = {
        {"clear", [&] { m.clear(2, 5); }},
        {"push", [&] { m.push_data(ramp(2, 7)); }},
        {"set_sample up", [&] { m.set_sample(20); }},
        {"set_sample down", [&] { m.set_sample(9); }},
        {"insert", [&] { m.insert_data(4, 0.0); }},
        {"erase", [&] { m.erase_data(3); }},
        {"pop",
         [&] {
             out.clear(2, 4);
             m.pop_data(out);
         }},
        {"mix longer", [&] { m.mix(ramp(2, 30)); }},
        {"copy", [&] { m.copy(ramp(1, 11)); }},
        {"set_data", [&] { m.set_data(ramp(1, 6)); }},
        {"set_ch", [&] { m.set_ch(2); }},
        {"pop into",
         [&] {
             VTAudioDataMutex src;
             src.push_data(ramp(2, 3));
             // Here m is the destination, so its count has to follow a change made through another
             // block's call.
             src.pop_data(m);
         }},
        {"pop all",
         [&] {
             // Asking for 100 frames exceeds what is held, so m is empty and the next step can
             // take over storage.
             out.clear(2, 100);
             m.pop_data(out);
         }},
        {"take into empty",
         [&] {
             VTAudioDataEigen block = ramp(2, 6);
             // Reserving half of m.capacity() for each of two channels aims at equal room, without
             // which the frames would be copied and the handover left untested.
             block.reserve(2, m.capacity() / 2);
             m.take_data(block);
         }},
        {"take appended",
         [&] {
             VTAudioDataEigen block = ramp(2, 3);
             m.take_data(block);
         }},
        {"give all",
         [&] {
             VTAudioDataEigen block;
             block.reserve(2, m.capacity() / 2);
             // The request has to equal the held count exactly, here 6 + 3 = 9, for the storage to
             // be given away.
             block.reshape(2, m.get_sample());
             m.give_data(block);
         }},
        {"take again",
         [&] {
             VTAudioDataEigen block = ramp(2, 4);
             m.take_data(block);
         }},
        {"pop all taken",
         [&] {
             out.clear(2, 100);
             m.pop_data(out);
         }},
    };
    for (const Step& step : steps) {
        step.run();
        // Checked after each step, so a failure names the operation that left the count behind.
        EXPECT_EQ(m.get_sample(), held()) << step.name;
    }
    EXPECT_EQ(m.get_sample(), 0u);
}

}  // namespace
}  // namespace VTAudio
