#pragma once

// The engine interface with every operation but widget lookup and the observer list doing nothing, for
// test engines that only need a few widgets. It has no studio: asking for one is a test's mistake.

#include <QLApp.h>

#include <optional>
#include <stdexcept>

class QLAppTestBase : public QLApp {
public:
    bool Initialize(const QLAppInitParam& /*param*/) override { return true; }
    void Finalize(bool /*detach_observers*/) override {}
    void Prepare(bool /*mute*/) override {}
    void Wakeup(bool /*start_driver*/) override {}
    void OnShortCycleTimer() override {}
    void OnLongCycleTimer() override {}
    void OnSuspend() override {}
    void OnResume() override {}
    void StartAudioDriver() override {}
    void StopAudioDriver() override {}
    bool SetCoreContext(const std::shared_ptr<VELTRANO::QLAppDependency>& /*dependency*/,
                        const std::shared_ptr<VELTRANO::ILogContext>& /*log_context*/,
                        const std::shared_ptr<VELTRANO::VTRoomDataSource>& /*room_data_source*/,
                        const std::shared_ptr<VELTRANO::VTRoomDelegate>& /*room_delegate*/) override {
        return true;
    }
    void notify_to_ui(int /*widget_id*/, int /*panel_id*/, const std::string& /*entity_id*/) override {}
    void SetWidgetBridge(VELTRANO::IWidgetBridge* /*bridge*/) override {}
    void applyPreferences() override {}
    void setRestoringSettings(bool /*restoring*/) override {}
    void presentSettingsPanel() override {}
    void closeSettingsPanel() override {}
    void preResetSettings() override {}
    void resetSettings() override {}
    void presentReceptionPanel() override {}
    void closeReceptionPanel() override {}
    VELTRANO::Studio& getStudio() override { throw std::logic_error("a test engine has no studio"); }
    std::optional<VELTRANO::RoomProperty> getStudioRoomProperty() override;
};

// Declared above with an incomplete room type; defined where the type is known.
#include <RoomProperty.h>
inline std::optional<VELTRANO::RoomProperty> QLAppTestBase::getStudioRoomProperty() {
    return std::nullopt;
}
