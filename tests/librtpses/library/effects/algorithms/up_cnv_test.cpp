/*
 * Checks the effect algorithms' conversion functions and tables against fixed words. Conversions
 * that give one value are rows of kConversions, each a lambda run by a single parameterised test;
 * the two depth tables go through a second parameterised test. The plain tests after them cover
 * functions that write several words through a pointer and tables whose shape matters more than
 * single entries. Loops stream their index into the failure text, so a failed check names the
 * entry that broke.
 */
#include "up_cnv.h"
#include "up_family_tables.h"

#include <up_lfo_words.h>
#include <up_tables.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace {

// One row of the conversion test. std::function<int64_t()> widens whatever the lambda returns, so
// signed and unsigned words and differences share one row type. Where a word is to be read as
// negative, the lambda casts to int16_t itself, as the lfoad rows do.
struct Conversion {
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // letters, digits and underscores: 0.34 Hz is written 0_34Hz.
    const char* name;
    std::function<int64_t()> run;
    int64_t expected;
};

// The up_CalFb rows fit first × (second − 64): 516 × 63 = 32508, 500 × −63 = −31500, and 1000 × 63
// = 63000 saturates at 32767. One hertz above 48000 the delay rows count 50 samples per
// millisecond, so 209716 tenths, halved to 104858, give 104858 × 5. asim_type0_flat packs two
// fields into one number, where kind 11 and gain 64 read as 1164.
const Conversion kConversions[] = {
    {"dly100_1ms_44k", [] { return up_CalDly100(44100, 100); }, 44},
    {"dly100_1ms_48k", [] { return up_CalDly100(48000, 100); }, 47},
    {"dly100_1ms_48001", [] { return up_CalDly100(48001, 100); }, 50},
    {"dly10_1ms_44k", [] { return up_CalDly10(44100, 10); }, 44},
    {"dly10_200ms_44k", [] { return up_CalDly10(44100, 2000); }, 8819},
    {"dly10_200ms_48k", [] { return up_CalDly10(48000, 2000); }, 9599},
    {"dly10_past_limit_halved", [] { return up_CalDly10(48001, 209716); }, 104858 * 5},
    {"fb_500_64", [] { return up_CalFb(500, 64); }, 0},
    {"fb_516_127", [] { return up_CalFb(516, 127); }, 32508},
    {"fb_500_1", [] { return up_CalFb(500, 1); }, -31500},
    {"fb_saturates", [] { return up_CalFb(1000, 127); }, 32767},
    {"wet2_64_0dB_q13", [] { return up_GetWetCoe(1, 64, 64, 2); }, 8191},
    {"wet2_1_is_0", [] { return up_GetWetCoe(1, 1, 64, 2); }, 0},
    {"wet_gain100_as_88_saturates", [] { return up_GetWetCoe(0, 128, 100, 0); }, 32767},
    {"wet_gain100_equals_88", [] { return up_GetWetCoe(1, 20, 100, 4) - up_GetWetCoe(1, 20, 88, 4); }, 0},
    {"wet_table43", [] { return up_tWet[43]; }, 16383},
    {"lvl_0dB", [] { return up_GetLvlCoe(64, 1); }, 16384},
    {"swp_0Hz", [] { return up_FreqToSwpRegHz(0.0f); }, 0},
    {"swp_0_34Hz", [] { return up_FreqToSwpRegHz(0.34f); }, 128},
    {"swp_1Hz", [] { return up_FreqToSwpRegHz(1.0f); }, 223},
    {"swp_2Hz", [] { return up_FreqToSwpRegHz(2.0f); }, 287},
    {"swp_5469_43Hz", [] { return up_FreqToSwpRegHz(5469.43f); }, 1022},
    {"swp_5469_44Hz", [] { return up_FreqToSwpRegHz(5469.44f); }, 1023},
    {"swp_tempo_beat", [] { return up_CnvTempoNoteToSwpRegHz(1200, 11); }, 287},
    {"tempo_base_beat", [] { return up_TempoNoteBase(1200, 11); }, 5000},
    {"cmp_ratio_is_table_address", [] { return up_SetCmpRatio(12); }, 9418},
    {"rate_class_44k", [] { return up_GetRateClass(44100); }, 2},
    {"rate_class_low", [] { return up_GetRateClass(8000); }, 6},
    {"dly10_1s_44k", [] { return up_CalDly10(44100, 10000); }, 44099},
    {"dly10_tenth_ms_44k", [] { return up_CalDly10(44100, 1); }, 4},
    {"lfoad_1", [] { return static_cast<int16_t>(up_SetLfoad(1)); }, -258},
    {"lfoad_127", [] { return static_cast<int16_t>(up_SetLfoad(127)); }, -32768},
    {"lfoad_129", [] { return static_cast<int16_t>(up_SetLfoad(129)); }, 32767},
    {"lfo_code_2_up_3_octaves",
     [] {
         // up_SetLfo writes through a pointer, so the lambda brings its own buffer and hands back
         // the first word alone.
         uint16_t words[2] = {0, 0};
         up_SetLfo(1, 2, 3, words);
         return words[0];
     },
     192},
    {"wet_1", [] { return up_tWet[1]; }, 0},
    {"wet_64", [] { return up_tWet[64]; }, 23170},
    {"wet_127", [] { return up_tWet[127]; }, 32767},
    {"wet2_2", [] { return up_tWet2[2]; }, 8},
    {"wet2_33", [] { return up_tWet2[33]; }, 8454},
    {"wet2_63", [] { return up_tWet2[63]; }, 31735},
    {"dly50_101", [] { return up_tDly50[101]; }, 111},
    {"dly50_127", [] { return up_tDly50[127]; }, 500},
    {"dly50_100", [] { return up_tDly50[100]; }, 100},
    {"attack_0", [] { return up_tAttack[0]; }, 32033},
    {"attack_19", [] { return up_tAttack[19]; }, 32749},
    {"release_15", [] { return up_tRelease[15]; }, 32766},
    {"dst_voicing1_edge", [] { return up_tb_dst[6 + 5]; }, 104},
    {"asim_type2_peak_q", [] { return up_tb_asim[2][3].q; }, 19},
    {"asim_type0_flat", [] { return up_tb_asim[0][2].kind * 100 + up_tb_asim[0][2].gain; }, 1164},
};

class Conversions : public testing::TestWithParam<Conversion> {};

// The lambda runs inside the test body and not while the table is built, so a conversion that
// fails or crashes does so under its row's name.
TEST_P(Conversions, GiveTheStatedWord) {
    EXPECT_EQ(GetParam().run(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, Conversions, testing::ValuesIn(kConversions),
                         [](const auto& p) { return std::string(p.param.name); });

// A 128-entry table with the straight line it should follow and its exact words at both ends.
struct DepthTable {
    const char* name;
    const uint16_t* table;
    // Height of the ideal line at index 127; the line starts from 0 at index 0.
    double top;
    // Largest distance allowed between an entry and the line. The triangle's index 124 shows why
    // it needs the wider bound: the line gives 1000.8 and the table holds 999.
    double bound;
    uint16_t head[8];
    uint16_t tail[4];
};

const DepthTable kDepths[] = {
    {"triangle", up_tTriDepthCh3, 1025.0, 3.0, {0, 8, 16, 23, 32, 39, 49, 56}, {999, 1008, 1016, 1025}},
    {"sine", up_tSineDepthCh3, 657.0, 1.0, {0, 5, 10, 15, 20, 25, 31, 36}, {641, 646, 652, 657}},
};

class Depth : public testing::TestWithParam<DepthTable> {};

TEST_P(Depth, RisesAboutLinearlyWithItsStatedEnds) {
    const DepthTable& d = GetParam();
    for (int i = 0; i < 128; ++i) {
        // d.top makes the whole expression double, so an entry below the line gives a negative
        // difference and not an unsigned wrap.
        EXPECT_LE(std::abs(d.table[i] - d.top * i / 127.0), d.bound) << i;
        if (i > 0) {
            // Equal neighbours pass, a fall does not. The guard on i keeps the first round from
            // reading index −1.
            EXPECT_LE(d.table[i - 1], d.table[i]) << i;
        }
    }
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(d.table[i], d.head[i]) << i;
    }
    for (int i = 0; i < 4; ++i) {
        // Entries 124 to 127, the last four of the table.
        EXPECT_EQ(d.table[124 + i], d.tail[i]) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, Depth, testing::ValuesIn(kDepths),
                         [](const auto& p) { return std::string(p.param.name); });

// up_tFixWords is read as ten curves of 512 words laid end to end, curve k starting at 512 * k.
// Curve 0 is flat at full scale, curves 1 to 8 fall, and curve 9 rises from zero.
TEST(CommonTable, GainCurvesMeetTheirWordsAndFallEachFasterThanTheOneBefore) {
    // Positions sampled in each falling curve: 3 is the first one below full scale, 511 the last
    // word of the curve.
    const int at[6] = {3, 8, 16, 64, 256, 511};
    const int16_t words[8][6] = {
        {28815, 20762, 16457, 10281, 6211, 4187}, {27022, 16527, 11663, 5759, 2704, 1497},
        {25340, 13155, 8265, 3226, 1177, 535},    {24070, 10961, 6275, 2029, 605, 235},
        {23545, 10136, 5576, 1663, 455, 165},     {23159, 9558, 5104, 1433, 367, 126},
        {22717, 8926, 4603, 1204, 286, 93},       {22283, 8335, 4151, 1012, 223, 68},
    };
    // Besides its own check, this flat curve is the upper bound that curve 1 is compared with
    // below.
    const int16_t* curve0 = up_tFixWords;
    for (int i = 0; i < 512; ++i) {
        ASSERT_EQ(curve0[i], 32767) << i;
    }
    for (int k = 1; k <= 8; ++k) {
        const int16_t* c = up_tFixWords + 512 * k;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(c[i], 32767) << k << " " << i;
        }
        for (int n = 0; n < 6; ++n) {
            EXPECT_EQ(c[at[n]], words[k - 1][n]) << k << " at " << at[n];
        }
        // Starting at 1 keeps c[i - 1] inside the same curve; index 0 would reach back into the
        // last word of the curve before.
        for (int i = 1; i < 512; ++i) {
            ASSERT_LE(c[i], c[i - 1]) << k << " " << i;
            // 512 words back is the same position in the previous curve. Equality has to pass,
            // because the first three words of these curves are all 32767.
            ASSERT_LE(c[i], c[i - 512]) << k << " below curve " << k - 1 << " at " << i;
        }
    }
    const int16_t* curve9 = up_tFixWords + 512 * 9;
    const int16_t head9[9] = {0, 0, 0, 0, 0, 0, 8192, 24575, 32767};
    for (int i = 0; i < 512; ++i) {
        // head9 is read for the first nine positions alone; from index 9 on the curve stays at
        // full scale.
        ASSERT_EQ(curve9[i], i < 9 ? head9[i] : 32767) << i;
    }
    // The common float copy carries the same words.
    EXPECT_EQ(up_GetCommonTable()[512 + 3], 28815.0f / 32768.0f);
}

TEST(FamilyTables, EnvelopeAndSensitivityCurvesKeepTheirShapes) {
    // The attack words are scaled by 2^-31 and the release words by 2^-30, so the two tables can't
    // be read with one common factor.
    EXPECT_NEAR(up_tEfAtk[0] * 0x1p-31, 0.9396, 1e-4);
    EXPECT_NEAR(up_tEfAtk[127] * 0x1p-31, 0.0016, 1e-5);
    EXPECT_NEAR(up_tEfRel[0] * 0x1p-30, 0.2774, 1e-4);
    EXPECT_NEAR(up_tEfRel[127] * 0x1p-30, 0.00033, 1e-6);
    for (int i = 0; i < 128; ++i) {
        EXPECT_EQ(up_tEfAtk[i] & 1u, 0u) << i;
        // A fourth-power curve: index 64 gives (64/127)^4, about 0.0645.
        EXPECT_FLOAT_EQ(up_tDynaEfSens[i], static_cast<float>(std::pow(i / 127.0, 4)));
        EXPECT_NEAR(up_tDynaEfAdj[i], i / 127.0, 0.0005) << i;
        if (i > 0) {
            // Strict comparisons: no two neighbouring entries of these three tables may be equal.
            EXPECT_LT(up_tEfAtk[i], up_tEfAtk[i - 1]) << i;
            EXPECT_LT(up_tEfRel[i], up_tEfRel[i - 1]) << i;
            EXPECT_LT(up_tDynaEfSens2[i - 1], up_tDynaEfSens2[i]) << i;
        }
    }
    // The two sensitivity tables meet at index 32, near 0.0040, but end apart: 0.7309 here against
    // 1.0 in the other.
    EXPECT_NEAR(up_tDynaEfSens2[32], up_tDynaEfSens[32], 1e-4);
    EXPECT_FLOAT_EQ(up_tDynaEfSens2[127], 0.7309f);
    EXPECT_FLOAT_EQ(up_tDynaEfAdj[127], 1.0f);
    for (const uint16_t* curve : up_tDynaEf) {
        EXPECT_EQ(curve[0], 0);
        EXPECT_EQ(curve[1024], 65535);
    }
}

// With code 11 at tempo 1200 the base is 5000 tenths of a millisecond, about 22050 samples at
// 44100 Hz. A limit of 30000 leaves that alone; a limit of 15000 forces one halving, to the delay
// of 2500 tenths.
TEST(TempoDelay, OneBeatWithCentredOffsetsAndTheLimitHalves) {
    uint32_t out[3];
    up_SetTempoDelay(44100, 1200, 1u << 20, 11, 64, 64, out);
    EXPECT_EQ(out[0], up_CalDly10(44100, 5000));
    EXPECT_EQ(out[1], out[0]);
    EXPECT_EQ(out[2], out[0]);
    up_SetTempoDelay(44100, 1200, 30000, 11, 64, 64, out);
    EXPECT_EQ(out[2], up_CalDly10(44100, 5000));
    up_SetTempoDelay(44100, 1200, 15000, 11, 64, 64, out);
    EXPECT_EQ(out[2], up_CalDly10(44100, 2500));
    // A negative sum gives 1 sample.
    up_SetTempoDelay(44100, 1200, 1u << 20, 0, 0, 0, out);
    EXPECT_EQ(out[0], 1u);
}

TEST(TempoDelay, HalvingStopsWhenTheFineOffsetsAloneReachTheLimit) {
    uint32_t out[3];
    // Offsets of +/-64 ms alone give about 5644 samples: a limit of 100 can never be met.
    up_SetTempoDelay(44100, 1200, 100, 11, 127, 127, out);
    // That the call returns at all is part of the check: a loop halving the base until the limit
    // held would not end here.
    EXPECT_GE(out[0], 100u);
}

TEST(Distortion, DriveWordsFallAsTheDriveRises) {
    int16_t low[3];
    int16_t high[3];
    up_SetDstDrive(0, 127, 0, 64, low);
    up_SetDstDrive(127, 127, 0, 64, high);
    EXPECT_EQ(low[1], 704);
    EXPECT_EQ(high[1], 32767);
    // The word that falls with rising drive is the third one; the second climbs from 704 to full
    // scale between the same two calls.
    EXPECT_GT(low[2], high[2]);
    EXPECT_GE(high[2], 1);
    int16_t sc[13] = {};
    up_SetDstSc(0, sc);
    EXPECT_EQ(sc[0], 0);
    EXPECT_EQ(sc[4], 4080);
    EXPECT_EQ(sc[12], 6553);
}

// The setters share the five-word block and each writes its own places: attack word 0, release
// word 1, threshold words 2 and 4. The last setter writes words 2 and 3, so the threshold's word 2
// has to be checked before that call.
TEST(Compressor, RateSelectsTheTableHalf) {
    int16_t w[5] = {};
    up_SetCmpAttack(44100, 0, w);
    EXPECT_EQ(w[0], 12053);
    up_SetCmpAttack(48000, 0, w);
    EXPECT_EQ(w[0], 11179);
    up_SetCmpRelease(44101, 23, w);
    EXPECT_EQ(w[1], 3);
    up_SetCmpThreshold(200, w);
    EXPECT_EQ(w[2], up_tb_coth[48]);
    EXPECT_EQ(w[4], 1023);
    up_SetCmpNsGtThreshold(0, w);
    EXPECT_EQ(w[2], 32767);
    EXPECT_EQ(w[3], 8192);
}

// Owner of a microcode record for the test. The two callbacks find it through rec.owner, answer
// reads from word and note the last write in sent and sentWord.
struct McodeBlock {
    UP_CBlock_s rec;
    // All bits set, so clearing a field shows up as zeros and any neighbouring bit that was lost
    // shows too.
    uint16_t word = 0xFFFF;
    uint16_t sent = 0;
    uint8_t sentWord = 0;
};

TEST(Microcode, OneFieldIsRewrittenAndTheRestKept) {
    static McodeBlock b;
    b.rec.owner = &b;
    b.rec.ReadMcode16bitData = [](UP_CBlock_s* r, uint16_t, uint8_t) {
        return static_cast<McodeBlock*>(r->owner)->word;
    };
    b.rec.SendMcode16bitData = [](UP_CBlock_s* r, uint16_t, uint8_t w, uint16_t v) {
        static_cast<McodeBlock*>(r->owner)->sent = v;
        static_cast<McodeBlock*>(r->owner)->sentWord = w;
    };
    up_ModDsp16bitMcode(&b.rec, 3, 3, 0);  // word 1, bits 4-6
    EXPECT_EQ(b.sentWord, 1);
    // Bits 4 to 6 are the mask 0x0070, and 0xFFFF without them is 0xFF8F; the other thirteen bits
    // come from the word that was read.
    EXPECT_EQ(b.sent, 0xFF8F);
    up_ModDsp16bitMcode(&b.rec, 3, 26, 0);  // no such field
    // sent still holds the value of the call before.
    EXPECT_EQ(b.sent, 0xFF8F);
}

}  // namespace
