#pragma once

#include <heff_dmi.h>
#include <sef_block.h>
#include <u5m_rev.h>
#include <u5m_rev3.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace rev_test {

/** The application's reverb preset (variation 1:0). */
inline constexpr uint16_t kUser[16] = {18, 10, 8, 13, 49, 0, 0, 0, 0, 40, 0, 4, 50, 8, 64, 0};
inline constexpr uint16_t kHidden[7] = {65, 0, 40, 64, 10, 0, 0};

/** A block record of one reverb family alone (the reverb-3 family unless told): keeps the register images and
 * which registers were sent. */
struct FakeBlock {
    UP_CBlock_s rec;
    int16_t coef[96] = {};
    uint32_t adrs[32] = {};
    std::set<int> sent;
    std::set<int> sentAdrs;
    uint32_t memSize = 131072;

    FakeBlock(uint8_t localType, uint32_t rate, uint8_t mode = 2, const UP_EffectList* list = &u5m_Rev3List) {
        rec.owner = this;
        rec.localType = localType;
        rec.sampleRate = rate;
        rec.mode = mode;
        rec.list = list;
        for (int i = 0; i < 16; ++i) {
            rec.uprm[i] = std::clamp(kUser[i], list->VarPrmInfo(&rec, UP_PRM_USER_MIN, i),
                                     list->VarPrmInfo(&rec, UP_PRM_USER_MAX, i));
        }
        for (int i = 0; i < 7; ++i) {
            rec.hprm[i] = std::clamp(kHidden[i], list->VarPrmInfo(&rec, UP_PRM_HIDDEN_MIN, i),
                                     list->VarPrmInfo(&rec, UP_PRM_HIDDEN_MAX, i));
        }
        rec.GetMemSize = [](UP_CBlock_s* r) { return static_cast<FakeBlock*>(r->owner)->memSize; };
        rec.SendCoef = [](UP_CBlock_s* r, int n, const int16_t* v, const uint16_t* regs) {
            auto* self = static_cast<FakeBlock*>(r->owner);
            for (int k = 0; k < n; ++k) {
                if (regs[k] < 96) {
                    self->coef[regs[k]] = v[k];
                    self->sent.insert(regs[k]);
                }
            }
        };
        rec.SendAdrs = [](UP_CBlock_s* r, int n, const uint32_t* v, const uint16_t* regs) {
            auto* self = static_cast<FakeBlock*>(r->owner);
            for (int k = 0; k < n; ++k) {
                if (regs[k] < 96) {
                    self->adrs[regs[k] / 3] = v[k];
                    self->sentAdrs.insert(regs[k]);
                }
            }
        };
    }
    FakeBlock(const FakeBlock&) = delete;
    FakeBlock& operator=(const FakeBlock&) = delete;

    /** As the block resets: the constant words, then mode 0. */
    void Setup() {
        UP_ConstPrm c;
        rec.list->GetConstPrm(&rec, &c);
        for (size_t k = 0; k < c.coefCount; ++k) {
            coef[c.coef[k].index] = c.coef[k].value;
        }
        rec.list->Entry(&rec, UP_ENTRY_SETUP, 0);
    }
    void User(int i, uint16_t v) {
        rec.uprm[i] = v;
        rec.list->Entry(&rec, UP_ENTRY_USER, i);
    }
    void Hidden(int i, uint16_t v) {
        rec.hprm[i] = v;
        rec.list->Entry(&rec, UP_ENTRY_HIDDEN, i);
    }
};

/** The engine's variation core on a type at an amount, run on silence past every fade-in. */
struct PrimedCore {
    std::unique_ptr<heff::dmi::CCore> core{heff_dmi_CreateVar()};

    /** The reverb, or the variation type `msb`:`lsb`. */
    PrimedCore(float rate, int amount, short msb = 1, short lsb = 0) {
        core->SetDmiParameter(heff::dmi::HEFF_DMI_ID_TYPE_MSB, 0, msb);
        core->SetDmiParameter(heff::dmi::HEFF_DMI_ID_TYPE_LSB, 0, lsb);
        core->SetSampleRate(rate);
        core->SetDmiParameter(heff::dmi::HEFF_DMI_ID_USER_PARAM, 9, static_cast<short>(amount));
        Prime();
    }

    heff::dmi::up::sef::BlockU5m& Block() const {
        auto* model = dynamic_cast<heff::dmi::HeffDmi::CModel*>(core.get());
        return *static_cast<heff::dmi::up::sef::BlockU5m*>(model->BlockForTest());
    }

    /** Two seconds of silence at 44.1 kHz: the block's mute ramp and the kernel's level ramps settle. */
    void Prime() {
        std::vector<float> z(4096, 0.0f), o(4096);
        float* in[2] = {z.data(), z.data()};
        float* out[2] = {o.data(), o.data()};
        for (int k = 0; k < 22; ++k) {
            core->Process(in, out, 4096);
        }
    }

    /** A unit impulse on the left at frame 0, `n` frames of both outputs. */
    std::array<std::vector<float>, 2> Impulse(int n, float right = 0.0f) {
        std::vector<float> l(static_cast<size_t>(n), 0.0f), r(static_cast<size_t>(n), 0.0f);
        l[0] = 1.0f;
        r[0] = right;
        std::array<std::vector<float>, 2> out{std::vector<float>(l.size()), std::vector<float>(l.size())};
        float* in[2] = {l.data(), r.data()};
        float* o[2] = {out[0].data(), out[1].data()};
        core->Process(in, o, n);
        return out;
    }
};

}  // namespace rev_test
