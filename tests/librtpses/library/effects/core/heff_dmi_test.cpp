/*
 * Tests the effect stack from the bottom up: the type and preset tables, then the block that hosts
 * a kernel, then the cores that a caller drives through numbered parameters. A type change is
 * staged first and takes effect while frames are processed, so tests select a preset, call Settle
 * and then read the active values in rec. Requested values can be read back at once, without
 * Settle. Where a test must see what the host hands to a kernel, FakeBlock replaces the real block
 * and its RecordingKernel logs the calls; FakeModel puts that same block under a core.
 */
#include "heff_dmi.h"
#include "sef_block.h"
#include "up_tables.h"
#include "up_timer.h"
#include "up_types.h"

#include <u5m_lists.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using heff::dmi::CCore;
using heff::dmi::HlibFtzDaz;
using heff::dmi::HeffDmi::CModel;
using heff::dmi::up::BaseEffectTypeManager;
using heff::dmi::up::sef::BlockU5m;
using heff::dmi::up::sef::McdBase;
using uef::PresetEffectTypeManager;

// ---- Type tables ----

TEST(BaseTypes, NinetyNineRecordsEachFoundUnderItsId) {
    const auto* records = BaseEffectTypeManager::Records();
    EXPECT_EQ(records[0].id, 123u);
    EXPECT_EQ(records[1].id, 181u);
    EXPECT_EQ(records[98].id, 144u);
    for (int k = 0; k < heff::dmi::up::UP_BASE_TYPE_COUNT; ++k) {
        const int id = static_cast<int>(records[k].id);
        // Compares addresses, so the lookup must return the row inside Records itself and not an
        // equal copy.
        EXPECT_EQ(BaseEffectTypeManager::GetType(id), &records[k]) << id;
        EXPECT_NE(records[k].list, nullptr) << id;
    }
    // An id without a row is simply absent, whether it is negative or a gap such as 210. The
    // number queries below answer 65535 for such an id, so callers must test for that value before
    // using the result.
    EXPECT_FALSE(BaseEffectTypeManager::GetTypeExists(350));
    EXPECT_FALSE(BaseEffectTypeManager::GetTypeExists(-1));
    EXPECT_FALSE(BaseEffectTypeManager::GetTypeExists(210));
    EXPECT_EQ(BaseEffectTypeManager::GetRequiredStepSize(181), 96);
    EXPECT_EQ(BaseEffectTypeManager::GetRequiredStepSize(210), 65535);
    EXPECT_EQ(BaseEffectTypeManager::GetLocalEffectTypeID(188), 11);
    EXPECT_EQ(BaseEffectTypeManager::GetLocalEffectTypeID(350), 65535);
    EXPECT_EQ(BaseEffectTypeManager::GetEffectDataList(181), &u5m_Rev3List);
}

// What one block's table must hold: its number of presets and its number of control lists.
struct TableCount {
    int block;
    int presets;
    int controls;
};

class PresetTable : public testing::TestWithParam<TableCount> {};

TEST_P(PresetTable, HoldsItsRowsSortedAndEveryBaseTypeExists) {
    const TableCount& c = GetParam();
    EXPECT_EQ(PresetEffectTypeManager::PresetCount(c.block), c.presets);
    EXPECT_EQ(PresetEffectTypeManager::ControlCount(c.block), c.controls);
    // Every key of 0..127 x 0..127 that the table answers must name an existing base type, and the
    // number of answered keys must be the table's size (the binary search finds every row).
    int found = 0;
    for (int msb = 0; msb < 128; ++msb) {
        for (int lsb = 0; lsb < 128; ++lsb) {
            const uint32_t base = uef_GetBaseEffectTypeID(c.block, msb, lsb);
            // A base type of 0 means that the key has no preset.
            if (base != 0) {
                ++found;
                EXPECT_TRUE(BaseEffectTypeManager::GetTypeExists(static_cast<int>(base)))
                    << msb << ":" << lsb;
            }
        }
    }
    // found counts keys and not rows, so two rows sharing one key would leave it below c.presets,
    // just as a row the search misses would.
    EXPECT_EQ(found, c.presets);
}

// The last block has no presets at all, so for it the loop must find no key that answers.
INSTANTIATE_TEST_SUITE_P(
    Blocks, PresetTable,
    testing::Values(TableCount{UEF_EFF_BLK_REVERB, 26, 0}, TableCount{UEF_EFF_BLK_CHORUS, 24, 0},
                    TableCount{UEF_EFF_BLK_VARIATION, 183, 58}, TableCount{UEF_EFF_BLK_INSERTION, 1, 0},
                    TableCount{UEF_EFF_BLK_MASTER, 1, 0}, TableCount{UEF_EFF_BLK_BASE, 0, 0}));

TEST(PresetTable, VariationOneZeroIsTheReverbTheApplicationRuns) {
    const uint16_t user[] = {18, 10, 8, 13, 49, 0, 0, 0, 0, 40, 0, 4, 50, 8, 64};
    const uint16_t hidden[] = {65, 0, 40, 64, 12, 30, 4};
    // The variation and the reverb table must carry the same row under 1:0. Entries past the 15
    // user and 7 hidden values read as 0.
    for (int block : {int{UEF_EFF_BLK_VARIATION}, int{UEF_EFF_BLK_REVERB}}) {
        EXPECT_EQ(uef_GetBaseEffectTypeID(block, 1, 0), 181u);
        uint16_t u[32];
        uint16_t h[32];
        uef_GetDefaultUserParameterList(block, 1, 0, u);
        uef_GetDefaultHiddenParameterList(block, 1, 0, h);
        for (int i = 0; i < 32; ++i) {
            EXPECT_EQ(u[i], i < 15 ? user[i] : 0) << i;
            EXPECT_EQ(h[i], i < 7 ? hidden[i] : 0) << i;
        }
    }
    uint8_t flags[32];
    uef_GetControlParameterList(UEF_EFF_BLK_VARIATION, 1, 0, flags);
    for (int i = 0; i < 32; ++i) {
        // A flag is 127 where a control may move the user parameter and 0 elsewhere. Here that is
        // user parameter 9 alone.
        EXPECT_EQ(flags[i], i == 9 ? 127 : 0) << i;
    }
    // The table lookup is exact: 1:3 has no row and gives 0. Falling back to 1:0 is the work of
    // the core, as the CoreSelection cases show.
    EXPECT_EQ(uef_GetBaseEffectTypeID(UEF_EFF_BLK_VARIATION, 1, 3), 0u);
    EXPECT_EQ(uef_GetBaseEffectTypeID(UEF_EFF_BLK_REVERB, 64, 0), 0u);
    // Index 32 is one past the last parameter and answers 65535, which differs from a stored
    // default of 0.
    EXPECT_EQ(uef_GetDefaultUserParameter(UEF_EFF_BLK_VARIATION, 1, 0, 32), 65535);
    EXPECT_EQ(uef_GetDefaultUserParameter(UEF_EFF_BLK_VARIATION, 1, 0, 9), 40);
    EXPECT_EQ(uef_GetControlParameterListExists(UEF_EFF_BLK_VARIATION, 82, 0), 127);
    EXPECT_EQ(uef_GetControlParameterListExists(UEF_EFF_BLK_CHORUS, 65, 0), 0);
}

// ---- Blocks ----

std::unique_ptr<BlockU5m> MakeBlock() {
    // The cast holds because this factory builds a BlockU5m. The unique_ptr takes over the object,
    // so the test must not delete it.
    return std::unique_ptr<BlockU5m>(static_cast<BlockU5m*>(heff::dmi::up_sef_u5m_Create(2, 0, 2)));
}

// Runs silence until a staged change has been applied and the fade-in is complete.
void Settle(heff::dmi::up::Block& block) {
    // One fade lasts about 1897 samples at 44.1 kHz, so a call of 4096 frames is longer than a
    // fade. Two calls leave room for the fade-out with its reset and for the fade-in. Input and
    // output are the same buffers, so the block also has to work in place.
    std::vector<float> a(4096, 0.0f), b(4096, 0.0f);
    float* io[2] = {a.data(), b.data()};
    block.Process(io, io, 4096);
    block.Process(io, io, 4096);
}

// Stages the default values of a variation preset. The key must have a row, since without one the
// base type would be 0. rec keeps the old type until frames have been processed, while GetUprm and
// GetHprm answer the new request straight away.
void SelectPreset(heff::dmi::up::Block& block, int msb, int lsb) {
    uint16_t u[32];
    uint16_t h[32];
    uef_GetDefaultUserParameterList(UEF_EFF_BLK_VARIATION, msb, lsb, u);
    uef_GetDefaultHiddenParameterList(UEF_EFF_BLK_VARIATION, msb, lsb, h);
    block.SetType(uef_GetBaseEffectTypeID(UEF_EFF_BLK_VARIATION, msb, lsb), u, h);
}

TEST(Block, EveryVariationPresetLiesWithinItsFamilysRanges) {
    auto block = MakeBlock();
    for (int msb = 0; msb < 128; ++msb) {
        for (int lsb = 0; lsb < 128; ++lsb) {
            if (uef_GetBaseEffectTypeID(UEF_EFF_BLK_VARIATION, msb, lsb) == 0) {
                continue;
            }
            // No Settle is needed here: the getters return the requested values after limiting, so
            // a default that reads back unchanged lies in range. The next SelectPreset replaces
            // the request still pending.
            SelectPreset(*block, msb, lsb);
            uint16_t hidden[32];
            uef_GetDefaultHiddenParameterList(UEF_EFF_BLK_VARIATION, msb, lsb, hidden);
            for (int i = 0; i < 32; ++i) {
                ASSERT_EQ(block->GetUprm(i), uef_GetDefaultUserParameter(UEF_EFF_BLK_VARIATION, msb, lsb, i))
                    << msb << ":" << lsb << " U" << i;
                // The dry/wet reverb's stated row carries H4 to H6 (12, 30, 4), which its family reads
                // nowhere and ranges 0-0: the block holds them at 0. The second reverb family starts from
                // the same row and reads H4 only. Every other default lies in range.
                const uint32_t base = uef_GetBaseEffectTypeID(UEF_EFF_BLK_VARIATION, msb, lsb);
                const bool statedOutside = (base >= 181 && base <= 188 && i >= 4 && i <= 6) ||
                                           (base >= 189 && base <= 192 && i >= 5 && i <= 6);
                ASSERT_EQ(block->GetHprm(i), statedOutside ? 0 : hidden[i]) << msb << ":" << lsb << " H" << i;
            }
        }
    }
}

TEST(Block, UserValuesAreClampedAndWaitForAPendingType) {
    auto block = MakeBlock();
    SelectPreset(*block, 1, 0);
    Settle(*block);
    ASSERT_EQ(block->rec.baseType, 181u);
    // User parameter 9 ranges from 1 to 127, so 44100 is held at 127 and, below, 0 at 1. With no
    // type pending, the request (GetUprm) and the active value (rec.uprm) change together.
    block->SetUprm(9, 44100);
    EXPECT_EQ(block->GetUprm(9), 127);
    EXPECT_EQ(block->rec.uprm[9], 127);
    block->SetUprm(9, 0);
    EXPECT_EQ(block->GetUprm(9), 1);

    SelectPreset(*block, 3, 0);  // 183, same family: user 9 keeps its range
    block->SetUprm(9, 100);
    EXPECT_TRUE(block->TypeChangePending());
    // While the type change waits, the active value stays at 1 for the old type and just the
    // request becomes 100. The reset then carries the request into rec.
    EXPECT_EQ(block->rec.uprm[9], 1);
    EXPECT_EQ(block->GetUprm(9), 100);
    Settle(*block);
    EXPECT_EQ(block->rec.baseType, 183u);
    EXPECT_EQ(block->rec.uprm[9], 100);
}

TEST(Block, AnUnknownTypeChangesNothing) {
    auto block = MakeBlock();
    SelectPreset(*block, 64, 0);
    Settle(*block);
    const uint16_t u[32] = {};
    block->SetType(210, u, u);
    // A known type without a user list is refused as a whole, like the unknown type above.
    block->SetType(124, nullptr, u);
    EXPECT_FALSE(block->ResetPending());
    // A target still at 1 shows that no fade-out was started for either call.
    EXPECT_EQ(block->Ramp(0).target[0], 1.0f);
    EXPECT_EQ(block->rec.baseType, 124u);
}

TEST(Block, ControlParameterMovesTheActiveValueBySteepsOfItsRange) {
    auto block = MakeBlock();
    SelectPreset(*block, 1, 0);
    Settle(*block);
    block->SetCprm(9, -20);  // (127 - 1 + 1) x -20 / 128 = -19 (towards zero)
    EXPECT_EQ(block->rec.uprm[9], 21);
    // The control offset applies to the active value alone. The request stays 40, so the next
    // offset starts from 40 again and not from 21.
    EXPECT_EQ(block->GetUprm(9), 40);
    // The product needs more than 16 bits: 127 x -32768 / 128 = -32512, which takes 40 far below
    // the range, where it is held at 1. The largest positive control ends at 127 in the same way.
    block->SetCprm(9, -32768);
    EXPECT_EQ(block->rec.uprm[9], 1);
    block->SetCprm(9, 32767);
    EXPECT_EQ(block->rec.uprm[9], 127);
}

// A block whose kernel records what the host gives it.
class RecordingKernel final : public McdBase {
public:
    using McdBase::McdBase;
    // Tells the host how many LFOs this kernel uses. Writes to LFOs beyond that number are ignored
    // by the host.
    int GetLfoNums() override { return lfos; }
    void SetSampleRate(float r) override { rate = r; }
    // Logs the index alone; tests read the stored values from the block's own coef and adrs
    // arrays.
    void SetCoef(short, uint16_t index) override { coefs.push_back(index); }
    void SetAdrs(uint32_t, uint16_t index) override { adrs.push_back(index); }
    int ProcessPage(float** in, float** out, int frames) override {
        pages.push_back(frames);
        // Read inside the page, so it shows the floating-point mode in force while a kernel runs,
        // not the mode before or after.
        csr = HlibFtzDaz::ControlWord();
        if (scribble) {
            // Every work page (8 to 18), as the reverb kernels use pages 8 and 9.
            std::fill(scratch + 64 * 8, scratch + 1216, 1.0f);
        }
        // Copies input to output, so a test can read from the output what the host let in. lastIn
        // ends as the last sample of the second channel.
        for (int c = 0; c < 2; ++c) {
            for (int i = 0; i < frames; ++i) {
                out[c][i] = in[c][i];
                lastIn = in[c][i];
            }
        }
        // Throws after the page has been logged and copied, to test how callers clean up.
        if (throwing) {
            throw std::runtime_error("kernel");
        }
        return 0;
    }
    int lfos = 2;
    float rate = 0.0f;
    std::vector<uint16_t> coefs;
    std::vector<uint16_t> adrs;
    std::vector<int> pages;
    uint32_t csr = 0;
    float lastIn = 0.0f;
    bool throwing = false;
    bool scribble = false;
};

// A block that owns its register storage and keeps the recorder as its kernel. rec and kernel
// point into the object itself, so it must stay at one address and must not be copied.
class FakeBlock final : public heff::dmi::up::sef::Block {
public:
    // The base part is built before the members, so scratch already exists when the recorder
    // receives its address.
    FakeBlock() : Block(2, 0, 2), recorder(scratch.data()) {
        rec.coefCount = UP_COEF_REGS;
        rec.lfoCount = UP_LFO_REGS;
        rec.coef = coef;
        rec.adrs = adrs;
        rec.lfo = lfo;
        kernel = &recorder;
    }
    void SendBlockTbl(uint32_t, uint32_t, const int16_t*) override {}
    void ResetTimer() override {}
    // Puts the recorder back whatever type is selected, so a reset cannot swap it for a real
    // kernel.
    void SetMcd() override { kernel = &recorder; }
    void WriteRegister(uint16_t reg, uint16_t index, uint16_t value) override {
        // Logs before passing on, so writes also holds those register writes that the base then
        // ignores.
        writes.push_back({reg, index, value});
        Block::WriteRegister(reg, index, value);
    }
    uint32_t LfoIncrement(int k) const { return lfos[k].Increment(); }

    struct Write {
        uint16_t reg, index, value;
    };
    RecordingKernel recorder;
    std::vector<Write> writes;
    int16_t coef[UP_COEF_REGS] = {};
    uint32_t adrs[UP_ADRS_REGS] = {};
    uint16_t lfo[2 * UP_LFO_REGS] = {};
};

TEST(Host, PagesOf64ThenTheRestAndTheTimerCountsEveryFrame) {
    FakeBlock block;
    block.SetSampleRate(44100.0f);
    // The timer period is a hundredth of the rate, which is 10 ms: 441 frames at 44.1 kHz and 480
    // at 48 kHz.
    EXPECT_EQ(block.TimerPeriod(), 441u);
    std::vector<float> a(100, 0.25f), b(100, 0.25f);
    float* io[2] = {a.data(), b.data()};
    block.Process(io, io, 100);
    EXPECT_EQ(block.recorder.pages, (std::vector<int>{64, 36}));
    // The 100 frames are fewer than one period, so the counter has not wrapped and shows them all.
    EXPECT_EQ(block.TimerCounter(), 100u);
    block.SetSampleRate(48000.0f);
    EXPECT_EQ(block.TimerPeriod(), 480u);
}

TEST(Host, LfoResetMasksAndLfoWritesOutsideTheKernelsLfosAreIgnored) {
    FakeBlock block;
    block.SetSampleRate(44100.0f);
    ASSERT_EQ(block.LfosInUse(), 2);
    block.writes.clear();
    block.SendLfoReset();
    ASSERT_EQ(block.writes.size(), 5u);
    // Pairs of register and value. 63 sets bits 0 to 5, one for each of six LFOs, although this
    // kernel uses just two.
    const uint16_t expected[5][2] = {{0, 0}, {1, 0}, {2, 0}, {3, 63}, {4, 2}};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(block.writes[k].reg, expected[k][0]);
        EXPECT_EQ(block.writes[k].value, expected[k][1]);
    }
    block.WriteRegister(5, 1, 127);
    block.WriteRegister(5, 7, 127);
    // The increment is 16 times the written value: 127 gives 2032, and 128 further down gives
    // 2048. LFO 7 lies outside the two in use, so its increment stays 0.
    EXPECT_EQ(block.LfoIncrement(1), 2032u);
    EXPECT_EQ(block.LfoIncrement(7), 0u);
    // LFO numbers past the register file (a family may name 8) are neither read nor written.
    block.lfo[2] = 128;
    const uint16_t indices[] = {1, 6, 8};
    block.writes.clear();
    // LFO 1 keeps its two words at lfo[2] and lfo[3], and the first argument 3 sends both of them.
    // That accounts for the two writes; numbers 6 and 8 add none.
    block.SendLfo(3, 3, indices);
    EXPECT_EQ(block.writes.size(), 2u);
    EXPECT_EQ(block.LfoIncrement(1), 2048u);
}

TEST(Host, RegisterNumbersOutsideTheRegisterFileAreNeitherStoredNorSent) {
    FakeBlock block;
    block.SetSampleRate(44100.0f);
    // Guards on both sides of the arrays the block may write.
    std::fill(std::begin(block.coef), std::end(block.coef), int16_t{-1});
    std::fill(std::begin(block.adrs), std::end(block.adrs), 0xFFFFFFFFu);
    // Drops whatever setting the rate has sent, so the lists hold just the sends below.
    block.recorder.coefs.clear();
    block.recorder.adrs.clear();
    // 95 is the last coefficient register and 96 the first number outside. The two large numbers
    // catch a check that tests for equality with the limit.
    const uint16_t coefIndex[] = {0, 95, 96, 200, 65535};
    const int16_t coefValue[] = {1, 2, 3, 4, 5};
    block.SendCoef(5, coefValue, coefIndex);
    EXPECT_EQ(block.recorder.coefs, (std::vector<uint16_t>{0, 95}));
    EXPECT_EQ(block.coef[0], 1);
    EXPECT_EQ(block.coef[95], 2);
    const uint16_t adrsIndex[] = {0, 93, 96, 99, 65535};
    const uint32_t adrsValue[] = {10, 20, 30, 40, 50};
    block.SendAdrs(5, adrsValue, adrsIndex);
    EXPECT_EQ(block.recorder.adrs, (std::vector<uint16_t>{0, 93}));
    EXPECT_EQ(block.adrs[0], 10u);
    // Address registers are numbered in steps of three, so 93 lands in entry 93 / 3 = 31, the last
    // one. 96 would be entry 32.
    EXPECT_EQ(block.adrs[31], 20u);
    // The entries between still hold the fill value, so the refused numbers did not land on
    // another entry either.
    for (int k = 1; k < 31; ++k) {
        EXPECT_EQ(block.adrs[k], 0xFFFFFFFFu) << k;
    }
}

TEST(Host, BlockTableWritesStopAtItsLastPosition) {
    auto block = MakeBlock();
    std::vector<int16_t> words(8, 16384);
    // The table has 16384 positions, so four of these eight words fit, at 16380 to 16383. A word
    // is divided by 32768: 16384 becomes 0.5.
    block->rec.SendBlockTbl(&block->rec, 16380, 8, words.data());
    EXPECT_EQ(block->BlockTable()[16379], 0.0f);
    EXPECT_EQ(block->BlockTable()[16380], 0.5f);
    EXPECT_EQ(block->BlockTable()[16383], 0.5f);
    // Offsets past the table, and an offset whose sum with the count wraps 32 bits, write nothing.
    block->rec.SendBlockTbl(&block->rec, 16384, 8, words.data());
    // 0xFFFFFFFC + 8 comes out as 4 in 32 bits, so a check of the sum alone would let this write
    // through. Positions 0 and 3 show that nothing wrapped round to the start.
    block->rec.SendBlockTbl(&block->rec, 0xFFFFFFFCu, 8, words.data());
    EXPECT_EQ(block->BlockTable()[0], 0.0f);
    EXPECT_EQ(block->BlockTable()[3], 0.0f);
    // A special table placed near the end keeps only what fits.
    block->rec.tableBase = 12000;
    up_SetSpecialTable(&block->rec, 5, 0);
    // From 12000 there are 4384 positions left. The table starts at its lowest value and passes 0
    // at its position 4096, which is 16096 here.
    EXPECT_EQ(block->BlockTable()[12000], -32767.0f / 32768.0f);
    EXPECT_EQ(block->BlockTable()[16096], 0.0f);
}

TEST(Host, KernelWorkPagesLieOutsideTheDelayMemory) {
    FakeBlock block;
    block.SetSampleRate(44100.0f);
    block.recorder.scribble = true;
    std::vector<float> a(64, 0.0f);
    float* io[2] = {a.data(), a.data()};
    block.Process(io, io, 64);
    // 512 is 64 x 8 and 1215 the last place before 1216, the two ends of the range the kernel
    // filled. Finding them in Scratch proves that the kernel's pointer leads into this block.
    EXPECT_EQ(block.Scratch()[512], 1.0f);
    EXPECT_EQ(block.Scratch()[1215], 1.0f);
    // The input is silent, so a value other than 0 here could come just from work pages
    // overlapping the delay memory.
    for (uint32_t k = 0; k < 2048; ++k) {
        ASSERT_EQ(block.Delay()[k], 0.0f) << k;
    }
}

TEST(Host, AResetGivesTheNewKernelTheBlocksRate) {
    FakeBlock block;
    block.SetSampleRate(48000.0f);
    // Cleared so that the 48000 expected at the end must come from the reset and not from the call
    // above.
    block.recorder.rate = 0.0f;
    const uint16_t u[32] = {};
    block.SetType(124, u, u);
    Settle(block);
    EXPECT_EQ(block.recorder.rate, 48000.0f);
}

TEST(Host, NonFiniteInputEntersAsZero) {
    FakeBlock block;
    block.SetSampleRate(44100.0f);
    std::vector<float> a(3, std::numeric_limits<float>::quiet_NaN()),
        b(3, std::numeric_limits<float>::infinity());
    std::vector<float> oa(3), ob(3);
    float* in[2] = {a.data(), b.data()};
    float* out[2] = {oa.data(), ob.data()};
    // The kernel copies its input, so zeros at the output mean that the NaN of the first channel
    // and the infinity of the second were replaced before the kernel saw them.
    block.Process(in, out, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(oa[i], 0.0f);
        EXPECT_EQ(ob[i], 0.0f);
    }
}

// A type to select, and whether its kernel copies the input (thru) or gives silence.
struct KernelCase {
    uint32_t type;
    bool thru;
};

class HostKernel : public testing::TestWithParam<KernelCase> {};

TEST_P(HostKernel, PassThroughCopiesOthersAreSilent) {
    auto block = MakeBlock();
    const uint16_t u[32] = {};
    block->SetType(GetParam().type, u, u);
    Settle(*block);
    // The outputs start at 9, so samples left unwritten would fail. Different values in the two
    // channels would reveal a swap.
    std::vector<float> a(256, 0.5f), b(256, -0.25f), oa(256, 9.0f), ob(256, 9.0f);
    float* in[2] = {a.data(), b.data()};
    float* out[2] = {oa.data(), ob.data()};
    block->Process(in, out, 256);
    EXPECT_EQ(oa[255], GetParam().thru ? 0.5f : 0.0f);
    EXPECT_EQ(ob[0], GetParam().thru ? -0.25f : 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Types, HostKernel,
                         testing::Values(KernelCase{124, true}, KernelCase{123, false},
                                         KernelCase{210, false}, KernelCase{116, false}));

TEST(Host, TypesWithoutAKernelRunSilence) {
    auto block = MakeBlock();
    for (uint32_t t : {0u, 50u, 123u, 210u, 268u, 1000u}) {
        // Compares addresses: these types share the one silent kernel of the block, including
        // numbers that have no row, such as 210.
        EXPECT_EQ(block->KernelFor(t), block->NoEff()) << t;
    }
    EXPECT_EQ(block->KernelFor(124), block->Thru());
}

TEST(Host, ATypeChangeFadesOutResetsWhileSilentAndFadesIn) {
    auto block = MakeBlock();
    SelectPreset(*block, 64, 0);
    Settle(*block);
    const int n = 4096;
    std::vector<float> a(n, 0.5f), b(n, 0.5f), oa(n), ob(n);
    float* in[2] = {a.data(), b.data()};
    float* out[2] = {oa.data(), ob.data()};
    // To the silent 123 and back to 124, processed in blocks of 32 frames.
    SelectPreset(*block, 0, 0);
    int silentAt = -1;
    for (int done = 0; done < n; done += 32) {
        float* pi[2] = {in[0] + done, in[1] + done};
        float* po[2] = {out[0] + done, out[1] + done};
        block->Process(pi, po, 32);
        // The level is read after each call of 32 frames, so the moment found is rounded up to a
        // multiple of 32: 1896.7 becomes 60 x 32 = 1920.
        if (silentAt < 0 && block->Ramp(0).level[0] == 0.0f) {
            silentAt = done + 32;
        }
    }
    // 0.04301 s at 44.1 kHz is 1896.7 samples, in whole blocks of 32.
    EXPECT_EQ(silentAt, 1920);
    // The fade begins at full level. The loop below then demands that the output does not rise
    // while the fade runs, so there is no jump or ripple.
    EXPECT_GT(oa[0], 0.49f);
    for (int i = 1; i < 1896; ++i) {
        ASSERT_LE(oa[i], oa[i - 1]) << i;
    }
    EXPECT_EQ(block->rec.baseType, 123u);
    EXPECT_FALSE(block->ResetPending());
    EXPECT_EQ(oa[n - 1], 0.0f);
    for (float d : std::vector<float>(block->Delay(), block->Delay() + 1024)) {
        ASSERT_EQ(d, 0.0f);
    }

    // Out, reset, in: a ramp that ends within a call spreads its move over that call.
    SelectPreset(*block, 64, 0);
    for (int k = 0; k < 3; ++k) {
        block->Process(in, out, n);
    }
    EXPECT_EQ(block->rec.baseType, 124u);
    // An exact match is wanted: at the end of the fade-in the level must be 1 and not merely near
    // it.
    EXPECT_EQ(oa[n - 1], 0.5f);
}

TEST(Host, ARateChangeResetsAtOnceWithoutMuting) {
    auto block = MakeBlock();
    SelectPreset(*block, 64, 0);
    Settle(*block);
    block->SetSampleRate(48000.0f);
    // No frame is processed after the rate change, so the reset must have happened inside that
    // call. Level and target at 1 show that it came without a fade.
    EXPECT_FALSE(block->ResetPending());
    EXPECT_EQ(block->Ramp(0).level[0], 1.0f);
    EXPECT_EQ(block->Ramp(0).target[0], 1.0f);
    EXPECT_EQ(block->rec.sampleRate, 48000u);
}

TEST(Host, TheBlocksTimerListTicksEvery10ms) {
    auto block = MakeBlock();
    SelectPreset(*block, 64, 0);
    Settle(*block);
    int fired = 0;
    // Settle may leave the counter in the middle of a period, so the frames since the last tick
    // belong to the sum checked below.
    const int before = static_cast<int>(block->TimerCounter());
    up_TimerAttach(
        &block->rec.timers[0], [](void* p) { ++*static_cast<int*>(p); }, &fired, 3, 0);
    std::vector<float> a(64, 0.0f);
    float* io[2] = {a.data(), a.data()};
    int frames = 0;
    // The limit of 4000 frames ends the loop even if the timer does not fire.
    while (fired == 0 && frames < 4000) {
        block->Process(io, io, 64);
        frames += 64;
    }
    // The third tick comes with the page that completes 3 x 441 frames (30 ms).
    EXPECT_EQ(fired, 1);
    EXPECT_GE(before + frames, 1323);
    // The page before the last one had not yet completed 1323 frames, so the timer fired neither
    // late nor a page early.
    EXPECT_LT(before + frames - 64, 1323);
    EXPECT_EQ(up_TimerGetStatus(&block->rec.timers[0]), 0);

    // A type change disarms what the old type scheduled on the second timer.
    up_TimerAttach(
        &block->rec.timers[1], [](void* p) { ++*static_cast<int*>(p); }, &fired, 1, 1);
    SelectPreset(*block, 0, 0);
    EXPECT_EQ(up_TimerGetStatus(&block->rec.timers[1]), 0);
    Settle(*block);
    // Settle runs 8192 frames, more than 18 ticks, so a timer of one tick that was still armed
    // would have raised the count.
    EXPECT_EQ(fired, 1);
}

// ---- Cores ----

std::unique_ptr<CCore> Var() {
    return std::unique_ptr<CCore>(heff_dmi_CreateVar());
}

// Reads the active type from the record, so after a change of selection it needs Settle first. The
// cast requires a core that is a CModel.
uint32_t BaseType(CCore& core) {
    return static_cast<CModel&>(core).BlockForTest()->rec.baseType;
}

short Get(CCore& core, int id, int index = 0) {
    // Starts at -1, so a read that fails without writing does not pass for a plausible value.
    short v = -1;
    EXPECT_EQ(core.GetDmiParameter(id, index, &v), 0u) << id;
    return v;
}

TEST(Core, AFreshVariationCoreRunsPassThrough) {
    auto core = Var();
    ASSERT_NE(core, nullptr);
    // Parameters 1 and 2 are the two halves of the preset key. A variation core starts on 64:0,
    // which is pass-through, while the two others start on 0 with the silent type 123. No Settle
    // is needed for this first type.
    EXPECT_EQ(Get(*core, 1), 64);
    EXPECT_EQ(Get(*core, 2), 0);
    EXPECT_EQ(BaseType(*core), 124u);
    uint32_t v[4];
    EXPECT_EQ(core->GetVersion(&v[0], &v[1], &v[2], &v[3]), 0u);
    EXPECT_EQ(v[0], 1u);
    EXPECT_EQ(v[1], 1u);
    EXPECT_EQ(v[2], 3u);
    EXPECT_EQ(v[3], 1u);
    for (auto* made : {heff_dmi_CreateRev(), heff_dmi_CreateCho()}) {
        std::unique_ptr<CCore> other(made);
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(Get(*other, 1), 0);
        EXPECT_EQ(BaseType(*other), 123u);
    }
}

// The key written to a core, and the key and base type expected once the fallback has been
// applied.
struct Selection {
    const char* name;
    int msb;
    int lsb;
    int mode;  // 0: leave the mode
    uint16_t msbAfter;
    uint16_t lsbAfter;
    uint32_t base;
};

// A key without a preset falls back: 1:3 keeps its first half and becomes 1:0. Where the first
// half has no preset either, the mode decides. With the mode left alone 90 goes to 64:0, the
// pass-through type. In mode 1, 12 goes to 0:0, the silent type, while 90 still goes to 64:0.
const Selection kSelections[] = {
    {"reverb_one_zero", 1, 0, 0, 1, 0, 181},
    {"two_zero", 2, 0, 0, 2, 0, 182},
    {"lsb_without_preset_falls_to_zero", 1, 3, 0, 1, 0, 181},
    {"lsb_low_bits_cleared", 1, 20, 0, 1, 0, 181},
    {"msb_without_preset_mode2_to_64", 90, 0, 0, 64, 0, 124},
    {"msb_without_preset_mode1_to_0", 12, 0, 1, 0, 0, 123},
    {"msb_at_the_limit_mode1_to_64", 90, 0, 1, 64, 0, 124},
};

class CoreSelection : public testing::TestWithParam<Selection> {};

TEST_P(CoreSelection, FallsBackAsTheTableAllows) {
    const Selection& s = GetParam();
    auto core = Var();
    if (s.mode == 1) {
        // The mode is set before the key, because it decides how the key is resolved.
        ASSERT_EQ(core->SetDmiParameter(0, 0, 1), 0u);
    }
    core->SetDmiParameter(1, 0, static_cast<short>(s.msb));
    core->SetDmiParameter(2, 0, static_cast<short>(s.lsb));
    Settle(*static_cast<CModel&>(*core).BlockForTest());
    EXPECT_EQ(Get(*core, 1), s.msbAfter);
    EXPECT_EQ(Get(*core, 2), s.lsbAfter);
    EXPECT_EQ(BaseType(*core), s.base);
}

INSTANTIATE_TEST_SUITE_P(Keys, CoreSelection, testing::ValuesIn(kSelections),
                         [](const auto& p) { return std::string(p.param.name); });

// One call that must be refused. get chooses between reading and writing, and value matters for
// writes alone.
struct Refusal {
    const char* name;
    bool get;
    int id;
    int index;
    short value;
    uint32_t result;
};

// The rows mark the limits of the interface: ids 4, 5 and 7 can be read but not set, ids 0 and 6
// can be set but not read, and id 8 does not exist. Indexed ids take 0 to 31. A value of -1 counts
// as a large unsigned number and so fails the upper limit.
const Refusal kRefusals[] = {
    {"set_id4", false, 4, 0, 0, HEFF_RESULT_BAD_ARGUMENT},
    {"set_id5", false, 5, 0, 0, HEFF_RESULT_BAD_ARGUMENT},
    {"set_id7", false, 7, 0, 0, HEFF_RESULT_BAD_ARGUMENT},
    {"set_msb_128", false, 1, 0, 128, HEFF_RESULT_BAD_ARGUMENT},
    {"set_msb_negative_is_large", false, 1, 0, -1, HEFF_RESULT_BAD_ARGUMENT},
    {"set_lsb_128", false, 2, 0, 128, HEFF_RESULT_BAD_ARGUMENT},
    {"set_user_index_32", false, 3, 32, 0, HEFF_RESULT_BAD_ARGUMENT},
    {"set_user_index_negative", false, 3, -1, 0, HEFF_RESULT_BAD_ARGUMENT},
    {"set_control_index_32", false, 6, 32, 0, HEFF_RESULT_BAD_ARGUMENT},
    {"set_mode_2", false, 0, 0, 2, HEFF_RESULT_BAD_ARGUMENT},
    {"get_id0", true, 0, 0, 0, HEFF_RESULT_BAD_ARGUMENT},
    {"get_id6", true, 6, 0, 0, HEFF_RESULT_BAD_ARGUMENT},
    {"get_id8", true, 8, 0, 0, HEFF_RESULT_BAD_ARGUMENT},
    {"get_user_index_32", true, 3, 32, 0, HEFF_RESULT_BAD_ARGUMENT},
    {"get_max_index_32", true, 4, 32, 0, HEFF_RESULT_BAD_ARGUMENT},
    {"get_min_index_32", true, 5, 32, 0, HEFF_RESULT_BAD_ARGUMENT},
    {"get_flag_index_32", true, 7, 32, 0, HEFF_RESULT_BAD_ARGUMENT},
};

class CoreRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(CoreRefusal, AnswersTheCodeAndChangesNothing) {
    const Refusal& r = GetParam();
    auto core = Var();
    // Puts the core on 1:0, where user parameter 9 defaults to 40. The last three checks compare
    // against this state, so a refused call that still changed something would show.
    core->SetDmiParameter(1, 0, 1);
    core->SetDmiParameter(2, 0, 0);
    short out = 0;
    EXPECT_EQ(
        r.get ? core->GetDmiParameter(r.id, r.index, &out) : core->SetDmiParameter(r.id, r.index, r.value),
        r.result);
    EXPECT_EQ(Get(*core, 1), 1);
    EXPECT_EQ(Get(*core, 2), 0);
    EXPECT_EQ(Get(*core, 3, 9), 40);
}

INSTANTIATE_TEST_SUITE_P(Arguments, CoreRefusal, testing::ValuesIn(kRefusals),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Core, UnsupportedOperationsAndBadRates) {
    auto core = Var();
    EXPECT_EQ(core->Reset(), HEFF_RESULT_NOT_SUPPORTED);
    EXPECT_EQ(core->SetParameter(0, 0, 1.0f), HEFF_RESULT_NOT_SUPPORTED);
    float f = 0.0f;
    EXPECT_EQ(core->GetParameter(0, 0, &f), HEFF_RESULT_NOT_SUPPORTED);
    std::unique_ptr<CCore> rev(heff_dmi_CreateRev());
    // The mode belongs to the variation core. The reverb core answers that it is not supported,
    // which differs from a bad argument.
    EXPECT_EQ(rev->SetDmiParameter(0, 0, 1), HEFF_RESULT_NOT_SUPPORTED);
    EXPECT_EQ(core->GetDmiParameter(1, 0, nullptr), HEFF_RESULT_BAD_ARGUMENT);
    auto* block = static_cast<CModel&>(*core).BlockForTest();
    // 0.5 is positive but would become 0 as a whole-number rate. After each refusal the block must
    // still run at the 44100 it started with.
    for (float rate : {-1.0f, 0.0f, 0.5f, std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity()}) {
        EXPECT_EQ(core->SetSampleRate(rate), HEFF_RESULT_BAD_ARGUMENT) << rate;
        EXPECT_EQ(block->rec.sampleRate, 44100u);
    }
    EXPECT_EQ(core->SetSampleRate(48000.0f), 0u);
    EXPECT_EQ(block->rec.sampleRate, 48000u);
}

TEST(Core, ParametersAsTheReverbNodeWritesThem) {
    auto core = Var();
    core->SetDmiParameter(1, 0, 1);
    core->SetDmiParameter(2, 0, 0);
    // Id 7 answers 1 for a controllable parameter, where the preset table itself holds 127. Ids 4
    // and 5 give the upper and lower limit.
    EXPECT_EQ(Get(*core, 7, 9), 1);
    EXPECT_EQ(Get(*core, 7, 8), 0);
    EXPECT_EQ(Get(*core, 4, 9), 127);
    EXPECT_EQ(Get(*core, 5, 9), 1);
    // As a short, 44100 is -21436. The core has to read it as unsigned again to end at the upper
    // limit 127; read as negative it would end at 1.
    EXPECT_EQ(core->SetDmiParameter(3, 9, static_cast<short>(44100)), 0u);
    EXPECT_EQ(Get(*core, 3, 9), 127);
    EXPECT_EQ(core->SetDmiParameter(3, 9, 40), 0u);
    auto* block = static_cast<CModel&>(*core).BlockForTest();
    // Needed before looking into rec, as the active values follow the selected preset just after
    // the reset.
    Settle(*block);
    EXPECT_EQ(core->SetDmiParameter(6, 9, -20), 0u);
    EXPECT_EQ(block->rec.uprm[9], 21);
    // Parameter 8 carries no control flag, so the call succeeds but the offset is dropped. GetCprm
    // is the telling check, because the active value is 0 with or without the offset.
    EXPECT_EQ(core->SetDmiParameter(6, 8, -20), 0u);
    EXPECT_EQ(block->GetCprm(8), 0);
    EXPECT_EQ(block->rec.uprm[8], 0);
}

// A variation model over the recording block.
class FakeModel final : public CModel {
public:
    FakeModel() : CModel(UEF_EFF_BLK_VARIATION, 2, 2, 64) {}
    heff::dmi::up::Block* CreateUpBlock(uint8_t, uint8_t, uint16_t) override {
        // fake is a second pointer for the tests to look through; this class does not delete the
        // block.
        fake = new FakeBlock();
        fake->Initialize();
        return fake;
    }
    FakeBlock* fake = nullptr;
};

TEST(Core, ProcessRunsWithFlushToZeroAndGivesTheControlWordBackAlsoOnAThrow) {
    FakeModel core;
    // Calls CreateUpBlock, so fake is null before this point. The base constructor could not do
    // it, since a virtual call made there does not reach this override.
    ASSERT_TRUE(core.Initialize());
    const uint32_t before = HlibFtzDaz::ControlWord();
    // Clears both bits first, so that the test can tell the mode set by Process from the mode the
    // thread already had.
    HlibFtzDaz::SetControlWord(before & ~(heff::dmi::HLIB_FTZ | heff::dmi::HLIB_DAZ));
    const uint32_t plain = HlibFtzDaz::ControlWord();
    std::vector<float> a(64, 0.0f);
    float* io[2] = {a.data(), a.data()};
    EXPECT_EQ(core.Process(io, io, 64), 0u);
    EXPECT_EQ(core.fake->recorder.csr & (heff::dmi::HLIB_FTZ | heff::dmi::HLIB_DAZ),
              heff::dmi::HLIB_FTZ | heff::dmi::HLIB_DAZ);
    EXPECT_EQ(HlibFtzDaz::ControlWord(), plain);
    core.fake->recorder.throwing = true;
    EXPECT_THROW(core.Process(io, io, 64), std::runtime_error);
    // The exception passes through Process, and the control word must be restored on that path as
    // well.
    EXPECT_EQ(HlibFtzDaz::ControlWord(), plain);
    // The control word belongs to the thread, so later tests would otherwise run with the changed
    // one.
    HlibFtzDaz::SetControlWord(before);
}

}  // namespace
