#pragma once

#include "AudioSettings.h"
#include "ISettingsManager.h"
#include "Preferences.h"

#include <BroadcastProvider.h>
#include <WidgetBroadcastProvider.h>

#include <memory>
#include <string>

class QLApp;

namespace VELTRANO {

/**
 * Owns the preferences ("preferences.json") and the audio settings ("audio.json", "extra_audio.json")
 * and moves them to and from the engine's widgets: `restoreSettings` pushes the stored values in at
 * start-up, `save` and `finalize` pull the engine's values back and write them, `reset` puts every
 * setting back to its default. Fractions meet the engine's faders rounded to nearest (volumes x216,
 * reverb x127); a stored value that is not a finite number is pushed as its key's default. Keeps widget
 * 1 (panel shown) and 3 (reset) of the settings panel (15) up to date. Main thread.
 */
class SettingsManager final : public std::enable_shared_from_this<SettingsManager>,
                              public ISettingsManager,
                              public BroadcastProvider,
                              public WidgetBroadcastProvider {
public:
    /** `engine` is not owned and must outlive the manager; it may be null (nothing reaches an engine). */
    SettingsManager(const std::shared_ptr<WidgetManager>& settings_widgets, QLApp* engine);
    ~SettingsManager() override = default;
    SettingsManager(const SettingsManager&) = delete;
    SettingsManager& operator=(const SettingsManager&) = delete;
    SettingsManager(SettingsManager&&) = delete;
    SettingsManager& operator=(SettingsManager&&) = delete;

    /** Creates and loads both setting objects in `settings_directory`, and follows bus key 3. */
    void initialize(const std::string& settings_directory,
                    const std::shared_ptr<WidgetManager>& preferences_widgets = nullptr);
    /** Leaves the bus, pulls the engine's values, saves and finalises both objects. */
    void finalize();
    /** The start-up push of the stored settings into the engine, inside the engine's restoring flag. */
    void restoreSettings();

    std::shared_ptr<Preferences> getPreferences() const override { return m_preferences; }
    std::shared_ptr<AudioSettings> getAudioSettings() const override { return m_audio_settings; }
    bool isPresentedPanel() const override { return m_presented_panel; }

    void save() override;
    void reset() override;
    void setPanelState(bool presented) override;
    void togglePanel() override;
    void presentPanel() override;
    void closePanel() override;

    /** The engine's step of a stored fraction: rounded to nearest, within 0..`steps`; a non-finite
     *  fraction gives the step of `fallback`. */
    static int faderStep(double fraction, int steps, double fallback);

private:
    void subscribe();
    void unsubscribe();
    void extractPreferences();
    void extractAudioSettings();
    void propagatePreferences();
    void propagateAudioSettings();
    void propagateSettings();

    bool m_presented_panel = false;
    std::shared_ptr<Preferences> m_preferences;
    std::shared_ptr<AudioSettings> m_audio_settings;
    QLApp* const m_engine;
    std::shared_ptr<int> m_subscription = std::make_shared<int>(0);
};

}  // namespace VELTRANO
