#include "up_sef_u5m_mcmp.h"

#include "up_sef_u5m_section_words.h"

#include <hlib_buf.h>
#include <sef_saturation.h>

#include <algorithm>
#include <cmath>

namespace heff::dmi::up::sef {
namespace {

constexpr float kNrm16 = 1.0f / 32768.0f;

/** One band's word slots. */
struct BandSlots {
    uint16_t inputL, inputR, feedback, input, releaseStart, attack, release, k0, k2, gainL, gainR, address1,
        address2;
};
constexpr BandSlots kBandSlots[McdU5mMCmp::kBands] = {
    {14, 9, 19, 20, 23, 27, 24, 28, 31, 74, 77, 33, 36},
    {15, 11, 32, 33, 36, 39, 37, 42, 47, 75, 78, 51, 54},
    {16, 18, 40, 41, 44, 49, 45, 50, 53, 76, 79, 57, 60},
};

/** A reading as the upper 16 bits of a 32-bit value. */
uint32_t Reading(float v) {
    const float word = std::clamp(std::trunc(v * 32768.0f), 0.0f, 32767.0f);
    return static_cast<uint32_t>(word) << 16;
}

float LargestMagnitude(const float* x, int32_t n) {
    float peak = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        peak = std::max(peak, std::fabs(x[i]));
    }
    return peak;
}

}  // namespace

McdU5mMCmp::McdU5mMCmp(float* scratchArea)
    : McdBase(scratchArea),
      inputL(s_timeItpLvl, 4.0f),
      inputR(s_timeItpLvl, 4.0f),
      dryL(s_timeItpLvl, 16.0f),
      dryR(s_timeItpLvl, 16.0f),
      wetL(s_timeItpLvl, 16.0f),
      wetR(s_timeItpLvl, 16.0f),
      bandL{HlibItpLvl(s_timeItpLvl, 16.0f), HlibItpLvl(s_timeItpLvl, 16.0f),
            HlibItpLvl(s_timeItpLvl, 16.0f)},
      bandR{HlibItpLvl(s_timeItpLvl, 16.0f), HlibItpLvl(s_timeItpLvl, 16.0f),
            HlibItpLvl(s_timeItpLvl, 16.0f)} {
    for (EnvDyna& d : detectors) {
        // The envelope steps by the attack or release rate (cut to 16 bits) times the error.
        d.SetSW(false);
    }
    for (TblCmn& c : curves) {
        c.gain2 = 1.0f;
    }
}

void McdU5mMCmp::Reset() {
    lowSplit.Reset();
    highSplit.Reset();
    for (EnvDyna& d : detectors) {
        d.Reset();
    }
    inputHighPass.Reset();
    for (HlibItpLvl* r : {&inputL, &inputR, &dryL, &dryR, &wetL, &wetR}) {
        r->Reset();
    }
    for (int k = 0; k < kBands; ++k) {
        bandL[static_cast<size_t>(k)].Reset();
        bandR[static_cast<size_t>(k)].Reset();
    }
    smallestGain.fill(0.0f);
    peakL = peakR = 0.0f;
}

void McdU5mMCmp::SetSampleRate(float rate) {
    for (HlibItpLvl* r : {&inputL, &inputR, &dryL, &dryR, &wetL, &wetR}) {
        r->SetSampleRate(rate);
    }
    for (int k = 0; k < kBands; ++k) {
        bandL[static_cast<size_t>(k)].SetSampleRate(rate);
        bandR[static_cast<size_t>(k)].SetSampleRate(rate);
    }
}

void McdU5mMCmp::RefreshLevels() {
    dryL.target[0] = 16.0f * w82 * w83;
    dryR.target[0] = 16.0f * w86 * w87;
    wetL.target[0] = 16.0f * w81 * w83;
    wetR.target[0] = 16.0f * w85 * w87;
}

void McdU5mMCmp::SetCoef(short word, uint16_t slot) {
    const float v = static_cast<float>(word) * kNrm16;
    const FirstOrderSlots highPass[2] = {{&inputHighPass.l, 3, 1, 2, 2.0f},
                                         {&inputHighPass.r, 7, 5, 6, 2.0f}};
    if (SetSectionWord(highPass, slot, v)) {
        return;
    }
    for (size_t k = 0; k < kBands; ++k) {
        const BandSlots& s = kBandSlots[k];
        EnvDyna& d = detectors[k];
        if (slot == s.inputL) {
            d.SetCL(16.0f * v);
        } else if (slot == s.inputR) {
            d.SetCR(16.0f * v);
        } else if (slot == s.feedback) {
            d.SetTS_0(v);
        } else if (slot == s.input) {
            d.SetTS_1(v);
        } else if (slot == s.releaseStart) {
            d.SetRT(v);
        } else if (slot == s.attack) {
            d.SetAT(v);
        } else if (slot == s.release) {
            d.SetRR(v);
        } else if (slot == s.k0) {
            curves[k].gain1 = v;
        } else if (slot == s.k2) {
            curves[k].gain3 = v;
        } else if (slot == s.gainL) {
            bandL[k].target[0] = 16.0f * v;
        } else if (slot == s.gainR) {
            bandR[k].target[0] = 16.0f * v;
        } else {
            continue;
        }
        return;
    }
    float* store = nullptr;
    switch (slot) {
        case 0:
            inputL.target[0] = 4.0f * v;
            break;
        case 4:
            inputR.target[0] = 4.0f * v;
            break;
        case 17:
            for (EnvDyna& d : detectors) {
                d.SetGR(v);
            }
            break;
        case 56:
            lowSplit.l.SetK(v);
            break;
        case 60:
            lowSplit.r.SetK(v);
            break;
        case 67:
            highSplit.l.SetK(v);
            break;
        case 70:
            highSplit.r.SetK(v);
            break;
        case 81:
            store = &w81;
            break;
        case 85:
            store = &w85;
            break;
        case 82:
            store = &w82;
            break;
        case 86:
            store = &w86;
            break;
        case 83:
            store = &w83;
            break;
        case 87:
            store = &w87;
            break;
        default:
            break;
    }
    if (store != nullptr) {
        *store = v;
        RefreshLevels();
    }
}

void McdU5mMCmp::SetAdrs(uint32_t address, uint16_t slot) {
    for (size_t k = 0; k < kBands; ++k) {
        if (slot == kBandSlots[k].address1) {
            curves[k].base = address;
        } else if (slot == kBandSlots[k].address2) {
            curves[k].upperBase = address;
        }
    }
}

uint32_t McdU5mMCmp::ReadValue(uint16_t item) {
    switch (item) {
        case 51:
            return Reading(smallestGain[0]);
        case 58:
            return Reading(smallestGain[1]);
        case 64:
            return Reading(smallestGain[2]);
        case 94:
            return Reading(peakL);
        case 95:
            return Reading(peakR);
        default:
            return 0;
    }
}

int McdU5mMCmp::ProcessPage(float** in, float** out, int frames) {
    if (frames <= 0) {
        return 0;
    }
    const int32_t n = std::min(frames, SEF_PAGE);
    const auto [xl, xr, g, ll, lr, hl, hr] = WorkPages<7>(scratch);
    inputL.ProcessMulRep(in[0], xl, n);
    dryL.ProcessMulRep(in[0], out[0], n);
    inputR.ProcessMulRep(in[1], xr, n);
    dryR.ProcessMulRep(in[1], out[1], n);
    inputHighPass.l.Process1(xl, xl, n);
    inputHighPass.r.Process1(xr, xr, n);
    lowSplit.l.ProcessMCmp(xl, hl, ll, n);
    lowSplit.r.ProcessMCmp(xr, hr, lr, n);
    // Band k's signal is in (a, b); band 0 replaces the sum, the others add to it. The pages are named
    // again for the lambda: not every compiler lets one capture a structured binding.
    const auto band = [&, g = g, xl = xl, xr = xr](size_t k, float* a, float* b) {
        detectors[k].ProcessMCmp(a, b, g, n);
        curves[k].ProcessMsat(g, g, n);
        float smallest = 1.0f;
        for (int32_t i = 0; i < n; ++i) {
            smallest = std::min(smallest, g[i]);
        }
        smallestGain[k] = smallest;
        hlib_buf_MulRep(a, g, a, n);
        hlib_buf_MulRep(b, g, b, n);
        if (k == 0) {
            bandL[k].ProcessMulRep(a, xl, n);
            bandR[k].ProcessMulRep(b, xr, n);
        } else {
            bandL[k].ProcessMulAdd(a, xl, n);
            bandR[k].ProcessMulAdd(b, xr, n);
        }
    };
    band(0, ll, lr);
    highSplit.l.ProcessMCmp(hl, hl, ll, n);
    highSplit.r.ProcessMCmp(hr, hr, lr, n);
    band(1, ll, lr);
    band(2, hl, hr);
    hlib_buf_MstRep(xl, xl, n);
    hlib_buf_MstRep(xr, xr, n);
    hlib_buf_LmtRep(xl, s_fOVmin, s_fOVmax, xl, n);
    hlib_buf_LmtRep(xr, s_fOVmin, s_fOVmax, xr, n);
    wetL.ProcessMulAdd(xl, out[0], n);
    wetR.ProcessMulAdd(xr, out[1], n);
    peakL = LargestMagnitude(out[0], n);
    peakR = LargestMagnitude(out[1], n);
    return 0;
}

}  // namespace heff::dmi::up::sef
