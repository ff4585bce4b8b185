#pragma once

#include "Preferences.h"

#include <memory>

namespace VELTRANO {

class AudioSettings;

/** The settings manager's read side. Main thread. */
class SettingsManagerDataSource {
public:
    virtual ~SettingsManagerDataSource() = default;

    /** The preferences; empty when absent. */
    virtual std::shared_ptr<Preferences> getPreferences() const = 0;
    /** The audio settings ("audio.json" and "extra_audio.json"); empty when absent. */
    virtual std::shared_ptr<AudioSettings> getAudioSettings() const = 0;
    /** True while the engine's settings panel is shown. */
    virtual bool isPresentedPanel() const = 0;

protected:
    SettingsManagerDataSource() = default;
    SettingsManagerDataSource(const SettingsManagerDataSource&) = default;
    SettingsManagerDataSource& operator=(const SettingsManagerDataSource&) = default;
    SettingsManagerDataSource(SettingsManagerDataSource&&) = default;
    SettingsManagerDataSource& operator=(SettingsManagerDataSource&&) = default;
};

}  // namespace VELTRANO
