/*
 * Delays each channel by an amount that follows a control page, with filtered feedback. SetCoef
 * offers every word to the front first and keeps the remaining ones for the delay. ProcessPage has
 * the front fill the signal and control pages, splits the control into whole frames and fractions,
 * runs the delay in place and returns the result to the front for the wet mix. Both channels share
 * one memory and one write position, and only their address offsets keep them apart.
 */
#include "up_sef_u5m_dflg.h"

#include "up_sef_u5m_delay_read.h"
#include "up_sef_u5m_section_words.h"

#include <sef_saturation.h>

#include <algorithm>

namespace heff::dmi::up::sef {
namespace {

constexpr float kNrm16 = 1.0f / 32768.0f;

float Clip(float v) {
    return std::min(std::max(v, s_fOVmin), s_fOVmax);
}

}  // namespace

// The mask replaces a modulo, which works for power-of-two sizes: 4096 floats give the mask 4095.
McdU5mDFlg::McdU5mDFlg(float* scratchArea, float* delay, uint32_t delayFloats, float* /*table*/)
    : McdBase(scratchArea), memory(delay), mask(delayFloats == 0 ? 0u : delayFloats - 1u), front(kSlots) {}

void McdU5mDFlg::Reset() {
    position = 0;
    std::fill(std::begin(y1), std::end(y1), 0.0f);
    std::fill(std::begin(y2), std::end(y2), 0.0f);
    front.Reset();
}

void McdU5mDFlg::SetSampleRate(float rate) {
    front.SetSampleRate(rate);
}

void McdU5mDFlg::SetCoef(short word, uint16_t slot) {
    if (front.SetCoef(word, slot)) {
        return;
    }
    const float v = static_cast<float>(word) * kNrm16;
    switch (slot) {
        case 52:
        case 58:
            tapY2[slot == 52 ? 0 : 1] = v;
            break;
        case 53:
        case 59:
            tapY1[slot == 53 ? 0 : 1] = v;
            break;
        case 54:
        case 60:
            feedback[slot == 54 ? 0 : 1] = v;
            break;
        case 64:
        case 76:
            // At a control of 1.0, a depth word of 112 gives 112 / 32768 * 32768 = 112 extra
            // frames in SplitDelay.
            depth[slot == 64 ? 0 : 1] = v;
            break;
        default:
            break;  // 39, 43 to 51, 55 to 57, 61, 62, 65 to 75, 77 to 87 and 96 up carry nothing here
    }
}

void McdU5mDFlg::SetAdrs(uint32_t address, uint16_t slot) {
    switch (slot) {
        case 54:
        case 60:
            write[slot == 54 ? 0 : 1] = address;
            break;
        case 66:
        case 78:
            read[slot == 66 ? 0 : 1] = address;
            break;
        case 69:
        case 81:
            // With the same address in slots 66 and 69, the second read lies one frame further
            // back than the first, as the interpolation needs.
            readNext[slot == 69 ? 0 : 1] = address + 1;
            break;
        default:
            break;
    }
}

int McdU5mDFlg::ProcessPage(float** in, float** out, int frames) {
    if (frames <= 0) {
        return 1;
    }
    frames = std::min(frames, SEF_PAGE);
    const auto p = WorkPages<6>(scratch);
    float* const l = p[0];
    float* const r = p[1];
    float* const cl = p[2];
    float* const cr = p[3];
    float* const fl = p[4];
    float* const fr = p[5];
    front.Front(in, out, l, r, cl, cr, frames);
    // Each side's extra delay in frames: its integer part and its fraction.
    for (int i = 0; i < frames; ++i) {
        // Copied because the left split overwrites cl[i], while the right side still needs the
        // control.
        const float control = cl[i];
        SplitDelay(control * depth[0], cl[i], fl[i]);
        SplitDelay(control * depth[1], cr[i], fr[i]);
    }
    ProcessPageDelay(l, r, cl, cr, fl, fr, frames);
    front.Wet(l, r, out, frames);
    return 1;
}

void McdU5mDFlg::ProcessPageDelay(float* l, float* r, const float* il, const float* ir, const float* fl,
                                  const float* fr, int frames) {
    // Without memory the pages stay as the front left them, so the wet mix gets the undelayed
    // signal.
    if (memory == nullptr) {
        return;
    }
    float* const io[2] = {l, r};
    const float* const whole[2] = {il, ir};
    const float* const part[2] = {fl, fr};
    uint32_t w = position;
    for (int i = 0; i < frames; ++i) {
        // Both lines are written before either is read, so a read offset equal to the write
        // offset, with no extra delay, returns the sample just written.
        for (int c = 0; c < 2; ++c) {
            const float x = Clip(io[c][i] + feedback[c] * (tapY1[c] * y1[c] + tapY2[c] * y2[c]));
            memory[(w + write[c]) & mask] = x;
        }
        for (int c = 0; c < 2; ++c) {
            const float y = ReadDelay(memory, mask, w, whole[c][i], part[c][i], read[c], readNext[c]);
            y2[c] = y1[c];
            y1[c] = y;
            io[c][i] = y;
        }
        // Stepping down puts older samples at higher addresses, which is why a larger whole part
        // means more delay. From 0 the position wraps to the mask.
        w = (w - 1u) & mask;
    }
    position = w;
}

}  // namespace heff::dmi::up::sef
