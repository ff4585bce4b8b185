/*
 * Checks the clipper at three edge values: its gain for tiny signals, and whether its four-lane
 * and scalar forms agree. SetEdge writes every gain before a test calls Process, and both forms
 * are set through it, so they differ only in how they compute.
 */
#include <sef_nonlinear.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

// The five-stage clipper as the stereo distortion family sets it: an edge value picks the stage gain
// s = (4080 - 16 edge) / 2048 of stages 1-4, stage 0 is scaled so that the five-stage sum keeps the
// small-signal gain at 16 UP0 UP1 DWN, and the mix weights are equal.
namespace {

using heff::dmi::up::sef::Clip30;
using heff::dmi::up::sef::Clip30Cpp;

// Edge 127 gives s = 1 and a sum of 5, so the word is 32767 and stage 0 gets just under 16. Edge 0
// gives s = 1.992 and a sum near 30.6, so stage 0 gets far less. Five mix weights of about 1/5
// bring both back to 16.
void SetEdge(Clip30Cpp& c, int edge, float up0, float up1, float dwn) {
    const double s = (4080.0 - 16.0 * edge) / 2048.0;
    const double sum = 1.0 + s + s * s + s * s * s + s * s * s * s;
    const double word = std::trunc(5.0 * 32767.0 / sum);
    c.SetUP0(up0);
    c.SetUP1(up1);
    c.SetSC0(static_cast<float>(16.0 * word / 32768.0));
    for (auto set : {&Clip30Cpp::SetSC1, &Clip30Cpp::SetSC2, &Clip30Cpp::SetSC3, &Clip30Cpp::SetSC4}) {
        (c.*set)(static_cast<float>(s));
    }
    for (auto set : {&Clip30Cpp::SetMX0, &Clip30Cpp::SetMX1, &Clip30Cpp::SetMX2, &Clip30Cpp::SetMX3,
                     &Clip30Cpp::SetMX4}) {
        (c.*set)(6553.0f / 32768.0f);
    }
    c.SetDWN(dwn);
}

class Clip30Edge : public testing::TestWithParam<int> {};

TEST_P(Clip30Edge, SmallSignalGainIsSixteenTimesTheOuterGains) {
    Clip30 c;
    const float up0 = 0.5f, up1 = 0.25f, dwn = 0.75f;
    SetEdge(c, GetParam(), up0, up1, dwn);
    const float x[4] = {1e-5f, -1e-5f, 2e-5f, -2e-5f};
    float y[4] = {};
    c.Process(x, y, 4);
    for (int i = 0; i < 4; ++i) {
        const double db = 20.0 * std::log10(static_cast<double>(y[i] / x[i]) / (16.0 * up0 * up1 * dwn));
        EXPECT_NEAR(db, 0.0, 0.05) << i;
    }
}

TEST_P(Clip30Edge, FourLaneAndScalarFormsGiveTheSameSamples) {
    Clip30 vector;
    Clip30Cpp scalar;
    SetEdge(vector, GetParam(), 1.0f, 2.0f, 0.5f);
    SetEdge(scalar, GetParam(), 1.0f, 2.0f, 0.5f);
    // Three samples are fewer than one group of four, 64 divide evenly, and 67 leave three over.
    for (const int n : {3, 64, 67}) {
        std::vector<float> in(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            // The i % 5 factor steps the level from 0 to 4, so quiet and heavily driven samples
            // sit side by side.
            in[static_cast<size_t>(i)] =
                0.9f * std::sin(0.37f * static_cast<float>(i)) * static_cast<float>(i % 5);
        }
        std::vector<float> a(in.size()), b(in.size());
        vector.Process(in.data(), a.data(), n);
        scalar.Process(in.data(), b.data(), n);
        EXPECT_EQ(a, b) << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Edges, Clip30Edge, testing::Values(0, 64, 127),
                         [](const auto& row) { return "edge" + std::to_string(row.param); });

}  // namespace
