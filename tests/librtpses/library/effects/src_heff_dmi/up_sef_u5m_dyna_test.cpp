#include "up_sef_u5m_dflg.h"
#include "up_sef_u5m_dpha.h"
#include "up_sef_u5m_dyna.h"

#include <EffectsTestSupport.h>
#include <u5m_dflg.h>
#include <u5m_dpha.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using heff::dmi::up::sef::DynaFront;
using heff::dmi::up::sef::DynaSlots;
using veltrano::test::effects::Call;
using veltrano::test::effects::RecordingRecord;

struct MappingCase {
    const char* name;
    const UP_EffectList* list;
    const DynaSlots* slots;
    /** The sweep offset's parameter and its word per step. */
    int offsetIndex, offsetStep;
    uint16_t direction, offset;
    /** The control page expected for the sweep offset t (word / 32768), at full scale and no lower limit. */
    double (*expect)(double t);
};

// With silence the follower stays at 0 and the sweep offset alone is the mapping's input t.
const MappingCase kCases[] = {
    {"PhaserFalls", &u5m_DPhaList, &heff::dmi::up::sef::McdU5mDPha::kSlots, 1, 258, 0, 40,
     [](double t) { return 1.0 - t; }},
    {"PhaserFallsFromTheTop", &u5m_DPhaList, &heff::dmi::up::sef::McdU5mDPha::kSlots, 1, 258, 0, 0,
     [](double t) { return 1.0 - t; }},
    {"PhaserRises", &u5m_DPhaList, &heff::dmi::up::sef::McdU5mDPha::kSlots, 1, 258, 1, 90,
     [](double t) { return 0.99704 * t; }},
    {"FlangerFalls", &u5m_DFlgList, &heff::dmi::up::sef::McdU5mDFlg::kSlots, 8, 129, 0, 100,
     [](double t) { return 0.99997 * (0.99997 - t); }},
    {"FlangerRises", &u5m_DFlgList, &heff::dmi::up::sef::McdU5mDFlg::kSlots, 8, 129, 1, 70,
     [](double t) { return 0.99997 * t; }},
};

class DynaMapping : public testing::TestWithParam<MappingCase> {};

TEST_P(DynaMapping, TheFamilysWordsMapTheFollowerAsItsDirectionSays) {
    const MappingCase& c = GetParam();
    RecordingRecord r;
    uint16_t user[32] = {0, 0, 64, 10, 40, 0, 0, 0, 0, 127, 4, 0, 14, 64, 34, 64};
    uint16_t hidden[32] = {64, 64, 0, 127, 0, 64, 64};
    user[6] = c.direction;
    user[c.offsetIndex] = c.offset;
    r.Select(c.list, 0, user, hidden);
    DynaFront front(*c.slots);
    UP_ConstPrm constant;
    c.list->GetConstPrm(&r.rec, &constant);
    for (size_t k = 0; k < constant.coefCount; ++k) {
        front.SetCoef(constant.coef[k].value, constant.coef[k].index);
    }
    if (c.list == &u5m_DPhaList) {
        // The phaser's kernel sets the mapping's gain term and floor itself.
        front.envelope.SetOutC(1.0f);
        front.envelope.SetOutL(-1.0f);
    }
    r.Entry(UP_ENTRY_SETUP, 0);
    for (const Call& call : r.sends) {
        if (call.what.rfind("SendCoef", 0) == 0) {
            front.SetCoef(static_cast<short>(call.b), static_cast<uint16_t>(call.a));
        }
    }
    std::vector<float> l(64, 0.0f), rr(64, 0.0f), a(64), b(64), control(64), spare(64), outL(64), outR(64);
    float* in[2] = {l.data(), rr.data()};
    float* out[2] = {outL.data(), outR.data()};
    front.Front(in, out, a.data(), b.data(), control.data(), spare.data(), 64);
    const double t = c.offset * c.offsetStep / 32768.0;
    const double scale = 32767.0 / 32768.0;  // the upper limit 127 at the lower limit 0
    EXPECT_NEAR(control[63], c.expect(t) * scale, 2e-4) << t;
}

INSTANTIATE_TEST_SUITE_P(Cases, DynaMapping, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<MappingCase>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
