/*
 * Checks the building blocks under the effects against fixed numbers: LFO increments, waveforms
 * and rate coefficients, the timer list, the packing of LFO register words, and the fixed and
 * computed tables. Most cases are rows of literals fed to a parameterized test. The timer tests
 * build a private list and advance it tick by tick. The table tests stand in for a block with a
 * small sink, whose callbacks keep the words that up_SetSpecialTable sends.
 */
#include "sef_lfo.h"
#include "up_timer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using heff::dmi::up::sef::itp_GetRateCoef;
using heff::dmi::up::sef::itp_GetRateLfo;
using heff::dmi::up::sef::Lfo;
using heff::dmi::up::sef::s_lfoSine;
using heff::dmi::up::sef::sef_LfoIncrement;

struct IncrementCase {
    const char* name;
    uint16_t word;
    float rate;
    uint32_t increment;
};

// Up to code 127 the increment is 16 per code. From 128 on, each 64 codes are an octave: 128 gives
// 64 << 5 = 2048 and 192 gives 64 << 6 = 4096. A cycle is 2^28, so 4096 takes 65536 samples. At 48
// kHz, 2032 * 44100 / 48000 = 1866.9 is cut to 1866.
const IncrementCase kIncrements[] = {
    {"code0_still", 0, 44100.0f, 0},
    {"code127_linear_top", 127, 44100.0f, 2032},
    {"code128_first_octave", 128, 44100.0f, 2048},
    {"bit10_not_part_of_code", 0x400 | 127, 44100.0f, 2032},
    {"code127_at_48k", 127, 48000.0f, 1866},
    {"code192_period_65536", 192, 44100.0f, 4096},
};

class LfoIncrement : public testing::TestWithParam<IncrementCase> {};

TEST_P(LfoIncrement, FollowsTheCodeAndTheRate) {
    const IncrementCase& c = GetParam();
    // The free function and the Lfo object must agree, so both are held to the same number.
    EXPECT_EQ(sef_LfoIncrement(c.word, c.rate), c.increment);
    Lfo lfo;
    lfo.SetSampleRate(c.rate);
    lfo.SetRegFreq(c.word);
    EXPECT_EQ(lfo.Increment(), c.increment);
}

INSTANTIATE_TEST_SUITE_P(Codes, LfoIncrement, testing::ValuesIn(kIncrements),
                         [](const auto& p) { return std::string(p.param.name); });

struct SineRow {
    int index;
    int16_t unipolar;
    int16_t bipolar;
};

// The bipolar value is twice the unipolar one's distance from 16384: at index 8, (22528 - 16384) *
// 2 = 12288. The peak at 32 is held at 32767. Entry 128 repeats entry 0 and closes the cycle.
const SineRow kSineRows[] = {
    {0, 16384, 0},      {1, 17152, 1536},    {8, 22528, 12288},   {16, 27904, 23040},
    {32, 32767, 32767}, {48, 27264, 21760},  {64, 15544, -1680},  {80, 4256, -24256},
    {96, 0, -32768},    {112, 4776, -23216}, {127, 15544, -1680}, {128, 16384, 0},
};

class LfoSineRow : public testing::TestWithParam<SineRow> {};

TEST_P(LfoSineRow, MeetsTheLandmark) {
    EXPECT_EQ(s_lfoSine[0][GetParam().index], GetParam().unipolar);
    EXPECT_EQ(s_lfoSine[1][GetParam().index], GetParam().bipolar);
}

INSTANTIATE_TEST_SUITE_P(Rows, LfoSineRow, testing::ValuesIn(kSineRows));

TEST(Lfo, UnipolarSquareFromHalfACycleStartsAtZeroAndRisesAfterHalfACycle) {
    Lfo lfo;
    // Code 1023: 127 << 18 per sample, a cycle of a little over 8 samples.
    lfo.SetRegFreq(1023);
    // Waveform 1 in bits 12 to 14 and start phase 8 of 16 in bits 8 to 11. Bit 15 is clear, which
    // makes the output unipolar.
    lfo.SetRegWave(static_cast<uint16_t>((1 << 12) | (8 << 8)));
    float out[8];
    lfo.Process(out, 8);
    EXPECT_EQ(out[0], 0.0f);
    // Half a cycle is 512 / 127, about 4.03 samples, so samples 5 to 7 lie after the rise and
    // before the cycle ends at 8.06.
    for (int k = 5; k < 8; ++k) {
        EXPECT_EQ(out[k], 32767.0f / 32768.0f) << k;
    }
}

TEST(Lfo, SineReadsItsTableAndARestartReturnsToTheStart) {
    Lfo lfo;
    lfo.SetRegFreq(127);
    lfo.SetRegWave(static_cast<uint16_t>(0x8000 | (4 << 12)));
    std::vector<float> out(300);
    lfo.Process(out.data(), 300);
    EXPECT_EQ(out[0], 0.0f);
    // At 2032 per sample, 299 samples cover only about 0.29 of one table step, so the output can
    // rise only if the read interpolates between entries 0 and 1.
    EXPECT_GT(out[299], out[0]);
    lfo.SetRegReset();
    float again;
    lfo.Process(&again, 1);
    EXPECT_EQ(again, 0.0f);
}

struct RateCase {
    const char* name;
    int code;
    float rate;
    float expected;
};

// The start of the name picks the function under test: rows beginning with "lfo" go to
// itp_GetRateLfo, the others to itp_GetRateCoef. A coefficient of 1 reaches the target in one step
// and 0 never moves; a rate of 0 also gives 0.
const RateCase kRates[] = {
    {"lfo0_instant", 0, 44100.0f, 1.0f},
    {"coef0_instant", 0, 44100.0f, 1.0f},
    {"coef64_instant", 64, 22050.0f, 1.0f},
    {"coef63_frozen", 63, 48000.0f, 0.0f},
    {"coef127_frozen", 127, 44100.0f, 0.0f},
    {"coef65_at_44k", 65, 44100.0f, 0.0477829315f},
    {"coef65_at_22k_doubles", 65, 22050.0f, 2.0f * 0.0477829315f},
    {"coef_no_rate", 10, 0.0f, 0.0f},
};

class RateCoef : public testing::TestWithParam<RateCase> {};

TEST_P(RateCoef, GivesTheOnePoleCoefficient) {
    const RateCase& c = GetParam();
    const bool lfo = std::string(c.name).rfind("lfo", 0) == 0;
    EXPECT_FLOAT_EQ(lfo ? itp_GetRateLfo(c.code, c.rate) : itp_GetRateCoef(c.code, c.rate), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Codes, RateCoef, testing::ValuesIn(kRates),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(RateCoef, ExponentialCodesSlowDownWithTheRateAsTheyDoAt44k) {
    // One step at 88.2 kHz must leave the same remainder as half a step at 44.1 kHz.
    const float at44 = itp_GetRateCoef(9, 44100.0f);
    const float at88 = itp_GetRateCoef(9, 88200.0f);
    // For example, a coefficient of 0.19 at 44.1 kHz would need 0.1 at 88.2 kHz, since 0.9 * 0.9 =
    // 0.81.
    EXPECT_NEAR((1.0f - at88) * (1.0f - at88), 1.0f - at44, 1e-6f);
    EXPECT_FLOAT_EQ(itp_GetRateLfo(17, 44100.0f), (1.0f - 1.0f / 32.0f) / 2.0f);
}

// A small list of timers on a list of its own.
class TimerList : public testing::Test {
protected:
    // Each test gets a fresh fixture, and so an empty list. The timers are tied to this head and
    // tail before any attach.
    void SetUp() override {
        up_Timer_List_Initialize(&head, &tail);
        for (UP_Timer& t : timers) {
            up_Timer_List_Construct(&t, &head, &tail);
        }
    }
    void Tick(int n) {
        for (int k = 0; k < n; ++k) {
            up_TimerListSystem(&head);
        }
    }

    UP_Timer* head = nullptr;
    UP_Timer* tail = nullptr;
    UP_Timer timers[3];
    int fired[3] = {0, 0, 0};
};

void Count(void* p) {
    ++*static_cast<int*>(p);
}

TEST_F(TimerList, OneShotFiresOnItsTickAndDetachesPeriodicKeepsFiring) {
    // Arguments after the callback and its context: the tick count, then 1 for periodic or 0 for
    // one-shot.
    up_TimerAttach(&timers[0], Count, &fired[0], 3, 0);
    up_TimerAttach(&timers[1], Count, &fired[1], 3, 1);
    up_TimerAttach(&timers[2], Count, &fired[2], 0, 1);  // no ticks: ignored
    EXPECT_EQ(up_TimerGetStatus(&timers[2]), 0);
    Tick(2);
    EXPECT_EQ(fired[0], 0);
    Tick(1);
    EXPECT_EQ(fired[0], 1);
    EXPECT_EQ(fired[1], 1);
    EXPECT_EQ(up_TimerGetStatus(&timers[0]), 0);
    EXPECT_EQ(head, &timers[1]);
    // Nine ticks have now run. The periodic timer fired on 3, 6 and 9; the one-shot left the list
    // on 3, which made timers[1] the head.
    Tick(6);
    EXPECT_EQ(fired[0], 1);
    EXPECT_EQ(fired[1], 3);
    up_TimerDetach(&timers[1]);
    // With its last timer detached, the list must report itself empty.
    EXPECT_FALSE(up_CheckTimerObjListInfo(&head));
}

struct DetachNext {
    UP_Timer* next;
    int calls = 0;
};

void DetachTheNext(void* p) {
    auto* d = static_cast<DetachNext*>(p);
    ++d->calls;
    up_TimerDetach(d->next);
}

// All three timers are due on the same tick. The first callback removes the second timer in the
// middle of the walk: that timer must not fire, the third still must, and the first must now link
// to the third.
TEST_F(TimerList, ACallbackDetachingTheNextTimerDoesNotEndTheWalk) {
    DetachNext d{&timers[1]};
    up_TimerAttach(&timers[0], DetachTheNext, &d, 1, 1);
    up_TimerAttach(&timers[1], Count, &fired[1], 1, 1);
    up_TimerAttach(&timers[2], Count, &fired[2], 1, 1);
    Tick(1);
    EXPECT_EQ(d.calls, 1);
    EXPECT_EQ(fired[1], 0);
    EXPECT_EQ(fired[2], 1);
    EXPECT_EQ(timers[0].next, &timers[2]);
}

TEST_F(TimerList, AttachingAnAttachedTimerOnlyUpdatesIt) {
    up_TimerAttach(&timers[0], Count, &fired[0], 5, 1);
    up_TimerAttach(&timers[0], Count, &fired[0], 2, 1);
    // Head and tail both being this timer shows that it is in the list once. The second attach
    // replaced the count of 5, so it fires after 2 ticks.
    EXPECT_EQ(head, &timers[0]);
    EXPECT_EQ(tail, &timers[0]);
    Tick(2);
    EXPECT_EQ(fired[0], 1);
}

}  // namespace

#include "up_lfo_words.h"
#include "up_tables.h"

namespace {

struct WordCase {
    const char* name;
    int field;
    int value;
    int extra;
    uint16_t freq;
    uint16_t wave;
};

// The frequency word holds a flag in bit 10 and the code in bits 0 to 9. The wave word holds
// polarity in bit 15, waveform in 12 to 14, phase in 8 to 11 and smoothing in 0 to 7. Value 10
// means 160, or 80 << 1, which is code 128 + 16 = 144; an extra of 1 adds an octave of 64 codes.
const WordCase kWords[] = {
    {"flag", 0, 1, 0, 0x400, 0},
    {"code_top_linear", 1, 7, 0, 112, 0},
    {"code_clamped_127", 1, 500, 0, 566, 0},
    {"code_plus_octave", 1, 10, 1, 144 + 64, 0},
    {"slow_code_raised_to_128_255", 1, 3, 2, ((192 >> 1) % 64) + 128, 0},
    {"slow_code_raised_to_256_511", 1, 3, 3, ((384 >> 2) | 192) & 255, 0},
    {"slow_code_raised_to_512_1023", 1, 3, 4, ((768 >> 3) % 64) + 256, 0},
    {"polarity", 2, 5, 0, 0, 0x8000},
    {"waveform_limited", 3, 9, 0, 0, 6 << 12},
    {"phase_index", 4, 120, 0, 0, 8 << 8},
    {"smoothing", 5, 300, 0, 0, 255},
};

class LfoWords : public testing::TestWithParam<WordCase> {};

TEST_P(LfoWords, EditOneField) {
    const WordCase& c = GetParam();
    uint16_t words[2] = {0, 0};
    up_SetLfo(c.field, c.value, c.extra, words);
    EXPECT_EQ(words[0], c.freq);
    EXPECT_EQ(words[1], c.wave);
}

INSTANTIATE_TEST_SUITE_P(Fields, LfoWords, testing::ValuesIn(kWords),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(LfoWords, OtherBitsAreKeptAndSmallWordsScale) {
    uint16_t words[2] = {0x400, 0x8FFF};
    up_SetLfo(1, 8, 0, words);
    EXPECT_EQ(words[0], 0x400 | 128);
    up_SetLfo(3, 4, 0, words);
    EXPECT_EQ(words[1], 0xCFFF);
    // Field 6 names no part of the words, so the call changes nothing.
    up_SetLfo(6, 4, 0, words);
    EXPECT_EQ(words[1], 0xCFFF);
    EXPECT_EQ(up_SetLfoad(127), 32768);
    EXPECT_EQ(up_SetLfoad(129), 32767);
    EXPECT_EQ(up_SetLfoad(0), 0);
    EXPECT_EQ(up_SetLfoph(0), 30592);
    EXPECT_EQ(up_SetLfopd(127), 8192);
    EXPECT_EQ(up_SetLfopd2(127), 16384);
    const uint8_t field[2] = {0x14, 3};  // word 1, bits 4-6
    uint16_t reg[2] = {0, 0xFFFF};
    // 100 does not fit the three bits of the field, so the register keeps its value. The 2 below
    // does: clearing bits 4 to 6 of 0xFFFF and adding 0x20 gives 0xFFAF.
    up_SetLfoReg(field, 100, reg);
    EXPECT_EQ(reg[1], 0xFFFF);
    up_SetLfoReg(field, 2, reg);
    EXPECT_EQ(reg[1], 0xFFAF);
}

TEST(Tables, FixedLayoutAndAddresses) {
    EXPECT_EQ(up_GetFixTableSize(), 28156u);
    const uint32_t last = up_tFixedTables[8].start + up_tFixedTables[8].length;
    EXPECT_EQ(last, 28156u);
    // Each table starts where the one before it ends; together with the end checked above, the
    // nine leave no gap or overlap.
    for (int k = 1; k < 9; ++k) {
        EXPECT_EQ(up_tFixedTables[k].start, up_tFixedTables[k - 1].start + up_tFixedTables[k - 1].length);
    }
    const std::pair<int, uint32_t> rows[] = {{0, 0},      {9, 4608},   {10, 5120},  {12, 9418}, {14, 13716},
                                             {15, 15865}, {16, 19962}, {17, 24059}, {18, 0},    {-1, 0}};
    for (const auto& [index, address] : rows) {
        // Starts at 7 so that an index out of range, 18 or -1, is seen to write 0 and not merely
        // to leave the variable alone.
        uint32_t out = 7;
        EXPECT_EQ(up_GetTableAddress(index, &out), address) << index;
        EXPECT_EQ(out, address);
    }
}

// The callbacks are plain function pointers and can capture nothing, so they find their sink
// through rec.owner.
struct SpecialSink {
    UP_CBlock_s rec;
    std::vector<int16_t> words;
    std::vector<int> halts;
};

TEST(Tables, SpecialRampsAreHeldBetweenStepsAndFineAroundTheCentre) {
    static SpecialSink sink;
    sink.rec.owner = &sink;
    sink.rec.SendHalt = [](UP_CBlock_s* r, uint8_t on) {
        static_cast<SpecialSink*>(r->owner)->halts.push_back(on);
    };
    sink.rec.SendBlockTbl = [](UP_CBlock_s* r, uint32_t, uint32_t count, const int16_t* w) {
        static_cast<SpecialSink*>(r->owner)->words.assign(w, w + count);
    };
    up_SetSpecialTable(&sink.rec, 0, 4);
    ASSERT_EQ(sink.words.size(), 8192u);
    // The block is halted before the words go out and released afterwards.
    EXPECT_EQ(sink.halts, (std::vector<int>{1, 0}));
    EXPECT_EQ(static_cast<uint16_t>(sink.words[0]), 32768);
    EXPECT_EQ(static_cast<uint16_t>(sink.words[15]), 32768);
    // The last argument sets the step as a power of two: 4 holds each value for 16 words. The ramp
    // is 8 per word, so word 16 is 8 * 16 = 128 above the start.
    EXPECT_EQ(static_cast<uint16_t>(sink.words[16]), 32768 + 128);
    // Word 4033 is no multiple of 16, yet it has its own value: near the centre, 4096, the ramp
    // moves on every word.
    EXPECT_EQ(static_cast<uint16_t>(sink.words[4033]), (32768 + 8 * 4033) % 65536);
    up_SetSpecialTable(&sink.rec, 1, 4);
    EXPECT_EQ(static_cast<uint16_t>(sink.words[4090]), (8 * 4090) ^ 32768);
    EXPECT_EQ(static_cast<uint16_t>(sink.words[4033]), static_cast<uint16_t>(sink.words[4032]));
    up_SetSpecialTable(&sink.rec, 2, 0);
    EXPECT_EQ(static_cast<uint16_t>(sink.words[100]), 3200);
}

std::vector<int16_t> SpecialTable(int kind, int n) {
    static SpecialSink sink;
    sink.rec.owner = &sink;
    sink.rec.SendHalt = [](UP_CBlock_s*, uint8_t) {};
    sink.rec.SendBlockTbl = [](UP_CBlock_s* r, uint32_t, uint32_t count, const int16_t* w) {
        static_cast<SpecialSink*>(r->owner)->words.assign(w, w + count);
    };
    up_SetSpecialTable(&sink.rec, kind, n);
    // Returns a copy, so a caller can hold two curves at once although each call refills the same
    // static sink.
    return sink.words;
}

struct OddCurve {
    int kind;
    /** Word 0 (x = -4096). */
    int first;
    /** The curve is odd for |x| up to this (the gates' outside ramp is the plain ramp of kind 0). */
    int oddTo;
    /** The curve against the straight line 8 x: -1 below it (gate, exponential), +1 above (compressor). */
    int side;
};

class SpecialOddCurve : public testing::TestWithParam<OddCurve> {};

TEST_P(SpecialOddCurve, IsOddRisingAndBoundedWithItsZones) {
    const OddCurve c = GetParam();
    const std::vector<int16_t> w = SpecialTable(c.kind, 0);
    ASSERT_EQ(w.size(), 8192u);
    EXPECT_EQ(w[4096], 0);
    EXPECT_EQ(w[0], c.first);
    // The minus works on int, so no word can overflow. Word 0 has no partner to compare with: its
    // mirror would be index 8192, one past the end.
    for (int a = 1; a <= c.oddTo; ++a) {
        ASSERT_EQ(w[4096 - a], -w[4096 + a]) << a;
    }
    for (int i = 1; i < 8192; ++i) {
        ASSERT_LE(w[i - 1], w[i]) << i;
    }
    // At the coarse landmarks of the gates' zone the words lie on their side of the straight line.
    for (int a = 32; a < 1024; a += 32) {
        const int line = 8 * a;
        if (c.side < 0) {
            ASSERT_LT(w[4096 + a], line) << a;
        } else {
            ASSERT_GT(w[4096 + a], line) << a;
        }
    }
    if (c.kind == 3 || c.kind == 7) {
        // Outside words 3073 to 5119 the gates follow the ramp of kind 0 at its 32-word step.
        const std::vector<int16_t> ramp = SpecialTable(0, 5);
        for (int i = 0; i < 8192; ++i) {
            if (i < 3073 || i > 5119) {
                ASSERT_EQ(w[i], ramp[i]) << i;
            }
        }
        for (int i = 4032; i <= 4160; ++i) {
            if (c.kind == 7) {
                ASSERT_EQ(w[i], 0) << i;
            }
        }
        if (c.kind == 3) {
            // The fine zone resolves every word around the centre, the coarse one only every 32.
            EXPECT_NE(w[4096 + 16], w[4096 + 15]);
            // Words 17 to 47 above the centre share the step centred on 32; the next one starts at
            // 48. As the curve never falls, equal ends mean that all words between them are equal
            // too.
            EXPECT_EQ(w[4096 + 17], w[4096 + 47]);
            EXPECT_NE(w[4096 + 47], w[4096 + 48]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpecialOddCurve,
                         testing::Values(OddCurve{3, -32768, 1023, -1}, OddCurve{5, -32767, 4095, 1},
                                         OddCurve{6, -32767, 4095, -1}, OddCurve{7, -32768, 1023, -1}),
                         [](const auto& row) { return "Kind" + std::to_string(row.param.kind); });

// Unlike the odd curves, this one is unipolar: its centre is 16384, and it stays at 32767 from
// word 7680, seven eighths of the way up the upper half.
TEST(Tables, SpecialAnalogCurveRisesFromItsCentreToTheTop) {
    const std::vector<int16_t> w = SpecialTable(4, 0);
    EXPECT_EQ(w[4096], 16384);
    EXPECT_GE(w[0], 0);
    EXPECT_LT(w[7679], 32767);
    for (int i = 7680; i < 8192; ++i) {
        ASSERT_EQ(w[i], 32767) << i;
    }
    for (int i = 1; i < 8192; ++i) {
        ASSERT_LE(w[i - 1], w[i]) << i;
    }
    // Fine around the centre: every word of 4080 to 4112 steps up.
    for (int i = 4081; i <= 4112; ++i) {
        ASSERT_LT(w[i - 1], w[i]) << i;
    }
    // Kinds without a curve send the scratch buffer as it is: zeros.
    for (const int16_t v : SpecialTable(8, 0)) {
        ASSERT_EQ(v, 0);
    }
}

TEST(Tables, ShaperReadsTheTwoEntriesAroundItsInputAndClampsItsIndexes) {
    std::vector<float> table(32769);
    for (size_t k = 0; k < table.size(); ++k) {
        // Each entry holds its own index, so the output shows directly which position was read.
        table[k] = static_cast<float>(k);
    }
    heff::dmi::up::sef::TblNrm shaper(table.data(), static_cast<uint32_t>(table.size()));
    // Inputs 0 to 1 span entries 0 to 32768. 0.5 reads entry 16384, a quarter entry more gives
    // 16384.25, and 2 and -3 are held at the last and first entry.
    const float in[4] = {0.5f, 0.5f + 0.25f / 32768.0f, 2.0f, -3.0f};
    float out[4];
    shaper.ProcessNormal(in, out, 4);
    EXPECT_FLOAT_EQ(out[0], 16384.0f);
    EXPECT_FLOAT_EQ(out[1], 16384.25f);
    EXPECT_FLOAT_EQ(out[2], 32768.0f);
    EXPECT_FLOAT_EQ(out[3], 0.0f);
    heff::dmi::up::sef::TblCmn common;
    EXPECT_EQ(common.size, 28156u);
    EXPECT_EQ(up_CalFmod(0.0, 3.0), 0.0);
    // The remainder takes the sign of the dividend, as std::fmod does.
    EXPECT_EQ(up_CalFmod(-7.0, 3.0), -1.0);
    EXPECT_EQ(up_CalLdExp(3.0, 4), 48.0);
    EXPECT_EQ(up_CalLdExp(48.0, -4), 3.0);
    EXPECT_EQ(up_CalFrExp(1.0), -1021);
}

}  // namespace
