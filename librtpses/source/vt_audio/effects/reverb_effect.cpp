/*
 * Converts blocks of doubles to float, runs them through the core in chunks and writes the result
 * back in place. The amount picks the path in do_process: above 0 the audio goes through the core,
 * at 0 the block is left alone and the remaining drain is worked off. Control calls and processing
 * share this state under one lock.
 */
#include "reverb_effect.h"

#include <heff_dmi.h>

#include <algorithm>
#include <mutex>

namespace {

constexpr short kTypeMsb = 1;
constexpr short kTypeLsb = 0;
constexpr int kAmountParameter = 9;
// Equal to the initial value of rate, so the core and the drain length agree from the start.
constexpr float kInitialRate = 44100.0f;
// The core clamps a user parameter to its own range: this stores the parameter's maximum.
constexpr short kAboveAnyMaximum = 0x7FFF;

}  // namespace

ReverbEffect::ReverbEffect() : ReverbEffect(std::unique_ptr<heff::dmi::CCore>(heff_dmi_CreateVar())) {}

// The input buffers can start uninitialised because each chunk writes the part that Process is
// told to read.
ReverbEffect::ReverbEffect(std::unique_ptr<heff::dmi::CCore> effect_core)
    : core(std::move(effect_core)),
      m_in_left(std::make_unique_for_overwrite<float[]>(kBufferSamples)),
      m_in_right(std::make_unique_for_overwrite<float[]>(kBufferSamples)),
      m_out_left(std::make_unique<float[]>(kBufferSamples)),
      m_out_right(std::make_unique<float[]>(kBufferSamples)) {
    if (!core) {
        return;
    }
    // Results are not checked: a refused setting leaves the core as it was and it keeps running.
    core->SetDmiParameter(heff::dmi::HEFF_DMI_ID_TYPE_MSB, 0, kTypeMsb);
    core->SetDmiParameter(heff::dmi::HEFF_DMI_ID_TYPE_LSB, 0, kTypeLsb);
    core->SetSampleRate(kInitialRate);
    // Not heard at this setting: amount starts at 0, and the first non-zero set_amount replaces
    // the value before do_process feeds audio to the core.
    core->SetDmiParameter(heff::dmi::HEFF_DMI_ID_USER_PARAM, kAmountParameter, kAboveAnyMaximum);
}

ReverbEffect::~ReverbEffect() {
    if (core) {
        core->Reset();
    }
}

void ReverbEffect::set_amount(unsigned int value) {
    // Clamped before the cast: 300 becomes 127, where casting first would give 44.
    const auto next = static_cast<uint8_t>(std::min<unsigned int>(value, kMaxAmount));
    std::lock_guard<VTAudio::GraphLock> guard(m_mutex);
    // A repeated 0 must stop here, or the assignment below would cancel a drain still under way.
    if (next == amount) {
        return;
    }
    if (core) {
        core->SetDmiParameter(heff::dmi::HEFF_DMI_ID_USER_PARAM, kAmountParameter, static_cast<short>(next));
    }
    // Switched off, the core's lines would keep the tail and play it when the reverb is turned up again.
    drain_left = next == 0 && amount != 0 ? size_t{kDrainSeconds} * rate : 0;
    // Stored after the drain test, which needs the old amount: going from 64 to 0 at 48000 Hz
    // gives 4 * 48000 = 192000 frames.
    amount = next;
}

uint8_t ReverbEffect::get_amount() const {
    std::lock_guard<VTAudio::GraphLock> guard(m_mutex);
    return amount;
}

size_t ReverbEffect::drain_frames() const {
    std::lock_guard<VTAudio::GraphLock> guard(m_mutex);
    return drain_left;
}

void ReverbEffect::set_samplerate(unsigned int value) {
    std::lock_guard<VTAudio::GraphLock> guard(m_mutex);
    if (core) {
        core->SetSampleRate(static_cast<float>(value));
    }
    // A rate of 0 is not kept, since the next drain would then be 0 frames long.
    if (value >= 1) {
        rate = value;
    }
}

// The caller holds the lock and has checked that there is a core. Each call runs at most one
// block's length of silence, so 192000 frames take 400 blocks of 480.
void ReverbEffect::drain(size_t frames) {
    float* in[2] = {m_in_left.get(), m_in_right.get()};
    float* out[2] = {m_out_left.get(), m_out_right.get()};
    while (frames > 0 && drain_left > 0) {
        const size_t len = std::min({frames, drain_left, kBufferSamples});
        std::fill(in[0], in[0] + len, 0.0f);
        std::fill(in[1], in[1] + len, 0.0f);
        core->Process(in, out, static_cast<int>(len));
        frames -= len;
        drain_left -= len;
    }
}

void ReverbEffect::do_process(VTAudio::VTAudioDataEigen& data) {
    std::lock_guard<VTAudio::GraphLock> guard(m_mutex);
    VTAudio::AudioView m = data.mutable_matrix();
    const Eigen::Index ch = m.rows();
    // Returning here also pauses the drain: drain_left does not fall while the node is bypassed.
    if (!core || get_bypass() || (ch != 1 && ch != 2)) {
        return;
    }
    if (amount == 0) {
        drain(static_cast<size_t>(m.cols()));
        return;
    }
    float* in[2] = {m_in_left.get(), m_in_right.get()};
    float* out[2] = {m_out_left.get(), m_out_right.get()};
    const Eigen::Index n = m.cols();
    for (Eigen::Index first = 0; first < n; first += static_cast<Eigen::Index>(kBufferSamples)) {
        const Eigen::Index len = std::min<Eigen::Index>(n - first, static_cast<Eigen::Index>(kBufferSamples));
        for (Eigen::Index s = 0; s < len; ++s) {
            in[0][s] = static_cast<float>(m(0, first + s));
            // Mono feeds silence to the right input, and only the left output is written back.
            in[1][s] = ch == 2 ? static_cast<float>(m(1, first + s)) : 0.0f;
        }
        core->Process(in, out, static_cast<int>(len));
        for (Eigen::Index s = 0; s < len; ++s) {
            for (Eigen::Index c = 0; c < ch; ++c) {
                m(c, first + s) = static_cast<double>(out[c][s]);
            }
        }
    }
}
