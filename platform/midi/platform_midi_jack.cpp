#include "platform_midi_internal.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <pthread.h>
#include <time.h>

namespace platform_midi_detail {

namespace {

// How often an open looks whether the server has run the cycles that take its connection in.
constexpr long kConnectionLookNs = 1000000;
// How long an open waits at most for its connection to take effect.
constexpr std::chrono::seconds kConnectionWait{2};

jack_client_t* openClient(const char* name) {
    jack_status_t status{};
    return jack_client_open(name, JackNoStartServer, &status);
}

std::string clientOfPort(const std::string& full_name) {
    const size_t colon = full_name.find(':');
    return colon == std::string::npos ? std::string() : full_name.substr(0, colon);
}

void restBeforeNextLook() {
    const timespec pause{0, kConnectionLookNs};
    nanosleep(&pause, nullptr);
}

/** True when `port_name` is another client's MIDI port that gives (`source`) or takes MIDI. */
bool isMidiPort(jack_client_t* client, const std::string& port_name, bool source) {
    const jack_port_t* port = jack_port_by_name(client, port_name.c_str());
    if (port == nullptr) {
        return false;
    }
    const char* type = jack_port_type(port);
    const int flags = jack_port_flags(port);
    return type != nullptr && std::strcmp(type, JACK_DEFAULT_MIDI_TYPE) == 0 &&
           (flags & (source ? JackPortIsOutput : JackPortIsInput)) != 0;
}

/** The client and port common to both directions. */
class JackEnd {
public:
    JackEnd() = default;
    JackEnd(const JackEnd&) = delete;
    JackEnd& operator=(const JackEnd&) = delete;
    JackEnd(JackEnd&&) = delete;
    JackEnd& operator=(JackEnd&&) = delete;
    ~JackEnd() { close(); }

    uint32_t open(const char* client_name, const char* port_name, bool input, JackProcessCallback process,
                  void* arg) {
        m_client = openClient(client_name);
        if (m_client == nullptr) {
            return PLATFORM_MIDI_ERR_NOSERVER;
        }
        m_name = jack_get_client_name(m_client);
        registerOwnClient(PLATFORM_MIDI_BACKEND_JACK, m_name);
        m_port = jack_port_register(m_client, port_name, JACK_DEFAULT_MIDI_TYPE,
                                    input ? JackPortIsInput : JackPortIsOutput, 0);
        if (m_port == nullptr || jack_set_process_callback(m_client, process, arg) != 0) {
            return PLATFORM_MIDI_ERR_FAIL;
        }
        jack_on_info_shutdown(m_client, onShutdown, this);
        return PLATFORM_MIDI_OK;
    }

    uint32_t activateAndConnect(const std::string& other, bool input) {
        if (!isMidiPort(m_client, other, input)) {
            return PLATFORM_MIDI_ERR_NOENDPOINT;
        }
        if (jack_activate(m_client) != 0) {
            return PLATFORM_MIDI_ERR_FAIL;
        }
        m_is_active = true;
        const char* own = jack_port_name(m_port);
        const int result =
            input ? jack_connect(m_client, other.c_str(), own) : jack_connect(m_client, own, other.c_str());
        if (result != 0 && result != EEXIST) {
            return PLATFORM_MIDI_ERR_FAIL;
        }
        awaitLiveConnection();
        return PLATFORM_MIDI_OK;
    }

    /** Counts a cycle; the process callback's first step. Real-time safe (one lock-free add). */
    void countCycle() { m_cycles.fetch_add(1, std::memory_order_release); }

    /** After this the process callback does not run any more. */
    void close() {
        if (m_client == nullptr) {
            return;
        }
        if (m_is_active && !m_is_gone.load(std::memory_order_acquire)) {
            jack_deactivate(m_client);
        }
        jack_client_close(m_client);
        m_client = nullptr;
        unregisterOwnClient(PLATFORM_MIDI_BACKEND_JACK, m_name);
    }

    jack_port_t* port() const { return m_port; }
    const std::string& name() const { return m_name; }
    bool isGone() const { return m_is_gone.load(std::memory_order_acquire); }

private:
    // The server takes a new connection into its graph at the start of a cycle: until then what the
    // peer sends, or what we send, is lost. A cycle that began after the connect returned has the
    // connection, and two of our cycles counted from then include one. A stalled server is waited for
    // no longer than kConnectionWait.
    void awaitLiveConnection() const {
        const uint64_t start = m_cycles.load(std::memory_order_acquire);
        const auto deadline = std::chrono::steady_clock::now() + kConnectionWait;
        while (m_cycles.load(std::memory_order_acquire) < start + 2 && !isGone() &&
               std::chrono::steady_clock::now() < deadline) {
            restBeforeNextLook();
        }
    }

    static void onShutdown(jack_status_t /*code*/, const char* /*reason*/, void* arg) {
        static_cast<JackEnd*>(arg)->m_is_gone.store(true, std::memory_order_release);
    }

    jack_client_t* m_client = nullptr;
    jack_port_t* m_port = nullptr;
    std::string m_name;
    bool m_is_active = false;
    std::atomic<bool> m_is_gone{false};
    std::atomic<uint64_t> m_cycles{0};
};

class JackInput final : public PLATFORM_MIDI_INPUT {
public:
    JackInput(PLATFORM_MIDI_MESSAGE_FUNC on_message, void* arg) : m_on_message(on_message), m_arg(arg) {}
    JackInput(const JackInput&) = delete;
    JackInput& operator=(const JackInput&) = delete;
    JackInput(JackInput&&) = delete;
    JackInput& operator=(JackInput&&) = delete;

    ~JackInput() override {
        m_end.close();
        m_is_running.store(false, std::memory_order_release);
        m_arrivals.fetch_add(1, std::memory_order_release);
        m_arrivals.notify_all();
        if (m_reader.joinable()) {
            m_reader.join();
        }
    }

    uint32_t open(const PLATFORM_MIDI_INPUT_PRM& prm) {
        uint32_t result = m_end.open(prm.client_name, prm.port_name, true, onProcess, this);
        if (result != PLATFORM_MIDI_OK) {
            return result;
        }
        client_name = m_end.name();
        m_is_running.store(true, std::memory_order_release);
        m_reader = std::thread([this] { read(); });
        pthread_setname_np(m_reader.native_handle(), "vt-midi-read");  // named before anyone looks
        return m_end.activateAndConnect(prm.source.address, true);
    }

private:
    static int onProcess(jack_nframes_t frames, void* arg) {
        auto* self = static_cast<JackInput*>(arg);
        self->m_end.countCycle();
        void* buffer = jack_port_get_buffer(self->m_end.port(), frames);
        const jack_nframes_t count = jack_midi_get_event_count(buffer);
        bool queued = false;
        for (jack_nframes_t i = 0; i < count; ++i) {
            jack_midi_event_t event{};
            if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0) {
                continue;
            }
            if (event.size > PLATFORM_MIDI_MAX_MESSAGE_BYTES ||
                !self->m_ring.push(event.buffer, static_cast<uint32_t>(event.size))) {
                self->dropped.fetch_add(1, std::memory_order_relaxed);
            } else {
                queued = true;
            }
        }
        if (queued) {
            // No lock: a system call only while the reader sleeps, and only in a cycle that brought MIDI.
            self->m_arrivals.fetch_add(1, std::memory_order_release);
            self->m_arrivals.notify_one();
        }
        return 0;
    }

    void read() {
        // Read before each look at the ring: what is queued after it moves the count, so the wait
        // returns at once instead of sleeping on a message that already waits.
        uint32_t seen = m_arrivals.load(std::memory_order_acquire);
        while (m_is_running.load(std::memory_order_acquire)) {
            const RingMessage* message = m_ring.front();
            if (message == nullptr) {
                m_arrivals.wait(seen, std::memory_order_acquire);
                seen = m_arrivals.load(std::memory_order_acquire);
                continue;
            }
            m_on_message(m_arg, message->bytes, message->length);
            m_ring.pop();
        }
    }

    PLATFORM_MIDI_MESSAGE_FUNC m_on_message;
    void* m_arg;
    JackEnd m_end;
    MessageRing m_ring;
    std::atomic<bool> m_is_running{false};
    std::atomic<uint32_t> m_arrivals{0};  // moves when a cycle queued MIDI, and at the close
    std::thread m_reader;
};

class JackOutput final : public PLATFORM_MIDI_OUTPUT {
public:
    JackOutput() = default;
    JackOutput(const JackOutput&) = delete;
    JackOutput& operator=(const JackOutput&) = delete;
    JackOutput(JackOutput&&) = delete;
    JackOutput& operator=(JackOutput&&) = delete;
    ~JackOutput() override = default;

    uint32_t open(const PLATFORM_MIDI_OUTPUT_PRM& prm) {
        const uint32_t result = m_end.open(prm.client_name, prm.port_name, false, onProcess, this);
        if (result != PLATFORM_MIDI_OK) {
            return result;
        }
        client_name = m_end.name();
        return m_end.activateAndConnect(prm.destination.address, false);
    }

    uint32_t send(const uint8_t* bytes, uint32_t length) override {
        if (m_end.isGone()) {
            return PLATFORM_MIDI_ERR_NOSERVER;
        }
        return m_ring.push(bytes, length) ? PLATFORM_MIDI_OK : PLATFORM_MIDI_ERR_FULL;
    }

private:
    // Everything queued leaves at the start of this cycle; what the port's buffer cannot take waits for
    // the next one, in order.
    static int onProcess(jack_nframes_t frames, void* arg) {
        auto* self = static_cast<JackOutput*>(arg);
        self->m_end.countCycle();
        void* buffer = jack_port_get_buffer(self->m_end.port(), frames);
        jack_midi_clear_buffer(buffer);
        while (const RingMessage* message = self->m_ring.front()) {
            if (jack_midi_event_write(buffer, 0, message->bytes, message->length) != 0) {
                break;
            }
            self->m_ring.pop();
        }
        return 0;
    }

    JackEnd m_end;
    MessageRing m_ring;
};

}  // namespace

bool jackAnswers() {
    jack_client_t* probe = openClient("VELTRANO MIDI Probe");
    if (probe == nullptr) {
        return false;
    }
    jack_client_close(probe);
    return true;
}

uint32_t jackListEndpoints(bool sources, std::vector<PLATFORM_MIDI_ENDPOINT>* out) {
    jack_client_t* client = openClient("VELTRANO MIDI Query");
    if (client == nullptr) {
        return PLATFORM_MIDI_ERR_NOSERVER;
    }
    const std::string self = jack_get_client_name(client);
    std::vector<PLATFORM_MIDI_ENDPOINT> found;
    const char** ports =
        jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, sources ? JackPortIsOutput : JackPortIsInput);
    for (size_t i = 0; ports != nullptr && ports[i] != nullptr; ++i) {
        const std::string name = ports[i];
        const std::string owner = clientOfPort(name);
        if (owner.empty() || owner == self || isOwnClient(PLATFORM_MIDI_BACKEND_JACK, owner)) {
            continue;
        }
        found.push_back(PLATFORM_MIDI_ENDPOINT{name, name});
    }
    jack_free(static_cast<void*>(ports));
    jack_client_close(client);
    *out = std::move(found);
    return PLATFORM_MIDI_OK;
}

uint32_t jackOpenInput(const PLATFORM_MIDI_INPUT_PRM& prm, PLATFORM_MIDI_INPUT** out) {
    return openHandle<JackInput>(prm, out, prm.on_message, prm.arg);
}

uint32_t jackOpenOutput(const PLATFORM_MIDI_OUTPUT_PRM& prm, PLATFORM_MIDI_OUTPUT** out) {
    return openHandle<JackOutput>(prm, out);
}

}  // namespace platform_midi_detail
