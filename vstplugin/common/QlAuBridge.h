#pragma once
// QlAuBridge: the bridge as an effect unit over the unit base, driving one QlVstBridge. In a workstation
// it bridges the track like the VST3 effect, under the normal block names, and starts the application
// when it is initialised. Inside the application's own audio graph parameter 200 switches it to
// internal mode first (its own block names, no launch), so the application's audio takes the same
// shared-memory path whichever host it comes from. No entry, factory or registration: Linux has no
// unit host, and the application's internal path there is its JACK driver.
//
// Threads: the host's render thread calls Render; Initialize, Cleanup, SetParameter and format changes
// come from its other threads, never during a render.

#include "QlVstBridge.h"

#include <au_effect_base.h>

#include <cstdint>
#include <memory>
#include <vector>

/** Test seams given at construction (production passes the default). */
struct QlAuBridgeSeams {
    /** Makes the bridge object; null stands for a refused allocation. */
    QlVstBridge* (*make_bridge)(bool internal, const QlVstBridgeSeams& seams) = nullptr;
    QlVstBridgeSeams bridge;
};

class QlAuBridge final : public au::EffectBase {
public:
    static constexpr uint32_t kMaxFrames = 8192;
    static constexpr uint32_t kLaunchParameter = 200;
    static constexpr uint32_t kInputLatencyParameter = 201;
    static constexpr uint32_t kOutputLatencyParameter = 202;

    explicit QlAuBridge(const QlAuBridgeSeams& seams = QlAuBridgeSeams{});
    ~QlAuBridge() override;

    /** 0x10102. */
    au::OSStatus Version() override;
    /** Makes the bridge object afresh (the earlier one destroyed), gives it the rate, launches the
     *  application when the launch flag is set and counts it launched either way. kErrFailedInitialization
     *  when the bridge object cannot be made. */
    au::OSStatus Initialize() override;
    /** The bridge object stays. */
    void Cleanup() override;
    /** Takes the new rate (whole Hz) for the unit and the bridge object. */
    au::OSStatus ChangeStreamFormat(au::Scope scope, uint32_t element, const au::StreamFormat& old_format,
                                    const au::StreamFormat& new_format) override;
    /** 2/2, 3/2, 3/3, 2/20, 3/20. */
    uint32_t SupportedNumChannels(const au::ChannelInfo** infos) override;
    /** 200: launch flag (value not 0) and internal mode, before Initialize; 201 and 202: the bridge
     *  object's input and output latency in samples, while it exists. Others: the base. */
    au::OSStatus SetParameter(uint32_t id, au::Scope scope, uint32_t element, float value,
                              uint32_t offset_frames) override;
    /** Bridges one slice; a third input is mixed at half level into both sides. Always kNoErr. */
    au::OSStatus ProcessBufferLists(uint32_t& flags, const au::BufferList& input, au::BufferList& output,
                                    uint32_t frames) override;

    QlVstBridge* bridge() const { return m_bridge.get(); }
    bool launchFlag() const { return m_launch; }
    bool internalMode() const { return m_internal; }
    uint32_t sampleRate() const { return m_rate; }
    int16_t inputChannels() const { return m_in_channels; }
    int16_t outputChannels() const { return m_out_channels; }

private:
    QlAuBridgeSeams m_seams;
    std::unique_ptr<QlVstBridge> m_bridge;
    int16_t m_in_channels = 0;
    int16_t m_out_channels = 0;
    bool m_launch = true;
    bool m_internal = false;
    uint32_t m_rate = 44100;
    int32_t m_input_latency = 0;
    int32_t m_output_latency = 0;
    // Made at construction so that a render never allocates: the inputs the bridge reads and the
    // place for outputs the host gave no buffer for.
    std::vector<float> m_input_scratch;
    std::vector<float> m_output_scratch;
};
