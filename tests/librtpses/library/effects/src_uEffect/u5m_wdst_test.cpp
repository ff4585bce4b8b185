/*
 * Checks the wah family in u5m_wdst twice over, first the words its handlers send and then the
 * sound that results. In the first part a Wah selects a type on a RecordingRecord, runs the setup
 * entry, changes one parameter and compares the recorded SendCoef calls with expected slot and
 * word pairs. The signal tests send noise through a real block or the bare kernel and follow where
 * the band's centre lies. Parameters sit at different indices per type, so a test's index only
 * makes sense with its type. Setup has to run before a single handler is tried, because its own
 * sends are marked as held and are filtered out.
 */
#include "u5m_wdst.h"

#include "u5m_spectrum.h"

#include <EffectsTestSupport.h>
#include <sef_block.h>
#include <up_cnv.h>
#include <up_sef_u5m_wdst.h>
#include <up_family_tables.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using veltrano::test::effects::Call;
using veltrano::test::effects::RecordingRecord;

// Local types.
constexpr uint8_t kAuto = 0, kTouch = 1, kAutoDst = 2, kTouch4 = 4, kTouchOvd = 5, kTempoAuto = 7,
                  kPedal = 10, kPedalDst = 11;

// Bundles a recording record with the user and hidden parameter arrays that Select hands to it.
// The constructor zeroes the 32 entries of both arrays and then fills the first 16 user and 7
// hidden ones, so a test that changes one parameter can rely on the rest, such as 100 at user
// index 9. The config is stored before Select, so the selection already runs with it.
struct Wah {
    explicit Wah(uint8_t type, uint8_t config = 0) {
        r.rec.config = config;
        for (int i = 0; i < 32; ++i) {
            user[i] = 0;
            hidden[i] = 0;
        }
        // Mid-range values inside every layout's limits.
        const uint16_t u[16] = {20, 64, 64, 40, 0, 20, 64, 40, 64, 100, 0, 64, 64, 53, 100, 60};
        const uint16_t h[7] = {64, 4, 30, 64, 10, 0, 0};
        std::copy(std::begin(u), std::end(u), user);
        std::copy(std::begin(h), std::end(h), hidden);
        Select(type);
    }
    void Select(uint8_t type) { r.Select(&u5m_WdstList, type, user, hidden); }
    // Runs the setup entry and forgets what it sent, so that later checks see only the calls of
    // the handler under test. A test about the setup itself must call r.Entry directly instead.
    void Init() {
        r.Entry(UP_ENTRY_SETUP, 0);
        r.sends.clear();
    }
    /** Sets user parameter `i` and runs its handler; returns the words it sent as (slot, word). */
    std::vector<std::pair<int, int>> Change(int i, uint16_t value, int mode = UP_ENTRY_USER) {
        (mode == UP_ENTRY_USER ? r.rec.uprm : r.rec.hprm)[i] = value;
        // The value goes straight into the record, without a limit check here, and the clear comes
        // before the entry runs. The returned words are therefore those of this one handler, in
        // the order sent.
        r.sends.clear();
        r.Entry(mode, i);
        std::vector<std::pair<int, int>> words;
        for (const Call& c : r.sends) {
            // The name has to match exactly, so calls recorded as "SendCoef/held" during setup are
            // left out.
            if (c.what == "SendCoef") {
                words.emplace_back(static_cast<int>(c.a), static_cast<int>(c.b));
            }
        }
        return words;
    }
    // Gives the first word sent to the slot. The fallback -99999 lies outside the signed 16-bit
    // range of the words, so a slot that was not sent cannot pass for a real value.
    int Sent(const std::vector<std::pair<int, int>>& words, int slot) const {
        for (const auto& [s, w] : words) {
            if (s == slot) {
                return w;
            }
        }
        return -99999;
    }

    RecordingRecord r;
    uint16_t user[32];
    uint16_t hidden[32];
};

struct BaseCase {
    const char* name;
    uint8_t config;
    uint16_t cutoff;
    uint16_t depth;
    int base;
    int depthWord;
};

// Expected words for slots 37 (base) and 36 (depth). Config 1 lowers the base, from 8005 to 6731
// at cutoff 0. In the last row the depth is at its maximum but the word is only 21, which is
// exactly what is left above the base: 32746 + 21 = 32767.
const BaseCase kBases[] = {
    {"CutoffZero", 0, 0, 0, 8005, 0},
    {"CutoffZeroConfig", 1, 0, 0, 6731, 0},
    {"CutoffTop", 0, 127, 0, 32746, 0},
    {"CutoffTopConfig", 1, 127, 0, 32742, 0},
    {"TopBaseFullDepth", 0, 127, 127, 32746, 21},
};

class WahBase : public testing::TestWithParam<BaseCase> {};

TEST_P(WahBase, CutoffGivesTheBaseAndDepthWords) {
    const BaseCase& c = GetParam();
    // Both of these types keep the depth at user index 1 and the cutoff at index 2, while the
    // touch type below has its cutoff at index 1.
    for (const uint8_t type : {kAuto, kPedal}) {
        Wah w(type, c.config);
        w.Init();
        // The depth is written without running its own handler. The cutoff handler has to pick it
        // up from the record, because the depth word depends on how much room the new base leaves.
        w.r.rec.uprm[1] = c.depth;
        const auto words = w.Change(2, c.cutoff);
        EXPECT_EQ(w.Sent(words, 37), c.base) << int{type};
        EXPECT_EQ(w.Sent(words, 36), c.depthWord) << int{type};
    }
    Wah touch(kTouch, c.config);
    touch.Init();
    const auto words = touch.Change(1, c.cutoff);
    EXPECT_EQ(touch.Sent(words, 37), c.base);
    EXPECT_EQ(touch.Sent(words, 36), -99999);  // the touch types send the base alone
}

INSTANTIATE_TEST_SUITE_P(Cases, WahBase, testing::ValuesIn(kBases),
                         [](const testing::TestParamInfo<BaseCase>& i) { return std::string(i.param.name); });

TEST(WahFamily, ResonanceGivesTheDampingOnBothChannels) {
    // The expected words follow -327680 / resonance, cut off toward zero: 10 gives -32768, 11
    // gives -29789.09 and so -29789, 120 gives -2730.67 and so -2730. Resonance 10 is also the
    // lower limit that the parameter query reports for this index, and it lands exactly on the
    // lowest 16-bit value.
    const std::pair<uint16_t, int> cases[] = {{10, -32768}, {11, -29789}, {120, -2730}};
    for (const auto& [resonance, damping] : cases) {
        Wah w(kAuto);
        w.Init();
        const auto words = w.Change(3, resonance);
        ASSERT_EQ(words.size(), 2u);
        EXPECT_EQ(w.Sent(words, 53), damping) << resonance;
        EXPECT_EQ(w.Sent(words, 57), damping) << resonance;
    }
}

TEST(WahFamily, DriveRoutesTheWetWordToTheCleanOrDistortedSlots) {
    for (const uint8_t type : {kAuto, kAutoDst}) {
        // Zero and one are neighbours on purpose: the smallest drive above zero already moves the
        // wet word from slots 88 and 91 to 89 and 92. The slots not in use must receive an
        // explicit 0, or the old path would keep sounding beside the new one.
        for (const uint16_t drive : {0, 1, 90}) {
            Wah w(type);
            w.Init();
            const auto words = w.Change(10, drive);
            // The balance is the default 100 from user index 9, and the dry word is computed from
            // its complement, 128 - 100 = 28.
            const int wet = up_GetWetCoe(0, 100, 64, 2);
            const int dry = up_GetWetCoe(0, 28, 64, 2);
            EXPECT_EQ(w.Sent(words, 90), dry);
            EXPECT_EQ(w.Sent(words, 93), dry);
            EXPECT_EQ(w.Sent(words, 88), drive == 0 ? wet : 0) << int{type} << " " << drive;
            EXPECT_EQ(w.Sent(words, 91), drive == 0 ? wet : 0);
            EXPECT_EQ(w.Sent(words, 89), drive == 0 ? 0 : wet);
            EXPECT_EQ(w.Sent(words, 92), drive == 0 ? 0 : wet);
        }
    }
}

TEST(WahFamily, ModeOneIgnoresDryWetAndSetsStatusAndTheFullMix) {
    for (const uint8_t mode : {1, 2}) {
        Wah w(kAuto);
        // The mode is set before the setup entry, so that the setup and the later balance change
        // both run under it.
        w.r.rec.mode = mode;
        w.Init();
        const auto words = w.Change(9, 30);
        // In mode 1 the balance of 30 is ignored and 127 takes its place, which leaves 128 - 127 =
        // 1 for the dry word. In mode 2 the 30 counts and the dry side gets 98.
        const int balance = mode == 1 ? 127 : 30;
        EXPECT_EQ(w.r.rec.status, mode == 1 ? 1 : 0);
        EXPECT_EQ(w.Sent(words, 30), mode == 1 ? 0x7FF : 0x5A8);
        EXPECT_EQ(w.Sent(words, 31), mode == 1 ? 0x7FF : 0x5A8);
        EXPECT_EQ(w.Sent(words, 90), up_GetWetCoe(0, 128 - balance, 64, 2));
        EXPECT_EQ(w.Sent(words, 88), up_GetWetCoe(0, balance, 64, 2));
    }
}

TEST(WahFamily, ReleaseMarkerReadsZeroOrTwo) {
    // For these types index 15 has the range 0 to 2 only with config 1; without it the maximum of
    // 0 leaves no choice. The overdrive type below goes the other way: 67 without config and 0
    // with it.
    for (const uint8_t type : {7, 8, 9}) {
        for (const uint8_t config : {0, 1}) {
            Wah w(type, config);
            EXPECT_EQ(u5m_WdstVarPrmInfo(&w.r.rec, UP_PRM_USER_MAX, 15), config == 1 ? 2 : 0);
            EXPECT_EQ(u5m_WdstVarPrmInfo(&w.r.rec, UP_PRM_USER_MAX, 0), 29);
        }
    }
    Wah ovd(kTouchOvd);
    EXPECT_EQ(u5m_WdstVarPrmInfo(&ovd.r.rec, UP_PRM_USER_MAX, 15), 67);
    Wah ovdConfig(kTouchOvd, 1);
    EXPECT_EQ(u5m_WdstVarPrmInfo(&ovdConfig.r.rec, UP_PRM_USER_MAX, 15), 0);
    Wah plain(kAuto, 1);
    EXPECT_EQ(u5m_WdstVarPrmInfo(&plain.r.rec, UP_PRM_USER_MAX, 10), 0);  // no drive with config 1
    EXPECT_EQ(u5m_WdstVarPrmInfo(&plain.r.rec, UP_PRM_USER_MIN, 3), 10);
    EXPECT_EQ(u5m_WdstVarPrmInfo(&plain.r.rec, UP_PRM_HIDDEN_MAX, 6), 15);
    EXPECT_EQ(u5m_WdstVarPrmInfo(&plain.r.rec, 7, 0), 0);
}

TEST(WahFamily, HiddenSixResendsTheEnvelopeOnlyOnThePlainTouchWah) {
    Wah ovd(kTouchOvd);
    ovd.Init();
    EXPECT_TRUE(ovd.Change(6, 5, UP_ENTRY_HIDDEN).empty());
    Wah touch(kTouch);
    touch.Init();
    const auto words = touch.Change(6, 5, UP_ENTRY_HIDDEN);
    // The whole vectors are compared, so the order 20, 23, 25, 22 is part of what is checked, not
    // just the values.
    const std::vector<std::pair<int, int>> expected = {{20, 0}, {23, 32767}, {25, 0}, {22, 0}};
    EXPECT_EQ(words, expected);
    Wah touch4(kTouch4);
    touch4.Init();
    const std::vector<std::pair<int, int>> expected4 = {{20, 32767}, {23, 32759}, {25, 16}, {22, 0}};
    EXPECT_EQ(touch4.Change(6, 5, UP_ENTRY_HIDDEN), expected4);
}

TEST(WahFamily, LocalTypeFourWithConfigOneRunsTheOverdriveWithFixedRelease) {
    Wah w(kTouch4, 1);
    w.Init();
    // With config 1 the release parameter has no influence on these words. Slot 25 holds minus
    // twice the release word wrapped to 16 bits: -2 * 32761 = -65522, and adding 65536 gives 14.
    const std::vector<std::pair<int, int>> fixed = {{20, 32761}, {23, 32761}, {25, 14}, {22, 0}};
    EXPECT_EQ(w.Change(15, 60), fixed);
    UP_PrmInfo_s info;
    u5m_WdstPrmInfo(&w.r.rec, 0, &info);
    ASSERT_EQ(info.count, 16);
    EXPECT_EQ(info.ids[15], 163);
    EXPECT_EQ(info.ids[14], 43);
    // Without config the same type is the plain touch wah, which has no release handler.
    Wah plain(kTouch4);
    plain.Init();
    EXPECT_TRUE(plain.Change(15, 60).empty());
    Wah ovd(kTouchOvd);
    ovd.Init();
    // The release table starts at parameter value 52, so 60 reads entry 8. A value below 52 would
    // index in front of the table if it were used unchecked.
    const int r = up_tRelease[60 - 52];
    const std::vector<std::pair<int, int>> table = {
        {20, r}, {23, r}, {25, static_cast<int16_t>(static_cast<uint16_t>(-2 * r))}, {22, 0}};
    EXPECT_EQ(ovd.Change(15, 60), table);
}

TEST(WahFamily, InitialisationIsHeldAndLeavesTheReadBack) {
    for (uint8_t type = 0; type < U5M_WDST_TYPES; ++type) {
        Wah w(type);
        // Entry is called directly because Init would discard the very sends this test looks at.
        w.r.Entry(UP_ENTRY_SETUP, 0);
        EXPECT_EQ(w.r.rec.hold, 0);
        // Without this check a type that sends nothing would pass the loop below unnoticed.
        ASSERT_FALSE(w.r.sends.empty()) << int{type};
        for (const Call& c : w.r.sends) {
            EXPECT_TRUE(c.what.find("/held") != std::string::npos || c.what == "SendLfoReset") << c;
        }
        EXPECT_EQ(w.r.rec.displayData, &u5m_WdstGetModPositionData);
        // Every routine sends the level, damping, base and output words at initialisation.
        for (const int slot : {0, 7, 94, 95, 53, 57, 37, 90, 88, 60, 61, 72, 62, 71, 51}) {
            bool seen = false;
            for (const Call& c : w.r.sends) {
                seen = seen || (c.what == "SendCoef/held" && c.a == slot);
            }
            EXPECT_TRUE(seen) << int{type} << " slot " << slot;
        }
    }
    // A type number past the end of the list must make the setup do nothing at all, rather than
    // read a neighbouring table entry.
    Wah beyond(13);
    beyond.r.Entry(UP_ENTRY_SETUP, 0);
    EXPECT_TRUE(beyond.r.sends.empty());
}

TEST(WahFamily, PedalTypesHoldTheirLfoAtItsPeakAndSendThePosition) {
    UP_ConstPrm c;
    Wah pedal(kPedal);
    u5m_WdstGetConstPrm(&pedal.r.rec, &c);
    ASSERT_EQ(c.lfoCount, 1u);
    EXPECT_EQ(c.lfo[0].wave, 0x0400);
    ASSERT_EQ(c.coefCount, 3u);
    Wah autoWah(kAuto);
    u5m_WdstGetConstPrm(&autoWah.r.rec, &c);
    EXPECT_EQ(c.lfo[0].wave, 0);
    pedal.Init();
    // Position 100 is scaled by 129, so slot 34 receives 12900, and nothing else may be sent.
    const std::vector<std::pair<int, int>> position = {{34, 100 * 129}};
    EXPECT_EQ(pedal.Change(0, 100), position);
    Wah dst(kPedalDst);
    dst.Init();
    EXPECT_EQ(dst.Change(0, 100), position);
}

TEST(WahFamily, TempoAutoWahFollowsTheTempoEventAndRestartsOnItsMode) {
    // The restart mode has its range 0-2 only with the tempo option (config 1).
    Wah w(kTempoAuto, 1);
    w.Init();
    // The word starts with its top five bits and bit 10 set. The tempo event has to clear the top
    // five, keep bit 10 and put the new rate into the low ten bits.
    w.r.rec.lfo[0] = 0x0400 | 0xF800;
    w.r.rec.uprm[0] = 11;
    w.r.SetTempo(1200);
    EXPECT_EQ(w.r.rec.lfo[0], 0x0400 | (up_CnvTempoNoteToSwpRegHz(1200, 11) & 0x3FF));
    // Of the six combinations only two send something: restart 1 with event 12 and restart 2 with
    // event 13. Restart 0 ignores both events.
    for (const uint16_t restart : {0, 1, 2}) {
        w.r.rec.uprm[15] = restart;
        for (const int event : {12, 13}) {
            w.r.sends.clear();
            w.r.Event(event);
            const bool expected = (event == 12 && restart == 1) || (event == 13 && restart == 2);
            EXPECT_EQ(!w.r.sends.empty(), expected) << restart << " " << event;
        }
    }
    Wah plain(kAuto);
    plain.Init();
    // The plain auto wah gets the same value at index 15 but has no restart mode there, so event
    // 12 must leave it silent.
    plain.r.rec.uprm[15] = 1;
    plain.r.Event(12);
    EXPECT_TRUE(plain.r.sends.empty());
}

TEST(WahFamily, ExtraEqWordsSaturateAtTheTopGain) {
    Wah w(kAuto);
    w.Init();
    // These three values are stored without running their handlers. The handler of hidden index 3
    // must therefore build its five words from the whole record, not just from the parameter that
    // changed.
    w.r.rec.hprm[1] = 10;  // peaking
    w.r.rec.hprm[2] = 60;
    w.r.rec.hprm[4] = 1;
    const auto words = w.Change(3, 88, UP_ENTRY_HIDDEN);
    ASSERT_EQ(words.size(), 5u);
    for (const auto& [slot, word] : words) {
        EXPECT_GE(word, -32768);
        EXPECT_LE(word, 32767);
    }
    EXPECT_EQ(words[0].first, 51);
}

TEST(WahFamily, ModPositionReadsTheKernelsLiveValues) {
    Wah w(kAuto);
    // The stub puts its value in the upper 16 bits, and the reader is expected to return that
    // upper half: 0x12340000 becomes 0x1234. Item 37 feeds the first output and the other item the
    // second.
    w.r.rec.ReadValue = [](UP_CBlock_s*, uint16_t item) { return item == 37 ? 0x12340000u : 0xABCD0000u; };
    uint16_t out[2] = {};
    u5m_WdstGetModPositionData(&w.r.rec, out);
    EXPECT_EQ(out[0], 0x1234);
    EXPECT_EQ(out[1], 0xABCD);
    // With no reader installed the first output must be overwritten with 0, not left at 0x1234
    // from the call before.
    w.r.rec.ReadValue = nullptr;
    u5m_WdstGetModPositionData(&w.r.rec, out);
    EXPECT_EQ(out[0], 0);
}

TEST(WahFamily, RawValuesOutsideTheLimitsStayInsideTheTables) {
    uint16_t wild[32];
    // The same array serves as user and hidden parameters. The test has no expectation of its own:
    // a table index taken from an unlimited 65535 can only show as a crash or under a memory
    // checker.
    std::fill(std::begin(wild), std::end(wild), uint16_t{65535});
    for (uint8_t type = 0; type < U5M_WDST_TYPES; ++type) {
        for (const uint8_t config : {0, 1}) {
            RecordingRecord r;
            r.rec.config = config;
            r.Select(&u5m_WdstList, type, wild, wild);
            r.Entry(UP_ENTRY_SETUP, 0);
            for (int i = 0; i < 16; ++i) {
                r.Entry(UP_ENTRY_USER, i);
            }
            for (int i = 0; i < 7; ++i) {
                r.Entry(UP_ENTRY_HIDDEN, i);
            }
        }
    }
}

}  // namespace

namespace {

using heff::dmi::up::sef::BlockU5m;

using veltrano::test::effects::Centroid;
using veltrano::test::effects::WhiteNoise;

/** Runs `in` through a real block of base type `base`, after settling, and returns the left output. */
std::vector<float> ThroughBlock(uint32_t base, const uint16_t* user, const uint16_t* hidden,
                                const std::vector<float>& in) {
    std::unique_ptr<BlockU5m> block(static_cast<BlockU5m*>(heff::dmi::up_sef_u5m_Create(2, 0, 2)));
    block->SetSampleRate(44100.0f);
    block->SetType(base, user, hidden);
    std::vector<float> quiet(4096, 0.0f);
    float* q[2] = {quiet.data(), quiet.data()};
    block->Process(q, q, 4096);
    // Processing is in place, so the buffer now holds output. It is zeroed again to make the
    // second settling pass start from silence as well.
    std::fill(quiet.begin(), quiet.end(), 0.0f);
    block->Process(q, q, 4096);
    std::vector<float> l(in), r(in);
    // The block is fed in steps of 128 frames without a shorter last step. The input length must
    // be a multiple of 128, or the final call would run past the vectors.
    for (size_t done = 0; done < in.size(); done += 128) {
        float* io[2] = {l.data() + done, r.data() + done};
        block->Process(io, io, 128);
    }
    return l;
}

TEST(WahSignal, TouchWahCentreRisesWithTheInputLevel) {
    // A low sensitivity (4) that the loud input saturates and the quiet one does not, cutoff 20, resonance
    // 60, flat input EQ, wet only.
    uint16_t u[32] = {4, 20, 60, 0, 0, 14, 64, 34, 64, 127, 0};
    uint16_t h[32] = {64, 11, 0, 64, 10, 0, 0};
    // Both runs use the same seed and length and differ only in level. The ratio 0.5 to 0.0316 is
    // about 16, or 24 dB, and the centre is measured from frame 12288 on, after the envelope had
    // time to settle.
    const auto quiet = ThroughBlock(256, u, h, WhiteNoise(16384, 1, 0.0316f * 1.732f));
    const auto loud = ThroughBlock(256, u, h, WhiteNoise(16384, 1, 0.5f * 1.732f));
    const double cq = Centroid(quiet.data() + 12288);
    const double cl = Centroid(loud.data() + 12288);
    EXPECT_GT(cl, 1.3 * cq) << cq << " " << cl;
}

TEST(WahSignal, AutoWahCentreMovesOverTimeOnAStationaryInput) {
    // LFO rate 60, full depth, cutoff 20, resonance 60, wet only.
    uint16_t u[32] = {60, 127, 20, 60, 0, 14, 64, 34, 64, 127, 0};
    uint16_t h[32] = {64, 11, 0, 64, 10, 0, 0};
    const auto out = ThroughBlock(255, u, h, WhiteNoise(65536, 2, 0.3f));
    double lo = 1e9, hi = 0.0;
    // The first 8192 frames are skipped as settling time, which leaves 28 windows of 2048 frames.
    // The lowest and highest centre among them must be at least a factor of 1.5 apart.
    for (size_t at = 8192; at + 2048 <= out.size(); at += 2048) {
        const double c = Centroid(out.data() + at);
        lo = std::min(lo, c);
        hi = std::max(hi, c);
    }
    EXPECT_GT(hi, 1.5 * lo) << lo << " " << hi;
}

TEST(WahSignal, AutoWahBandMovesAtTheLfosPeriod) {
    // LFO code 64 runs at 2.69 Hz, a period of 16384 frames at 44.1 kHz (as the tremolo's); full depth,
    // cutoff 20, resonance 60, wet only. The band's centre is tracked by the zero-crossing rate of the
    // output in 2048-frame windows every 256 frames; the track's autocorrelation peaks at the period.
    uint16_t u[32] = {64, 127, 20, 60, 0, 14, 64, 34, 64, 127, 0};
    uint16_t h[32] = {64, 11, 0, 64, 10, 0, 0};
    // Seven periods go in, and the track starts half a period later, so even the longest lag tried
    // still has several periods of overlap.
    const auto out = ThroughBlock(255, u, h, WhiteNoise(16384 * 7, 4, 0.3f));
    constexpr size_t kHop = 256, kWindow = 2048, kPeriod = 16384;
    std::vector<double> rate;
    for (size_t at = 8192; at + kWindow <= out.size(); at += kHop) {
        int crossings = 0;
        for (size_t i = at + 1; i < at + kWindow; ++i) {
            crossings += (out[i - 1] < 0.0f) != (out[i] < 0.0f) ? 1 : 0;
        }
        rate.push_back(crossings);
    }
    double mean = 0.0;
    for (const double r : rate) {
        mean += r / static_cast<double>(rate.size());
    }
    size_t best = 0;
    double bestScore = -1e300;
    // Only lags within a fifth of the expected period are searched, 51 to 76 hops around the ideal
    // 64. This keeps out lag 0, where an autocorrelation has its trivial peak, and multiples of
    // the period.
    for (size_t lag = kPeriod * 4 / 5 / kHop; lag <= kPeriod * 6 / 5 / kHop; ++lag) {
        double score = 0.0;
        for (size_t k = 0; k + lag < rate.size(); ++k) {
            score += (rate[k] - mean) * (rate[k + lag] - mean);
        }
        // Longer lags have fewer pairs to add up, so the sum is divided by their number to keep
        // the scores comparable.
        score /= static_cast<double>(rate.size() - lag);
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    EXPECT_GT(bestScore, 0.0);
    // The tolerance is about 328 frames and a hop is 256, so only lags 63, 64 and 65 are accepted.
    EXPECT_NEAR(static_cast<double>(best * kHop), static_cast<double>(kPeriod), 0.02 * kPeriod);
}

}  // namespace

namespace {

using heff::dmi::up::sef::McdU5mWdst;
using veltrano::test::effects::KernelHarness;

/** The pedal wah's words (local type 10, not reachable by a base type) run on the kernel by a harness. */
double PedalCentroid(uint16_t position) {
    RecordingRecord r;
    uint16_t u[32] = {position, 127, 20, 60, 0, 14, 64, 34, 64, 127, 0};
    uint16_t h[32] = {64, 11, 0, 64, 10, 0, 0};
    r.Select(&u5m_WdstList, 10, u, h);
    r.Entry(UP_ENTRY_SETUP, 0);
    KernelHarness harness;
    McdU5mWdst wah(harness.Scratch());
    wah.SetSampleRate(44100.0f);
    wah.Reset();
    // The words collected by the setup entry are copied register by register into the kernel. This
    // happens after Reset, so that nothing Reset does can touch them.
    for (uint16_t slot = 0; slot < UP_COEF_REGS; ++slot) {
        wah.SetCoef(r.coef[slot], slot);
    }
    // The pedal types' LFO rests at its positive peak.
    harness.SetLfoPage(0, 32767.0f / 32768.0f);
    const std::vector<float> in = WhiteNoise(16384, 3, 0.3f);
    std::vector<float> outL, outR;
    harness.Run(wah, in, in, outL, outR);
    double sum = 0.0;
    for (size_t at = 8192; at + 2048 <= outL.size(); at += 2048) {
        sum += Centroid(outL.data() + at);
    }
    // Frames 8192 to 16384 hold four windows of 2048. The divisor must change along with the input
    // length or the start.
    return sum / 4.0;
}

TEST(WahSignal, PedalWahBandRisesWithThePosition) {
    const double low = PedalCentroid(0);
    const double mid = PedalCentroid(64);
    const double high = PedalCentroid(127);
    // The two factors multiply: from position 0 to 127 the centre has to rise by more than 1.44.
    EXPECT_GT(mid, 1.2 * low) << low << " " << mid;
    EXPECT_GT(high, 1.2 * mid) << mid << " " << high;
}

}  // namespace
