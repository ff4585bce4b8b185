/*
 * A JACK MIDI client for tests that trades events with the process callback through a send ring
 * and an append-only receive log. Atomic indexes publish the entries, so the audio thread takes no
 * lock. The free functions look up ports through short-lived clients and inspect /proc and
 * /dev/shm, while MidiDump runs jack_midi_dump as a separate listener and reads its output lines.
 */
#include "JackMidiTestClient.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <ChildProcess.h>
#include <WaitUntil.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/inotify.h>
#include <unistd.h>

namespace VELTRANO::TestJack {

JackMidiTestClient::~JackMidiTestClient() {
    close();
}

bool JackMidiTestClient::open(const std::string& name) {
    jack_status_t status{};
    // With JackNoStartServer the open fails when no server runs, instead of launching one.
    m_client = jack_client_open(name.c_str(), JackNoStartServer, &status);
    if (m_client == nullptr) {
        return false;
    }
    m_out = jack_port_register(m_client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    m_in = jack_port_register(m_client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    // Activation comes last because the callback may run at once and uses both ports.
    if (m_out == nullptr || m_in == nullptr ||
        jack_set_process_callback(
            m_client, [](jack_nframes_t frames, void* arg) { return onProcess(frames, arg); }, this) != 0 ||
        jack_activate(m_client) != 0) {
        close();
        return false;
    }
    return true;
}

void JackMidiTestClient::close() {
    // Clearing the pointer makes a repeated close harmless, which matters because the destructor
    // closes again after an explicit close.
    if (m_client != nullptr) {
        jack_deactivate(m_client);
        jack_client_close(m_client);
        m_client = nullptr;
    }
}

std::string JackMidiTestClient::outPort() const {
    return m_out == nullptr ? std::string() : jack_port_name(m_out);
}

std::string JackMidiTestClient::inPort() const {
    return m_in == nullptr ? std::string() : jack_port_name(m_in);
}

// Queues one event for the next process cycle and returns false if it is empty, too long or the
// ring is full. Head and tail only grow and are reduced to a slot by modulo: with a capacity of 4,
// tail 6 and head 3 mean three queued events, and the new one goes to slot 2. Only one thread may
// send at a time.
bool JackMidiTestClient::send(const MidiBytes& bytes) {
    const size_t tail = m_send_tail.load(std::memory_order_relaxed);
    if (bytes.empty() || bytes.size() > sizeof(Record::bytes) ||
        tail - m_send_head.load(std::memory_order_acquire) >= kSendCapacity) {
        return false;
    }
    Record& slot = m_send[tail % kSendCapacity];
    slot.length = static_cast<uint32_t>(bytes.size());
    std::memcpy(slot.bytes, bytes.data(), bytes.size());
    // The release store comes after the bytes are written, so a callback that sees the new tail
    // also sees the whole record.
    m_send_tail.store(tail + 1, std::memory_order_release);
    return true;
}

// True once the callback has taken every queued event into a port buffer; it does not tell whether
// a receiver has read them.
bool JackMidiTestClient::sent() const {
    return m_send_head.load(std::memory_order_acquire) == m_send_tail.load(std::memory_order_acquire);
}

std::vector<MidiBytes> JackMidiTestClient::received() const {
    const size_t count = receivedCount();
    std::vector<MidiBytes> events;
    events.reserve(count);
    // The callback only appends beyond the published count, so records below it can be copied
    // without a lock.
    for (size_t i = 0; i < count; ++i) {
        events.emplace_back(m_received[i].bytes, m_received[i].bytes + m_received[i].length);
    }
    return events;
}

int JackMidiTestClient::onProcess(uint32_t frames, void* arg) {
    auto* self = static_cast<JackMidiTestClient*>(arg);
    void* out = jack_port_get_buffer(self->m_out, frames);
    // JACK requires the output buffer to be cleared in each cycle before events are written.
    jack_midi_clear_buffer(out);
    size_t head = self->m_send_head.load(std::memory_order_relaxed);
    while (head != self->m_send_tail.load(std::memory_order_acquire)) {
        const Record& record = self->m_send[head % kSendCapacity];
        // A full port buffer ends the loop with the head unmoved, so the same event is tried again
        // in the next cycle. All events go to frame 0, which keeps them in queue order.
        if (jack_midi_event_write(out, 0, record.bytes, record.length) != 0) {
            break;
        }
        // Released only after the bytes are copied out, since send may then reuse the slot.
        self->m_send_head.store(++head, std::memory_order_release);
    }
    void* in = jack_port_get_buffer(self->m_in, frames);
    const uint32_t count = jack_midi_get_event_count(in);
    size_t at = self->m_received_count.load(std::memory_order_relaxed);
    // Once the log is full, further events are dropped and the earlier ones stay.
    for (uint32_t i = 0; i < count && at < kRecordCapacity; ++i) {
        jack_midi_event_t event{};
        if (jack_midi_event_get(&event, in, i) != 0) {
            continue;
        }
        Record& record = self->m_received[at];
        // A longer event, such as a large SysEx, is cut to the record size, and `length` gives the
        // stored size.
        record.length =
            static_cast<uint32_t>(event.size < sizeof record.bytes ? event.size : sizeof record.bytes);
        std::memcpy(record.bytes, event.buffer, record.length);
        self->m_received_count.store(++at, std::memory_order_release);
    }
    return 0;
}

namespace {

jack_client_t* queryClient() {
    jack_status_t status{};
    return jack_client_open("vt-test-midi-query", JackNoStartServer, &status);
}

}  // namespace

bool connectPorts(const std::string& source, const std::string& destination) {
    jack_client_t* client = queryClient();
    if (client == nullptr) {
        return false;
    }
    const int result = jack_connect(client, source.c_str(), destination.c_str());
    jack_client_close(client);
    // EEXIST means the ports were already connected, which counts as success.
    return result == 0 || result == EEXIST;
}

bool portExists(const std::string& port) {
    jack_client_t* client = queryClient();
    if (client == nullptr) {
        return false;
    }
    const bool found = jack_port_by_name(client, port.c_str()) != nullptr;
    jack_client_close(client);
    return found;
}

// Finds the server process by its command line and returns -1 if there is none. The name must
// follow "-n" as an argument of its own: "jackd -n vt" matches "vt", "jackd -nvt" does not.
int jackdPid(const std::string& server) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        const std::string pid = entry.path().filename().string();
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream file(entry.path() / "cmdline", std::ios::binary);
        std::vector<std::string> argv;
        std::string arg;
        // The kernel separates the arguments with NUL bytes. A process that has ended meanwhile
        // yields no arguments and is skipped.
        while (std::getline(file, arg, '\0')) {
            argv.push_back(arg);
        }
        if (argv.empty() || argv[0].find("jackd") == std::string::npos) {
            continue;
        }
        for (size_t i = 0; i + 1 < argv.size(); ++i) {
            if (argv[i] == "-n" && argv[i + 1] == server) {
                return std::stoi(pid);
            }
        }
    }
    return -1;
}

bool isStopped(int pid) {
    return TestBridge::everyThreadStopped(pid);
}

size_t threadsNamed(const std::string& name) {
    size_t found = 0;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ignored)) {
        std::ifstream comm(entry.path() / "comm");
        std::string line;
        // Linux keeps at most 15 characters of a thread name, so a longer `name` never matches.
        if (std::getline(comm, line) && line == name) {
            ++found;
        }
    }
    return found;
}

bool shmHolds(const std::string& part) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ignored)) {
        if (entry.path().filename().string().find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

ShmWatch::~ShmWatch() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool ShmWatch::start() {
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // IN_MOVED_TO also catches files created under another name elsewhere and renamed into the
    // directory.
    return m_fd >= 0 && inotify_add_watch(m_fd, "/dev/shm", IN_CREATE | IN_MOVED_TO) >= 0;
}

// Drains the pending events without blocking and returns all names since start, not just the new
// ones. A name created twice is listed twice.
std::vector<std::string> ShmWatch::created() {
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = m_fd < 0 ? -1 : ::read(m_fd, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0) {
                m_created.emplace_back(event->name);
            }
            // Events vary in length: a 16-byte header with a padded name of 16 bytes advances by
            // 32.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return m_created;
}

bool MidiDump::start() {
    // Output to a pipe is block-buffered by default; stdbuf -oL makes each line arrive as it is
    // printed.
    if (!m_process.start({"/usr/bin/stdbuf", "-oL", "/usr/bin/jack_midi_dump"}, {"JACK_NO_START_SERVER=1"},
                         "/dev/null")) {
        return false;
    }
    return TestLoopback::waitUntil([] { return portExists(kPort); }, std::chrono::seconds(20),
                                   std::chrono::milliseconds(20));
}

bool MidiDump::waitFor(const std::string& bytes, std::chrono::milliseconds deadline) {
    // Lines already read count too, so a second wait for the same bytes returns at once.
    if (count(bytes) > 0) {
        return true;
    }
    const auto until = std::chrono::steady_clock::now() + deadline;
    std::string line;
    while (std::chrono::steady_clock::now() < until) {
        // The remaining time is worked out anew for each line, so a stream of unrelated lines
        // cannot stretch the deadline.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (!m_process.readLine(&line, left)) {
            return false;
        }
        if (line.find(bytes) != std::string::npos) {
            return true;
        }
    }
    return false;
}

size_t MidiDump::count(const std::string& bytes) const {
    size_t found = 0;
    for (const std::string& line : m_process.lines()) {
        if (line.find(bytes) != std::string::npos) {
            ++found;
        }
    }
    return found;
}

// Reads and passes over lines until the period ends or readLine fails, whichever comes first.
void MidiDump::drain(std::chrono::milliseconds period) {
    const auto until = std::chrono::steady_clock::now() + period;
    std::string line;
    while (std::chrono::steady_clock::now() < until) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (!m_process.readLine(&line, left)) {
            return;
        }
    }
}

void MidiDump::stop() {
    if (m_process.pid() > 0) {
        // SIGINT is the one signal jack_midi_dump catches to close its client; killed by SIGTERM it
        // leaves the server a dead client that stalls every other client's close for about 100 s.
        m_process.signal(SIGINT);
        int code = 0;
        // SIGKILL is the last resort after 10 s, and the second wait collects the killed process.
        if (!m_process.wait(std::chrono::seconds(10), &code)) {
            m_process.signal(SIGKILL);
            m_process.wait(std::chrono::seconds(10), &code);
        }
    }
}

}  // namespace VELTRANO::TestJack
