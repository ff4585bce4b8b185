#pragma once

#include <hlib_itplvl.h>
#include <sef_mcd.h>

#include <cstdint>

namespace heff::dmi::up::sef {

/**
 * The five ramped levels of the reverb kernels: the mono send mix (slots 0 and 2: input gain x mix gain of
 * each side), dry and wet of each side. Each target is the product of its registers and the ramp's range
 * (8, 64, 16), so that words of 8192 in every factor give unity; a register write sets the targets it
 * enters and the levels move there over the ramp time.
 */
struct SendLevels {
    /** Coefficient registers of dry left, wet left, dry right, wet right, output left and right. */
    struct Regs {
        uint16_t dryL, wetL, dryR, wetR, outL, outR;
    };
    enum : int { kSend, kDryL, kWetL, kDryR, kWetR };

    explicit SendLevels(Regs registers)
        : regs(registers),
          ramps{HlibItpLvl(s_timeItpLvl, 8.0f), HlibItpLvl(s_timeItpLvl, 64.0f),
                HlibItpLvl(s_timeItpLvl, 16.0f), HlibItpLvl(s_timeItpLvl, 64.0f),
                HlibItpLvl(s_timeItpLvl, 16.0f)} {
        for (HlibItpLvl& r : ramps) {
            r.SetDelta();
        }
    }

    /** The current levels to 0; the targets stay, so the levels rise to them again. */
    void Reset() {
        for (HlibItpLvl& r : ramps) {
            r.Reset();
        }
    }

    void SetSampleRate(float rate) {
        for (HlibItpLvl& r : ramps) {
            r.SetSampleRate(rate);
        }
    }

    /** Register `index` of `c` (input gains 0 and 1, mix gains 2 and 3, and `regs`) has a new value. */
    void Update(const float* c, uint16_t index) {
        if (index == 0 || index == 2) {
            ramps[kSend].target[0] = c[0] * c[2] * ramps[kSend].range;
        }
        if (index == 1 || index == 3) {
            ramps[kSend].target[2] = c[1] * c[3] * ramps[kSend].range;
        }
        if (index == 0 || index == regs.dryL || index == regs.outL) {
            ramps[kDryL].target[0] = c[0] * c[regs.dryL] * c[regs.outL] * ramps[kDryL].range;
        }
        if (index == regs.wetL || index == regs.outL) {
            ramps[kWetL].target[0] = c[regs.outL] * c[regs.wetL] * ramps[kWetL].range;
        }
        if (index == 1 || index == regs.dryR || index == regs.outR) {
            ramps[kDryR].target[0] = c[1] * c[regs.dryR] * c[regs.outR] * ramps[kDryR].range;
        }
        if (index == regs.wetR || index == regs.outR) {
            ramps[kWetR].target[0] = c[regs.outR] * c[regs.wetR] * ramps[kWetR].range;
        }
    }

    /** The send mix of both inputs into `send`, then the dry outputs (the mix is taken first, so the
     * buffers may be the same). */
    void SendAndDry(float** in, float** out, float* send, int n) {
        ramps[kSend].ProcessMixRep(in[0], in[1], send, n);
        ramps[kDryL].ProcessMulRep(in[0], out[0], n);
        ramps[kDryR].ProcessMulRep(in[1], out[1], n);
    }

    void AddWet(const float* left, const float* right, float** out, int n) {
        ramps[kWetL].ProcessMulAdd(left, out[0], n);
        ramps[kWetR].ProcessMulAdd(right, out[1], n);
    }

    Regs regs;
    HlibItpLvl ramps[5];
};

}  // namespace heff::dmi::up::sef
