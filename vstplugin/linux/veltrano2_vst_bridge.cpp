/*
 * Adapts the two VST 3 processors and their controllers to the shared process routine and the
 * bridge objects. The factories hand out the create functions; a processor's constructor makes its
 * bridge, initialize adds the buses, and process wraps the host's data in a ProcessDataSource for
 * processBlock. The bypass value travels as one double from the processor's getState to its
 * setState and to the controller's setComponentState. Latency reports and the sample rate go
 * straight to the bridge when there is one.
 */
#include "veltrano2_vst_bridge.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#ifndef VELTRANO_VST3_FACTORY_URL
#define VELTRANO_VST3_FACTORY_URL ""
#endif

namespace VELTRANO {
namespace {

// Largest speaker counts accepted for the first output arrangement, for the effect and the
// instrument; checkArrangements applies them.
constexpr int32_t kEffectMaxOutSpeakers = 16;
constexpr int32_t kInstrumentMaxOutSpeakers = 14;

// The position in this table is the output's number in addBridgeBuses, whose loop ends at 10, the
// number of names here. Keep the two in step.
const char* const kOutputNames[] = {
    "Veltrano Main Out",    "Veltrano Monitor Out",     "Veltrano Member1 Out", "Veltrano Member2 Out",
    "Veltrano Member3 Out", "Veltrano Member4 Out",     "Veltrano Member5 Out", "Veltrano Member6 Out",
    "Veltrano Member7 Out", "Veltrano RoomConnect Out",
};

/** The view of a block's process data the shared routine reads. */
class ProcessDataSource final : public BridgeBlockSource {
public:
    // Keeps a reference, not a copy, so the source must not outlive the host's process call.
    explicit ProcessDataSource(const vst3::ProcessData& data) : m_data(data) {}

    int32_t frames() const override { return m_data.numSamples; }
    int32_t busCount(bool output) const override { return output ? m_data.numOutputs : m_data.numInputs; }
    int32_t channelCount(bool output, int32_t bus) const override {
        const vst3::AudioBusBuffers* b = buses(output, bus);
        // VST 3 keeps the 32-bit and 64-bit buffer pointers in a union, so this one null test
        // serves both sample sizes.
        return b != nullptr && b->channelBuffers32 != nullptr ? b->numChannels : 0;
    }
    void* channel(bool output, int32_t bus, int32_t index) const override {
        const vst3::AudioBusBuffers* b = buses(output, bus);
        // A channel outside the bus gives null, which the shared routine takes as missing: asking
        // for index 2 on a stereo bus ends here.
        if (b == nullptr || b->channelBuffers32 == nullptr || index < 0 || index >= b->numChannels) {
            return nullptr;
        }
        return m_data.symbolicSampleSize == vst3::kSample64 ? static_cast<void*>(b->channelBuffers64[index])
                                                            : static_cast<void*>(b->channelBuffers32[index]);
    }
    int32_t parameterQueueCount() const override {
        // A block without parameter changes counts as zero queues. lastPoint() uses the pointer
        // unchecked, so it must be called only for queues below this count.
        return m_data.inputParameterChanges != nullptr ? m_data.inputParameterChanges->getParameterCount()
                                                       : 0;
    }
    bool lastPoint(int32_t queue, uint32_t* id, double* value) const override {
        vst3::IParamValueQueue* q = m_data.inputParameterChanges->getParameterData(queue);
        if (q == nullptr) {
            return false;
        }
        const int32_t points = q->getPointCount();
        int32_t offset = 0;
        // Points are in time order, so the last holds the value at the block's end: with three
        // points, index 2 is read. Its sample offset is dropped, so the change is not placed
        // within the block.
        if (points <= 0 || q->getPoint(points - 1, offset, *value) != vst3::kResultOk) {
            return false;
        }
        *id = q->getParameterId();
        return true;
    }

private:
    // Checks the bus number against the host's count, so the callers above get null for a missing
    // list or bus instead of reading past the array.
    const vst3::AudioBusBuffers* buses(bool output, int32_t bus) const {
        const vst3::AudioBusBuffers* list = output ? m_data.outputs : m_data.inputs;
        return list != nullptr && bus >= 0 && bus < busCount(output) ? &list[bus] : nullptr;
    }

    const vst3::ProcessData& m_data;
};

/** Tests and side-by-side runs give the bundle a prefix on the shared-memory names, as the application. */
void takeNamePrefix() {
    // A static initialiser runs once even when several threads create plug-ins together, so the
    // variable is read only at the first bridge. Both makers call this before creating theirs, so
    // the prefix is set by then.
    static const bool taken = [] {
        if (const char* prefix = std::getenv("VELTRANO_SHM_PREFIX"); prefix != nullptr) {
            smem_SetNamePrefix(prefix);
        }
        return true;
    }();
    (void)taken;
}

// The deleter casts back to the type it deletes, so destruction does not depend on the base
// class's destructor. If creation gives null, the deleter's delete does nothing, and the processor
// runs with a null bridge, which its methods test for.
std::shared_ptr<QlVstBridgeBase> makeEffectBridge() {
    takeNamePrefix();
    return std::shared_ptr<QlVstBridgeBase>(createEffectInstance(nullptr),
                                            [](QlVstBridgeBase* b) { delete static_cast<QlVstBridge*>(b); });
}

// Same ownership as the effect's bridge, but the deleter must name the multi-output type.
std::shared_ptr<QlVstBridgeBase> makeInstrumentBridge() {
    takeNamePrefix();
    return std::shared_ptr<QlVstBridgeBase>(createMultioutInstance(nullptr), [](QlVstBridgeBase* b) {
        delete static_cast<QlVstBridgeMultiout*>(b);
    });
}

}  // namespace

BridgeProcessorBase::BridgeProcessorBase(const vst3::Uid& controller, std::shared_ptr<QlVstBridgeBase> bridge)
    : vst3::AudioEffect(controller), m_bridge(std::move(bridge)) {}

vst3::tresult BridgeProcessorBase::setupProcessing(vst3::ProcessSetup& setup) {
    // The bounds also reject NaN and keep the integer cast in range. The cast drops fractions, so
    // 44100.5 reaches the bridge as 44100. The base class gets the setup either way.
    if (m_bridge != nullptr && setup.sampleRate > 0 && setup.sampleRate < 1e7) {
        m_bridge->setSampleRate(static_cast<double>(static_cast<int64_t>(setup.sampleRate)));
    }
    return vst3::AudioEffect::setupProcessing(setup);
}

vst3::tresult BridgeProcessorBase::canProcessSampleSize(int32_t symbolic_sample_size) {
    return symbolic_sample_size == vst3::kSample32 || symbolic_sample_size == vst3::kSample64
               ? vst3::kResultTrue
               : vst3::kResultFalse;
}

uint32_t BridgeProcessorBase::getLatencySamples() {
    // The bridge adds one block, so after a block of 512 samples this reports 512; before the
    // first block it is 0.
    return static_cast<uint32_t>(m_common.lastBlockSize());
}

vst3::tresult BridgeProcessorBase::setState(vst3::IBStream* state) {
    double value = 0.0;
    // A state that cannot be read leaves the current bypass as it was.
    if (!vst3::readLittleDouble(state, &value)) {
        return vst3::kResultFalse;
    }
    m_common.setBypass(value);
    return vst3::kResultOk;
}

vst3::tresult BridgeProcessorBase::getState(vst3::IBStream* state) {
    // Must stay in the format that setState() and the controller's setComponentState() read.
    return vst3::writeLittleDouble(state, m_common.bypass()) ? vst3::kResultOk : vst3::kResultFalse;
}

vst3::tresult BridgeProcessorBase::process(vst3::ProcessData& data) {
    // Our own counted reference for the call: the bridge outlives this block whatever the other
    // threads release meanwhile.
    const std::shared_ptr<QlVstBridgeBase> held = m_bridge;
    // The source picks the buffer type from the block's own sample size, while the flag passed
    // below comes from sampleSize(); the two must agree.
    const ProcessDataSource source(data);
    return m_common.processBlock(source, held.get(), sampleSize() == vst3::kSample64);
}

// Answers yes or no without changing a bus. Hosts may name fewer buses than exist, but not more.
// Only the first input and first output are examined, so the limits say nothing about later buses.
vst3::tresult BridgeProcessorBase::checkArrangements(vst3::SpeakerArrangement* inputs, int32_t num_ins,
                                                     vst3::SpeakerArrangement* outputs, int32_t num_outs,
                                                     int32_t max_out_speakers) {
    if (num_ins < 0 || num_outs < 0 || num_ins > getBusCount(vst3::kAudio, vst3::kInput) ||
        num_outs > getBusCount(vst3::kAudio, vst3::kOutput) || (num_ins > 0 && inputs == nullptr) ||
        (num_outs > 0 && outputs == nullptr)) {
        return vst3::kResultFalse;
    }
    // The first input must be mono or stereo; an empty one is refused, whereas an empty first
    // output passes below.
    if (num_ins > 0 && (inputs[0] == vst3::kArrEmpty || vst3::speakerCount(inputs[0]) > 2)) {
        return vst3::kResultFalse;
    }
    if (num_outs == 0) {
        return vst3::kResultTrue;
    }
    // With the effect's limit of 16, a first output of 16 speakers passes and one of 18 is
    // refused; the instrument's limit is 14.
    if (outputs[0] != vst3::kArrEmpty && vst3::speakerCount(outputs[0]) > max_out_speakers) {
        return vst3::kResultFalse;
    }
    // Outputs without an input arrangement: there is none to read, so none that could be accepted.
    if (num_ins == 0) {
        return vst3::kResultFalse;
    }
    return vst3::kResultTrue;
}

void BridgeProcessorBase::addBridgeBuses(int32_t first_output) {
    audioInputs().add("Veltrano In", vst3::kArrStereo, vst3::kMain, vst3::BusInfo::kDefaultActive);
    // Starting at 0 gives ten outputs, starting at 1 gives nine with the monitor first. Bus
    // indexes count from 0 in both cases, so the monitor is bus 1 on the effect and bus 0 on the
    // instrument.
    for (int32_t i = first_output; i < 10; ++i) {
        audioOutputs().add(kOutputNames[i], vst3::kArrStereo, vst3::kMain, vst3::BusInfo::kDefaultActive);
    }
}

veltrano2_vst_bridgeProcessor::veltrano2_vst_bridgeProcessor()
    : BridgeProcessorBase(kEffectControllerUid, makeEffectBridge()) {}

vst3::FUnknown* veltrano2_vst_bridgeProcessor::create() {
    auto* made = new (std::nothrow) veltrano2_vst_bridgeProcessor();
    // The cast picks one interface base, as the object can be seen as FUnknown through more than
    // one. A failed allocation gives null.
    return made != nullptr ? static_cast<vst3::IComponent*>(made) : nullptr;
}

vst3::tresult veltrano2_vst_bridgeProcessor::initialize(vst3::FUnknown* context) {
    const vst3::tresult result = vst3::AudioEffect::initialize(context);
    if (result == vst3::kResultOk) {
        // Empties the bus lists first, so the main output is bus 0 and initialising again does not
        // append a second set.
        removeAudioBusses();
        addBridgeBuses(0);
    }
    return result;
}

vst3::tresult veltrano2_vst_bridgeProcessor::setBusArrangements(vst3::SpeakerArrangement* inputs,
                                                                int32_t num_ins,
                                                                vst3::SpeakerArrangement* outputs,
                                                                int32_t num_outs) {
    return checkArrangements(inputs, num_ins, outputs, num_outs, kEffectMaxOutSpeakers);
}

vst3::tresult veltrano2_vst_bridgeProcessor::setAudioPresentationLatencySamples(vst3::BusDirection dir,
                                                                                int32_t bus_index,
                                                                                uint32_t latency_samples) {
    // Reports for other buses are accepted but have no effect.
    if (bus_index != 0) {
        return vst3::kResultOk;
    }
    // Limits the value before the signed conversion: 3,000,000,000 becomes 2,147,483,647 instead
    // of a negative number.
    const int32_t samples =
        latency_samples > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(latency_samples);
    (dir == vst3::kOutput ? m_output_latency : m_input_latency).store(samples, std::memory_order_relaxed);
    if (bridge() != nullptr) {
        // The host reports one direction at a time but the bridge takes both, so the other comes
        // from its stored value. Output 256 followed by input 128 sends (0, 256) and then (128,
        // 256).
        bridge()->setLatencySamples(m_input_latency.load(std::memory_order_relaxed),
                                    m_output_latency.load(std::memory_order_relaxed));
    }
    return vst3::kResultOk;
}

void* veltrano2_vst_bridgeProcessor::extraInterface(const vst3::TUID iid) {
    // The cast must come before the conversion to void*: it moves the pointer to the latency
    // interface's part of the object, where the caller expects its method table.
    return vst3::kIAudioPresentationLatencyIid.equals(iid)
               ? static_cast<vst3::IAudioPresentationLatency*>(this)
               : nullptr;
}

veltrano2_vst_bridge_sub_multioutProcessor::veltrano2_vst_bridge_sub_multioutProcessor()
    : BridgeProcessorBase(kInstrumentControllerUid, makeInstrumentBridge()) {}

vst3::FUnknown* veltrano2_vst_bridge_sub_multioutProcessor::create() {
    auto* made = new (std::nothrow) veltrano2_vst_bridge_sub_multioutProcessor();
    return made != nullptr ? static_cast<vst3::IComponent*>(made) : nullptr;
}

vst3::tresult veltrano2_vst_bridge_sub_multioutProcessor::initialize(vst3::FUnknown* context) {
    const vst3::tresult result = vst3::AudioEffect::initialize(context);
    if (result == vst3::kResultOk) {
        // Starts at name 1, leaving out the main output.
        addBridgeBuses(1);
    }
    return result;
}

vst3::tresult veltrano2_vst_bridge_sub_multioutProcessor::setBusArrangements(
    vst3::SpeakerArrangement* inputs, int32_t num_ins, vst3::SpeakerArrangement* outputs, int32_t num_outs) {
    return checkArrangements(inputs, num_ins, outputs, num_outs, kInstrumentMaxOutSpeakers);
}

vst3::tresult BridgeController::initialize(vst3::FUnknown* context) {
    const vst3::tresult result = vst3::EditControllerEx1::initialize(context);
    if (result == vst3::kResultOk) {
        // One step makes this an on/off switch, off by default. The id must be the one the process
        // routine looks for in the parameter queues.
        addParameter("bypass", "...", 1, 0.0, vst3::ParameterInfo::kIsBypass, kBypassParamId);
    }
    return result;
}

vst3::tresult BridgeController::setComponentState(vst3::IBStream* state) {
    double value = 0.0;
    if (!vst3::readLittleDouble(state, &value)) {
        return vst3::kResultFalse;
    }
    // Shows the processor's saved bypass on the controller's parameter, converted from plain to
    // normalised form. The parameter must exist, so initialize has to come first.
    return setParamNormalized(kBypassParamId, plainParamToNormalized(kBypassParamId, value));
}

// The controller has nothing of its own to save, since bypass lives in the component state; this
// and getState() succeed without touching the stream.
vst3::tresult BridgeController::setState(vst3::IBStream*) {
    return vst3::kResultOk;
}

vst3::tresult BridgeController::getState(vst3::IBStream*) {
    return vst3::kResultOk;
}

vst3::FUnknown* veltrano2_vst_bridgeController::create() {
    auto* made = new (std::nothrow) veltrano2_vst_bridgeController();
    return made != nullptr ? static_cast<vst3::IEditController*>(made) : nullptr;
}

vst3::FUnknown* veltrano2_vst_bridge_sub_multioutController::create() {
    auto* made = new (std::nothrow) veltrano2_vst_bridge_sub_multioutController();
    return made != nullptr ? static_cast<vst3::IEditController*>(made) : nullptr;
}

namespace {

vst3::PFactoryInfo factoryInfo() {
    vst3::PFactoryInfo info{};
    // snprintf cuts text that is too long for the field and still ends it with a null.
    std::snprintf(info.vendor, sizeof info.vendor, "%s", "Holzva Corporation");
    std::snprintf(info.url, sizeof info.url, "%s", VELTRANO_VST3_FACTORY_URL);
    info.flags = vst3::PFactoryInfo::kUnicode;
    return info;
}

constexpr const char* kVersion = "1.1.2.0";
constexpr const char* kSdkVersion = "VST 3.7.10";
constexpr const char* kProcessorCategory = "Audio Module Class";
constexpr const char* kControllerCategory = "Component Controller Class";

// The controller's id here must match the one the processor's constructor passes to its base,
// since hosts use that to find the controller.
const vst3::FactoryClass kEffectClasses[] = {
    {kEffectProcessorUid, kProcessorCategory, "veltrano_vst_bridge2", 1, "Fx|OnlyRT",
     &veltrano2_vst_bridgeProcessor::create},
    {kEffectControllerUid, kControllerCategory, "veltrano_vst_bridge2Controller", 0, "",
     &veltrano2_vst_bridgeController::create},
};
// The instrument's pair, with ids of its own so that both plug-ins can be installed side by side.
const vst3::FactoryClass kInstrumentClasses[] = {
    {kInstrumentProcessorUid, kProcessorCategory, "veltrano_vst_bridge_sub_multiout2", 1, "Instrument|OnlyRT",
     &veltrano2_vst_bridge_sub_multioutProcessor::create},
    {kInstrumentControllerUid, kControllerCategory, "veltrano_vst_bridge_sub_multiout2Controller", 0, "",
     &veltrano2_vst_bridge_sub_multioutController::create},
};

}  // namespace

vst3::IPluginFactory* effectFactory() {
    // The 2 is the number of rows in the class table and must follow it when a class is added. The
    // static is built on the first call, and later calls return the same object.
    static vst3::PluginFactory factory(factoryInfo(), kEffectClasses, 2, kVersion, kSdkVersion);
    return &factory;
}

vst3::IPluginFactory* instrumentFactory() {
    static vst3::PluginFactory factory(factoryInfo(), kInstrumentClasses, 2, kVersion, kSdkVersion);
    return &factory;
}

}  // namespace VELTRANO
