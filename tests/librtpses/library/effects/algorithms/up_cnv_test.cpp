#include "up_cnv.h"

#include <up_tables.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

struct Conversion {
    const char* name;
    std::function<int64_t()> run;
    int64_t expected;
};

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
};

class Conversions : public testing::TestWithParam<Conversion> {};

TEST_P(Conversions, GiveTheStatedWord) {
    EXPECT_EQ(GetParam().run(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, Conversions, testing::ValuesIn(kConversions),
                         [](const auto& p) { return std::string(p.param.name); });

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
    EXPECT_GE(out[0], 100u);
}

TEST(Distortion, DriveWordsFallAsTheDriveRises) {
    int16_t low[3];
    int16_t high[3];
    up_SetDstDrive(0, 127, 0, 64, low);
    up_SetDstDrive(127, 127, 0, 64, high);
    EXPECT_EQ(low[1], 704);
    EXPECT_EQ(high[1], 32767);
    EXPECT_GT(low[2], high[2]);
    EXPECT_GE(high[2], 1);
    int16_t sc[13] = {};
    up_SetDstSc(0, sc);
    EXPECT_EQ(sc[0], 0);
    EXPECT_EQ(sc[4], 4080);
    EXPECT_EQ(sc[12], 6553);
}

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

struct McodeBlock {
    UP_CBlock_s rec;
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
    EXPECT_EQ(b.sent, 0xFF8F);
    up_ModDsp16bitMcode(&b.rec, 3, 26, 0);  // no such field
    EXPECT_EQ(b.sent, 0xFF8F);
}

}  // namespace
