#pragma once

// The two VST3 plug-ins of the bridge for Linux workstations: the effect, inserted on a track, sends the
// track's stereo signal to the application and returns its mixes on ten stereo buses; the instrument
// brings the monitor mix, the seven member outputs and the room connection in on nine. Each processor
// drives one bridge object made when the workstation creates it; both share one process routine. The
// controllers hold the one "bypass" parameter; the component state is that value as one little-endian
// double.

#include <vst3_helpers.h>
#include <QlVstBridge.h>
#include <QlVstBridgeMultiout.h>
#include <veltrano2_vst_bridge_common.h>

#include <atomic>
#include <memory>

namespace VELTRANO {

namespace vst3 = veltrano::vst3;

inline constexpr vst3::Uid kEffectProcessorUid =
    vst3::Uid::fromWords(0x8FBE44BA, 0xCDA05EF2, 0xA82E309E, 0x6C25F31B);
inline constexpr vst3::Uid kEffectControllerUid =
    vst3::Uid::fromWords(0xA108A855, 0xD1C050B4, 0x9BF02ECC, 0x4AED9A3B);
inline constexpr vst3::Uid kInstrumentProcessorUid =
    vst3::Uid::fromWords(0x39B213E1, 0x5DF95501, 0x87B5939D, 0xBE6553B7);
inline constexpr vst3::Uid kInstrumentControllerUid =
    vst3::Uid::fromWords(0xBD69D496, 0xCBFF54BF, 0x95A51597, 0x3F77DD2F);

/** What both processors share: state, setup, sample sizes, latency, the process call. */
class BridgeProcessorBase : public vst3::AudioEffect {
public:
    vst3::tresult setupProcessing(vst3::ProcessSetup& setup) override;
    vst3::tresult canProcessSampleSize(int32_t symbolic_sample_size) override;
    uint32_t getLatencySamples() override;
    vst3::tresult setState(vst3::IBStream* state) override;
    vst3::tresult getState(vst3::IBStream* state) override;
    vst3::tresult process(vst3::ProcessData& data) override;

    const veltrano2_vst_bridge_common& common() const { return m_common; }

protected:
    BridgeProcessorBase(const vst3::Uid& controller, std::shared_ptr<QlVstBridgeBase> bridge);
    ~BridgeProcessorBase() override = default;
    /** Checks a host's arrangements; the buses keep their stereo arrangements. */
    vst3::tresult checkArrangements(vst3::SpeakerArrangement* inputs, int32_t num_ins,
                                    vst3::SpeakerArrangement* outputs, int32_t num_outs,
                                    int32_t max_out_speakers);
    /** Adds "Veltrano In" and the outputs from `first_output` on (0: main, 1: monitor, ...). */
    void addBridgeBuses(int32_t first_output);
    QlVstBridgeBase* bridge() const { return m_bridge.get(); }

private:
    std::shared_ptr<QlVstBridgeBase> m_bridge;
    veltrano2_vst_bridge_common m_common;
};

class veltrano2_vst_bridgeProcessor final : public BridgeProcessorBase,
                                            public vst3::IAudioPresentationLatency {
public:
    veltrano2_vst_bridgeProcessor();
    static vst3::FUnknown* create();

    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override {
        return BridgeProcessorBase::queryInterface(iid, obj);
    }
    uint32_t addRef() override { return BridgeProcessorBase::addRef(); }
    uint32_t release() override { return BridgeProcessorBase::release(); }

    vst3::tresult initialize(vst3::FUnknown* context) override;
    vst3::tresult setBusArrangements(vst3::SpeakerArrangement* inputs, int32_t num_ins,
                                     vst3::SpeakerArrangement* outputs, int32_t num_outs) override;
    /** Bus 0 only; the latencies go on to the bridge block's header. Always success. */
    vst3::tresult setAudioPresentationLatencySamples(vst3::BusDirection dir, int32_t bus_index,
                                                     uint32_t latency_samples) override;

protected:
    void* extraInterface(const vst3::TUID iid) override;

private:
    std::atomic<int32_t> m_input_latency{0};
    std::atomic<int32_t> m_output_latency{0};
};

class veltrano2_vst_bridge_sub_multioutProcessor final : public BridgeProcessorBase {
public:
    veltrano2_vst_bridge_sub_multioutProcessor();
    static vst3::FUnknown* create();

    vst3::tresult initialize(vst3::FUnknown* context) override;
    vst3::tresult setBusArrangements(vst3::SpeakerArrangement* inputs, int32_t num_ins,
                                     vst3::SpeakerArrangement* outputs, int32_t num_outs) override;
};

/** Both plug-ins' controller: the "bypass" parameter and the component state shown on it. */
class BridgeController : public vst3::EditControllerEx1 {
public:
    vst3::tresult initialize(vst3::FUnknown* context) override;
    vst3::tresult setComponentState(vst3::IBStream* state) override;
    vst3::tresult setState(vst3::IBStream* state) override;
    vst3::tresult getState(vst3::IBStream* state) override;
};

class veltrano2_vst_bridgeController final : public BridgeController {
public:
    static vst3::FUnknown* create();
};
class veltrano2_vst_bridge_sub_multioutController final : public BridgeController {
public:
    static vst3::FUnknown* create();
};

/** A bundle's factory: the effect's or the instrument's class table. Made once, kept for the bundle's
 *  life. */
vst3::IPluginFactory* effectFactory();
vst3::IPluginFactory* instrumentFactory();

}  // namespace VELTRANO
