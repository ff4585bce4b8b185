/*
 * Runs a private D-Bus session bus, PipeWire and WirePlumber as child processes and tears them
 * down again. start() brings them up in order of dependence and waits for proof that one works
 * before starting the next; stop() goes the other way and then deletes the folder holding their
 * sockets and logs. The queries open a short session of their own for each call, so they hold no
 * connection that a stopped or killed server could leave stale.
 */
#include "PipeWireServer.h"

#include <platform_pipewire.h>

#include <WaitUntil.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace VELTRANO::TestPipeWire {

namespace {

constexpr const char* kPipeWire = "/usr/bin/pipewire";
constexpr const char* kWirePlumber = "/usr/bin/wireplumber";
constexpr const char* kDbusDaemon = "/usr/bin/dbus-daemon";

// Sends the given signal and waits up to 10 s, then falls back to SIGKILL and waits again. A child
// without a positive pid is skipped, which lets stop() run after a start() that got only part of
// the way.
void stopChild(TestBridge::ChildProcess& child, int first_signal) {
    if (child.pid() <= 0) {
        return;
    }
    int code = 0;
    child.signal(first_signal);
    if (!child.wait(std::chrono::seconds(10), &code)) {
        child.signal(SIGKILL);
        child.wait(std::chrono::seconds(10), &code);
    }
}

}  // namespace

bool pipewireInstalled() {
    return access(kPipeWire, X_OK) == 0 && access(kWirePlumber, X_OK) == 0 &&
           access(kDbusDaemon, X_OK) == 0 && access(kPwJack, X_OK) == 0;
}

PipeWireServer::~PipeWireServer() {
    stop();
}

std::vector<std::string> PipeWireServer::environment() const {
    return {"XDG_RUNTIME_DIR=" + m_runtime, "DBUS_SESSION_BUS_ADDRESS=" + m_bus_address};
}

// On failure the text is written through error without a check, so the pointer must not be null.
bool PipeWireServer::start(std::string* error) {
    auto failWith = [&](const std::string& text) {
        *error = text;
        stop();
        return false;
    };
    // mkdtemp() replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/vtpw-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        *error = "no runtime folder";
        return false;
    }
    m_runtime = pattern;  // mode 0700, as a runtime folder must be
    m_bus_address = "unix:path=" + m_runtime + "/bus";
    if (!m_bus.start({kDbusDaemon, "--session", "--nofork", "--nopidfile", "--address=" + m_bus_address}, {},
                     m_runtime + "/dbus.log")) {
        return failWith("dbus-daemon could not be started");
    }
    // A started process is not yet a listening one; the socket's appearance in the folder shows
    // that the bus has got as far as binding its address.
    if (!TestLoopback::waitUntil([this] { return access((m_runtime + "/bus").c_str(), F_OK) == 0; },
                                 std::chrono::seconds(20), std::chrono::milliseconds(10))) {
        return failWith("the session bus did not come up");
    }
    // This must come before the first call to setting() below, whose client session is opened from
    // this process and finds the server through these variables.
    setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", m_bus_address.c_str(), 1);
    unsetenv("PIPEWIRE_REMOTE");
    // Only this server's own runtime folder is used: the machine's PipeWire (if any) is not reached.
    const std::vector<std::string> env = environment();
    if (!m_pipewire.start({kPipeWire}, env, m_runtime + "/pipewire.log")) {
        return failWith("pipewire could not be started");
    }
    // The flag, not the result of waitUntil(), carries the outcome: each poll overwrites it, and a
    // server that does not answer yet simply leaves it false for the next try.
    bool has_settings = false;
    TestLoopback::waitUntil(
        [&] {
            setting("clock.quantum", &has_settings);
            return has_settings;
        },
        std::chrono::seconds(20), std::chrono::milliseconds(20));
    if (!has_settings) {
        return failWith("pipewire did not answer; see " + m_runtime + "/pipewire.log");
    }
    if (!m_wireplumber.start({kWirePlumber}, env, m_runtime + "/wireplumber.log")) {
        return failWith("wireplumber could not be started");
    }
    // WirePlumber counts as ready when the server lists a client with its pid; the null api
    // accepts whatever kind of client it is.
    const int64_t session_manager = m_wireplumber.pid();
    const bool has_manager = TestLoopback::waitUntil([&] { return hasClientOf(session_manager, nullptr); },
                                                     std::chrono::seconds(20), std::chrono::milliseconds(20));
    if (!has_manager) {
        return failWith("wireplumber did not connect; see " + m_runtime + "/wireplumber.log");
    }
    return true;
}

void PipeWireServer::stop() {
    stopChild(m_wireplumber, SIGTERM);
    stopChild(m_pipewire, SIGTERM);
    stopChild(m_bus, SIGTERM);
    // The folder goes after the children have been stopped, since they use files in it. Clearing
    // the name makes a second stop(), such as the destructor's after an explicit one, skip the
    // removal.
    if (!m_runtime.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_runtime, ignored);
        m_runtime.clear();
    }
}

void PipeWireServer::kill() {
    stopChild(m_wireplumber, SIGKILL);
    stopChild(m_pipewire, SIGKILL);
}

std::string PipeWireServer::setting(const std::string& key, bool* is_set) const {
    bool found = false;
    std::string value;
    PLATFORM_PIPEWIRE_SESSION* session = nullptr;
    if (platform_pipewire_Open(nullptr, 0, &session) == PLATFORM_PIPEWIRE_OK) {
        if (platform_pipewire_GetSetting(session, key.c_str(), &value, &found) != PLATFORM_PIPEWIRE_OK) {
            // A failed read drops whatever may have reached value, so the caller gets an empty
            // string along with false.
            found = false;
            value.clear();
        }
        platform_pipewire_Close(session);
    }
    if (is_set != nullptr) {
        *is_set = found;
    }
    return value;
}

// False also means that no session could be opened, so it does not by itself prove that the client
// has gone.
bool PipeWireServer::hasClientOf(int64_t pid, const char* api) const {
    PLATFORM_PIPEWIRE_SESSION* session = nullptr;
    if (platform_pipewire_Open(nullptr, 0, &session) != PLATFORM_PIPEWIRE_OK) {
        return false;
    }
    const bool is_there = platform_pipewire_HasClientOf(session, pid, api);
    platform_pipewire_Close(session);
    return is_there;
}

bool PipeWireServer::setSetting(const std::string& key, const std::string& value) const {
    PLATFORM_PIPEWIRE_SESSION* session = nullptr;
    if (platform_pipewire_Open(nullptr, 0, &session) != PLATFORM_PIPEWIRE_OK) {
        return false;
    }
    const bool is_set =
        platform_pipewire_SetSetting(session, key.c_str(), value.c_str()) == PLATFORM_PIPEWIRE_OK;
    platform_pipewire_Close(session);
    return is_set;
}

}  // namespace VELTRANO::TestPipeWire
