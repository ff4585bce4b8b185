// veltrano: the desktop application. One instance per session bus: a second process hands its
// "veltrano2:" arguments to the first and ends. The main window's overlay holds the system tool's page,
// served by our page scheme and bridged to the core, with the zoom control and, in a session, the drop
// target. Each tool opens in a window of its own (the window manager, over the toolbox). The scene alone
// receives the shell's notifications and moves the tool windows; the application delegate runs the start
// (the sleep guard, the watcher, the main window's content size), the opened addresses and the shut-down.

#include <Application.h>
#include <ApplicationDelegate.h>
#include <ContentView.h>
#include <LifecycleSystem.h>
#include <LinuxLocalEncryption.h>
#include <LoginProvider.h>
#include <Navigator.h>
#include <PlatformCore.h>
#include <PlatformDesktop.h>
#include <PlatformLaunchSystem.h>
#include <PlatformWebView.h>
#include <PlatformWindow.h>
#include <QL2AppModel.h>
#include <LocalRunOptions.h>
#include <QLAppDrvStandin.h>
#include <SceneDialogs.h>
#include <ShellConfig.h>
#include <ShellCore.h>
#include <ShellNotification.h>
#include <ShellTexts.h>
#include <ShellToolbox.h>
#include <SleepGuard.h>
#include <ToolContentServer.h>
#include <VELTRANOApp.h>
#include <WindowDesign.h>
#include <WindowManager.h>
#include <WindowStore.h>
#include <WebCommunicator.h>
#include <WebViewHost.h>
#include <ZoomController.h>

#include <DeploymentParams.h>
#include <GLibMainQueue.h>
#include <NotificationCenter.h>
#include <Identifier.h>
#include <RecordFolder.h>
#include <VstWarningWatch.h>
#include <vtinternallog.h>

#include <glib-unix.h>
#include <glib.h>
#include <gtk/gtk.h>

#include <cmath>
#include <csignal>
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

// GApplication finds the running instance on the session bus by this name. A process with a
// different id would not meet it and would open a second window.
constexpr const char* kApplicationId = "com.holzva.veltrano";
constexpr const char* kProgramVersion = "2.3.1";

// What `parseOptions` fills and `Shell` copies. `automation` can become true only in a build with
// `VELTRANO_SHELL_AUTOMATION`.
struct Options {
    bool automation = false;
    bool help = false;
    /** "veltrano2:" addresses (the desktop's links), for the running instance. */
    std::vector<std::string> uris;
    /** A run on one machine: own address, rendezvous host, local network only, the stand-in driver. */
    VELTRANO::LocalRun::Options local_run;
};

const char* kUsage =
    "usage: veltrano [--automation] [local-run options] [veltrano2:ADDRESS...]\n"
    "The desktop window: the system page over the engine and the core.\n"
    "  --automation     let a WebDriver session (WebKitWebDriver) drive the page; only in test builds\n"
    "Local runs (the stand-in driver replaces JACK or ALSA):\n";

// Reads the arguments in order and stops at the first bad one, after printing why to stderr. On
// false the options may be partly filled and must not be used.
bool parseOptions(int argc, char** argv, Options* options) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string error;
        // Has three outcomes: true means the argument was taken, false with an error text means it
        // was wrong, and false with an empty text leaves it to the tests below. The index goes in
        // by pointer so that an option can step over its value.
        if (VELTRANO::LocalRun::parseOption(args, &i, &options->local_run, &error)) {
            continue;
        }
        if (!error.empty()) {
            std::fprintf(stderr, "veltrano: %s\n", error.c_str());
            return false;
        }
        // `rfind` from position 0 can match only at the start, so this is a prefix test. The
        // address is passed on whole, with its prefix.
        if (arg.rfind("veltrano2:", 0) == 0) {
            options->uris.push_back(arg);
        } else if (arg == "--automation") {
#ifdef VELTRANO_SHELL_AUTOMATION
            options->automation = true;
#else
            std::fprintf(stderr, "veltrano: this build has no automation\n");
            return false;
#endif
        } else if (arg == "--help" || arg == "-h") {
            // Parsing goes on, so "--help" followed by an unknown option still ends as an error
            // and not with the help text.
            options->help = true;
        } else {
            std::fprintf(stderr, "veltrano: unknown option %s\n%s%s", arg.c_str(), kUsage,
                         VELTRANO::LocalRun::usage().c_str());
            return false;
        }
    }
    return true;
}

// A file that is missing or cannot be read gives an empty string, with no error; callers must cope
// with that.
std::string readWhole(const char* path) {
    std::ifstream in(path);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// The most wanted language comes first, and the constructor relies on it: the country is read from
// the first name alone. The strings are copied because the array belongs to GLib.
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
    // The weak pointer keeps the control from holding the navigator past the application's end;
    // later requests do nothing.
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

/** The main window as the application delegate sees it. */
class MainWindow final : public VELTRANO2::MainWindowPort {
public:
    // Holds a plain reference, so the window has to exist for as long as the port is called.
    explicit MainWindow(VELTRANO::PlatformWindow& window) : m_window(window) {}
    void present() override { m_window.present(); }
    bool isActive() const override { return m_window.isActive(); }
    VELTRANO2::ContentSize contentSize() const override {
        VELTRANO2::ContentSize size;
        m_window.contentSize(&size.width, &size.height);
        return size;
    }
    void setContentSize(VELTRANO2::ContentSize size) override {
        m_window.setContentSize(size.width, size.height);
    }

private:
    VELTRANO::PlatformWindow& m_window;
};

/**
 * The main window's content size between runs, kept under the system tool's id. A stored number that
 * no window could take (not positive, not finite, beyond what X accepts) counts as none.
 */
class MainWindowStore final : public VELTRANO2::WindowSizeStore {
public:
    explicit MainWindowStore(std::string settings_directory)
        : m_store(std::move(settings_directory), WebTool::system) {}
    // One unusable length discards both, so a width never comes back without its height. The range
    // is tested before rounding, which keeps the conversion to int within bounds; 1024.6 becomes
    // 1025.
    std::optional<VELTRANO2::ContentSize> windowSize() override {
        const std::optional<VELTRANO2::WindowSize> size = m_store.windowSize();
        if (!size || !isWindowLength(size->width) || !isWindowLength(size->height)) {
            return std::nullopt;
        }
        return VELTRANO2::ContentSize{static_cast<int>(std::lround(size->width)),
                                      static_cast<int>(std::lround(size->height))};
    }
    // A failed write is logged and otherwise ignored: the only loss is the remembered size, and
    // the shut-down must go on.
    void saveWindowSize(VELTRANO2::ContentSize size) override {
        if (!m_store.saveWindowSize({static_cast<double>(size.width), static_cast<double>(size.height)})) {
            VELTRANO::addILog("application: the main window's size could not be stored",
                              VELTRANO::IVTInternalLog::OTHER, VELTRANO::IVTInternalLog::WARNING);
        }
    }

private:
    // Both ends count: 1 and 32767 pass, 0.5 and 32768 do not. NaN fails as well.
    static bool isWindowLength(double length) {
        return std::isfinite(length) && length >= 1 && length <= 32767;
    }
    VELTRANO2::WindowStore m_store;
};

/** The whole program: made once, run once. Main thread only. */
class Shell final {
public:
    // Members are initialised in the order of their declaration, not of this list: `m_texts` reads
    // `m_language`, so it must stay declared after it. The callbacks capture `this` but do their
    // work only once `run` has started the application. An empty language list yields an empty
    // locale for the country.
    explicit Shell(const Options& options)
        : m_options(options),
          m_settings(VELTRANO2::settingsDirectory(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"))),
          m_language(VELTRANO2::chooseLanguage(languageNames())),
          m_country(
              VELTRANO2::countryOfLocale(languageNames().empty() ? std::string() : languageNames().front())),
          m_texts(VELTRANO_SHELL_RESOURCES_DIR "/locale", m_language),
          m_application(kApplicationId, {[this] { activate(); }, [this] { shutdown(); },
                                         [this](const std::vector<std::string>& uris) { open(uris); }}) {}

    // Sets up what lives as long as the process around the GTK run and takes it down in reverse
    // order. A second instance passes through here too, with its addresses handed to the first one
    // by the application.
    int run(const char* program) {
        QL2AppModel::initializeClass();
        m_queue = std::make_shared<VELTRANO::GLibMainQueue>();
        // Installed before the application runs, because objects made during activation may ask
        // for the current main queue. The earlier queue is kept and put back at the end.
        m_previous_queue = VELTRANO::MainQueue::install(m_queue);
        const unsigned sigint = g_unix_signal_add(SIGINT, &Shell::onSignal, this);
        const unsigned sigterm = g_unix_signal_add(SIGTERM, &Shell::onSignal, this);
        const int status = m_application.run(program, m_options.uris);
        g_source_remove(sigint);
        g_source_remove(sigterm);
        m_queue->shutdown();
        VELTRANO::MainQueue::install(m_previous_queue);
        QL2AppModel::finalizeClass();
        // The application's own failure wins. Otherwise `m_status` decides: after a failed
        // initialisation the run ends normally with 0 and the process returns 2.
        return status != 0 ? status : m_status;
    }

private:
    /** Addresses opened at the first start or handed over by a later process. */
    void open(const std::vector<std::string>& uris) {
        // Comes first because at a cold start the delegate exists only after activation. In a
        // running instance it merely brings the window forward.
        activate();
        if (m_delegate) {
            m_delegate->openUris(uris);
        }
    }

    // The first call builds the whole program, and later ones only present the window; `m_window`
    // tells the two apart. The order of the steps matters, since later objects are handed pointers
    // to earlier ones. Lambdas that need an object made later look the member up when they are
    // called.
    void activate() {
        if (m_window) {
            m_window->present();
            return;
        }
        // The settings directory is used by nearly everything below, so it has to exist first. An
        // existing one is left as it is.
        std::filesystem::create_directories(m_settings);
        // Stands ahead of `makeApplication`, which makes the core on the same settings directory.
        VELTRANO::installLocalEncryption(
            m_settings, VELTRANO::SeedKeeping::secretServiceFirst, [](const std::string& line) {
                VELTRANO::addILog(line, VELTRANO::IVTInternalLog::OTHER, VELTRANO::IVTInternalLog::WARNING);
            });
        const VELTRANO2::WindowDesigner design = VELTRANO2::mainWindowDesign();
        // A design without a minimum passes 0 for that side. Closing the window is routed to
        // `close()`, so it ends the run in the same way as a signal does.
        m_window = std::make_unique<VELTRANO::PlatformWindow>(
            m_application, "VELTRANO", static_cast<int>(design.defaultWidth),
            static_cast<int>(design.defaultHeight), static_cast<int>(design.minWidth.value_or(0)),
            static_cast<int>(design.minHeight.value_or(0)), [this] { close(); });
        m_main_window = std::make_unique<MainWindow>(*m_window);
        m_context = std::make_unique<VELTRANO::PlatformWebContext>();
        m_server = std::make_unique<VELTRANO2::ToolContentServer>(
            VELTRANO_SHELL_PAGES_DIR, &VELTRANO::PlatformCore::validateContent,
            [this](const std::string&) { showLabel(m_texts.text("pageRefused")); });
        // Registered before any view is made on this context, so the first page can already load
        // through the scheme. The handler reaches the server through the member, which was set
        // just above.
        m_context->registerScheme(VELTRANO2::kToolScheme,
                                  [this](const std::string& uri) { return m_server->serve(uri); });
        VELTRANO2::WebCommunicator::Dependency bridge;
        bridge.request_core = [this](const std::string& message, const std::string& tool_id) {
            // The bridge is made before the application, so the core is looked up for each
            // message. A message that finds no core is answered with false instead of being kept
            // for later.
            VELTRANO::PlatformCore* core = m_app ? m_app->platformCore() : nullptr;
            if (core == nullptr) {
                return false;
            }
            core->request(message, tool_id);
            return true;
        };
        bridge.check = &VELTRANO::PlatformCore::validateContent;
        bridge.pages_directory = VELTRANO_SHELL_PAGES_DIR;
        m_bridge = VELTRANO2::WebCommunicator::create(std::move(bridge));

        // Must precede `makeApplication`, which passes on the toolbox, the tool windows and the
        // size store made here. The toolbox in turn needs the application's model, and gets it
        // through a lambda to break the circle.
        makeToolWindows();
        makeApplication();
        gtk_window_set_title(nativeWindow(), m_scene->windowTitle().c_str());
        m_scene->start();
        // Needs the navigator and so follows `makeApplication`, and must be set before
        // `showSystemPage` hands it to the content. This member is the strong reference: the zoom
        // view keeps only a weak one, so its requests would vanish without it.
        m_zoom_provider = std::make_shared<NavigatorZoom>(m_app->navigator());

        if (m_options.automation) {
#ifdef VELTRANO_SHELL_AUTOMATION
            addTestActions();
#endif
            // The session asks for its view; the page is shown in it.
            m_window->present();
            // The page is made only when a driver session asks for a view, so until then the
            // window stands without one and `m_host` is null. A later request finds the host and
            // gets null: there is one automated view in a run.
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
        m_delegate->didFinishLaunching();
        m_window->setActiveChanged([this](bool active) {
            // The window can still change its state while the program is ending; `m_closing` keeps
            // such changes from the delegate.
            if (active && m_delegate && !m_closing) {
                m_delegate->willBecomeActive();
            }
        });
        // A second instance of a workstation plug-in asks, through the I/O thread, for its warning.
        m_vst_warning = std::make_unique<VELTRANO::VstWarningWatch>([this](const std::string& url) {
            // Takes the same road as an opened address, but without `activate()`, so it does not
            // present the window by itself.
            if (m_delegate && !m_closing) {
                m_delegate->openUris({url});
            }
        });
    }

    // Gathers the parameters for the core from the texts, folders and system information.
    // `makeApplication` calls it while `m_app` is still null, so nothing here may rely on the
    // application.
    std::unique_ptr<VELTRANO2::Core> makeCore() {
        VELTRANO::PlatformCoreParameter parameter;
        parameter.platform = "linux";
        parameter.language = VELTRANO2::languageCode(m_language);
        parameter.appVersion = kProgramVersion;
        // Without that file the text passed on is empty, since `readWhole` reports no error.
        parameter.osVersion = VELTRANO2::operatingSystemText(readWhole("/etc/os-release"));
        parameter.settingsDirectoryPath = m_settings;
        parameter.recordDirectoryPath = VELTRANO::RecordFolder::recordDirectory();
        parameter.i18nTweetTemplate = m_texts.text("tweetTemplate");
        parameter.i18nEllipsis = m_texts.text("ellipsisSymbol");
        // Takes the ellipsis from `parameter`, so that field must be filled before this line.
        QL2InitParams params =
            VELTRANO2::initParamsFromSounds(VELTRANO_SHELL_SOUND_DIR, parameter.i18nEllipsis);
        VELTRANO2::Core::Dependency dependency;
        // Only a local run replaces how the model is made; otherwise `make_model` stays empty and
        // the core is left to its own way.
        if (m_options.local_run.standin_audio) {
            m_standin_driver = std::make_unique<QLAppDrvStandin>(
                VELTRANO::LocalRun::standinDriverOptions(m_options.local_run));
            dependency.make_model = [this](const QL2InitParams& init) {
                QL2AppModelParts parts;
                QLAppDrvStandin* driver = m_standin_driver.get();
                // The parts only borrow the driver. `m_standin_driver` owns it and must outlast
                // the core, which is why `shutdown` releases it after `m_app`.
                parts.audio_driver = [driver]() -> IQLAppAudioDriver* { return driver; };
                parts.midi_backend = PLATFORM_MIDI_BACKEND_NONE;
                return QL2AppModel::initWithParams(init, std::move(parts));
            };
        }
        return std::make_unique<VELTRANO2::Core>(params, parameter, std::move(dependency));
    }

    /** The toolbox and the tool windows, each showing its tool's page (not zoomable) over the bridge. */
    void makeToolWindows() {
        // `m_app` does not exist yet, so the model is fetched at each use and is null until then.
        m_toolbox =
            VELTRANO2::Toolbox::create({[this] { return m_app ? m_app->appModel() : nullptr; }, nullptr});
        VELTRANO2::WindowManager::Dependency windows;
        windows.application = static_cast<GtkApplication*>(m_application.native());
        windows.settings_directory = m_settings;
        // Called by the window manager with a tool's id. The views share one context and one
        // bridge, and the bridge can tell them apart by `tool_id`.
        windows.make_page = [this](const std::string& id) {
            VELTRANO2::WebCommunicationViewDescription page;
            page.url =
                VELTRANO2::toolPageUrl(id, m_language, m_country, VELTRANO_SHELL_PAGES_DIR, m_settings);
            page.tool_id = id;
            page.delegate = m_bridge;
            const std::shared_ptr<VELTRANO2::WebViewHost> host =
                VELTRANO2::WebViewHost::create(*m_context, std::move(page), false);
            // The host travels with its widget so that the tool window keeps it alive; the local
            // reference ends on return.
            return VELTRANO2::ToolPage{host->view().widget(), host};
        };
        windows.texts = {m_texts.text("dock"), m_texts.text("pin"), m_texts.text("unpin")};
        const std::shared_ptr<VELTRANO2::WindowManager> manager =
            VELTRANO2::WindowManager::create(std::move(windows));
        // The same object fills both roles the manager asks for.
        manager->setToolbox(m_toolbox, m_toolbox);
        m_tool_windows = manager;
        m_main_window_store = std::make_shared<MainWindowStore>(m_settings);
    }

    /** The application, its delegate and the scene, with the dialogs and the login window they show. */
    void makeApplication() {
        VELTRANO2::Application::Dependency root;
        // Runs when the application decides to launch, not here. `m_launched` is set only after
        // the launch has returned, so `quit_launch` never ends a system that was not started.
        root.launch = [this] {
            VELTRANO::PlatformLaunchParameter launch;
            launch.appVersion = kProgramVersion;
            launch.settingsDirectoryPath = m_settings;
            // The parent is found by the path's text: "x/y" gives "x", but "x/y/" would give
            // "x/y". It thus depends on `m_settings` carrying no slash at its end.
            launch.v1SettingsDirectoryPath = std::filesystem::path(m_settings).parent_path().string();
            launch.optionDirectoryPath = m_settings;
            // The closing slash is added by hand because joining with `/` sets none at the end:
            // "x/y" becomes "x/y/_log/".
            launch.internalLogDirectoryPath = (std::filesystem::path(m_settings) / "_log").string() + "/";
            VELTRANO::PlatformLaunchSystem::launch(launch);
            m_launched = true;
        };
        root.core = makeCore();
        root.toolbox = m_toolbox;
        m_app = std::make_unique<VELTRANO2::Application>(std::move(root));

        VELTRANO2::SleepGuard::Dependency sleeping;
        sleeping.app_model = [this] { return m_app ? m_app->appModel() : nullptr; };
        sleeping.step = [](const char* step) {
            VELTRANO::addILog(std::string("application: sleep guard ") + step,
                              VELTRANO::IVTInternalLog::OTHER, VELTRANO::IVTInternalLog::INFO);
        };
        // Made before the delegate, whose activity callbacks use it without a null test.
        m_sleep_guard = std::make_unique<VELTRANO2::SleepGuard>(std::move(sleeping));

        // The lambdas below copy these texts, as they run long after this method has returned.
        const VELTRANO2::SceneDialogTexts texts = dialogTexts();
        VELTRANO2::ApplicationDelegate::Dependency events;
        // A plain pointer, like those the scene gets further down. The application must therefore
        // outlive both of them, and `shutdown` releases scene, delegate and application in that
        // order.
        events.application = m_app.get();
        events.first_window = [this]() -> VELTRANO2::MainWindowPort* { return m_main_window.get(); };
        events.main_window_store = m_main_window_store;
        events.begin_activity = [this] { m_sleep_guard->begin(); };
        events.end_activity = [this] { m_sleep_guard->end(); };
        events.close_tool_windows = [this] {
            if (m_tool_windows) {
                m_tool_windows->closeAll();
            }
        };
        events.confirm_join = [this, texts] {
            return VELTRANO2::askJoinLeavingSession(nativeWindow(), texts);
        };
        events.quit_launch = [this] {
            if (m_launched) {
                VELTRANO::PlatformLaunchSystem::quit();
            }
        };
        m_delegate = std::make_unique<VELTRANO2::ApplicationDelegate>(std::move(events));

        VELTRANO2::LoginProvider::Dependency login;
        // Without a core the address is an empty string, which stands for "no address to open".
        login.login_uri = [this] {
            VELTRANO::PlatformCore* core = m_app ? m_app->platformCore() : nullptr;
            return core != nullptr ? core->generateLoginUri() : std::string();
        };
        login.run_uri_command = [this](const std::string& uri) {
            if (VELTRANO::PlatformCore* core = m_app ? m_app->platformCore() : nullptr) {
                (void)core->runUriCommand(uri);
            }
        };
        // Null while no system page is shown, for instance in an automated run before its session
        // asked for the view.
        login.anchor = [this]() -> GtkWidget* { return m_host ? m_host->view().widget() : nullptr; };
        login.trusted_ca_file = qlconstparam::GetParam("trusted_CAs");
        login.title = m_texts.text("loginTitle");
        m_login = VELTRANO2::LoginProvider::create(std::move(login));

        VELTRANO2::VELTRANOApp::Dependency scene;
        scene.application = m_app.get();
        scene.delegate = m_delegate.get();
        scene.tool_windows = m_tool_windows;
        scene.reload_browsers = [this] { m_bridge->reloadBrowsers(); };
        scene.present_login = [this] {
            // Late requests are turned away once the program is closing, so no login window opens
            // during the shut-down.
            if (m_login && !m_closing) {
                m_login->presentForm();
            }
        };
        scene.quit = [this] { close(); };
        scene.activate = [this] { m_window->present(); };
        scene.open_outside = &VELTRANO::platformOpenWithDefaultHandler;
        scene.ask_external_link = [this, texts](const std::string& uri) {
            return VELTRANO2::askExternalLink(nativeWindow(), texts, uri);
        };
        scene.show_initialization_alert = [this, texts] {
            // Set before the alert appears, so the exit code is 2 however the run ends from here.
            // The label stays in the main window, and confirming the alert leads to `close()`.
            m_status = 2;
            showLabel(m_texts.text("startFailed"));
            VELTRANO2::showInitializationAlert(nativeWindow(), texts, [this] { close(); });
        };
        scene.run_importer = [this, texts](std::function<void(std::optional<std::string>)> done) {
            VELTRANO2::runAudioFileImporter(nativeWindow(), texts, std::move(done));
        };
        scene.version = kProgramVersion;
        m_scene = std::make_unique<VELTRANO2::VELTRANOApp>(std::move(scene));
    }

    VELTRANO2::SceneDialogTexts dialogTexts() const {
        VELTRANO2::SceneDialogTexts texts;
        texts.external_link = m_texts.text("externalLink");
        texts.external_link_message = m_texts.text("externalLinkMessage");
        texts.suppressing_alert_message = m_texts.text("suppressingAlertMessage");
        texts.open = m_texts.text("open");
        texts.cancel = m_texts.text("cancel");
        texts.error = m_texts.text("error");
        texts.initialization_failed = m_texts.text("initializationFailedMessage");
        texts.quit = m_texts.text("quit");
        texts.join_in_session = m_texts.text("joinInSession");
        texts.join_in_session_message = m_texts.text("joinInSessionMessage");
        texts.join = m_texts.text("join");
        texts.import_title = m_texts.text("importAudioFile");
        return texts;
    }

    // Null before the first activation and again after `shutdown` released the window. The dialogs
    // call it at the moment they open, so they get the current window.
    GtkWindow* nativeWindow() const {
        return m_window ? static_cast<GtkWindow*>(m_window->native()) : nullptr;
    }

#ifdef VELTRANO_SHELL_AUTOMATION
    void addTestActions() {
        // The window tests post the zoom factor as the navigator will, over the session bus:
        // app.zoom-factor with the percent as text, passed on unchecked like the navigator's.
        m_application.addTextAction("zoom-factor", [](const std::string& percent) {
            (void)VELTRANO2::postShellNotification(VELTRANO2::ShellNotification::zoomFactorChanged, percent);
        });
        // They also move the session state as the lifecycle system does (app.session-state with the
        // state in decimal), and read every dropped file from the program's output.
        m_application.addTextAction("session-state", [](const std::string& state) {
            (void)VELTRANO2::postShellNotification(VELTRANO2::ShellNotification::sessionStateChanged, state);
        });
        // The id is kept because the notification centre outlives the shell; `shutdown` removes
        // the observer.
        m_observers.push_back(VELTRANO::NotificationCenter::defaultCenter().addObserver(
            VELTRANO2::shellNotificationName(VELTRANO2::ShellNotification::fileDropped),
            [](const std::string&, const std::string& path) {
                std::fprintf(stderr, "veltrano: fileDropped %s\n", path.c_str());
            }));
    }
#endif

    // Makes the page host, then the content around its widget, and puts that into the window. It
    // needs the bridge, the context and the zoom provider, so it comes late in `activate`.
    void showSystemPage(bool automation) {
        VELTRANO2::WebCommunicationViewDescription description;
        description.url = VELTRANO2::toolPageUrl(WebTool::system, m_language, m_country,
                                                 VELTRANO_SHELL_PAGES_DIR, m_settings);
        description.tool_id = WebTool::system;
        // The scene counts in percent and the page in factors: 80 becomes 0.8 for the view, while
        // the zoom control below gets 80. Both start from the same number, so they agree from the
        // first moment.
        const double zoom = m_scene ? m_scene->zoomFactor() : 100.0;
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

    // Can be reached from callbacks after the window is gone; the text is then dropped.
    void showLabel(const std::string& text) {
        if (m_window) {
            m_window->showLabel(text);
        }
    }

    /** The main window closes (or the program is asked to end): its size is kept, the run ends. */
    void close() {
        if (m_closing) {
            return;
        }
        // Set before the scene is told, so that a call coming back here from its work returns at
        // once. The scene hears of it while the window still exists and its size can be read; only
        // then does the application quit.
        m_closing = true;
        if (m_scene) {
            m_scene->mainWindowWillClose();
        }
        m_application.quit();
    }

    // Takes the program apart in an order that follows who uses whom: users go before what they
    // use. A new member needs its place in this row.
    void shutdown() {
        // Set here too, because the application can end without `close()` having run.
        m_closing = true;
        // The first to go, since its callback hands addresses to the delegate.
        m_vst_warning.reset();
        if (m_delegate) {
            // Runs while all other objects still stand, because the delegate's callbacks reach the
            // window, the tool windows, the sleep guard and the launch system.
            m_delegate->willTerminate();
        }
        if (m_scene) {
            m_scene->stop();
        }
        for (const VELTRANO::NotificationCenter::ObserverId observer : m_observers) {
            VELTRANO::NotificationCenter::defaultCenter().removeObserver(observer);
        }
        m_observers.clear();
        // The login window anchors to the system page's widget, so it goes before the page does.
        m_login.reset();
        // The content holds the host's widget and is therefore released before the host, and both
        // before the window that shows them.
        m_content.reset();
        m_host.reset();
        m_window.reset();
        // The scene holds plain pointers to the delegate and the application, so it must go ahead
        // of both.
        m_scene.reset();
        m_delegate.reset();
        m_tool_windows.reset();
        m_main_window_store.reset();
        m_sleep_guard.reset();
        m_bridge.reset();
        m_server.reset();
        // Comes after the page host and the tool windows, whose views were made on this context.
        m_context.reset();
        m_app.reset();
        m_toolbox.reset();
        m_standin_driver.reset();
    }

    // GLib calls this from the main loop and not inside the signal handler, so `close()` may use
    // GTK. Keeping the source lets `run` remove it by its id, and a second Ctrl-C finds
    // `m_closing` set and does nothing.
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
    std::unique_ptr<MainWindow> m_main_window;
    std::unique_ptr<VELTRANO::PlatformWebContext> m_context;
    std::unique_ptr<VELTRANO2::ToolContentServer> m_server;
    std::shared_ptr<VELTRANO2::WebCommunicator> m_bridge;
    std::shared_ptr<VELTRANO2::WebViewHost> m_host;
    std::unique_ptr<VELTRANO2::ContentView> m_content;
    // Declared ahead of `m_app`, so that even without `shutdown` the driver would be destroyed
    // after the model that borrows it.
    std::unique_ptr<QLAppDrvStandin> m_standin_driver;
    std::unique_ptr<VELTRANO2::Application> m_app;
    std::unique_ptr<VELTRANO2::SleepGuard> m_sleep_guard;
    std::unique_ptr<VELTRANO2::ApplicationDelegate> m_delegate;
    std::unique_ptr<VELTRANO2::VELTRANOApp> m_scene;
    std::shared_ptr<VELTRANO2::Toolbox> m_toolbox;
    std::shared_ptr<VELTRANO2::ToolWindows> m_tool_windows;
    std::shared_ptr<VELTRANO2::WindowSizeStore> m_main_window_store;
    std::shared_ptr<NavigatorZoom> m_zoom_provider;
    std::shared_ptr<VELTRANO2::LoginProvider> m_login;
    std::unique_ptr<VELTRANO::VstWarningWatch> m_vst_warning;
    std::vector<VELTRANO::NotificationCenter::ObserverId> m_observers;
    // Whether the launch system has been started and so has to be quit.
    bool m_launched = false;
    // Once true it stays true: callbacks that arrive late test it before they touch the delegate
    // or the login.
    bool m_closing = false;
    // The exit code for a run that GTK itself ended without an error.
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
    // Applied before the shell exists, so the core is made with these settings in place. A refusal
    // ends the process with the same code as a wrong option.
    if (!VELTRANO::LocalRun::applyNetwork(options.local_run, &network_error)) {
        std::fprintf(stderr, "veltrano: %s\n", network_error.c_str());
        return 64;
    }
    Shell shell(options);
    return shell.run(argv[0]);
}
