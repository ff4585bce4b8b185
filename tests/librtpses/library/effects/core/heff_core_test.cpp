/*
 * Checks the fixed values, names and texts of the result codes, and what the core base class
 * answers by itself when a model overrides just four operations. The second test calls through the
 * model and, at the end, through a base pointer.
 */
#include "heff_core.h"

#include <cstring>

#include <gtest/gtest.h>

namespace {

// The smallest model: the base class answers everything it owns.
class MinimalCore final : public heff::dmi::CCore {
public:
    uint32_t SetSampleRate(float rate) override {
        return rate < 0.0f ? HEFF_RESULT_BAD_ARGUMENT : HEFF_RESULT_OK;
    }
    uint32_t SetDmiParameter(int, int, short) override { return HEFF_RESULT_BAD_ARGUMENT; }
    uint32_t GetDmiParameter(int, int, short*) override { return HEFF_RESULT_BAD_ARGUMENT; }
    uint32_t Process(float**, float**, int) override { return HEFF_RESULT_OK; }
};

TEST(EffectCore, ResultCodesHaveTheirFixedValuesAndNames) {
    EXPECT_EQ(HEFF_RESULT_OK, 0u);
    EXPECT_EQ(HEFF_RESULT_NOT_SUPPORTED, 0x80000001u);
    EXPECT_EQ(HEFF_RESULT_BAD_ARGUMENT, 0x80000002u);
    EXPECT_STREQ(heff_ResultName(0x80000002u), "HEFF_RESULT_BAD_ARGUMENT");
    EXPECT_STREQ(heff_ResultText(0x80000001u), "not supported");
    EXPECT_STREQ(heff_ResultName(7u), "HEFF_RESULT_UNKNOWN");
    EXPECT_STREQ(heff_ResultText(7u), "unknown result");
}

TEST(EffectCore, BaseOperationsAnswerForEveryModel) {
    MinimalCore core;
    uint32_t v[4] = {9, 9, 9, 9};
    // One null output refuses the whole call. v[0] still holding 9 shows that nothing is written
    // before the check.
    EXPECT_EQ(core.GetVersion(&v[0], &v[1], nullptr, &v[3]), HEFF_RESULT_BAD_ARGUMENT);
    EXPECT_EQ(v[0], 9u);
    EXPECT_EQ(core.GetVersion(&v[0], &v[1], &v[2], &v[3]), HEFF_RESULT_OK);
    // The OR of the four words is 0 just when each of them is 0.
    EXPECT_EQ(v[0] | v[1] | v[2] | v[3], 0u);
    EXPECT_EQ(core.Reset(), HEFF_RESULT_NOT_SUPPORTED);
    EXPECT_EQ(core.SetParameter(0, 0, 1.0f), HEFF_RESULT_NOT_SUPPORTED);
    float value = 3.0f;
    EXPECT_EQ(core.GetParameter(0, 0, &value), HEFF_RESULT_NOT_SUPPORTED);
    // An unsupported read leaves the caller's value as it was.
    EXPECT_EQ(value, 3.0f);
    heff::dmi::CCore* as_base = &core;
    EXPECT_EQ(as_base->SetSampleRate(-1.0f), HEFF_RESULT_BAD_ARGUMENT);
}

}  // namespace
