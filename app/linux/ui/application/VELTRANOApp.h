#pragma once

#include "Application.h"
#include "ApplicationDelegate.h"
#include "ToolWindows.h"

#include <MainQueue.h>
#include <NotificationCenter.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace VELTRANO2 {

/** The person's answer to the external-link question. */
struct ExternalLinkAnswer {
    bool open = false;
    /** "Don't ask again" was ticked. */
    bool suppress = false;
};

/**
 * The application's scene: the main window's title, the shell notifications' central receiver (quit,
 * restart, login, external addresses, tool windows, file import, file drop, session state, zoom), the
 * external-link question, the initialisation alert and the audio-file import. Its `start` runs the
 * shell's start (preprocess, initiate, login). What it shows on screen it asks of its dependency, so
 * that a test can answer in the person's place. Main thread only.
 */
class VELTRANOApp final {
public:
    static constexpr const char* kAudioPlayerToolId = "8185DEA6-768C-4E75-BED3-AFBFDB48BDB6";

    struct Dependency {
        /** Both required, outliving the scene. */
        Application* application = nullptr;
        ApplicationDelegate* delegate = nullptr;
        /** The tool windows; held weakly; none opens and closes nothing. */
        std::weak_ptr<ToolWindows> tool_windows;
        /** Reloads every page (the bridge's `reloadBrowsers`). */
        std::function<void()> reload_browsers;
        /** Shows the login window. */
        std::function<void()> present_login;
        /** Ends the program (the platform application's quit). */
        std::function<void()> quit;
        /** Brings the application to the front (a file was dropped on it). */
        std::function<void()> activate;
        /** Opens an address with the desktop's default handler. */
        std::function<bool(const std::string& uri)> open_outside;
        /** Asks before an address is opened outside; modal. Empty: never opens. */
        std::function<ExternalLinkAnswer(const std::string& uri)> ask_external_link;
        /** Shows the initialisation alert (its one button quits). */
        std::function<void()> show_initialization_alert;
        /**
         * Shows the audio-file import dialog. `done` runs exactly once, when the dialog has closed, with
         * the chosen file's path or none (cancelled or failed).
         */
        std::function<void(std::function<void(std::optional<std::string> path)> done)> run_importer;
        /** Starts the login on the core (only when there is one). Empty: the core's `login`. */
        std::function<void(VELTRANO::PlatformCore& core)> login;
        /** The program's version, for the title. */
        std::string version;
        /** The queue of the "later" handlers; the current one when empty. */
        std::shared_ptr<VELTRANO::MainQueue> queue;
    };

    explicit VELTRANOApp(Dependency dependency);
    ~VELTRANOApp();
    VELTRANOApp(const VELTRANOApp&) = delete;
    VELTRANOApp& operator=(const VELTRANOApp&) = delete;
    VELTRANOApp(VELTRANOApp&&) = delete;
    VELTRANOApp& operator=(VELTRANOApp&&) = delete;

    /** The handlers attached, then `preprocess`, `initiate`, the login and the zoom factor taken. */
    void start();
    /** The handlers detached (the main window's content is gone). */
    void stop();

    /**
     * Hands an audio file to the backing-track player: in a session only (lifecycle widget 5 at 4),
     * the path to main-panel widget 10, the file name to studio widget 30. False otherwise.
     */
    bool assignAudioFile(const std::string& path);
    /** Asks before opening `uri` outside; a tick with "open" stops the asking (navigation widget 20). */
    void alertExternalLink(const std::string& uri);
    /** The main window's content size goes to the delegate's store (the window is closing). */
    void mainWindowWillClose();

    const std::string& windowTitle() const { return m_window_title; }
    bool isAlertedInitialization() const { return m_alerted_initialization; }
    bool isPresentedImporter() const { return m_importer_ids.has_value(); }
    double zoomFactor() const { return m_zoom_factor; }
    bool isInSession() const { return m_in_session; }

private:
    struct ImporterIds {
        std::int32_t widget_id = 0;
        std::string entity_id;
    };

    void observe(const std::string& name, std::function<void(const std::string& object)> handler);
    void later(std::function<void()> task);
    void restart();
    void requestUrl(const std::string& uri);
    void presentFileImporter(const std::string& object);
    void importerClosed(const std::optional<std::string>& path);
    void fileDropped(const std::string& path);
    void withToolWindows(const std::function<void(ToolWindows&)>& act) const;
    void login() const;

    Dependency m_dependency;
    std::string m_window_title;
    bool m_alerted_initialization = false;
    std::optional<ImporterIds> m_importer_ids;
    double m_zoom_factor = 100.0;
    bool m_in_session = false;
    std::vector<VELTRANO::NotificationCenter::ObserverId> m_observers;
    // Tasks queued by "later" handlers find the scene gone through this.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace VELTRANO2
