/*
 * Offers other JACK clients with audio ports as devices and runs the bridge exchange through
 * m_path, making the output connections itself. A long-lived watch client, m_watch, reports
 * registrations and the server's end and doubles as the reader of the port list; without it a
 * temporary client reads. m_server_lost remembers that a held client was told of the server's end,
 * until a new client opens. Dead clients are dealt with before the server is asked again: the
 * watch in dropDeadWatch, the running path in stop. JACK's callbacks share m_listener with the
 * main thread under m_listener_lock.
 */
#include "JackDeviceBackend.h"

#include <pipewire_quantum_hold.h>
#include <vtinternallog.h>

#include <chrono>
#include <map>
#include <thread>
#include <utility>

namespace VELTRANO::AudioDevice {

namespace {

// Process callback of the watch and the temporary reader, which observe the server and carry no
// audio.
void silentProcess(void*, const float* const*, uint32_t, float* const*, uint32_t, uint32_t) {}

std::string clientOf(const std::string& port) {
    // The first colon ends the client name: "synth:out_1" gives "synth", and "a:b:c" gives "a".
    const auto colon = port.find(':');
    return colon == std::string::npos ? port : port.substr(0, colon);
}

/** Waits up to 3 s for `has_shutdown`; JACK's client library must see its server's end before a close. */
template <typename Predicate>
bool waitForShutdownNotice(Predicate has_shutdown) {
    // The predicate is tested before the deadline, so a notice already given returns true without
    // sleeping. A steady clock keeps changes of the wall clock from stretching or cutting the
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!has_shutdown()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace

bool JackDeviceBackend::serverGone() const {
    // Once one of its clients was told that the server went away, libjack frees every client of the
    // process at the next client open: a probe then would free the clients we still hold.
    if (m_server_lost || (m_watch != nullptr && platform_jack_HasShutdown(m_watch)) ||
        (m_path.client() != nullptr && m_path.hasShutdown())) {
        return true;
    }
    // The probe opens a client of its own, so it comes last, when no held client has been told of
    // an end.
    return !Jack::JackAudioPath::serverAnswers(m_server_name);
}

void JackDeviceBackend::dropDeadWatch(bool ask_server) {
    // With ask_server false the watch's own notice decides and no probe runs. With true, a watch
    // not yet told is also dropped when serverGone finds the server away.
    if (m_watch == nullptr || (!platform_jack_HasShutdown(m_watch) && !(ask_server && serverGone()))) {
        return;
    }
    if (waitForShutdownNotice([this] { return platform_jack_HasShutdown(m_watch); })) {
        // The flag outlives the watch: once m_watch is null, it is what keeps serverGone from
        // probing while a running client may still be held.
        m_server_lost = true;
        platform_jack_Close(m_watch);
    }
    // Without the notice a close could meet half-dead state inside libjack: the client is left behind.
    m_watch = nullptr;
}

JackDeviceBackend::JackDeviceBackend(std::string client_name, std::string server_name)
    : m_client_name(std::move(client_name)), m_server_name(std::move(server_name)) {}

JackDeviceBackend::~JackDeviceBackend() {
    // The path stops first, while the watch can still tell serverGone that the server went away.
    stop();
    finalize();
}

bool JackDeviceBackend::isAvailable() {
    dropDeadWatch(false);  // a watch told of its server's end is closed before anything asks the server
    if (m_watch != nullptr) {
        return true;
    }
    if (m_path.client() != nullptr) {
        return !m_path.hasShutdown();  // no probe while the running client is held
    }
    return Jack::JackAudioPath::serverAnswers(m_server_name);
}

// Can be called repeatedly: a live watch is kept, a dead one is replaced. On return m_watch is
// either an activated client or null.
bool JackDeviceBackend::initialize() {
    dropDeadWatch(true);  // the server went away: watch a new one
    if (m_watch != nullptr) {
        return true;
    }
    PLATFORM_JACK_PRM prm{};
    // A named string, because prm keeps just the pointer and the text must last until the open
    // below.
    const std::string watch_name = m_client_name + "-watch";
    prm.client_name = watch_name.c_str();
    prm.server_name = m_server_name.empty() ? nullptr : m_server_name.c_str();
    prm.callbacks.arg = this;
    prm.callbacks.process = silentProcess;
    prm.callbacks.shutdown = onShutdown;
    prm.callbacks.registration = onRegistration;
    if (platform_jack_Open(prm, &m_watch) != PLATFORM_JACK_OK) {
        m_watch = nullptr;
        return false;
    }
    // JACK delivers notices to active clients, so a watch that cannot be activated would report
    // nothing; it is closed and the call fails.
    if (platform_jack_Activate(m_watch) != PLATFORM_JACK_OK) {
        platform_jack_Close(m_watch);
        m_watch = nullptr;
        return false;
    }
    m_server_lost = false;  // a server answers again
    if (platform_jack_IsPipeWire()) {
        // A program of ours that ended without giving PipeWire's quantum back (a crash) left a record.
        Jack::PipeWireQuantumOptions options;
        options.remote_name = m_server_name == "default" ? std::string() : m_server_name;
        Jack::PipeWireQuantumHold::recoverAbandoned(options);
    }
    return true;
}

void JackDeviceBackend::finalize() {
    // A watch whose server is gone leaves through the wait for its notice; the plain close below
    // is for a watch still on a live server. A second call finds m_watch null and does nothing.
    dropDeadWatch(true);
    if (m_watch != nullptr) {
        platform_jack_Close(m_watch);
        m_watch = nullptr;
    }
}

// Keeps this program's clients out of the device list, where it could otherwise be chosen as its
// own input or output.
bool JackDeviceBackend::isOwnClient(const std::string& name) const {
    if (name == m_client_name || name == m_client_name + "-watch" || name == "veltrano-probe") {
        return true;
    }
    // The running client is also compared by the name the path reports, since a JACK server may
    // rename a client whose requested name is taken. An empty name matches nothing.
    const std::string running = m_path.clientName();
    return !running.empty() && name == running;
}

// Gives a client to read ports with, or null when none can be opened. The caller must close it
// when is_temporary comes back true; otherwise it is the watch, which stays owned by m_watch.
PLATFORM_JACK_CLIENT* JackDeviceBackend::openReader(bool ask_server, bool* is_temporary) {
    *is_temporary = false;
    dropDeadWatch(ask_server);
    if (m_watch != nullptr && !platform_jack_HasShutdown(m_watch)) {
        return m_watch;
    }
    PLATFORM_JACK_PRM prm{};
    const std::string reader_name = m_client_name + "-list";
    prm.client_name = reader_name.c_str();
    prm.server_name = m_server_name.empty() ? nullptr : m_server_name.c_str();
    prm.callbacks.process = silentProcess;
    PLATFORM_JACK_CLIENT* reader = nullptr;
    if (platform_jack_Open(prm, &reader) != PLATFORM_JACK_OK) {
        return nullptr;
    }
    // An open that succeeded proves a server answers, so serverGone may probe again.
    m_server_lost = false;
    *is_temporary = true;
    return reader;
}

std::vector<JackDeviceBackend::ClientPorts> JackDeviceBackend::readClients(
    PLATFORM_JACK_CLIENT* reader) const {
    std::vector<ClientPorts> clients;
    // Maps a client name to its position in the result. Positions stay valid when push_back moves
    // the entries, pointers would not. Clients keep the order in which their first audio port
    // appears.
    std::map<std::string, std::size_t> index;
    for (const PLATFORM_JACK_PORT_INFO& port : platform_jack_AllPorts(reader)) {
        if (!port.is_audio) {
            continue;
        }
        const std::string client = clientOf(port.name);
        if (isOwnClient(client) || client == platform_jack_Name(reader)) {
            continue;
        }
        auto found = index.find(client);
        if (found == index.end()) {
            found = index.emplace(client, clients.size()).first;
            clients.push_back({client, {}, {}});
        }
        ClientPorts& entry = clients[found->second];
        (port.is_input ? entry.inputs : entry.outputs).push_back(port.name);
    }
    return clients;
}

bool JackDeviceBackend::listDevices(std::vector<DeviceInfo>& devices) {
    devices.clear();
    bool is_temporary = false;
    // The watch's notices lead here: asking the server with a probe client would be a registration
    // itself, and every listing would cause the next one.
    PLATFORM_JACK_CLIENT* reader = openReader(false, &is_temporary);
    if (reader == nullptr) {
        return false;
    }
    for (const ClientPorts& client : readClients(reader)) {
        // Directions swap here: a client's output ports are what we record from, so they count as
        // input channels, and its input ports as output channels. A client with 2 outputs and no
        // inputs is a device with 2 inputs and 0 outputs.
        devices.push_back({client.client, client.client, static_cast<std::uint32_t>(client.outputs.size()),
                           static_cast<std::uint32_t>(client.inputs.size())});
    }
    if (is_temporary) {
        platform_jack_Close(reader);
    }
    return true;
}

// Checks everything it can against a snapshot of the ports before m_path opens its client, then
// starts the path and connects the outputs. Each failure leaves its reason in m_last_error.
StartStatus JackDeviceBackend::start(RTP_SES_CTX* ctx, const StartRequest& request, StartResult* result) {
    stop();
    m_last_error.clear();
    m_period_note.clear();
    bool is_temporary = false;
    PLATFORM_JACK_CLIENT* reader = openReader(true, &is_temporary);
    if (reader == nullptr) {
        m_last_error = "no JACK server answers";
        return StartStatus::deviceMissing;
    }
    const std::vector<ClientPorts> clients = readClients(reader);
    // Read now, because a temporary reader is closed just below.
    const std::uint32_t server_rate = platform_jack_Rate(reader);
    if (is_temporary) {
        platform_jack_Close(reader);
    }
    // Both point into clients, which stays unchanged until the return. For a single device they
    // point to the same entry.
    const ClientPorts* input = nullptr;
    const ClientPorts* output = nullptr;
    for (const ClientPorts& client : clients) {
        if (client.client == request.input_uid) {
            input = &client;
        }
        if (client.client == request.output_uid) {
            output = &client;
        }
    }
    if (input == nullptr || output == nullptr) {
        m_last_error =
            "the JACK client " + (input == nullptr ? request.input_uid : request.output_uid) + " is gone";
        return StartStatus::deviceMissing;
    }
    // The rate belongs to the server and is not changed for the request: a session at 48000 on a
    // server at 44100 is refused.
    if (server_rate != request.rate) {
        m_last_error = "the JACK server runs at " + std::to_string(server_rate) + " Hz";
        return StartStatus::unsupportedFormat;
    }
    Jack::JackAudioOptions options;
    options.client_name = m_client_name;
    options.server_name = m_server_name;
    options.input_channels = static_cast<std::uint32_t>(request.input_map.size());
    options.frames = request.buffer_frames;
    options.required_rate = request.rate;
    options.period_listener = onPeriod;
    options.period_listener_arg = this;
    for (std::int32_t channel : request.input_map) {
        // Channels count from 0 but the message counts from 1: channel 2 on a client with two
        // outputs is reported as port 3.
        if (channel < 0 || static_cast<std::size_t>(channel) >= input->outputs.size()) {
            m_last_error = "the JACK client " + input->client + " has no port " + std::to_string(channel + 1);
            return StartStatus::deviceMissing;
        }
        options.connect_inputs.push_back(input->outputs[static_cast<std::size_t>(channel)]);
    }
    // Slot s of the output map is the input device's input port s, or past those the output device's.
    std::vector<std::pair<std::uint32_t, std::string>> output_connections;
    // With input_device_outputs 2, the map {-1, -1, 0, 1} skips slots 0 and 1, then sends unit 0
    // to port 0 and unit 1 to port 1 of the output device. Ports are checked here, before any
    // audio runs.
    for (std::size_t slot = 0; slot < request.output_map.size(); ++slot) {
        const std::int32_t unit = request.output_map[slot];
        if (unit < 0) {
            continue;
        }
        const bool on_input_device = slot < request.input_device_outputs;
        const ClientPorts& device = on_input_device ? *input : *output;
        const std::size_t port = on_input_device ? slot : slot - request.input_device_outputs;
        if (port >= device.inputs.size()) {
            m_last_error =
                "the JACK client " + device.client + " has no input port " + std::to_string(port + 1);
            return StartStatus::deviceMissing;
        }
        output_connections.emplace_back(static_cast<std::uint32_t>(unit), device.inputs[port]);
    }
    SMEM_IO_STARTRESULT started{};
    std::string error;
    if (!m_path.start(ctx, options, &started, &error)) {
        m_last_error = error;
        switch (m_path.lastError()) {
            case Jack::JackStartError::rate_refused:
                return StartStatus::unsupportedFormat;
            case Jack::JackStartError::no_server:
            case Jack::JackStartError::connect_failed:
                return StartStatus::deviceMissing;
            default:
                return StartStatus::failed;
        }
    }
    for (const auto& [unit, port] : output_connections) {
        // Our own port names exist once the path has started, so outputs are connected after it. A
        // failed connection stops the path again, so no half-connected session is left running.
        const std::string own = m_path.ownPort(false, unit);
        if (own.empty() ||
            platform_jack_Connect(m_path.client(), own.c_str(), port.c_str()) != PLATFORM_JACK_OK) {
            m_last_error = "cannot connect " + own + " to " + port;
            m_path.stop();
            return StartStatus::deviceMissing;
        }
    }
    // Stored last: m_period stays 0 through a start that fails, and a nonzero value marks a
    // running session for onPeriod.
    m_period.store(m_path.period(), std::memory_order_relaxed);
    if (!m_path.periodNote().empty()) {
        m_period_note = m_path.periodNote();
        addILog("JACK period " + m_period_note, IVTInternalLog::OTHER, IVTInternalLog::WARNING);
    }
    if (result != nullptr) {
        result->rate = started.rate;
        result->period_frames = m_path.period();
    }
    return StartStatus::ok;
}

void JackDeviceBackend::stop() {
    // A client that has not yet been told of its server's end gets time to learn it before
    // m_path.stop below.
    if (m_path.client() != nullptr && !m_path.hasShutdown() && serverGone()) {
        waitForShutdownNotice([this] { return m_path.hasShutdown(); });
    }
    // Recorded before the path is stopped, since the path's own notice may no longer be readable
    // afterwards.
    if (m_path.client() != nullptr && m_path.hasShutdown()) {
        m_server_lost = true;
    }
    m_path.stop();
    m_period.store(0, std::memory_order_relaxed);
}

void JackDeviceBackend::setListener(BackendListener listener) {
    // Waits for a notice in progress, so the old listener is not replaced while it runs.
    std::lock_guard<std::mutex> guard(m_listener_lock);
    m_listener = std::move(listener);
}

// Called by JACK through the watch; it passes the notice on and reads no ports itself. The lock is
// held during the call, so the listener must not call setListener.
void JackDeviceBackend::onRegistration(void* arg) {
    auto* self = static_cast<JackDeviceBackend*>(arg);
    std::lock_guard<std::mutex> guard(self->m_listener_lock);
    if (self->m_listener.devices_changed) {
        self->m_listener.devices_changed();
    }
}

void JackDeviceBackend::onPeriod(void* arg, std::uint32_t frames) {
    auto* self = static_cast<JackDeviceBackend*>(arg);
    // A notice that finds 0 belongs to no running session, so it does not set a period; the
    // listener still hears of it.
    if (self->m_period.load(std::memory_order_relaxed) != 0) {
        self->m_period.store(frames, std::memory_order_relaxed);
    }
    std::lock_guard<std::mutex> guard(self->m_listener_lock);
    if (self->m_listener.period_changed) {
        self->m_listener.period_changed(frames);
    }
}

// Reported as a device change, so the driver has one notice to handle for both. m_server_lost is
// left to dropDeadWatch, stop and the opening of new clients.
void JackDeviceBackend::onShutdown(void* arg, const char* /*reason*/) {
    onRegistration(arg);  // the devices are gone with the server
}

}  // namespace VELTRANO::AudioDevice
