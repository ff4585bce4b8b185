/*
 * Runs the instances and feeds them commands, all on one GLib main loop. Start-up builds the
 * process services, the room service and the instances, then queues the script's lines or watches
 * standard input. Commands run one after another from that queue until one has to wait; the timer
 * or check that ends the wait starts the queue again. Results go to standard output as one JSON
 * object per line, messages to standard error. Every end, whether by command, signal, failure or
 * end of input, goes through the same ordered shutdown, and the first status given becomes the
 * exit status.
 */
#include "headless_program.h"

#include "headless_widgets.h"
#include "secret_texts.h"

#include <udp_jitter_relay.h>

#include <GLibMainQueue.h>
#include <LinuxLocalEncryption.h>
#include <PlatformLaunchSystem.h>
#include <SettingsUpgrader.h>
#include <QL2AppModel.h>
#include <QLPanelMember.h>
#include <QLWidgetID.h>
#include <TestRoomService.h>
#include <VTRoomRecords.h>
#include <rtp_ses_room_internal.h>
#include <vtinternallog.h>

#include <glib-unix.h>
#include <glib.h>
#include <picojson.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>

#include <sys/resource.h>

namespace VELTRANO::Headless {

namespace {

using namespace MainWidget;
constexpr std::int32_t kFirstConsolePanel = 2;
constexpr std::chrono::milliseconds kShortCycle{100};
constexpr std::chrono::milliseconds kLongCycle{500};
constexpr std::chrono::milliseconds kExpectPoll{10};
constexpr std::int32_t kDefaultExpectTimeoutMs = 10000;
constexpr std::uint32_t kRelaySeed = 31;
/** The version this program records as launched. */
constexpr const char* kProgramVersion = "2.3.1";

// Read from the steady clock, so a change of the system time does not move deadlines. The number
// has meaning only in comparison with another one from here.
std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

/** CPU time of the whole process so far, user and system. */
std::int64_t processCpuMs() {
    // Zeroed first, so a failed call yields 0 ms and not leftover memory.
    rusage usage{};
    (void)getrusage(RUSAGE_SELF, &usage);
    // Seconds are widened to 64 bits before the multiplication. 1 s and 234567 µs give 1234 ms;
    // the rest below a millisecond is dropped separately for user and system time.
    const auto ms = [](const timeval& t) { return std::int64_t{t.tv_sec} * 1000 + t.tv_usec / 1000; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

/** The folder an instance uses when none was given: one made for this run. */
std::string defaultFolder(std::size_t index) {
    // Made once per process, so both instances get subfolders of the same run folder. g_mkdtemp
    // replaces the X characters inside the string and creates the folder; when it fails, the
    // current directory is used.
    static const std::string run_folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "veltrano-headless-XXXXXX").string();
        const char* made = g_mkdtemp(pattern.data());
        return std::string(made != nullptr ? made : ".");
    }();
    return (std::filesystem::path(run_folder) / ("instance-" + std::to_string(index + 1))).string();
}

}  // namespace

// The common line format of get, dump, watch and expect. Instances count from 1 in the output and
// from 0 inside, and the text passes through shownText with its panel and widget, so a new kind of
// output should use this function too and not print reading.text directly.
std::string readingJson(const char* event, const WidgetReading& reading, std::int64_t ms,
                        std::uint64_t frames) {
    picojson::object line;
    line["event"] = picojson::value(event);
    line["instance"] = picojson::value(static_cast<std::int64_t>(reading.instance + 1));
    line["panel"] = picojson::value(static_cast<std::int64_t>(reading.panel));
    line["widget"] = picojson::value(static_cast<std::int64_t>(reading.widget));
    line["entity"] = picojson::value(reading.entity);
    line["value"] = picojson::value(reading.value);
    line["text"] = picojson::value(shownText(reading.panel, reading.widget, reading.text));
    line["view"] = picojson::value(static_cast<std::int64_t>(reading.view_state));
    line["ms"] = picojson::value(ms);
    line["frames"] = picojson::value(static_cast<std::int64_t>(frames));
    return picojson::value(line).serialize();
}

HeadlessProgram::HeadlessProgram(HeadlessOptions options) : m_options(std::move(options)) {}

HeadlessProgram::~HeadlessProgram() = default;

// Flushes after each line, because standard output is buffered in blocks when it goes to a pipe or
// file, and a reader waiting for an answer would otherwise not see it yet.
void HeadlessProgram::print(const std::string& line) const {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Sets up the process, runs the loop and takes everything down in reverse. It returns only after
// the instances have ended, with the exit status for main.
int HeadlessProgram::run() {
    // The machine layer comes first and goes last.
    QL2AppModel::initializeClass();
    m_queue = std::make_shared<GLibMainQueue>();
    // The earlier queue is kept and put back at the end, after this one has been shut down.
    m_previous_queue = MainQueue::install(m_queue);
    m_loop = g_main_loop_new(nullptr, FALSE);
    // GLib calls the handler from the main loop and not in signal context, so onSignal may log and
    // post like ordinary code. A signal during start-up is handled only once the loop's context
    // runs.
    m_signal_sources.push_back(g_unix_signal_add(SIGINT, &HeadlessProgram::onSignal, this));
    m_signal_sources.push_back(g_unix_signal_add(SIGTERM, &HeadlessProgram::onSignal, this));

    std::string error;
    // The loop has not run yet when the start fails, so the shutdown is called directly here and
    // not posted. It copes with a partial start: timers, sources and instances that were not made
    // are simply absent.
    if (!startUp(&error)) {
        std::fprintf(stderr, "veltrano-headless: %s\n", error.c_str());
        m_exit_status = kExitStartFailed;
        shutDownInOrder();
    } else {
        std::fprintf(stderr, "veltrano-headless: %zu instance(s) at %u Hz, %u frames per cycle\n",
                     m_instances.size(), m_options.rate_hz, m_options.frames);
        // Posted, so the first commands run inside the loop, where quitting it has an effect. With
        // an empty script this call is also what ends the program.
        m_queue->post([this] { runCommands(); });
        g_main_loop_run(m_loop);
    }

    // These sources carry a pointer to this object. Their handler keeps them alive after a signal,
    // so the ids are still valid here.
    for (const unsigned source : m_signal_sources) {
        g_source_remove(source);
    }
    // The instances share the room service, and the service's routing function holds a plain
    // pointer to the relay. Hence instances first, then the service, and the relay last.
    m_instances.clear();
    m_service.reset();
    m_relay.reset();
    if (m_options.cert_key_bits != 0) {
        rtp_ses_test_SetCertCreatorParams(0, 0);
    }
    addILog("veltrano-headless ends", IVTInternalLog::OTHER, IVTInternalLog::INFO);
    // The queue is shut down while it is still the installed one, and released only after the
    // earlier queue is back in its place.
    m_queue->shutdown();
    MainQueue::install(m_previous_queue);
    m_queue.reset();
    g_main_loop_unref(m_loop);
    m_loop = nullptr;
    QL2AppModel::finalizeClass();
    // Last of all: the launch system ends the internal log with its end line.
    if (m_is_launched) {
        PlatformLaunchSystem::quit();
    }
    return m_exit_status.value_or(0);
}

// Each step relies on the ones before: folders, encryption, launch, relay, room service, rooms,
// instances, timers, and the command source last. On false the caller runs the shutdown for
// whatever exists by then.
bool HeadlessProgram::startUp(std::string* error) {
    for (std::size_t i = 0; i < m_options.instances; ++i) {
        if (m_options.instance[i].folder.empty()) {
            m_options.instance[i].folder = defaultFolder(i);
        }
    }
    // The local encryption comes first: the launch's settings upgrade reads and writes the encrypted
    // files. It keeps its seed in instance 1's settings folder: no keyring is asked here.
    const std::filesystem::path settings = m_options.instance[0].folder;
    installLocalEncryption(settings.string(), SeedKeeping::settingsFolderOnly, [](const std::string& line) {
        addILog(line.c_str(), IVTInternalLog::OTHER, IVTInternalLog::WARNING);
    });
    // The launch system starts the internal log of the process in "_log" of instance 1's settings
    // folder, upgrades that folder and records the version there.
    PlatformLaunchParameter launch;
    launch.appVersion = kProgramVersion;
    launch.settingsDirectoryPath = settings.string();
    launch.optionDirectoryPath = settings.string();
    launch.internalLogDirectoryPath = (settings / "_log").string() + "/";
    PlatformLaunchSystem::launch(launch);
    m_is_launched = true;
    // Starts at 1, since the launch has already upgraded the folder of the first instance.
    for (std::size_t i = 1; i < m_options.instances; ++i) {
        SettingsUpgrader::upgrade(m_options.instance[i].folder);
    }
    addILog("veltrano-headless starts", IVTInternalLog::OTHER, IVTInternalLog::INFO);

    if (m_options.cert_key_bits != 0) {
        rtp_ses_test_SetCertCreatorParams(m_options.cert_key_bits, 2);
    }
    TestRoom::TestRoomOptions room_options;
    // Audio between members needs two addresses: the RTP core refuses a partner on its own address.
    room_options.distinctPeerAddresses = true;
    room_options.commandDeliveryWait = std::chrono::seconds(30);
    // With one instance the relay stays null, which is also how the "loss" command knows that it
    // cannot work.
    if (m_options.instances == 2) {
        m_relay = Loopback::UdpJitterRelay::create(kRelaySeed, error);
        if (!m_relay) {
            return false;
        }
        m_relay->setImpairment(0, m_options.loss_percent);
        // Captures the bare pointer, so the relay has to outlive the room service.
        room_options.routePeers = [relay = m_relay.get()](const netc_endpoint& a, const netc_endpoint& b) {
            return relay->route(a, b);
        };
    }
    m_service = TestRoom::TestRoomService::create(room_options);
    std::map<std::string, std::size_t> rooms;  // room id -> the instance whose owner and password it has
    for (std::size_t i = 0; i < m_options.instances; ++i) {
        const InstanceOptions& instance = m_options.instance[i];
        const auto known = rooms.find(instance.room);
        // The first instance to name a room stands for it until an owner comes along. If both are
        // in "headless-room" and only instance 2 is an owner, index 0 is entered first and then
        // replaced by 1. With two owners in one room the later one counts.
        if (known == rooms.end() || instance.is_owner) {
            rooms[instance.room] = i;
        }
    }
    // Makes one room per distinct id, with the owner and password of the instance chosen above. A
    // different password given to the other instance has no influence on the room.
    for (const auto& [room_id, i] : rooms) {
        roomInfo room;
        room.roomId = room_id;
        room.name = room_id;
        room.ownerUserId = m_options.instance[i].user_id;
        room.onlineRemainingSecs = 86400;
        if (!m_service->addRoom(room, m_options.instance[i].password)) {
            *error = "cannot make the room " + room_id;
            return false;
        }
    }

    for (std::size_t i = 0; i < m_options.instances; ++i) {
        HeadlessInstance::Setup setup;
        setup.index = i;
        setup.rate_hz = m_options.rate_hz;
        setup.frames = m_options.frames;
        setup.start_muted = m_options.start_muted;
        // The first instance is the primary one, and the shutdown goes backwards so that it ends
        // last.
        setup.is_primary = i == 0;
        setup.options = m_options.instance[i];
        auto instance = std::make_unique<HeadlessInstance>(std::move(setup), m_service);
        // Changes may be reported before the instance is in m_instances. onChange looks it up
        // there only once a "watch" has run, and commands start after all instances are in place.
        if (!instance->start([this](const WidgetReading& reading) { onChange(reading); }, error)) {
            *error = "instance " + std::to_string(i + 1) + ": " + *error;
            // Kept in spite of the failure, so that the shutdown also ends the parts of this
            // instance that did start.
            m_instances.push_back(std::move(instance));
            return false;
        }
        // The position in the vector has to equal the index given in the setup, because readings
        // and commands find their instance by it.
        m_instances.push_back(std::move(instance));
    }
    // Started after the last instance is ready. The shutdown stops both cycles before it ends any
    // instance, so neither meets one that has ended.
    m_timers.push_back(m_queue->startRepeatingTimer(kShortCycle, [this] {
        for (auto& instance : m_instances) {
            instance->shortCycle();
        }
    }));
    m_timers.push_back(m_queue->startRepeatingTimer(kLongCycle, [this] {
        for (auto& instance : m_instances) {
            instance->longCycle();
        }
    }));

    // Descriptor 0 is only watched here; lines arrive through onInput when the loop runs.
    // Passwords from standard input were taken earlier, while the options were parsed.
    if (m_options.script.empty()) {
        m_input = g_io_channel_unix_new(0);
        // Hang-up and error are watched as well, so a closed pipe leads to the end of input even
        // when there is nothing to read.
        m_input_watch = g_io_add_watch(m_input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                       &HeadlessProgram::onInput, this);
    } else {
        std::ifstream script(m_options.script);
        if (!script) {
            *error = "cannot read the script " + m_options.script;
            return false;
        }
        // The whole script is read before the first command runs, so later changes to the file
        // have no effect on this run.
        for (std::string line; std::getline(script, line);) {
            addLine(std::move(line));
        }
        // Nothing more will come, so runCommands may quit once the queue is empty.
        m_input_ended = true;
    }
    return true;
}

// Silences everything that could call into the instances, then ends them, then runs what they left
// behind. Each id is cleared after use, so an absent or finished source is not removed a second
// time. The instance objects stay allocated until run() clears them.
void HeadlessProgram::shutDownInOrder() {
    for (const MainQueue::TimerId timer : m_timers) {
        (void)m_queue->stopTimer(timer);
    }
    m_timers.clear();
    if (m_expect_timer != 0) {
        (void)m_queue->stopTimer(m_expect_timer);
        m_expect_timer = 0;
    }
    if (m_wait_source != 0) {
        g_source_remove(m_wait_source);
        m_wait_source = 0;
    }
    if (m_input_watch != 0) {
        g_source_remove(m_input_watch);
        m_input_watch = 0;
    }
    // Drops the channel object only; GLib does not close the descriptor of such a channel unless
    // told to.
    if (m_input != nullptr) {
        g_io_channel_unref(m_input);
        m_input = nullptr;
    }
    // The instance that met the core facade ends last.
    for (auto it = m_instances.rbegin(); it != m_instances.rend(); ++it) {
        (*it)->shutDown();
        std::fprintf(stderr, "veltrano-headless: instance %zu ended\n", (*it)->index() + 1);
    }
    // What the room service and the engines posted while they ended.
    while (g_main_context_pending(nullptr)) {
        g_main_context_iteration(nullptr, FALSE);
    }
}

// The first status stays: after a failed expectation, a signal or "quit" with 0 does not turn the
// run into a success. The shutdown itself is posted once, because callers are often inside a timer
// or input callback whose source it removes.
void HeadlessProgram::requestQuit(int status) {
    if (!m_exit_status) {
        m_exit_status = status;
    }
    if (m_is_quitting) {
        return;
    }
    // Set at once and not in the posted function, so runCommands starts no further command in
    // between.
    m_is_quitting = true;
    m_queue->post([this] {
        shutDownInOrder();
        g_main_loop_quit(m_loop);
    });
}

gboolean HeadlessProgram::onSignal(gpointer self) {
    auto* program = static_cast<HeadlessProgram*>(self);
    addILog("veltrano-headless: signal, shutting down", IVTInternalLog::OTHER, IVTInternalLog::INFO);
    program->requestQuit(0);
    // The source stays for run() to remove. Further signals are harmless, since requestQuit posts
    // the shutdown only once.
    return G_SOURCE_CONTINUE;
}

// Takes one line per call and runs the queue right after it, so a command typed by hand is
// answered before the next one is read. Lines that GLib has already buffered trigger the watch
// again.
gboolean HeadlessProgram::onInput(GIOChannel* channel, GIOCondition condition, gpointer self) {
    auto* program = static_cast<HeadlessProgram*>(self);
    if ((condition & G_IO_IN) != 0) {
        gchar* text = nullptr;
        gsize length = 0;
        const GIOStatus status = g_io_channel_read_line(channel, &text, &length, nullptr, nullptr);
        if (status == G_IO_STATUS_NORMAL && text != nullptr) {
            // The length includes the line ending, which addLine strips.
            program->addLine(std::string(text, length));
            g_free(text);
            program->runCommands();
            return G_SOURCE_CONTINUE;
        }
        g_free(text);
        // No full line is available yet, so the watch stays.
        if (status == G_IO_STATUS_AGAIN) {
            return G_SOURCE_CONTINUE;
        }
    }
    // Reached at the end of the input, on a read error or on a hang-up with nothing to read. The
    // id is cleared before anything else because returning G_SOURCE_REMOVE destroys the source,
    // and the shutdown must not remove it again.
    program->m_input_watch = 0;
    program->endOfInput();
    return G_SOURCE_REMOVE;
}

// Strips "\r\n" as well as "\n". Empty lines are queued and counted too, so the numbers in
// messages match the lines of the script.
void HeadlessProgram::addLine(std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    m_lines.emplace_back(++m_line_count, std::move(line));
}

// If a command is still waiting, this call does nothing more than set the flag; the call that
// follows the wait then quits.
void HeadlessProgram::endOfInput() {
    m_input_ended = true;
    runCommands();
}

// Runs queued commands until the queue is empty, a "wait" or "expect" is pending, or the program
// is quitting. Whatever clears one of these states calls it again, so commands keep their order
// and the loop is never blocked by a wait.
void HeadlessProgram::runCommands() {
    while (!m_is_quitting && m_wait_source == 0 && !m_expecting && !m_lines.empty()) {
        auto [number, line] = std::move(m_lines.front());
        // Taken off the queue before it runs, so a command is not repeated when a later call
        // continues.
        m_lines.pop_front();
        Command command;
        std::string error;
        if (!parseCommand(line, &command, &error)) {
            // The line itself is not repeated: it may hold a password.
            std::fprintf(stderr, "veltrano-headless: line %zu: %s\n", number, error.c_str());
            requestQuit(kExitBadCommand);
            return;
        }
        // A line without a command is skipped without ending the run.
        if (command.verb.empty()) {
            continue;
        }
        if (!execute(command, number)) {
            requestQuit(kExitBadCommand);
            return;
        }
    }
    // A script ending in "wait 500" does not quit on the first pass, because the wait is pending.
    // After 500 ms onWaitOver clears it and calls again, and this test then ends the run with 0.
    if (!m_is_quitting && m_wait_source == 0 && !m_expecting && m_lines.empty() && m_input_ended) {
        requestQuit(0);
    }
}

// Only sets the timer and returns; the pending source id is what holds back the queue. The caller
// has checked that ms is not negative and fits 32 bits.
void HeadlessProgram::waitFor(std::int64_t ms) {
    m_wait_source = g_timeout_add(static_cast<guint>(ms), &HeadlessProgram::onWaitOver, this);
}

gboolean HeadlessProgram::onWaitOver(gpointer self) {
    auto* program = static_cast<HeadlessProgram*>(self);
    // Cleared before the queue runs, because a non-zero id would make runCommands stop at once.
    program->m_wait_source = 0;
    program->runCommands();
    return G_SOURCE_REMOVE;
}

// Prints nothing until a "watch" was given, and then only for the chosen panels, or for all of
// them when it named none.
void HeadlessProgram::onChange(const WidgetReading& reading) {
    if (m_is_watching && (m_watch_all || m_watched_panels.count(reading.panel) != 0)) {
        const HeadlessInstance& instance = *m_instances[reading.instance];
        print(readingJson("change", reading, instance.msSinceStart(), instance.framesRendered()));
    }
}

// Decides a pending "expect": called once directly when the command starts and then by the poll
// timer. It returns without effect while the condition is open and the deadline lies ahead.
void HeadlessProgram::checkExpectation() {
    if (!m_expecting) {
        return;
    }
    const Expecting& e = *m_expecting;
    HeadlessInstance& instance = *m_instances[e.instance];
    const WidgetReading reading = instance.read(e.panel, e.widget, e.entity ? &*e.entity : nullptr);
    const bool holds = e.expectation.holds(reading.value, reading.text, reading.entity, reading.view_state);
    // A condition that holds counts as met even if the deadline has passed by the time of this
    // check. With a timeout of 0 the first reading decides.
    const bool timed_out = nowMs() >= e.deadline_ms;
    if (!holds && !timed_out) {
        return;
    }
    print(readingJson(holds ? "expect met" : "expect failed", reading, instance.msSinceStart(),
                      instance.framesRendered()));
    if (!holds) {
        // For a secret widget the expected word may be the secret itself, so the message says "a
        // text" in its place.
        std::fprintf(stderr,
                     "veltrano-headless: line %zu: expected %s of widget %d on panel %d of instance %zu\n",
                     e.line, isSecretWidget(e.panel, e.widget) ? "a text" : e.expectation.word.c_str(),
                     e.widget, e.panel, e.instance + 1);
    }
    // Must come after the messages, since e refers to the object that is destroyed here.
    m_expecting.reset();
    (void)m_queue->stopTimer(m_expect_timer);
    m_expect_timer = 0;
    if (!holds) {
        requestQuit(kExitExpectFailed);
        return;
    }
    // Posted, because this function may have been called from execute inside runCommands, and a
    // direct call would nest the command loop in itself.
    m_queue->post([this] { runCommands(); });
}

// Carries out one command and reports its failure with the line number. False ends the program
// with the status for a bad command; a failed expectation is no such failure and sets its own
// status later.
bool HeadlessProgram::execute(const Command& command, std::size_t line) {
    std::string error;
    // Catches "@2" in a run with one instance before the vector is indexed.
    if (command.instance >= m_instances.size()) {
        std::fprintf(stderr, "veltrano-headless: line %zu: there is no instance %zu\n", line,
                     command.instance + 1);
        return false;
    }
    HeadlessInstance& instance = *m_instances[command.instance];
    const auto& args = command.args;
    // Reads two adjacent arguments as panel and widget id. The outputs are written only when both
    // are numbers.
    const auto address = [&](std::size_t at, std::int32_t* panel, std::int32_t* widget) {
        const auto p = at + 1 < args.size() ? parseInt32(args[at]) : std::nullopt;
        const auto w = at + 1 < args.size() ? parseInt32(args[at + 1]) : std::nullopt;
        if (!p || !w) {
            error = "needs a panel and a widget id";
            return false;
        }
        *panel = *p;
        *widget = *w;
        return true;
    };
    std::int32_t panel = 0;
    std::int32_t widget = 0;
    bool is_ok = true;
    if (command.verb == "get") {
        is_ok = address(0, &panel, &widget) && args.size() <= 3;
        if (is_ok) {
            // The third argument takes precedence over --entity when both are given.
            const std::string* entity =
                args.size() == 3 ? &args[2] : (command.entity ? &*command.entity : nullptr);
            print(readingJson("get", instance.read(panel, widget, entity), instance.msSinceStart(),
                              instance.framesRendered()));
        }
    } else if (command.verb == "do") {
        is_ok = address(0, &panel, &widget) && args.size() <= 3;
        if (is_ok) {
            HeadlessInstance::Action action;
            action.entity = command.entity ? &*command.entity : nullptr;
            action.transaction_id = command.transaction_id;
            action.force = command.force;
            if (args.size() == 3) {
                // The form of the word chooses the kind of action, number first: "12" is sent as
                // an integer, "true" as a flag and "abc" as a text. Without a third argument the
                // action stays plain.
                if (const auto number = parseInt32(args[2])) {
                    action.kind = HeadlessInstance::Action::Kind::integer;
                    action.integer = *number;
                } else if (args[2] == "true" || args[2] == "false") {
                    action.kind = HeadlessInstance::Action::Kind::flag;
                    action.flag = args[2] == "true";
                } else {
                    action.kind = HeadlessInstance::Action::Kind::text;
                    action.text = args[2];
                }
            }
            is_ok = instance.act(panel, widget, action, &error);
        }
    } else if (command.verb == "watch") {
        // Each "watch" replaces the earlier choice: after "watch 2 3", a "watch 5" reports panel 5
        // only.
        m_is_watching = true;
        m_watch_all = args.empty();
        m_watched_panels.clear();
        for (const std::string& word : args) {
            const auto p = parseInt32(word);
            is_ok = is_ok && p.has_value();
            if (p) {
                m_watched_panels.insert(*p);
            }
        }
        if (!is_ok) {
            error = "watch takes panel ids";
        }
    } else if (command.verb == "dump") {
        const auto p = args.size() == 1 ? parseInt32(args[0]) : std::nullopt;
        // A missing or unreadable id gets the range {0, -1}, whose upper end fails the test below
        // just as a panel without widgets does.
        const auto range = p ? QL2WidgetIDRangeFromQL2PanelID(*p) : QL2WidgetIDRange{0, -1};
        is_ok = p && range.second >= 1;
        // Widget ids start at 1 and the upper end is included. The loop tests is_ok first, so p is
        // not dereferenced when it is empty.
        for (std::int32_t id = 1; is_ok && id <= range.second; ++id) {
            print(readingJson("dump", instance.read(*p, id, nullptr), instance.msSinceStart(),
                              instance.framesRendered()));
        }
        if (!is_ok) {
            error = "dump takes one known panel id";
        }
    } else if (command.verb == "expect") {
        is_ok = address(0, &panel, &widget) && args.size() == 3;
        if (is_ok) {
            Expecting expecting;
            expecting.instance = command.instance;
            expecting.panel = panel;
            expecting.widget = widget;
            expecting.entity = command.entity;
            expecting.expectation = Expectation::parse(args[2]);
            expecting.deadline_ms = nowMs() + command.timeout_ms.value_or(kDefaultExpectTimeoutMs);
            expecting.line = line;
            m_expecting = std::move(expecting);
            // The timer is started before the first check, because that check stops it when the
            // condition already holds. The other way round, a timer would be left running with
            // nothing to decide.
            m_expect_timer = m_queue->startRepeatingTimer(kExpectPoll, [this] { checkExpectation(); });
            checkExpectation();
        }
    } else if (command.verb == "wait") {
        const auto ms = args.size() == 1 ? parseInt32(args[0]) : std::nullopt;
        is_ok = ms && *ms >= 0;
        if (is_ok) {
            waitFor(*ms);
        } else {
            error = "wait takes milliseconds";
        }
    } else if (command.verb == "mark") {
        // Where each instance's audio is now, for finding a moment in its output file.
        for (const auto& each : m_instances) {
            picojson::object mark;
            mark["event"] = picojson::value("mark");
            mark["name"] = picojson::value(args.empty() ? std::string() : args[0]);
            mark["instance"] = picojson::value(static_cast<std::int64_t>(each->index() + 1));
            mark["ms"] = picojson::value(each->msSinceStart());
            mark["frames"] = picojson::value(static_cast<std::int64_t>(each->framesRendered()));
            // The frame count restarts with the driver while its output file goes on: a reader places a
            // mark in the file only between marks of one driver start.
            mark["driver_starts"] = picojson::value(static_cast<std::int64_t>(each->driverStarts()));
            // CPU time belongs to the whole process, so the lines of two instances show nearly the
            // same number and must not be added up.
            mark["cpu_ms"] = picojson::value(processCpuMs());
            print(picojson::value(mark).serialize());
        }
    } else if (command.verb == "quit") {
        requestQuit(0);
    } else {
        is_ok = executeShortcut(command, instance, line, &error);
    }
    // Some refusals set no reason of their own: "get 1 2 a b" has a valid address but too many
    // arguments, and is reported as "bad arguments".
    if (!is_ok) {
        std::fprintf(stderr, "veltrano-headless: line %zu: %s: %s\n", line, command.verb.c_str(),
                     error.empty() ? "bad arguments" : error.c_str());
    }
    return is_ok;
}

// Translates the short verbs into widget actions or calls on the instance. A known verb with the
// wrong number of arguments either gets its own message or falls through to the refusal at the
// end.
bool HeadlessProgram::executeShortcut(const Command& command, HeadlessInstance& instance,
                                      std::size_t /*line*/, std::string* error) {
    const auto& args = command.args;
    const std::string& verb = command.verb;
    using Action = HeadlessInstance::Action;
    const auto integerAction = [](std::int64_t value) {
        Action action;
        action.kind = Action::Kind::integer;
        action.integer = value;
        return action;
    };
    const auto textAction = [](const std::string& text) {
        Action action;
        action.kind = Action::Kind::text;
        action.text = text;
        return action;
    };
    // "volume I V" and its kind: console I (panel 2 + I), widget, value.
    static const std::map<std::string, std::int32_t> kConsoleLevels = {
        {"volume", QLPanelMember::kVolume},
        {"pan", QLPanelMember::kPanpot},
        {"buffer", QLPanelMember::kBuffer},
        {"quality", QLPanelMember::kQualityList}};
    // "volume 3 80" sends 80 to the volume widget of panel 5. Only the console index is checked
    // here; the value goes on to act as it is.
    if (const auto level = kConsoleLevels.find(verb); level != kConsoleLevels.end()) {
        const auto index = args.size() == 2 ? parseInt32(args[0]) : std::nullopt;
        const auto value = args.size() == 2 ? parseInt32(args[1]) : std::nullopt;
        if (!index || !value || *index < 0 || *index > 11) {
            *error = "takes a console index (0 to 11) and a value";
            return false;
        }
        return instance.act(kFirstConsolePanel + *index, level->second, integerAction(*value), error);
    }
    static const std::map<std::string, std::int32_t> kMainLevels = {{"mic", kMicVolume},
                                                                    {"mainout", kMainOut}};
    if (const auto level = kMainLevels.find(verb); level != kMainLevels.end()) {
        const auto value = args.size() == 1 ? parseInt32(args[0]) : std::nullopt;
        if (!value) {
            *error = "takes a value";
            return false;
        }
        return instance.act(kPanel, level->second, integerAction(*value), error);
    }
    if (verb == "join") {
        // The numbers are the modes that HeadlessInstance::join takes.
        static const std::map<std::string, int> kModes = {{"owner", 0}, {"member", 1}, {"limited", 2}};
        const auto mode = args.size() == 1 ? kModes.find(args[0]) : kModes.end();
        if (mode == kModes.end()) {
            *error = "join owner, member or limited";
            return false;
        }
        instance.join(mode->second);
        return true;
    }
    if (verb == "leave" && args.empty()) {
        return instance.act(kPanel, kLeave, Action{}, error);
    }
    // Without an index this acts on the own mute of the main panel, with one on the mute of that
    // console. Both send a plain action with no wanted state.
    if (verb == "mute") {
        if (args.empty()) {
            return instance.act(kPanel, kOwnMute, Action{}, error);
        }
        const auto index = args.size() == 1 ? parseInt32(args[0]) : std::nullopt;
        if (!index || *index < 0 || *index > 11) {
            *error = "takes a console index (0 to 11) or nothing";
            return false;
        }
        return instance.act(kFirstConsolePanel + *index, QLPanelMember::kMute, Action{}, error);
    }
    if (verb == "track" && args.size() == 1) {
        // The word "stop" is taken by the command, so a file of that name has to be written as
        // "./stop".
        if (args[0] == "stop") {
            return instance.act(kPanel, kTrackStop, Action{}, error);
        }
        // The path is set before play is pressed, and a refused path means that play is not
        // pressed.
        return instance.act(kPanel, kTrackPath, textAction(args[0]), error) &&
               instance.act(kPanel, kTrackPlay, Action{}, error);
    }
    if (verb == "record" && args.size() <= 1) {
        // The button toggles: a name first only when a recording starts.
        if (instance.read(kPanel, kRecord, nullptr).value == 0) {
            // Numbering starts at 1 and is shared by the instances, so no two default names of a
            // run have the same number. A name given in the command does not use one up.
            const std::string path = args.empty() ? instance.recordingPath(++m_recordings) : args[0];
            if (!instance.act(kPanel, kRecordName, textAction(path), error)) {
                return false;
            }
        }
        // Also the way to stop: while a recording runs, "record" skips the naming, ignores a given
        // path and only presses the button.
        return instance.act(kPanel, kRecord, Action{}, error);
    }
    if (verb == "alarm" && args.size() == 1 && (args[0] == "on" || args[0] == "off")) {
        const bool wanted = args[0] == "on";
        // The alarm button toggles, so it is pressed only when the state differs from the wanted
        // one. "alarm on" with the alarm already on succeeds without an action.
        if ((instance.read(kPanel, kAlarm, nullptr).value != 0) == wanted) {
            return true;
        }
        return instance.act(kPanel, kAlarm, Action{}, error);
    }
    if (verb == "settings" && args.size() == 1 && (args[0] == "open" || args[0] == "close")) {
        args[0] == "open" ? instance.openSettings() : instance.closeSettings();
        return true;
    }
    if (verb == "suspend" && args.empty()) {
        instance.suspend();
        return true;
    }
    if (verb == "resume" && args.empty()) {
        instance.resume();
        return true;
    }
    if (verb == "loss" && args.size() == 1) {
        const auto percent = parseInt32(args[0]);
        // Allows the same range as --loss. Without a relay the command is refused whatever its
        // number, and the message names that reason first.
        if (!m_relay || !percent || *percent < 0 || *percent > 50) {
            *error = m_relay ? "takes a percentage from 0 to 50" : "needs two instances";
            return false;
        }
        // Replaces the loss set at start-up or by an earlier command, while the instances keep
        // running.
        m_relay->setImpairment(0, static_cast<std::uint32_t>(*percent));
        return true;
    }
    *error = "unknown command or arguments";
    return false;
}

}  // namespace VELTRANO::Headless
