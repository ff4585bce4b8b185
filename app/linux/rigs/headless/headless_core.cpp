/*
 * Runs one engine and one application core inside a GLib main loop, takes commands as text lines
 * on standard input and prints answers and events as lines on standard output. run() installs the
 * main queue, the notification observer and the launch settings; startCore() then builds driver,
 * engine and core in that order, and stopCore() takes them down with the core's two phases around
 * the engine. While the loop runs, onInput() hands lines to execute(), and a poll timer calls
 * followAppState(), which prints login changes and replaces engine and core when the core asks for
 * a restart. The functions after the class read the command line and pick the settings folder.
 */
#include "headless_core.h"

#include "headless_program.h"
#include "secret_texts.h"

#include <Base64Codec.h>
#include <Core.h>
#include <CoreContext.h>
#include <GLibMainQueue.h>
#include <Lifecycle.h>
#include <LinuxLocalEncryption.h>
#include <MainQueue.h>
#include <NotificationCenter.h>
#include <PlatformCore.h>
#include <PlatformLaunchSystem.h>
#include <PrivateFiles.h>
#include <QLEnvChecker.h>
#include <QL2AppModel.h>
#include <SleepGuard.h>
#include <QL2WidgetModel.h>
#include <QLAppDrvStandin.h>
#include <StandinCoreManagers.h>
#include <ReceptionDelegate.h>
#include <ReceptionParameter.h>
#include <vtinternallog.h>

#include <glib-unix.h>
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include <sys/utsname.h>

namespace VELTRANO::Headless {

namespace {

constexpr const char* kProgramVersion = "2.3.1";
// The first two are the periods at which the engine's cycle methods are called, so the short one
// fires five times for each long one. kStatePoll bounds how late a login line or a restart can
// follow the change in the core: about 50 ms.
constexpr std::chrono::milliseconds kShortCycle{100};
constexpr std::chrono::milliseconds kLongCycle{500};
constexpr std::chrono::milliseconds kStatePoll{50};

// Flushes after each line, because stdout is block-buffered when it goes to a pipe and a script
// waiting for a line such as "started" would otherwise not see it.
void print(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Gives the kernel's name and release, for example "Linux 6.1.0", and plain "Linux" when uname
// fails, so the core is never handed an empty version.
std::string osVersion() {
    utsname name{};
    if (uname(&name) != 0) {
        return "Linux";
    }
    return std::string(name.sysname) + " " + name.release;
}

// The switch has no default, so a compiler can warn when LoginState gains a value; unknown leaves
// the switch and shares the final return with a value outside the enum.
const char* loginStateName(LoginState state) {
    switch (state) {
        case LoginState::loggedIn:
            return "loggedIn";
        case LoginState::loggedOut:
            return "loggedOut";
        case LoginState::unknown:
            break;
    }
    return "unknown";
}

// Made for a single run(). Signal and input callbacks hold a plain pointer to this object, so it
// must stay at its address until run() has removed them.
class CoreShell {
public:
    explicit CoreShell(const CoreShellOptions& options) : m_options(options) {}

    // Returns 0 after an ordinary shut-down and kExitStartFailed when a start fails, be it the
    // first one or one after a logout. The two returns before the queue exists have nothing to
    // undo; from there on each path goes through the whole teardown below.
    int run() {
        const std::string folder = coreSettingsFolder(m_options);
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            std::fprintf(stderr, "veltrano-headless: cannot make the folder %s: %s\n", folder.c_str(),
                         ec.message().c_str());
            return kExitStartFailed;
        }
        m_folder = folder;
        std::string network_error;
        // Applied before the driver, the engine and the core exist, so that none of them starts
        // under other network options.
        if (!LocalRun::applyNetwork(m_options.local_run, &network_error)) {
            std::fprintf(stderr, "veltrano-headless: %s\n", network_error.c_str());
            return kExitStartFailed;
        }

        QL2AppModel::initializeClass();
        // The queue is installed before the core is built, as the core's timers and the shell's
        // own are started on it. The former queue is kept and put back at the end.
        m_queue = std::make_shared<GLibMainQueue>();
        m_previous_queue = MainQueue::install(m_queue);
        m_loop = g_main_loop_new(nullptr, FALSE);
        // GLib calls these handlers from the main loop and not in signal context, which is why
        // onSignal may write to the log and quit the loop. The ids are kept for the removal after
        // the loop.
        const unsigned sigint = g_unix_signal_add(SIGINT, &CoreShell::onSignal, this);
        const unsigned sigterm = g_unix_signal_add(SIGTERM, &CoreShell::onSignal, this);
        // One line per notification: the JSON's line breaks lie only between its tokens.
        m_observer = NotificationCenter::defaultCenter().addObserver(
            "core", [](const std::string&, const std::string& payload) {
                std::string json = Base64Codec::decode(payload);
                json.erase(std::remove(json.begin(), json.end(), '\n'), json.end());
                print("core " + maskedCoreNotification(json));
            });

        // The shell's start-up: the local encryption, then the launch (options, debug, log, the settings
        // upgrade and the version record), then the engine and the core.
        installLocalEncryption(folder, SeedKeeping::settingsFolderOnly, [](const std::string& line) {
            addILog(line.c_str(), IVTInternalLog::OTHER, IVTInternalLog::WARNING);
        });
        PlatformLaunchParameter launch;
        launch.appVersion = kProgramVersion;
        launch.settingsDirectoryPath = folder;
        launch.optionDirectoryPath = folder;
        // The log folder is passed with a closing slash: the folder /tmp/a gives "/tmp/a/_log/".
        launch.internalLogDirectoryPath = (std::filesystem::path(folder) / "_log").string() + "/";
        PlatformLaunchSystem::launch(launch);

        int status = 0;
        if (!startCore()) {
            status = kExitStartFailed;
        } else {
            m_input = g_io_channel_unix_new(0);
            // G_IO_HUP is watched as well as G_IO_IN, so a closed pipe wakes onInput too and the
            // watch can end itself.
            m_input_watch = g_io_add_watch(m_input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                           &CoreShell::onInput, this);
            // Kept out of m_timers on purpose: followAppState() calls stopCore() from inside this
            // timer, and stopCore() stops what m_timers holds. This one has to go on for the next
            // core.
            m_state_timer = m_queue->startRepeatingTimer(kStatePoll, [this] { followAppState(); });
            if (m_options.sleep_guard) {
                VELTRANO2::SleepGuard::Dependency sleeping;
                // Asks for the model at each use instead of storing a pointer, since a restart
                // replaces m_model; between two cores the guard gets null.
                sleeping.app_model = [this] { return m_model.get(); };
                sleeping.step = [](const char* step) { print(std::string("sleep ") + step); };
                m_sleep_guard = std::make_unique<VELTRANO2::SleepGuard>(std::move(sleeping));
                m_sleep_guard->begin();
            }
            g_main_loop_run(m_loop);
            // m_status is non-zero only when a restart failed inside the loop.
            status = m_status;
        }
        // The guard goes first because its callback reads m_model, which stopCore() is about to
        // release.
        m_sleep_guard.reset();
        stopCore();
        // Zero means that the watch has already ended itself at the end of input, or was never
        // added because the start failed. Removing a source id that is gone would make GLib log a
        // critical message.
        if (m_input_watch != 0) {
            g_source_remove(m_input_watch);
        }
        if (m_input != nullptr) {
            g_io_channel_unref(m_input);
        }
        g_source_remove(sigint);
        g_source_remove(sigterm);
        NotificationCenter::defaultCenter().removeObserver(m_observer);
        // The queue closes only after the core, the engine and their timers are gone, because
        // stopCore() still stops timers on it.
        m_queue->shutdown();
        MainQueue::install(m_previous_queue);
        g_main_loop_unref(m_loop);
        QL2AppModel::finalizeClass();
        // The makers point at this shell: no later core may call them.
        CoreContext::setCollaborators({});
        // Last of all, and only at the end of the process (not on a restart).
        print("quit");
        PlatformLaunchSystem::quit();
        return status;
    }

private:
    // Builds a fresh driver, engine and core; called once by run() and again after each logout
    // that needs a restart. False means that the engine did not initialise: then only m_driver is
    // set, and stopCore() copes with that because it tests each part.
    bool startCore() {
        m_driver = std::make_unique<QLAppDrvStandin>(LocalRun::standinDriverOptions(m_options.local_run));
        QL2AppModelParts parts;
        QLAppDrvStandin* driver = m_driver.get();
        // The engine gets a bare pointer while m_driver keeps the ownership, so the driver has to
        // outlive the model.
        parts.audio_driver = [driver]() -> IQLAppAudioDriver* { return driver; };
        parts.midi_backend = PLATFORM_MIDI_BACKEND_NONE;
        parts.hand_to_core = true;
        m_model = QL2AppModel::initWithParams(QL2InitParams{}, std::move(parts));
        if (!m_model) {
            std::fprintf(stderr, "veltrano-headless: the engine did not initialise\n");
            return false;
        }
        QL2AppModel::detectAudioDriver();
        // Starts the engine muted; HeadlessInstance passes its start_muted to the same argument.
        m_model->prepare(true);
        m_model->wakeUp(false);
        m_model->reflectVstMode();

        // No account maker: the core makes its own identity system, which signs in through the member-ID
        // service of the deployment file.
        CoreContext::Collaborators collaborators;
        // The managers not built yet are stand-ins that only answer; the activity controller is the core's.
        collaborators.managers = CoreStandin::standinManagerMakers(
            nullptr, std::make_shared<CoreStandin::StandinCoreManagers>(), false);
        // The own profile, the news and the ads, the lobby, the entry history and the reception are the
        // core's own, and so is the room chat.
        collaborators.managers.profile = nullptr;
        collaborators.managers.news = nullptr;
        collaborators.managers.lobby = nullptr;
        collaborators.managers.entry_history = nullptr;
        collaborators.managers.reception = nullptr;
        collaborators.managers.ads = nullptr;
        collaborators.managers.chat = nullptr;
        // The community and its user cache, which the studio reads the members' profiles from.
        collaborators.managers.community = nullptr;
        // The studio and the room editor (which tells the studio the user's own rooms) are the core's own.
        collaborators.managers.studio = nullptr;
        collaborators.managers.room_editor = nullptr;
        // The address lines ask the port-check server: off the main thread, one run at a time.
        collaborators.log_ip_address = [this] {
            // A thread whose work is over stays joinable until it is joined, and only stopCore()
            // joins it. So the address lines are asked for at most once in the life of a core, and
            // a later call returns here at once.
            if (m_address_logger.joinable()) {
                return;
            }
            m_address_logger = std::thread([] {
                qlenv::QLEnvChecker checker;
                qlenv::QLEnvResult result;
                checker.log_ipv4addr(result);
                checker.log_ipv6addr(result);
            });
        };
        // The makers must be in place before the PlatformCore below is constructed. Their lambdas
        // capture this shell, hence the empty set that run() puts in at the end.
        CoreContext::setCollaborators(std::move(collaborators));

        PlatformCoreParameter parameter;
        parameter.platform = "linux";
        parameter.language = "en";
        parameter.appVersion = kProgramVersion;
        parameter.osVersion = osVersion();
        parameter.settingsDirectoryPath = m_folder;
        parameter.recordDirectoryPath = (std::filesystem::path(m_folder) / "recordings").string();
        parameter.i18nTweetTemplate = "%s %s %d %d %d";
        parameter.i18nEllipsis = "...";
        m_core = std::make_unique<PlatformCore>(parameter);
        // Both cycle timers go into m_timers, so stopCore() ends them before it touches the engine
        // and the next startCore() adds its own pair without doubling the calls.
        m_timers.push_back(m_queue->startRepeatingTimer(kShortCycle, [this] {
            if (m_model) {
                m_model->shortCycleTimerDidFired();
            }
        }));
        m_timers.push_back(m_queue->startRepeatingTimer(kLongCycle, [this] {
            if (m_model) {
                m_model->longCycleTimerDidFired();
            }
        }));
        // Back to the starting values for each core, so that followAppState() prints the login and
        // room client lines anew after a restart, even if the new core reaches the same state as
        // the old one.
        m_login_state = LoginState::unknown;
        m_room_client_prepared = false;
        print("started");
        // As the desktop shell does: the identity system loads its settings and signs in with the stored
        // tokens, if any.
        m_core->login();
        return true;
    }

    /** The shell's shut-down without quitting: core phase 1, the engine, core phase 2. */
    void stopCore() {
        // Timers end first, as their callbacks call into the engine. Each later part is tested for
        // null, so a second call, such as the one run() makes after a failed restart, does nothing
        // and prints nothing.
        for (const MainQueue::TimerId timer : m_timers) {
            (void)m_queue->stopTimer(timer);
        }
        m_timers.clear();
        // The engine is still alive in phase 1 and gone in phase 2. A script can follow the order
        // by the lines "phase 1", "engine" and "phase 2".
        if (m_core) {
            m_core->finalizePhase1();
            print("phase 1");
        }
        if (m_model) {
            m_model->detachAllEventDispatcher();
            m_model->finalize();
            m_model.reset();
            print("engine");
        }
        if (m_core) {
            m_core->finalizePhase2();
            m_core.reset();
            print("phase 2");
        }
        // Destroying or replacing a std::thread that is still joinable ends the process, so the
        // lookup is waited for; a slow answer of the server holds up the shut-down for as long.
        // After the join the next core may start its own lookup.
        if (m_address_logger.joinable()) {
            m_address_logger.join();
        }
        // Last, since the engine and the core used the driver until now.
        m_driver.reset();
    }

    // Polls the core instead of subscribing to it, and compares with the last printed state, so a
    // line appears only on a change. A state that comes and goes between two polls is not printed.
    void followAppState() {
        const auto context = Core::shared().context();
        const auto lifecycle = context ? context->lifecycle() : nullptr;
        if (!lifecycle) {
            return;
        }
        // Scripts wait for the login's outcome on these lines.
        if (lifecycle->getLoginState() != m_login_state) {
            // Starts from unknown, so "login unknown" is printed only if the state falls back to
            // it after another one.
            m_login_state = lifecycle->getLoginState();
            print(std::string("login ") + loginStateName(m_login_state));
        }
        if (context->isRoomClientPrepared() && !m_room_client_prepared) {
            m_room_client_prepared = true;
            print("room client prepared");
        }
        if (lifecycle->getAppState() != AppState::restartRequired) {
            return;
        }
        // A logout after a login: the whole shut-down without quitting, then a new core.
        print("restart");
        // Runs inside the poll timer's callback, so no command is executed between the old core
        // and the new one. If the new start fails, the loop is asked to quit and run() returns
        // m_status.
        stopCore();
        if (!startCore()) {
            m_status = kExitStartFailed;
            g_main_loop_quit(m_loop);
        }
    }

    // Cuts the line at its first blank: "nominate abc 2" gives the verb "nominate" and the rest
    // "abc 2". The rest is passed on unsplit, so a URI or file name may hold blanks. A blank line,
    // or one that begins with a blank, has an empty verb and is ignored.
    void execute(std::string line) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.pop_back();
        }
        const std::size_t space = line.find(' ');
        const std::string verb = line.substr(0, space);
        const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
        if (verb.empty()) {
            return;
        }
        if (verb == "nominate") {
            // "nominate ROOM [MODE]": the room nominated at the core's reception by its id and entry mode,
            // as a page's click in the lobby does.
            std::istringstream words(rest);
            ReceptionParameter parameter;
            // A missing mode leaves the second read without a word, which is no error; only the id
            // is required.
            words >> parameter.id >> parameter.mode;
            const auto context = Core::shared().context();
            const auto reception = context ? context->receptionDelegate() : nullptr;
            if (parameter.id.empty() || !reception || !reception->nominate(parameter)) {
                print("error nominate needs a room");
            } else {
                print("nominated " + parameter.id);
            }
        } else if (verb == "uri") {
            print("uri " + (m_core ? m_core->runUriCommand(rest) : std::string()));
        } else if (verb == "login-uri") {
            const std::string address = m_core ? m_core->generateLoginUri() : std::string();
            if (rest.empty()) {
                print("error login-uri needs a file");
            } else if (address.empty()) {
                print("login-uri none");
            } else {
                // The address carries the login's state: into a file only its owner reads, never the output.
                print(PrivateFiles::replaceFile(rest, address + "\n") ? "login-uri written"
                                                                      : "login-uri not written");
            }
        } else if (verb == "svc") {
            // Prints nothing of its own: what the core has to say arrives through the observer as
            // "core" lines.
            if (m_core) {
                m_core->request(rest, PlatformCore::getSystemToolId());
            }
        } else if (verb == "widget") {
            printWidget(rest);
        } else if (verb == "quit") {
            g_main_loop_quit(m_loop);
        } else {
            print("error unknown command " + verb);
        }
    }

    /** "widget PANEL ID": the engine's widget as "widget PANEL ID enabled|disabled TEXT", a password as its
     *  mask. */
    void printWidget(const std::string& address) const {
        std::istringstream words(address);
        std::int32_t panel = -1;
        std::int32_t widget = -1;
        words >> panel >> widget;
        // The stream turns false when either number is missing or is not a number, so "widget 3"
        // ends in the error line and no handle is made.
        const auto model =
            m_model && words ? QL2WidgetModel::initWithAppModel(m_model.get(), widget, panel, "") : nullptr;
        if (!model) {
            print("error widget needs a panel and a widget id");
            return;
        }
        // The text goes through shownText() with its panel and widget id, which is where a
        // password turns into its mask; printing stringValue() directly would show it.
        print("widget " + std::to_string(panel) + " " + std::to_string(widget) + " " +
              (model->isEnabled() ? "enabled " : "disabled ") +
              shownText(panel, widget, model->stringValue()));
    }

    static gboolean onSignal(gpointer self) {
        auto* shell = static_cast<CoreShell*>(self);
        addILog("veltrano-headless: signal, shutting down", IVTInternalLog::OTHER, IVTInternalLog::INFO);
        g_main_loop_quit(shell->m_loop);
        // The source stays installed, so a second signal is still caught during the shut-down, and
        // the id that run() removes afterwards is still valid.
        return G_SOURCE_CONTINUE;
    }

    static gboolean onInput(GIOChannel* channel, GIOCondition condition, gpointer self) {
        auto* shell = static_cast<CoreShell*>(self);
        if ((condition & G_IO_IN) != 0) {
            gchar* text = nullptr;
            gsize length = 0;
            // Reads one line per call. GLib allocates the text, so it is freed on both paths;
            // g_free accepts null, which is what a read without a line leaves.
            const GIOStatus status = g_io_channel_read_line(channel, &text, &length, nullptr, nullptr);
            if (status == G_IO_STATUS_NORMAL && text != nullptr) {
                shell->execute(std::string(text, length));
                g_free(text);
                return G_SOURCE_CONTINUE;
            }
            g_free(text);
            // No complete line yet: the watch stays and waits for more.
            if (status == G_IO_STATUS_AGAIN) {
                return G_SOURCE_CONTINUE;
            }
        }
        // The end of the commands does not end the core: a signal or "quit" does.
        shell->m_input_watch = 0;
        // Returning this destroys the source, which is why the id was zeroed first: run() must not
        // remove it again.
        return G_SOURCE_REMOVE;
    }

    const CoreShellOptions m_options;
    std::string m_folder;
    std::shared_ptr<GLibMainQueue> m_queue;
    std::shared_ptr<MainQueue> m_previous_queue;
    GMainLoop* m_loop = nullptr;
    GIOChannel* m_input = nullptr;
    unsigned m_input_watch = 0;
    NotificationCenter::ObserverId m_observer = 0;
    MainQueue::TimerId m_state_timer = 0;
    std::vector<MainQueue::TimerId> m_timers;
    std::unique_ptr<QLAppDrvStandin> m_driver;
    std::unique_ptr<QL2AppModel> m_model;
    std::unique_ptr<PlatformCore> m_core;
    std::unique_ptr<VELTRANO2::SleepGuard> m_sleep_guard;
    std::thread m_address_logger;
    LoginState m_login_state = LoginState::unknown;
    bool m_room_client_prepared = false;
    int m_status = 0;
};

}  // namespace

// Looks at each word after the program name, so --core may stand anywhere on the command line.
bool wantsCoreShell(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--core") {
            return true;
        }
    }
    return false;
}

// Expects *error to be empty on entry, because an empty text is how it tells "not a local-run
// option" from "a local-run option with a bad value". --help only sets a flag, so a wrong option
// after it still fails.
bool parseCoreShellOptions(const std::vector<std::string>& args, CoreShellOptions* options,
                           std::string* error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--core") {
            continue;
        }
        if (arg == "--help") {
            options->show_help = true;
            continue;
        }
        if (arg == "--sleep-guard") {
            options->sleep_guard = true;
            continue;
        }
        std::size_t index = i;
        // Works on a copy of the index, which is taken over only on success. It then stands on the
        // last word the option used, and the loop's own step moves on to the next.
        if (LocalRun::parseOption(args, &index, &options->local_run, error)) {
            i = index;
            continue;
        }
        if (!error->empty()) {
            return false;
        }
        std::string* target = arg == "--folder1" ? &options->folder : nullptr;
        if (target == nullptr) {
            *error = "unknown option " + arg + " with --core";
            return false;
        }
        // An empty value counts as missing, since an empty folder means the default one. For
        // "--folder1 /tmp/a" the assignment below moves the index to the value, so it is not read
        // as an option.
        if (i + 1 >= args.size() || args[i + 1].empty()) {
            *error = arg + " needs a value";
            return false;
        }
        *target = args[++i];
    }
    return true;
}

std::string coreShellUsage() {
    return "veltrano-headless --core [--folder1 DIR] [--sleep-guard] [local-run options]\n"
           "  one instance on the application core, signed in through the member-ID service of the\n"
           "  deployment file; commands on standard input:\n"
           "    uri TEXT        run a URI command (a login redirect among them), print its answer\n"
           "    login-uri FILE  write the login page address into FILE (mode 0600), never to the output\n"
           "    nominate ROOM [MODE]  nominate a room for entering (the Studio service's act 1 enters)\n"
           "    svc BASE64      a tool page command; every core notification is printed as \"core JSON\"\n"
           "                    (Account widget 1 logs out: after a login the core restarts without "
           "quitting)\n"
           "    widget P ID     print the engine's widget ID of panel P: \"widget P ID enabled|disabled "
           "TEXT\"\n"
           "                    (a room password shown masked)\n"
           "    quit            shut down (as SIGTERM and SIGINT do)\n"
           "  --sleep-guard: logind's sleep delay inhibitor around the engine's suspend and resume, each\n"
           "  step printed as \"sleep taken|suspend|released|resume\".\n"
           "  printed: \"login loggedIn|loggedOut\" as the login state changes, \"room client prepared\".\n" +
           LocalRun::usage();
}

// An explicit folder is used as given, even a relative one. Otherwise the base is XDG_CONFIG_HOME
// or, without it, .config in the home folder: HOME=/home/u gives /home/u/.config and the two fixed
// names below it. Without HOME the current folder stands in.
std::string coreSettingsFolder(const CoreShellOptions& options) {
    if (!options.folder.empty()) {
        return options.folder;
    }
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path base;
    // The XDG rules call for an absolute path and have a relative one ignored, so "conf" or an
    // empty value falls through to HOME.
    if (config != nullptr && config[0] == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home != nullptr ? home : ".") / ".config";
    }
    return (base / "Holzva" / "VELTRANO").string();
}

// Blocks until the loop has ended and the teardown is done. show_help is not looked at here; the
// caller has to handle it before.
int runCoreShell(const CoreShellOptions& options) {
    CoreShell shell(options);
    return shell.run();
}

}  // namespace VELTRANO::Headless
