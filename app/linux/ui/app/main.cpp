// veltrano: the desktop window. One GTK window whose overlay holds the main content: the system tool's
// page, served by our page scheme and bridged to the core, with the zoom control and, in a session, the
// drop target. Start: the local encryption, the launch, the engine and the core (`initiate`), the
// navigator and the lifecycle system, the login, the window activity watcher; close: the watcher, the
// lifecycle system, the navigator, `terminate`, the quit. The navigator's "presentLogin" opens the login
// window and its "quitApplication" closes the program; every activation of the window signals presence.
// (The whole application's scene and tool windows come later; this is their skeleton.)

#include <ContentView.h>
#include <LifecycleSystem.h>
#include <LinuxLocalEncryption.h>
#include <LoginProvider.h>
#include <Navigator.h>
#include <PlatformCore.h>
#include <PlatformLaunchSystem.h>
#include <PlatformWebView.h>
#include <PlatformWindow.h>
#include <PresenceSender.h>
#include <QL2AppModel.h>
#include <LocalRunOptions.h>
#include <QLAppDrvStandin.h>
#include <ShellConfig.h>
#include <ShellCore.h>
#include <ShellNotification.h>
#include <ShellTexts.h>
#include <ToolContentServer.h>
#include <ToolWindowRequests.h>
#include <ShellToolbox.h>
#include <WebCommunicator.h>
#include <WebViewHost.h>
#include <WindowActivityWatcher.h>
#include <WindowManager.h>
#include <ZoomController.h>

#include <DeploymentParams.h>
#include <GLibMainQueue.h>
#include <NotificationCenter.h>
#include <Identifier.h>
#include <RecordFolder.h>
#include <vtinternallog.h>

#include <glib-unix.h>
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using VELTRANO::Identifier::WebTool;

constexpr const char* kApplicationId = "com.holzva.veltrano";
constexpr const char* kProgramVersion = "2.3.1";

struct Options {
    bool automation = false;
    bool help = false;
    /** A run on one machine: own address, rendezvous host, local network only, the stand-in driver. */
    VELTRANO::LocalRun::Options local_run;
};

const char* kUsage =
    "usage: veltrano [--automation] [local-run options]\n"
    "The desktop window: the system page over the engine and the core.\n"
    "  --automation     let a WebDriver session (WebKitWebDriver) drive the page; only in test builds\n"
    "Local runs (the stand-in driver replaces JACK or ALSA):\n";

bool parseOptions(int argc, char** argv, Options* options) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string error;
        if (VELTRANO::LocalRun::parseOption(args, &i, &options->local_run, &error)) {
            continue;
        }
        if (!error.empty()) {
            std::fprintf(stderr, "veltrano: %s\n", error.c_str());
            return false;
        }
        if (arg == "--automation") {
#ifdef VELTRANO_SHELL_AUTOMATION
            options->automation = true;
#else
            std::fprintf(stderr, "veltrano: this build has no automation\n");
            return false;
#endif
        } else if (arg == "--help" || arg == "-h") {
            options->help = true;
        } else {
            std::fprintf(stderr, "veltrano: unknown option %s\n%s%s", arg.c_str(), kUsage,
                         VELTRANO::LocalRun::usage().c_str());
            return false;
        }
    }
    return true;
}

std::string readWhole(const char* path) {
    std::ifstream in(path);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::vector<std::string> languageNames() {
    std::vector<std::string> names;
    for (const char* const* name = g_get_language_names(); name != nullptr && *name != nullptr; ++name) {
        names.emplace_back(*name);
    }
    return names;
}

/** The zoom control's requests go to the navigator while it lives. */
class NavigatorZoom final : public VELTRANO2::ZoomControlProvider {
public:
    explicit NavigatorZoom(std::weak_ptr<VELTRANO2::Navigator> navigator)
        : m_navigator(std::move(navigator)) {}
    void emitZoomFactor(std::int64_t percent) override {
        if (const std::shared_ptr<VELTRANO2::Navigator> navigator = m_navigator.lock()) {
            navigator->emitZoomFactor(percent);
        }
    }

private:
    std::weak_ptr<VELTRANO2::Navigator> m_navigator;
};

/** The whole program: made once, run once. Main thread only. */
class Shell final {
public:
    explicit Shell(const Options& options)
        : m_options(options),
          m_settings(VELTRANO2::settingsDirectory(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"))),
          m_language(VELTRANO2::chooseLanguage(languageNames())),
          m_country(
              VELTRANO2::countryOfLocale(languageNames().empty() ? std::string() : languageNames().front())),
          m_texts(VELTRANO_SHELL_RESOURCES_DIR "/locale", m_language),
          m_application(kApplicationId, {[this] { activate(); }, [this] { shutdown(); }}) {}

    int run(const char* program) {
        QL2AppModel::initializeClass();
        m_queue = std::make_shared<VELTRANO::GLibMainQueue>();
        m_previous_queue = VELTRANO::MainQueue::install(m_queue);
        const unsigned sigint = g_unix_signal_add(SIGINT, &Shell::onSignal, this);
        const unsigned sigterm = g_unix_signal_add(SIGTERM, &Shell::onSignal, this);
        const int status = m_application.run(program);
        g_source_remove(sigint);
        g_source_remove(sigterm);
        m_queue->shutdown();
        VELTRANO::MainQueue::install(m_previous_queue);
        QL2AppModel::finalizeClass();
        return status != 0 ? status : m_status;
    }

private:
    void activate() {
        if (m_window) {
            m_window->present();
            return;
        }
        std::filesystem::create_directories(m_settings);
        VELTRANO::installLocalEncryption(
            m_settings, VELTRANO::SeedKeeping::secretServiceFirst, [](const std::string& line) {
                VELTRANO::addILog(line, VELTRANO::IVTInternalLog::OTHER, VELTRANO::IVTInternalLog::WARNING);
            });
        VELTRANO::PlatformLaunchParameter launch;
        launch.appVersion = kProgramVersion;
        launch.settingsDirectoryPath = m_settings;
        launch.v1SettingsDirectoryPath = std::filesystem::path(m_settings).parent_path().string();
        launch.optionDirectoryPath = m_settings;
        launch.internalLogDirectoryPath = (std::filesystem::path(m_settings) / "_log").string() + "/";
        VELTRANO::PlatformLaunchSystem::launch(launch);
        m_launched = true;

        m_window = std::make_unique<VELTRANO::PlatformWindow>(
            m_application, "VELTRANO", 1920, 1080, VELTRANO2::ContentView::kMinimumWidth,
            VELTRANO2::ContentView::kMinimumHeight, [this] { close(); });
        m_context = std::make_unique<VELTRANO::PlatformWebContext>();
        m_server = std::make_unique<VELTRANO2::ToolContentServer>(
            VELTRANO_SHELL_PAGES_DIR, &VELTRANO::PlatformCore::validateContent,
            [this](const std::string&) { showLabel(m_texts.text("pageRefused")); });
        m_context->registerScheme(VELTRANO2::kToolScheme,
                                  [this](const std::string& uri) { return m_server->serve(uri); });
        VELTRANO2::WebCommunicator::Dependency bridge;
        bridge.request_core = [this](const std::string& message, const std::string& tool_id) {
            VELTRANO::PlatformCore* core = m_core ? m_core->core() : nullptr;
            if (core == nullptr) {
                return false;
            }
            core->request(message, tool_id);
            return true;
        };
        bridge.check = &VELTRANO::PlatformCore::validateContent;
        bridge.pages_directory = VELTRANO_SHELL_PAGES_DIR;
        m_bridge = VELTRANO2::WebCommunicator::create(std::move(bridge));
        startToolWindows();

        startNavigation();
        startCore();
        startPresence();

        if (m_options.automation) {
#ifdef VELTRANO_SHELL_AUTOMATION
            // The window tests post the zoom factor as the navigator will, over the session bus:
            // app.zoom-factor with the percent as text, passed on unchecked like the navigator's.
            m_application.addTextAction("zoom-factor", [](const std::string& percent) {
                (void)VELTRANO2::postShellNotification(VELTRANO2::ShellNotification::zoomFactorChanged,
                                                       percent);
            });
            // They also move the session state as the lifecycle system does (app.session-state with the
            // state in decimal), and read every dropped file from the program's output.
            m_application.addTextAction("session-state", [](const std::string& state) {
                (void)VELTRANO2::postShellNotification(VELTRANO2::ShellNotification::sessionStateChanged,
                                                       state);
            });
            m_observers.push_back(VELTRANO::NotificationCenter::defaultCenter().addObserver(
                VELTRANO2::shellNotificationName(VELTRANO2::ShellNotification::fileDropped),
                [](const std::string&, const std::string& path) {
                    std::fprintf(stderr, "veltrano: fileDropped %s\n", path.c_str());
                }));
#endif
            // The session asks for its view; the page is shown in it.
            m_window->present();
            m_context->allowAutomation("veltrano", [this]() -> VELTRANO::PlatformWebView* {
                if (m_host) {
                    return nullptr;
                }
                showSystemPage(true);
                return &m_host->view();
            });
        } else {
            showSystemPage(false);
        }
        m_window->present();
    }

    void startCore() {
        VELTRANO::PlatformCoreParameter parameter;
        parameter.platform = "linux";
        parameter.language = VELTRANO2::languageCode(m_language);
        parameter.appVersion = kProgramVersion;
        parameter.osVersion = VELTRANO2::operatingSystemText(readWhole("/etc/os-release"));
        parameter.settingsDirectoryPath = m_settings;
        parameter.recordDirectoryPath = VELTRANO::RecordFolder::recordDirectory();
        parameter.i18nTweetTemplate = m_texts.text("tweetTemplate");
        parameter.i18nEllipsis = m_texts.text("ellipsisSymbol");
        QL2InitParams params =
            VELTRANO2::initParamsFromSounds(VELTRANO_SHELL_SOUND_DIR, parameter.i18nEllipsis);
        VELTRANO2::Core::Dependency dependency;
        if (m_options.local_run.standin_audio) {
            m_standin_driver = std::make_unique<QLAppDrvStandin>(
                VELTRANO::LocalRun::standinDriverOptions(m_options.local_run));
            dependency.make_model = [this](const QL2InitParams& init) {
                QL2AppModelParts parts;
                QLAppDrvStandin* driver = m_standin_driver.get();
                parts.audio_driver = [driver]() -> IQLAppAudioDriver* { return driver; };
                parts.midi_backend = PLATFORM_MIDI_BACKEND_NONE;
                return QL2AppModel::initWithParams(init, std::move(parts));
            };
        }
        m_core = std::make_unique<VELTRANO2::Core>(params, parameter, std::move(dependency));
        if (!m_core->initiate()) {
            VELTRANO::addILog("veltrano: the engine did not initialise", VELTRANO::IVTInternalLog::OTHER,
                              VELTRANO::IVTInternalLog::ERR);
            (void)VELTRANO2::postShellNotification(VELTRANO2::ShellNotification::appInitializationFailed);
            showLabel(m_texts.text("startFailed"));
            m_status = 2;
            return;
        }
        m_navigator->start();
        m_lifecycle->start();
        m_toolbox->initiate();
        if (m_core->core() != nullptr) {
            m_core->core()->login();
        }
    }

    /** The navigator over the engine model, the login window over the core, and their two requests. */
    void startNavigation() {
        VELTRANO2::Navigator::Dependency navigation;
        navigation.app_model = [this] { return m_core ? m_core->appModel() : nullptr; };
        m_navigator = VELTRANO2::Navigator::create(std::move(navigation));
        m_zoom_provider = std::make_shared<NavigatorZoom>(m_navigator);
        VELTRANO2::LifecycleSystem::Dependency lifecycle;
        lifecycle.app_model = [this] { return m_core ? m_core->appModel() : nullptr; };
        m_lifecycle = VELTRANO2::LifecycleSystem::create(std::move(lifecycle));
        VELTRANO2::LoginProvider::Dependency login;
        login.login_uri = [this] {
            VELTRANO::PlatformCore* core = m_core ? m_core->core() : nullptr;
            return core != nullptr ? core->generateLoginUri() : std::string();
        };
        login.run_uri_command = [this](const std::string& uri) {
            if (VELTRANO::PlatformCore* core = m_core ? m_core->core() : nullptr) {
                (void)core->runUriCommand(uri);
            }
        };
        login.anchor = [this]() -> GtkWidget* { return m_host ? m_host->view().widget() : nullptr; };
        login.trusted_ca_file = qlconstparam::GetParam("trusted_CAs");
        login.title = m_texts.text("loginTitle");
        m_login = VELTRANO2::LoginProvider::create(std::move(login));
        VELTRANO::NotificationCenter& center = VELTRANO::NotificationCenter::defaultCenter();
        m_observers.push_back(
            center.addObserver(VELTRANO2::shellNotificationName(VELTRANO2::ShellNotification::presentLogin),
                               [this](const std::string&, const std::string&) {
                                   if (m_login && !m_closing) {
                                       m_login->presentForm();
                                   }
                               }));
        m_observers.push_back(center.addObserver(
            VELTRANO2::shellNotificationName(VELTRANO2::ShellNotification::quitApplication),
            [this](const std::string&, const std::string&) { close(); }));
    }

    /** The toolbox and the tool windows, each showing its tool's page (not zoomable) over the bridge. */
    void startToolWindows() {
        m_toolbox =
            VELTRANO2::Toolbox::create({[this] { return m_core ? m_core->appModel() : nullptr; }, nullptr});
        VELTRANO2::WindowManager::Dependency windows;
        windows.application = static_cast<GtkApplication*>(m_application.native());
        windows.settings_directory = m_settings;
        windows.make_page = [this](const std::string& id) {
            VELTRANO2::WebCommunicationViewDescription page;
            page.url =
                VELTRANO2::toolPageUrl(id, m_language, m_country, VELTRANO_SHELL_PAGES_DIR, m_settings);
            page.tool_id = id;
            page.delegate = m_bridge;
            const std::shared_ptr<VELTRANO2::WebViewHost> host =
                VELTRANO2::WebViewHost::create(*m_context, std::move(page), false);
            return VELTRANO2::ToolPage{host->view().widget(), host};
        };
        windows.texts = {m_texts.text("dock"), m_texts.text("pin"), m_texts.text("unpin")};
        m_tools = VELTRANO2::WindowManager::create(std::move(windows));
        m_tools->setToolbox(m_toolbox, m_toolbox);
        m_tool_requests = std::make_unique<VELTRANO2::ToolWindowRequests>(m_tools);
    }

    /** Presence: once a minute while the window is active, and at once on every activation. */
    void startPresence() {
        VELTRANO2::PresenceSender::Dependency presence;
        presence.emit_activity_signal = [weak = std::weak_ptr<VELTRANO2::Navigator>(m_navigator)] {
            if (const std::shared_ptr<VELTRANO2::Navigator> navigator = weak.lock()) {
                navigator->emitActivitySignal();
            }
        };
        // Window tests shorten both intervals through the deployment, to wait on the signals themselves
        // (at most a day each, which no interval needs to exceed).
        constexpr std::uint64_t kLongestInterval = 86400;
        if (const auto seconds = qlconstparam::GetPositiveParam("presence_signal_interval_s")) {
            presence.throttle = std::chrono::seconds(std::min(*seconds, kLongestInterval));
        }
        m_presence = std::make_unique<VELTRANO2::PresenceSender>(std::move(presence));
        VELTRANO2::WindowActivityWatcher::Dependency watching;
        if (const auto seconds = qlconstparam::GetPositiveParam("presence_check_interval_s")) {
            watching.interval = std::chrono::seconds(std::min(*seconds, kLongestInterval));
        }
        watching.is_key_window = [this]() -> std::optional<bool> {
            if (!m_window || m_closing) {
                return std::nullopt;
            }
            return m_window->isActive();
        };
        m_watcher = VELTRANO2::WindowActivityWatcher::create(std::move(watching));
        m_watcher->startWatching();
        m_window->setActiveChanged([this](bool active) {
            if (active && m_presence && !m_closing) {
                m_presence->signal();
            }
        });
    }

    void showSystemPage(bool automation) {
        VELTRANO2::WebCommunicationViewDescription description;
        description.url = VELTRANO2::toolPageUrl(WebTool::system, m_language, m_country,
                                                 VELTRANO_SHELL_PAGES_DIR, m_settings);
        description.tool_id = WebTool::system;
        const double zoom = m_navigator ? static_cast<double>(m_navigator->zoomFactor()) : 100.0;
        description.initial_zoom_factor = zoom / 100.0;
        description.is_zoomable = true;
        description.delegate = m_bridge;
        description.show_label = [this](const std::string& text) { showLabel(text); };
        description.close_requested = [this] { close(); };
        m_host = VELTRANO2::WebViewHost::create(*m_context, std::move(description), automation);
        VELTRANO2::ContentView::Dependency content;
        content.page = m_host->view().widget();
        content.zoom_provider = m_zoom_provider;
        content.texts = {m_texts.text("zoomSettings"), m_texts.text("zoomOut"), m_texts.text("zoomIn"),
                         m_texts.text("zoom")};
        content.zoom_factor = zoom;
        m_content = std::make_unique<VELTRANO2::ContentView>(std::move(content));
        m_window->setMainChild(m_content->widget());
    }

    void showLabel(const std::string& text) {
        if (m_window) {
            m_window->showLabel(text);
        }
    }

    void close() {
        if (m_closing) {
            return;
        }
        m_closing = true;
        (void)VELTRANO2::postShellNotification(VELTRANO2::ShellNotification::appWillTerminate);
        (void)VELTRANO2::postShellNotification(VELTRANO2::ShellNotification::webCommunicationViewWillClose,
                                               WebTool::system);
        for (const VELTRANO::NotificationCenter::ObserverId observer : m_observers) {
            VELTRANO::NotificationCenter::defaultCenter().removeObserver(observer);
        }
        m_observers.clear();
        m_login.reset();
        m_tool_requests.reset();
        if (m_tools) {
            m_tools->closeAll();
        }
        if (m_toolbox) {
            m_toolbox->terminate();
        }
        if (m_watcher) {
            m_watcher->stopWatching();
        }
        if (m_lifecycle) {
            m_lifecycle->stop();
        }
        if (m_navigator) {
            m_navigator->stop();
        }
        if (m_core) {
            m_core->terminate();
        }
        m_application.quit();
    }

    void shutdown() {
        close();
        m_content.reset();
        m_host.reset();
        m_window.reset();
        m_watcher.reset();
        m_presence.reset();
        m_lifecycle.reset();
        m_tools.reset();
        m_toolbox.reset();
        m_bridge.reset();
        m_server.reset();
        m_context.reset();
        m_core.reset();
        m_navigator.reset();
        m_standin_driver.reset();
        if (m_launched) {
            VELTRANO::PlatformLaunchSystem::quit();
        }
    }

    static gboolean onSignal(gpointer self) {
        static_cast<Shell*>(self)->close();
        return G_SOURCE_CONTINUE;
    }

    Options m_options;
    std::string m_settings;
    VELTRANO2::Language m_language;
    VELTRANO2::Country m_country;
    VELTRANO2::ShellTexts m_texts;
    VELTRANO::PlatformApplication m_application;
    std::shared_ptr<VELTRANO::GLibMainQueue> m_queue;
    std::shared_ptr<VELTRANO::MainQueue> m_previous_queue;
    std::unique_ptr<VELTRANO::PlatformWindow> m_window;
    std::unique_ptr<VELTRANO::PlatformWebContext> m_context;
    std::unique_ptr<VELTRANO2::ToolContentServer> m_server;
    std::shared_ptr<VELTRANO2::WebCommunicator> m_bridge;
    std::shared_ptr<VELTRANO2::WebViewHost> m_host;
    std::unique_ptr<VELTRANO2::ContentView> m_content;
    std::unique_ptr<QLAppDrvStandin> m_standin_driver;
    std::unique_ptr<VELTRANO2::Core> m_core;
    std::shared_ptr<VELTRANO2::Navigator> m_navigator;
    std::shared_ptr<NavigatorZoom> m_zoom_provider;
    std::shared_ptr<VELTRANO2::LifecycleSystem> m_lifecycle;
    std::shared_ptr<VELTRANO2::WindowActivityWatcher> m_watcher;
    std::unique_ptr<VELTRANO2::PresenceSender> m_presence;
    std::shared_ptr<VELTRANO2::LoginProvider> m_login;
    std::shared_ptr<VELTRANO2::Toolbox> m_toolbox;
    std::shared_ptr<VELTRANO2::WindowManager> m_tools;
    std::unique_ptr<VELTRANO2::ToolWindowRequests> m_tool_requests;
    std::vector<VELTRANO::NotificationCenter::ObserverId> m_observers;
    bool m_launched = false;
    bool m_closing = false;
    int m_status = 0;
};

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, &options)) {
        return 64;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        std::fputs(VELTRANO::LocalRun::usage().c_str(), stdout);
        return 0;
    }
    std::string network_error;
    if (!VELTRANO::LocalRun::applyNetwork(options.local_run, &network_error)) {
        std::fprintf(stderr, "veltrano: %s\n", network_error.c_str());
        return 64;
    }
    Shell shell(options);
    return shell.run(argv[0]);
}
