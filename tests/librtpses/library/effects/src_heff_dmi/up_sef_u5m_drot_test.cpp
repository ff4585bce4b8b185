/*
 * Checks the other rotary kernel in two of its forms, chosen by localType: which input each tap
 * reads, how an LFO at rest shifts it, how the output returns after Reset, and which slots have no
 * effect. The fixture fetches the constants for the chosen form, adds neutral words and resets;
 * tests then open single output gains. Impulses sends differently sized and timed impulses to the
 * left and right inputs, so the frame and height of the result tell which input a tap read. Words
 * written by a test outlast Reset, so a second run needs no new setup.
 */
#include "up_sef_u5m_drot.h"

#include <EffectsTestSupport.h>
#include <u5m_drot.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using heff::dmi::up::sef::McdU5mDrot;
using veltrano::test::effects::KernelHarness;

/**
 * The kernel with one form's addresses, the clean input alone at unity on each side (no distorted signal),
 * every output section a plain pass, LFOs at rest at 0 and no modulation depths; only the output gains a
 * test opens are heard.
 */
struct DrotFixture {
    explicit DrotFixture(uint8_t localType) : rotary(harness.Scratch(), harness.Delay(), 131072) {
        rotary.SetSampleRate(44100.0f);
        UP_CBlock_s rec;
        // Has to be set before the constants are fetched, since the record is what tells that call
        // which form is wanted.
        rec.localType = localType;
        UP_ConstPrm c;
        u5m_DrotGetConstPrm(&rec, &c);
        for (size_t k = 0; k < c.coefCount; ++k) {
            rotary.SetCoef(c.coef[k].value, c.coef[k].index);
        }
        for (size_t k = 0; k < c.adrsCount; ++k) {
            rotary.SetAdrs(c.adrs[k].value, c.adrs[k].index);
        }
        // Written after the form's constants, so these words win wherever both name the same slot.
        const std::pair<uint16_t, int16_t> words[] = {
            {2, 16384}, {3, 16384}, {54, 16384}, {70, 16384}, {53, 0},     {69, 0}, {59, 16384}, {75, 16384},
            {64, 2048}, {80, 2048}, {90, 8192},  {95, 8192},  {86, 0},     {87, 0}, {88, 0},     {91, 0},
            {92, 0},    {93, 0},    {89, 0},     {94, 0},     {82, 32767}, {83, 0}, {81, 32767}};
        for (const auto& [slot, word] : words) {
            rotary.SetCoef(word, slot);
        }
        for (int k = 0; k < 4; ++k) {
            harness.SetLfoPage(k, 0.0f);
        }
        rotary.Reset();
    }
    /** Opens one output gain at unity (gain 16384 x level 8192 x 16 / 2^30 = 2, the feed taken at 1/2). */
    void Open(uint16_t slot, int16_t word = 8192) { rotary.SetCoef(word, slot); }
    /** A left impulse and, five frames later, a right one of half the size, after the ramps settled. */
    std::pair<std::vector<float>, std::vector<float>> Impulses(size_t length = 64) {
        // The silent lead of 1024 frames lets the ramps finish; it is cut from the result, so
        // index 0 is the left impulse's frame and index 5 the right one's.
        const size_t at = 1024;
        std::vector<float> l(at + length, 0.0f), r(at + length, 0.0f);
        l[at] = 1.0f;
        r[at + 5] = 0.5f;
        std::vector<float> ol, orr;
        harness.Run(rotary, l, r, ol, orr);
        return {std::vector<float>(ol.begin() + at, ol.end()),
                std::vector<float>(orr.begin() + at, orr.end())};
    }

    // Must stay declared before rotary, which is built from this object's scratch and delay
    // memory.
    KernelHarness harness;
    McdU5mDrot rotary;
};

struct FeedCase {
    const char* name;
    uint8_t localType;
    uint16_t slot;
    bool left;
    size_t at;  // where the impulse arrives: 1 from feed A (left), 6 from feed B (right, half size)
    float value;
};

// Slot 88 shows the difference between the forms: in form 0 it gives the left impulse at frame 1
// with height 1, in form 3 the right one at frame 5 + 1 = 6 with height 0.5. The two dry rows have
// no tap delay, so they arrive at frames 0 and 5.
const FeedCase kFeeds[] = {
    {"single_tap0", 0, 86, true, 1, 1.0f},        {"single_tap2_left", 0, 87, true, 1, 1.0f},
    {"single_tap3_left", 0, 88, true, 1, 1.0f},   {"single_tap1", 0, 91, false, 1, 1.0f},
    {"single_tap3_right", 0, 92, false, 1, 1.0f}, {"single_tap2_right", 0, 93, false, 1, 1.0f},
    {"single_dry_left", 0, 89, true, 0, 1.0f},    {"single_dry_right", 0, 94, false, 5, 0.5f},
    {"two_way_rotor_tap0", 3, 86, true, 1, 1.0f}, {"two_way_horn_tap1", 3, 91, false, 6, 0.5f},
    {"two_way_horn_tap3", 3, 88, true, 6, 0.5f},  {"two_way_rotor_tap2", 3, 93, false, 1, 1.0f},
};

class DrotFeed : public testing::TestWithParam<FeedCase> {};

TEST_P(DrotFeed, EachTapReadsItsFeedOneSampleLate) {
    const FeedCase& c = GetParam();
    DrotFixture f(c.localType);
    f.Open(c.slot);
    const auto [l, r] = f.Impulses();
    const std::vector<float>& heard = c.left ? l : r;
    const std::vector<float>& other = c.left ? r : l;
    for (size_t i = 0; i < heard.size(); ++i) {
        // The zeros matter as much as the peak: a tap that also picked up the other input would
        // show a second impulse five frames away.
        EXPECT_NEAR(heard[i], i == c.at ? c.value : 0.0f, 1e-4f) << i;
        EXPECT_EQ(other[i], 0.0f) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Taps, DrotFeed, testing::ValuesIn(kFeeds),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(DrotKernel, LfoAtRestGivesAConstantDelayAndLevel) {
    DrotFixture f(0);
    f.Open(88);                     // tap 3 to the left
    f.harness.SetLfoPage(3, 0.5f);  // a stopped LFO holds its value
    f.rotary.SetCoef(1280, 65);     // 1280 / 16 = 80 samples at full swing
    f.rotary.SetCoef(-16384, 66);   // level 1 - 0.5 x 0.5
    const auto [l, r] = f.Impulses(128);
    for (size_t i = 0; i < l.size(); ++i) {
        // 80 x 0.5 = 40 samples plus the tap's own one give frame 41. Form 0 feeds this tap from
        // the left only, so nothing may appear at frame 46, where the right impulse would land.
        EXPECT_NEAR(l[i], i == 41 ? 0.75f : 0.0f, 1e-4f) << i;
    }
}

TEST(DrotKernel, AfterResetTheOutputRisesFromSilenceWithinTheRampTime) {
    DrotFixture f(0);
    f.Open(86);
    std::vector<float> in(2048, 0.5f), l, r;
    f.harness.Run(f.rotary, in, in, l, r);
    // Shows that the level was fully up before Reset, so the silence that follows comes from
    // Reset.
    ASSERT_NEAR(l.back(), 0.5f, 1e-4f);
    f.rotary.Reset();
    f.harness.Run(f.rotary, in, in, l, r);
    EXPECT_EQ(l[0], 0.0f);
    // The range runs past the settling point at frame 321, so the output may neither dip during
    // the ramp nor fall back just after it.
    for (size_t i = 1; i < 400; ++i) {
        ASSERT_GE(l[i], l[i - 1]) << i;
    }
    for (size_t i = 256 + 64 + 1; i < l.size(); ++i) {
        ASSERT_NEAR(l[i], 0.5f, 1e-4f) << i;
    }
}

TEST(DrotKernel, SlotsItDoesNotReadChangeNothing) {
    DrotFixture reference(3);
    DrotFixture probed(3);
    // In form 3 slot 86 hears the left input and slot 91 the right, so a disturbance on either
    // input path can reach the compared outputs.
    for (DrotFixture* f : {&reference, &probed}) {
        f->Open(86);
        f->Open(91);
        f->harness.SetLfoPage(0, 0.3f);
        f->harness.SetLfoPage(1, 0.7f);
        f->rotary.SetCoef(900, 0);
        f->rotary.SetCoef(700, 17);
    }
    for (const uint16_t slot : {49, 50, 51, 52, 67, 68, 84, 85, 96, 120}) {
        probed.rotary.SetCoef(12345, slot);
    }
    for (uint16_t slot = 0; slot < 100; ++slot) {
        // Address slots are numbered apart from coefficient slots: 51 and 84 are ignored as
        // coefficients above but are kept out of the address writes here.
        const bool address = slot == 3 || slot == 21 || slot == 51 || slot == 69 || slot == 6 || slot == 24 ||
                             slot == 54 || slot == 72 || slot == 84 || slot == 81;
        if (!address) {
            probed.rotary.SetAdrs(7777, slot);
        }
    }
    std::vector<float> in(4096);
    for (size_t i = 0; i < in.size(); ++i) {
        in[i] = static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
    }
    std::vector<float> al, ar, bl, br;
    reference.harness.Run(reference.rotary, in, in, al, ar);
    probed.harness.Run(probed.rotary, in, in, bl, br);
    // Samples must match exactly; a tolerance could hide a small effect of a slot that should have
    // none.
    EXPECT_EQ(al, bl);
    EXPECT_EQ(ar, br);
}

}  // namespace
