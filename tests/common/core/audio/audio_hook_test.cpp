// Audio hooks: the hook times its receiver; the dummy mixer hands out ids and keeps nothing; the
// services' hanger never keeps the mixer alive.

#include <AudioHanger.h>
#include <AudioHook.h>
#include <ServiceAudioHanger.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

using namespace VELTRANO;

/** 8-4-4-4-12 upper-case hexadecimal digits. */
bool isUpperCaseUuid(const std::string& text) {
    if (text.size() != 36) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

/** A receiver that takes at least `ms` milliseconds. */
AudioHookReceiver busyFor(int ms) {
    return [ms](const std::shared_ptr<DummyAudioData>&) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
        }
        return AudioHookResult::passed;
    };
}

TEST(AudioHook, KeepsTheLastTenDurationsOldestFirst) {
    AudioHook hook("hook-1", nullptr);
    EXPECT_EQ(hook.getId(), "hook-1");
    auto data = std::make_shared<DummyAudioData>();
    // Call i takes at least 4 * i ms: the first call (0 ms) must be the one dropped, and the rest stay in
    // the order they ran. Only lower bounds are checked, so a slow machine cannot fail it.
    for (int i = 0; i <= 10; ++i) {
        hook.updateReceiver(busyFor(4 * i));
        hook.act(data);
    }
    const auto& history = hook.callHistory();
    ASSERT_EQ(history.size(), 10u);
    for (size_t k = 0; k < history.size(); ++k) {
        EXPECT_GE(history[k], 4.0 * static_cast<double>(k + 1)) << k;
        EXPECT_EQ(history[k], static_cast<double>(static_cast<int64_t>(history[k]))) << "whole milliseconds";
    }
}

TEST(AudioHook, EmptyReceiverIsSkippedButTimed) {
    AudioHook hook("h", nullptr);
    hook.act(nullptr);
    ASSERT_EQ(hook.callHistory().size(), 1u);
    EXPECT_GE(hook.callHistory().front(), 0.0);
    int calls = 0;
    hook.updateReceiver([&calls](const std::shared_ptr<DummyAudioData>& data) {
        ++calls;
        EXPECT_EQ(data->channels, 2u);
        return AudioHookResult::changed;
    });
    auto data = std::make_shared<DummyAudioData>();
    data->channels = 2;
    hook.act(data);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(hook.getReceiver());
}

TEST(DummyMixer, HandsOutUpperCaseUuidsAndKeepsNothing) {
    auto mixer = std::make_shared<DummyMixer>();
    ServiceAudioHanger hanger;
    hanger.initialize(mixer);
    const std::string first = hanger.insertAudioHook(0, AudioHookNodeId::render, busyFor(0), 1);
    const std::string second = hanger.insertAudioHook(0, AudioHookNodeId::capture, nullptr, 0);
    EXPECT_TRUE(isUpperCaseUuid(first)) << first;
    EXPECT_TRUE(isUpperCaseUuid(second)) << second;
    EXPECT_NE(first, second);

    EXPECT_FALSE(hanger.removeAudioHook(first));
    EXPECT_FALSE(mixer->moveAudioHook(first, 1, AudioHookNodeId::send, 2));
    EXPECT_FALSE(mixer->updateAudioHook(first, nullptr));
    EXPECT_EQ(mixer->getIndex(first), 0);
    mixer->clear(0);
    mixer->clear(0, AudioHookNodeId::receive);

    // The hanger holds the mixer weakly: once it is gone, nothing is reached.
    std::weak_ptr<DummyMixer> watch = mixer;
    mixer.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(hanger.insertAudioHook(0, AudioHookNodeId::render, nullptr, 0), "");
    EXPECT_FALSE(hanger.removeAudioHook(first));

    // A later initialize replaces the mixer.
    auto replacement = std::make_shared<DummyMixer>();
    hanger.initialize(replacement);
    EXPECT_FALSE(hanger.insertAudioHook(0, AudioHookNodeId::render, nullptr, 0).empty());
    hanger.finalize();
}

}  // namespace
