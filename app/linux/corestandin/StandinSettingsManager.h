#pragma once

#include "StandinPreferences.h"

#include <SettingsManagerDataSource.h>
#include <SettingsManagerDelegate.h>

#include <memory>
#include <mutex>

namespace VELTRANO::CoreStandin {

/**
 * The settings manager's two sides over stand-in preferences and without audio settings: `save`
 * commits the preferences and counts, `setPanelState` records whether the panel is shown. Any thread.
 */
class StandinSettingsManager final : public SettingsManagerDataSource, public SettingsManagerDelegate {
public:
    explicit StandinSettingsManager(
        std::shared_ptr<StandinPreferences> preferences = std::make_shared<StandinPreferences>());

    std::shared_ptr<Preferences> getPreferences() const override;
    std::shared_ptr<AudioSettings> getAudioSettings() const override;
    bool isPresentedPanel() const override;
    void save() override;
    void setPanelState(bool presented) override;

    std::shared_ptr<StandinPreferences> preferences() const;
    int saveCount() const;

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<StandinPreferences> m_preferences;
    bool m_is_presented = false;
    int m_saves = 0;
};

}  // namespace VELTRANO::CoreStandin
