#pragma once

#include "QLWidgetBinder.h"

#include <memory>
#include <optional>
#include <string>

class IQLAppAudioDriver;
class IQLMIDIPort;
class IQLAppEventHook;
struct AUDFILE_CODEC;

namespace qlwebapi {
class IQLWebApi;
}

namespace VELTRANO {
class IWidgetBridge;
class QLAppDependency;
class ILogContext;
class VTRoomDataSource;
class VTRoomDelegate;
class Studio;
struct RoomProperty;
}  // namespace VELTRANO

/**
 * An observer of the engine's widget changes, called on the main thread with the owner it was attached
 * with, the widget id (-1: the whole panel) and the panel id. It may read the widget (and its entity id)
 * through `QLApp::Target` while it runs, and may attach or detach observers.
 */
using QLAppObserverFunc = void (*)(void* owner, int widget_id, int panel_id);

/** What the file-recording handler tells the application when a recording file is complete. */
class IQLAppEventHook {
public:
    virtual void OnAudioRecordingStopped(const std::string& path) = 0;
    virtual ~IQLAppEventHook() = default;

protected:
    IQLAppEventHook() = default;
    IQLAppEventHook(const IQLAppEventHook&) = default;
    IQLAppEventHook& operator=(const IQLAppEventHook&) = default;
    IQLAppEventHook(IQLAppEventHook&&) = default;
    IQLAppEventHook& operator=(IQLAppEventHook&&) = default;
};

/** The engine's start record. The driver selector and both MIDI ports are required. */
struct QLAppInitParam {
    IQLAppAudioDriver* audio_driver = nullptr;
    int member_limit = 5;  // 2 to 10
    int driver_auto_start = 1;
    IQLMIDIPort* midi_in = nullptr;
    IQLMIDIPort* midi_out = nullptr;
    qlwebapi::IQLWebApi* webapi = nullptr;  // may be null: the null client is used
    IQLAppEventHook* event_hook = nullptr;  // may be null: a hook that does nothing is used
    std::string play_test_path_44k;
    std::string play_test_path_48k;
    /** Complete RIFF WAVE images: error, join and loss alarms, each at 44.1 kHz then 48 kHz. */
    std::string alarm_error_44k;
    std::string alarm_error_48k;
    std::string alarm_join_44k;
    std::string alarm_join_48k;
    std::string alarm_loss_44k;
    std::string alarm_loss_48k;
    std::string ellipsis;
    const AUDFILE_CODEC* extra_codec = nullptr;  // may be null
};

/**
 * The application engine as everybody else sees it. Everything runs on the main thread.
 */
class QLApp {
public:
    /**
     * The widget at (widget id, panel id); the entity id does not take part in the lookup. Never null:
     * an address that names no widget gives `QLAppWidgetUndefined()`.
     */
    virtual QLWidgetBinder* Target(int widget_id, int panel_id, const std::string& entity_id) = 0;

    /** Shows numbered message `message_id` on the main panel's message line. */
    virtual void display_message(int message_id) { (void)message_id; }
    /** True only for the application engine itself, which alone can enter a room. */
    virtual bool isApplicationEngine() const { return false; }

    /** True on success or when already initialised; false for an invalid record (nothing is stored) or
     *  when the session engine cannot be started. */
    virtual bool Initialize(const QLAppInitParam& param) = 0;

    /** Leaves a room the user is in, ends the checker, the driver and the session engine; with
     *  `detach_observers` also empties the observer list. Nothing when not initialised. */
    virtual void Finalize(bool detach_observers) = 0;

    /** Registers `callback` for `owner` (kept weakly), replacing the owner's earlier callback. An empty
     *  owner or a null callback registers nothing. */
    virtual void Attach(const std::shared_ptr<void>& owner, QLAppObserverFunc callback) = 0;

    /** Removes the owner's callback, if any. */
    virtual void Detach(const std::shared_ptr<void>& owner) = 0;

    /** Initialises the audio driver, detects its devices and loads its defaults; with `mute` the own
     *  input starts muted. */
    virtual void Prepare(bool mute) = 0;

    /** With `start_driver` starts the audio driver; always applies the user profile. */
    virtual void Wakeup(bool start_driver) = 0;

    virtual void OnShortCycleTimer() = 0;
    virtual void OnLongCycleTimer() = 0;
    virtual void OnSuspend() = 0;
    virtual void OnResume() = 0;
    virtual void StartAudioDriver() = 0;
    virtual void StopAudioDriver() = 0;

    /** The core's services, log and room hand-over; the result is not read by the caller. */
    virtual bool SetCoreContext(const std::shared_ptr<VELTRANO::QLAppDependency>& dependency,
                                const std::shared_ptr<VELTRANO::ILogContext>& log_context,
                                const std::shared_ptr<VELTRANO::VTRoomDataSource>& room_data_source,
                                const std::shared_ptr<VELTRANO::VTRoomDelegate>& room_delegate) = 0;

    virtual void applyPreferences() = 0;
    virtual void setRestoringSettings(bool restoring) = 0;
    virtual void presentSettingsPanel() = 0;
    virtual void closeSettingsPanel() = 0;
    virtual void preResetSettings() = 0;
    virtual void resetSettings() = 0;
    virtual void presentReceptionPanel() = 0;
    virtual void closeReceptionPanel() = 0;

    /**
     * Announces one widget change to the attached observers and then to the widget bridge; see
     * `QLApp_::notify_to_ui`. Main thread.
     */
    virtual void notify_to_ui(int widget_id, int panel_id, const std::string& entity_id) = 0;

    /**
     * The core's side of the engine's widgets: the service panels' widgets come from it and announced
     * changes go on to it. Null (the start) answers the service panels with the undefined widget and
     * tells nobody beyond the observers. Not owned: it must outlive the engine or be replaced first.
     */
    virtual void SetWidgetBridge(VELTRANO::IWidgetBridge* bridge) = 0;

    /** The engine's studio: its twelve member consoles and the rack. */
    virtual VELTRANO::Studio& getStudio() = 0;

    /** The current room as the core's studio manager knows it; empty without one. */
    virtual std::optional<VELTRANO::RoomProperty> getStudioRoomProperty() = 0;

    virtual ~QLApp() = default;

protected:
    QLApp() = default;
    QLApp(const QLApp&) = default;
    QLApp& operator=(const QLApp&) = default;
    QLApp(QLApp&&) = default;
    QLApp& operator=(QLApp&&) = default;
};
