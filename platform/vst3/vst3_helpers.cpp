/*
 * Supplies the default behaviour of a component, an edit controller and a class factory, on which
 * a plug-in's subclasses build. A host enters through PluginFactory::createInstance, which finds a
 * class by id, makes the object and asks it for the wanted interface. AudioEffect answers bus
 * questions from two fixed-size lists and leaves process to the subclass; EditControllerEx1
 * answers from a parameter list searched by id. Both delete themselves when the last reference is
 * dropped, while the factory is not counted.
 */
#include "vst3_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace veltrano::vst3 {

void toString128(const char* text, char16* out, size_t capacity) {
    if (capacity == 0) {
        return;
    }
    size_t i = 0;
    // The bound i + 1 < capacity keeps one unit for the NUL: a field of 128 takes at most 127
    // characters. A null text gives an empty field.
    for (; text != nullptr && text[i] != '\0' && i + 1 < capacity; ++i) {
        // Going through unsigned char prevents sign extension: byte 0xE9 becomes 0x00E9, not
        // 0xFFE9.
        out[i] = static_cast<char16>(static_cast<unsigned char>(text[i]));
    }
    // Zeroes the whole rest, not just one terminator, because getBusInfo copies the complete array
    // to the host.
    for (; i < capacity; ++i) {
        out[i] = 0;
    }
}

// The value is written only on success, so a default set by the caller survives a failed read.
bool readLittleDouble(IBStream* stream, double* value) {
    if (stream == nullptr) {
        return false;
    }
    unsigned char bytes[8] = {};
    int32_t got = 0;
    if (stream->read(bytes, 8, &got) != kResultOk || got != 8) {
        return false;
    }
    uint64_t bits = 0;
    // Starts at the last byte, which ends up on top, whatever the machine's own byte order. For
    // 1.0 the stream holds six zero bytes, then 0xF0 and 0x3F, giving 0x3FF0000000000000.
    for (int i = 7; i >= 0; --i) {
        bits = (bits << 8) | bytes[i];
    }
    std::memcpy(value, &bits, sizeof bits);
    return true;
}

bool writeLittleDouble(IBStream* stream, double value) {
    if (stream == nullptr) {
        return false;
    }
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i) {
        // The cast keeps the lowest 8 bits of the shifted value, so byte 0 is the least
        // significant, as readLittleDouble expects.
        bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
    }
    int32_t put = 0;
    return stream->write(bytes, 8, &put) == kResultOk && put == 8;
}

// A full list is left unchanged. Slots are reused after clear, so every field has to be set here,
// or a bus would inherit the value of an earlier one.
bool BusList::add(const char* name, SpeakerArrangement arrangement, BusType type, uint32_t flags) {
    if (m_count >= kMaxBuses) {
        return false;
    }
    AudioBus& bus = m_buses[size_t(m_count++)];
    toString128(name, bus.name);
    bus.arrangement = arrangement;
    bus.type = type;
    bus.flags = flags;
    // The flags give only the starting state; activateBus later changes active and leaves the
    // flags alone.
    bus.active = (flags & BusInfo::kDefaultActive) != 0;
    return true;
}

namespace {

/** The counted answer of queryInterface: the interface found (or null) with one more reference. */
template <typename Object>
tresult answer(Object* self, void* found, void** obj) {
    *obj = found;
    if (found == nullptr) {
        return kNoInterface;
    }
    // The reference is counted through self because found is a bare void* without a type; both
    // belong to the same object and counter.
    self->addRef();
    return kResultOk;
}

/** One reference less: the references left (the caller deletes itself at 0). */
uint32_t dropReference(std::atomic<uint32_t>* refs) {
    // fetch_sub returns the count before the change, so the last reference gives 1 - 1 = 0. The
    // acquire-release order makes other threads' writes before their release visible to the one
    // that deletes.
    return refs->fetch_sub(1, std::memory_order_acq_rel) - 1;
}

/** The plug-in base's initialize: once, until terminate. */
tresult takeHost(FUnknown** host, FUnknown* context) {
    if (*host != nullptr) {
        return kResultFalse;
    }
    *host = context;
    return kResultOk;
}

}  // namespace

AudioEffect::AudioEffect(const Uid& controller) : m_controller(controller) {}

tresult AudioEffect::queryInterface(const TUID iid, void** obj) {
    if (obj == nullptr) {
        return kInvalidArgument;
    }
    void* found = nullptr;
    // All three ids give the IComponent pointer. Hosts compare FUnknown pointers to recognise an
    // object, so the answer must not vary between the two bases.
    if (kFUnknownIid.equals(iid) || kIPluginBaseIid.equals(iid) || kIComponentIid.equals(iid)) {
        found = static_cast<IComponent*>(this);
    } else if (kIAudioProcessorIid.equals(iid)) {
        found = static_cast<IAudioProcessor*>(this);
    } else {
        // The casts above pick the right base before the type is lost in void*. An override must
        // cast likewise and must not call addRef, since answer counts the reference.
        found = extraInterface(iid);
    }
    return answer(this, found, obj);
}

uint32_t AudioEffect::addRef() {
    // Relaxed order is enough: the caller already holds a reference, so the object cannot vanish
    // meanwhile.
    return m_refs.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32_t AudioEffect::release() {
    const uint32_t left = dropReference(&m_refs);
    if (left == 0) {
        // The virtual destructor makes this destroy the subclass too. The count returned
        // afterwards is a local, so no member of the deleted object is read.
        delete this;
    }
    return left;
}

tresult AudioEffect::initialize(FUnknown* context) {
    return takeHost(&m_host, context);
}

tresult AudioEffect::terminate() {
    // The context was stored without addRef, so it is dropped without release. The buses stay
    // until the subclass calls removeAudioBusses.
    m_host = nullptr;
    return kResultOk;
}

tresult AudioEffect::getControllerClassId(TUID class_id) {
    if (class_id == nullptr) {
        return kInvalidArgument;
    }
    m_controller.copyTo(class_id);
    return kResultOk;
}

tresult AudioEffect::setIoMode(IoMode) {
    return kNotImplemented;
}

// Event buses and unknown directions give null, which callers turn into a count of 0 or
// kInvalidArgument.
BusList* AudioEffect::list(MediaType type, BusDirection dir) {
    if (type != kAudio) {
        return nullptr;
    }
    return dir == kInput ? &m_inputs : dir == kOutput ? &m_outputs : nullptr;
}

int32_t AudioEffect::getBusCount(MediaType type, BusDirection dir) {
    BusList* buses = list(type, dir);
    return buses != nullptr ? buses->count() : 0;
}

tresult AudioEffect::getBusInfo(MediaType type, BusDirection dir, int32_t index, BusInfo& info) {
    BusList* buses = list(type, dir);
    AudioBus* bus = buses != nullptr ? buses->at(index) : nullptr;
    if (bus == nullptr) {
        return kInvalidArgument;
    }
    info.mediaType = type;
    info.direction = dir;
    // Derived from the arrangement at each call, so the two cannot disagree.
    info.channelCount = speakerCount(bus->arrangement);
    std::memcpy(info.name, bus->name, sizeof info.name);
    info.busType = bus->type;
    info.flags = bus->flags;
    return kResultOk;
}

tresult AudioEffect::getRoutingInfo(RoutingInfo&, RoutingInfo&) {
    return kNotImplemented;
}

tresult AudioEffect::activateBus(MediaType type, BusDirection dir, int32_t index, TBool state) {
    BusList* buses = list(type, dir);
    AudioBus* bus = buses != nullptr ? buses->at(index) : nullptr;
    if (bus == nullptr) {
        return kInvalidArgument;
    }
    bus->active = state != 0;
    return kResultOk;
}

tresult AudioEffect::setActive(TBool) {
    return kResultOk;
}

tresult AudioEffect::setState(IBStream*) {
    return kNotImplemented;
}

tresult AudioEffect::getState(IBStream*) {
    return kNotImplemented;
}

// Refuses each proposal and keeps the buses as they were added; the host can read the arrangement
// in force with getBusArrangement.
tresult AudioEffect::setBusArrangements(SpeakerArrangement*, int32_t, SpeakerArrangement*, int32_t) {
    return kResultFalse;
}

tresult AudioEffect::getBusArrangement(BusDirection dir, int32_t index, SpeakerArrangement& arrangement) {
    BusList* buses = list(kAudio, dir);
    AudioBus* bus = buses != nullptr ? buses->at(index) : nullptr;
    if (bus == nullptr) {
        return kInvalidArgument;
    }
    arrangement = bus->arrangement;
    return kResultOk;
}

tresult AudioEffect::canProcessSampleSize(int32_t symbolic_sample_size) {
    return symbolic_sample_size == kSample32 ? kResultTrue : kResultFalse;
}

uint32_t AudioEffect::getLatencySamples() {
    return 0;
}

tresult AudioEffect::setupProcessing(ProcessSetup& setup) {
    // A virtual call: a subclass that overrides canProcessSampleSize to accept kSample64 is
    // accepted here as well. A refused setup keeps the earlier size.
    if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue) {
        return kResultFalse;
    }
    m_sample_size.store(setup.symbolicSampleSize, std::memory_order_relaxed);
    return kResultOk;
}

tresult AudioEffect::setProcessing(TBool) {
    return kResultOk;
}

uint32_t AudioEffect::getTailSamples() {
    return 0;
}

void AudioEffect::removeAudioBusses() {
    // Only the counts are reset; add overwrites the slots.
    m_inputs.clear();
    m_outputs.clear();
}

tresult EditControllerEx1::queryInterface(const TUID iid, void** obj) {
    if (obj == nullptr) {
        return kInvalidArgument;
    }
    // The three interfaces form a single chain of bases, so one pointer serves them all.
    const bool known =
        kFUnknownIid.equals(iid) || kIPluginBaseIid.equals(iid) || kIEditControllerIid.equals(iid);
    return answer(this, known ? static_cast<IEditController*>(this) : nullptr, obj);
}

uint32_t EditControllerEx1::addRef() {
    return m_refs.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32_t EditControllerEx1::release() {
    const uint32_t left = dropReference(&m_refs);
    if (left == 0) {
        delete this;
    }
    return left;
}

tresult EditControllerEx1::initialize(FUnknown* context) {
    return takeHost(&m_host, context);
}

tresult EditControllerEx1::terminate() {
    // Emptied so that a subclass adding its parameters in initialize does not double them on the
    // next round. Pointers obtained from parameter() are invalid afterwards.
    m_parameters.clear();
    m_host = nullptr;
    m_handler = nullptr;
    return kResultOk;
}

tresult EditControllerEx1::setComponentState(IBStream*) {
    return kNotImplemented;
}
tresult EditControllerEx1::setState(IBStream*) {
    return kNotImplemented;
}
tresult EditControllerEx1::getState(IBStream*) {
    return kNotImplemented;
}

int32_t EditControllerEx1::getParameterCount() {
    return static_cast<int32_t>(m_parameters.size());
}

tresult EditControllerEx1::getParameterInfo(int32_t index, ParameterInfo& info) {
    if (index < 0 || size_t(index) >= m_parameters.size()) {
        return kInvalidArgument;
    }
    // The index is the position in order of adding, unrelated to the ParamID.
    info = m_parameters[size_t(index)].info;
    return kResultOk;
}

tresult EditControllerEx1::getParamStringByValue(ParamID id, ParamValue normalized, String128 text) {
    if (parameter(id) == nullptr || text == nullptr) {
        return kInvalidArgument;
    }
    char plain[32];
    // Prints the plain value without its unit: with 4 steps, 0.5 becomes "2".
    std::snprintf(plain, sizeof plain, "%g", normalizedParamToPlain(id, normalized));
    toString128(plain, text);
    return kResultOk;
}

tresult EditControllerEx1::getParamValueByString(ParamID id, char16* text, ParamValue& normalized) {
    if (parameter(id) == nullptr || text == nullptr) {
        return kInvalidArgument;
    }
    char plain[32] = {};
    // Takes at most 31 characters, leaving the last zero as terminator. A non-ASCII character
    // becomes '?', at which number parsing stops.
    for (size_t i = 0; i + 1 < sizeof plain && text[i] != 0; ++i) {
        plain[i] = text[i] < 128 ? static_cast<char>(text[i]) : '?';
    }
    char* end = nullptr;
    const double value = std::strtod(plain, &end);
    // No number at the start. Otherwise trailing text is ignored: "3 dB" reads as 3, which with 4
    // steps gives 0.75.
    if (end == plain) {
        return kResultFalse;
    }
    normalized = plainParamToNormalized(id, value);
    return kResultOk;
}

ParamValue EditControllerEx1::normalizedParamToPlain(ParamID id, ParamValue normalized) {
    const Parameter* p = parameter(id);
    if (p == nullptr || p->info.stepCount <= 0) {
        return normalized;
    }
    const double steps = p->info.stepCount;
    // Splits 0..1 into steps + 1 equal parts. With 4 steps, 0.5 gives floor(2.5) = 2, while 1.0
    // gives 5 and needs the min to stay at 4.
    return std::min(steps, std::floor(normalized * (steps + 1)));
}

ParamValue EditControllerEx1::plainParamToNormalized(ParamID id, ParamValue plain) {
    const Parameter* p = parameter(id);
    if (p == nullptr || p->info.stepCount <= 0) {
        return plain;
    }
    // The step count is above 0 here, so the division is defined. Step 2 of 4 gives 0.5, which
    // normalizedParamToPlain turns back into 2.
    return plain / p->info.stepCount;
}

ParamValue EditControllerEx1::getParamNormalized(ParamID id) {
    const Parameter* p = parameter(id);
    // An unknown id gives 0.0, which looks the same as a real value of 0.
    return p != nullptr ? p->value : 0.0;
}

tresult EditControllerEx1::setParamNormalized(ParamID id, ParamValue value) {
    Parameter* p = parameter(id);
    if (p == nullptr) {
        return kInvalidArgument;
    }
    // NaN is handled first because its comparisons are all false and std::clamp would let it
    // through. 1.7 becomes 1.0.
    p->value = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
    return kResultOk;
}

tresult EditControllerEx1::setComponentHandler(FUnknown* handler) {
    m_handler = handler;
    return kResultOk;
}

void* EditControllerEx1::createView(FIDString) {
    return nullptr;
}

// The title also serves as short title. The default is stored as given, without the clamping of
// setParamNormalized, so it must already be normalized.
void EditControllerEx1::addParameter(const char* title, const char* units, int32_t step_count,
                                     ParamValue default_value, int32_t flags, ParamID id) {
    Parameter p;
    p.info.id = id;
    toString128(title, p.info.title);
    toString128(title, p.info.shortTitle);
    toString128(units, p.info.units);
    p.info.stepCount = step_count;
    p.info.defaultNormalizedValue = default_value;
    p.info.unitId = kRootUnitId;
    p.info.flags = flags;
    p.value = default_value;
    // May move the whole list, so a pointer from parameter() must not be kept across this call.
    m_parameters.push_back(p);
}

Parameter* EditControllerEx1::parameter(ParamID id) {
    for (Parameter& p : m_parameters) {
        // The first match wins: a second parameter with the same id would be listed by index but
        // never reached by id.
        if (p.info.id == id) {
            return &p;
        }
    }
    return nullptr;
}

// The info is copied, but the class table and both version texts are kept as pointers and must
// outlive the factory.
PluginFactory::PluginFactory(const PFactoryInfo& info, const FactoryClass* classes, int32_t count,
                             const char* version, const char* sdk_version)
    : m_info(info), m_classes(classes), m_count(count), m_version(version), m_sdk_version(sdk_version) {}

tresult PluginFactory::queryInterface(const TUID iid, void** obj) {
    if (obj == nullptr) {
        return kInvalidArgument;
    }
    // Hands out the pointer without counting, since addRef and release of the factory do nothing.
    if (kFUnknownIid.equals(iid) || kIPluginFactoryIid.equals(iid) || kIPluginFactory2Iid.equals(iid)) {
        *obj = static_cast<IPluginFactory2*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult PluginFactory::getFactoryInfo(PFactoryInfo* info) {
    if (info == nullptr) {
        return kInvalidArgument;
    }
    *info = m_info;
    return kResultOk;
}

namespace {
void copyText(char* out, size_t capacity, const char* text) {
    // snprintf writes only up to the terminator; clearing first keeps old bytes out of the rest of
    // the field. Longer text is cut to capacity - 1 characters.
    std::memset(out, 0, capacity);
    std::snprintf(out, capacity, "%s", text != nullptr ? text : "");
}
}  // namespace

tresult PluginFactory::getClassInfo(int32_t index, PClassInfo* info) {
    if (info == nullptr || index < 0 || index >= m_count) {
        return kInvalidArgument;
    }
    const FactoryClass& c = m_classes[index];
    c.cid.copyTo(info->cid);
    info->cardinality = PClassInfo::kManyInstances;
    copyText(info->category, sizeof info->category, c.category);
    copyText(info->name, sizeof info->name, c.name);
    return kResultOk;
}

tresult PluginFactory::getClassInfo2(int32_t index, PClassInfo2* info) {
    if (info == nullptr || index < 0 || index >= m_count) {
        return kInvalidArgument;
    }
    const FactoryClass& c = m_classes[index];
    c.cid.copyTo(info->cid);
    info->cardinality = PClassInfo::kManyInstances;
    copyText(info->category, sizeof info->category, c.category);
    copyText(info->name, sizeof info->name, c.name);
    info->classFlags = c.flags;
    copyText(info->subCategories, sizeof info->subCategories, c.sub_categories);
    // The vendor comes from the factory's info, so all classes of the bundle report the same one.
    copyText(info->vendor, sizeof info->vendor, m_info.vendor);
    copyText(info->version, sizeof info->version, m_version);
    copyText(info->sdkVersion, sizeof info->sdkVersion, m_sdk_version);
    return kResultOk;
}

tresult PluginFactory::createInstance(FIDString cid, FIDString iid, void** obj) {
    if (cid == nullptr || iid == nullptr || obj == nullptr) {
        return kInvalidArgument;
    }
    *obj = nullptr;
    for (int32_t i = 0; i < m_count; ++i) {
        // Despite their string type, cid and iid are 16 raw bytes that may contain zeros, so they
        // are compared as memory and not as text.
        if (!m_classes[i].cid.equals(cid)) {
            continue;
        }
        FUnknown* made = m_classes[i].create();
        if (made == nullptr) {
            return kOutOfMemory;
        }
        const tresult result = made->queryInterface(iid, obj);
        // Drops the reference from create. On success the count went from 1 to 2 and returns to 1,
        // held by the caller; if the interface was refused it falls to 0 and the object deletes
        // itself.
        made->release();
        return result;
    }
    return kNoInterface;
}

}  // namespace veltrano::vst3
