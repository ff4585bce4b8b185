/*
 * Checks the coefficient words that local types 0 to 2 of u5m_SdstList send, then the audio of
 * base types 205 to 207 in a running BlockU5m. The record tests select a type, run the setup
 * entry, overwrite a raw value and call the entry with that value's index, since the words move
 * only when the entry runs. Filter and mix words are mostly compared with what up_SetIIR and
 * up_GetWetCoe give for the expected codes, so these tests pin codes and slots. The block tests
 * run silence in several calls before measuring, because a new selection takes effect between
 * calls.
 */
#include "u5m_sdst.h"

#include "u5m_spectrum.h"

#include <EffectsTestSupport.h>
#include <up_cnv.h>
#include <up_filter_design.h>
#include <sef_block.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using heff::dmi::up::sef::BlockU5m;
using veltrano::test::effects::Call;
using veltrano::test::effects::RecordingRecord;

// The distortion preset's user and hidden values (drive 18, edge 105, H1 11 / H3 64: S2 flat).
constexpr uint16_t kDstUser[11] = {18, 27, 71, 48, 84, 0, 32, 66, 10, 127, 105};
// User values for local type 2 (base type 207). Index 1 picks the amp, here 2, and index 9 is
// dry/wet, here fully wet.
constexpr uint16_t kAsimUser[11] = {16, 2, 46, 119, 0, 0, 0, 0, 0, 127, 106};
// Index 0 sets the wet level; 1 to 4 are the kind, frequency, gain and Q codes of S2. Gain codes
// count decibels from 64, so 64 is 0 dB, 76 is +12 dB and 88 is +24 dB.
constexpr uint16_t kHidden[5] = {67, 11, 34, 64, 10};

// A record with the preset values, already set up so that its words can be read at once. The mode
// has to be written before setup, which derives the status and the dry words from it.
struct SdstRecord {
    explicit SdstRecord(uint8_t localType, uint8_t mode = 2) {
        uint16_t u[32] = {};
        uint16_t h[32] = {};
        const uint16_t* user = localType == 2 ? kAsimUser : kDstUser;
        std::copy(user, user + 11, u);
        std::copy(std::begin(kHidden), std::end(kHidden), h);
        r.rec.mode = mode;
        r.Select(&u5m_SdstList, localType, u, h);
        r.Entry(UP_ENTRY_SETUP, 0);
    }
    // Gathers words in the order given and leaves unused places at zero, so a three-word
    // first-order section can be compared with a five-word design. More than five slots would
    // write past the array.
    std::array<int16_t, 5> Words(std::initializer_list<uint16_t> slots) const {
        std::array<int16_t, 5> w{};
        size_t k = 0;
        for (const uint16_t s : slots) {
            w[k++] = r.rec.coef[s];
        }
        return w;
    }
    RecordingRecord r;
};

// The first word is the direct gain, which is why the pre-filters' slot lists start with the
// section's highest slot, as in 3, 1, 2.
std::array<int16_t, 5> Designed(int order, int shift, int kind, int f, int g, int q) {
    std::array<int16_t, 5> w{};
    up_SetIIR(44100, order, shift, shift, kind, f, g, q, w.data());
    return w;
}

TEST(SdstFamily, DistortionAndOverdriveTakeTheirOwnPreFilters) {
    struct Case {
        uint8_t localType;
        int highPass, lowPass;  // frequency codes: 20 Hz and 10 kHz, 50 Hz and 3.2 kHz
    };
    for (const Case c : {Case{0, 0, 54}, Case{1, 8, 44}}) {
        SdstRecord s(c.localType);
        EXPECT_EQ(s.Words({3, 1, 2}), Designed(1, 1, 1, c.highPass, 64, 0)) << int(c.localType);
        EXPECT_EQ(s.Words({6, 4, 5}), Designed(1, 1, 0, c.lowPass, 64, 0)) << int(c.localType);
        // Every left word has its right twin 44 slots on.
        for (uint16_t slot = 0; slot < 40; ++slot) {
            EXPECT_EQ(s.r.rec.coef[slot], s.r.rec.coef[slot + 44]) << slot;
        }
        EXPECT_EQ(s.r.rec.hold, 0);
    }
}

TEST(SdstFamily, EdgeWordsOfTheClipper) {
    struct Case {
        uint16_t edge;
        int16_t sc0, sc;
    };
    // SC1..SC4 = (4080 - 16 edge) / 2048 as words of 16 x 2^-15.
    for (const Case c : {Case{127, 32767, 2048}, Case{0, 5350, 4080}, Case{64, -1, 3056}}) {
        SdstRecord s(0);
        // For edge 64 the expected word is 4080 - 16 x 64 = 3056. The value is only stored here;
        // the user entry with index 10 turns it into words.
        s.r.rec.uprm[10] = c.edge;
        s.r.Entry(UP_ENTRY_USER, 10);
        // A negative sc0 marks a case whose slot 14 is not checked; only the two ends of the edge
        // range pin that word.
        if (c.sc0 >= 0) {
            EXPECT_EQ(s.r.rec.coef[14], c.sc0) << c.edge;
        }
        for (const int slot : {15, 16, 17, 18}) {
            EXPECT_EQ(s.r.rec.coef[slot], c.sc) << slot << " edge " << c.edge;
            EXPECT_EQ(s.r.rec.coef[slot + 44], c.sc) << slot << " edge " << c.edge;
        }
        // These five words do not depend on the edge: 6553 is 0.2 x 32768 rounded down.
        for (const int slot : {19, 20, 21, 22, 23}) {
            EXPECT_EQ(s.r.rec.coef[slot], 6553) << slot;
        }
    }
}

TEST(SdstFamily, HiddenFilterIsFlatAtKind11Unity_AndSaturatesItsBoost) {
    SdstRecord s(0);
    // With a shift of 1 a word of 16384 stands for 16384 / 32768 x 2 = 1, so S2 passes its input
    // unchanged.
    EXPECT_EQ(s.Words({11, 7, 8, 9, 10}), (std::array<int16_t, 5>{16384, 0, 0, 0, 0}));
    // +12 dB plain gain does not fit the section's range: it tops out just under 2, same sign.
    s.r.sends.clear();
    // Code 76 is 12 dB above 64, a factor of about 3.98, while the largest word, 32767, stands for
    // just under 2.
    s.r.rec.hprm[3] = 76;
    s.r.Entry(UP_ENTRY_HIDDEN, 3);
    EXPECT_EQ(s.r.rec.coef[11], 32767);
    EXPECT_EQ(s.r.rec.coef[55], 32767);
    // Hidden 1 to 4 send only S2's words, both sides.
    ASSERT_EQ(s.r.sends.size(), 10u);
    // Five words for each side make the ten sends; slots 51 to 55 are 7 to 11 plus 44.
    for (const Call& c : s.r.sends) {
        EXPECT_TRUE((c.a >= 7 && c.a <= 11) || (c.a >= 51 && c.a <= 55)) << c;
    }
    // Hidden 0 recomputes the mix, then the drive.
    s.r.sends.clear();
    s.r.rec.hprm[0] = 76;
    s.r.Entry(UP_ENTRY_HIDDEN, 0);
    std::vector<int64_t> slots;
    for (const Call& c : s.r.sends) {
        slots.push_back(c.a);
    }
    // The order matters here: the mix words come first, in left and right pairs three slots apart,
    // then the drive words 12, 13 and 24 and their twins 44 slots on.
    EXPECT_EQ(slots, (std::vector<int64_t>{90, 93, 89, 92, 88, 91, 12, 13, 24, 56, 57, 68}));
    EXPECT_EQ(s.r.rec.coef[89], up_GetWetCoe(0, 127, 76, 2));
}

TEST(SdstFamily, SystemConnectionIsAllWet) {
    SdstRecord system(0, 1);
    EXPECT_EQ(system.r.rec.status, 1);
    // Mode 1 zeroes the dry words of both sides although the same user values are selected, while
    // the wet word still follows hidden 0 (67).
    EXPECT_EQ(system.r.rec.coef[90], 0);
    EXPECT_EQ(system.r.rec.coef[93], 0);
    EXPECT_EQ(system.r.rec.coef[89], up_GetWetCoe(0, 127, 67, 2));
    SdstRecord insertion(0, 2);
    EXPECT_EQ(insertion.r.rec.status, 0);
    EXPECT_EQ(insertion.r.rec.coef[90], up_GetWetCoe(0, 1, 64, 2));
    EXPECT_EQ(insertion.r.rec.coef[94], 8192);
    EXPECT_EQ(insertion.r.rec.coef[0], 8192);
}

TEST(SdstFamily, AmpTypesVoiceTheStereoAmp) {
    struct Case {
        uint16_t amp;
        int g, q;  // the low-pass's gain and Q codes
    };
    // Amps 0 and 3 share the low-pass codes and differ in the section before it, which is flat for
    // 0 and a high-pass for 3.
    for (const Case c : {Case{0, 64, 7}, Case{1, 56, 15}, Case{2, 64, 13}, Case{3, 64, 7}}) {
        uint16_t u[32] = {};
        std::copy(std::begin(kAsimUser), std::end(kAsimUser), u);
        // The amp has to be in place before setup, so the record is built by hand here and not
        // through SdstRecord, which runs setup in its constructor.
        u[1] = c.amp;
        uint16_t h[32] = {};
        std::copy(std::begin(kHidden), std::end(kHidden), h);
        RecordingRecord r;
        r.Select(&u5m_SdstList, 2, u, h);
        r.Entry(UP_ENTRY_SETUP, 0);
        SdstRecord shown(2);
        std::array<int16_t, 5> lowPass{};
        up_SetIIR(44100, 2, 1, 1, 4, 46, c.g, c.q, lowPass.data());
        // Slots are listed in up_SetIIR's output order, which for this section is not ascending:
        // the direct gain sits in slot 28.
        EXPECT_EQ((std::array<int16_t, 5>{r.coef[28], r.coef[25], r.coef[26], r.coef[27], r.coef[29]}),
                  lowPass)
            << c.amp;
        const std::array<int16_t, 5> s0{r.coef[3], r.coef[1], r.coef[2], 0, 0};
        if (c.amp == 2 || c.amp == 0) {
            EXPECT_EQ(s0, Designed(1, 1, 11, 0, 64, 0)) << c.amp;  // flat
        } else {
            EXPECT_EQ(s0, Designed(1, 1, 1, c.amp == 1 ? 25 : 26, 64, 0)) << c.amp;  // a high-pass
        }
        // Setup must leave the wet path open; only a later amp change mutes it for a while.
        EXPECT_NE(r.coef[89], 0);
    }
}

TEST(SdstFamily, RawValuesStayInsideTheirTables) {
    for (const uint8_t t : {uint8_t{0}, uint8_t{1}, uint8_t{2}}) {
        uint16_t u[32];
        uint16_t h[32];
        std::fill(std::begin(u), std::end(u), uint16_t{65535});
        std::fill(std::begin(h), std::end(h), uint16_t{65535});
        RecordingRecord r;
        r.Select(&u5m_SdstList, t, u, h);
        r.Entry(UP_ENTRY_SETUP, 0);
        // Setup and the single entries can limit a raw value separately, so each index is run
        // again by itself after setup.
        for (int i = 0; i < 11; ++i) {
            r.Entry(UP_ENTRY_USER, i);
        }
        for (int i = 0; i < 5; ++i) {
            r.Entry(UP_ENTRY_HIDDEN, i);
        }
        // The highest values are what the raw ones act as: the free filter is kind 11 at +24 dB.
        std::array<int16_t, 5> s2{};
        up_SetIIR(44100, 2, 1, 1, 11, 60, 88, 120, s2.data());
        EXPECT_EQ((std::array<int16_t, 5>{r.coef[11], r.coef[7], r.coef[8], r.coef[9], r.coef[10]}), s2)
            << int(t);
        EXPECT_EQ(r.coef[89], up_GetWetCoe(0, 127, 76, 2)) << int(t);
    }
}

TEST(SdstFamily, DescribesItsParametersAndTypes) {
    RecordingRecord r;
    const uint16_t numbers[3] = {0x4908, 0x4A08, 0x4B08};
    for (uint8_t t = 0; t < 3; ++t) {
        r.Select(&u5m_SdstList, t);
        EXPECT_EQ(u5m_SdstTypInfo(&r.rec, 0), numbers[t]);
        EXPECT_EQ(u5m_SdstTypInfo(&r.rec, 1), 0);
    }
    r.Select(&u5m_SdstList, 0);
    UP_PrmInfo_s info;
    u5m_SdstPrmInfo(&r.rec, 0, &info);
    ASSERT_EQ(info.count, 16);
    EXPECT_EQ(info.ids[10], 64);
    EXPECT_EQ(info.ids[5], 163);
    u5m_SdstPrmInfo(&r.rec, 1, &info);
    ASSERT_EQ(info.count, 5);
    EXPECT_EQ(info.ids[4], 255);
    u5m_SdstPrmInfo(&r.rec, 2, &info);
    // Selector 0 lists the user parameters and 1 the hidden ones; another selector gives no list.
    EXPECT_EQ(info.ids, nullptr);
    EXPECT_EQ(u5m_SdstVarPrmInfo(&r.rec, UP_PRM_USER_MIN, 3), 34);
    EXPECT_EQ(u5m_SdstVarPrmInfo(&r.rec, UP_PRM_HIDDEN_MAX, 3), 88);
    EXPECT_EQ(u5m_SdstVarPrmInfo(&r.rec, UP_PRM_HIDDEN_MIN, 4), 1);
    // An index past the five hidden parameters, or an unknown selector as on the next line, reads
    // as 0.
    EXPECT_EQ(u5m_SdstVarPrmInfo(&r.rec, UP_PRM_HIDDEN_MAX, 5), 0);
    EXPECT_EQ(u5m_SdstVarPrmInfo(&r.rec, 4, 0), 0);
    r.Select(&u5m_SdstList, 2);
    u5m_SdstPrmInfo(&r.rec, 0, &info);
    EXPECT_EQ(info.ids[1], 78);
    EXPECT_EQ(u5m_SdstVarPrmInfo(&r.rec, UP_PRM_USER_MAX, 1), 3);
    // Local types from 3 on have no processing behind them here: their entries send nothing, yet
    // each still reports a number, 62214 for type 3 up to 62219 for type 8.
    for (uint8_t t = 3; t < 9; ++t) {
        r.Select(&u5m_SdstList, t);
        r.Entry(UP_ENTRY_SETUP, 0);
        r.Entry(UP_ENTRY_USER, 0);
        EXPECT_TRUE(r.sends.empty()) << int(t);
        EXPECT_EQ(u5m_SdstTypInfo(&r.rec, 0), 62214 + t - 3);
    }
}

// ---- Through a real block ----

std::unique_ptr<BlockU5m> MakeBlock(uint8_t mode = 2) {
    // The caller owns the block. The cast is unchecked and relies on this factory making a
    // BlockU5m.
    return std::unique_ptr<BlockU5m>(static_cast<BlockU5m*>(heff::dmi::up_sef_u5m_Create(mode, 0, 2)));
}

// Both outputs are resized to the left input's length and overwritten; the right input must be at
// least as long as the left.
void RunBlock(BlockU5m& block, std::vector<float>& left, std::vector<float>& right, std::vector<float>& outL,
              std::vector<float>& outR) {
    outL.assign(left.size(), 0.0f);
    outR.assign(left.size(), 0.0f);
    float* in[2] = {left.data(), right.data()};
    float* out[2] = {outL.data(), outR.data()};
    block.Process(in, out, static_cast<int>(left.size()));
}

/** Silence in calls of 441 frames: a staged selection is applied between calls. */
void Silence(BlockU5m& block, int frames) {
    // Frames are rounded up to whole calls: 16384 becomes 38 calls, or 16758 frames. At 44100 Hz
    // one call lasts 10 ms, the tick that the amp test counts.
    for (; frames > 0; frames -= 441) {
        std::vector<float> a(441, 0.0f), b(a), ol, orr;
        RunBlock(block, a, b, ol, orr);
    }
}

// Selects a base type with its preset values and the given drive, then runs enough silence for the
// selection to be applied and settle.
void Select(BlockU5m& block, uint32_t base, uint16_t drive, float rate = 48000.0f) {
    uint16_t u[32] = {};
    const uint16_t* user = base == 207 ? kAsimUser : kDstUser;
    std::copy(user, user + 11, u);
    u[0] = drive;
    uint16_t h[32] = {};
    std::copy(std::begin(kHidden), std::end(kHidden), h);
    block.SetSampleRate(rate);
    block.SetType(base, u, h);
    Silence(block, 16384);
}

TEST(SdstBlock, ALeftOnlyInputLeavesTheRightOutputAtExactlyZero) {
    for (const uint32_t base : {205u, 206u, 207u}) {
        auto block = MakeBlock();
        Select(*block, base, 100);
        std::vector<float> l(8192), r(8192, 0.0f), ol, orr;
        uint32_t state = 7;
        for (float& v : l) {
            state = state * 1664525u + 1013904223u;
            // The top 24 bits of the state, divided by 2^23 and shifted by 1, give noise from -0.5
            // up to just below 0.5, the same on every run.
            v = 0.5f * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
        }
        RunBlock(*block, l, r, ol, orr);
        // Exact zero, with no tolerance, so the slightest leak from the left channel fails.
        for (const float v : orr) {
            ASSERT_EQ(v, 0.0f) << base;
        }
        double energy = 0.0;
        for (const float v : ol) {
            energy += double(v) * v;
        }
        // Without this a block that stayed silent on both sides would pass.
        EXPECT_GT(energy, 0.01) << base;
    }
}

TEST(SdstBlock, AnAmpChangeSilencesDryAndWetForFourTicksThenVoicesTheNewAmp) {
    auto block = MakeBlock();
    Select(*block, 207, 16, 44100.0f);
    block->SetUprm(9, 64);  // half dry, so that the change is seen to mute the dry words too
    // This points into the block's own words, so later reads see the current values; the wet word
    // is copied to compare against afterwards.
    const int16_t* coef = block->rec.coef;
    const int16_t wet = coef[89];
    ASSERT_NE(wet, 0);
    ASSERT_NE(coef[90], 0);
    block->SetUprm(1, 3);
    // The mute is immediate: no audio has been processed since the change.
    for (const int slot : {90, 93, 89, 92, 88, 91}) {
        EXPECT_EQ(coef[slot], 0) << slot;
    }
    Silence(*block, 3 * 441);
    EXPECT_EQ(coef[89], 0);
    block->SetUprm(1, 1);  // a second change within the four ticks starts them again
    // By now six ticks have passed since the first change, so silence here shows that the second
    // one restarted the count.
    Silence(*block, 3 * 441);
    EXPECT_EQ(coef[89], 0);
    Silence(*block, 441);
    // The mix does not depend on the amp, so the wet word returns to its value from before the
    // changes.
    EXPECT_EQ(coef[89], wet);
    EXPECT_NE(coef[90], 0);
    // A block given the final values from the start must hold the same 96 words, so nothing of
    // amps 2 and 3 may linger.
    auto fresh = MakeBlock();
    uint16_t u[32] = {};
    std::copy(std::begin(kAsimUser), std::end(kAsimUser), u);
    u[0] = 16;
    u[1] = 1;
    u[9] = 64;
    uint16_t h[32] = {};
    std::copy(std::begin(kHidden), std::end(kHidden), h);
    fresh->SetSampleRate(44100.0f);
    fresh->SetType(207, u, h);
    Silence(*fresh, 16384);
    for (int slot = 0; slot < 96; ++slot) {
        EXPECT_EQ(coef[slot], fresh->rec.coef[slot]) << slot;
    }
}

class SdstDistortion : public testing::TestWithParam<uint32_t> {};

// A new block for each measurement keeps earlier audio out of the result. The rate must equal the
// default in Select, because the test sine is computed from it.
double DistortionAt(uint32_t base, uint16_t drive) {
    auto block = MakeBlock();
    Select(*block, base, drive);
    return veltrano::test::effects::HarmonicDistortion(*block, 48000.0);
}

// A 1 kHz sine at -6 dBFS: the harmonics rise from drive 0 and, once the clipper squares the sine, hold
// there (the distortion and overdrive from drive 32 on), never falling back.
TEST_P(SdstDistortion, RisesWithDrive) {
    double previous = DistortionAt(GetParam(), 32);
    EXPECT_GT(previous, 1.5 * DistortionAt(GetParam(), 0));
    for (const uint16_t drive : {64, 127}) {
        const double thd = DistortionAt(GetParam(), drive);
        // The ratio may dip by 0.001 at most at each step; 127 is compared with 64, not with 32.
        EXPECT_GT(thd, previous - 1e-3) << drive;
        previous = thd;
    }
}

INSTANTIATE_TEST_SUITE_P(Types, SdstDistortion, testing::Values(205u, 206u, 207u),
                         [](const auto& row) { return std::to_string(row.param); });

}  // namespace
