// A stored fraction meets the engine's fader as the step it was taken from: every volume step 0 to 216
// and every reverb step 0 to 127 survives the division of a save and the product of a restore (a
// truncated product turned 127 into 126 and lost 61, 111, 117 and 122); a number that is not finite is
// pushed as the key's default. A reset with no engine to put the defaults into fails visibly on the
// settings panel's reset widget and resets nothing.

#include <Preferences.h>
#include <SettingsManager.h>

#include <Base64Codec.h>
#include <Identifier.h>
#include <ManualMainQueue.h>
#include <NotificationCenter.h>
#include <PlatformBridgeBroadcaster.h>
#include <TempFolder.h>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

using VELTRANO::Preferences;
using VELTRANO::SettingsManager;

namespace {

TEST(FaderSteps, EveryStepSurvivesASaveAndARestore) {
    for (int steps : {216, 127}) {
        for (int step = 0; step <= steps; ++step) {
            const double stored = static_cast<double>(step) / steps;
            EXPECT_EQ(SettingsManager::faderStep(stored, steps, 0.0), step) << step << " of " << steps;
        }
    }
}

struct StepCase {
    const char* name;
    double fraction;
    int step;
};

class StepCases : public ::testing::TestWithParam<StepCase> {};

const StepCase kStepCases[] = {
    {"DefaultIsUnity", Preferences::kDefaultVolume, 127},
    {"HalfIs108", 0.5, 108},
    {"NaNIsTheDefault", std::numeric_limits<double>::quiet_NaN(), 127},
    {"InfinityIsTheDefault", std::numeric_limits<double>::infinity(), 127},
    {"AboveOneIsTheTop", 1.5, 216},
};

TEST_P(StepCases, Push) {
    EXPECT_EQ(SettingsManager::faderStep(GetParam().fraction, 216, Preferences::kDefaultVolume),
              GetParam().step);
}

INSTANTIATE_TEST_SUITE_P(Values, StepCases, ::testing::ValuesIn(kStepCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(SettingsReset, WithoutAnEngineFailsOnTheResetWidgetAndResetsNothing) {
    const auto queue = std::make_shared<VELTRANO::ManualMainQueue>();
    const std::shared_ptr<VELTRANO::MainQueue> previous = VELTRANO::MainQueue::install(queue);
    std::vector<std::string> messages;
    VELTRANO::NotificationCenter& center = VELTRANO::NotificationCenter::defaultCenter();
    const auto observer = center.addObserver(VELTRANO::PlatformBridgeBroadcaster::kNotificationName,
                                             [&messages](const std::string&, const std::string& payload) {
                                                 messages.push_back(VELTRANO::Base64Codec::decode(payload));
                                             });
    veltrano_test::TempFolder folder;
    ASSERT_TRUE(folder.made());
    {
        auto manager = std::make_shared<SettingsManager>(nullptr, nullptr);
        manager->initialize(folder.path().string());
        manager->getPreferences()->setMicInputVolume(0.25);
        manager->reset();
        EXPECT_DOUBLE_EQ(manager->getPreferences()->getMicInputVolume(), 0.25) << "nothing was reset";
        manager->finalize();
    }
    queue->runPending();
    center.removeObserver(observer);
    VELTRANO::MainQueue::install(previous);

    ASSERT_EQ(messages.size(), 1U);
    const std::string& message = messages[0];
    EXPECT_NE(message.find("\"serviceId\": \"" + VELTRANO::Identifier::Service::settings + "\""),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("\"widgetId\": 3,"), std::string::npos) << message;
    EXPECT_NE(message.find("\"code\": 12,"), std::string::npos) << "actionFailure: " << message;
}

}  // namespace
