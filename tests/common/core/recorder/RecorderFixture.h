/*
 * Runs a recorder against an engine whose widgets are simulated and turns what happens into one
 * ordered list of strings. RecorderEnvironment owns the list, the engine, the widget targets, the
 * panel 27 manager and the fakes, and the parts that log hold a reference to that list. A command
 * to a simulated widget is logged first and then changes the fixture's state, which later reads
 * return. Announcements find the list through a static pointer to the current environment, so
 * environments must be used one at a time.
 */
#pragma once

// The engine's main-panel widgets the recorder drives (10, 12, 59, 60, 64, 69) behaving as the engine's
// handlers do, small fakes for the navigator, the studio and the log creator, and an engine whose
// announcements of panel 27 are written to the same log, so one list shows what happened in what order.

#include <ManualMainQueue.h>
#include <PanelWidgetManagers.h>
#include <PlatformWidgetBroadcaster.h>
#include <QLAppEngine.h>
#include <QLAppPanelTargets.h>
#include <QLWidget.h>
#include <RecorderDependency.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace VELTRANO::TestRecorder {

using Log = std::vector<std::string>;

/** The main panel's recording and player controls. */
class MainPanelFixture {
public:
    // The lookup registered for panel 0 captures this, so the fixture must stay at one address for
    // as long as the targets may call it. An id outside the list gives a null binder.
    MainPanelFixture(QLApp_& engine, QLAppPanelTargets& targets, Log& log) : m_log(log) {
        for (int id : {10, 12, 59, 60, 64, 69}) {
            auto widget = std::make_unique<Widget>();
            widget->fixture = this;
            widget->app = &engine;
            widget->widget_id = id;
            widget->panel_id = 0;
            widget->view_state = &m_cell;
            m_widgets[id] = std::move(widget);
        }
        targets.set(0, [this](int widget_id, const std::string&) -> QLWidgetBinder* {
            const auto found = m_widgets.find(widget_id);
            return found == m_widgets.end() ? nullptr : found->second.get();
        });
    }

    // Tests also read and set these fields directly. A direct change adds nothing to the log,
    // while a change made through a widget does.
    bool recording = false;      // 59
    std::string recording_path;  // 60
    std::string player_file;     // 10
    int player_source = 1;       // 69: 0 audio file, 1 metronome
    bool metronome = false;      // 64
    bool playing = false;        // 12

private:
    struct Widget final : QLWidget {
        MainPanelFixture* fixture = nullptr;

        // Answers from the fixture's fields at the time of the call, so a state set by a test is
        // what the next read returns.
        int Value() const override {
            switch (widget_id) {
                case 59:
                    return fixture->recording ? 1 : 0;
                case 64:
                    return fixture->metronome ? 1 : 0;
                case 69:
                    return fixture->player_source;
                default:
                    return 0;
            }
        }
        bool Flag() const override { return widget_id == 64 && fixture->metronome; }
        // Start and stop of a recording both log "59 press", because the button is a toggle; the
        // recording field tells them apart. A widget without a state to toggle still logs its
        // press.
        void DoIt() override {
            fixture->m_log.push_back(std::to_string(widget_id) + " press");
            if (widget_id == 59) {
                fixture->recording = !fixture->recording;
            } else if (widget_id == 64) {
                fixture->metronome = !fixture->metronome;
            } else if (widget_id == 12) {
                fixture->playing = !fixture->playing;
            }
        }
        // Any of the widgets logs the value, but 69 alone keeps it: DoIt(0) there logs "69 0" and
        // selects the audio file.
        void DoIt(int value) override {
            fixture->m_log.push_back(std::to_string(widget_id) + " " + std::to_string(value));
            if (widget_id == 69) {
                fixture->player_source = value;
            }
        }
        // The text is stored as it comes and no file is opened, so even a path that cannot exist
        // ends up in the field.
        void DoIt(const std::string& text) override {
            fixture->m_log.push_back(std::to_string(widget_id) + " " + text);
            if (widget_id == 60) {
                fixture->recording_path = text;
            } else if (widget_id == 10) {
                fixture->player_file = text;
            }
        }
        using QLWidget::DoIt;
    };

    Log& m_log;
    // The widgets all point at this one cell, so they share a single view state.
    QL_VIEW_STATE m_cell = QL_VIEW_STATE_SHOW;
    // Owns the widgets whose raw addresses the lookup hands out; those addresses are valid as long
    // as the fixture lives.
    std::map<int, std::unique_ptr<Widget>> m_widgets;
};

// Logs the calls that take the user somewhere and ignores the rest. The log is held by reference
// and must outlive this object.
class FakeNavigator final : public NavigatorDelegate {
public:
    explicit FakeNavigator(Log& log) : m_log(log) {}
    void openUri(const std::string& uri) override { m_log.push_back("open " + uri); }
    void presentLocalContent(const std::string& path) override { m_log.push_back("present " + path); }
    void triggerNavigation(int32_t widget_id, const std::string& entity_id) override {
        m_log.push_back("navigate " + std::to_string(widget_id) + " " + entity_id);
    }
    // The rest of the navigator is not the recorder's business.
    void setTutorialPresented(const std::string&, bool) override {}
    void setShouldEditProfile(bool) override {}
    void setShouldAlertAccountDeletion(bool) override {}
    void checkUpdate(bool) override {}
    void setUpdateCheckState(UpdateCheckState, bool) override {}
    void alertVstMultiBool() override {}
    void setShouldAlertExternalLink(bool) override {}
    void setZoomFactor(int64_t) override {}
    void setChatFontSizeOffset(int64_t) override {}
    void setDisabledGpu(bool) override {}

private:
    Log& m_log;
};

class FakeStudio final : public StudioDataSource {
public:
    std::optional<RoomProperty> getProperty() const override { return room; }
    bool isOwner() const override { return false; }
    std::optional<int64_t> getMemberIndex(const std::string&) const override { return std::nullopt; }

    // Empty by default, which stands for being outside a room. Tests assign or reset it between
    // calls.
    std::optional<RoomProperty> room;
};

class FakeLogCreator final : public LogCreatorDelegate {
public:
    explicit FakeLogCreator(Log& log) : m_log(log) {}
    // Take 1 in "room-7" named "Jam" gives "event start 1 room-7 Jam". An empty name leaves the
    // separating blank at the end of the line.
    void sendStartingRecording(int32_t take, const std::string& id, const std::string& name) override {
        m_log.push_back("event start " + std::to_string(take) + " " + id + " " + name);
    }
    void sendStoppingRecording(int32_t take, const std::string& id, const std::string& name) override {
        m_log.push_back("event stop " + std::to_string(take) + " " + id + " " + name);
    }

private:
    Log& m_log;
};

// The pointers start out null, so a bare instance is a dependency that has nothing to offer.
class FakeDependency final : public RecorderDependency {
public:
    std::shared_ptr<NavigatorDelegate> navigatorDelegate() const override { return navigator; }
    std::shared_ptr<StudioDataSource> studioDataSource() const override { return studio; }
    std::shared_ptr<LogCreatorDelegate> logCreatorDelegate() const override { return log_creator; }

    std::shared_ptr<NavigatorDelegate> navigator;
    // Kept as the fake's own type so that tests can reach room without a cast.
    std::shared_ptr<FakeStudio> studio;
    std::shared_ptr<LogCreatorDelegate> log_creator;
};

/**
 * A main queue, widget broadcasting switched on, an engine with the main-panel fixture, and the
 * recorder panel's manager. Panel 27 announcements are logged as "announce <widget>" followed by what
 * `onAnnounce` returns (for instance the take at that moment).
 */
class RecorderEnvironment {
public:
    explicit RecorderEnvironment(const std::shared_ptr<CoreContextDataSource>& context = nullptr)
        : panel(engine, targets, log) {
        m_previous = MainQueue::install(m_queue);
        PlatformWidgetBroadcaster::setEnabled(true);
        s_current = this;
        // The callback captures nothing and finds the environment through s_current. Announcements
        // of other panels are dropped.
        engine.Attach(m_observer, [](void*, int widget_id, int panel_id) {
            if (panel_id == 27 && s_current != nullptr) {
                // The returned text is joined on without a separator, so it brings its own leading
                // blank: " take 1" gives "announce 1 take 1". Without a callback the line ends
                // after the widget id.
                s_current->log.push_back("announce " + std::to_string(widget_id) +
                                         (s_current->onAnnounce ? s_current->onAnnounce(widget_id) : ""));
            }
        });
        manager = makePanelWidgetManager(27, &engine, context);
        dependency->navigator = std::make_shared<FakeNavigator>(log);
        dependency->studio = std::make_shared<FakeStudio>();
        dependency->log_creator = std::make_shared<FakeLogCreator>(log);
    }
    // s_current is cleared first, so an announcement during the rest of the teardown fails the
    // null check instead of reaching a log that is going away.
    ~RecorderEnvironment() {
        s_current = nullptr;
        PlatformWidgetBroadcaster::setEnabled(false);
        m_queue->shutdown();
        MainQueue::install(m_previous);
    }
    // A copy would be wrong because the panel's lookup, the fakes and s_current refer to this very
    // object.
    RecorderEnvironment(const RecorderEnvironment&) = delete;
    RecorderEnvironment& operator=(const RecorderEnvironment&) = delete;

    // Declared first because the members below refer to it. Members are destroyed in reverse
    // order, so the log outlives the panel, and the engine outlives both the panel and the manager
    // held here.
    Log log;
    QLAppPanelTargets targets;
    QLApp_ engine{targets.seam()};
    MainPanelFixture panel;
    std::shared_ptr<WidgetManager> manager;
    std::shared_ptr<FakeDependency> dependency = std::make_shared<FakeDependency>();
    std::function<std::string(int widget_id)> onAnnounce;

private:
    static inline RecorderEnvironment* s_current = nullptr;
    std::shared_ptr<ManualMainQueue> m_queue = std::make_shared<ManualMainQueue>();
    std::shared_ptr<MainQueue> m_previous;
    std::shared_ptr<int> m_observer = std::make_shared<int>(0);
};

}  // namespace VELTRANO::TestRecorder
