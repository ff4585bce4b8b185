#pragma once

// A headless PipeWire for tests: a private runtime folder (XDG_RUNTIME_DIR) below /tmp, a session bus
// of its own (dbus-daemon, as dbus-run-session makes one), then `pipewire` and `wireplumber` on it, each
// a child process stopped by its pid. start() also points this process at it (XDG_RUNTIME_DIR, no
// PIPEWIRE_REMOTE), so PipeWire's JACK library and libpipewire clients opened afterwards find it;
// environment() gives the same to child programs. Nothing of the machine's own PipeWire is touched.

#include <ChildProcess.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace VELTRANO::TestPipeWire {

class PipeWireServer final {
public:
    PipeWireServer() = default;
    ~PipeWireServer();  // stop()
    PipeWireServer(const PipeWireServer&) = delete;
    PipeWireServer& operator=(const PipeWireServer&) = delete;
    PipeWireServer(PipeWireServer&&) = delete;
    PipeWireServer& operator=(PipeWireServer&&) = delete;

    /** Starts bus, server and session manager and waits (up to 20 s) until the server has its settings
     *  and WirePlumber is its client; false with *error (everything started is stopped again). */
    bool start(std::string* error);
    /** SIGTERM to each (SIGKILL after 10 s), session manager first; removes the runtime folder. */
    void stop();
    /** SIGKILL to server and session manager, as a crash; the bus stays until stop(). */
    void kill();

    const std::string& runtimeFolder() const { return m_runtime; }
    /** "XDG_RUNTIME_DIR=..." and the bus address, for child programs. */
    std::vector<std::string> environment() const;
    /** The settings entry now; empty with *is_set false when absent, or when the server does not answer. */
    std::string setting(const std::string& key, bool* is_set = nullptr) const;
    bool setSetting(const std::string& key, const std::string& value) const;
    /** Whether the server has a client of process `pid` with "client.api" `api` (null: any). */
    bool hasClientOf(int64_t pid, const char* api) const;

private:
    std::string m_runtime;
    std::string m_bus_address;
    TestBridge::ChildProcess m_bus;
    TestBridge::ChildProcess m_pipewire;
    TestBridge::ChildProcess m_wireplumber;
};

/** Whether pipewire, wireplumber, dbus-daemon and pw-jack are installed. */
bool pipewireInstalled();

/** pw-jack's path, which runs a program on PipeWire's JACK library. */
constexpr const char* kPwJack = "/usr/bin/pw-jack";

}  // namespace VELTRANO::TestPipeWire
