#pragma once

#include "StandinPreferences.h"

#include <AudioSettings.h>
#include <SettingsManagerDataSource.h>
#include <SettingsManagerDelegate.h>

#include <memory>
#include <mutex>

class QLApp;

namespace VELTRANO::CoreStandin {

/**
 * The settings manager's two sides over stand-in preferences and, when given, real audio settings:
 * `save` commits the preferences, saves the audio settings and counts, `setPanelState` records whether
 * the panel is shown. It runs the engine's settings-panel sequences of start-up and reset; the writes of
 * the stored values into the widgets between opening and closing the panel are the settings
 * subsystem's. Any thread, except the two sequences (main thread).
 */
class StandinSettingsManager final : public SettingsManagerDataSource, public SettingsManagerDelegate {
public:
    explicit StandinSettingsManager(
        std::shared_ptr<StandinPreferences> preferences = std::make_shared<StandinPreferences>(),
        std::shared_ptr<AudioSettings> audio_settings = nullptr);

    std::shared_ptr<Preferences> getPreferences() const override;
    std::shared_ptr<AudioSettings> getAudioSettings() const override;
    bool isPresentedPanel() const override;
    void save() override;
    void setPanelState(bool presented) override;

    std::shared_ptr<StandinPreferences> preferences() const;
    int saveCount() const;

    /**
     * The start-up restore, after the engine got its core context: the engine is told that settings are
     * being restored (it sends no usage events meanwhile), the panel is presented and closed again
     * (which, outside a room, starts the audio driver when the engine auto-starts it), and the flag is
     * cleared.
     */
    static void restoreSettings(QLApp& engine);
    /** A reset: the panel is presented and closed, then the engine resets its settings. */
    static void resetSettings(QLApp& engine);

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<StandinPreferences> m_preferences;
    std::shared_ptr<AudioSettings> m_audio_settings;
    bool m_is_presented = false;
    int m_saves = 0;
};

}  // namespace VELTRANO::CoreStandin
