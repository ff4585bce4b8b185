/*
 * Checks the reverb's coefficient and address functions and the tables they draw on. The gain
 * tests rebuild the expected words from the damping filter and the gain table; the line tests walk
 * the delay memory from address 0, each line starting one past the end of the one before. Later
 * tests cover the edge settings, the early reflections and the formulas behind the generated
 * tables. Results arrive in plain word arrays or in UP_RevOut, where word holds gains and adrs
 * holds delay addresses, grouped by fixed offsets.
 */
#include <up_cnv.h>
#include <up_filter_design.h>
#include <up_rev.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// First word of the damping filter for one damping index, taken from up_SetIIR itself, so the
// expected loop gains follow the filter design and not a copied number.
int16_t DampingB0(uint32_t rate, int hd) {
    int16_t w[5] = {};
    up_SetIIR(rate, 1, 1, 1, 0, up_tHd4[hd], 64, 0, w);
    return w[0];
}

int16_t Loop(int gain, int16_t b0) {
    return static_cast<int16_t>(std::trunc(static_cast<float>(gain) * static_cast<float>(b0) / 32768.0f));
}

// The 24 words are six combs of three filter words each, comb k at 3 * k, followed by the six
// input gains from word 18.
TEST(RevCombGains, TheApplicationsCombsTakeTheirClassesLoopAndInputGains) {
    int16_t w[24] = {};
    up_SetCombg3(18, 8, 4, 0, 44100, w);
    int16_t b[5] = {};
    up_SetIIR(44100, 1, 1, 1, 0, 55, 64, 0, b);
    const int gains[4] = {22075, 23418, 24624, 25442};
    const int inputs[4] = {4943, 4679, 4413, 4215};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(w[3 * k], Loop(gains[k], b[0])) << k;
        // Words 0 and 1 of a comb are the same scaled value, while word 2 is the filter's own
        // third word without the loop gain.
        EXPECT_EQ(w[3 * k + 1], w[3 * k]) << k;
        EXPECT_EQ(w[3 * k + 2], b[2]) << k;
        EXPECT_EQ(w[18 + k], inputs[k]) << k;
    }
    // Class 0 (the fifth comb of set 3) silences its comb; the others keep their words.
    int16_t z[24];
    // Filled with a value other than 0, so the zeros checked below must have been written by the
    // call.
    std::fill(std::begin(z), std::end(z), int16_t{99});
    up_SetCombg3(18, 8, 6, 3, 44100, z);
    for (int j = 12; j < 15; ++j) {
        EXPECT_EQ(z[j], 0) << j;
    }
    // Input gain of the fifth comb, 18 + 4. The next word belongs to the sixth comb and shows that
    // the silence does not spread.
    EXPECT_EQ(z[22], 0);
    EXPECT_NE(z[23], 0);
    // Reverb times 0 and 1 clamp the class sum to the table's start (gain 23).
    for (int rt : {0, 1}) {
        int16_t s[24] = {};
        up_SetCombg3(rt, 8, 4, 0, 44100, s);
        EXPECT_EQ(s[0], Loop(23, DampingB0(44100, 8))) << rt;
        EXPECT_EQ(s[18], 6689) << rt;
    }
}

TEST(RevCombGains, ShelvesAreFlatWithoutRatiosAndShortReverbsLowerTheAllPasses) {
    for (uint32_t rate : {44100u, 48000u}) {
        int16_t high[3] = {};
        int16_t low[3] = {};
        // The two index arguments add up to the table entry expected below: 16 + 60 = 76.
        GetCombHigCoe(high, 54, 16, 60, 0, rate);
        GetCombLowCoe(low, 16, 60, 0, rate);
        EXPECT_NEAR(high[0], up_tRevGain[76].gain / 2, 1) << rate;
        // 16384 is half of 32768, so a flat low shelf carries the same factor of one half that the
        // high shelf applies to its gain.
        EXPECT_NEAR(low[0], 16384, 1) << rate;
    }
    // Both groups of the reverb combs: damping index 10 and low ratio 10 leave the loop gain flat.
    int16_t w[70] = {};
    // The 70 words are two groups of 35. Within a group come five high shelves of three words,
    // five low shelves from word 15 and five input gains from word 30, which puts the second
    // group's input gains at 35 + 30 = 65.
    up_SetCombg(18, 10, 10, 4, 0, 44100, w);
    for (int k = 0; k < 4; ++k) {
        const int i = 16 + up_tRevCombG[0][k];
        EXPECT_NEAR(w[3 * k], up_tRevGain[i].gain / 2, 1) << k;
        EXPECT_NEAR(w[15 + 3 * k], 16384, 1) << k;
        EXPECT_EQ(w[30 + k], up_tRevGain[i].input) << k;
        EXPECT_EQ(w[65 + k], up_tRevGain[16 + up_tRevCombG[4][k]].input) << k;
    }
    UP_RevOut shortRev;
    UP_RevOut longRev;
    up_SetApf(4, 10, 3, 0, 6, 0, 44100, &shortRev);
    up_SetApf(4, 10, 10, 0, 6, 0, 44100, &longRev);
    for (int k = 0; k < 6; ++k) {
        // A short reverb keeps 75 percent of each all-pass gain. Multiplying before dividing
        // matters in integers, since 75 / 100 alone would be 0.
        EXPECT_EQ(shortRev.word[4 * k + 3], longRev.word[4 * k + 3] * 75 / 100) << k;
        // Keeps the check above from passing on zeros, where 0 equals 75 percent of 0.
        EXPECT_GT(longRev.word[4 * k + 3], 0) << k;
    }
}

// Expected delay lengths in samples for one rate, counted from the start of each line and not from
// address 0.
struct LineCase {
    const char* name;
    uint32_t rate;
    uint32_t apf[6];
    uint32_t loops[4];
    // Two read taps per comb. They lie a fixed spread apart, 127 samples at 44100 Hz and 138 at
    // 48000, and the second tap is alternately the nearer and the farther: 3643 and 3516, then
    // 2861 and 2988.
    uint32_t taps[4][2];
};

const LineCase kLines[] = {
    {"rate_44100",
     44100,
     {1256, 977, 830, 681, 843, 695},
     {4570, 3920, 3295, 2894},
     {{3643, 3516}, {2861, 2988}, {2369, 2242}, {1261, 1388}}},
    {"rate_48000",
     48000,
     {1368, 1063, 903, 742, 917, 756},
     {4974, 4267, 3587, 3150},
     {{3965, 3827}, {3114, 3252}, {2579, 2441}, {1373, 1511}}},
};

class RevLines : public testing::TestWithParam<LineCase> {};

// w runs through the delay memory as the expected start of the next line. In adrs the all-passes
// start at 16 and end at 24; the combs start at 0, end at 10 and have their taps at 20 and 30.
TEST_P(RevLines, AllPassesAndCombsOfTheApplicationsTypeLieEndToEnd) {
    const LineCase& c = GetParam();
    UP_RevOut a;
    up_SetApf3(4, 10, 0, 6, 0, c.rate, &a);
    uint32_t w = 0;
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(a.adrs[16 + k], w) << k;
        EXPECT_EQ(a.adrs[24 + k] - a.adrs[16 + k], c.apf[k]) << k;
        // The end address belongs to its line, so the next one starts a sample later. At 44100 Hz
        // the six lengths sum to 5282, and six such steps bring w to 5288.
        w = a.adrs[24 + k] + 1;
    }
    UP_RevOut m;
    // The combs are placed from w, directly behind the last all-pass, so a wrong all-pass length
    // would already have shown above.
    up_SetCombd3(10, 4, 0, w, c.rate, &m);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(m.adrs[k], w) << k;
        EXPECT_EQ(m.adrs[10 + k] - w, c.loops[k]) << k;
        EXPECT_EQ(m.adrs[20 + k] - w, c.taps[k][0]) << k;
        EXPECT_EQ(m.adrs[30 + k] - w, c.taps[k][1]) << k;
        w = m.adrs[10 + k] + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, RevLines, testing::ValuesIn(kLines),
                         [](const testing::TestParamInfo<LineCase>& i) { return std::string(i.param.name); });

TEST(RevLines, DiffusionAndDensityZeroAndShortTaps) {
    UP_RevOut m;
    // 5288 is where the all-passes end at 44100 Hz. With a first argument of 0 the spread vanishes
    // and both taps of a comb fall on one address.
    up_SetCombd3(0, 4, 0, 5288, 44100, &m);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(m.adrs[20 + k], m.adrs[30 + k]) << k;
    }
    UP_RevOut a;
    up_SetApf3(4, 0, 0, 6, 0, 44100, &a);
    for (int k : {4, 5}) {
        // With the second argument at 0, all-passes 4 and 5 take the lengths of 2 and 3 in place
        // of their own 843 and 695.
        EXPECT_EQ(a.adrs[24 + k] - a.adrs[16 + k], a.adrs[24 + k - 2] - a.adrs[16 + k - 2]) << k;
    }
    UP_RevOut off;
    UP_RevOut on;
    up_SetApf3(0, 10, 0, 6, 0, 44100, &off);
    up_SetApf3(4, 10, 0, 6, 0, 44100, &on);
    for (int k = 0; k < 6; ++k) {
        // Switched off, an all-pass keeps a single gain of 16384 and no feedback, yet its
        // addresses stay as they were, so the lines behind it do not move.
        EXPECT_EQ(off.word[4 * k], 16384) << k;
        EXPECT_EQ(off.word[4 * k + 1], 0) << k;
        EXPECT_EQ(off.word[4 * k + 2], 0) << k;
        EXPECT_EQ(off.word[4 * k + 3], 0) << k;
        EXPECT_EQ(off.adrs[16 + k], on.adrs[16 + k]) << k;
        EXPECT_EQ(off.adrs[24 + k], on.adrs[24 + k]) << k;
    }
    EXPECT_EQ(on.word[0], -10780);
    // The words hang together: 16384 − 10780 = 5604 and 16384 + 10780 = 27164.
    EXPECT_EQ(on.word[1], 5604);
    EXPECT_EQ(on.word[2], 27164);
    EXPECT_EQ(on.word[3], 10780);
    // Set 3's fifth comb has a tap of 0, shorter than any spread: its second tap is one sample behind.
    UP_RevOut s;
    up_SetCombd3(10, 5, 3, 1000, 44100, &s);
    EXPECT_EQ(s.adrs[20 + 4], s.adrs[4]);
    EXPECT_EQ(s.adrs[30 + 4], s.adrs[4] + 1);
}

// For each listed value of f, both reflection functions have to give the same first gain word.
TEST(RevReflections, EarlyGainsTapsAndTheRoomSimulationsTimeScale) {
    const std::pair<int, int16_t> sets[] = {{0, 4915}, {1, 4423}, {2, 3145},  {3, 3932},
                                            {8, 3126}, {9, 3126}, {10, 1042}, {11, 1563}};
    for (const auto& [f, word] : sets) {
        UP_RevOut e;
        up_SetRevEr(8, 0, 10, f, 1, 0, 65535, 44100, &e);
        EXPECT_EQ(e.word[0], word) << f;
        UP_RevOut e3;
        up_SetRevEr3(8, 0, 10, f, 1, 0, 65535, 44100, &e3);
        EXPECT_EQ(e3.word[0], word) << f;
    }
    // Room 0 (the early table's sixth row): its last three taps have class 0, inverted at the table's
    // start whatever the liveness below the middle.
    for (int lv : {0, 3, 5}) {
        UP_RevOut r;
        up_SetEr(0, 1, 0, lv, 64, 0, 100000, 44100, &r);
        for (int k = 15; k < 18; ++k) {
            EXPECT_EQ(up_tEr[6][k][1], 0);
            EXPECT_EQ(r.word[k], -12) << lv << " " << k;
        }
    }
    // A limit below some taps: those get gain 0 at the limit, and the last address follows tap 17.
    UP_RevOut lim;
    up_SetEr(0, 0, 0, 5, 64, 0, 500, 44100, &lim);
    int limited = 0;
    for (int k = 0; k < 18; ++k) {
        // A tap that hit the limit is recognised by address and gain together; each other tap has
        // to stay within the limit and keep a gain.
        if (lim.adrs[10 + k] == 500 && lim.word[k] == 0) {
            ++limited;
        } else {
            EXPECT_LE(lim.adrs[10 + k], 500u) << k;
            EXPECT_NE(lim.word[k], 0) << k;
        }
    }
    // Without this the loop would also pass if no tap had reached the limit.
    EXPECT_GT(limited, 0);
    EXPECT_EQ(lim.adrs[28], lim.adrs[27]);
    // Time scale 12 of reverb time 50 (6.5 s): 7.8 s lies nearest the 8 s entry (index 53).
    ASSERT_EQ(up_tRevT[50], 65);
    ASSERT_EQ(up_tRevT[53], 80);
    int16_t scaled[16] = {};
    int16_t plain[16] = {};
    int16_t below[16] = {};
    up_SetRsimCombg(50, 20, 0, 8, 10, 1, 12, 44100, scaled);
    up_SetRsimCombg(53, 20, 0, 8, 10, 1, 10, 44100, plain);
    up_SetRsimCombg(52, 20, 0, 8, 10, 1, 10, 44100, below);
    // Vectors compare by element, where the bare arrays would compare their addresses.
    EXPECT_EQ(std::vector<int16_t>(scaled, scaled + 16), std::vector<int16_t>(plain, plain + 16));
    // The entry next to it has to give other words; otherwise the match above could come from
    // words that ignore the time.
    EXPECT_NE(std::vector<int16_t>(scaled, scaled + 16), std::vector<int16_t>(below, below + 16));
}

TEST(RevTables, GeneratedCurvesAreMonotoneThroughTheirRowsAndNearTheirCurves) {
    for (int i = 0; i < 256; ++i) {
        // Loss in decibels, halved every 17.125 entries. At index 0 it is 63.24 dB, which gives
        // 32768 × 10^(−3.162), about 22.6: the gain of 23 the clamped reverb times start from.
        const double level = 63.24 * std::pow(2.0, -i / 17.125);
        const double g = up_tRevGain[i].gain;
        // The input gain falls as the loop gain rises. At index 72 the gain 22075 is 0.674 of full
        // scale, and 6689 × sqrt(1 − 0.454) is about 4943.
        EXPECT_LE(std::abs(g - 32768.0 * std::pow(10.0, -level / 20.0)), 2.0) << i;
        EXPECT_LE(std::abs(up_tRevGain[i].input - 6689.0 * std::sqrt(1.0 - (g / 32768.0) * (g / 32768.0))),
                  4.0)
            << i;
        // Same halving, but from 2000 dB and with a full scale of 16384, so the early entries
        // round to 0; entry 78 still does.
        const double g2 = 16384.0 * std::pow(10.0, -2000.0 * std::pow(2.0, -i / 17.125) / 20.0);
        EXPECT_LE(std::abs(up_tRevGain2[i] - g2), 2.0) << i;
        if (i > 0) {
            EXPECT_GE(up_tRevGain[i].gain, up_tRevGain[i - 1].gain) << i;
            EXPECT_LE(up_tRevGain[i].input, up_tRevGain[i - 1].input) << i;
            EXPECT_GE(up_tRevGain2[i], up_tRevGain2[i - 1]) << i;
        }
    }
    EXPECT_EQ(up_tRevGain[72].gain, 22075);
    EXPECT_EQ(up_tRevGain[255].input, 146);
    EXPECT_EQ(up_tRevGain2[78], 0);
    EXPECT_EQ(up_tRevGain2[148], 9207);
    // Stops one short of 200 because each round also reads the entry after i.
    for (int i = 0; i + 1 < 200; ++i) {
        EXPECT_GE(up_tRsimCode[i], up_tRsimCode[i + 1]) << i;
        EXPECT_LE(up_tRsimDly[i], up_tRsimDly[i + 1]) << i;
    }
    EXPECT_EQ(up_tRsimCode[37], 86);
    EXPECT_EQ(up_tRsimDly[134], 12383);
    for (const auto& row : up_tEr) {
        for (const auto& pair : row) {
            EXPECT_GE(pair[0], 0);
            EXPECT_LE(pair[0], 11290);
            EXPECT_GE(pair[1], -116);
            EXPECT_LE(pair[1], 255);
        }
    }
    // In rows 6 and 7 the last three taps repeat the delay of tap 14 with class 0. The inverted
    // gains checked for room 0 rest on this.
    for (int r : {6, 7}) {
        for (int k = 15; k < 18; ++k) {
            EXPECT_EQ(up_tEr[r][k][0], up_tEr[r][14][0]);
            EXPECT_EQ(up_tEr[r][k][1], 0);
        }
    }
}

}  // namespace
