#pragma once

// One instance of the program: an engine model with its stand-in audio driver, MIDI devices without a
// backend, the core's stand-in services, a usage-record file and a client of the in-process room.

#include "headless_options.h"

#include <QLAppDrvStandin.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QL2AppModel;
class QL2EventDispatcher;
class QL2WidgetModel;
class QLApp;

namespace VELTRANO {
class IVTRoom;
namespace TestRoom {
class TestRoomService;
class TestAccount;
}  // namespace TestRoom
class SettingsManager;

namespace CoreStandin {
class StandinCoreContext;
class StandinLogContext;
class StandinStudioManager;
}  // namespace CoreStandin
}  // namespace VELTRANO

namespace VELTRANO::Headless {

/** What a change or a read of one widget shows, as one JSON object. */
struct WidgetReading {
    std::size_t instance = 0;
    std::int32_t panel = 0;
    std::int32_t widget = 0;
    std::string entity;
    std::int64_t value = 0;
    std::string text;
    int view_state = 0;
};

class HeadlessInstance {
public:
    struct Setup {
        std::size_t index = 0;  // 0 or 1
        std::uint32_t rate_hz = 48000;
        std::uint32_t frames = 128;
        bool start_muted = false;
        /** Only one instance per process feeds the recorder and meets the core facade. */
        bool is_primary = true;
        InstanceOptions options;
    };

    using ChangeSink = std::function<void(const WidgetReading& reading)>;

    HeadlessInstance(Setup setup, std::shared_ptr<TestRoom::TestRoomService> service);
    ~HeadlessInstance();
    HeadlessInstance(const HeadlessInstance&) = delete;
    HeadlessInstance& operator=(const HeadlessInstance&) = delete;
    HeadlessInstance(HeadlessInstance&&) = delete;
    HeadlessInstance& operator=(HeadlessInstance&&) = delete;

    /**
     * The start-up order: the model with its engine, driver detection, prepare, wake-up without the
     * driver, the boot check, the core's stand-ins given with the settings restore that starts the
     * driver, then the dispatcher watching every panel, whose changes go to `sink`. False with the
     * reason in *error.
     */
    bool start(ChangeSink sink, std::string* error);
    /** The 100 ms and 500 ms cycles. */
    void shortCycle();
    void longCycle();
    /** The shut-down order: dispatchers detached, the model finalised (a session is left with "auto
     *  leave"), the core's stand-ins released. Twice is harmless. */
    void shutDown();

    /** One widget as it reads now; with `entity` the reads that take an entity id. */
    WidgetReading read(std::int32_t panel, std::int32_t widget, const std::string* entity);
    /** An action through a widget handle (the `emit` family); false when the address is invalid. */
    struct Action {
        enum class Kind { plain, integer, flag, text };
        Kind kind = Kind::plain;
        std::int64_t integer = 0;
        bool flag = false;
        std::string text;
        const std::string* entity = nullptr;
        std::optional<std::int64_t> transaction_id;
        bool force = false;
    };
    bool act(std::int32_t panel, std::int32_t widget, const Action& action, std::string* error);

    /** The join shortcut: the user id, nickname, room and password into their widgets, then the join
     *  button of `mode` (0 owner, 1 member, 2 time limited). */
    void join(int mode);
    void suspend();
    void resume();
    void openSettings();
    void closeSettings();
    /** Where `record` puts file N. */
    std::string recordingPath(int n) const;

    std::size_t index() const { return m_setup.index; }
    const InstanceOptions& options() const { return m_setup.options; }
    /** Frames the audio driver has rendered in its current run. */
    std::uint64_t framesRendered() const;
    /** Milliseconds since the instance started. */
    std::int64_t msSinceStart() const;
    /** How often the audio driver has started. */
    int driverStarts() const;

private:
    void enterRoomForJoin(int mode);
    void onChange(QL2WidgetModel& widget);
    WidgetReading readHandle(QL2WidgetModel& handle, bool with_entity, const std::string& entity);

    Setup m_setup;
    std::shared_ptr<TestRoom::TestRoomService> m_service;
    std::chrono::steady_clock::time_point m_started;
    std::unique_ptr<QLAppDrvStandin> m_driver;
    std::shared_ptr<TestRoom::TestAccount> m_account;
    std::shared_ptr<IVTRoom> m_room_client;
    std::shared_ptr<CoreStandin::StandinStudioManager> m_studio_manager;
    std::shared_ptr<CoreStandin::StandinLogContext> m_log_context;
    std::shared_ptr<CoreStandin::StandinCoreContext> m_core;
    std::shared_ptr<SettingsManager> m_settings;
    std::unique_ptr<QL2AppModel> m_model;
    std::shared_ptr<QL2EventDispatcher> m_dispatcher;
    ChangeSink m_sink;
    bool m_is_shut_down = false;
};

}  // namespace VELTRANO::Headless
