/*
 * Tests the panning effect in two ways. The record tests select the family on a recording record,
 * run its set-up and compare coefficient words, LFO words, addresses and the order of sends with
 * fixed values. The block tests play noise, tones or impulses through a real block and measure
 * gain, envelope and lag at the output. APanSetup supplies the user parameters for both. A record
 * test writes a parameter into the record before it runs the matching entry, and clears the send
 * list first so that the list holds only what the change caused. A block test plays silence before
 * its signal, so the fade-in stays out of the measurement.
 */
#include "u5m_apan.h"

#include <EffectsTestSupport.h>
#include <up_cnv.h>
#include <up_lfo_words.h>
#include <sef_block.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace {

using heff::dmi::up::sef::BlockU5m;
using veltrano::test::effects::Call;
using veltrano::test::effects::RecordingRecord;

/** A flat EQ, sine rate 64, gain depth P1, delay depth P2, direction P3, shape P4, input P14. */
struct APanSetup {
    // With P14 at 1 the two inputs stay separate; 0 feeds their half sum to both sides.
    uint16_t p1 = 64, p2 = 0, p3 = 0, p4 = 0, p14 = 1;
    uint16_t p0 = 64;

    // Writes only the first 16 of the 32 entries, so the caller must zero the array beforehand. P5
    // to P13 and P15 are fixed here, and a test that needs another value there changes uprm in the
    // record.
    void Fill(uint16_t (&u)[32]) const {
        const uint16_t flat[16] = {p0, p1, p2, p3, p4, 10, 64, 50, 64, 0, 30, 64, 10, 0, p14, 0};
        std::copy(std::begin(flat), std::end(flat), u);
    }
};

// A record taken through selection and the full set-up, so its words can be read as soon as it is
// built. The set-up's own calls are already in r.sends; clear the list before checking what a
// later entry sends.
struct APanRecord {
    explicit APanRecord(const APanSetup& s, uint8_t localType = 0, uint16_t h0 = 64) {
        uint16_t u[32] = {};
        uint16_t h[32] = {h0};
        s.Fill(u);
        r.Select(&u5m_APanList, localType, u, h);
        r.Entry(UP_ENTRY_SETUP, 0);
    }
    RecordingRecord r;
};

TEST(APanFamily, GainAndDelayDepthWords) {
    struct Case {
        uint16_t p1, p2, p3;
        int16_t gain, delay;
    };
    // The gain words fit -32768 * P1 / 127, rounded: P1 = 64 gives -16513 and P1 = 1 gives -258.
    // Full depth reaches -32768, the lowest 16-bit value. The delay word follows another curve:
    // 127 gives 124, 64 gives 64, and 3 still gives 0.
    const Case cases[] = {
        {0, 127, 0, 0, 0},           // no panning: both gains stay at 1
        {127, 127, 3, -32768, 124},  // full depth; delay depth only in directions 3 and 4
        {64, 127, 4, -16513, 124},  {1, 64, 3, -258, 64},     {127, 3, 3, -32768, 0},
        {127, 127, 5, -32768, 0},   {127, 127, 1, -32768, 0},
    };
    for (const Case& c : cases) {
        APanSetup s;
        s.p1 = c.p1;
        s.p2 = c.p2;
        s.p3 = c.p3;
        APanRecord a(s);
        // The gain depth is held in two words and so is the delay depth; both copies must agree,
        // or the two sides would pan by different amounts.
        const int16_t* w = a.r.rec.coef;
        EXPECT_EQ(w[37], c.gain) << c.p1;
        EXPECT_EQ(w[38], c.gain) << c.p1;
        EXPECT_EQ(w[0], c.delay) << c.p2 << "/" << c.p3;
        EXPECT_EQ(w[18], c.delay) << c.p2 << "/" << c.p3;
    }
}

TEST(APanFamily, WaveShapeWordsOfTheTrapezoidAndThePulse) {
    struct Case {
        uint16_t p3, p4;
        int16_t triangle, sine, shaping, scale, offset;
    };
    // Directions below 5 use the triangle word and a shaping word of 2048 + 16 * P4, so P4 = 28
    // gives 2496. Direction 5 swaps to the sine word, with its own scale, offset and a much
    // steeper shaping range, from 2762 up to 26730.
    const Case cases[] = {
        {0, 0, 16383, 0, 2048, 32767, 0},           {4, 28, 16383, 0, 2048 + 16 * 28, 32767, 0},
        {5, 0, 0, 32767, 2730 + 32, 15360, -14336}, {5, 28, 0, 32767, 26730, 15360, -14336},
        {5, 65535, 0, 32767, 26730, 15360, -14336},  // a raw value stays inside the shape table
    };
    for (const Case& c : cases) {
        APanSetup s;
        s.p3 = c.p3;
        s.p4 = c.p4;
        APanRecord a(s);
        const int16_t* w = a.r.rec.coef;
        EXPECT_EQ(w[40], c.triangle) << c.p3 << "/" << c.p4;
        EXPECT_EQ(w[39], c.sine) << c.p3 << "/" << c.p4;
        for (const int slot : {47, 48, 49, 50}) {
            EXPECT_EQ(w[slot], c.shaping) << slot << " " << c.p3 << "/" << c.p4;
        }
        EXPECT_EQ(w[43], c.scale);
        EXPECT_EQ(w[45], c.scale);
        EXPECT_EQ(w[44], c.offset);
        EXPECT_EQ(w[46], c.offset);
    }
}

// An LFO takes two consecutive words in the record, so LFO k starts at index 2 * k. The second
// word holds the phase code in bits 8 to 11, in sixteenths of a cycle: code 8 is half a cycle.
int PhaseCode(const uint16_t* lfo, int k) {
    return (lfo[2 * k + 1] >> 8) & 0xF;
}
// The waveform number sits in bits 12 to 14, just above the phase code. Bit 15 is masked off here
// and checked separately by the direction test.
int Waveform(const uint16_t* lfo, int k) {
    return (lfo[2 * k + 1] >> 12) & 0x7;
}

TEST(APanFamily, DirectionSetsThePhasesOfEachSidesPair) {
    // One row for each direction, holding indices into up_tPha: the first is for LFOs 0 and 1, the
    // second for LFOs 2 and 3. Within a pair the phase is the same and only the waveform differs,
    // 4 on the even LFO and 0 on the odd one.
    const int phases[6][2] = {{64, 124}, {84, 64}, {64, 84}, {94, 64}, {64, 94}, {64, 124}};
    for (uint16_t p3 = 0; p3 < 6; ++p3) {
        APanSetup s;
        s.p3 = p3;
        APanRecord a(s);
        const uint16_t* lfo = a.r.rec.lfo;
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(PhaseCode(lfo, k), up_tPha[phases[p3][k < 2 ? 0 : 1]]) << p3 << " lfo " << k;
            EXPECT_EQ(Waveform(lfo, k), k % 2 == 0 ? 4 : 0) << k;
            EXPECT_EQ(lfo[2 * k + 1] & 0x8000u, 0u) << k;
        }
    }
    // Direction 0: the sides half a cycle apart.
    APanRecord a(APanSetup{});
    EXPECT_EQ(PhaseCode(a.r.rec.lfo, 0), 0);
    EXPECT_EQ(PhaseCode(a.r.rec.lfo, 2), 8);
    // A direction change sends the phases, then the depths and the shape.
    a.r.sends.clear();
    a.r.rec.uprm[3] = 3;
    // P2 is changed without running its own entry. The depth word can therefore reach 124 only if
    // the direction entry reads P2 again.
    a.r.rec.uprm[2] = 127;
    a.r.Entry(UP_ENTRY_USER, 3);
    // An assertion rather than an expectation, because the loop below indexes the first four
    // sends.
    ASSERT_GE(a.r.sends.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(a.r.sends[static_cast<size_t>(k)], (Call{"SendLfo", 3, k}));
    }
    EXPECT_EQ(a.r.rec.coef[0], 124);
}

TEST(APanFamily, InputModeSendsTheMatrixAndTheLineLayout) {
    APanSetup mono;
    mono.p14 = 0;
    APanRecord m(mono);
    // In mono the matrix words are 0x4000, one half in 15-bit fractions, so two full-scale inputs
    // add up without exceeding full scale. In stereo the direct words are 32767, just under one,
    // and the cross word is 0.
    EXPECT_EQ(m.r.rec.coef[62], 0x4000);
    EXPECT_EQ(m.r.rec.coef[66], 0);
    EXPECT_EQ(m.r.rec.coef[63], 0x4000);
    // Coefficient slots whose address entry is the slot number divided by 3: slot 63 uses entry 21
    // and slot 24 uses entry 8. In stereo the last three addresses are the first three plus 65536,
    // which gives the second side a line of its own.
    const uint16_t slots[6] = {63, 3, 6, 66, 21, 24};
    const uint32_t monoAddresses[6] = {1, 2, 2, 0, 2, 2};
    const uint32_t stereoAddresses[6] = {1, 2, 2, 65537, 65538, 65538};
    APanRecord s(APanSetup{});
    EXPECT_EQ(s.r.rec.coef[62], 32767);
    EXPECT_EQ(s.r.rec.coef[66], 32767);
    EXPECT_EQ(s.r.rec.coef[63], 0);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(m.r.rec.adrs[slots[k] / 3], monoAddresses[k]) << slots[k];
        EXPECT_EQ(s.r.rec.adrs[slots[k] / 3], stereoAddresses[k]) << slots[k];
    }
}

TEST(APanFamily, FullyWetAndAWetLevelChangeResendsTheMixAtOnce) {
    APanRecord a(APanSetup{});
    const int16_t* w = a.r.rec.coef;
    EXPECT_EQ(w[56], up_GetWetCoe(0, 127, 64, 2));
    EXPECT_EQ(w[60], w[56]);
    for (const int slot : {54, 58, 55, 59}) {
        EXPECT_EQ(w[slot], 0) << slot;
    }
    EXPECT_EQ(a.r.rec.hold, 0);
    EXPECT_EQ(a.r.rec.status, 0);
    // Set-up sends are all marked as held, while the hold count has to be back at 0 once set-up
    // ends. A hold left open would also mark the sends expected further down, which carry no such
    // mark.
    for (const Call& c : a.r.sends) {
        EXPECT_NE(c.what.find("/held"), std::string::npos) << c;
    }
    a.r.sends.clear();
    a.r.rec.hprm[0] = 76;
    a.r.Entry(UP_ENTRY_HIDDEN, 0);
    const int16_t louder = up_GetWetCoe(0, 127, 76, 2);
    // The order counts as well as the values: both wet words go first, then the words that stay 0
    // because the mix has no dry part.
    EXPECT_EQ(a.r.sends, (std::vector<Call>{{"SendCoef", 56, louder},
                                            {"SendCoef", 60, louder},
                                            {"SendCoef", 54, 0},
                                            {"SendCoef", 58, 0},
                                            {"SendCoef", 55, 0},
                                            {"SendCoef", 59, 0}}));
    a.r.sends.clear();
    // These parameters have no effect on the free-rate type, so running their entries must leave
    // the send list empty.
    for (const int i : {9, 13, 15}) {
        a.r.Entry(UP_ENTRY_USER, i);
    }
    a.r.Entry(UP_ENTRY_HIDDEN, 1);
    EXPECT_TRUE(a.r.sends.empty());
}

TEST(APanFamily, TempoTypeTakesItsRateFromTheTempoAndRestartsAsP15Says) {
    APanSetup s;
    s.p0 = 11;
    APanRecord a(s, 1);
    for (int k = 0; k < 4; ++k) {
        // The rate is the low 10 bits of an LFO's first word. No tempo has been set yet, so the
        // expected rate comes from the starting tempo of 1200.
        EXPECT_EQ(a.r.rec.lfo[2 * k] & 0x3FFu, up_CnvTempoNoteToSwpRegHz(1200, 11) & 0x3FFu) << k;
    }
    a.r.sends.clear();
    // Sets bit 10, just above the rate field, to show that a tempo change replaces the rate alone
    // and keeps the other bits of the word.
    a.r.rec.lfo[0] |= 0x0400u;
    a.r.SetTempo(900);
    EXPECT_EQ(a.r.rec.lfo[0], 0x0400u | (up_CnvTempoNoteToSwpRegHz(900, 11) & 0x3FFu));
    EXPECT_EQ(a.r.sends, (std::vector<Call>{
                             {"SendLfo", 1, 0}, {"SendLfo", 1, 1}, {"SendLfo", 1, 2}, {"SendLfo", 1, 3}}));
    struct Row {
        uint16_t p15;
        int index;
        bool restart;
    };
    // P15 = 1 restarts the LFOs on event 12 and P15 = 2 on event 13; with 0 neither event does.
    // The crossed rows make sure that one setting does not answer to the other's event.
    for (const Row row : {Row{1, 12, true}, Row{1, 13, false}, Row{2, 13, true}, Row{2, 12, false},
                          Row{0, 12, false}, Row{0, 13, false}}) {
        a.r.rec.uprm[15] = row.p15;
        a.r.sends.clear();
        a.r.Event(row.index);
        EXPECT_EQ(a.r.sends, row.restart ? std::vector<Call>{{"SendLfoReset"}} : std::vector<Call>{})
            << row.p15 << " " << row.index;
    }
    // The free-rate type ignores the events; a local type past the family's two does nothing at all.
    APanRecord free(APanSetup{});
    free.r.sends.clear();
    // This pair of P15 = 1 and event 12 restarts the LFOs on the tempo type, so the silence here
    // comes from the type and not from the setting.
    free.r.rec.uprm[15] = 1;
    free.r.SetTempo(900);
    free.r.Event(12);
    EXPECT_TRUE(free.r.sends.empty());
    APanRecord none(APanSetup{}, 2);
    EXPECT_TRUE(none.r.sends.empty());
}

TEST(APanFamily, DescribesItsParametersAndTypes) {
    RecordingRecord r;
    r.Select(&u5m_APanList, 0);
    EXPECT_EQ(u5m_APanTypInfo(&r.rec, 0), 0x4701);
    EXPECT_EQ(u5m_APanTypInfo(&r.rec, 1), 0);
    UP_PrmInfo_s info;
    u5m_APanPrmInfo(&r.rec, 0, &info);
    ASSERT_EQ(info.count, 16);
    EXPECT_EQ(info.ids[0], 39);
    EXPECT_EQ(info.ids[4], 220);
    EXPECT_EQ(info.ids[15], 163);
    u5m_APanPrmInfo(&r.rec, 1, &info);
    ASSERT_EQ(info.count, 1);
    EXPECT_EQ(info.ids[0], 251);
    u5m_APanPrmInfo(&r.rec, 2, &info);
    EXPECT_EQ(info.ids, nullptr);
    EXPECT_EQ(u5m_APanVarPrmInfo(&r.rec, UP_PRM_USER_MAX, 0), 127);
    EXPECT_EQ(u5m_APanVarPrmInfo(&r.rec, UP_PRM_USER_MIN, 5), 4);
    EXPECT_EQ(u5m_APanVarPrmInfo(&r.rec, UP_PRM_USER_MAX, 15), 0);
    EXPECT_EQ(u5m_APanVarPrmInfo(&r.rec, UP_PRM_HIDDEN_MAX, 0), 76);
    EXPECT_EQ(u5m_APanVarPrmInfo(&r.rec, UP_PRM_HIDDEN_MIN, 0), 52);
    EXPECT_EQ(u5m_APanVarPrmInfo(&r.rec, UP_PRM_HIDDEN_MAX, 1), 0);
    EXPECT_EQ(u5m_APanVarPrmInfo(&r.rec, UP_PRM_USER_MAX, 16), 0);
    r.Select(&u5m_APanList, 1);
    EXPECT_EQ(u5m_APanTypInfo(&r.rec, 0), 0x7901);
    u5m_APanPrmInfo(&r.rec, 0, &info);
    EXPECT_EQ(info.ids[0], 304);
    EXPECT_EQ(info.ids[15], 305);
    EXPECT_EQ(u5m_APanVarPrmInfo(&r.rec, UP_PRM_USER_MIN, 0), 5);
    EXPECT_EQ(u5m_APanVarPrmInfo(&r.rec, UP_PRM_USER_MAX, 0), 29);
    EXPECT_EQ(u5m_APanVarPrmInfo(&r.rec, UP_PRM_USER_MAX, 15), 0);
    // P15 of the tempo type has a range only while config is 1: its maximum goes from 0 to 2.
    r.rec.config = 1;
    EXPECT_EQ(u5m_APanVarPrmInfo(&r.rec, UP_PRM_USER_MAX, 15), 2);
}

// ---- Through a real block ----

std::unique_ptr<BlockU5m> MakeBlock() {
    return std::unique_ptr<BlockU5m>(static_cast<BlockU5m*>(heff::dmi::up_sef_u5m_Create(2, 0, 2)));
}

struct Output {
    std::vector<float> left, right;
};

/** Type 51 (at 44.1 kHz unless told) after the fade-in, then `left` and `right` through it. */
Output RunAPan(const APanSetup& s, const std::vector<float>& left, const std::vector<float>& right,
               float rate = 44100.0f) {
    auto block = MakeBlock();
    block->SetSampleRate(rate);
    uint16_t u[32] = {};
    s.Fill(u);
    const uint16_t h[32] = {64};
    block->SetType(51, u, h);
    // Both inputs share one silent buffer, while each output pointer leads to the sink, whose
    // content is dropped. Four calls make 16384 frames.
    std::vector<float> quiet(4096, 0.0f), sink(4096);
    float* qi[2] = {quiet.data(), quiet.data()};
    float* qo[2] = {sink.data(), sink.data()};
    for (int k = 0; k < 4; ++k) {
        block->Process(qi, qo, 4096);
    }
    Output o{std::vector<float>(left.size()), std::vector<float>(left.size())};
    // Feeds the signal in calls of at most 4096 frames; 88200 frames make 21 full calls and a last
    // one of 2184. The right input must be at least as long as the left, whose length sets the
    // loop and both outputs.
    for (size_t done = 0; done < left.size(); done += 4096) {
        const int n = static_cast<int>(std::min<size_t>(4096, left.size() - done));
        std::vector<float> l(left.begin() + static_cast<long>(done),
                             left.begin() + static_cast<long>(done) + n);
        std::vector<float> r(right.begin() + static_cast<long>(done),
                             right.begin() + static_cast<long>(done) + n);
        float* in[2] = {l.data(), r.data()};
        float* out[2] = {o.left.data() + done, o.right.data() + done};
        block->Process(in, out, n);
    }
    return o;
}

// Repeatable noise in the range -0.25 to just under 0.25. The state wraps at 32 bits; its top 24
// bits divided by 2^23 give 0 to just under 2, which is then centred and scaled.
std::vector<float> Noise(size_t n, unsigned seed) {
    std::vector<float> x(n);
    uint32_t state = seed;
    for (float& v : x) {
        state = state * 1664525u + 1013904223u;
        v = 0.25f * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
    }
    return x;
}

TEST(APanBlock, WithoutGainDepthTheOutputIsTheInputOneFrameLater) {
    APanSetup s;
    s.p1 = 0;
    const auto l = Noise(16384, 1), r = Noise(16384, 2);
    const Output o = RunAPan(s, l, r);
    // The wet word is a 15-bit fraction with a make-up of 16 and a further gain of 0.25. The extra
    // 32767 / 32768 below is the stereo matrix word, which falls just short of one.
    const float wet = 16.0f * static_cast<float>(up_GetWetCoe(0, 127, 64, 2)) / 32768.0f * 0.25f;
    for (size_t i = 1; i < l.size(); ++i) {
        ASSERT_NEAR(o.left[i], wet * l[i - 1] * (32767.0f / 32768.0f), 2e-4f) << i;
        ASSERT_NEAR(o.right[i], wet * r[i - 1] * (32767.0f / 32768.0f), 2e-4f) << i;
    }
}

TEST(APanBlock, MonoInputCarriesTheProcessedSumOnBothOutputs) {
    APanSetup s;
    s.p1 = 0;
    s.p14 = 0;
    const auto l = Noise(8192, 3);
    const std::vector<float> silent(l.size(), 0.0f);
    const Output o = RunAPan(s, l, silent);
    // Compared exactly, since both sides must carry the same sum. With the right input silent, the
    // matrix word of 0x4000 leaves half the left input.
    EXPECT_EQ(o.left, o.right);
    const float wet = 16.0f * static_cast<float>(up_GetWetCoe(0, 127, 64, 2)) / 32768.0f * 0.25f;
    for (size_t i = 1; i < l.size(); ++i) {
        ASSERT_NEAR(o.right[i], wet * 0.5f * l[i - 1], 2e-4f) << i;
    }
}

/** Peak of each window of `window` frames (1 ms at 44.1 kHz unless told) of `x`. */
std::vector<double> Envelope(const std::vector<float>& x, size_t window = 44) {
    std::vector<double> env;
    for (size_t i = 0; i + window <= x.size(); i += window) {
        float m = 0.0f;
        for (size_t k = i; k < i + window; ++k) {
            m = std::max(m, std::fabs(x[k]));
        }
        env.push_back(m);
    }
    return env;
}

// Pearson correlation: 1 for envelopes that move together, -1 for exact opposites. The series must
// have equal length and must vary, since a constant one makes the divisor 0.
double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
    const double ma = std::accumulate(a.begin(), a.end(), 0.0) / static_cast<double>(a.size());
    const double mb = std::accumulate(b.begin(), b.end(), 0.0) / static_cast<double>(b.size());
    double sab = 0.0, saa = 0.0, sbb = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    return sab / std::sqrt(saa * sbb);
}

std::vector<float> Tone(size_t n, double rate = 44100.0) {
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i) {
        x[i] = static_cast<float>(0.5 * std::sin(2.0 * 3.14159265358979 * 1000.0 * double(i) / rate));
    }
    return x;
}

TEST(APanBlock, DirectionZeroPansTheSidesInAntiPhase) {
    APanSetup s;
    s.p0 = 100;
    s.p1 = 127;
    const auto tone = Tone(88200);
    const Output o = RunAPan(s, tone, tone);
    const auto el = Envelope(o.left), er = Envelope(o.right);
    EXPECT_LT(Correlation(el, er), -0.9);
    // Full depth: each side swings from the tone's level down to almost nothing.
    const auto [lo, hi] = std::minmax_element(el.begin(), el.end());
    EXPECT_LT(*lo, 0.05 * *hi);
    // Directions 1 to 4 keep the pairs closer: no full anti-phase.
    s.p3 = 1;
    const Output near = RunAPan(s, tone, tone);
    EXPECT_GT(Correlation(Envelope(near.left), Envelope(near.right)), -0.9);
}

struct PanRate {
    float rate;
    size_t period;
};

class APanPeriod : public testing::TestWithParam<PanRate> {};

// Rate code 64 runs the LFOs as the tremolo's: 2.69 Hz, 16384 frames at 44.1 kHz and 17834 at 48 kHz.
TEST_P(APanPeriod, TheEnvelopeFollowsTheLfoRateAtBothRates) {
    const PanRate& c = GetParam();
    APanSetup s;
    s.p0 = 64;
    s.p1 = 127;
    // Five periods give five minima. At 44.1 kHz a period is 16384 / 44 = 372 windows, and the
    // 81920 frames hold 1861 windows, enough for all five.
    const size_t frames = 5 * c.period;
    const auto tone = Tone(frames, c.rate);
    const Output o = RunAPan(s, tone, tone, c.rate);
    const size_t window = static_cast<size_t>(c.rate / 1000.0f);
    const auto env = Envelope(o.left, window);
    // The quietest window of each period: their spacing is the period.
    const size_t per = c.period / window;
    std::vector<size_t> minima;
    for (size_t start = 0; start + per <= env.size(); start += per) {
        minima.push_back(static_cast<size_t>(std::min_element(env.begin() + static_cast<long>(start),
                                                              env.begin() + static_cast<long>(start + per)) -
                                             env.begin()));
    }
    ASSERT_GE(minima.size(), 4u);
    // The first minimum is left out. From the second to the fifth there are three periods, which
    // is the count minus 2.
    const double spacing = double(minima.back() - minima[1]) * double(window) / double(minima.size() - 2);
    EXPECT_NEAR(spacing, double(c.period), 2.0 * double(window));
}

INSTANTIATE_TEST_SUITE_P(Rates, APanPeriod,
                         testing::Values(PanRate{44100.0f, 16384}, PanRate{48000.0f, 17834}),
                         [](const auto& row) { return std::to_string(static_cast<int>(row.param.rate)); });

/** Frames from each input impulse (every 512) to the output's centre of mass. */
std::vector<double> Lags(const std::vector<float>& y) {
    std::vector<double> lags;
    for (size_t start = 0; start + 512 <= y.size(); start += 512) {
        double m = 0.0, sum = 0.0;
        for (size_t k = 0; k < 256; ++k) {
            m += double(k) * std::fabs(y[start + k]);
            sum += std::fabs(y[start + k]);
        }
        if (sum > 0.0) {
            lags.push_back(m / sum);
        }
    }
    return lags;
}

TEST(APanBlock, DelayDepthMovesTheLagOnlyInDirectionsThreeAndFour) {
    std::vector<float> clicks(88200, 0.0f);
    for (size_t i = 0; i < clicks.size(); i += 512) {
        clicks[i] = 0.5f;
    }
    for (const uint16_t p3 : {uint16_t{0}, uint16_t{3}, uint16_t{4}}) {
        APanSetup s;
        s.p0 = 100;
        // No gain depth, so every click keeps its level and only its position can change.
        s.p1 = 0;
        s.p2 = 127;
        s.p3 = p3;
        const Output o = RunAPan(s, clicks, clicks);
        const auto lags = Lags(o.left);
        const auto [lo, hi] = std::minmax_element(lags.begin(), lags.end());
        if (p3 == 0) {
            EXPECT_NEAR(*lo, 1.0, 1e-6);
            EXPECT_NEAR(*hi, 1.0, 1e-6);
        } else {
            // One frame plus a swing of up to the depth word, 124 frames.
            EXPECT_NEAR(*lo, 1.0, 2.0) << p3;
            EXPECT_GT(*hi, 100.0) << p3;
            EXPECT_LE(*hi, 125.0 + 1e-6) << p3;
        }
    }
}

}  // namespace
