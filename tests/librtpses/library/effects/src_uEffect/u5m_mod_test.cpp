#include "u5m_mod.h"

#include <EffectsTestSupport.h>
#include <sef_block.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using heff::dmi::up::sef::BlockU5m;
using veltrano::test::effects::RecordingRecord;

std::unique_ptr<BlockU5m> MakeBlock(uint8_t config = 0) {
    return std::unique_ptr<BlockU5m>(static_cast<BlockU5m*>(heff::dmi::up_sef_u5m_Create(2, config, 2)));
}

void Settle(BlockU5m& block) {
    std::vector<float> a(4096, 0.0f);
    float* io[2] = {a.data(), a.data()};
    block.Process(io, io, 4096);
    block.Process(io, io, 4096);
}

struct Maximum {
    const char* name;
    uint32_t baseType;
    int index;
    uint8_t config;
    uint16_t max;
};

const Maximum kMaxima[] = {
    {"whole_memory_delay", 130, 0, 0, 29721}, {"half_memory_echo", 132, 0, 0, 14860},
    {"half_memory_cross", 133, 1, 0, 14860},  {"tempo_option_off", 142, 4, 0, 0},
    {"tempo_option_on", 142, 4, 1, 2},        {"chorus_q", 125, 12, 0, 120},
};

class ModLimits : public testing::TestWithParam<Maximum> {};

TEST_P(ModLimits, HoldAtEveryBlockRate) {
    const Maximum& m = GetParam();
    auto block = MakeBlock(m.config);
    const uint16_t u[32] = {};
    for (const float rate : {44100.0f, 48000.0f, 96000.0f, 22050.0f}) {
        block->SetSampleRate(rate);
        block->SetType(m.baseType, u, u);
        EXPECT_EQ(block->GetUmax(m.index), m.max) << rate;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ModLimits, testing::ValuesIn(kMaxima),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ModFamily, ParametersOutsideTheLayoutAndHiddenOnesButH0AreHeldAtZero) {
    auto block = MakeBlock();
    uint16_t u[32];
    uint16_t h[32];
    std::fill(std::begin(u), std::end(u), uint16_t{100});
    std::fill(std::begin(h), std::end(h), uint16_t{100});
    block->SetType(125, u, h);
    Settle(*block);
    EXPECT_EQ(block->rec.uprm[4], 0);
    EXPECT_EQ(block->rec.uprm[3], 100);
    EXPECT_EQ(block->rec.uprm[5], 40);  // P5 4..40
    EXPECT_EQ(block->rec.uprm[14], 1);  // P14 0..1
    for (int i = 16; i < 32; ++i) {
        EXPECT_EQ(block->rec.uprm[i], 0) << i;
    }
    EXPECT_EQ(block->rec.hprm[0], 76);
    for (int i = 1; i < 32; ++i) {
        EXPECT_EQ(block->rec.hprm[i], 0) << i;
    }
}

TEST(ModFamily, NoEffectLoadsNothingAndThroughLoadsItsSet) {
    auto block = MakeBlock();
    const uint16_t u[32] = {};
    block->SetType(124, u, u);
    Settle(*block);
    EXPECT_EQ(block->Kernel(), block->Thru());
    EXPECT_EQ(block->rec.coef[7], 8192);
    EXPECT_EQ(block->rec.coef[45], 2048);
    EXPECT_EQ(block->rec.localType, 1);
    block->SetType(123, u, u);
    Settle(*block);
    EXPECT_EQ(block->Kernel(), block->NoEff());
    for (int slot = 0; slot < 96; ++slot) {
        ASSERT_EQ(block->rec.coef[slot], 0) << slot;
    }
}

TEST(ModFamily, LocalTypesWithoutABaseTypeAnswerThroughTheRecord) {
    RecordingRecord r;
    struct Row {
        uint8_t local;
        uint16_t typeId;
        size_t coefs;
        size_t lfos;
        uint16_t lastWave;
    };
    const Row rows[] = {
        {3, 0x4101, 10, 2, 0x0800},  {16, 0x4301, 10, 2, 0x0800}, {33, 0x8D00, 8, 0, 0},
        {36, 0x9401, 12, 4, 0x4300}, {39, 0x9600, 14, 5, 0xAC00}, {1, 0x4000, 12, 0, 0},
    };
    for (const Row& row : rows) {
        r.Select(&u5m_ModList, row.local);
        EXPECT_EQ(u5m_ModTypInfo(&r.rec, 0), row.typeId) << int{row.local};
        EXPECT_EQ(u5m_ModTypInfo(&r.rec, 1), 0);
        UP_ConstPrm prm;
        u5m_ModGetConstPrm(&r.rec, &prm);
        EXPECT_EQ(prm.coefCount, row.coefs) << int{row.local};
        EXPECT_EQ(prm.lfoCount, row.lfos) << int{row.local};
        if (row.lfos > 0) {
            EXPECT_EQ(prm.lfo[row.lfos - 1].wave, row.lastWave);
        }
        EXPECT_EQ(prm.adrsCount, row.local == 1 ? 0u : 10u);
    }
    for (const uint8_t local : {uint8_t{0}, uint8_t{40}, uint8_t{200}}) {
        r.Select(&u5m_ModList, local);
        UP_ConstPrm prm;
        u5m_ModGetConstPrm(&r.rec, &prm);
        EXPECT_EQ(prm.coefCount + prm.adrsCount + prm.lfoCount, 0u) << int{local};
        EXPECT_EQ(u5m_ModVarPrmInfo(&r.rec, UP_PRM_USER_MAX, 9), 0u + (local == 0 ? 127u : 0u));
    }
}

TEST(ModFamily, EntryDispatchAndParameterIds) {
    RecordingRecord r;
    r.rec.status = 9;
    r.Select(&u5m_ModList, 0);
    r.Entry(UP_ENTRY_SETUP, 0);
    EXPECT_EQ(r.rec.status, 9);
    r.Select(&u5m_ModList, 1);
    r.Entry(UP_ENTRY_SETUP, 0);
    EXPECT_EQ(r.rec.status, 0);
    r.Select(&u5m_ModList, 45);
    r.Entry(UP_ENTRY_USER, 3);
    EXPECT_TRUE(r.sends.empty());

    UP_PrmInfo_s info;
    r.Select(&u5m_ModList, 21);  // layout f
    u5m_ModPrmInfo(&r.rec, 0, &info);
    ASSERT_EQ(info.count, 16);
    const uint16_t* f = info.ids;
    r.Select(&u5m_ModList, 33);  // layout q shares f's row
    u5m_ModPrmInfo(&r.rec, 0, &info);
    EXPECT_EQ(info.ids, f);
    EXPECT_EQ(info.ids[2], 85);
    EXPECT_EQ(info.ids[6], 163);
    u5m_ModPrmInfo(&r.rec, 1, &info);
    ASSERT_EQ(info.count, 1);
    EXPECT_EQ(info.ids[0], 251);
    u5m_ModPrmInfo(&r.rec, 2, &info);
    EXPECT_EQ(info.count, 16);
    EXPECT_EQ(info.ids, nullptr);
    EXPECT_EQ(u5m_ModList.localTypeCount, 40);
    EXPECT_EQ(u5m_ModList.inputSteps[3], 30);
}

}  // namespace
