#pragma once

#include "IAudioSettings.h"
#include "SettingSystem.h"
#include "SettingSystemDelegate.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace VELTRANO {

/**
 * The audio-driver configuration between runs: typed keys in "audio.json", free text pairs in
 * "extra_audio.json". Integers are stored as 64-bit and read back as their low 32 bits. Create it with
 * std::make_shared: the stores hold it weakly as their delegate. Main thread (the stores lock anyway).
 */
class AudioSettings final : public IAudioSettings,
                            public SettingSystemDelegate,
                            public std::enable_shared_from_this<AudioSettings> {
public:
    struct Key {
        static constexpr const char* driverName = "driverName";
        static constexpr const char* deviceName = "deviceName";
        static constexpr const char* inputDeviceName = "inputDeviceName";
        static constexpr const char* outputDeviceName = "outputDeviceName";
        static constexpr const char* samplerate = "samplerate";
        static constexpr const char* bufferSize = "bufferSize";
        static constexpr const char* monitorType = "monitorType";
        static constexpr const char* inputChannel1 = "inputChannel1";
        static constexpr const char* inputChannel2 = "inputChannel2";
        static constexpr const char* inputChannel3 = "inputChannel3";
        static constexpr const char* outputChannel1 = "outputChannel1";
        static constexpr const char* outputChannel2 = "outputChannel2";
        static constexpr const char* isEnabledInputAsStereo = "isEnabledInputAsStereo";
    };

    AudioSettings() = default;
    ~AudioSettings() override = default;
    AudioSettings(const AudioSettings&) = delete;
    AudioSettings& operator=(const AudioSettings&) = delete;
    AudioSettings(AudioSettings&&) = delete;
    AudioSettings& operator=(AudioSettings&&) = delete;

    void initialize(const std::string& main_path, const std::string& extra_path) override;
    void finalize() override {}
    void load() override;
    void save() override;
    void commit() override;
    void rollback() override;
    void reset() override;
    /** After a load: every key is written back through its setter (defaults for missing or mistyped
     *  values, the monitor type clamped). */
    void sanitize() override;

    std::string getDriverName() const override { return text(Key::driverName); }
    std::string getDeviceName() const override { return text(Key::deviceName); }
    std::string getInputDeviceName() const override { return text(Key::inputDeviceName); }
    std::string getOutputDeviceName() const override { return text(Key::outputDeviceName); }
    std::int32_t getSamplerate() const override { return integer(Key::samplerate, defaultSamplerate()); }
    std::int32_t getBufferSize() const override { return integer(Key::bufferSize, defaultBufferSize()); }
    std::int32_t getMonitorType() const override { return integer(Key::monitorType, defaultMonitorType()); }
    std::int32_t getInputChannel1() const override {
        return integer(Key::inputChannel1, defaultInputChannel1());
    }
    std::int32_t getInputChannel2() const override {
        return integer(Key::inputChannel2, defaultInputChannel2());
    }
    std::int32_t getInputChannel3() const override {
        return integer(Key::inputChannel3, defaultInputChannel3());
    }
    std::int32_t getOutputChannel1() const override {
        return integer(Key::outputChannel1, defaultOutputChannel1());
    }
    std::int32_t getOutputChannel2() const override {
        return integer(Key::outputChannel2, defaultOutputChannel2());
    }
    bool isEnabledInputAsStereo() const override;

    std::string defaultDriverName() const override { return {}; }
    std::string defaultDeviceName() const override { return {}; }
    std::string defaultInputDeviceName() const override { return {}; }
    std::string defaultOutputDeviceName() const override { return {}; }
    std::int32_t defaultSamplerate() const override { return 44100; }
    std::int32_t defaultBufferSize() const override { return 448; }
    std::int32_t defaultMonitorType() const override { return 0; }
    std::int32_t defaultInputChannel1() const override { return 0; }
    std::int32_t defaultInputChannel2() const override { return 1; }
    std::int32_t defaultInputChannel3() const override { return 0; }
    std::int32_t defaultOutputChannel1() const override { return 1; }
    std::int32_t defaultOutputChannel2() const override { return 0; }
    bool defaultEnabledInputAsStereo() const override { return false; }

    bool isDirtyDriverName() const override { return isDirty(Key::driverName); }
    bool isDirtyDeviceName() const override { return isDirty(Key::deviceName); }
    bool isDirtyInputDeviceName() const override { return isDirty(Key::inputDeviceName); }
    bool isDirtyOutputDeviceName() const override { return isDirty(Key::outputDeviceName); }
    bool isDirtySamplerate() const override { return isDirty(Key::samplerate); }
    bool isDirtyBufferSize() const override { return isDirty(Key::bufferSize); }
    bool isDirtyMonitorType() const override { return isDirty(Key::monitorType); }
    bool isDirtyInputChannel1() const override { return isDirty(Key::inputChannel1); }
    bool isDirtyInputChannel2() const override { return isDirty(Key::inputChannel2); }
    bool isDirtyInputChannel3() const override { return isDirty(Key::inputChannel3); }
    bool isDirtyOutputChannel1() const override { return isDirty(Key::outputChannel1); }
    bool isDirtyOutputChannel2() const override { return isDirty(Key::outputChannel2); }
    bool isDirtyEnabledInputAsStereo() const override { return isDirty(Key::isEnabledInputAsStereo); }
    bool isDirty(const std::string& key) const override;
    bool hasValue(const std::string& key) const override;
    std::map<std::string, std::string> getExtraSettings() const override;

    void setDriverName(const std::string& name) override { nominate(Key::driverName, name); }
    void setDeviceName(const std::string& name) override { nominate(Key::deviceName, name); }
    void setInputDeviceName(const std::string& name) override { nominate(Key::inputDeviceName, name); }
    void setOutputDeviceName(const std::string& name) override { nominate(Key::outputDeviceName, name); }
    void setSamplerate(std::int32_t rate_hz) override { nominate(Key::samplerate, int64_t{rate_hz}); }
    void setBufferSize(std::int32_t frames) override { nominate(Key::bufferSize, int64_t{frames}); }
    void setMonitorType(std::int32_t type) override;
    void setInputChannel1(std::int32_t index) override { nominate(Key::inputChannel1, int64_t{index}); }
    void setInputChannel2(std::int32_t index) override { nominate(Key::inputChannel2, int64_t{index}); }
    void setInputChannel3(std::int32_t entry) override { nominate(Key::inputChannel3, int64_t{entry}); }
    void setOutputChannel1(std::int32_t index) override { nominate(Key::outputChannel1, int64_t{index}); }
    void setOutputChannel2(std::int32_t index) override { nominate(Key::outputChannel2, int64_t{index}); }
    void setEnabledInputAsStereo(bool enabled) override { nominate(Key::isEnabledInputAsStereo, enabled); }
    void setExtraSettings(const std::map<std::string, std::string>& settings) override;

private:
    std::string text(const char* key) const;
    std::int32_t integer(const char* key, std::int32_t fallback) const;
    void nominate(const char* key, const SettingValue& value);

    std::unique_ptr<SettingSystem> m_main;
    std::unique_ptr<SettingSystem> m_extra;
};

}  // namespace VELTRANO
