/*
 * Fixes the memory layout and call order by which a host and a plug-in exchange buses, audio
 * blocks and parameters. The host reads the buses through IComponent, settles the format with
 * IAudioProcessor::setupProcessing, then hands blocks to process as a ProcessData, whose buffers
 * and parameter queues are reached through pointers. IEditController describes parameters with
 * normalized values and text. Methods are called by virtual table slot and fields are read by byte
 * offset, so adding, removing or reordering one breaks hosts without a compile error.
 */
#pragma once

// Our own declaration of the audio part of the VST3 binary interface: the component with its buses and
// state, the audio processor with its setup, process data and bus buffers, the edit controller with its
// parameters, the parameter change queues and the presentation latency. Interfaces keep their method
// order; records keep field order and natural alignment.

#include "vst3_base.h"

namespace veltrano::vst3 {

using MediaType = int32_t;
using BusDirection = int32_t;
using BusType = int32_t;
using IoMode = int32_t;
using ParamID = uint32_t;
using ParamValue = double;
using SpeakerArrangement = uint64_t;
using Sample32 = float;
using Sample64 = double;

inline constexpr MediaType kAudio = 0;
inline constexpr MediaType kEvent = 1;
inline constexpr BusDirection kInput = 0;
inline constexpr BusDirection kOutput = 1;
inline constexpr BusType kMain = 0;
inline constexpr BusType kAux = 1;
inline constexpr int32_t kSample32 = 0;
inline constexpr int32_t kSample64 = 1;
inline constexpr int32_t kRealtime = 0;

// Each speaker is one bit, so arrangements are combined with OR: kArrStereo is 1 | 2 = 3. A
// shifted 1u reaches bit 31 at most; a higher speaker bit needs a 64-bit literal.
inline constexpr SpeakerArrangement kSpeakerL = 1u << 0;
inline constexpr SpeakerArrangement kSpeakerR = 1u << 1;
inline constexpr SpeakerArrangement kSpeakerM = 1u << 19;
inline constexpr SpeakerArrangement kArrEmpty = 0;
inline constexpr SpeakerArrangement kArrMono = kSpeakerM;
inline constexpr SpeakerArrangement kArrStereo = kSpeakerL | kSpeakerR;

/** The number of speakers of an arrangement: one per set bit. */
inline int32_t speakerCount(SpeakerArrangement arrangement) {
    // The 64-bit popcount sees the whole mask, where the plain int one would drop bits 32 and up.
    // kArrStereo gives 2, kArrMono 1, kArrEmpty 0.
    return __builtin_popcountll(arrangement);
}

struct BusInfo {
    static constexpr uint32_t kDefaultActive = 1u << 0;
    MediaType mediaType;
    BusDirection direction;
    int32_t channelCount;
    String128 name;
    BusType busType;
    uint32_t flags;
};

struct RoutingInfo {
    MediaType mediaType;
    int32_t busIndex;
    int32_t channel;
};

class IComponent : public IPluginBase {
public:
    // A TUID parameter is really a char*, so the compiler checks no length: the caller must
    // provide 16 bytes.
    virtual tresult getControllerClassId(TUID class_id) = 0;
    virtual tresult setIoMode(IoMode mode) = 0;
    virtual int32_t getBusCount(MediaType type, BusDirection dir) = 0;
    virtual tresult getBusInfo(MediaType type, BusDirection dir, int32_t index, BusInfo& bus) = 0;
    virtual tresult getRoutingInfo(RoutingInfo& in_info, RoutingInfo& out_info) = 0;
    virtual tresult activateBus(MediaType type, BusDirection dir, int32_t index, TBool state) = 0;
    virtual tresult setActive(TBool state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;

protected:
    // Protected and not virtual: an object cannot be deleted through the interface, only let go
    // with release, and no destructor entry shifts the virtual table slots.
    ~IComponent() = default;
};
inline constexpr Uid kIComponentIid = Uid::fromWords(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);

// The three int32_t fill 12 bytes and alignment pads them to 16, where sampleRate starts.
struct ProcessSetup {
    int32_t processMode;
    int32_t symbolicSampleSize;
    int32_t maxSamplesPerBlock;
    double sampleRate;
};

struct AudioBusBuffers {
    int32_t numChannels;
    // One bit per channel, channel 0 in bit 0; a set bit marks a silent channel.
    uint64_t silenceFlags;
    // Both members share one pointer; the symbolicSampleSize in force tells which to read,
    // channelBuffers32 for kSample32.
    union {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};

class IParamValueQueue : public FUnknown {
public:
    virtual ParamID getParameterId() = 0;
    virtual int32_t getPointCount() = 0;
    virtual tresult getPoint(int32_t index, int32_t& sample_offset, ParamValue& value) = 0;
    virtual tresult addPoint(int32_t sample_offset, ParamValue value, int32_t& index) = 0;

protected:
    ~IParamValueQueue() = default;
};
inline constexpr Uid kIParamValueQueueIid = Uid::fromWords(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4604B1AA);

// The index runs over the queues, not over parameter ids: the id of a queue comes from its
// getParameterId.
class IParameterChanges : public FUnknown {
public:
    virtual int32_t getParameterCount() = 0;
    virtual IParamValueQueue* getParameterData(int32_t index) = 0;
    virtual IParamValueQueue* addParameterData(const ParamID& id, int32_t& index) = 0;

protected:
    ~IParameterChanges() = default;
};
inline constexpr Uid kIParameterChangesIid = Uid::fromWords(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);

// numInputs and numOutputs count buses, the elements of the two arrays; the channel count is in
// each AudioBusBuffers.
struct ProcessData {
    int32_t processMode;
    int32_t symbolicSampleSize;
    int32_t numSamples;
    int32_t numInputs;
    int32_t numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    // A void* keeps the pointer-sized slot in the record without needing the type behind it.
    void* inputEvents;
    void* outputEvents;
    void* processContext;
};

// Derives from FUnknown apart from IComponent, so a class implementing both holds two FUnknown
// bases and its queryInterface must choose one.
class IAudioProcessor : public FUnknown {
public:
    virtual tresult setBusArrangements(SpeakerArrangement* inputs, int32_t num_ins,
                                       SpeakerArrangement* outputs, int32_t num_outs) = 0;
    virtual tresult getBusArrangement(BusDirection dir, int32_t index, SpeakerArrangement& arrangement) = 0;
    virtual tresult canProcessSampleSize(int32_t symbolic_sample_size) = 0;
    virtual uint32_t getLatencySamples() = 0;
    virtual tresult setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult setProcessing(TBool state) = 0;
    virtual tresult process(ProcessData& data) = 0;
    virtual uint32_t getTailSamples() = 0;

protected:
    ~IAudioProcessor() = default;
};
inline constexpr Uid kIAudioProcessorIid = Uid::fromWords(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);

// AudioEffect does not answer this id itself; a subclass offers it through extraInterface.
class IAudioPresentationLatency : public FUnknown {
public:
    virtual tresult setAudioPresentationLatencySamples(BusDirection dir, int32_t bus_index,
                                                       uint32_t latency_samples) = 0;

protected:
    ~IAudioPresentationLatency() = default;
};
inline constexpr Uid kIAudioPresentationLatencyIid =
    Uid::fromWords(0x309ECE78, 0xEB7D4FAE, 0x8B2225D9, 0x09FD08B6);

struct ParameterInfo {
    static constexpr int32_t kCanAutomate = 1 << 0;
    static constexpr int32_t kIsBypass = 1 << 16;
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    // With n > 0 steps the plain values are 0 to n, so n + 1 of them; EditControllerEx1 treats 0
    // as continuous.
    int32_t stepCount;
    ParamValue defaultNormalizedValue;
    int32_t unitId;
    int32_t flags;
};
inline constexpr int32_t kRootUnitId = 0;

class IEditController : public IPluginBase {
public:
    virtual tresult setComponentState(IBStream* state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;
    virtual int32_t getParameterCount() = 0;
    virtual tresult getParameterInfo(int32_t index, ParameterInfo& info) = 0;
    // The array parameter decays to a pointer; the implementation may fill all 128 units, so the
    // caller must provide them.
    virtual tresult getParamStringByValue(ParamID id, ParamValue normalized, String128 text) = 0;
    virtual tresult getParamValueByString(ParamID id, char16* text, ParamValue& normalized) = 0;
    virtual ParamValue normalizedParamToPlain(ParamID id, ParamValue normalized) = 0;
    virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plain) = 0;
    virtual ParamValue getParamNormalized(ParamID id) = 0;
    virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult setComponentHandler(FUnknown* handler) = 0;
    virtual void* createView(FIDString name) = 0;

protected:
    ~IEditController() = default;
};
inline constexpr Uid kIEditControllerIid = Uid::fromWords(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);

}  // namespace veltrano::vst3
