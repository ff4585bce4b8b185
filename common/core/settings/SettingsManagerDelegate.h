#pragma once

namespace VELTRANO {

/** The settings manager's write side, as the engine uses it. Main thread. */
class SettingsManagerDelegate {
public:
    virtual ~SettingsManagerDelegate() = default;

    /** Saves the settings. */
    virtual void save() = 0;
    /** Tells whether the core's settings panel is shown. */
    virtual void setPanelState(bool presented) = 0;

protected:
    SettingsManagerDelegate() = default;
    SettingsManagerDelegate(const SettingsManagerDelegate&) = default;
    SettingsManagerDelegate& operator=(const SettingsManagerDelegate&) = default;
    SettingsManagerDelegate(SettingsManagerDelegate&&) = default;
    SettingsManagerDelegate& operator=(SettingsManagerDelegate&&) = default;
};

}  // namespace VELTRANO
