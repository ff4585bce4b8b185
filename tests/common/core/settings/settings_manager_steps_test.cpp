// A stored fraction meets the engine's fader as the step it was taken from: every volume step 0 to 216
// and every reverb step 0 to 127 survives the division of a save and the product of a restore (a
// truncated product turned 127 into 126 and lost 61, 111, 117 and 122); a number that is not finite is
// pushed as the key's default.

#include <Preferences.h>
#include <SettingsManager.h>

#include <gtest/gtest.h>

#include <limits>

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

}  // namespace
