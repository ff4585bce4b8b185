#pragma once

// The process routine both workstation plug-ins share, over a format-neutral view of one host block:
// its buses and channel buffers, its sample count and its parameter changes. It follows the bypass
// parameter, keeps the last block size (the one block the bridge adds), copies the main input to the main
// output when bypassed, and hands the bridge object two input and twenty output channels, each either
// the host's buffer or a scratch area of its own, so a host that gives fewer channels reads silence and
// loses nothing outside its buffers. Nothing here allocates.

#include "QlVstBridgeBase.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace VELTRANO {

inline constexpr uint32_t kBypassParamId = 100;
inline constexpr int32_t kBridgeScratchSamples = 32768;

/** One host block as the routine reads it. Channel buffers point at float or double samples as the
 *  block's sample size says; a missing one is null. */
class BridgeBlockSource {
public:
    virtual int32_t frames() const = 0;
    virtual int32_t busCount(bool output) const = 0;
    virtual int32_t channelCount(bool output, int32_t bus) const = 0;
    virtual void* channel(bool output, int32_t bus, int32_t index) const = 0;
    virtual int32_t parameterQueueCount() const = 0;
    /** The queue's parameter and last point's value; false when it has no readable point. */
    virtual bool lastPoint(int32_t queue, uint32_t* id, double* value) const = 0;

protected:
    ~BridgeBlockSource() = default;
};

class veltrano2_vst_bridge_common {
public:
    static constexpr int32_t kInputs = 2;
    static constexpr int32_t kOutputs = 20;
    static constexpr int32_t kMaxInputBuses = 2;
    static constexpr int32_t kMaxOutputBuses = 20;

    veltrano2_vst_bridge_common();

    /** One host block through `bridge`, in 64-bit samples when `double_samples`. Always success (0):
     *  a block of unsupported shape, or longer than the scratch areas, is left untouched. Host's audio
     *  thread. */
    int32_t processBlock(const BridgeBlockSource& block, QlVstBridgeBase* bridge, bool double_samples);

    /** Bypass and previous bypass, both set from a state. Any thread. */
    void setBypass(double value);
    double bypass() const { return m_bypass.load(std::memory_order_relaxed); }
    double previousBypass() const { return m_previous_bypass.load(std::memory_order_relaxed); }
    int32_t lastBlockSize() const { return m_last_block_size.load(std::memory_order_relaxed); }

private:
    void resetTables();
    void copyBypass(const BridgeBlockSource& block, size_t bytes_per_sample);
    template <typename Sample>
    void fillTables(const BridgeBlockSource& block, Sample** inputs, Sample** outputs);

    std::atomic<int32_t> m_last_block_size{0};
    std::atomic<double> m_bypass{0.0};
    std::atomic<double> m_previous_bypass{0.0};
    std::array<double, kBridgeScratchSamples> m_in64{};
    std::array<float, kBridgeScratchSamples> m_in32{};
    std::array<double, kBridgeScratchSamples> m_out64{};
    std::array<float, kBridgeScratchSamples> m_out32{};
    std::array<double*, kInputs> m_in_table64{};
    std::array<double*, kOutputs> m_out_table64{};
    std::array<float*, kInputs> m_in_table32{};
    std::array<float*, kOutputs> m_out_table32{};
};

}  // namespace VELTRANO
