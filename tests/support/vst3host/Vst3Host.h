#pragma once

// A VST3 host of ours for tests and benchmarks: loads a bundle's shared object, calls its entry, reads
// its factory, makes a processor and its controller, and runs blocks of 32-bit or 64-bit samples with
// parameter queues. It shares the plug-ins' declarations, so it checks behaviour, not the binary layout
// (a workstation built on the interface maker's files checks that).

#include <vst3_audio.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace veltrano_test {

namespace vst3 = veltrano::vst3;

/** The built bundle's shared object for `name`, under the build tree's vst3/ folder. */
std::string bundleLibrary(const std::string& name);

/** A byte stream over memory, optionally failing every transfer. */
class MemoryStream final : public vst3::IBStream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<unsigned char> bytes) : m_bytes(std::move(bytes)) {}
    static MemoryStream ofDouble(double value);

    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }
    vst3::tresult read(void* buffer, int32_t bytes, int32_t* bytes_read) override;
    vst3::tresult write(void* buffer, int32_t bytes, int32_t* bytes_written) override;
    vst3::tresult seek(int64_t pos, int32_t mode, int64_t* result) override;
    vst3::tresult tell(int64_t* pos) override;

    const std::vector<unsigned char>& bytes() const { return m_bytes; }
    void rewind() { m_pos = 0; }

private:
    std::vector<unsigned char> m_bytes;
    size_t m_pos = 0;
};

/** One parameter's points in a block. */
class ParamQueue final : public vst3::IParamValueQueue {
public:
    explicit ParamQueue(vst3::ParamID id) : m_id(id) {}
    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }
    vst3::ParamID getParameterId() override { return m_id; }
    int32_t getPointCount() override { return static_cast<int32_t>(m_points.size()); }
    vst3::tresult getPoint(int32_t index, int32_t& offset, vst3::ParamValue& value) override;
    vst3::tresult addPoint(int32_t offset, vst3::ParamValue value, int32_t& index) override;

private:
    vst3::ParamID m_id;
    std::vector<std::pair<int32_t, double>> m_points;
};

class ParamChanges final : public vst3::IParameterChanges {
public:
    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }
    int32_t getParameterCount() override { return static_cast<int32_t>(m_queues.size()); }
    vst3::IParamValueQueue* getParameterData(int32_t index) override;
    vst3::IParamValueQueue* addParameterData(const vst3::ParamID& id, int32_t& index) override;
    /** A queue of `id` with one point per value (none: a queue without points). */
    void add(vst3::ParamID id, const std::vector<double>& values);

private:
    std::vector<std::unique_ptr<ParamQueue>> m_queues;
};

/** A loaded bundle: entry called on load, exit on destruction. */
class Vst3Module final {
public:
    explicit Vst3Module(const std::string& library);
    ~Vst3Module();
    Vst3Module(const Vst3Module&) = delete;
    Vst3Module& operator=(const Vst3Module&) = delete;

    bool isLoaded() const { return m_factory != nullptr; }
    const std::string& error() const { return m_error; }
    vst3::IPluginFactory* factory() const { return m_factory; }
    vst3::IPluginFactory2* factory2() const { return m_factory2; }
    bool hasSymbol(const char* name) const;

private:
    void* m_handle = nullptr;
    vst3::IPluginFactory* m_factory = nullptr;
    vst3::IPluginFactory2* m_factory2 = nullptr;
    std::string m_error;
};

/** Host buffers of one block: buses of stereo channels with guard zones. */
template <typename Sample>
class BlockBuffers final {
public:
    static constexpr int32_t kGuard = 16;
    static constexpr Sample kGuardValue = Sample{12345};

    BlockBuffers(int32_t buses, int32_t channels_per_bus, int32_t frames, Sample fill);
    vst3::AudioBusBuffers* buses() { return m_buses.empty() ? nullptr : m_buses.data(); }
    int32_t busCount() const { return static_cast<int32_t>(m_buses.size()); }
    Sample* channel(int32_t bus, int32_t c) { return m_data[size_t(bus * m_channels + c)].data(); }
    bool guardsIntact() const;
    bool holds(int32_t bus, int32_t c, Sample value) const;

private:
    int32_t m_channels;
    int32_t m_frames;
    std::vector<std::vector<Sample>> m_data;
    std::vector<Sample*> m_pointers;
    std::vector<vst3::AudioBusBuffers> m_buses;
};

/** A processor with its controller, made, initialised and connected by state as a workstation does. */
class Vst3Plugin final {
public:
    /** Makes the factory's first "Audio Module Class" and the controller it names. */
    explicit Vst3Plugin(vst3::IPluginFactory* factory);
    ~Vst3Plugin();
    Vst3Plugin(const Vst3Plugin&) = delete;
    Vst3Plugin& operator=(const Vst3Plugin&) = delete;

    bool isReady() const {
        return m_component != nullptr && m_processor != nullptr && m_controller != nullptr;
    }
    vst3::IComponent* component() const { return m_component; }
    vst3::IAudioProcessor* processor() const { return m_processor; }
    vst3::IEditController* controller() const { return m_controller; }

    /** setupProcessing with this sample size and rate, then setActive and setProcessing. */
    vst3::tresult setup(int32_t sample_size, double rate, int32_t max_frames);
    /** One block over the given buffers (either may be null with a count of 0). */
    template <typename Sample>
    vst3::tresult process(BlockBuffers<Sample>* inputs, BlockBuffers<Sample>* outputs, int32_t frames,
                          vst3::IParameterChanges* changes = nullptr);
    /** The component's state through the controller, as a workstation restores a session. */
    bool restoreState(double bypass);

private:
    vst3::IComponent* m_component = nullptr;
    vst3::IAudioProcessor* m_processor = nullptr;
    vst3::IEditController* m_controller = nullptr;
    int32_t m_sample_size = vst3::kSample32;
};

}  // namespace veltrano_test
