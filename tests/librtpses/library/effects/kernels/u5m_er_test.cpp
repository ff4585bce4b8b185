/*
 * Checks the u5m_Er effects first as a parameter handler, whose register writes a FakeBlock
 * records, and then as sound from a primed core. In the register tests the parameters are put in
 * the block's record, Setup computes the words, and the results are read from coef by register
 * number and from adrs by register number divided by three. Where a test asks what one change
 * sends, it clears the recorded writes after Setup, since Setup's own would otherwise be counted.
 * The core tests send parameters, prime the core and compare its impulse response with delays
 * worked out from the effect's own tables.
 */
#include "rev_fixture.h"

#include <u5m_er.h>
#include <up_cnv.h>
#include <up_rev.h>

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using rev_test::FakeBlock;

constexpr uint8_t kReflection = 0, kGate = 2, kReverseGate = 3, kKaraoke = 4;
// The registers of reflection taps 15, 16 and 17.
constexpr int kLastTaps[3] = {85, 50, 86};

// A FakeBlock bound to u5m_ErList at 44100 Hz. The variant is written to the record once the base
// exists, and nothing is computed until the test calls Setup, so record fields changed before that
// call take part in the calculation. Mode 2 is the insert connection and mode 1 the send
// connection.
struct Er : FakeBlock {
    explicit Er(uint8_t type, uint8_t mode = 2, uint16_t variant = 0)
        : FakeBlock(type, 44100, mode, &u5m_ErList) {
        rec.variant = variant;
    }
    // Empties the two records of writes but leaves coef and adrs as they are, so values computed
    // by Setup can still be read afterwards.
    void Clear() {
        sent.clear();
        sentAdrs.clear();
    }
};

struct SilentCase {
    const char* name;
    uint8_t type;
    // A plain int, so that a row can hold a bare number such as 3 as well as the UP_ENTRY
    // constants.
    int mode;
    int index;
};

// The rows cover local types past the list's seven (0 to 6), user and hidden slots that send
// nothing for a valid type, and an entry mode of 3.
const SilentCase kSilent[] = {
    {"type7_setup", 7, UP_ENTRY_SETUP, 0},
    {"type7_user0", 7, UP_ENTRY_USER, 0},
    {"type7_user9", 7, UP_ENTRY_USER, 9},
    {"type7_hidden0", 7, UP_ENTRY_HIDDEN, 0},
    {"type200_user1", 200, UP_ENTRY_USER, 1},
    {"reflection_slot7", kReflection, UP_ENTRY_USER, 7},
    {"reflection_slot8", kReflection, UP_ENTRY_USER, 8},
    {"reflection_slot13", kReflection, UP_ENTRY_USER, 13},
    {"gate_slot7", kGate, UP_ENTRY_USER, 7},
    {"karaoke_slot4", kKaraoke, UP_ENTRY_USER, 4},
    {"karaoke_slot5", kKaraoke, UP_ENTRY_USER, 5},
    {"karaoke_slot6", kKaraoke, UP_ENTRY_USER, 6},
    {"karaoke_slot7", kKaraoke, UP_ENTRY_USER, 7},
    {"karaoke_slot8", kKaraoke, UP_ENTRY_USER, 8},
    {"karaoke_slot11", kKaraoke, UP_ENTRY_USER, 11},
    {"reflection_hidden1", kReflection, UP_ENTRY_HIDDEN, 1},
    {"karaoke_hidden3", kKaraoke, UP_ENTRY_HIDDEN, 3},
    {"reflection_mode3", kReflection, 3, 0},
};

class ErSilent : public testing::TestWithParam<SilentCase> {};

TEST_P(ErSilent, SendsNothing) {
    const SilentCase& c = GetParam();
    Er b(c.type);
    // Types 7 and 200 lie outside the list, so they go straight to the call without Setup. A valid
    // type is set up first, which shows that its silence belongs to the slot and not to an
    // unprepared block.
    if (c.type <= 6) {
        b.Setup();
    }
    b.Clear();
    u5m_Er(&b.rec, c.mode, c.index);
    EXPECT_TRUE(b.sent.empty());
    EXPECT_TRUE(b.sentAdrs.empty());
}

INSTANTIATE_TEST_SUITE_P(Slots, ErSilent, testing::ValuesIn(kSilent),
                         [](const testing::TestParamInfo<SilentCase>& i) {
                             // GoogleTest builds the test name from this text, so each row's name
                             // must be unique and made of letters, digits and underscores.
                             return std::string(i.param.name);
                         });

TEST(ErFamily, TheGateReverbsLastThreeTapsAreSilentWhateverThePattern) {
    for (uint16_t pattern : {0, 1}) {
        Er gate(kGate);
        gate.rec.uprm[0] = pattern;
        gate.Setup();
        for (int r : kLastTaps) {
            EXPECT_EQ(gate.coef[r], 0) << pattern << " " << r;
        }
        // The pattern itself has them: the design gives a gain to at least one of them.
        UP_RevOut er;
        // Repeats the pattern calculation outside the effect from the block's own parameters, with
        // 131071 as the last address. Without a gain in words 15 to 17 here, the zeros checked
        // above could come from the table and would say nothing about the gate.
        up_SetEr(gate.rec.uprm[3], tCnvErTypToErFixPrm[kGate], pattern, gate.rec.uprm[10], gate.rec.uprm[1],
                 tAdrsOfsTbl_GateReverb[pattern][2], 131071, 44100, &er);
        EXPECT_TRUE(er.word[15] != 0 || er.word[16] != 0 || er.word[17] != 0) << pattern;
    }
}

TEST(ErFamily, ASendConnectedBlockIgnoresTheBalanceAndOutputsTheWetSignal) {
    for (uint16_t balance : {1, 64, 127}) {
        Er send(kReflection, 1);
        Er insert(kReflection, 2);
        for (Er* b : {&send, &insert}) {
            // Slot 9 is the balance. At 127 the insert's arguments become 1 for dry and 127 for
            // wet, the same as the send's fixed pair, so it takes the values 1 and 64 to tell the
            // two connections apart.
            b->rec.uprm[9] = balance;
            // A trim of 70 differs from the 64 expected in the dry words, so a trim that leaked
            // into the dry path would show.
            b->rec.hprm[0] = 70;
            b->Setup();
        }
        EXPECT_EQ(send.coef[72], up_GetWetCoe(1, 1, 64, 2)) << balance;
        EXPECT_EQ(send.coef[73], up_GetWetCoe(1, 127, 70, 2)) << balance;
        EXPECT_EQ(send.coef[74], send.coef[72]);
        EXPECT_EQ(send.coef[75], send.coef[73]);
        EXPECT_EQ(insert.coef[72], up_GetWetCoe(1, 128 - balance, 64, 2)) << balance;
        EXPECT_EQ(insert.coef[73], up_GetWetCoe(1, balance, 70, 2)) << balance;
    }
}

TEST(ErFamily, TheHiddenTrimSendsOnlyTheFourDryWetWords) {
    for (uint8_t type : {kReflection, kKaraoke}) {
        Er b(type);
        b.Setup();
        b.Clear();
        // 58 lies within the 52 to 76 that the info function reports for this slot. The comparison
        // is with an exact set, so resending a tap gain along with the trim would fail.
        b.Hidden(0, 58);
        EXPECT_EQ(b.sent, (std::set<int>{72, 73, 74, 75})) << int{type};
        EXPECT_TRUE(b.sentAdrs.empty());
    }
}

TEST(ErFamily, DiffusionSetsTheCrossDelaysBehindTheirStart) {
    struct Case {
        uint8_t type;
        uint16_t pattern;
        uint16_t diffusion;
        uint32_t start;
        // The cross delay expected for the diffusion step: step 10 gives 127, step 3 gives 7 and
        // step 0 gives 0.
        uint32_t d;
    };
    const Case cases[] = {{kReflection, 0, 10, 1369, 127},
                          {kReflection, 1, 10, 3064, 127},
                          {kGate, 1, 10, 3287, 127},
                          {kReverseGate, 0, 3, 1890, 7},
                          {kReflection, 2, 0, 1890, 0}};
    for (const Case& c : cases) {
        Er b(c.type);
        b.rec.uprm[0] = c.pattern;
        b.rec.uprm[2] = c.diffusion;
        b.Setup();
        // The four addresses bound two lines laid end to end, each d + 1 long. In the first case
        // 1369 and 127 give 1369, 1497, 1498 and 1626. With d at 0 they are still four separate
        // addresses, 1890 to 1893.
        EXPECT_EQ(b.adrs[36 / 3], c.start) << int{c.type};
        EXPECT_EQ(b.adrs[90 / 3], c.start + c.d + 1) << int{c.type};
        EXPECT_EQ(b.adrs[33 / 3], c.start + c.d + 2) << int{c.type};
        EXPECT_EQ(b.adrs[93 / 3], c.start + 2 * c.d + 3) << int{c.type};
    }
}

TEST(ErFamily, ATapPastTheLastValidAddressSitsThereSilent) {
    Er b(kReflection);
    // Must be set before Setup. With 5000 words the last valid address is 4999, and a room size of
    // 127 stretches the pattern far enough for some taps to pass it.
    b.memSize = 5000;
    b.rec.uprm[0] = 1;
    b.rec.uprm[1] = 127;
    b.rec.uprm[3] = 0;
    b.Setup();
    // Each pair holds a tap's gain register and its address register, in tap order.
    const int taps[18][2] = {{42, 6},  {78, 51}, {43, 9},  {79, 54}, {44, 12}, {80, 57},
                             {45, 15}, {81, 60}, {46, 18}, {82, 69}, {47, 21}, {83, 72},
                             {48, 30}, {84, 75}, {49, 39}, {85, 78}, {50, 42}, {86, 81}};
    int clipped = 0;
    for (const auto& [gain, adrs] : taps) {
        const uint32_t a = b.adrs[adrs / 3];
        ASSERT_LE(a, 4999u) << adrs;
        if (a == 4999u) {
            EXPECT_EQ(b.coef[gain], 0) << adrs;
            ++clipped;
        }
    }
    // Both bounds are needed: with no clipped tap the zero-gain check would never run, and with
    // all 18 clipped the test would not show that taps inside the memory keep their places.
    EXPECT_GT(clipped, 0);
    EXPECT_LT(clipped, 18);
}

TEST(ErFamily, KaraokeFeedbackWeightsFollowTheLevel) {
    const struct {
        uint16_t level;
        // In these rows the weight is (level - 64) x 125: level 100 gives 36 x 125 = 4500, and 1
        // gives -63 x 125 = -7875. Level 64 is therefore no feedback, and lower levels invert it.
        int16_t weight;
    } cases[] = {{1, -7875}, {64, 0}, {100, 4500}, {127, 7875}};
    for (const auto& c : cases) {
        Er b(kKaraoke);
        b.Setup();
        b.Clear();
        b.User(1, c.level);
        EXPECT_EQ(b.sent, (std::set<int>{27, 28})) << c.level;
        EXPECT_EQ(b.coef[27], c.weight) << c.level;
        EXPECT_EQ(b.coef[28], c.weight) << c.level;
        // This and the next three words come from Setup, since the level change sends 27 and 28
        // alone.
        EXPECT_EQ(b.coef[29], 0);
        EXPECT_EQ(b.coef[37], 32767);
        EXPECT_EQ(b.coef[61], 0);
        EXPECT_EQ(b.coef[63], 0);
    }
}

TEST(ErFamily, TheRoomSizeLimitFollowsTheBlocksFirstField) {
    for (uint16_t variant : {0, 1, 2}) {
        // Type 1 has no constant here; it is written as uint8_t{1} because the elements of a
        // braced list in a range-for must share one type.
        for (uint8_t type : {kReflection, uint8_t{1}, kGate, kReverseGate}) {
            Er b(type, 2, variant);
            // Only variant 1 lowers the limit to 44; variant 2 answers 127 just as 0 does. The
            // karaoke type below keeps 127 for all three.
            EXPECT_EQ(u5m_ErVarPrmInfo(&b.rec, UP_PRM_USER_MAX, 1), variant == 1 ? 44 : 127) << int{type};
        }
        Er k(kKaraoke, 2, variant);
        EXPECT_EQ(u5m_ErVarPrmInfo(&k.rec, UP_PRM_USER_MAX, 1), 127);
    }
}

TEST(ErFamily, InfoFunctionsAnswerByLocalType) {
    Er gate(kGate);
    Er karaoke(6);
    int count = 0;
    const uint16_t* ids = u5m_ErPrmInfo(&gate.rec, 0, &count);
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(count, 16);
    EXPECT_EQ(ids[0], 33);
    EXPECT_EQ(u5m_ErPrmInfo(&karaoke.rec, 0, &count)[1], 13);
    ids = u5m_ErPrmInfo(&karaoke.rec, 1, &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(ids[0], 251);
    EXPECT_EQ(u5m_ErPrmInfo(&karaoke.rec, 2, &count), nullptr);
    EXPECT_EQ(u5m_ErTypInfo(&gate.rec, 0), 0x0A00);
    // The high byte is the bank and the low byte the number within it: 0x1402 is 20:2, beside the
    // 20:0 that KaraokeImpulse selects.
    EXPECT_EQ(u5m_ErTypInfo(&karaoke.rec, 0), 0x1402);
    EXPECT_EQ(u5m_ErTypInfo(&karaoke.rec, 1), 0);
    EXPECT_EQ(u5m_ErVarPrmInfo(&gate.rec, UP_PRM_USER_MAX, 0), 1);
    EXPECT_EQ(u5m_ErVarPrmInfo(&karaoke.rec, UP_PRM_USER_MAX, 0), 127);
    EXPECT_EQ(u5m_ErVarPrmInfo(&karaoke.rec, UP_PRM_USER_MIN, 3), 34);
    // Slot 16 is past the last user slot, and hidden slot 1 below is past the single hidden one.
    // Both answer 0.
    EXPECT_EQ(u5m_ErVarPrmInfo(&karaoke.rec, UP_PRM_USER_MAX, 16), 0);
    EXPECT_EQ(u5m_ErVarPrmInfo(&karaoke.rec, UP_PRM_HIDDEN_MAX, 0), 76);
    EXPECT_EQ(u5m_ErVarPrmInfo(&karaoke.rec, UP_PRM_HIDDEN_MIN, 0), 52);
    EXPECT_EQ(u5m_ErVarPrmInfo(&karaoke.rec, UP_PRM_HIDDEN_MAX, 1), 0);
    EXPECT_EQ(u5m_ErList.localTypeCount, 7);
    UP_ConstPrm c;
    u5m_ErGetConstPrm(&gate.rec, &c);
    EXPECT_EQ(c.coefCount, 10u);
}

}  // namespace

namespace {

using rev_test::PrimedCore;

/** The karaoke echo (variation 20:0) with delay slot v, no all-passes and feedback level `level`. */
std::array<std::vector<float>, 2> KaraokeImpulse(int v, int level, int n) {
    PrimedCore c(44100, 64, 20, 0);
    c.core->SetDmiParameter(heff::dmi::HEFF_DMI_ID_USER_PARAM, 0, static_cast<short>(v));
    c.core->SetDmiParameter(heff::dmi::HEFF_DMI_ID_USER_PARAM, 10, 0);
    c.core->SetDmiParameter(heff::dmi::HEFF_DMI_ID_USER_PARAM, 1, static_cast<short>(level));
    c.Prime();
    return c.Impulse(n);
}

TEST(ErCore, TheKaraokeEchoReturnsAfterItsDelayAndAgainOnePeriodLaterScaledByTheFeedback) {
    for (int v : {20, 63}) {
        const auto d = static_cast<int>(up_CalDly10(44100, up_tDly400[v]));
        // Long enough to include sample 2d + 2, where the first fed-back echo lands.
        const int n = 2 * d + 64;
        const auto plain = KaraokeImpulse(v, 64, n);
        const auto fed = KaraokeImpulse(v, 127, n);
        // The echo is read d samples after the line is written and reaches the output one sample later.
        for (int i = 1; i <= d; ++i) {
            ASSERT_EQ(plain[0][static_cast<size_t>(i)], 0.0f) << v << " " << i;
        }
        ASSERT_NE(plain[0][static_cast<size_t>(d + 1)], 0.0f) << v;
        // The feedback path adds the echo again a period later, one sample later still for its own lag,
        // weighted by 2 x 7875 / 32768 and the unity gain word 32767.
        for (int i = 0; i < 2 * d + 2; ++i) {
            ASSERT_EQ(plain[0][static_cast<size_t>(i)], fed[0][static_cast<size_t>(i)]) << v << " " << i;
        }
        const double w = 2.0 * 7875.0 / 32768.0 * (32767.0 / 32768.0);
        // Subtracting the run at level 64, whose feedback weight is 0, leaves just what the
        // feedback path added.
        const double extra = static_cast<double>(fed[0][static_cast<size_t>(2 * d + 2)]) -
                             plain[0][static_cast<size_t>(2 * d + 2)];
        EXPECT_NEAR(extra, w * plain[0][static_cast<size_t>(d + 1)], 1e-6) << v;
        EXPECT_NE(extra, 0.0);
        // Both sides take the same echo of the mono mix.
        EXPECT_EQ(plain[1][static_cast<size_t>(d + 1)], plain[0][static_cast<size_t>(d + 1)]) << v;
    }
}

TEST(ErCore, EarlyReflectionsArriveAtTheirPatternsTimesScaledByTheRoomAfterTheInitialDelay) {
    for (int room : {10, 60, 127}) {
        for (int initial : {0, 40}) {
            PrimedCore c(44100, 64, 9, 0);
            // Slot 1 is the room size, 3 the initial delay, 0 the pattern and 2 the diffusion
            // step, whose 4 is used again as the index into up_tEdif below.
            for (const auto& [slot, value] : {std::pair{1, room}, {3, initial}, {11, 0}, {0, 2}, {2, 4}}) {
                c.core->SetDmiParameter(heff::dmi::HEFF_DMI_ID_USER_PARAM, static_cast<uint16_t>(slot),
                                        static_cast<short>(value));
            }
            c.Prime();
            const auto out = c.Impulse(20000);
            // Pattern 2's taps from the table: even taps feed the left sum, odd ones the right.
            const auto& row = up_tEr[up_tErFixPrm[0][0] + 2];
            const uint32_t d0 = up_CalDly10(44100, up_tDly200[initial]);
            int left = 1 << 30, right = 1 << 30;
            for (int k = 0; k < 18; ++k) {
                // The room scaling is an integer division by 10 made before the initial delay is
                // added, so the room size does not stretch that delay. The order also matters for
                // rounding, as the expected sample must match exactly.
                const auto t = static_cast<int>(
                    up_CalDly100(44100, static_cast<uint16_t>(row[k][0])) * up_tRoom[room] / 10 + d0 + 1);
                (k % 2 == 0 ? left : right) = std::min(k % 2 == 0 ? left : right, t);
            }
            // The tap sums reach the outputs one sample late; the other side's sum crosses through a delay
            // of up_tEdif[4] + 1 and one more sample.
            const int expected = std::min(left + 1, right + 1 + up_tEdif[4] + 2);
            // Stays at -1 if the output is silent, which no expected time can equal.
            int first = -1;
            for (int i = 1; i < 20000; ++i) {
                if (out[0][static_cast<size_t>(i)] != 0.0f) {
                    first = i;
                    break;
                }
            }
            EXPECT_EQ(first, expected) << room << " " << initial;
        }
    }
}

}  // namespace
