#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace VELTRANO {

/**
 * Reads of the audio settings, all from the pending values of "audio.json" (and "extra_audio.json" for
 * the extra map). A key without a value of its type reads as its default. Main thread.
 */
class AudioSettingsDataSource {
public:
    virtual ~AudioSettingsDataSource() = default;

    virtual std::string getDriverName() const = 0;
    virtual std::string getDeviceName() const = 0;
    virtual std::string getInputDeviceName() const = 0;
    virtual std::string getOutputDeviceName() const = 0;
    virtual std::int32_t getSamplerate() const = 0;
    virtual std::int32_t getBufferSize() const = 0;
    virtual std::int32_t getMonitorType() const = 0;
    virtual std::int32_t getInputChannel1() const = 0;
    virtual std::int32_t getInputChannel2() const = 0;
    /** An entry index: 0 means no third channel. */
    virtual std::int32_t getInputChannel3() const = 0;
    virtual std::int32_t getOutputChannel1() const = 0;
    virtual std::int32_t getOutputChannel2() const = 0;
    virtual bool isEnabledInputAsStereo() const = 0;

    virtual std::string defaultDriverName() const = 0;
    virtual std::string defaultDeviceName() const = 0;
    virtual std::string defaultInputDeviceName() const = 0;
    virtual std::string defaultOutputDeviceName() const = 0;
    virtual std::int32_t defaultSamplerate() const = 0;
    virtual std::int32_t defaultBufferSize() const = 0;
    virtual std::int32_t defaultMonitorType() const = 0;
    virtual std::int32_t defaultInputChannel1() const = 0;
    virtual std::int32_t defaultInputChannel2() const = 0;
    virtual std::int32_t defaultInputChannel3() const = 0;
    virtual std::int32_t defaultOutputChannel1() const = 0;
    virtual std::int32_t defaultOutputChannel2() const = 0;
    virtual bool defaultEnabledInputAsStereo() const = 0;

    virtual bool isDirtyDriverName() const = 0;
    virtual bool isDirtyDeviceName() const = 0;
    virtual bool isDirtyInputDeviceName() const = 0;
    virtual bool isDirtyOutputDeviceName() const = 0;
    virtual bool isDirtySamplerate() const = 0;
    virtual bool isDirtyBufferSize() const = 0;
    virtual bool isDirtyMonitorType() const = 0;
    virtual bool isDirtyInputChannel1() const = 0;
    virtual bool isDirtyInputChannel2() const = 0;
    virtual bool isDirtyInputChannel3() const = 0;
    virtual bool isDirtyOutputChannel1() const = 0;
    virtual bool isDirtyOutputChannel2() const = 0;
    virtual bool isDirtyEnabledInputAsStereo() const = 0;
    /** The main store's dirty test for any key; false without a store. */
    virtual bool isDirty(const std::string& key) const = 0;
    /** Whether the key holds a pending value of any type; false without a store. */
    virtual bool hasValue(const std::string& key) const = 0;
    /** Every extra key whose pending value is a text. */
    virtual std::map<std::string, std::string> getExtraSettings() const = 0;

protected:
    AudioSettingsDataSource() = default;
    AudioSettingsDataSource(const AudioSettingsDataSource&) = default;
    AudioSettingsDataSource& operator=(const AudioSettingsDataSource&) = default;
    AudioSettingsDataSource(AudioSettingsDataSource&&) = default;
    AudioSettingsDataSource& operator=(AudioSettingsDataSource&&) = default;
};

}  // namespace VELTRANO
