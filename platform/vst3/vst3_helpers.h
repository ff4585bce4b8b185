#pragma once

// Our helpers over the VST3 declarations: AudioEffect (a component and audio processor with its bus
// lists and default answers), EditControllerEx1 (an edit controller with a parameter list), the
// little-endian double of a state stream and the factory of a bundle's class table. Counted references
// change atomically; the last release deletes the object.

#include "vst3_audio.h"

#include <array>
#include <atomic>
#include <vector>

namespace veltrano::vst3 {

/** Copies an ASCII text into a UTF-16 field of `capacity` units, NUL terminated. */
void toString128(const char* text, char16* out, size_t capacity = 128);
/** Reads or writes one little-endian 64-bit float; false on a null stream or a short transfer. */
bool readLittleDouble(IBStream* stream, double* value);
bool writeLittleDouble(IBStream* stream, double value);

/** One audio bus of a component. */
struct AudioBus {
    String128 name{};
    SpeakerArrangement arrangement = kArrStereo;
    BusType type = kMain;
    uint32_t flags = BusInfo::kDefaultActive;
    bool active = false;
};

/** A component's buses of one direction, at most kMaxBuses, kept without allocation. */
class BusList {
public:
    static constexpr int32_t kMaxBuses = 24;
    bool add(const char* name, SpeakerArrangement arrangement, BusType type, uint32_t flags);
    void clear() { m_count = 0; }
    int32_t count() const { return m_count; }
    AudioBus* at(int32_t index) { return index >= 0 && index < m_count ? &m_buses[size_t(index)] : nullptr; }

private:
    std::array<AudioBus, kMaxBuses> m_buses{};
    int32_t m_count = 0;
};

class AudioEffect : public IComponent, public IAudioProcessor {
public:
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;
    AudioEffect(AudioEffect&&) = delete;
    AudioEffect& operator=(AudioEffect&&) = delete;

    tresult queryInterface(const TUID iid, void** obj) override;
    uint32_t addRef() override;
    uint32_t release() override;

    tresult initialize(FUnknown* context) override;
    tresult terminate() override;

    tresult getControllerClassId(TUID class_id) override;
    tresult setIoMode(IoMode mode) override;
    int32_t getBusCount(MediaType type, BusDirection dir) override;
    tresult getBusInfo(MediaType type, BusDirection dir, int32_t index, BusInfo& bus) override;
    tresult getRoutingInfo(RoutingInfo& in_info, RoutingInfo& out_info) override;
    tresult activateBus(MediaType type, BusDirection dir, int32_t index, TBool state) override;
    tresult setActive(TBool state) override;
    tresult setState(IBStream* state) override;
    tresult getState(IBStream* state) override;

    tresult setBusArrangements(SpeakerArrangement* inputs, int32_t num_ins, SpeakerArrangement* outputs,
                               int32_t num_outs) override;
    tresult getBusArrangement(BusDirection dir, int32_t index, SpeakerArrangement& arrangement) override;
    tresult canProcessSampleSize(int32_t symbolic_sample_size) override;
    uint32_t getLatencySamples() override;
    tresult setupProcessing(ProcessSetup& setup) override;
    tresult setProcessing(TBool state) override;
    uint32_t getTailSamples() override;

    /** The sample size and rate of the last setup (32-bit until one came). Any thread. */
    int32_t sampleSize() const { return m_sample_size.load(std::memory_order_relaxed); }

protected:
    explicit AudioEffect(const Uid& controller);
    virtual ~AudioEffect() = default;

    /** A further interface of a subclass; null when it has none of that id. */
    virtual void* extraInterface(const TUID) { return nullptr; }

    BusList& audioInputs() { return m_inputs; }
    BusList& audioOutputs() { return m_outputs; }
    void removeAudioBusses();

private:
    BusList* list(MediaType type, BusDirection dir);

    std::atomic<uint32_t> m_refs{1};
    Uid m_controller;
    FUnknown* m_host = nullptr;
    BusList m_inputs;
    BusList m_outputs;
    std::atomic<int32_t> m_sample_size{kSample32};
};

/** One parameter of an edit controller: its description and normalized value. */
struct Parameter {
    ParameterInfo info{};
    ParamValue value = 0.0;
};

class EditControllerEx1 : public IEditController {
public:
    EditControllerEx1() = default;
    EditControllerEx1(const EditControllerEx1&) = delete;
    EditControllerEx1& operator=(const EditControllerEx1&) = delete;
    EditControllerEx1(EditControllerEx1&&) = delete;
    EditControllerEx1& operator=(EditControllerEx1&&) = delete;

    tresult queryInterface(const TUID iid, void** obj) override;
    uint32_t addRef() override;
    uint32_t release() override;
    tresult initialize(FUnknown* context) override;
    tresult terminate() override;

    tresult setComponentState(IBStream* state) override;
    tresult setState(IBStream* state) override;
    tresult getState(IBStream* state) override;
    int32_t getParameterCount() override;
    tresult getParameterInfo(int32_t index, ParameterInfo& info) override;
    tresult getParamStringByValue(ParamID id, ParamValue normalized, String128 text) override;
    tresult getParamValueByString(ParamID id, char16* text, ParamValue& normalized) override;
    /** A stepped parameter: plain = min(steps, floor(normalized × (steps + 1))); else the same value. */
    ParamValue normalizedParamToPlain(ParamID id, ParamValue normalized) override;
    /** A stepped parameter: plain / steps; else the same value. */
    ParamValue plainParamToNormalized(ParamID id, ParamValue plain) override;
    ParamValue getParamNormalized(ParamID id) override;
    /** Clamps to 0..1; kInvalidArgument for an unknown id. */
    tresult setParamNormalized(ParamID id, ParamValue value) override;
    tresult setComponentHandler(FUnknown* handler) override;
    void* createView(FIDString name) override;

protected:
    virtual ~EditControllerEx1() = default;
    /** Adds a parameter in the root unit. */
    void addParameter(const char* title, const char* units, int32_t step_count, ParamValue default_value,
                      int32_t flags, ParamID id);
    Parameter* parameter(ParamID id);

private:
    std::atomic<uint32_t> m_refs{1};
    FUnknown* m_host = nullptr;
    FUnknown* m_handler = nullptr;
    std::vector<Parameter> m_parameters;
};

/** One class of a bundle's factory. */
struct FactoryClass {
    Uid cid;
    const char* category;
    const char* name;
    uint32_t flags;
    const char* sub_categories;
    /** Makes a new object with one counted reference, as FUnknown. */
    FUnknown* (*create)();
};

/** A bundle's factory over a fixed class table; it lives for the life of the bundle. */
class PluginFactory final : public IPluginFactory2 {
public:
    PluginFactory(const PFactoryInfo& info, const FactoryClass* classes, int32_t count, const char* version,
                  const char* sdk_version);
    tresult queryInterface(const TUID iid, void** obj) override;
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }
    tresult getFactoryInfo(PFactoryInfo* info) override;
    int32_t countClasses() override { return m_count; }
    tresult getClassInfo(int32_t index, PClassInfo* info) override;
    tresult createInstance(FIDString cid, FIDString iid, void** obj) override;
    tresult getClassInfo2(int32_t index, PClassInfo2* info) override;

private:
    PFactoryInfo m_info;
    const FactoryClass* m_classes;
    int32_t m_count;
    const char* m_version;
    const char* m_sdk_version;
};

}  // namespace veltrano::vst3
