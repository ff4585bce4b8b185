#pragma once

namespace VELTRANO {

/** The settings manager's write side. Main thread. */
class SettingsManagerDelegate {
public:
    virtual ~SettingsManagerDelegate() = default;

    /** Pulls the engine's values into the settings and writes them. */
    virtual void save() = 0;
    /** Every setting back to its default, pushed into the engine; files change at the next save. */
    virtual void reset() = 0;
    /** Told by the engine when its settings panel opens or closes. */
    virtual void setPanelState(bool presented) = 0;
    /** Closes the panel when shown, else presents it. */
    virtual void togglePanel() = 0;
    virtual void presentPanel() = 0;
    virtual void closePanel() = 0;

protected:
    SettingsManagerDelegate() = default;
    SettingsManagerDelegate(const SettingsManagerDelegate&) = default;
    SettingsManagerDelegate& operator=(const SettingsManagerDelegate&) = default;
    SettingsManagerDelegate(SettingsManagerDelegate&&) = default;
    SettingsManagerDelegate& operator=(SettingsManagerDelegate&&) = default;
};

}  // namespace VELTRANO
