/*
 * Turns the application's events into calls on the window, the core and the application object.
 * Launch finds the window that the later handlers share, and opened addresses pass a filter before
 * the core runs them. Termination sets a flag that silences the activity watcher's callback and
 * the presence signal, then takes things down in a fixed order.
 */
#include "ApplicationDelegate.h"

#include "OpenedUris.h"

#include <Identifier.h>
#include <QL2AppModel.h>
#include <QL2WidgetModel.h>
#include <ShellNotification.h>

namespace VELTRANO2 {

ApplicationDelegate::ApplicationDelegate(Dependency dependency) : m_dependency(std::move(dependency)) {
    // Filling the empty hooks here lets `openUris` call both without a check.
    if (!m_dependency.reflect_vst_mode) {
        m_dependency.reflect_vst_mode = [](QL2AppModel& model) { model.reflectVstMode(); };
    }
    if (!m_dependency.run_uri_command) {
        m_dependency.run_uri_command = [](VELTRANO::PlatformCore& core, const std::string& uri) {
            (void)core.runUriCommand(uri);
        };
    }
}

ApplicationDelegate::~ApplicationDelegate() {
    // The watcher's callback captures this object, so watching has to end before the members go.
    // After `willTerminate` the pointer is already null.
    if (m_watcher) {
        m_watcher->stopWatching();
    }
}

void ApplicationDelegate::didFinishLaunching() {
    if (m_dependency.begin_activity) {
        m_dependency.begin_activity();
        // Remembered so that termination ends only an activity that was begun.
        m_activity = true;
    }
    m_content_window = m_dependency.first_window ? m_dependency.first_window() : nullptr;
    if (m_content_window == nullptr) {
        return;
    }
    WindowActivityWatcher::Dependency watching;
    watching.is_key_window = [this]() -> std::optional<bool> {
        if (m_content_window == nullptr || m_terminated) {
            // No value, rather than false, tells the watcher that there is no window to judge.
            return std::nullopt;
        }
        return m_content_window->isActive();
    };
    watching.queue = m_dependency.queue;
    m_watcher = WindowActivityWatcher::create(std::move(watching));
    m_watcher->startWatching();
    if (m_dependency.main_window_store) {
        if (const std::optional<ContentSize> size = m_dependency.main_window_store->windowSize()) {
            m_content_window->setContentSize(*size);
        }
    }
}

// Decides in three steps: an unacceptable address is refused, an accepted one that is no join link
// passes, and a join link passes unless the current session state means it would leave a session.
// Only in that last case is the person asked.
bool ApplicationDelegate::mayRun(const std::string& uri) const {
    if (!acceptOpenedUri(uri)) {
        return false;
    }
    if (!isJoinLink(uri)) {
        return true;
    }
    QL2AppModel* model = m_dependency.application->appModel();
    const std::shared_ptr<QL2WidgetModel> state =
        model != nullptr
            ? QL2WidgetModel::initWithLifecycleWidget(
                  model, static_cast<QL2LifecycleWidgetType>(LifecycleSystem::kSessionStateWidget))
            : nullptr;
    // Without an engine model there is no state to read, so the link passes unasked.
    if (!state || !joinLeavesSession(state->integerValue())) {
        return true;
    }
    return m_dependency.confirm_join && m_dependency.confirm_join();
}

void ApplicationDelegate::openUris(const std::vector<std::string>& uris) {
    // Looks again when launch found no window, so that there is one to present below.
    if (m_content_window == nullptr && m_dependency.first_window) {
        m_content_window = m_dependency.first_window();
    }
    Application& application = *m_dependency.application;
    bool reflected = false;
    for (const std::string& uri : uris) {
        // With three addresses where the first is refused and the other two pass, the plug-in
        // check runs once, just before the second. A list with none accepted never triggers it.
        if (!mayRun(uri)) {
            continue;
        }
        // The engine looks once per list whether a workstation plug-in holds the bridge.
        if (!reflected) {
            reflected = true;
            if (QL2AppModel* model = application.appModel()) {
                m_dependency.reflect_vst_mode(*model);
            }
        }
        if (VELTRANO::PlatformCore* core = application.platformCore()) {
            m_dependency.run_uri_command(*core, uri);
        }
    }
    if (m_content_window != nullptr) {
        m_content_window->present();
    }
}

void ApplicationDelegate::willTerminate() {
    if (m_terminated) {
        return;
    }
    // Set first, so a nested or repeated call cannot run the sequence twice.
    m_terminated = true;
    if (m_activity) {
        m_activity = false;
        if (m_dependency.end_activity) {
            m_dependency.end_activity();
        }
    }
    if (m_watcher) {
        m_watcher->stopWatching();
        m_watcher.reset();
    }
    if (m_dependency.close_tool_windows) {
        m_dependency.close_tool_windows();
    }
    (void)postShellNotification(ShellNotification::appWillTerminate);
    (void)postShellNotification(ShellNotification::webCommunicationViewWillClose,
                                VELTRANO::Identifier::WebTool::system);
    // Comes after both notifications, so they are posted before this call ends the engine.
    m_dependency.application->terminate();
    if (m_dependency.quit_launch) {
        m_dependency.quit_launch();
    }
}

void ApplicationDelegate::willBecomeActive() {
    if (!m_terminated) {
        m_dependency.application->presenceSender().signal();
    }
}

void ApplicationDelegate::mainWindowWillClose() {
    // Needs both the window and a store; the size saved here is the one `didFinishLaunching` puts
    // back.
    if (m_content_window != nullptr && m_dependency.main_window_store) {
        m_dependency.main_window_store->saveWindowSize(m_content_window->contentSize());
    }
}

}  // namespace VELTRANO2
