#include "StandinSettingsManager.h"

#include <utility>

namespace VELTRANO::CoreStandin {

StandinSettingsManager::StandinSettingsManager(std::shared_ptr<StandinPreferences> preferences)
    : m_preferences(std::move(preferences)) {}

std::shared_ptr<Preferences> StandinSettingsManager::getPreferences() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_preferences;
}

std::shared_ptr<AudioSettings> StandinSettingsManager::getAudioSettings() const {
    // There are no audio settings here, so callers must cope with null.
    return nullptr;
}

bool StandinSettingsManager::isPresentedPanel() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_is_presented;
}

void StandinSettingsManager::save() {
    std::shared_ptr<StandinPreferences> preferences;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Counts calls, not commits: the number rises even when there are no preferences to
        // commit.
        ++m_saves;
        preferences = m_preferences;
    }
    // Committed after the lock is released, so code run by the commit may call back into this
    // manager without deadlock.
    if (preferences) {
        preferences->commit();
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

}  // namespace VELTRANO::CoreStandin
