/*
 * Checks the isolator at two levels: the words its routines send, and the sound the real kernel
 * makes from them. IsolRecord selects the effect without running set-up, so a test edits the raw
 * parameters first and then calls Entry. IsolKernel replays the recorded words into a McdU5mIsol,
 * so it has to be built after that call. Impulse responses, turned into dB by ResponseDb, show
 * flatness, level and kills, and the last test also inspects the delay memory.
 */
#include "u5m_isol.h"

#include "u5m_lists.h"

#include <EffectsTestSupport.h>
#include <up_sef_u5m_isol.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using veltrano::test::effects::Call;
using veltrano::test::effects::RecordingRecord;

/** The isolator on, every level 64, no kill, hidden gain 64. */
struct IsolRecord : RecordingRecord {
    // Parameter 0 is the on switch, 1 to 3 are the low, mid and high levels, and 4 to 6 are the
    // kills in the same order.
    IsolRecord() {
        const uint16_t user[UP_PRM_COUNT] = {1, 64, 64, 64, 0, 0, 0};
        const uint16_t hidden[UP_PRM_COUNT] = {64};
        Select(&u5m_IsolList, 0, user, hidden);
    }
};

/** The real kernel after the constant words and every word a record sent. */
struct IsolKernel {
    explicit IsolKernel(const RecordingRecord& r, float rate = 44100.0f)
        : kernel(harness.Scratch(), harness.Delay(), heff::dmi::up::sef::SEF_DELAY_FLOATS) {
        kernel.SetSampleRate(rate);
        kernel.Reset();
        UP_ConstPrm constants;
        u5m_IsolGetConstPrm(nullptr, &constants);
        // Constants go in first and the recorded sends follow in order, so a slot written twice
        // keeps its last word. Addresses come from the constants alone.
        for (size_t k = 0; k < constants.coefCount; ++k) {
            kernel.SetCoef(constants.coef[k].value, constants.coef[k].index);
        }
        for (size_t k = 0; k < constants.adrsCount; ++k) {
            kernel.SetAdrs(constants.adrs[k].value, static_cast<uint16_t>(constants.adrs[k].index));
        }
        for (const Call& c : r.sends) {
            if (c.what.rfind("SendCoef", 0) == 0) {
                kernel.SetCoef(static_cast<short>(c.b), static_cast<uint16_t>(c.a));
            }
        }
        // The level ramps start from 0: let them reach their targets.
        const std::vector<float> quiet(1024, 0.0f);
        Run(quiet);
    }
    // Both channels get the same signal. Kernel state carries over from one run to the next, which
    // is why the silent run in the constructor can settle the ramps for the real one.
    void Run(const std::vector<float>& x) { harness.Run(kernel, x, x, left, right); }

    // Must stay declared before kernel: members are initialised in declaration order, and the
    // kernel's constructor takes its scratch and delay buffers from the harness.
    veltrano::test::effects::KernelHarness harness;
    heff::dmi::up::sef::McdU5mIsol kernel;
    std::vector<float> left, right;
};

std::vector<float> Impulse(size_t n, size_t at) {
    std::vector<float> x(n, 0.0f);
    x[at] = 1.0f;
    return x;
}

/** The magnitude in dB of an impulse response at `f` Hz. */
double ResponseDb(const std::vector<float>& h, double f, double rate = 44100.0) {
    // Sums the Fourier series directly at f, which need not fall on a bin. A unit impulse passed
    // unchanged gives 0 dB; an all-zero response gives minus infinity, which still satisfies a
    // less-than check.
    std::complex<double> sum = 0.0;
    for (size_t i = 0; i < h.size(); ++i) {
        sum += static_cast<double>(h[i]) * std::polar(1.0, -2.0 * M_PI * f * static_cast<double>(i) / rate);
    }
    return 20.0 * std::log10(std::abs(sum));
}

std::vector<double> LogFrequencies() {
    std::vector<double> f;
    // Steps of 10 percent give 73 points, the last near 19.1 kHz.
    for (double x = 20.0; x <= 20000.0; x *= 1.1) {
        f.push_back(x);
    }
    return f;
}

TEST(IsolTables, LevelFactorsLimitsAndTypeNumber) {
    // The factor at level 64 is 0.218 of the one at 127, or -13.2 dB, the same difference the
    // signal test below measures between flat and full level.
    const std::pair<int, float> values[] = {{0, 0.0f},         {32, 0.0539556f},  {63, 0.2091307f},
                                            {64, 0.2180452f},  {80, 0.3606602f},  {96, 0.5424808f},
                                            {112, 0.7612841f}, {126, 0.9830744f}, {127, 1.0f}};
    for (const auto& [i, v] : values) {
        EXPECT_NEAR(tb_iso_vol[i], v, 1e-5f) << i;
    }
    IsolRecord r;
    EXPECT_EQ(u5m_IsolTypInfo(&r.rec, 0), 0x7300);
    EXPECT_EQ(u5m_IsolTypInfo(&r.rec, 1), 0);
    EXPECT_EQ(u5m_IsolVarPrmInfo(&r.rec, UP_PRM_USER_MAX, 0), 1);
    EXPECT_EQ(u5m_IsolVarPrmInfo(&r.rec, UP_PRM_USER_MAX, 3), 127);
    // Parameter 9 has an id in the list below but no range, so its maximum reads 0.
    EXPECT_EQ(u5m_IsolVarPrmInfo(&r.rec, UP_PRM_USER_MAX, 9), 0);
    EXPECT_EQ(u5m_IsolVarPrmInfo(&r.rec, UP_PRM_USER_MIN, 1), 0);
    EXPECT_EQ(u5m_IsolVarPrmInfo(&r.rec, UP_PRM_HIDDEN_MAX, 0), 76);
    EXPECT_EQ(u5m_IsolVarPrmInfo(&r.rec, UP_PRM_HIDDEN_MIN, 0), 52);
    EXPECT_EQ(u5m_IsolVarPrmInfo(&r.rec, UP_PRM_HIDDEN_MIN, 1), 0);
    UP_PrmInfo_s ids, hidden, other;
    u5m_IsolPrmInfo(&r.rec, 0, &ids);
    u5m_IsolPrmInfo(&r.rec, 1, &hidden);
    u5m_IsolPrmInfo(&r.rec, 2, &other);
    ASSERT_EQ(ids.count, 16);
    EXPECT_EQ(ids.ids[0], 196);
    EXPECT_EQ(ids.ids[6], 202);
    EXPECT_EQ(ids.ids[9], 164);
    EXPECT_EQ(hidden.ids[0], 251);
    EXPECT_EQ(other.ids, nullptr);
}

struct WordCase {
    const char* name;
    uint16_t user[7];
    uint16_t h0;
    // The three band words are expected in slots 88 to 90 and again in 92 to 94, the dry word in
    // slots 44 and 71.
    int16_t low, mid, high, dry;
};

class IsolWords : public testing::TestWithParam<WordCase> {};

TEST_P(IsolWords, BandAndDryWords) {
    const WordCase& c = GetParam();
    IsolRecord r;
    std::copy(c.user, c.user + 7, r.rec.uprm);
    r.rec.hprm[0] = c.h0;
    r.Entry(UP_ENTRY_SETUP, 0);
    EXPECT_EQ(r.rec.hold, 0);
    for (const int base : {88, 92}) {
        EXPECT_EQ(r.coef[base], c.low);
        EXPECT_EQ(r.coef[base + 1], c.mid);
        EXPECT_EQ(r.coef[base + 2], c.high);
    }
    EXPECT_EQ(r.coef[44], c.dry);
    EXPECT_EQ(r.coef[71], c.dry);
}

// From Flat to TopGainSaturates the low word grows from 1022 to 18684, about 18.3 times. The same
// factor would take mid from 3572 to about 65300 and high from 2100 to about 38400, so both stop
// at 32767. RawValues must give the same words as the top limits.
INSTANTIATE_TEST_SUITE_P(
    Cases, IsolWords,
    testing::Values(WordCase{"Flat", {1, 64, 64, 64, 0, 0, 0}, 64, 1022, 3572, 2100, 0},
                    WordCase{"OffIgnoresLevelsAndKills", {0, 127, 127, 127, 1, 0, 1}, 64, 0, 0, 0, 1023},
                    WordCase{"Kills", {1, 64, 64, 64, 1, 1, 1}, 64, 0, 0, 0, 0},
                    WordCase{"LevelZero", {1, 0, 64, 0, 0, 0, 0}, 64, 0, 3572, 0, 0},
                    // The mid and high words would pass 32767 at the top gain code and wrap negative.
                    WordCase{"TopGainSaturates", {1, 127, 127, 127, 0, 0, 0}, 76, 18684, 32767, 32767, 0},
                    // Raw values past the limits are held inside the level table.
                    WordCase{"RawValues", {9, 900, 900, 900, 0, 0, 0}, 900, 18684, 32767, 32767, 0}),
    [](const testing::TestParamInfo<WordCase>& c) { return std::string(c.param.name); });

TEST(IsolSignals, OffPassesTheInputAt1023Over1024) {
    IsolRecord r;
    r.rec.uprm[0] = 0;
    r.Entry(UP_ENTRY_SETUP, 0);
    IsolKernel k(r);
    std::vector<float> x(512);
    for (size_t i = 0; i < x.size(); ++i) {
        x[i] = std::sin(0.05f * static_cast<float>(i)) * 0.5f;
    }
    k.Run(x);
    for (size_t i = 0; i < x.size(); ++i) {
        // Output i is compared with input i, so the dry path must add no delay as well as have the
        // gain 1023/1024 of its word.
        ASSERT_NEAR(k.left[i], x[i] * 1023.0f / 1024.0f, 1e-6f) << i;
        ASSERT_NEAR(k.right[i], x[i] * 1023.0f / 1024.0f, 1e-6f) << i;
    }
}

TEST(IsolSignals, TheBandsSumFlatAndLevel127IsAbout13dBLouder) {
    IsolRecord flat;
    flat.Entry(UP_ENTRY_SETUP, 0);
    IsolKernel k(flat);
    k.Run(Impulse(8192, 0));
    IsolRecord loud;
    for (int i = 1; i <= 3; ++i) {
        loud.rec.uprm[i] = 127;
    }
    loud.Entry(UP_ENTRY_SETUP, 0);
    IsolKernel l(loud);
    l.Run(Impulse(8192, 0));
    // The sum is flat to 0.2 dB up to 16 kHz and rises to about 0.25 dB at 20 kHz; every band is 13.2 dB
    // louder at level 127, so the difference is the same at every frequency.
    for (const double f : LogFrequencies()) {
        const double sum = ResponseDb(k.left, f);
        EXPECT_NEAR(sum, 0.0, f < 16000.0 ? 0.2 : 0.3) << f;
        EXPECT_NEAR(ResponseDb(k.right, f), sum, 1e-9) << f;
        EXPECT_NEAR(ResponseDb(l.left, f) - sum, 13.2, 0.1) << f;
    }
}

TEST(IsolSignals, AKilledBandIsSilentAndTheOthersStay) {
    IsolRecord r;
    // Killing the low band must empty 100 Hz and leave 10 kHz within 0.5 dB. The loop below kills
    // mid and then high, and 100 Hz must stay.
    r.rec.uprm[4] = 1;
    r.Entry(UP_ENTRY_SETUP, 0);
    IsolKernel k(r);
    k.Run(Impulse(8192, 0));
    EXPECT_LT(ResponseDb(k.left, 100.0), -40.0);
    EXPECT_NEAR(ResponseDb(k.left, 10000.0), 0.0, 0.5);
    for (const int band : {5, 6}) {
        IsolRecord other;
        other.rec.uprm[band] = 1;
        other.Entry(UP_ENTRY_SETUP, 0);
        IsolKernel o(other);
        o.Run(Impulse(8192, 0));
        EXPECT_NEAR(ResponseDb(o.left, 100.0), 0.0, 0.5) << band;
    }
}

TEST(IsolSignals, TheLowBandIsFiveSamplesLateInItsOwnMemoryPositions) {
    IsolRecord r;
    // Killing mid and high leaves the low band as the only path to the output.
    r.rec.uprm[5] = 1;
    r.rec.uprm[6] = 1;
    r.Entry(UP_ENTRY_SETUP, 0);
    IsolKernel k(r);
    // The low band alone, against the same words with no delay: the first-split low-pass response five
    // samples later.
    k.kernel.Reset();
    // Clears what the settling run left, so that a non-zero value found below was written by the
    // impulse run. The coefficient words have to survive the Reset above, or no impulse would come
    // through.
    std::fill(k.harness.delay.begin(), k.harness.delay.end(), 0.0f);
    k.Run(Impulse(256, 0));
    const auto first = std::find_if(k.left.begin(), k.left.end(), [](float v) { return v != 0.0f; });
    // With a silent output the search would end at 256, so this also fails when nothing comes out.
    EXPECT_EQ(first - k.left.begin(), 5);
    // Only positions 0 to 6 and 256 to 262 (wrapping downwards from the running position) were touched.
    const std::vector<float>& d = k.harness.delay;
    // Used as a mask for wrapping, which needs a power-of-two buffer length. For the last
    // position, i = m, (0 - m) & m is 1: one step below position 0. A run of 256 frames covers
    // distances 0 to 255, so positions 0 to 262 and the last 255 of the buffer may be non-zero.
    const uint32_t m = static_cast<uint32_t>(heff::dmi::up::sef::SEF_DELAY_FLOATS) - 1;
    for (uint32_t i = 0; i <= m; ++i) {
        const uint32_t fromLeft = (0u - i) & m;  // how far below position 0
        const bool left = i <= 6 || fromLeft < 256;
        const bool right = (i >= 256 && i <= 262) || ((256u - i) & m) < 256;
        if (!left && !right) {
            ASSERT_EQ(d[i], 0.0f) << i;
        }
    }
}

}  // namespace
