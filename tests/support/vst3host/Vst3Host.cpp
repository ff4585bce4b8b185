/*
 * Loads a VST3 bundle with dlopen, makes its processor and controller, and feeds them blocks of
 * samples and parameter points. Vst3Module yields the factory, Vst3Plugin builds its objects from
 * it, and setup must succeed before process is called. BlockBuffers supplies channel memory,
 * ParamChanges the automation, and MemoryStream carries state between component and controller.
 * The host-side interface objects are not reference counted, so their creator must keep them alive
 * while the plug-in uses them.
 */
#include "Vst3Host.h"

#include <dlfcn.h>

#include <cstring>

namespace veltrano_test {

std::string bundleLibrary(const std::string& name) {
    return std::string(VELTRANO_VST3_BUNDLES) + "/" + name + ".vst3/Contents/x86_64-linux/" + name + ".so";
}

MemoryStream MemoryStream::ofDouble(double value) {
    std::vector<unsigned char> bytes(8);
    uint64_t bits = 0;
    std::memcpy(&bits, &value, 8);
    // Lowest byte first, whatever the machine's byte order: 1.0 is 0x3FF0000000000000, so bytes 6
    // and 7 become F0 and 3F and the rest stay 0.
    for (int i = 0; i < 8; ++i) {
        bytes[size_t(i)] = static_cast<unsigned char>(bits >> (8 * i));
    }
    return MemoryStream(std::move(bytes));
}

vst3::tresult MemoryStream::queryInterface(const vst3::TUID iid, void** obj) {
    if (vst3::kFUnknownIid.equals(iid) || vst3::kIBStreamIid.equals(iid)) {
        *obj = this;
        return vst3::kResultOk;
    }
    *obj = nullptr;
    return vst3::kNoInterface;
}

vst3::tresult MemoryStream::read(void* buffer, int32_t bytes, int32_t* bytes_read) {
    if (buffer == nullptr || bytes < 0) {
        return vst3::kInvalidArgument;
    }
    // A short read still succeeds, so callers must look at bytes_read: with 8 bytes stored and the
    // position at 6, asking for 4 gives 2. The subtraction cannot wrap because seek and write keep
    // the position within the size.
    const size_t n = std::min(size_t(bytes), m_bytes.size() - m_pos);
    std::memcpy(buffer, m_bytes.data() + m_pos, n);
    m_pos += n;
    if (bytes_read != nullptr) {
        *bytes_read = static_cast<int32_t>(n);
    }
    return vst3::kResultOk;
}

vst3::tresult MemoryStream::write(void* buffer, int32_t bytes, int32_t* bytes_written) {
    if (buffer == nullptr || bytes < 0) {
        return vst3::kInvalidArgument;
    }
    const auto* from = static_cast<const unsigned char*>(buffer);
    // Writing inside the data keeps the tail, and writing past the end grows it: with 8 bytes and
    // the position at 4, 8 more make the size 12.
    m_bytes.resize(std::max(m_bytes.size(), m_pos + size_t(bytes)));
    std::memcpy(m_bytes.data() + m_pos, from, size_t(bytes));
    m_pos += size_t(bytes);
    if (bytes_written != nullptr) {
        *bytes_written = bytes;
    }
    return vst3::kResultOk;
}

vst3::tresult MemoryStream::seek(int64_t pos, int32_t mode, int64_t* result) {
    const int64_t base = mode == kIBSeekSet   ? 0
                         : mode == kIBSeekCur ? int64_t(m_pos)
                                              : int64_t(m_bytes.size());
    const int64_t to = base + pos;
    // The end itself is a valid position, where reads give 0 bytes. A refused target leaves the
    // position as it was.
    if (to < 0 || to > int64_t(m_bytes.size())) {
        return vst3::kInvalidArgument;
    }
    m_pos = size_t(to);
    if (result != nullptr) {
        *result = to;
    }
    return vst3::kResultOk;
}

vst3::tresult MemoryStream::tell(int64_t* pos) {
    if (pos == nullptr) {
        return vst3::kInvalidArgument;
    }
    *pos = int64_t(m_pos);
    return vst3::kResultOk;
}

vst3::tresult ParamQueue::queryInterface(const vst3::TUID iid, void** obj) {
    *obj = vst3::kIParamValueQueueIid.equals(iid) || vst3::kFUnknownIid.equals(iid) ? this : nullptr;
    return *obj != nullptr ? vst3::kResultOk : vst3::kNoInterface;
}

vst3::tresult ParamQueue::getPoint(int32_t index, int32_t& offset, vst3::ParamValue& value) {
    if (index < 0 || size_t(index) >= m_points.size()) {
        return vst3::kInvalidArgument;
    }
    offset = m_points[size_t(index)].first;
    value = m_points[size_t(index)].second;
    return vst3::kResultOk;
}

vst3::tresult ParamQueue::addPoint(int32_t offset, vst3::ParamValue value, int32_t& index) {
    index = static_cast<int32_t>(m_points.size());
    m_points.emplace_back(offset, value);
    return vst3::kResultOk;
}

vst3::tresult ParamChanges::queryInterface(const vst3::TUID iid, void** obj) {
    *obj = vst3::kIParameterChangesIid.equals(iid) || vst3::kFUnknownIid.equals(iid) ? this : nullptr;
    return *obj != nullptr ? vst3::kResultOk : vst3::kNoInterface;
}

vst3::IParamValueQueue* ParamChanges::getParameterData(int32_t index) {
    return index >= 0 && size_t(index) < m_queues.size() ? m_queues[size_t(index)].get() : nullptr;
}

vst3::IParamValueQueue* ParamChanges::addParameterData(const vst3::ParamID& id, int32_t& index) {
    index = static_cast<int32_t>(m_queues.size());
    // Each queue has its own allocation, so pointers handed out earlier stay valid when the vector
    // grows.
    m_queues.push_back(std::make_unique<ParamQueue>(id));
    return m_queues.back().get();
}

void ParamChanges::add(vst3::ParamID id, const std::vector<double>& values) {
    int32_t index = 0;
    vst3::IParamValueQueue* queue = addParameterData(id, index);
    for (size_t i = 0; i < values.size(); ++i) {
        // A value's place in the list is its sample offset: {0.0, 1.0} puts 0.0 at sample 0 and
        // 1.0 at sample 1.
        queue->addPoint(static_cast<int32_t>(i), values[i], index);
    }
}

Vst3Module::Vst3Module(const std::string& library) {
    // RTLD_NOW makes an unresolved function fail here, with the reason in error(), rather than at
    // its first call.
    m_handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_handle == nullptr) {
        m_error = dlerror();
        return;
    }
    auto entry = reinterpret_cast<vst3::ModuleEntryProc>(dlsym(m_handle, "ModuleEntry"));
    auto get = reinterpret_cast<vst3::GetFactoryProc>(dlsym(m_handle, "GetPluginFactory"));
    // ModuleEntry has to succeed before the factory is asked for; otherwise m_factory stays null
    // and isLoaded() is false.
    if (entry == nullptr || get == nullptr || !entry(m_handle)) {
        m_error = "no entry";
        return;
    }
    m_factory = get();
    void* f2 = nullptr;
    if (m_factory != nullptr &&
        m_factory->queryInterface(vst3::kIPluginFactory2Iid.tuid(), &f2) == vst3::kResultOk) {
        m_factory2 = static_cast<vst3::IPluginFactory2*>(f2);
    }
}

// Objects made from the factory must be released before this runs, since it calls the bundle's
// exit function.
Vst3Module::~Vst3Module() {
    if (m_handle == nullptr) {
        return;
    }
    if (auto exit = reinterpret_cast<vst3::ModuleExitProc>(dlsym(m_handle, "ModuleExit")); exit != nullptr) {
        exit();
    }
    // The bundle stays mapped: its keep-alive thread and static objects end with the process.
}

bool Vst3Module::hasSymbol(const char* name) const {
    // On Linux dlsym takes a null handle as the default search scope, so without the first test a
    // failed load could still find symbols elsewhere in the process.
    return m_handle != nullptr && dlsym(m_handle, name) != nullptr;
}

template <typename Sample>
BlockBuffers<Sample>::BlockBuffers(int32_t buses, int32_t channels_per_bus, int32_t frames, Sample fill)
    : m_channels(channels_per_bus), m_frames(frames) {
    // Channels lie flat, bus after bus, each with 16 guard samples behind its frames: 480 frames
    // allocate 496, and 480 to 495 hold the guard value. m_data must not be resized later, as
    // m_pointers points into it.
    m_data.assign(size_t(buses * channels_per_bus), std::vector<Sample>(size_t(frames + kGuard), fill));
    for (auto& channel : m_data) {
        std::fill(channel.begin() + frames, channel.end(), kGuardValue);
        m_pointers.push_back(channel.data());
    }
    // Bus entries point into m_pointers, so the table has to be complete first; a later push_back
    // could move it. With stereo buses, bus 1 starts at pointer 2.
    for (int32_t b = 0; b < buses; ++b) {
        vst3::AudioBusBuffers bus{};
        bus.numChannels = channels_per_bus;
        if constexpr (sizeof(Sample) == 8) {
            bus.channelBuffers64 = m_pointers.data() + b * channels_per_bus;
        } else {
            bus.channelBuffers32 = m_pointers.data() + b * channels_per_bus;
        }
        m_buses.push_back(bus);
    }
}

template <typename Sample>
bool BlockBuffers<Sample>::guardsIntact() const {
    for (const auto& channel : m_data) {
        for (size_t i = size_t(m_frames); i < channel.size(); ++i) {
            if (channel[i] != kGuardValue) {
                return false;
            }
        }
    }
    return true;
}

template <typename Sample>
bool BlockBuffers<Sample>::holds(int32_t bus, int32_t c, Sample value) const {
    const auto& channel = m_data[size_t(bus * m_channels + c)];
    for (int32_t i = 0; i < m_frames; ++i) {
        if (channel[size_t(i)] != value) {
            return false;
        }
    }
    return true;
}

// The template bodies are in this .cpp, so other units can link just the sample types instantiated
// here.
template class BlockBuffers<float>;
template class BlockBuffers<double>;

// An early return leaves the later pointers null, which isReady() reports. Check it before setup,
// process or restoreState, as they use the pointers untested.
Vst3Plugin::Vst3Plugin(vst3::IPluginFactory* factory) {
    if (factory == nullptr) {
        return;
    }
    for (int32_t i = 0; i < factory->countClasses(); ++i) {
        vst3::PClassInfo info{};
        if (factory->getClassInfo(i, &info) != vst3::kResultOk ||
            std::strcmp(info.category, "Audio Module Class") != 0) {
            continue;
        }
        void* obj = nullptr;
        if (factory->createInstance(info.cid, vst3::kIComponentIid.tuid(), &obj) != vst3::kResultOk) {
            return;
        }
        m_component = static_cast<vst3::IComponent*>(obj);
        break;
    }
    if (m_component == nullptr || m_component->initialize(nullptr) != vst3::kResultOk) {
        return;
    }
    void* obj = nullptr;
    if (m_component->queryInterface(vst3::kIAudioProcessorIid.tuid(), &obj) == vst3::kResultOk) {
        m_processor = static_cast<vst3::IAudioProcessor*>(obj);
    }
    vst3::TUID controller{};
    if (m_component->getControllerClassId(controller) != vst3::kResultOk ||
        factory->createInstance(controller, vst3::kIEditControllerIid.tuid(), &obj) != vst3::kResultOk) {
        return;
    }
    m_controller = static_cast<vst3::IEditController*>(obj);
    m_controller->initialize(nullptr);
}

// Processing stops before the component is made inactive, and the component is terminated before
// its last reference here is released.
Vst3Plugin::~Vst3Plugin() {
    if (m_controller != nullptr) {
        m_controller->terminate();
        m_controller->release();
    }
    if (m_processor != nullptr) {
        m_processor->setProcessing(0);
        m_processor->release();
    }
    if (m_component != nullptr) {
        m_component->setActive(0);
        m_component->terminate();
        m_component->release();
    }
}

vst3::tresult Vst3Plugin::setup(int32_t sample_size, double rate, int32_t max_frames) {
    vst3::ProcessSetup setup{vst3::kRealtime, sample_size, max_frames, rate};
    const vst3::tresult result = m_processor->setupProcessing(setup);
    if (result == vst3::kResultOk) {
        // Stored only once the processor accepts the setup, so a refused sample size does not
        // change how later blocks are labelled.
        m_sample_size = sample_size;
        m_component->setActive(1);
        m_processor->setProcessing(1);
    }
    return result;
}

// Sample must match the size given to setup: the block is labelled with m_sample_size, while the
// buffers carry pointers of their own type. frames must not exceed what the buffers were made
// with, or the processor runs into the guard zone.
template <typename Sample>
vst3::tresult Vst3Plugin::process(BlockBuffers<Sample>* inputs, BlockBuffers<Sample>* outputs, int32_t frames,
                                  vst3::IParameterChanges* changes) {
    vst3::ProcessData data{};
    data.processMode = vst3::kRealtime;
    data.symbolicSampleSize = m_sample_size;
    data.numSamples = frames;
    data.numInputs = inputs != nullptr ? inputs->busCount() : 0;
    data.numOutputs = outputs != nullptr ? outputs->busCount() : 0;
    data.inputs = inputs != nullptr ? inputs->buses() : nullptr;
    data.outputs = outputs != nullptr ? outputs->buses() : nullptr;
    data.inputParameterChanges = changes;
    return m_processor->process(data);
}

template vst3::tresult Vst3Plugin::process<float>(BlockBuffers<float>*, BlockBuffers<float>*, int32_t,
                                                  vst3::IParameterChanges*);
template vst3::tresult Vst3Plugin::process<double>(BlockBuffers<double>*, BlockBuffers<double>*, int32_t,
                                                   vst3::IParameterChanges*);

bool Vst3Plugin::restoreState(double bypass) {
    MemoryStream stream = MemoryStream::ofDouble(bypass);
    if (m_component->setState(&stream) != vst3::kResultOk) {
        return false;
    }
    MemoryStream saved;
    if (m_component->getState(&saved) != vst3::kResultOk) {
        return false;
    }
    // Writing the state left the position at its end, so without this the controller would read 0
    // bytes.
    saved.rewind();
    return m_controller->setComponentState(&saved) == vst3::kResultOk;
}

}  // namespace veltrano_test
