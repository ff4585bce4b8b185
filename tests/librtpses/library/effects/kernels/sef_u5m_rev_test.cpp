/*
 * Tests a reverb at three levels: the parameter code that turns user values into register words,
 * the kernel that turns those words into sound, and both together inside the engine. For the
 * first, a fake block records the coefficients and addresses it is sent; the kernel tests then
 * load that record into a bare kernel with its own buffers. The engine tests send impulses and
 * check arrival times, decay and finite memory. Addresses are relative to a write position that
 * moves down through a 131072-cell ring, and levels ramp up from zero after a reset, so impulses
 * are sent only after a settling time.
 */
#include "rev_fixture.h"

#include <sef_u5m_rev.h>
#include <u5m_rev3.h>
#include <up_rev.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace {

using heff::dmi::up::sef::McdU5mRev;
using rev_test::FakeBlock;
using rev_test::PrimedCore;

// ---- The family, through a fake block that records what it sends ----

TEST(Rev3Family, ModeZeroForTheApplicationsTypeSetsItsRegisters) {
    FakeBlock b(0, 44100);
    b.Setup();
    // Register number to signed 16-bit word. Some entries are the same value with opposite signs,
    // such as 16 and 15 at 10780 and -10780, so the sign matters as much as the size.
    const std::map<int, int> expected = {
        {0, 8192},    {1, 8192},   {2, 8192},   {3, 8192},   {94, 8192},  {95, 8192},   {10, 19456},
        {35, 32767},  {43, 32767}, {56, 32767}, {93, 32767}, {44, 9828},  {60, 9828},   {90, 0},
        {15, -10780}, {17, 5604},  {14, 27164}, {16, 10780}, {20, 11469}, {19, -11469},
    };
    for (const auto& [reg, word] : expected) {
        EXPECT_EQ(b.coef[reg], word) << reg;
    }
    for (int reg : {45, 46, 47, 48, 61, 62, 63, 64}) {
        EXPECT_EQ(b.coef[reg], 19822) << reg;
    }
    for (int reg : {26, 32, 40, 53}) {
        EXPECT_EQ(b.coef[reg], 16384) << reg;
    }
    // Addresses are stored one per three register numbers, hence the division. Register 90 is the
    // base; the distances 560 and 687 of registers 24 and 48 are the frames at which the first wet
    // sound arrives left and right in the engine test below.
    EXPECT_EQ(b.adrs[90 / 3], 19971u);
    EXPECT_EQ(b.adrs[24 / 3], 19971u + 560);
    EXPECT_EQ(b.adrs[48 / 3], 19971u + 687);
    EXPECT_EQ(b.adrs[0], 19971u + 564);
    EXPECT_EQ(b.rec.hold, 0);
    // Mode 1 never resends the flat stage-2 rows, whatever user parameter changes.
    b.sent.clear();
    for (int i = 0; i < 16; ++i) {
        b.User(i, b.rec.uprm[i]);
    }
    for (int reg : {26, 25, 27, 32, 31, 33, 40, 39, 41, 53, 52, 54}) {
        EXPECT_EQ(b.sent.count(reg), 0u) << reg;
    }
}

// One amount and the words it must give. In mode 2 the middle value 64 has both parts at full
// level: below it the wet part fades, above it the dry part does, so 1 gives 8191 and 0 while 127
// gives 0 and 18380. In mode 1 the dry word is 0 and the wet word full at both amounts tested.
struct DryWetCase {
    const char* name;
    uint8_t mode;
    uint16_t amount;
    int16_t dry;
    int16_t wet;
};

const DryWetCase kDryWet[] = {
    {"amount_1", 2, 1, 8191, 0},       {"amount_64", 2, 64, 8191, 18380},   {"amount_127", 2, 127, 0, 18380},
    {"send_amount_1", 1, 1, 0, 18380}, {"send_amount_64", 1, 64, 0, 18380},
};

class Rev3DryWet : public testing::TestWithParam<DryWetCase> {};

TEST_P(Rev3DryWet, AmountGivesDryAndWetWords) {
    const DryWetCase& c = GetParam();
    FakeBlock b(0, 44100, c.mode);
    b.Setup();
    b.User(9, c.amount);
    // The dry word goes to registers 76 and 88 and the wet word to 77 and 89, so both copies are
    // checked.
    EXPECT_EQ(b.coef[76], c.dry);
    EXPECT_EQ(b.coef[88], c.dry);
    EXPECT_EQ(b.coef[77], c.wet);
    EXPECT_EQ(b.coef[89], c.wet);
}

INSTANTIATE_TEST_SUITE_P(Amounts, Rev3DryWet, testing::ValuesIn(kDryWet),
                         [](const testing::TestParamInfo<DryWetCase>& i) {
                             return std::string(i.param.name);
                         });

TEST(Rev3Family, TheDoubledWetWordSaturatesInsteadOfWrapping) {
    FakeBlock b(0, 44100);
    b.Setup();
    b.Hidden(0, 76);
    b.User(9, 127);
    // Wrapping would turn a loud setting into a negative gain: 20000 doubled is 40000, which reads
    // as -25536 in 16 bits.
    EXPECT_EQ(b.coef[77], 32767);
    EXPECT_EQ(b.coef[89], 32767);
}

TEST(Rev3Family, EachParameterResendsOnlyItsHandlersRegisters) {
    const std::set<int> dryWet = {76, 77, 88, 89};
    const std::set<int> shelf = {11, 12, 13};
    // Lines: comb and all-pass addresses, all-pass words and the levels.
    std::set<int> lines = {44, 60, 45, 46, 47, 48, 61, 62, 63, 64};
    for (int r :
         {15, 17, 14, 16, 19, 21, 18, 20, 66, 68, 67, 69, 72, 74, 73, 75, 78, 80, 79, 81, 84, 86, 85, 87}) {
        lines.insert(r);
    }
    // These 32 numbers are all the multiples of three from 0 to 93, so a change of this parameter
    // resends the complete address set.
    std::set<int> lineAdrs;
    for (int r : {36, 45, 66, 93, 9,  12, 15, 42, 27, 30, 33, 39, 51, 54, 57, 60,
                  18, 21, 72, 78, 84, 87, 3,  6,  63, 69, 75, 81, 90, 24, 48, 0}) {
        lineAdrs.insert(r);
    }
    FakeBlock b(0, 44100);
    b.Setup();
    // The records accumulate, so they are emptied before a step. Comparing whole sets then catches
    // a register sent needlessly as well as one left out.
    b.sent.clear();
    b.Hidden(0, 70);
    EXPECT_EQ(b.sent, dryWet);
    for (int h : {2, 3}) {
        b.sent.clear();
        b.Hidden(h, 50);
        EXPECT_EQ(b.sent, shelf) << h;
    }
    // These hidden parameters must send neither coefficients nor addresses.
    for (int h : {1, 4, 5, 6}) {
        b.sent.clear();
        b.sentAdrs.clear();
        b.Hidden(h, 0);
        EXPECT_TRUE(b.sent.empty()) << h;
        EXPECT_TRUE(b.sentAdrs.empty()) << h;
    }
    b.sent.clear();
    b.sentAdrs.clear();
    b.User(12, 90);
    EXPECT_EQ(b.sent, lines);
    EXPECT_EQ(b.sentAdrs, lineAdrs);
}

TEST(Rev3Family, InfoFunctionsAnswerByLocalType) {
    FakeBlock reverb(0, 44100);
    FakeBlock room(9, 44100);
    int count = 0;
    const uint16_t* ids = u5m_Rev3PrmInfo(&reverb.rec, 0, &count);
    // Stops the test on null, because the table is read right below.
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(count, 16);
    EXPECT_EQ(ids[5], 163);
    EXPECT_EQ(ids[9], 8);
    ids = u5m_Rev3PrmInfo(&room.rec, 0, &count);
    EXPECT_EQ(ids[5], 16);
    EXPECT_EQ(ids[8], 19);
    ids = u5m_Rev3PrmInfo(&room.rec, 1, &count);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(ids[0], 251);
    EXPECT_EQ(ids[3], 254);
    EXPECT_EQ(u5m_Rev3PrmInfo(&room.rec, 2, &count), nullptr);
    EXPECT_EQ(u5m_Rev3TypInfo(&reverb.rec, 0), 256);
    EXPECT_EQ(u5m_Rev3TypInfo(&room.rec, 0), 4352);
    EXPECT_EQ(u5m_Rev3TypInfo(&room.rec, 1), 0);
    EXPECT_EQ(u5m_Rev3VarPrmInfo(&room.rec, UP_PRM_USER_MAX, 7), 104);
    EXPECT_EQ(u5m_Rev3VarPrmInfo(&reverb.rec, UP_PRM_USER_MAX, 7), 0);
    EXPECT_EQ(u5m_Rev3VarPrmInfo(&reverb.rec, UP_PRM_HIDDEN_MIN, 2), 4);
    // Index 16 is one past the sixteen user parameters and must answer 0, as must the unsupported
    // query kind 4 on the next line.
    EXPECT_EQ(u5m_Rev3VarPrmInfo(&reverb.rec, UP_PRM_USER_MAX, 16), 0);
    EXPECT_EQ(u5m_Rev3VarPrmInfo(&reverb.rec, 4, 0), 0);
    EXPECT_EQ(u5m_Rev3_input_step[1], 1);
    EXPECT_EQ(sizeof(u5m_Rev3_tm), 1152u);
}

// ---- The kernel ----

struct Kernel {
    std::vector<float> scratch = std::vector<float>(1216, 0.0f);
    std::vector<float> memory = std::vector<float>(131072, 0.0f);
    McdU5mRev k{scratch.data(), memory.data(), 131072};

    // Copies the recorded registers into the kernel; slot s belongs to register 3 · s. The offset
    // is added to each address so that a test can shift them all by a full turn of the memory.
    void Load(const FakeBlock& b, uint32_t addOffset = 0) {
        for (uint16_t r = 0; r < 96; ++r) {
            k.SetCoef(b.coef[r], r);
        }
        for (uint16_t s = 0; s < 32; ++s) {
            k.SetAdrs(b.adrs[s] + addOffset, static_cast<uint16_t>(3 * s));
        }
    }

    /** An impulse on the left after `lead` frames of silence, then `n` frames; left and right out. */
    std::vector<float> Run(int lead, int n) {
        std::vector<float> outs;
        float zl[64] = {}, zr[64] = {}, ol[64], orr[64];
        for (int done = 0; done < lead + n; done += 64) {
            std::fill(std::begin(zl), std::end(zl), 0.0f);
            if (done == lead) {
                zl[0] = 1.0f;
            }
            float* in[2] = {zl, zr};
            float* out[2] = {ol, orr};
            k.ProcessPage(in, out, 64);
            if (done >= lead) {
                outs.insert(outs.end(), ol, ol + 64);
                outs.insert(outs.end(), orr, orr + 64);
            }
        }
        return outs;
    }
};

TEST(RevKernel, LevelProductsDoNotDependOnTheWriteOrder) {
    // Sorted on purpose: next_permutation ends after the highest order, so only a sorted start
    // visits all six.
    std::vector<uint16_t> order = {0, 76, 94};
    short words[96] = {};
    words[0] = 8192;
    words[76] = 8191;
    words[94] = 8192;
    do {
        Kernel k;
        for (uint16_t r : order) {
            k.k.SetCoef(words[r], r);
        }
        // The target is the product of the three fractions and 64, just under 1 here, whichever
        // register is written last.
        EXPECT_FLOAT_EQ(k.k.Ramp(1).target[0], 0.25f * (8191.0f / 32768.0f) * 0.25f * 64.0f);
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST(RevKernel, IgnoredRegistersAndWrappedAddressesChangeNothing) {
    FakeBlock b(0, 44100);
    b.Setup();
    Kernel plain;
    plain.Load(b);
    plain.k.SetSampleRate(44100.0f);
    const std::vector<float> reference = plain.Run(512, 4096);
    Kernel noisy;
    noisy.Load(b);
    noisy.k.SetSampleRate(44100.0f);
    // Numbers below 96 here are registers the kernel does not use; the rest lie beyond the last
    // one.
    for (uint16_t r : {57, 58, 59, 65, 70, 71, 82, 83, 91, 96, 97, 200, 65535}) {
        noisy.k.SetCoef(-12345, r);
    }
    noisy.k.SetAdrs(77777, 1);
    noisy.k.SetAdrs(77777, 96);
    EXPECT_EQ(noisy.Run(512, 4096), reference);
    Kernel wrapped;
    // One full memory length added to each address must wrap back to the same cells.
    wrapped.Load(b, 131072);
    wrapped.k.SetSampleRate(44100.0f);
    EXPECT_EQ(wrapped.Run(512, 4096), reference);
    // Guards against comparing silence with silence, which would make the equalities above pass
    // for a dead kernel.
    float energy = 0.0f;
    for (float v : reference) {
        energy += v * v;
    }
    EXPECT_GT(energy, 0.01f);
}

TEST(RevKernel, AfterResetTheOutputRisesFromSilence) {
    FakeBlock b(0, 44100);
    b.Setup();
    Kernel k;
    k.Load(b);
    k.k.SetSampleRate(44100.0f);
    k.k.Reset();
    std::vector<float> ones(64, 1.0f), zeros(64, 0.0f), ol(64), orr(64);
    float* in[2] = {ones.data(), zeros.data()};
    float* out[2] = {ol.data(), orr.data()};
    k.k.ProcessPage(in, out, 64);
    EXPECT_EQ(ol[0], 0.0f);
    for (int i = 1; i < 64; ++i) {
        EXPECT_GE(ol[i], ol[i - 1]) << i;
    }
    // Together with the first page this makes 320 frames: enough for the dry ramp to arrive, yet
    // short of the first reflection at 560.
    for (int page = 0; page < 4; ++page) {
        k.k.ProcessPage(in, out, 64);
    }
    // The reverb's first reflection comes later: the output is the dry level alone.
    EXPECT_FLOAT_EQ(ol[63], 4.0f * 8191.0f / 32768.0f);
    // A one-frame page moves the write position by one.
    const uint32_t p = k.k.WritePosition();
    k.k.ProcessPage(in, out, 1);
    // The position counts down, and the mask takes it from 0 to 131071.
    EXPECT_EQ(k.k.WritePosition(), (p - 1) & 131071u);
}

// ---- The reverb through the engine's core ----

TEST(RevCore, AnImpulseReachesEachSideAfterItsEarlyTapAndDryStaysAtItsLevel) {
    for (int amount : {1, 32, 64}) {
        PrimedCore c(44100, amount);
        const auto out = c.Impulse(44100);
        const auto firstWet = [&](int ch) {
            // Starts at 1 because sample 0 carries the dry impulse; -1 means that nothing wet
            // followed.
            for (size_t i = 1; i < out[ch].size(); ++i) {
                if (out[ch][i] != 0.0f) {
                    return static_cast<int>(i);
                }
            }
            return -1;
        };
        EXPECT_FLOAT_EQ(out[0][0], 4.0f * 8191.0f / 32768.0f) << amount;
        if (amount > 1) {
            EXPECT_EQ(firstWet(0), 560) << amount;
            EXPECT_EQ(firstWet(1), 687) << amount;
        } else {
            // Amount 1 gives a wet word of 0, so no reflection may appear at all.
            EXPECT_EQ(firstWet(0), -1);
        }
    }
}

TEST(RevCore, ARateChangeReplacesTheLinesWithThoseOfTheNewRate) {
    PrimedCore c(44100, 64);
    c.core->SetSampleRate(48000.0f);
    const UP_CBlock_s& r = c.Block().rec;
    // Delays scale with the rate and are cut to whole frames: 560 · 48000 / 44100 = 609.5 gives
    // 609, and 687 gives 747.
    EXPECT_EQ(r.adrs[24 / 3] - r.adrs[90 / 3], 609u);
    EXPECT_EQ(r.adrs[48 / 3] - r.adrs[90 / 3], 747u);
    c.Prime();
    const auto out = c.Impulse(48000);
    for (size_t i = 1; i < 609; ++i) {
        ASSERT_EQ(out[0][i], 0.0f) << i;
    }
    EXPECT_NE(out[0][609], 0.0f);
}

TEST(RevCore, EveryBaseTypeOfBothFamiliesRingsAfterAnImpulseAndItsTailDecays) {
    // 181-188 the reverb-3 family, 189-192 the second family's local types 0, 2, 5 and 7.
    for (uint32_t type = 181; type <= 192; ++type) {
        // The unique_ptr takes ownership of the created block. The downcast is unchecked, so the
        // arguments must select a block of this class.
        auto block = std::unique_ptr<heff::dmi::up::sef::BlockU5m>(
            static_cast<heff::dmi::up::sef::BlockU5m*>(heff::dmi::up_sef_u5m_Create(2, 0, 2)));
        uint16_t u[32] = {};
        uint16_t h[32] = {};
        // The arrays are larger than the fixture's tables and zeroed first, so entries without a
        // default are 0.
        std::copy(std::begin(rev_test::kUser), std::end(rev_test::kUser), u);
        std::copy(std::begin(rev_test::kHidden), std::end(rev_test::kHidden), h);
        u[5] = 20;
        u[6] = 40;
        u[7] = 60;
        u[8] = 10;
        u[9] = 64;
        block->SetType(type, u, h);
        std::vector<float> l(44100, 0.0f), r(44100, 0.0f), ol(44100), orr(44100);
        float* in[2] = {l.data(), r.data()};
        float* out[2] = {ol.data(), orr.data()};
        block->Process(in, out, 44100);
        // After the reset the levels rise from silence: the impulse comes once they have.
        l[1000] = 1.0f;
        block->Process(in, out, 44100);
        // The tail in three windows after the early taps: each quieter than the one before.
        double tail[3] = {};
        // Starts 4410 frames, a tenth of a second, after the impulse at 1000.
        for (size_t i = 5410; i < ol.size(); ++i) {
            ASSERT_TRUE(std::isfinite(ol[i]) && std::isfinite(orr[i])) << type;
            // Windows are 12000 frames long, and the minimum folds the remainder into the third.
            // That one spans 14690 frames and must still hold less energy than the second.
            tail[std::min<size_t>((i - 5410) / 12000, 2)] +=
                static_cast<double>(ol[i]) * ol[i] + static_cast<double>(orr[i]) * orr[i];
        }
        EXPECT_GT(tail[0], 1e-6) << type;
        EXPECT_LT(tail[1], tail[0]) << type;
        EXPECT_LT(tail[2], tail[1]) << type;
    }
}

TEST(RevCore, NonFiniteSamplesNeverReachTheDelayMemory) {
    // The reverb, the second reverb, the early reflections and the karaoke echo.
    for (const auto& [msb, lsb] : {std::pair<short, short>{1, 0}, {1, 16}, {9, 0}, {20, 0}}) {
        PrimedCore c(44100, 64, msb, lsb);
        const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity()};
        std::vector<float> l(256, 0.25f), rr(256, -0.25f), ol(256), orr(256);
        // Every seventh sample is replaced, cycling through NaN and both infinities. The right
        // channel is one step ahead, so the two sides carry different kinds in the same frame.
        for (int i = 0; i < 256; i += 7) {
            l[i] = bad[i % 3];
            rr[i] = bad[(i + 1) % 3];
        }
        float* in[2] = {l.data(), rr.data()};
        float* out[2] = {ol.data(), orr.data()};
        // Repeats the block for 51200 frames so that anything let through has time to travel round
        // the feedback paths, where a single NaN would persist.
        for (int k = 0; k < 200; ++k) {
            c.core->Process(in, out, 256);
        }
        const float* memory = c.Block().Delay();
        // Scans the whole delay memory, since a bad value may sit in a cell that has not yet
        // reached the output.
        EXPECT_TRUE(std::all_of(memory, memory + 131072, [](float v) { return std::isfinite(v); })) << msb;
        EXPECT_TRUE(std::all_of(ol.begin(), ol.end(), [](float v) { return std::isfinite(v); })) << msb;
    }
}

}  // namespace
