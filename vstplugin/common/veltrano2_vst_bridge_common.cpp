/*
 * Adapts a host block, organised in buses and channels, to the flat channel tables the bridge's
 * process calls take. processBlock picks up bypass changes, refuses layouts it cannot carry,
 * points the tables at scratch, lays the host's buffers over them and then calls the bridge. The
 * tables and scratch areas are members, so one object can process only one block at a time.
 */
#include "veltrano2_vst_bridge_common.h"

#include <algorithm>
#include <cstring>

namespace VELTRANO {

veltrano2_vst_bridge_common::veltrano2_vst_bridge_common() {
    m_in_table64[0] = m_in64.data();
    m_out_table64[0] = m_out64.data();
    m_in_table32[0] = m_in32.data();
    m_out_table32[0] = m_out32.data();
}

// Setting both values alike leaves no difference between current and previous bypass.
void veltrano2_vst_bridge_common::setBypass(double value) {
    m_bypass.store(value, std::memory_order_relaxed);
    m_previous_bypass.store(value, std::memory_order_relaxed);
}

void veltrano2_vst_bridge_common::resetTables() {
    m_in_table64.fill(m_in64.data());
    m_out_table64.fill(m_out64.data());
    m_in_table32.fill(m_in32.data());
    m_out_table32.fill(m_out32.data());
}

// Copies at most the first two channels of the first buses: 6 inputs and 2 outputs give 2. Hosts
// may process in place, so identical buffers are skipped and memmove copes with overlapping ones.
void veltrano2_vst_bridge_common::copyBypass(const BridgeBlockSource& block, size_t bytes_per_sample) {
    if (block.busCount(false) < 1 || block.busCount(true) < 1) {
        return;
    }
    const int32_t channels = std::min({block.channelCount(false, 0), block.channelCount(true, 0), 2});
    const size_t bytes = size_t(block.frames()) * bytes_per_sample;
    for (int32_t c = 0; c < channels; ++c) {
        const void* in = block.channel(false, 0, c);
        void* out = block.channel(true, 0, c);
        if (in != nullptr && out != nullptr && in != out) {
            std::memmove(out, in, bytes);
        }
    }
}

template <typename Sample>
void veltrano2_vst_bridge_common::fillTables(const BridgeBlockSource& block, Sample** inputs,
                                             Sample** outputs) {
    // Counts null channels too, which keeps later channels in position: if channel 1 of a stereo
    // first bus is null, entry 1 stays on scratch and the next bus still starts at entry 2.
    int32_t filled = 0;
    for (int32_t b = 0; b < block.busCount(false) && filled < kInputs; ++b) {
        for (int32_t c = 0; c < block.channelCount(false, b) && filled < kInputs; ++c, ++filled) {
            if (void* buffer = block.channel(false, b, c); buffer != nullptr) {
                inputs[filled] = static_cast<Sample*>(buffer);
            }
        }
    }
    filled = 0;
    for (int32_t b = 0; b < block.busCount(true) && filled < kOutputs; ++b) {
        for (int32_t c = 0; c < block.channelCount(true, b) && filled < kOutputs; ++c, ++filled) {
            if (void* buffer = block.channel(true, b, c); buffer != nullptr) {
                outputs[filled] = static_cast<Sample*>(buffer);
            }
        }
    }
}

int32_t veltrano2_vst_bridge_common::processBlock(const BridgeBlockSource& block, QlVstBridgeBase* bridge,
                                                  bool double_samples) {
    // Runs before the layout check, so a call without audio still changes bypass. Only a queue's
    // last point counts, and it applies to the whole block.
    for (int32_t q = 0; q < block.parameterQueueCount(); ++q) {
        uint32_t id = 0;
        double value = 0.0;
        if (block.lastPoint(q, &id, &value) && id == kBypassParamId) {
            m_previous_bypass.store(m_bypass.load(std::memory_order_relaxed), std::memory_order_relaxed);
            m_bypass.store(value, std::memory_order_relaxed);
        }
    }
    const int32_t ins = block.busCount(false);
    const int32_t outs = block.busCount(true);
    const int32_t frames = block.frames();
    // A block longer than the scratch areas would have the bridge write past them.
    if (ins < 1 || ins > kMaxInputBuses || outs > kMaxOutputBuses || frames > kBridgeScratchSamples) {
        return 0;
    }
    // An empty block keeps the last real size.
    if (frames > 0) {
        m_last_block_size.store(frames, std::memory_order_relaxed);
    }
    const bool bypassed = m_bypass.load(std::memory_order_relaxed) > 0.5;
    if (bypassed && frames > 0) {
        copyBypass(block, double_samples ? sizeof(double) : sizeof(float));
    }
    // Entries still hold the previous call's host pointers, which may no longer be valid. Under
    // bypass they stay on scratch, so the bridge keeps running without overwriting the audio just
    // copied.
    resetTables();
    if (!bypassed) {
        if (double_samples) {
            fillTables(block, m_in_table64.data(), m_out_table64.data());
        } else {
            fillTables(block, m_in_table32.data(), m_out_table32.data());
        }
    }
    if (bridge == nullptr) {
        return 0;
    }
    if (double_samples) {
        bridge->processDoubleReplacing(m_in_table64.data(), m_out_table64.data(), frames);
    } else {
        bridge->processReplacing(m_in_table32.data(), m_out_table32.data(), frames);
    }
    return 0;
}

}  // namespace VELTRANO
