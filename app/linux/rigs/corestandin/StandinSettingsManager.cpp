/*
 * Hands out the shared preferences and audio settings, keeps the panel flag and the save counter
 * under one mutex, and drives the engine through its settings-panel sequences. The two sequences
 * use only the engine passed in, not this object's state, so they take no lock.
 */
#include "StandinSettingsManager.h"

#include <QLApp.h>

#include <utility>

namespace VELTRANO::CoreStandin {

StandinSettingsManager::StandinSettingsManager(std::shared_ptr<StandinPreferences> preferences,
                                               std::shared_ptr<AudioSettings> audio_settings)
    : m_preferences(std::move(preferences)), m_audio_settings(std::move(audio_settings)) {}

std::shared_ptr<Preferences> StandinSettingsManager::getPreferences() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_preferences;
}

std::shared_ptr<AudioSettings> StandinSettingsManager::getAudioSettings() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_audio_settings;
}

bool StandinSettingsManager::isPresentedPanel() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_is_presented;
}

// The counter rises on every call, even when both pointers are null and nothing is written.
void StandinSettingsManager::save() {
    std::shared_ptr<StandinPreferences> preferences;
    std::shared_ptr<AudioSettings> audio_settings;
    {
        // Only the counter and the pointer copies need the lock. Committing and saving run after
        // it is released, so slow writes do not block the getters, and the copies keep both
        // objects alive meanwhile.
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_saves;
        preferences = m_preferences;
        audio_settings = m_audio_settings;
    }
    if (preferences) {
        preferences->commit();
    }
    if (audio_settings) {
        audio_settings->save();
    }
}

void StandinSettingsManager::setPanelState(bool presented) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_is_presented = presented;
}

std::shared_ptr<StandinPreferences> StandinSettingsManager::preferences() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_preferences;
}

int StandinSettingsManager::saveCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_saves;
}

void StandinSettingsManager::restoreSettings(QLApp& engine) {
    engine.setRestoringSettings(true);
    engine.presentSettingsPanel();
    engine.closeSettingsPanel();
    engine.setRestoringSettings(false);
}

// Unlike `restoreSettings`, this does not set the restoring flag around the panel. The panel is
// closed again before `preResetSettings`, which in turn comes before the reset itself.
void StandinSettingsManager::resetSettings(QLApp& engine) {
    engine.presentSettingsPanel();
    engine.closeSettingsPanel();
    engine.preResetSettings();
    engine.resetSettings();
}

}  // namespace VELTRANO::CoreStandin
