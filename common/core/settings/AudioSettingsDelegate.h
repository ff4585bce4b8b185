#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace VELTRANO {

/** Writes of the audio settings: each nominates a pending value (nothing without a store). Main thread. */
class AudioSettingsDelegate {
public:
    virtual ~AudioSettingsDelegate() = default;

    virtual void setDriverName(const std::string& name) = 0;
    virtual void setDeviceName(const std::string& name) = 0;
    virtual void setInputDeviceName(const std::string& name) = 0;
    virtual void setOutputDeviceName(const std::string& name) = 0;
    virtual void setSamplerate(std::int32_t rate_hz) = 0;
    virtual void setBufferSize(std::int32_t frames) = 0;
    /** 0 to 2 are kept; anything else is stored as 0. */
    virtual void setMonitorType(std::int32_t type) = 0;
    virtual void setInputChannel1(std::int32_t index) = 0;
    virtual void setInputChannel2(std::int32_t index) = 0;
    virtual void setInputChannel3(std::int32_t entry) = 0;
    virtual void setOutputChannel1(std::int32_t index) = 0;
    virtual void setOutputChannel2(std::int32_t index) = 0;
    virtual void setEnabledInputAsStereo(bool enabled) = 0;
    /** Replaces every extra key by the pairs of `settings`. */
    virtual void setExtraSettings(const std::map<std::string, std::string>& settings) = 0;

protected:
    AudioSettingsDelegate() = default;
    AudioSettingsDelegate(const AudioSettingsDelegate&) = default;
    AudioSettingsDelegate& operator=(const AudioSettingsDelegate&) = default;
    AudioSettingsDelegate(AudioSettingsDelegate&&) = default;
    AudioSettingsDelegate& operator=(AudioSettingsDelegate&&) = default;
};

}  // namespace VELTRANO
