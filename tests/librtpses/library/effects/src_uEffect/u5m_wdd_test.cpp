/*
 * Checks the four effect types behind u5m_WddList, two with a free delay time and two that follow
 * the tempo. The Wdd fixture loads a preset into a recording record; a test then runs the set-up,
 * changes one parameter and looks up the last word sent to a slot. A tempo type that is already
 * running mutes its delay input first and moves its taps when a timer fires, so those tests call
 * the timer's callback themselves. The final tests run base type 253 as a real block and measure
 * its first echo.
 */
#include "u5m_wdd.h"

#include <EffectsTestSupport.h>
#include <sef_block.h>
#include <up_cnv.h>
#include <up_timer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using veltrano::test::effects::Call;
using veltrano::test::effects::RecordingRecord;

using Words = std::vector<std::pair<int, int>>;

// These are local type numbers in the list. Numbers from 2 upwards follow the tempo, which is how
// the fixture chooses its preset.
constexpr uint8_t kFree = 0, kFreeOvd = 1, kTempo = 2, kTempoOvd = 3;

struct Wdd {
    explicit Wdd(uint8_t type, uint8_t mode = 2) {
        // The first presets of the free and the tempo types.
        const uint16_t free[14] = {1600, 84, 64, 30, 48, 69, 72, 0, 0, 127, 40, 0, 30, 64};
        const uint16_t tempo[14] = {11, 86, 52, 10, 120, 68, 64, 64, 64, 127, 50, 0, 30, 64};
        // Both presets have 14 entries; the remaining user words stay zero from their initialiser.
        std::copy(std::begin(type >= 2 ? tempo : free), std::end(type >= 2 ? tempo : free), user);
        // This is the wet level that reappears as 67 in the expected up_GetWetCoe calls.
        hidden[0] = 67;
        r.rec.mode = mode;
        r.Select(&u5m_WddList, type, user, hidden);
    }
    // Clears the recorded set-up calls, so that a test which then triggers an event directly sees
    // that event's calls alone.
    void Init() {
        r.Entry(UP_ENTRY_SETUP, 0);
        r.sends.clear();
    }
    /** Sets parameter `i`, runs its handler and returns every call it made. */
    std::vector<Call> Change(int i, uint16_t value, int mode = UP_ENTRY_USER) {
        (mode == UP_ENTRY_HIDDEN ? r.rec.hprm : r.rec.uprm)[i] = value;
        r.sends.clear();
        r.Entry(mode, i);
        return r.sends;
    }
    static Words Of(const std::vector<Call>& calls, const char* what = "SendCoef") {
        Words w;
        for (const Call& c : calls) {
            // Matches the start of the name, so "SendCoef" also finds "SendCoef/held". The order
            // of the calls is kept.
            if (c.what.rfind(what, 0) == 0) {
                w.emplace_back(static_cast<int>(c.a), static_cast<int>(c.b));
            }
        }
        return w;
    }
    static int Sent(const Words& words, int slot) {
        // The last word sent to a slot counts, since it is the one left in force. The start value
        // lies outside the range of a 16-bit word, so a slot that was not sent cannot be mistaken
        // for one that was.
        int last = -99999;
        for (const auto& [s, w] : words) {
            if (s == slot) {
                last = w;
            }
        }
        return last;
    }

    RecordingRecord r;
    uint16_t user[32] = {};
    uint16_t hidden[32] = {};
};

struct WordCase {
    const char* name;
    int index;
    uint16_t value;
    int slot;
    int word;
};

// The feedback word is (P1 - 64) x 250, so 127 gives 63 x 250 = 15750. The resonance cases fit
// -327680 divided by the value: 120 gives -2730.67, cut to -2730. Each release coefficient and its
// weight add up to 32768, as in 32609 + 159, which keeps the smoothing at unity gain.
const WordCase kWords[] = {
    {"FeedbackNone", 1, 64, 81, 0},
    {"FeedbackLowest", 1, 1, 81, -15750},
    {"FeedbackTop", 1, 127, 81, 15750},
    {"ResonanceLowest", 12, 10, 78, -32768},
    {"ResonanceTop", 12, 120, 78, -2730},
    {"PositionZero", 11, 0, 73, 8005},
    {"PositionTop", 11, 127, 73, 32746},
    {"ReleaseShortest", 13, 52, 23, 32609},
    {"ReleaseShortestWeight", 13, 52, 66, 159},
    {"ReleaseLongest", 13, 67, 64, 32766},
    {"ReleaseLongestWeight", 13, 67, 66, 2},
    {"SensitivityAtUnity", 10, 100, 22, 25800},
};

class WddWord : public testing::TestWithParam<WordCase> {};

TEST_P(WddWord, BothRoutinesSendIt) {
    const WordCase& c = GetParam();
    // One free and one tempo type are enough to cover both sets of handlers.
    for (const uint8_t type : {kFree, kTempoOvd}) {
        Wdd w(type);
        w.Init();
        const Words words = Wdd::Of(w.Change(c.index, c.value));
        EXPECT_EQ(Wdd::Sent(words, c.slot), c.word) << int{type};
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WddWord, testing::ValuesIn(kWords),
                         [](const testing::TestParamInfo<WordCase>& i) { return std::string(i.param.name); });

TEST(WddFamily, DriveZeroSwitchesTheDistortionOffAndRaisesTheDry) {
    for (const uint8_t type : {kFree, kFreeOvd, kTempo, kTempoOvd}) {
        for (const uint16_t drive : {0, 1, 127}) {
            Wdd w(type);
            // Sets the mix to 100 before the set-up. The dry words below are then worked out from
            // 128 - 100 = 28.
            w.r.rec.uprm[9] = 100;
            w.Init();
            const std::vector<Call> calls = w.Change(3, drive);
            // The same code goes to both instructions, 88 and 91, so the two must switch together.
            const int m = drive == 0 ? 0x2800 : 0x3600;
            const Words mcode = Wdd::Of(calls, "SendMcode16bitData");
            EXPECT_EQ(mcode, (Words{{88, m}, {91, m}})) << int{type} << " " << drive;
            const Words words = Wdd::Of(calls);
            // With the distortion off, the dry signal takes the wet level 67 instead of 64. The
            // wet words in slots 88 and 82 do not depend on the drive.
            const int dry = up_GetWetCoe(0, 28, drive == 0 ? 67 : 64, 2);
            EXPECT_EQ(Wdd::Sent(words, 90), dry);
            EXPECT_EQ(Wdd::Sent(words, 93), dry);
            EXPECT_EQ(Wdd::Sent(words, 83), dry);  // the delay input's dry word too
            EXPECT_EQ(Wdd::Sent(words, 88), up_GetWetCoe(0, 100, 67, 2));
            EXPECT_EQ(Wdd::Sent(words, 82), up_GetWetCoe(0, 100, 67, 1));
        }
    }
}

TEST(WddFamily, TheConnectionSetsTheInputAndMonoGains) {
    for (const uint8_t type : {kFree, kTempo}) {
        for (const uint8_t mode : {1, 2}) {
            Wdd w(type, mode);
            w.Init();
            const Words words = Wdd::Of(w.Change(9, 40));
            // The 11585 of mode 2 is 16384 divided by the square root of 2. Mode 1 uses the full
            // value, but slot 25 takes 16383, one less than slots 17 and 18.
            EXPECT_EQ(Wdd::Sent(words, 25), mode == 1 ? 16383 : 11585);
            EXPECT_EQ(Wdd::Sent(words, 17), mode == 1 ? 16384 : 11585);
            EXPECT_EQ(Wdd::Sent(words, 18), mode == 1 ? 16384 : 11585);
            EXPECT_EQ(w.r.rec.status, mode == 1 ? 1 : 0);
            // Mode 1 is all wet: the mix of 40 just set is ignored and 127 used instead.
            EXPECT_EQ(Wdd::Sent(words, 88), up_GetWetCoe(0, mode == 1 ? 127 : 40, 67, 2));
        }
    }
}

TEST(WddFamily, FreeDelayTimeGoesToEveryTapAndStaysInsideTheMemory) {
    Wdd w(kFree);
    w.Init();
    // A value of 1 is 0.1 ms, or 4.41 samples at 44.1 kHz, cut to 4. All four taps get the same
    // time.
    EXPECT_EQ(Wdd::Of(w.Change(0, 1), "SendAdrs"), (Words{{3, 4}, {69, 4}, {72, 4}, {75, 4}}));
    EXPECT_EQ(u5m_WddVarPrmInfo(&w.r.rec, UP_PRM_USER_MAX, 0), 29721);
    // The engine asks the range at 44.1 kHz; above it the delay steps of a rate class can be longer than
    // the rate's own samples, so the longest time allowed would pass the memory.
    for (const uint32_t rate : {48000u, 49000u, 96000u}) {
        // The rate is changed on the record after the set-up, and the time handler must take it
        // into account the next time it runs.
        w.r.rec.sampleRate = rate;
        for (const auto& [slot, samples] : Wdd::Of(w.Change(0, 29721), "SendAdrs")) {
            EXPECT_LT(samples, 131072) << rate << " " << slot;
        }
    }
}

TEST(WddFamily, TempoDelayTakesTheNoteAndOffsetsAndWaitsOneTickWhileRunning) {
    Wdd w(kTempo);
    w.r.Entry(UP_ENTRY_SETUP, 0);
    // At initialisation the taps are set at once, the delay input never muted, no timer armed.
    EXPECT_EQ(Wdd::Of(w.r.sends, "SendAdrs"), (Words{{3, 22049}, {69, 22049}, {72, 22049}, {75, 22049}}));
    EXPECT_EQ(Wdd::Sent(Wdd::Of(w.r.sends), 82), up_GetWetCoe(0, 127, 67, 1));
    EXPECT_EQ(up_TimerGetStatus(&w.r.rec.timers[1]), 0);
    w.r.sends.clear();
    const std::vector<Call> calls = w.Change(7, 70);
    // The delay input is muted at once and no address is sent yet, so the taps do not jump while
    // signal is entering the line.
    EXPECT_EQ(Wdd::Of(calls), (Words{{82, 0}, {83, 0}}));
    EXPECT_TRUE(Wdd::Of(calls, "SendAdrs").empty());
    ASSERT_EQ(up_TimerGetStatus(&w.r.rec.timers[1]), UP_TIMER_ATTACHED);
    w.r.sends.clear();
    // Runs the timer's work by hand in place of a tick. The detach that follows keeps the timer
    // from staying attached once the record is gone.
    w.r.rec.timers[1].callback(w.r.rec.timers[1].argument);
    up_TimerDetach(&w.r.rec.timers[1]);
    // The offset is centred on 64, so 70 means 6 ms, passed here as 60 tenths. It lengthens the
    // second tap, shortens the fourth and leaves the other two alone.
    const uint32_t six = up_CalDly10(44100, 60);
    const Words taps = Wdd::Of(w.r.sends, "SendAdrs");
    ASSERT_EQ(taps.size(), 4u);
    EXPECT_EQ(taps[0].second, 22049);
    // Converting the sum of two times can differ by one sample from adding two converted times,
    // hence the margin of 1.
    EXPECT_NEAR(taps[1].second, 22049 + static_cast<int>(six), 1);
    EXPECT_EQ(taps[2].second, 22049);
    EXPECT_NEAR(taps[3].second, 22049 - static_cast<int>(six), 1);
    EXPECT_NE(Wdd::Sent(Wdd::Of(w.r.sends), 82), 0);
}

TEST(WddFamily, OnlyTheTempoTypesFollowTheTempoEvent) {
    Wdd tempo(kTempoOvd);
    tempo.Init();
    // The tempo is in tenths of a beat per minute, so 600 is 60. A quarter note then lasts a
    // second, and the tap goes to 44099.
    tempo.r.SetTempo(600);
    EXPECT_EQ(Wdd::Of(tempo.r.sends), (Words{{82, 0}, {83, 0}}));
    tempo.r.rec.timers[1].callback(tempo.r.rec.timers[1].argument);
    up_TimerDetach(&tempo.r.rec.timers[1]);
    EXPECT_EQ(Wdd::Sent(Wdd::Of(tempo.r.sends, "SendAdrs"), 69), 44099);
    Wdd free(kFree);
    free.Init();
    free.r.SetTempo(600);
    EXPECT_TRUE(free.r.sends.empty());
}

TEST(WddFamily, InitialisationIsHeldAndSendsEveryStage) {
    for (uint8_t type = 0; type < 4; ++type) {
        Wdd w(type);
        w.r.Entry(UP_ENTRY_SETUP, 0);
        EXPECT_EQ(w.r.rec.hold, 0);
        Words words;
        for (const Call& c : w.r.sends) {
            if (c.what.rfind("SendMcode16bitData", 0) == 0) {
                continue;  // the switch reaches the kernel at once
            }
            EXPECT_NE(c.what.find("/held"), std::string::npos) << c;
            // An exact match this time, so that only held words count towards the list of slots
            // the set-up has to fill.
            if (c.what == "SendCoef/held") {
                words.emplace_back(static_cast<int>(c.a), static_cast<int>(c.b));
            }
        }
        for (const int slot :
             {0,  10, 94, 95, 72, 76, 21, 84, 86, 85, 87, 7,  8,  3,  13, 6,  16, 28, 31, 50, 70,
              81, 89, 33, 35, 44, 25, 17, 90, 88, 82, 83, 60, 55, 71, 22, 73, 78, 23, 64, 66, 63}) {
            EXPECT_NE(Wdd::Sent(words, slot), -99999) << int{type} << " slot " << slot;
        }
        EXPECT_EQ(Wdd::Sent(words, 76), 128);
        EXPECT_EQ(Wdd::Sent(words, 7), 16384);
        EXPECT_EQ(Wdd::Sent(words, 8), 0);
    }
    // Type 4 is the first number beyond the four types, and its set-up must do nothing.
    Wdd beyond(4);
    beyond.r.Entry(UP_ENTRY_SETUP, 0);
    EXPECT_TRUE(beyond.r.sends.empty());
}

TEST(WddFamily, ListAnswersItsRangesAndIds) {
    Wdd free(kFree), tempo(kTempo);
    UP_PrmInfo_s info;
    u5m_WddPrmInfo(&free.r.rec, 0, &info);
    ASSERT_EQ(info.count, 16);
    EXPECT_EQ(info.ids[0], 129);
    EXPECT_EQ(info.ids[7], 163);
    u5m_WddPrmInfo(&tempo.r.rec, 0, &info);
    // The first parameter differs between the groups: free types take a time of up to 29721, tempo
    // types a note number of up to 19. Their ids differ to match.
    EXPECT_EQ(info.ids[0], 130);
    EXPECT_EQ(info.ids[8], 128);
    u5m_WddPrmInfo(&tempo.r.rec, 1, &info);
    ASSERT_EQ(info.count, 1);
    EXPECT_EQ(info.ids[0], 251);
    u5m_WddPrmInfo(&tempo.r.rec, 2, &info);
    EXPECT_EQ(info.ids, nullptr);
    EXPECT_EQ(u5m_WddVarPrmInfo(&tempo.r.rec, UP_PRM_USER_MAX, 0), 19);
    EXPECT_EQ(u5m_WddVarPrmInfo(&tempo.r.rec, UP_PRM_USER_MIN, 7), 1);
    // Parameter 7 is unused in the free types, which answer 0, while the tempo types use it as an
    // offset starting at 1.
    EXPECT_EQ(u5m_WddVarPrmInfo(&free.r.rec, UP_PRM_USER_MAX, 7), 0);
    EXPECT_EQ(u5m_WddVarPrmInfo(&free.r.rec, UP_PRM_USER_MIN, 13), 52);
    EXPECT_EQ(u5m_WddVarPrmInfo(&free.r.rec, UP_PRM_HIDDEN_MAX, 0), 76);
    EXPECT_EQ(u5m_WddVarPrmInfo(&free.r.rec, UP_PRM_HIDDEN_MIN, 0), 52);
    EXPECT_EQ(u5m_WddVarPrmInfo(&free.r.rec, UP_PRM_HIDDEN_MAX, 1), 0);
    // A query code outside the known ones answers 0.
    EXPECT_EQ(u5m_WddVarPrmInfo(&free.r.rec, 4, 0), 0);
    EXPECT_EQ(u5m_WddTypInfo(&tempo.r.rec, 0), 0x6600);
    EXPECT_EQ(u5m_WddTypInfo(&free.r.rec, 1), 0);
    UP_ConstPrm c;
    u5m_WddGetConstPrm(&free.r.rec, &c);
    EXPECT_EQ(c.coefCount, 4u);
}

TEST(WddFamily, RawValuesOutsideTheLimitsStayInsideTheTables) {
    uint16_t wild[32];
    std::fill(std::begin(wild), std::end(wild), uint16_t{65535});
    // There is no expectation here: the test passes if every handler gets through with 65535 in
    // all its parameters. An index that is not held within its table would show up as a crash or
    // under a memory checker.
    for (uint8_t type = 0; type < U5M_WDD_TYPES; ++type) {
        RecordingRecord r;
        r.Select(&u5m_WddList, type, wild, wild);
        r.Entry(UP_ENTRY_SETUP, 0);
        for (int i = 0; i < 16; ++i) {
            r.Entry(UP_ENTRY_USER, i);
        }
        r.Entry(UP_ENTRY_HIDDEN, 0);
        r.Event(11);
        // A tempo type may have armed the timer, and the record goes out of scope at the end of
        // each pass.
        up_TimerDetach(&r.rec.timers[1]);
    }
}

}  // namespace

namespace {

using heff::dmi::up::sef::BlockU5m;

/** The left output of base type 253 (distortion, tempo delay) for an impulse after settling. */
std::vector<float> TempoImpulse(uint16_t delayLevel, float rate) {
    std::unique_ptr<BlockU5m> block(static_cast<BlockU5m*>(heff::dmi::up_sef_u5m_Create(2, 0, 2)));
    block->SetSampleRate(rate);
    uint16_t u[32] = {11, 64, delayLevel, 10, 120, 68, 64, 64, 64, 100, 50, 0, 30, 64};
    uint16_t h[32] = {67};
    block->SetType(253, u, h);
    // The first 8192 frames are silence for settling. The 24576 after them leave room for the
    // longest echo expected, 23999 frames at 48 kHz.
    std::vector<float> l(8192 + 24576, 0.0f), r;
    l[8192] = 0.5f;
    r = l;
    // The length, 32768, is exactly 256 pages of 128, so the last page ends at the end of the
    // buffers. The block works in place on both channels.
    for (size_t done = 0; done < l.size(); done += 128) {
        float* io[2] = {l.data() + done, r.data() + done};
        block->Process(io, io, 128);
    }
    return l;
}

struct EchoCase {
    float rate;
    size_t samples;
};

class WddEcho : public testing::TestWithParam<EchoCase> {};

TEST_P(WddEcho, TheFirstEchoOfAQuarterNoteAt120BeginsExactlyItsDelayLater) {
    const EchoCase& c = GetParam();
    const std::vector<float> without = TempoImpulse(0, c.rate);
    const std::vector<float> with = TempoImpulse(100, c.rate);
    // Gives the first index that passes the test, or the length if none does, so a missing echo
    // cannot match the expected position.
    const auto first = [](const std::vector<float>& v, auto nonzero) {
        for (size_t i = 0; i < v.size(); ++i) {
            if (nonzero(i)) {
                return i;
            }
        }
        return v.size();
    };
    const size_t direct = first(without, [&](size_t i) { return without[i] != 0.0f; });
    ASSERT_LT(direct, without.size());
    // The two runs differ in the delay level alone, so the first sample on which they disagree is
    // the start of the echo. Measuring from the direct sound cancels any latency of the block.
    const size_t echo = first(with, [&](size_t i) { return with[i] != without[i]; });
    EXPECT_EQ(echo, direct + c.samples);
}

// 500 ms: 22049 samples at 44.1 kHz, 23999 at 48 kHz (the rate classes' delay steps).
INSTANTIATE_TEST_SUITE_P(Rates, WddEcho,
                         testing::Values(EchoCase{44100.0f, 22049}, EchoCase{48000.0f, 23999}),
                         [](const auto& row) { return std::to_string(static_cast<int>(row.param.rate)); });

}  // namespace
