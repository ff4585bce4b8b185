/*
 * Tests the contract between a block and an effect family: what a reset sends to the kernel and in
 * which order, how held words wait, how values are limited and how timers fire and are disarmed.
 * TestFamily supplies constants, limits and an entry, and logs its calls in static members that
 * the fixture clears for each test. RecordingBlock logs the kernel side as Call values, which
 * tests compare as lists or count. Selecting a family just stages it; Settle lets the reset
 * happen. The last test uses a bare record without a block.
 */
#include "up_timer.h"
#include "up_types.h"

#include <EffectsTestSupport.h>
#include <sef_block.h>
#include <u5m_lists.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using veltrano::test::effects::Call;
using veltrano::test::effects::RecordingBlock;
using veltrano::test::effects::RecordingRecord;

// A family of one local type for the block's side of the contract: every user parameter 0-127 (U1 up to
// a third of the record's rate), and an entry that logs and sends one word held and one not.
struct TestFamily {
    // The family's functions are plain function pointers without a context, so their log and
    // switches have to be static. They outlive a test and must be reset by whoever uses them.
    static inline std::vector<Call> entries;
    static inline bool sendWords = false;
    static inline int postInits = 0;

    static void ConstPrm(UP_CBlock_s*, UP_ConstPrm* out) {
        // Slot 200 lies past the 96 coefficient slots and is there to be dropped.
        static const UP_CoefInit coef[] = {{5, 55}, {200, 1}};
        static const UP_AdrsInit adrs[] = {{9, 900}};
        static const UP_LfoInit lfo[] = {{1, 128, 0x4000}};
        // The sizes are passed in bytes, not as numbers of entries.
        up_MakeConstPrm(out, sizeof coef, coef, sizeof adrs, adrs, sizeof lfo, lfo, 0, nullptr);
    }
    static uint16_t Info(UP_CBlock_s* block, int what, int index) {
        if (index == 1 && what == UP_PRM_USER_MAX) {
            // 44100 / 3 = 14700. This is the one limit that depends on the rate, so it reveals at
            // which rate the block asks.
            return static_cast<uint16_t>(block->sampleRate / 3);
        }
        return what == UP_PRM_USER_MAX || what == UP_PRM_HIDDEN_MAX ? uint16_t{127} : uint16_t{0};
    }
    static void Entry(UP_CBlock_s* block, int mode, int index) {
        entries.push_back({"Entry", mode, index});
        if (mode == UP_ENTRY_SETUP) {
            // Set anew by each setup entry. The engine calls it once in a reset, which postInits
            // confirms.
            block->postInit = [](UP_CBlock_s*) { ++postInits; };
        }
        if (sendWords && mode == UP_ENTRY_SETUP) {
            const int16_t held = 111;
            const int16_t open = 222;
            const uint16_t heldSlot = 10;
            const uint16_t openSlot = 11;
            // While hold is set, a word is stored but not sent to the kernel. It is cleared before
            // the second send, so that one goes out at once.
            block->hold = 1;
            block->SendCoef(block, 1, &held, &heldSlot);
            block->hold = 0;
            block->SendCoef(block, 1, &open, &openSlot);
        }
    }
};

const UP_EffectList kTestList = {1, TestFamily::ConstPrm, TestFamily::Info, TestFamily::Entry};

// Selects base type 124 but with the test family's record, as a family's own tests do.
void SelectTestFamily(RecordingBlock& block) {
    const uint16_t u[32] = {};
    block.SetTypeAs(124, &kTestList, 0, u, u);
}

class Framework : public testing::Test {
protected:
    void SetUp() override {
        // These statics keep their values from the test before, so they are cleared ahead of
        // building the block.
        TestFamily::entries.clear();
        TestFamily::sendWords = false;
        TestFamily::postInits = 0;
        block = std::make_unique<RecordingBlock>();
        block->SetSampleRate(44100.0f);
    }
    std::unique_ptr<RecordingBlock> block;
};

TEST_F(Framework, AResetSendsEveryWordInOrderUnderRateZeroThenTheRememberedRate) {
    // Gives the block a rate to remember: the reset sets it to 0 while words are sent and must
    // bring back the 9 at the end.
    block->SendBlockIpr(9);
    block->recorder.calls.clear();
    const uint16_t u[32] = {};
    block->SetType(124, u, u);
    block->Settle();
    const std::vector<Call> calls = block->CallsOfLastReset();
    std::vector<Call> expected = {
        {"SetSampleRate", 44100}, {"Reset"}, {"SetParameter", 0, 2}, {"SendBlockIpr", 0}};
    // The through type's constant words (its set 1) among the zeros of the slots it never writes.
    EXPECT_EQ(block->coefRegs[7], 8192);
    EXPECT_EQ(block->coefRegs[12], 16384);
    for (int slot = 0; slot < 96; ++slot) {
        // The expected values come from the block's own store, so the kernel must have received
        // exactly what the block holds. The two checks above tie that store to known constants.
        expected.push_back({"SetCoef", slot, block->coefRegs[slot]});
    }
    // Address slots are numbered 0, 3, 6 and so on to 93, which makes 32 of them.
    for (int slot = 0; slot <= 93; slot += 3) {
        expected.push_back({"SetAdrs", slot, 0});
    }
    for (int k = 0; k < 6; ++k) {
        // A register write is logged as one number, with the index in the upper 16 bits and the
        // value in the lower 16. LFO 2 with value 0 is 2 x 65536.
        expected.push_back({"WriteRegister", 5, int64_t{k} << 16});
        expected.push_back({"WriteRegister", 6, int64_t{k} << 16});
    }
    // The restart: masks for LFOs 63-48, 47-32, 31-16, 15-0, then the restart command.
    for (const auto& [reg, mask] : {std::pair{0, 0}, {1, 0}, {2, 0}, {3, 63}, {4, 2}}) {
        expected.push_back({"WriteRegister", reg, mask});
    }
    expected.push_back({"SendBlockIpr", 9});
    EXPECT_EQ(calls, expected);
}

TEST_F(Framework, ConstantsAndHeldWordsReachTheKernelOnlyInTheForwarding) {
    TestFamily::sendWords = true;
    // The family's own fields outlive the reset: the engine neither calls nor clears them.
    const auto display = [](UP_CBlock_s*, void*) {};
    block->rec.displayData = display;
    block->rec.status = 5;
    SelectTestFamily(*block);
    block->recorder.calls.clear();
    block->Settle();
    // The plus turns the lambda into a function pointer, which can be compared with the stored
    // one.
    EXPECT_EQ(block->rec.displayData, +display);
    EXPECT_EQ(block->rec.status, 5);
    const std::vector<Call> calls = block->CallsOfLastReset();
    const auto count = [&](const Call& c) { return std::count(calls.begin(), calls.end(), c); };
    // Held: once, in the forwarding. Sent open during the entry: then and again in the forwarding.
    EXPECT_EQ(count({"SetCoef", 10, 111}), 1);
    EXPECT_EQ(count({"SetCoef", 11, 222}), 2);
    EXPECT_EQ(count({"SetCoef", 5, 55}), 1);
    EXPECT_EQ(count({"SetAdrs", 9, 900}), 1);
    EXPECT_EQ(count({"WriteRegister", 5, int64_t{1} << 16 | 128}), 1);
    EXPECT_EQ(count({"WriteRegister", 6, int64_t{1} << 16 | 0x4000}), 1);
    const auto held = std::find(calls.begin(), calls.end(), Call{"SetCoef", 10, 111});
    const auto rate0 = std::find(calls.begin(), calls.end(), Call{"SendBlockIpr", 0});
    // Both iterators point into the same list, so this compares positions: the held word must go
    // out after the rate was set to 0. The count of 1 above rules out a missing word.
    EXPECT_LT(rate0, held);
    EXPECT_EQ(TestFamily::entries, (std::vector<Call>{{"Entry", 0, 0}}));
    EXPECT_EQ(TestFamily::postInits, 1);
    // A constant for a slot past the register file lands nowhere.
    EXPECT_EQ(count({"SetCoef", 200, 1}), 0);
}

TEST_F(Framework, SendLfoPassesEightNumbersAndNothingWhileHeld) {
    // With eight LFOs in the kernel, its own limit does not shorten the list, so the cut to eight
    // comes from SendLfo.
    block->recorder.lfos = 8;
    SelectTestFamily(*block);
    block->Settle();
    // Nine entries that stay within LFOs 0 to 5, so none is dropped for its number and just the
    // ninth is lost.
    const uint16_t numbers[9] = {0, 1, 2, 3, 4, 5, 0, 1, 2};
    block->recorder.calls.clear();
    block->rec.SendLfo(&block->rec, 1, 9, numbers);
    EXPECT_EQ(block->recorder.calls.size(), 8u);
    block->rec.hold = 1;
    block->recorder.calls.clear();
    block->rec.SendLfo(&block->rec, 3, 9, numbers);
    EXPECT_TRUE(block->recorder.calls.empty());
}

struct ControlCase {
    int16_t control;
    uint16_t effective;
};

class ControlOffset : public Framework, public testing::WithParamInterface<ControlCase> {};

TEST_P(ControlOffset, MovesTheRequestWithinTheRange) {
    SelectTestFamily(*block);
    block->Settle();
    // The range 0 to 127 has 128 steps, so here a control value moves the request by exactly
    // itself: 64 + 20 = 84. 64 - 128 falls below the range and is held at 0, and 64 + 127 = 191 is
    // held at 127.
    block->SetUprm(3, 64);
    block->SetCprm(3, GetParam().control);
    EXPECT_EQ(block->rec.uprm[3], GetParam().effective);
    EXPECT_EQ(block->GetUprm(3), 64);
    // The family hears of the change through an entry of mode 1 with the parameter's index.
    EXPECT_EQ(TestFamily::entries.back(), (Call{"Entry", 1, 3}));
}

INSTANTIATE_TEST_SUITE_P(Values, ControlOffset,
                         testing::Values(ControlCase{20, 84}, ControlCase{-20, 44}, ControlCase{-128, 0},
                                         ControlCase{127, 127}, ControlCase{0, 64}),
                         [](const auto& row) {
                             // Test names may not contain a minus sign, so it is written as a
                             // word.
                             const int c = row.param.control;
                             return (c < 0 ? "minus" + std::to_string(-c) : std::to_string(c));
                         });

TEST_F(Framework, ASetDuringAPendingTypeChangeWaitsAndTakesTheNewLimits) {
    SelectTestFamily(*block);
    block->Settle();
    TestFamily::entries.clear();
    const uint16_t u[32] = {};
    block->SetType(123, u, u);
    block->SetUprm(3, 100);
    // The old family must not be told of a value meant for the type that is still waiting.
    EXPECT_TRUE(TestFamily::entries.empty());
    // The stand-in family of 123 ranges 0-0: the request is held at 0 before it ever applies.
    EXPECT_EQ(block->GetUprm(3), 0);
    block->Settle();
    EXPECT_EQ(block->rec.uprm[3], 0);
}

TEST_F(Framework, LimitsAreAskedAtTheRateTheBlockWasBuiltWith) {
    SelectTestFamily(*block);
    block->Settle();
    for (const float rate : {44100.0f, 48000.0f, 96000.0f}) {
        block->SetSampleRate(rate);
        // Asked at the current rate, the limit would be 32000 at 96 kHz. It stays at 14700, while
        // rec.sampleRate does follow the change.
        EXPECT_EQ(block->GetUmax(1), 14700) << rate;
        EXPECT_EQ(block->rec.sampleRate, static_cast<uint32_t>(rate));
    }
}

TEST_F(Framework, TypesWithoutARowChangeNothing) {
    SelectTestFamily(*block);
    block->Settle();
    for (const uint32_t type : {52u, 86u, 143u, 210u}) {
        const uint16_t u[32] = {};
        block->SetType(type, u, u);
        EXPECT_FALSE(block->ResetPending()) << type;
        EXPECT_EQ(block->rec.baseType, 124u);
    }
}

TEST_F(Framework, ReadValueAsksTheSelectedKernel) {
    block->recorder.readItem = 3;
    block->recorder.readValue = 0x12345;
    EXPECT_EQ(block->rec.ReadValue(&block->rec, 3), 0x12345u);
    EXPECT_EQ(block->rec.ReadValue(&block->rec, 4), 0u);
    auto real = std::unique_ptr<heff::dmi::up::sef::BlockU5m>(
        static_cast<heff::dmi::up::sef::BlockU5m*>(heff::dmi::up_sef_u5m_Create(2, 0, 2)));
    // The kernel of the real block has no value for this item and answers 0.
    EXPECT_EQ(real->rec.ReadValue(&real->rec, 3), 0u);
    ASSERT_NE(real->rec.work, nullptr);
}

// ---- Timers the families arm ----

struct TimerRate {
    float rate;
    int period;
};

class SecondTimer : public testing::TestWithParam<TimerRate> {};

TEST_P(SecondTimer, AFourTickOneShotFiresOnceOnTheFourthTickAndUnlinks) {
    auto block = std::unique_ptr<heff::dmi::up::sef::BlockU5m>(
        static_cast<heff::dmi::up::sef::BlockU5m*>(heff::dmi::up_sef_u5m_Create(2, 0, 2)));
    block->SetSampleRate(GetParam().rate);
    const uint16_t u[32] = {};
    block->SetType(124, u, u);
    std::vector<float> a(4096, 0.0f);
    float* io[2] = {a.data(), a.data()};
    block->Process(io, io, 4096);
    block->Process(io, io, 4096);
    // Start on a tick boundary: run single frames until the counter wraps.
    const uint32_t start = block->TimerCounter();
    // If the counter already stands at 0, this runs one full period, which ends at 0 again.
    const int toBoundary = GetParam().period - static_cast<int>(start);
    for (int k = 0; k < toBoundary; ++k) {
        block->Process(io, io, 1);
    }
    ASSERT_EQ(block->TimerCounter(), 0u);
    // Static, because the timer callback is a plain function and cannot capture. Both rates share
    // these variables, so they are cleared on each run.
    static std::vector<int> firedAt;
    firedAt.clear();
    static int frame;
    frame = 0;
    up_TimerAttach(
        &block->rec.timers[1], [](void*) { firedAt.push_back(frame); }, &block->rec, 4, 0);
    // Steps of one frame give the firing an exact date: 4 x 441 = 1764 at 44.1 kHz. Running on to
    // ten periods would expose a second firing.
    for (frame = 1; frame <= 10 * GetParam().period; ++frame) {
        block->Process(io, io, 1);
    }
    EXPECT_EQ(firedAt, (std::vector<int>{4 * GetParam().period}));
    EXPECT_EQ(up_TimerGetStatus(&block->rec.timers[1]), 0);
    // Null links show that the timer has left the list and is not merely marked as done.
    EXPECT_EQ(block->rec.timers[1].next, nullptr);
    EXPECT_EQ(block->rec.timers[1].prev, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Rates, SecondTimer,
                         testing::Values(TimerRate{44100.0f, 441}, TimerRate{48000.0f, 480}),
                         [](const auto& row) { return std::to_string(row.param.period); });

TEST(FamilyTimers, TypeModeAndRateChangesDisarmTheSecondAndTheWorkTimer) {
    auto block = std::unique_ptr<heff::dmi::up::sef::BlockU5m>(
        static_cast<heff::dmi::up::sef::BlockU5m*>(heff::dmi::up_sef_u5m_Create(2, 0, 2)));
    block->SetSampleRate(44100.0f);
    // Called again before each change, as the change before has disarmed both timers. No frame is
    // processed in between, so disarming must happen inside the call itself.
    const auto arm = [&] {
        up_TimerAttach(
            &block->rec.timers[1], [](void*) {}, &block->rec, 4, 0);
        up_TimerAttach(
            &block->rec.work->timer, [](void*) {}, &block->rec, 2, 1);
    };
    const uint16_t u[32] = {};
    arm();
    block->SetType(124, u, u);
    EXPECT_EQ(up_TimerGetStatus(&block->rec.timers[1]), 0);
    EXPECT_EQ(up_TimerGetStatus(&block->rec.work->timer), 0);
    arm();
    block->SetMode(1);
    EXPECT_EQ(up_TimerGetStatus(&block->rec.timers[1]), 0);
    EXPECT_EQ(up_TimerGetStatus(&block->rec.work->timer), 0);
    arm();
    block->SetSampleRate(48000.0f);
    EXPECT_EQ(up_TimerGetStatus(&block->rec.timers[1]), 0);
    EXPECT_EQ(up_TimerGetStatus(&block->rec.work->timer), 0);
}

// ---- The recording record ----

TEST(RecordingRecord, RecordsEverySendAndMarksHeldOnes) {
    RecordingRecord r;
    // This test does not use the fixture, so it sets the shared switches itself and puts sendWords
    // back at the end.
    TestFamily::sendWords = true;
    TestFamily::entries.clear();
    r.Select(&kTestList, 0);
    r.Entry(UP_ENTRY_SETUP, 0);
    EXPECT_EQ(r.sends, (std::vector<Call>{{"SendCoef/held", 10, 111}, {"SendCoef", 11, 222}}));
    // The held word is stored in the record as well, although it was marked as held.
    EXPECT_EQ(r.coef[10], 111);
    r.SetTempo(1400);
    EXPECT_EQ(r.rec.tempo, 1400);
    // A new tempo reaches the family as an event entry with index 11.
    EXPECT_EQ(TestFamily::entries.back(), (Call{"Entry", UP_ENTRY_EVENT, 11}));
    TestFamily::sendWords = false;
}

}  // namespace
