#include "up_sef_u5m_dpha.h"

#include "up_sef_u5m_section_words.h"

#include <algorithm>

namespace heff::dmi::up::sef {
namespace {

constexpr float kNrm16 = 1.0f / 32768.0f;

}  // namespace

McdU5mDPha::McdU5mDPha(float* scratchArea, float* /*delay*/, uint32_t /*delayFloats*/, float* /*table*/)
    : McdBase(scratchArea), front(kSlots) {
    // The mapping's gain term and floor: direction 0 gives 1 - t, direction 1 gives 0.99704 t.
    front.envelope.SetOutC(1.0f);
    front.envelope.SetOutL(-1.0f);
}

void McdU5mDPha::Reset() {
    front.Reset();
    chains.Reset();
}

void McdU5mDPha::SetSampleRate(float rate) {
    front.SetSampleRate(rate);
}

void McdU5mDPha::SetCoef(short word, uint16_t slot) {
    if (front.SetCoef(word, slot)) {
        return;
    }
    const float v = static_cast<float>(word) * kNrm16;
    // Tap k reads state 10 - k; the chains' tap k + 1 reads state 11 - (k + 1).
    if (slot >= 43 && slot <= 51) {
        chains.tapA[51 - slot + 1] = 2.0f * v;
    } else if (slot >= 55 && slot <= 63) {
        chains.tapB[63 - slot + 1] = 2.0f * v;
    } else if (slot == 72) {
        chains.route[0] = v;
    } else if (slot == 84) {
        chains.route[2] = v;
    }
    // 20, 24, 29, 33, 35, 36, 42, 52, 53, 73 to 83 and 85 up carry nothing here
}

int McdU5mDPha::ProcessPage(float** in, float** out, int frames) {
    if (frames <= 0) {
        return 1;
    }
    frames = std::min(frames, SEF_PAGE);
    const auto p = WorkPages<4>(scratch);
    front.Front(in, out, p[0], p[1], p[2], p[3], frames);
    ProcessPagePhaser(frames);
    front.Wet(p[0], p[1], out, frames);
    return 1;
}

void McdU5mDPha::ProcessPagePhaser(int frames) {
    // Both chains take the one control page; chain B's states 1, 8 and 10 are not wanted here.
    const auto p = WorkPages<7>(scratch);
    chains.Process(p[0], p[1], p[2], p[2], p[4], p[5], p[6], frames);
}

}  // namespace heff::dmi::up::sef
