#pragma once

// A JACK server for tests: `jackd -n <unique name> -d dummy -r <rate> -p <frames>`, started as a child
// process and stopped by its pid. start() also sets JACK_DEFAULT_SERVER in this process, so clients
// opened afterwards (and child programs) find it. A test client (JackTestClient) plays a sine or a
// constant on its outputs and records its first input.

#include <platform_jack.h>

#include <ChildProcess.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace VELTRANO::TestJack {

class JackServer final {
public:
    JackServer() = default;
    ~JackServer();
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;
    JackServer(JackServer&&) = delete;
    JackServer& operator=(JackServer&&) = delete;

    /** How the server runs its clients. Asynchronous, as users run it, a client that finishes its cycle
     *  late loses what it wrote in it. Synchronous, every cycle waits for every client: for tests that
     *  count MIDI events, which a loaded machine would otherwise drop. */
    enum class Scheduling { asynchronous, synchronous };

    /** Starts the server and waits (up to 20 s) until a client can connect; false with *error. */
    bool start(uint32_t rate, uint32_t frames, std::string* error,
               Scheduling scheduling = Scheduling::asynchronous);
    /** SIGTERM, then waits for the end; after kill() it frees the dead server's registry entry (its
     *  clients must be closed by then). */
    void stop();
    /** SIGKILL without clean-up, as a crash. */
    void kill();
    /** Holds the server (SIGSTOP) and returns once it is stopped (true), or false after 10 s: no client
     *  starts a cycle until resume(). For tests that must fill what the cycles drain, however slow the
     *  test's own thread runs. */
    bool pause();
    /** Lets a paused server run on (SIGCONT). */
    void resume();
    const std::string& name() const { return m_name; }
    /** "JACK_DEFAULT_SERVER=<name>" for child programs. */
    std::string environment() const { return "JACK_DEFAULT_SERVER=" + m_name; }

private:
    void reclaim();

    std::string m_name;
    std::string m_log;
    bool m_was_killed = false;
    TestBridge::ChildProcess m_process;
};

/** Whether `jackd` is installed. */
bool jackdInstalled();

/** Runs `jack_lsp -l` against the server and returns the (max) latency in frames that it prints for
 *  `port` (capture or playback); -1 when not found. */
int64_t lspLatency(const std::string& server, const std::string& port, bool capture);

/** A JACK client of the tests: `outputs` output ports playing a sine of `hz` at `amplitude` (hz 0: the
 *  constant `amplitude` + 0.2 * port index), and one input port whose signal it records. */
class JackTestClient final {
public:
    JackTestClient() = default;
    ~JackTestClient();
    JackTestClient(const JackTestClient&) = delete;
    JackTestClient& operator=(const JackTestClient&) = delete;
    JackTestClient(JackTestClient&&) = delete;
    JackTestClient& operator=(JackTestClient&&) = delete;

    bool open(const std::string& name, uint32_t outputs, double hz, double amplitude, size_t record_frames);
    void close();
    std::string outPort(uint32_t index) const { return platform_jack_OwnPort(m_client, false, index); }
    std::string inPort() const { return platform_jack_OwnPort(m_client, true, 0); }
    PLATFORM_JACK_CLIENT* client() const { return m_client; }

    /** Starts recording from now on (drops what came before). */
    void startRecording();
    size_t recorded() const { return m_written.load(std::memory_order_acquire); }
    /** The recording so far (only once recorded() stopped growing or reached the size). */
    std::vector<float> recording() const;

private:
    static void onProcess(void* arg, const float* const* in, uint32_t in_count, float* const* out,
                          uint32_t out_count, uint32_t frames);

    PLATFORM_JACK_CLIENT* m_client = nullptr;
    double m_hz = 0;
    double m_amplitude = 0;
    double m_phase = 0;
    uint32_t m_rate = 48000;
    std::vector<float> m_record;
    std::atomic<bool> m_is_recording{false};
    std::atomic<size_t> m_written{0};
};

}  // namespace VELTRANO::TestJack
