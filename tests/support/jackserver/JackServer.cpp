#include "JackServer.h"

#include <jack/jack.h>

#include <WaitUntil.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace VELTRANO::TestJack {

namespace {

constexpr const char* kJackd = "/usr/bin/jackd";
// A loaded machine can hold a client's cycle back for longer than JACK's default 500 ms, and the server
// then drops that client: a test would end by the machine's load, not by what it checks.
constexpr const char* kClientTimeoutMs = "10000";
// The server's cycle thread above every first-in-first-out thread of our programs (47) and of the
// machine's other audio work. At JACK's default (10) a loaded machine holds it back, the dummy driver
// skips the cycles it missed and its clock falls behind real time: 1.5 % at 128 frames and 7 % at 64 on a
// busy machine here, which a member on the stand-in hears as a slow sender and its receive buffer grows.
constexpr const char* kServerPriority = "70";
constexpr const char* kJackLsp = "/usr/bin/jack_lsp";

void ignoreJackMessage(const char* /*message*/) {}

bool serverAnswers(const std::string& name) {
    // A server still starting makes the library print several lines per try: they would fill the first
    // part of a failed test's output, which is all a shortened report keeps.
    void (*const reporter)(const char*) = jack_error_callback;
    jack_set_error_function(ignoreJackMessage);
    jack_status_t status{};
    jack_client_t* probe =
        jack_client_open("vt-test-probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                         &status, name.c_str());
    jack_set_error_function(reporter);
    if (probe == nullptr) {
        return false;
    }
    jack_client_close(probe);
    return true;
}

}  // namespace

bool jackdInstalled() {
    return access(kJackd, X_OK) == 0 && access(kJackLsp, X_OK) == 0;
}

JackServer::~JackServer() {
    stop();
}

bool JackServer::start(uint32_t rate, uint32_t frames, std::string* error, Scheduling scheduling) {
    static std::atomic<int> serial{0};
    m_name = "vtjack" + std::to_string(getpid()) + "_" + std::to_string(serial.fetch_add(1));
    m_log = "/tmp/" + m_name + ".log";
    std::vector<std::string> arguments{kJackd, "-n", m_name, "-t", kClientTimeoutMs, "-P", kServerPriority};
    if (scheduling == Scheduling::synchronous) {
        arguments.emplace_back("-S");
    }
    arguments.insert(arguments.end(),
                     {"-d", "dummy", "-r", std::to_string(rate), "-p", std::to_string(frames)});
    if (!m_process.start(arguments, {}, m_log)) {
        *error = "jackd could not be started";
        return false;
    }
    setenv("JACK_DEFAULT_SERVER", m_name.c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    if (!TestLoopback::waitUntil([this] { return serverAnswers(m_name); }, std::chrono::seconds(20),
                                 std::chrono::milliseconds(20))) {
        *error = "jackd " + m_name + " did not answer; see " + m_log;
        m_log.clear();  // kept for reading
        return false;
    }
    return true;
}

void JackServer::stop() {
    if (m_was_killed) {
        reclaim();
    }
    if (m_process.pid() > 0) {
        m_process.signal(SIGCONT);  // a paused server would only end on SIGTERM once it runs again
        m_process.signal(SIGTERM);
        int code = 0;
        if (!m_process.wait(std::chrono::seconds(10), &code)) {
            m_process.signal(SIGKILL);
            m_process.wait(std::chrono::seconds(10), &code);
        }
    }
    if (!m_log.empty()) {
        std::remove(m_log.c_str());
    }
}

bool JackServer::pause() {
    return m_process.stop(std::chrono::seconds(10));
}

void JackServer::resume() {
    m_process.signal(SIGCONT);
}

void JackServer::kill() {
    m_process.signal(SIGKILL);
    int code = 0;
    m_process.wait(std::chrono::seconds(10), &code);
    m_was_killed = true;
}

void JackServer::reclaim() {
    // A server that dies without unregistering keeps its entry in JACK's registry of servers, which has
    // eight places per user, and only a server of the same name reclaims it: start one and stop it.
    // Its clients must be closed first: they would meet the new server under the old name.
    m_was_killed = false;
    TestBridge::ChildProcess again;
    if (!again.start({kJackd, "-n", m_name, "-t", kClientTimeoutMs, "-P", kServerPriority, "-d", "dummy",
                      "-r", "48000", "-p", "128"},
                     {}, "/dev/null")) {
        return;
    }
    TestLoopback::waitUntil([this] { return serverAnswers(m_name); }, std::chrono::seconds(20),
                            std::chrono::milliseconds(20));
    int code = 0;
    again.signal(SIGTERM);
    if (!again.wait(std::chrono::seconds(10), &code)) {
        again.signal(SIGKILL);
        again.wait(std::chrono::seconds(10), &code);
    }
    // The killed server's clients left their semaphores ("jack_sem.<uid>_<server>_<client>").
    std::error_code ignored;
    const std::string marker = "_" + m_name + "_";
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ignored)) {
        const std::string file = entry.path().filename().string();
        if (file.rfind("jack_sem.", 0) == 0 && file.find(marker) != std::string::npos) {
            std::filesystem::remove(entry.path(), ignored);
        }
    }
}

int64_t lspLatency(const std::string& server, const std::string& port, bool capture) {
    TestBridge::ChildProcess lsp;
    if (!lsp.start({kJackLsp, "-s", server, "-l", port}, {"JACK_NO_START_SERVER=1"})) {
        return -1;
    }
    std::string line;
    const std::string wanted = capture ? "port capture latency" : "port playback latency";
    while (lsp.readLine(&line, std::chrono::seconds(10))) {
        const size_t at = line.find(wanted);
        if (at == std::string::npos) {
            continue;
        }
        // "port capture latency = [ 128 128 ] frames"
        std::istringstream in(line.substr(line.find('[') + 1));
        int64_t low = -1;
        int64_t high = -1;
        in >> low >> high;
        int code = 0;
        lsp.wait(std::chrono::seconds(10), &code);
        return high;
    }
    return -1;
}

JackTestClient::~JackTestClient() {
    close();
}

bool JackTestClient::open(const std::string& name, uint32_t outputs, double hz, double amplitude,
                          size_t record_frames) {
    m_hz = hz;
    m_amplitude = amplitude;
    m_record.assign(record_frames, 0.0f);
    PLATFORM_JACK_PRM prm{};
    prm.client_name = name.c_str();
    prm.input_ports = 1;
    prm.output_ports = outputs;
    prm.callbacks.arg = this;
    prm.callbacks.process = onProcess;
    if (platform_jack_Open(prm, &m_client) != PLATFORM_JACK_OK) {
        m_client = nullptr;
        return false;
    }
    m_rate = platform_jack_Rate(m_client);
    return platform_jack_Activate(m_client) == PLATFORM_JACK_OK;
}

void JackTestClient::close() {
    platform_jack_Close(m_client);
    m_client = nullptr;
}

void JackTestClient::startRecording() {
    m_is_recording.store(false);
    m_written.store(0);
    m_is_recording.store(true);
}

std::vector<float> JackTestClient::recording() const {
    const size_t n = recorded();
    return std::vector<float>(m_record.begin(), m_record.begin() + static_cast<std::ptrdiff_t>(n));
}

void JackTestClient::onProcess(void* arg, const float* const* in, uint32_t in_count, float* const* out,
                               uint32_t out_count, uint32_t frames) {
    auto* self = static_cast<JackTestClient*>(arg);
    const double step = 2.0 * M_PI * self->m_hz / self->m_rate;
    for (uint32_t i = 0; i < frames; ++i) {
        const double value = self->m_amplitude * std::sin(self->m_phase);
        self->m_phase = std::fmod(self->m_phase + step, 2.0 * M_PI);
        for (uint32_t p = 0; p < out_count; ++p) {
            out[p][i] =
                self->m_hz > 0 ? static_cast<float>(value) : static_cast<float>(self->m_amplitude + 0.2 * p);
        }
    }
    if (in_count > 0 && self->m_is_recording.load(std::memory_order_acquire)) {
        size_t at = self->m_written.load(std::memory_order_relaxed);
        for (uint32_t i = 0; i < frames && at < self->m_record.size(); ++i) {
            self->m_record[at++] = in[0][i];
        }
        self->m_written.store(at, std::memory_order_release);
    }
}

}  // namespace VELTRANO::TestJack

#if defined(__SANITIZE_THREAD__)
// The test client's process callback and the one under test meet in the JACK server's port buffers; the
// server orders the two callbacks through its own cross-process graph activation, which the race detector
// cannot see. Only races that involve the test client's callback are hidden, so the bridge block between
// the JACK thread and the I/O thread stays checked.
extern "C" const char* __tsan_default_suppressions() {
    return "race:VELTRANO::TestJack::JackTestClient::onProcess\n";
}
#endif
