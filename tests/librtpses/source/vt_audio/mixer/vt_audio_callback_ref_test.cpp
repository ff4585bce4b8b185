// A callback reference runs the caller's own callable, whatever it captures, and is empty when made
// from nothing.

#include <vt_audio_callback_ref.h>

#include <gtest/gtest.h>

#include <array>

namespace {

using VTAudio::CallbackRef;

size_t run_twice(CallbackRef<size_t(size_t)> count, size_t value) {
    return count ? count(count(value)) : value;
}

TEST(VTAudioCallbackRef, RunsTheCallersCallableItselfWhateverItCaptures) {
    // A capture far larger than any inline room, and state the caller sees change.
    std::array<size_t, 64> table{};
    table[3] = 7;
    size_t calls = 0;
    auto lookup = [table, &calls](size_t at) {
        ++calls;
        return at < table.size() ? table[at] + at : 0;
    };
    EXPECT_EQ(run_twice(lookup, 3), 10u);  // 3 gives 10, and 10 gives 10 (table[10] is 0)
    EXPECT_EQ(calls, 2u);
    // A temporary lives for the call it is passed to.
    EXPECT_EQ(run_twice([](size_t v) { return v * 2; }, 5), 20u);
}

TEST(VTAudioCallbackRef, IsEmptyWhenMadeFromNothing) {
    EXPECT_EQ(run_twice(nullptr, 9), 9u);
    EXPECT_EQ(run_twice({}, 9), 9u);
    const CallbackRef<void()> empty;
    EXPECT_FALSE(empty);
    int hits = 0;
    auto hit = [&hits] { ++hits; };
    const CallbackRef<void()> set(hit);
    ASSERT_TRUE(set);
    const CallbackRef<void()> copy = set;  // a copy refers to the same callable
    copy();
    set();
    EXPECT_EQ(hits, 2);
}

}  // namespace
