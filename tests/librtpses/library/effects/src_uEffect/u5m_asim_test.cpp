/*
 * Tests the amplifier simulator in two ways. The record tests run the set-up on a recording record
 * and compare drive, stage, level, trim and mix words with fixed values, including raw parameters
 * far outside their limits. The block tests use a real block: one counts ticks to follow the mute
 * and delayed rebuild after an amplifier change, one compares an impulse response with a
 * calculated low-pass, and one measures distortion against drive. Each block test runs silence
 * after choosing the type, because the type is applied only when processing starts.
 */
#include "u5m_asim.h"

#include "u5m_spectrum.h"

#include <EffectsTestSupport.h>
#include <sef_block.h>
#include <up_filter_design.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

namespace {

using heff::dmi::up::sef::BlockU5m;
using veltrano::test::effects::RecordingRecord;

constexpr float kPi = 3.14159265358979f;

/** The record on the amplifier's local type after a full set-up with P0, P1, P2, P3, P9 and H0, H1. */
struct AsimRecord {
    // The mode has to be in the record before set-up, which derives the mix words from it: mode 1
    // leaves out the dry signal and mode 2 blends it in. Parameters not set here stay 0.
    AsimRecord(uint16_t p0, uint16_t p3, uint16_t h1 = 64, uint8_t mode = 2, uint16_t amp = 3) {
        uint16_t u[32] = {};
        uint16_t h[32] = {};
        u[0] = p0;
        u[1] = amp;
        u[2] = 48;
        u[3] = p3;
        u[9] = 100;
        h[0] = 64;
        h[1] = h1;
        r.rec.mode = mode;
        r.Select(&u5m_AsimList, 0, u, h);
        r.Entry(UP_ENTRY_SETUP, 0);
    }
    RecordingRecord r;
};

struct DriveCase {
    const char* name;
    uint16_t p0;
    uint16_t p3;
    int16_t drive;
    int16_t stage;
    int16_t level;
};

// A setting of 64 falls on step 50 of both the drive and the level table. The make-up for drive 6
// works out as (2 * 32767 * 4096 + 32768) >> 19 = 512, the same word as the plain make-up from
// drive 7 on.
const DriveCase kDrives[] = {
    // Drive 0 halves the stage and makes up with the largest factor.
    {"drive_0_full_level", 0, 127, 8, 2048, 4095},
    {"drive_7_plain_make_up", 7, 127, 29, 4096, 512},
    {"drive_top", 127, 127, 32767, 4096, 512},
    {"level_0_silences", 64, 0, DriveTable[101 + 50], 4096, 0},
    {"drive_6_tube_make_up", 6, 127, 24, 4096, (2 * 32767 * 4096 + 32768) >> 19},
    {"drive_3_mid_level", 3, 64, 14, 4096,
     static_cast<int16_t>((2 * int64_t{LevelConvertSqu[50]} * 6880 + 32768) >> 19)},
};

class AsimDrive : public testing::TestWithParam<DriveCase> {};

TEST_P(AsimDrive, SendsDriveStageAndLevelWords) {
    const DriveCase& c = GetParam();
    AsimRecord a(c.p0, c.p3);
    EXPECT_EQ(a.r.rec.coef[12], c.drive);
    EXPECT_EQ(a.r.rec.coef[21], c.stage);
    EXPECT_EQ(a.r.rec.coef[29], c.level);
    // A level change alone recomputes the same three words.
    a.r.rec.uprm[3] = 0;
    a.r.Entry(UP_ENTRY_USER, 3);
    EXPECT_EQ(a.r.rec.coef[29], 0);
    EXPECT_EQ(a.r.rec.coef[12], c.drive);
}

INSTANTIATE_TEST_SUITE_P(Words, AsimDrive, testing::ValuesIn(kDrives),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(AsimFamily, InputTrimFollowsTheHiddenGainAndTheOutputTrimTheLevel) {
    // One step of H1 is 1 dB around 64: twelve steps up give 4096 * 10^0.6 = 16306 and twelve down
    // give 1028, fractions dropped. Values outside 52 to 76 are held at the nearer limit, so 0
    // acts as 52 and 200 as 76. Word 49 does not depend on H1.
    const std::pair<uint16_t, int16_t> trims[] = {
        {52, 1028}, {64, 4096}, {76, 16306}, {0, 1028}, {200, 16306}};
    for (const auto& [h1, trim] : trims) {
        AsimRecord a(50, 70, h1);
        EXPECT_EQ(a.r.rec.coef[2], trim) << h1;
        EXPECT_EQ(a.r.rec.coef[3], trim) << h1;
        EXPECT_EQ(a.r.rec.coef[49], 16384) << h1;
    }
}

TEST(AsimFamily, DescribesItsParametersAndType) {
    RecordingRecord r;
    r.Select(&u5m_AsimList, 0);
    EXPECT_EQ(u5m_AsimTypInfo(&r.rec, 0), 19201);
    EXPECT_EQ(u5m_AsimTypInfo(&r.rec, 1), 0);
    UP_PrmInfo_s info;
    u5m_AsimPrmInfo(&r.rec, 0, &info);
    ASSERT_EQ(info.count, 16);
    EXPECT_EQ(info.ids[0], 107);
    EXPECT_EQ(info.ids[9], 8);
    EXPECT_EQ(info.ids[4], 163);
    u5m_AsimPrmInfo(&r.rec, 1, &info);
    ASSERT_EQ(info.count, 2);
    EXPECT_EQ(info.ids[1], 268);
    u5m_AsimPrmInfo(&r.rec, 2, &info);
    EXPECT_EQ(info.ids, nullptr);
    EXPECT_EQ(u5m_AsimVarPrmInfo(&r.rec, UP_PRM_USER_MAX, 1), 6);
    EXPECT_EQ(u5m_AsimVarPrmInfo(&r.rec, UP_PRM_USER_MIN, 2), 34);
    EXPECT_EQ(u5m_AsimVarPrmInfo(&r.rec, UP_PRM_USER_MIN, 9), 1);
    EXPECT_EQ(u5m_AsimVarPrmInfo(&r.rec, UP_PRM_USER_MAX, 16), 0);
    EXPECT_EQ(u5m_AsimVarPrmInfo(&r.rec, UP_PRM_HIDDEN_MAX, 1), 76);
    EXPECT_EQ(u5m_AsimVarPrmInfo(&r.rec, UP_PRM_HIDDEN_MIN, 0), 52);
    EXPECT_EQ(u5m_AsimVarPrmInfo(&r.rec, UP_PRM_HIDDEN_MIN, 2), 0);
    EXPECT_EQ(u5m_AsimVarPrmInfo(&r.rec, 4, 0), 0);
    // Another local type runs nothing.
    r.Select(&u5m_AsimList, 1);
    r.Entry(UP_ENTRY_SETUP, 0);
    EXPECT_TRUE(r.sends.empty());
}

TEST(AsimFamily, SystemConnectionMixesAllWetAndNoDry) {
    AsimRecord a(50, 70, 64, 1);
    EXPECT_EQ(a.r.rec.status, 1);
    EXPECT_EQ(a.r.rec.coef[48], 16384);
    EXPECT_EQ(a.r.rec.coef[60], 0);
    EXPECT_EQ(a.r.rec.coef[63], 0);
    AsimRecord insertion(50, 70);
    EXPECT_EQ(insertion.r.rec.status, 0);
    EXPECT_EQ(insertion.r.rec.coef[48], 11599);
    EXPECT_GT(insertion.r.rec.coef[60], 0);
    // The dry words of the two sides must match, or the blend would shift the image.
    EXPECT_EQ(insertion.r.rec.coef[61], insertion.r.rec.coef[64]);
}

TEST(AsimFamily, RawValuesBeyondTheLimitsStayInsideTheTables) {
    RecordingRecord r;
    uint16_t u[32];
    uint16_t h[32];
    std::fill(std::begin(u), std::end(u), uint16_t{65535});
    std::fill(std::begin(h), std::end(h), uint16_t{65535});
    r.Select(&u5m_AsimList, 0, u, h);
    r.Entry(UP_ENTRY_SETUP, 0);
    // The limited values are those of the top settings: 32767 is the drive word for 127 and 16306
    // the trim for H1 = 76.
    EXPECT_EQ(r.rec.coef[12], 32767);
    EXPECT_EQ(r.rec.coef[2], 16306);
    // Runs each user entry by itself too, since a single change must limit raw values just as the
    // full set-up does.
    for (int i = 0; i < 16; ++i) {
        r.Entry(UP_ENTRY_USER, i);
    }
    EXPECT_EQ(r.rec.coef[29], 512);
}

// ---- Through a real block ----

std::unique_ptr<BlockU5m> MakeBlock(uint8_t mode = 2) {
    return std::unique_ptr<BlockU5m>(static_cast<BlockU5m*>(heff::dmi::up_sef_u5m_Create(mode, 0, 2)));
}

/** Silence in calls of at most 4096 frames (a staged type is applied at the start of a call). */
void RunSilence(BlockU5m& block, int frames) {
    for (; frames > 4096; frames -= 4096) {
        RunSilence(block, 4096);
    }
    std::vector<float> a(static_cast<size_t>(frames), 0.0f);
    std::vector<float> b(static_cast<size_t>(frames), 0.0f);
    float* in[2] = {a.data(), a.data()};
    float* out[2] = {a.data(), b.data()};
    block.Process(in, out, frames);
}

// Returns a copy of words 4 to 24, so that a later state can be compared with it while the block
// goes on changing its own. The range also takes in the drive word at 12 and the stage word at 21.
std::array<int16_t, 21> FilterWords(const int16_t* coef) {
    std::array<int16_t, 21> w{};
    for (int k = 0; k < 21; ++k) {
        w[static_cast<size_t>(k)] = coef[4 + k];
    }
    return w;
}

TEST(AsimBlock, AmpChangesMuteAtOnceAndRebuildOnceFourTicksAfterTheLast) {
    auto block = MakeBlock();
    block->SetSampleRate(44100.0f);
    uint16_t u[32] = {};
    u[0] = 50;
    u[1] = 3;
    u[2] = 48;
    u[3] = 70;
    u[9] = 127;
    uint16_t h[32] = {62, 64};
    block->SetType(53, u, h);
    RunSilence(*block, 8192);
    // Points into the live record, so the checks below see each change without fetching it again;
    // the trim is copied because the mute overwrites it.
    const int16_t* coef = block->rec.coef;
    const int16_t trim = coef[2];
    // With a trim of 0 the mute checks would pass without any mute.
    ASSERT_NE(trim, 0);
    const auto type3 = FilterWords(coef);

    // No processing runs between the change and the checks, so the mute has to come from the
    // parameter call itself.
    block->SetUprm(1, 4);
    EXPECT_EQ(coef[2], 0);
    EXPECT_EQ(coef[3], 0);
    EXPECT_EQ(coef[49], 0);
    RunSilence(*block, 2 * 441);  // two ticks
    // The second change starts the wait again. Five ticks after the first change the block is
    // still muted; only the fourth tick after this one brings the rebuild. A tick is 441 frames,
    // or 10 ms at 44.1 kHz.
    block->SetUprm(1, 5);
    RunSilence(*block, 3 * 441);  // three ticks after the last change: still muted, filters untouched
    EXPECT_EQ(coef[2], 0);
    EXPECT_EQ(coef[49], 0);
    EXPECT_EQ(FilterWords(coef), type3);
    RunSilence(*block, 441);
    EXPECT_EQ(coef[2], trim);
    EXPECT_EQ(coef[3], trim);
    EXPECT_EQ(coef[49], 16384);
    EXPECT_NE(FilterWords(coef), type3);

    // The rebuilt words are type 5's, as a fresh set-up makes them.
    auto fresh = MakeBlock();
    fresh->SetSampleRate(44100.0f);
    u[1] = 5;
    fresh->SetType(53, u, h);
    RunSilence(*fresh, 8192);
    EXPECT_EQ(FilterWords(coef), FilterWords(fresh->rec.coef));
}

struct ToneCase {
    const char* name;
    uint16_t code;
};
const ToneCase kTones[] = {{"lowest_1k", 34}, {"mid_5k", 48}, {"top_20k", 60}};

class AsimTone : public testing::TestWithParam<ToneCase> {};

// A flat amplifier leaves only the tone low-pass: at small signal the path is the first-order bilinear
// low-pass of the code's prewarped frequency, up to one overall gain.
TEST_P(AsimTone, FlatAmplifierIsTheFirstOrderLowPass) {
    // Mode 1 has no dry signal, which would otherwise fill in what the low-pass removes.
    auto block = MakeBlock(1);
    block->SetSampleRate(44100.0f);
    uint16_t u[32] = {};
    u[0] = 0;
    u[1] = 0;
    u[2] = GetParam().code;
    u[3] = 100;
    u[9] = 127;
    uint16_t h[32] = {64, 64};
    block->SetType(53, u, h);
    RunSilence(*block, 16384);
    constexpr int kN = 8192;
    std::vector<float> x(kN, 0.0f);
    std::vector<float> yl(kN, 0.0f);
    std::vector<float> yr(kN, 0.0f);
    // The impulse is small so that the drive stage stays in its linear range; clipping would add
    // content that the design curve lacks.
    x[0] = 0.001f;
    float* in[2] = {x.data(), x.data()};
    float* out[2] = {yl.data(), yr.data()};
    block->Process(in, out, kN);
    const double k = up_tTanFc44100[GetParam().code];
    const auto measured = [&](double f) {
        return std::sqrt(veltrano::test::effects::BinPower(yl, f, 44100.0, false));
    };
    const auto design = [&](double f) {
        // Here z stands for a delay of one sample. At 0 Hz it is 1 and the design gives 2k / 2k =
        // 1, so the ratio at 20 Hz is practically the path's overall gain.
        const std::complex<double> z = std::polar(1.0, -2.0 * kPi * f / 44100.0);
        return std::abs(k * (1.0 + z) / ((1.0 + k) + (k - 1.0) * z));
    };
    const double reference = measured(20.0) / design(20.0);
    ASSERT_GT(reference, 0.0);
    // Steps of a factor of 1.25 make 30 points, from 20 Hz to about 12.9 kHz.
    for (double f = 20.0; f <= 16000.0; f *= 1.25) {
        const double db = 20.0 * std::log10(measured(f) / design(f) / reference);
        EXPECT_NEAR(db, 0.0, 0.1) << f;
    }
    EXPECT_EQ(yl, yr);
}

INSTANTIATE_TEST_SUITE_P(Codes, AsimTone, testing::ValuesIn(kTones),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace

namespace {

/** The distortion of a 1 kHz sine at -6 dBFS through the amp simulator at `drive`, 48 kHz. */
double DistortionAt(uint16_t drive) {
    auto block = MakeBlock(1);
    block->SetSampleRate(48000.0f);
    uint16_t u[32] = {};
    u[0] = drive;
    u[1] = 0;
    // The highest tone code takes the least from the harmonics being measured.
    u[2] = 60;
    u[3] = 100;
    u[9] = 127;
    uint16_t h[32] = {64, 64};
    block->SetType(53, u, h);
    RunSilence(*block, 16384);
    return veltrano::test::effects::HarmonicDistortion(*block, 48000.0);
}

// At -6 dBFS the drive stage clips the sine to a square from low drive settings on: the distortion rises
// from drive 0 and then holds at the square's (odd harmonics 3 to 9: about 0.43), never falling back.
TEST(AsimBlock, DistortionRisesWithDriveUpToTheSquare) {
    const double clean = DistortionAt(0);
    double previous = DistortionAt(32);
    EXPECT_GT(previous, 10.0 * clean);
    // A square's odd harmonics are 1/3, 1/5, 1/7 and 1/9 of its fundamental, and the root of the
    // sum of their squares is 0.429.
    EXPECT_NEAR(previous, 0.43, 0.02);
    for (const uint16_t drive : {64, 127}) {
        const double thd = DistortionAt(drive);
        // The small margin allows for measuring noise once the distortion has levelled off.
        EXPECT_GT(thd, previous - 1e-3) << drive;
        previous = thd;
    }
}

}  // namespace
