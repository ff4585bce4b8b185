/*
 * Runs the mixer, and the manager that owns a capture and a render mixer, on nodes held in memory.
 * Frames pushed into input nodes pass through the input's chain, the volumes of each route, the
 * sum and the output's chain during one do_process(channels, frames) call, and drain then reads
 * the output nodes. A cycle consumes what the input nodes hold, so a test that runs several cycles
 * must push again before each one. The volumes defined here count their runs, which tells a
 * skipped step from one that merely had no audible effect.
 */
#include "vt_audio_manager.h"
#include "vt_audio_mixer.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace VTAudio {
namespace {

// Multiplies by a constant and counts its runs.
class Gain final : public IVTAudioVolume {
public:
    explicit Gain(double g) : gain(g) {}
    void do_process(VTAudioDataEigen& data) override {
        ++runs;
        data.mutable_matrix() *= gain;
    }
    bool set_param(const std::unordered_map<std::string, double>&) override { return false; }
    double gain;
    int runs = 0;
};

// Empties the block, closing a route.
class Emptier final : public IVTAudioVolume {
public:
    // The channel count is kept and the frame count drops to zero, which the mixer must take as no
    // contribution from this route.
    void do_process(VTAudioDataEigen& data) override { data.clear(data.get_ch(), 0); }
    bool set_param(const std::unordered_map<std::string, double>&) override { return false; }
};

// Adds a constant, which does not commute with a gain, so a result reveals the order in which a
// chain ran.
class AddOne final : public IVTAudioEffect {
public:
    void do_process(VTAudioDataEigen& data) override { data.mutable_matrix().array() += 1.0; }
};

// A node that records the rates it is told.
class RateNode final : public IVTAudioIO {
public:
    void set_mixer_samplerate(unsigned int rate) override {
        // The rate is noted and then passed on to the base class, because get_mixer_samplerate
        // must still report it.
        told.push_back(rate);
        IVTAudioIO::set_mixer_samplerate(rate);
    }
    std::vector<unsigned int> told;
};

// The frames are queued once: the first cycle that reads the node uses them up, and a later one
// finds it idle unless more is pushed.
std::shared_ptr<IVTAudioIO> node_holding(double value, size_t frames, size_t ch = 2) {
    auto node = std::make_shared<IVTAudioIO>();
    VTAudioDataEigen block;
    block.clear(ch, frames);
    block.mutable_matrix().setConstant(value);
    node->push_data(block);
    return node;
}

// Takes out everything the node holds. The block is given the node's own channel and frame counts
// beforehand, so a frame count checked on the result is the count the mixer delivered.
VTAudioDataEigen drain(const std::shared_ptr<IVTAudioIO>& node) {
    VTAudioDataEigen out;
    out.clear(node->get_ch(), node->get_sample());
    node->pop_data(out);
    return out;
}

TEST(Mixer, EveryInputReachesEveryOutputThroughItsRoute) {
    VTAudioMixer mixer(3, 2);
    std::vector<std::shared_ptr<IVTAudioIO>> outs = {std::make_shared<IVTAudioIO>(),
                                                     std::make_shared<IVTAudioIO>()};
    for (size_t i = 0; i < 3; ++i) {
        // add_input returns the slot it filled, and an empty mixer fills them from 0 upward.
        ASSERT_EQ(mixer.add_input(node_holding(static_cast<double>(i + 1), 8)), static_cast<long>(i));
    }
    ASSERT_TRUE(mixer.set_output(0, outs[0]));
    ASSERT_TRUE(mixer.set_output(1, outs[1]));
    // Rows are inputs and columns are outputs. With inputs of 1, 2 and 3, output 0 gets 0.5 + 4 +
    // 0.75 = 5.25 and output 1 gets 1 + 0 + 9 = 10, so swapped indexes would show.
    const double gains[3][2] = {{0.5, 1.0}, {2.0, 0.0}, {0.25, 3.0}};
    for (size_t i = 0; i < 3; ++i) {
        for (size_t o = 0; o < 2; ++o) {
            ASSERT_TRUE(mixer.add_matrix_volume(i, o, std::make_shared<Gain>(gains[i][o])));
        }
    }
    mixer.do_process(2, 8);
    for (size_t o = 0; o < 2; ++o) {
        double expected = 0.0;
        for (size_t i = 0; i < 3; ++i) {
            expected += static_cast<double>(i + 1) * gains[i][o];
        }
        const VTAudioDataEigen got = drain(outs[o]);
        ASSERT_EQ(got.get_sample(), 8u);
        EXPECT_DOUBLE_EQ(got.at(0, 7), expected) << o;
        EXPECT_DOUBLE_EQ(got.at(1, 0), expected) << o;
    }
}

TEST(Mixer, ShortInputIsSilenceAtTheEndAndAnEmptiedRouteAddsNothing) {
    VTAudioMixer mixer(2, 2);
    // Three frames where the cycle asks for eight; the missing five must count as zeros.
    mixer.add_input(node_holding(1.0, 3));
    mixer.add_input(node_holding(10.0, 8));
    auto out0 = std::make_shared<IVTAudioIO>();
    auto out1 = std::make_shared<IVTAudioIO>();
    mixer.add_output(out0);
    mixer.add_output(out1);
    // Closes just the route from input 1 to output 1. Output 0 must still receive input 1, so
    // emptying a route's block may not touch the data the other output uses.
    mixer.add_matrix_volume(1, 1, std::make_shared<Emptier>());
    mixer.do_process(2, 8);
    const VTAudioDataEigen a = drain(out0);
    const VTAudioDataEigen b = drain(out1);
    ASSERT_EQ(a.get_sample(), 8u);
    ASSERT_EQ(b.get_sample(), 8u);
    // Frame 2 is the last one both inputs have, 1 + 10 = 11; from frame 3 on the long input stands
    // alone.
    EXPECT_EQ(a.at(0, 2), 11.0);
    EXPECT_EQ(a.at(0, 3), 10.0);
    EXPECT_EQ(b.at(0, 2), 1.0);
    EXPECT_EQ(b.at(0, 3), 0.0);
}

TEST(Mixer, EachCycleStartsFromSilenceWhateverTheLastOneSummed) {
    // The first block of a cycle is taken into the sum as it stands; nothing of an earlier cycle may
    // stay behind when a cycle brings only silence, nothing, or a shorter block first.
    struct Cycle {
        std::vector<std::pair<double, size_t>> inputs;  // value and frames for inputs 0 and 1; 0 frames: idle
        std::vector<double> expected;                   // the output's left channel
    };
    // The order matters: each quiet or short cycle follows one that left other values in the sums.
    // The 7.0 block of two frames, for example, comes after a cycle of 5.0, which would show in
    // frames 2 and 3 if it were left behind.
    const std::vector<Cycle> cycles = {
        {{{1.0, 4}, {2.0, 4}}, {3.0, 3.0, 3.0, 3.0}},
        {{{0.0, 4}, {0.0, 0}}, {0.0, 0.0, 0.0, 0.0}},  // silence and an idle node
        {{{5.0, 4}, {0.0, 0}}, {5.0, 5.0, 5.0, 5.0}},
        {{{0.0, 0}, {7.0, 2}}, {7.0, 7.0, 0.0, 0.0}},  // a short block first
        {{{0.0, 0}, {0.0, 0}}, {0.0, 0.0, 0.0, 0.0}},  // nothing at all
        {{{1.0, 4}, {-1.0, 4}}, {0.0, 0.0, 0.0, 0.0}},
    };
    std::vector<std::shared_ptr<IVTAudioIO>> ins = {std::make_shared<IVTAudioIO>(),
                                                    std::make_shared<IVTAudioIO>()};
    auto out = std::make_shared<IVTAudioIO>();
    // One mixer and one set of nodes serve all the cycles, since a fresh mixer would have no
    // earlier sum to leak.
    VTAudioMixer mixer(2, 1);
    mixer.add_input(ins[0]);
    mixer.add_input(ins[1]);
    mixer.add_output(out);
    for (size_t n = 0; n < cycles.size(); ++n) {
        for (size_t i = 0; i < 2; ++i) {
            const auto [value, frames] = cycles[n].inputs[i];
            // An idle input pushes no frames at all, which is a different case from pushing zeros.
            if (frames != 0) {
                VTAudioDataEigen block;
                block.clear(2, frames);
                block.mutable_matrix().setConstant(value);
                ins[i]->push_data(block);
            }
        }
        mixer.do_process(2, 4);
        // Draining also empties the output node, so the count below covers this cycle alone.
        const VTAudioDataEigen got = drain(out);
        ASSERT_EQ(got.get_sample(), 4u) << "cycle " << n;
        for (size_t f = 0; f < 4; ++f) {
            EXPECT_EQ(got.at(0, f), cycles[n].expected[f]) << "cycle " << n << ", frame " << f;
            EXPECT_EQ(got.at(1, f), cycles[n].expected[f]) << "cycle " << n << ", frame " << f;
        }
    }
}

TEST(Mixer, ABlockSilentButForOneSampleStillReachesTheMix) {
    // Silent inputs are left out of the sums; the test for silence looks at runs of samples at once, so
    // the one sound sample sits at the start, the end and the edges of those runs and in the tail after
    // them, among zeros of both signs.
    constexpr size_t kFrames = 37;  // 74 samples: four runs of sixteen and a tail of ten
    const double kSmallest = std::numeric_limits<double>::denorm_min();
    const double kNan = std::numeric_limits<double>::quiet_NaN();
    for (const size_t at :
         {size_t{0}, size_t{15}, size_t{16}, size_t{47}, size_t{63}, size_t{64}, size_t{73}}) {
        // The smallest denormal rules out a silence threshold or flushing to zero, and NaN must
        // count as sound although comparisons such as value > 0 are false for it.
        for (const double value : {-1e-3, kSmallest, kNan}) {
            SCOPED_TRACE("sample " + std::to_string(at) + " = " + std::to_string(value));
            VTAudioDataEigen block;
            block.clear(2, kFrames);
            for (size_t i = 0; i < 2 * kFrames; ++i) {
                // -0.0 and 0.0 compare equal but differ in their sign bit, so the background mixes
                // both.
                block.mutable_matrix().data()[i] = i % 2 == 0 ? -0.0 : 0.0;
            }
            block.mutable_matrix().data()[at] = value;
            auto in = std::make_shared<IVTAudioIO>();
            in->push_data(block);
            auto out = std::make_shared<IVTAudioIO>();
            VTAudioMixer mixer(1, 1);
            mixer.add_input(in);
            mixer.add_output(out);
            mixer.do_process(2, kFrames);
            const VTAudioDataEigen got = drain(out);
            ASSERT_EQ(got.get_sample(), kFrames);
            const double heard = got.matrix().data()[at];
            // NaN is unequal even to itself, so it needs its own check.
            if (std::isnan(value)) {
                EXPECT_TRUE(std::isnan(heard));
            } else {
                EXPECT_EQ(heard, value);
            }
        }
    }
}

TEST(Mixer, OutputZeroWorksInPlaceAfterTheOthersCopied) {
    VTAudioMixer mixer(1, 3);
    mixer.add_input(node_holding(1.0, 4));
    auto out0 = std::make_shared<IVTAudioIO>();
    auto out2 = std::make_shared<IVTAudioIO>();
    mixer.set_output(0, out0);
    mixer.set_output(2, out2);  // slot 1 stays empty
    // Its gain of 100 would be plain in the result, and its run count shows whether the route was
    // worked on at all.
    auto unused = std::make_shared<Gain>(100.0);
    mixer.add_matrix_volume(0, 1, unused);
    // If output 0 applied its gain to the shared input block before output 2 had taken its copy,
    // output 2 would read 5.0 instead of 1.0.
    mixer.add_matrix_volume(0, 0, std::make_shared<Gain>(5.0));
    mixer.do_process(2, 4);
    EXPECT_EQ(drain(out0).at(0, 0), 5.0);
    EXPECT_EQ(drain(out2).at(0, 0), 1.0);
    EXPECT_EQ(unused->runs, 0);  // an empty output slot costs no route work
}

TEST(Mixer, AnOutputThatIsNotWantedIsLeftOutUntilWantedAgain) {
    VTAudioMixer mixer(1, 3);
    auto in = std::make_shared<IVTAudioIO>();
    mixer.set_input(0, in);
    std::vector<std::shared_ptr<IVTAudioIO>> outs;
    std::vector<std::shared_ptr<Gain>> route_gains;
    std::vector<std::shared_ptr<Gain>> output_gains;
    // Each output has a gain of 2 on its route and 3 on its own chain, so an input of 1.0 comes
    // out as 6.0. Separate Gain objects let the runs be counted per output and per stage.
    for (size_t o = 0; o < 3; ++o) {
        outs.push_back(std::make_shared<IVTAudioIO>());
        mixer.set_output(o, outs[o]);
        route_gains.push_back(std::make_shared<Gain>(2.0));
        mixer.add_matrix_volume(0, o, route_gains[o]);
        output_gains.push_back(std::make_shared<Gain>(3.0));
        mixer.add_output_volume(o, output_gains[o]);
    }
    mixer.set_output_wanted(1, false);
    mixer.set_output_wanted(7, false);  // out of range: nothing
    // One cycle: four stereo frames of a constant go in and the mixer runs once.
    auto run = [&](double value) {
        VTAudioDataEigen block;
        block.clear(2, 4);
        block.mutable_matrix().setConstant(value);
        in->push_data(block);
        mixer.do_process(2, 4);
    };
    run(1.0);
    EXPECT_EQ(outs[1]->get_sample(), 0u);
    // Both counters must stay at zero: the output is skipped before its route and its chain, not
    // merely silenced at the end.
    EXPECT_EQ(route_gains[1]->runs, 0);
    EXPECT_EQ(output_gains[1]->runs, 0);
    // The others, output 0 working in place included, are as if output 1 were wanted.
    EXPECT_EQ(drain(outs[0]).at(1, 3), 6.0);
    EXPECT_EQ(drain(outs[2]).at(0, 0), 6.0);
    // Wanted again, it gets the next run's mix only: nothing of the runs it missed.
    mixer.set_output_wanted(1, true);
    run(0.5);
    const VTAudioDataEigen back = drain(outs[1]);
    // Four frames, not eight, and 0.5 * 2 * 3 = 3.0: the cycle it sat out was not queued for it.
    ASSERT_EQ(back.get_sample(), 4u);
    EXPECT_EQ(back.at(0, 0), 3.0);
    EXPECT_EQ(route_gains[1]->runs, 1);
}

TEST(Mixer, InputAndOutputChainsRunInListOrder) {
    VTAudioMixer mixer(1, 1);
    mixer.add_input(node_holding(1.0, 2));
    auto out = std::make_shared<IVTAudioIO>();
    mixer.add_output(out);
    // The same object goes into the input list and the output list, so its counter must reach 2 in
    // one cycle.
    auto shared = std::make_shared<Gain>(2.0);
    ASSERT_TRUE(mixer.add_input_volume(0, shared));
    ASSERT_TRUE(mixer.add_input_effect(0, std::make_shared<AddOne>()));
    ASSERT_TRUE(mixer.add_output_volume(0, shared));  // one object in two lists runs twice
    ASSERT_TRUE(mixer.add_output_effect(0, std::make_shared<AddOne>()));
    mixer.do_process(2, 2);
    // Gain before addition at both ends gives 7. Adding first at both ends would give ((1 + 1) * 2
    // + 1) * 2 = 10.
    EXPECT_EQ(drain(out).at(1, 1), (1.0 * 2.0 + 1.0) * 2.0 + 1.0);
    EXPECT_EQ(shared->runs, 2);
}

TEST(Mixer, SlotsAndListsRefuseBadArguments) {
    VTAudioMixer mixer(2, 1);
    auto a = std::make_shared<IVTAudioIO>();
    auto b = std::make_shared<IVTAudioIO>();
    EXPECT_EQ(mixer.add_input(nullptr), -1);
    // Filling slot 1 first leaves a gap at slot 0, which add_input then takes. After that no slot
    // is free and the next add returns -1.
    EXPECT_TRUE(mixer.set_input(1, a));
    EXPECT_FALSE(mixer.set_input(1, b));  // never replaced
    EXPECT_FALSE(mixer.set_input(2, b));
    EXPECT_FALSE(mixer.set_input(0, nullptr));
    EXPECT_EQ(mixer.add_input(b), 0);
    EXPECT_EQ(mixer.add_input(b), -1);
    mixer.delete_input(1);
    // An index out of range is ignored.
    mixer.delete_input(7);
    EXPECT_FALSE(mixer.at_input(1));
    EXPECT_EQ(mixer.at_input(0), b);
    // A mixer without slots is allowed: adding to it fails and processing it does nothing.
    VTAudioMixer none(0, 0);
    EXPECT_EQ(none.add_input(a), -1);
    none.do_process(2, 16);

    auto g = std::make_shared<Gain>(1.0);
    EXPECT_FALSE(mixer.add_input_volume(2, g));
    // The mixer has two inputs and one output, so output index 1 is already out of range.
    EXPECT_FALSE(mixer.add_matrix_volume(0, 1, g));
    EXPECT_FALSE(mixer.add_output_volume(0, nullptr));
    EXPECT_FALSE(mixer.add_output_effect(1, std::make_shared<AddOne>()));
}

TEST(Mixer, DeleteRemovesTheFirstMatchingEntryOnly) {
    VTAudioMixer mixer(1, 1);
    mixer.add_input(node_holding(1.0, 1));
    auto out = std::make_shared<IVTAudioIO>();
    mixer.add_output(out);
    auto twice = std::make_shared<Gain>(3.0);
    auto other = std::make_shared<Gain>(5.0);
    mixer.add_matrix_volume(0, 0, twice);
    mixer.add_matrix_volume(0, 0, other);
    mixer.add_matrix_volume(0, 0, twice);
    mixer.delete_matrix_volume(0, 0, twice);
    // Entries are matched by object, not by value: another Gain with the same factor removes
    // nothing.
    mixer.delete_matrix_volume(0, 0, std::make_shared<Gain>(3.0));  // no match
    mixer.delete_matrix_volume(4, 0, other);                        // bad index
    mixer.do_process(1, 1);
    // The full list would give 3 * 5 * 3 = 45; with one entry of 3 removed, 15 is left.
    EXPECT_EQ(drain(out).at(0, 0), 15.0);
    EXPECT_EQ(twice->runs, 1);
}

TEST(Manager, InitializeAcceptsOneToSixtyThreeOnce) {
    VTAudioManager manager;
    // Before a successful initialize there are no mixers to run, so processing reports failure.
    EXPECT_FALSE(manager.do_capture_process(64));
    EXPECT_FALSE(manager.do_render_process(64));
    // The counts are given as render inputs, render outputs, capture inputs, capture outputs. One
    // count outside 1 to 63 refuses the whole call, and the manager stays uninitialised with its
    // parameters at zero, so a later valid call can still succeed.
    EXPECT_FALSE(manager.initialize({0, 16, 14, 12}));
    EXPECT_FALSE(manager.initialize({19, 64, 14, 12}));
    EXPECT_FALSE(manager.add_cap_mixer_input_volume(0, std::make_shared<Gain>(1.0)));
    EXPECT_EQ(manager.get_parameter().ren_input_num, 0u);
    ASSERT_TRUE(manager.initialize({19, 16, 14, 12}));
    EXPECT_FALSE(manager.initialize({1, 1, 1, 1}));
    EXPECT_EQ(manager.get_ren_mixer()->get_input_num(), 19u);
    EXPECT_EQ(manager.get_ren_mixer()->get_output_num(), 16u);
    EXPECT_EQ(manager.get_cap_mixer()->get_input_num(), 14u);
    EXPECT_EQ(manager.get_cap_mixer()->get_output_num(), 12u);
    EXPECT_EQ(manager.get_cap_mixer()->get_name(), "cap");
    EXPECT_EQ(manager.get_ren_mixer()->get_name(), "ren");
    // Processing succeeds even though no node is attached to any slot.
    EXPECT_TRUE(manager.do_capture_process(64));
    EXPECT_TRUE(manager.initialize({63, 63, 63, 63}) == false);
    // A new manager is needed to try the upper limit, because the first one refuses any second
    // initialize, valid counts or not.
    VTAudioManager edge;
    EXPECT_TRUE(edge.initialize({63, 63, 63, 63}));
}

TEST(Manager, RateReachesEveryAttachedNodeInSlotOrder) {
    VTAudioManager manager;
    manager.set_samplerate(44100);  // before initialize only the rate is kept
    ASSERT_TRUE(manager.initialize({2, 2, 2, 2}));
    auto a = std::make_shared<RateNode>();
    auto b = std::make_shared<RateNode>();
    ASSERT_TRUE(manager.set_capture_device(0, a));
    // Attaching a node tells it the current rate, here the one set before initialize.
    EXPECT_EQ(a->get_mixer_samplerate(), 44100u);
    ASSERT_TRUE(manager.set_cap_mixer_output(1, b));
    ASSERT_TRUE(manager.set_ren_mixer_input(0, b));  // one node in two slots
    ASSERT_TRUE(manager.set_render_device(1, a));
    // Slot 1 already holds a, and an occupied slot is not overwritten.
    EXPECT_FALSE(manager.set_render_device(1, b));
    EXPECT_FALSE(manager.set_ren_mixer_output(0, nullptr));
    // Attaching has already told both nodes a rate; clearing the records leaves just what
    // set_samplerate sends from here on.
    a->told.clear();
    b->told.clear();
    manager.set_samplerate(44100);
    // Setting the rate already in force notifies nobody.
    EXPECT_TRUE(a->told.empty());
    manager.set_samplerate(48000);
    // Each node sits in two slots, one in each mixer, and is told once per slot, so 48000 appears
    // twice.
    EXPECT_EQ(a->told, (std::vector<unsigned int>{48000, 48000}));
    EXPECT_EQ(b->told, (std::vector<unsigned int>{48000, 48000}));
    EXPECT_TRUE(manager.delete_capture_device(0));
    EXPECT_TRUE(manager.delete_render_device(1));
    manager.delete_cap_mixer_output(1);
    manager.delete_ren_mixer_input(0);
    // A capture device is an input of the capture mixer, so deleting device 0 must leave that
    // mixer's input slot 0 empty.
    EXPECT_FALSE(manager.get_cap_mixer()->at_input(0));
    EXPECT_FALSE(manager.get_ren_mixer()->at_input(0));
}

TEST(Manager, TwoWorkspacesMixIndependently) {
    VTAudioManager first;
    VTAudioManager second;
    ASSERT_TRUE(first.initialize({1, 1, 1, 1}));
    ASSERT_TRUE(second.initialize({1, 1, 1, 1}));
    auto out1 = std::make_shared<IVTAudioIO>();
    auto out2 = std::make_shared<IVTAudioIO>();
    first.set_capture_device(0, node_holding(1.0, 4));
    first.set_cap_mixer_output(0, out1);
    second.set_capture_device(0, node_holding(2.0, 4));
    second.set_cap_mixer_output(0, out2);
    // The gain belongs to the second manager alone; if any state were shared, the first one's 1.0
    // would change too.
    ASSERT_TRUE(second.add_cap_mixer_matrix_volume(0, 0, std::make_shared<Gain>(3.0)));
    // The channel count is set per manager, and the second keeps its two channels.
    first.set_ch(1);
    ASSERT_TRUE(first.do_capture_process(4));
    ASSERT_TRUE(second.do_capture_process(4));
    const VTAudioDataEigen a = drain(out1);
    const VTAudioDataEigen b = drain(out2);
    // The first mixes mono, which the stereo output node spreads to both channels.
    EXPECT_EQ(first.get_ch(), 1u);
    EXPECT_EQ(second.get_ch(), 2u);
    EXPECT_EQ(a.at(0, 3), 1.0);
    EXPECT_EQ(a.at(1, 3), 1.0);
    // 2.0 from the second manager's input times its route gain of 3.
    EXPECT_EQ(b.at(1, 3), 6.0);
}

TEST(Manager, VolumeAndEffectListsOfBothMixers) {
    VTAudioManager manager;
    ASSERT_TRUE(manager.initialize({1, 1, 1, 1}));
    auto in = node_holding(1.0, 2);
    auto out = std::make_shared<IVTAudioIO>();
    manager.set_ren_mixer_input(0, in);
    manager.set_render_device(0, out);
    auto g = std::make_shared<Gain>(4.0);
    // One effect object is put into both the input and the output list, so removing it from one
    // must leave the other entry working.
    std::shared_ptr<IVTAudioEffect> e = std::make_shared<AddOne>();
    EXPECT_TRUE(manager.add_ren_mixer_input_volume(0, g));
    EXPECT_TRUE(manager.add_ren_mixer_output_effect(0, e));
    EXPECT_FALSE(manager.add_ren_mixer_output_effect(1, e));
    EXPECT_FALSE(manager.add_ren_mixer_matrix_volume(0, 0, nullptr));
    EXPECT_TRUE(manager.add_ren_mixer_input_effect(0, e));
    // Removed again before the run: the result is 1 * 4 + 1 = 5, and an entry left behind would
    // make it 6.
    manager.delete_ren_mixer_input_effect(0, e);
    ASSERT_TRUE(manager.do_render_process(2));
    EXPECT_EQ(drain(out).at(0, 1), 5.0);
    manager.delete_ren_mixer_input_volume(0, g);
    manager.delete_ren_mixer_output_effect(0, e);
    // The first run used up the two frames, so the input is refilled. With the volume and the
    // effect gone from their lists, 1.0 must come through unchanged.
    in->push_data(drain(node_holding(1.0, 2)));
    ASSERT_TRUE(manager.do_render_process(2));
    EXPECT_EQ(drain(out).at(0, 1), 1.0);
}

}  // namespace
}  // namespace VTAudio
