#pragma once

#include "Application.h"
#include "MainWindowParts.h"

#include <WindowActivityWatcher.h>

#include <MainQueue.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace VELTRANO2 {

/**
 * The application object's four events: launched (the sleep guard begins, the main window is found,
 * its activity watcher starts and its stored content size comes back), addresses opened (each
 * "veltrano2:" address reaches the core, the window comes to the front), terminating (the shut-down
 * sequence) and becoming active (a presence signal at once). Main thread only.
 */
class ApplicationDelegate final {
public:
    struct Dependency {
        /** The application object; required, outliving the delegate. */
        Application* application = nullptr;
        /** The first of the application's windows; null when there is none. */
        std::function<MainWindowPort*()> first_window;
        /** The main window's stored content size; none restores and saves nothing. */
        std::shared_ptr<WindowSizeStore> main_window_store;
        /** The process's activity (the sleep guard): begun at launch, ended first at termination. */
        std::function<void()> begin_activity;
        std::function<void()> end_activity;
        /** Closes every tool window without storing (termination); may be empty. */
        std::function<void()> close_tool_windows;
        /**
         * Asks the person whether to follow a join link that would leave the session they are
         * joining or in; true goes on. Empty: such a link is dropped.
         */
        std::function<bool()> confirm_join;
        /** The launch system's end; runs last. */
        std::function<void()> quit_launch;
        /** The engine's plug-in check, run only with an engine model. Empty: `reflectVstMode`. */
        std::function<void(QL2AppModel& model)> reflect_vst_mode;
        /** The core's command of an address, run only with a core. Empty: `runUriCommand`. */
        std::function<void(VELTRANO::PlatformCore& core, const std::string& uri)> run_uri_command;
        /** The queue of the watcher's timer; the current one when empty. */
        std::shared_ptr<VELTRANO::MainQueue> queue;
    };

    explicit ApplicationDelegate(Dependency dependency);
    ~ApplicationDelegate();
    ApplicationDelegate(const ApplicationDelegate&) = delete;
    ApplicationDelegate& operator=(const ApplicationDelegate&) = delete;
    ApplicationDelegate(ApplicationDelegate&&) = delete;
    ApplicationDelegate& operator=(ApplicationDelegate&&) = delete;

    void didFinishLaunching();
    /**
     * One `reflectVstMode` for the list (with an engine model), then each accepted address in order to
     * the core's `runUriCommand` (with a core), then the window to the front. Addresses over 64 KiB or
     * of another scheme are dropped; a join link while joining or in a session is asked about first.
     */
    void openUris(const std::vector<std::string>& uris);
    /** Once: activity, watcher, tool windows, "appWillTerminate", "webCommunicationViewWillClose"
     *  (system tool), the application's `terminate`, the launch system's end. */
    void willTerminate();
    void willBecomeActive();

    MainWindowPort* contentWindow() const { return m_content_window; }
    /** The content size restored at launch and saved when the main window closes. */
    const std::shared_ptr<WindowSizeStore>& mainWindowStore() const { return m_dependency.main_window_store; }
    /** Saves the main window's content size (it is closing). */
    void mainWindowWillClose();

private:
    bool mayRun(const std::string& uri) const;

    Dependency m_dependency;
    MainWindowPort* m_content_window = nullptr;
    std::shared_ptr<WindowActivityWatcher> m_watcher;
    bool m_activity = false;
    bool m_terminated = false;
};

}  // namespace VELTRANO2
