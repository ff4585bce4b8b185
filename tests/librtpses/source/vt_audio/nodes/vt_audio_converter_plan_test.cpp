// Rate converters made before a change and put in place by it: the change builds each converter it
// touches once, for the formats it ends with, takes a prepared one of that key, builds what was not
// foreseen, and the converters it replaces live until the plan ends.

#include <vt_audio_converter_plan.h>
#include <vt_audio_nodes.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

using VTAudio::ConverterKey;
using VTAudio::NodeConverter;
using VTAudio::VTAudioConverterPlan;
using VTAudio::VTAudioSRC;

NodeConverter converter_at(unsigned int from_rate, unsigned int to_rate) {
    NodeConverter converter;
    converter.format_changed(2, VTAudio::INT16);
    converter.rebuild(from_rate, to_rate);
    return converter;
}

TEST(VTAudioConverterPlan, AChangeTakesThePreparedConverterForItsLastFormatsAndKeepsTheOldOne) {
    NodeConverter converter = converter_at(44100, 48000);
    const std::weak_ptr<VTAudioSRC> old = converter.src;
    const ConverterKey wanted{32000, 48000, VTAudio::INT16, 2};
    std::weak_ptr<VTAudioSRC> placed;
    {
        VTAudioConverterPlan plan;
        plan.prepare(wanted);
        plan.prepare(ConverterKey{48000, 48000, VTAudio::INT16, 2});  // equal rates need none
        ASSERT_EQ(plan.prepared(), 1u);
        plan.adopt([&converter] {
            // Touched twice: only the formats it ends with are built.
            converter.rebuild(22050, 48000);
            converter.rebuild(32000, 48000);
            EXPECT_TRUE(converter.deferred);
        });
        EXPECT_FALSE(converter.deferred);
        EXPECT_EQ(plan.prepared(), 0u) << "the prepared converter was not taken";
        EXPECT_TRUE(converter.built_for(wanted));
        EXPECT_NE(converter.src->get_block_sample(), 0u) << "the taken converter was not made ready";
        placed = converter.src;
        EXPECT_FALSE(old.expired()) << "the replaced converter was freed inside the change";
    }
    EXPECT_TRUE(old.expired()) << "the replaced converter outlived its plan";
    EXPECT_FALSE(placed.expired());
}

TEST(VTAudioConverterPlan, WhatThePlanDidNotForeseeIsBuiltAsWithoutOne) {
    NodeConverter converter = converter_at(44100, 48000);
    VTAudioConverterPlan plan;
    plan.prepare(ConverterKey{44100, 32000, VTAudio::INT16, 2});
    plan.adopt([&converter] { converter.rebuild(22050, 48000); });
    EXPECT_TRUE(converter.built_for(ConverterKey{22050, 48000, VTAudio::INT16, 2}));
    EXPECT_EQ(plan.prepared(), 1u);
    // Equal rates leave no converter.
    plan.adopt([&converter] { converter.rebuild(48000, 48000); });
    EXPECT_FALSE(converter.src);
    EXPECT_TRUE(converter.built_for(ConverterKey{48000, 48000, VTAudio::INT16, 2}));
}

TEST(VTAudioConverterPlan, AChangeThatFailsLeavesTheConverterAsItWasAndFreeToRebuild) {
    NodeConverter converter = converter_at(44100, 48000);
    const ConverterKey before{44100, 48000, VTAudio::INT16, 2};
    VTAudioConverterPlan plan;
    EXPECT_THROW(plan.adopt([&converter] {
        converter.rebuild(22050, 48000);
        throw std::runtime_error("the change failed");
    }),
                 std::runtime_error);
    EXPECT_FALSE(converter.deferred);
    EXPECT_TRUE(converter.built_for(before));
    // No plan now: built at once.
    converter.rebuild(32000, 48000);
    EXPECT_TRUE(converter.built_for(ConverterKey{32000, 48000, VTAudio::INT16, 2}));
}

}  // namespace
