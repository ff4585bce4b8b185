// A storage plan: its dry run notes what reserves would grow to and grows nothing, and its adopting run
// hands blocks spares that keep their frames; what the plan did not foresee grows as without one.

#include <vt_audio_data_eigen.h>
#include <vt_audio_storage_plan.h>

#include <gtest/gtest.h>

namespace {

using VTAudio::VTAudioDataEigen;
using VTAudio::VTAudioStoragePlan;

// A stereo block of `frames` frames, each sample numbered so a lost or moved one shows.
VTAudioDataEigen numbered(size_t frames) {
    VTAudioDataEigen block(2, frames);
    for (size_t f = 0; f < frames; ++f) {
        block.at(0, f) = static_cast<double>(f);
        block.at(1, f) = -static_cast<double>(f);
    }
    return block;
}

void expect_numbered(const VTAudioDataEigen& block, size_t frames) {
    ASSERT_EQ(block.get_sample(), frames);
    for (size_t f = 0; f < frames; ++f) {
        ASSERT_EQ(block.at(0, f), static_cast<double>(f)) << "frame " << f;
        ASSERT_EQ(block.at(1, f), -static_cast<double>(f)) << "frame " << f;
    }
}

TEST(VTAudioStoragePlan, TheDryRunNotesReservesAndGrowsNothing) {
    VTAudioDataEigen a = numbered(10);
    VTAudioDataEigen b = numbered(10);
    const size_t capacity = a.capacity();
    VTAudioStoragePlan plan;
    plan.count([&] {
        a.reserve(2, 1000);
        b.reserve(2, 5);  // fits already: nothing to note
    });
    EXPECT_EQ(plan.noted(), 1u);
    EXPECT_EQ(a.capacity(), capacity);
    expect_numbered(a, 10);
}

TEST(VTAudioStoragePlan, AGrowthOtherThanAReserveIsMadeEvenInTheDryRun) {
    // Code that writes after growing must find the room: only a reserve is left to the plan.
    VTAudioDataEigen a = numbered(10);
    VTAudioStoragePlan plan;
    plan.count([&] { a.set_sample(500); });
    EXPECT_EQ(plan.noted(), 0u);
    EXPECT_GE(a.capacity(), 1000u);
    EXPECT_EQ(a.at(1, 9), -9.0);
    EXPECT_EQ(a.at(0, 499), 0.0);
}

TEST(VTAudioStoragePlan, AdoptedSparesKeepTheFramesAndAreUsedOnce) {
    VTAudioDataEigen a = numbered(10);
    VTAudioDataEigen b = numbered(7);
    VTAudioStoragePlan plan;
    plan.count([&] {
        a.reserve(2, 1000);
        b.reserve(2, 3000);
    });
    ASSERT_EQ(plan.noted(), 2u);
    plan.make_spares();
    EXPECT_EQ(plan.spares(), 2u);
    plan.adopt([&] {
        a.reserve(2, 1000);
        b.reserve(2, 3000);
    });
    EXPECT_EQ(plan.spares(), 0u);
    // Each took the spare made for it: the smaller for the smaller block.
    EXPECT_EQ(a.capacity(), 2000u);
    EXPECT_EQ(b.capacity(), 6000u);
    expect_numbered(a, 10);
    expect_numbered(b, 7);
    // The room beyond the frames is zero, as a grown block's is.
    a.set_sample(1000);
    EXPECT_EQ(a.at(0, 999), 0.0);
    EXPECT_EQ(a.at(1, 10), 0.0);
}

TEST(VTAudioStoragePlan, WhatThePlanDidNotForeseeGrowsAsWithoutOne) {
    VTAudioDataEigen a = numbered(10);
    VTAudioStoragePlan plan;
    plan.count([&] { a.reserve(2, 100); });
    plan.make_spares();
    plan.adopt([&] { a.reserve(2, 5000); });  // larger than any spare
    EXPECT_EQ(plan.spares(), 1u);
    EXPECT_GE(a.capacity(), 10000u);
    expect_numbered(a, 10);
    // Outside the plan's runs a reserve neither notes nor takes anything.
    VTAudioDataEigen b = numbered(3);
    b.reserve(2, 150);
    EXPECT_EQ(plan.noted(), 0u);
    EXPECT_EQ(plan.spares(), 1u);
    expect_numbered(b, 3);
}

}  // namespace
