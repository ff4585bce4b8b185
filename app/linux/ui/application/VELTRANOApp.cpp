/*
 * Receives the shell's notifications and turns them into calls on the engine, the tool windows and
 * the dependency's callbacks. `start` attaches the handlers before it brings the engine up, and
 * `stop` detaches them. Some handlers act at once, while others queue their work through `later`,
 * which drops it when the scene has gone. The engine's model is fetched anew for each use, since a
 * restart replaces the engine and a failed start leaves none. Audio files arrive by import or by
 * drop, and both ways end in `assignAudioFile`.
 */
#include "VELTRANOApp.h"

#include "OpenedUris.h"

#include <Navigator.h>
#include <QL2AppModel.h>
#include <QL2WidgetModel.h>
#include <ShellNotification.h>

#include <vtinternallog.h>

#include <charconv>
#include <filesystem>
#include <map>

namespace VELTRANO2 {
namespace {

// Each number belongs to a widget family of its own (navigation 20, main panel 10, studio 30), so
// each is cast to a different type where it is used.
constexpr std::int32_t kExternalLinkQuestionWidget = 20;
constexpr std::int32_t kBackingTrackWidget = 10;
constexpr std::int32_t kSelectedSongWidget = 30;
constexpr std::int64_t kInSession = static_cast<std::int64_t>(SessionState::inSession);

// Reads the whole text as one decimal number: "125" gives 125 and "-1" gives -1, while "", "12a",
// " 5" and a number beyond 64 bits give none.
std::optional<std::int64_t> decimal(const std::string& text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// Null without an engine, which `requestUrl` takes as a reason to ask.
std::shared_ptr<QL2WidgetModel> questionWidget(const QL2AppModel* model) {
    return model != nullptr ? QL2WidgetModel::initWithNavigationWidget(
                                  model, static_cast<QL2NavigationWidgetType>(kExternalLinkQuestionWidget))
                            : nullptr;
}

}  // namespace

// The title reads the member and not the parameter, which has been moved from by then; this relies
// on `m_dependency` being declared before `m_window_title`.
VELTRANOApp::VELTRANOApp(Dependency dependency)
    : m_dependency(std::move(dependency)), m_window_title("VELTRANO " + m_dependency.version) {
    // Filled in here so that `login` can call it without a check.
    if (!m_dependency.login) {
        m_dependency.login = [](VELTRANO::PlatformCore& core) { core.login(); };
    }
}

// The flag is cleared first, so a queued task or an importer answer that still gets hold of it
// does nothing.
VELTRANOApp::~VELTRANOApp() {
    *m_alive = false;
    stop();
}

void VELTRANOApp::observe(const std::string& name, std::function<void(const std::string& object)> handler) {
    m_observers.push_back(VELTRANO::NotificationCenter::defaultCenter().addObserver(
        name,
        [handler = std::move(handler)](const std::string&, const std::string& object) { handler(object); }));
}

// Runs the task from the queue and not inside the notification that asked for it, so a restart
// does not tear the engine down under its sender. The weak pointer lets a task outlive the scene:
// it then finds no flag, or a false one, and ends.
void VELTRANOApp::later(std::function<void()> task) {
    auto run = [alive = std::weak_ptr<bool>(m_alive), task = std::move(task)] {
        const std::shared_ptr<bool> living = alive.lock();
        if (living && *living) {
            task();
        }
    };
    if (m_dependency.queue) {
        m_dependency.queue->post(std::move(run));
    } else {
        VELTRANO::MainQueue::postToMain(std::move(run));
    }
}

void VELTRANOApp::start() {
    // Attached handlers mean the scene is running, so a second `start` would otherwise handle each
    // notification twice.
    if (!m_observers.empty()) {
        return;
    }
    const auto name = [](ShellNotification key) { return shellNotificationName(key); };
    observe(name(ShellNotification::restartRequired),
            [this](const std::string&) { later([this] { restart(); }); });
    observe(name(ShellNotification::quitApplication), [this](const std::string&) {
        later([this] {
            if (m_dependency.quit) {
                m_dependency.quit();
            }
        });
    });
    observe(name(ShellNotification::presentLogin), [this](const std::string&) {
        later([this] {
            if (m_dependency.present_login) {
                m_dependency.present_login();
            }
        });
    });
    observe(name(ShellNotification::requestUrl), [this](const std::string& uri) { requestUrl(uri); });
    observe(name(ShellNotification::presentTool), [this](const std::string& id) {
        later([this, id] { withToolWindows([&id](ToolWindows& windows) { windows.openTool(id); }); });
    });
    // Docking a tool closes its window just as closing it does, so both notifications share one
    // handler.
    for (const ShellNotification closing : {ShellNotification::closeTool, ShellNotification::dockTool}) {
        observe(name(closing), [this](const std::string& id) {
            if (id.empty()) {
                return;
            }
            later([this, id] { withToolWindows([&id](ToolWindows& windows) { windows.closeTool(id); }); });
        });
    }
    observe(name(ShellNotification::presentFileImporter),
            [this](const std::string& object) { presentFileImporter(object); });
    observe(name(ShellNotification::appInitializationFailed), [this](const std::string&) {
        m_alerted_initialization = true;
        if (m_dependency.show_initialization_alert) {
            m_dependency.show_initialization_alert();
        }
    });
    // Handled at once, not queued. Text that is no number changes nothing; any state but
    // `inSession` clears the flag, and each number read is passed on to the tool windows.
    observe(name(ShellNotification::sessionStateChanged), [this](const std::string& object) {
        const std::optional<std::int64_t> state = decimal(object);
        if (!state) {
            return;
        }
        m_in_session = *state == kInSession;
        withToolWindows(
            [&state](ToolWindows& windows) { windows.sessionStateChanged(static_cast<int>(*state)); });
    });
    observe(name(ShellNotification::zoomFactorChanged), [this](const std::string& object) {
        // "150" is kept as 150.0, a percentage; unreadable text leaves the last value in place.
        if (const std::optional<std::int64_t> percent = decimal(object)) {
            m_zoom_factor = static_cast<double>(*percent);
        }
    });
    observe(name(ShellNotification::fileDropped), [this](const std::string& path) { fileDropped(path); });

    // The handlers are attached by now, so a failure announced while the engine starts still
    // reaches the alert.
    Application& application = *m_dependency.application;
    application.preprocess();
    (void)application.initiate();
    login();
    // Read from the navigator only when the engine came up; without a model the factor is 100
    // percent.
    m_zoom_factor = application.appModel() != nullptr
                        ? static_cast<double>(application.navigator()->zoomFactor())
                        : 100.0;
}

void VELTRANOApp::stop() {
    for (const VELTRANO::NotificationCenter::ObserverId observer : m_observers) {
        VELTRANO::NotificationCenter::defaultCenter().removeObserver(observer);
    }
    m_observers.clear();
}

void VELTRANOApp::login() const {
    // After a failed start there is no core, and the login is skipped without a word.
    if (VELTRANO::PlatformCore* core = m_dependency.application->platformCore()) {
        m_dependency.login(*core);
    }
}

void VELTRANOApp::restart() {
    Application& application = *m_dependency.application;
    // The old engine is ended before `initiate` makes the next one, and the login is repeated
    // because it belongs to the core that went away.
    application.terminate();
    // The bridge schedules the reloads: the pages come back once the new core exists.
    if (m_dependency.reload_browsers) {
        m_dependency.reload_browsers();
    }
    (void)application.initiate();
    login();
}

void VELTRANOApp::withToolWindows(const std::function<void(ToolWindows&)>& act) const {
    // The lock keeps the windows alive while `act` runs; when they are gone, nothing happens.
    if (const std::shared_ptr<ToolWindows> windows = m_dependency.tool_windows.lock()) {
        act(*windows);
    }
}

void VELTRANOApp::requestUrl(const std::string& uri) {
    // Only web and mail addresses leave the application; the address itself is never logged.
    if (!Navigator::mayOpenOutside(uri)) {
        VELTRANO::addILog("application: a page asked to open an address of another scheme",
                          std::map<std::string, std::string>{{"scheme", uriScheme(uri).substr(0, 32)}},
                          VELTRANO::IVTInternalLog::OTHER, VELTRANO::IVTInternalLog::WARNING);
        return;
    }
    const std::shared_ptr<QL2WidgetModel> question = questionWidget(m_dependency.application->appModel());
    // The widget holds whether to ask: false opens the address straight away. With true, or with
    // no engine to tell, the question is shown.
    if (question && !question->boolValue()) {
        if (m_dependency.open_outside) {
            (void)m_dependency.open_outside(uri);
        }
        return;
    }
    alertExternalLink(uri);
}

void VELTRANOApp::alertExternalLink(const std::string& uri) {
    if (!m_dependency.ask_external_link) {
        return;
    }
    const ExternalLinkAnswer answer = m_dependency.ask_external_link(uri);
    // A refusal ends here, so a tick given with "cancel" is not stored.
    if (!answer.open) {
        return;
    }
    if (m_dependency.open_outside) {
        (void)m_dependency.open_outside(uri);
    }
    if (answer.suppress) {
        // Looked up only now, because the engine may have changed while the modal question was
        // open. The false stored here is what `requestUrl` reads next time to skip the question.
        if (const std::shared_ptr<QL2WidgetModel> question =
                questionWidget(m_dependency.application->appModel())) {
            question->emitWithBool(false);
        }
    }
}

// Expects a widget number, a line feed and the requester's id: "10\nabc" gives 10 and "abc".
// Without a line feed or a readable number the request is dropped.
void VELTRANOApp::presentFileImporter(const std::string& object) {
    if (m_importer_ids) {
        return;  // one request at a time
    }
    const std::size_t line_feed = object.find('\n');
    if (line_feed == std::string::npos) {
        return;
    }
    const std::optional<std::int64_t> widget_id = decimal(object.substr(0, line_feed));
    if (!widget_id) {
        return;
    }
    // Set before the dialog is asked for, since it marks the request as open and `importerClosed`
    // does nothing without it, even if the answer comes at once.
    m_importer_ids = ImporterIds{static_cast<std::int32_t>(*widget_id), object.substr(line_feed + 1)};
    if (!m_dependency.run_importer) {
        // With no dialog to show, the request ends as if cancelled, so the requesting tool still
        // gets its window back.
        importerClosed(std::nullopt);
        return;
    }
    m_dependency.run_importer([this, alive = std::weak_ptr<bool>(m_alive)](std::optional<std::string> path) {
        const std::shared_ptr<bool> living = alive.lock();
        if (living && *living) {
            importerClosed(path);
        }
    });
}

// The requester's window opens after a cancel too, and also when the file was not taken because no
// session is on.
void VELTRANOApp::importerClosed(const std::optional<std::string>& path) {
    if (!m_importer_ids) {
        return;
    }
    if (path) {
        (void)assignAudioFile(*path);
    }
    // The id is copied out and the request cleared first, so that a new import can be accepted
    // from the moment the window opens.
    const std::string requester = m_importer_ids->entity_id;
    m_importer_ids.reset();
    withToolWindows([&requester](ToolWindows& windows) { windows.openTool(requester); });
}

void VELTRANOApp::fileDropped(const std::string& path) {
    // The application comes to the front for each dropped file, even one that is then refused for
    // want of a session.
    if (m_dependency.activate) {
        m_dependency.activate();
    }
    if (assignAudioFile(path)) {
        later(
            [this] { withToolWindows([](ToolWindows& windows) { windows.openTool(kAudioPlayerToolId); }); });
    }
}

bool VELTRANOApp::assignAudioFile(const std::string& path) {
    const QL2AppModel* model = m_dependency.application->appModel();
    const std::shared_ptr<QL2WidgetModel> state =
        model != nullptr
            ? QL2WidgetModel::initWithLifecycleWidget(
                  model, static_cast<QL2LifecycleWidgetType>(LifecycleSystem::kSessionStateWidget))
            : nullptr;
    // Asks the engine's own state widget and not `m_in_session`, which only follows the
    // notifications.
    if (!state || state->integerValue() != kInSession) {
        return false;
    }
    if (const std::shared_ptr<QL2WidgetModel> track = QL2WidgetModel::initWithWidget(
            model, static_cast<QL2WidgetType>(kBackingTrackWidget), QL2PanelTypeMain)) {
        track->emitWithString(path);
    }
    if (const std::shared_ptr<QL2WidgetModel> song = QL2WidgetModel::initWithStudioWidget(
            model, static_cast<QL2StudioWidgetType>(kSelectedSongWidget))) {
        // Only the last part of the path is shown as the song: "/music/take1.wav" gives
        // "take1.wav".
        song->emitWithString(std::filesystem::path(path).filename().string());
    }
    return true;
}

void VELTRANOApp::mainWindowWillClose() {
    m_dependency.delegate->mainWindowWillClose();
}

}  // namespace VELTRANO2
