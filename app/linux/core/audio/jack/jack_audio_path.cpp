#include "jack_audio_path.h"

#include <bridge_exchange.h>
#include <platform_pipewire.h>
#include <smem.h>
#include <smem_bridge.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace VELTRANO::Jack {

namespace {

constexpr uint32_t kPassNs = 250000;
constexpr uint32_t kMaxWaitPasses = 20;  // 5 ms, as a plug-in waits at most

/** Passes of the bounded wait for one period: about three quarters of it, so a stalled application
 *  costs silence rather than an xrun of the whole graph. */
uint32_t waitPassesFor(uint32_t frames, uint32_t rate) {
    if (rate == 0) {
        return 1;
    }
    const uint64_t period_ns = uint64_t{std::min(frames, BRIDGE_MAX_PIECE_FRAMES)} * 1000000000 / rate;
    const auto passes = static_cast<uint32_t>(period_ns * 3 / 4 / kPassNs);
    return std::clamp(passes, 1u, kMaxWaitPasses);
}

/** PipeWire's remote for a JACK server name: the default server is PipeWire's default remote. */
std::string remoteFor(const std::string& server_name) {
    return server_name == "default" ? std::string() : server_name;
}

/** Whether the PipeWire server behind `server_name` has a JACK client of this process: the server
 *  itself says that we are on PipeWire, not only the library we were linked with. */
bool serverListsUs(const std::string& server_name) {
    PLATFORM_PIPEWIRE_SESSION* session = nullptr;
    if (platform_pipewire_Open(remoteFor(server_name).c_str(), 0, &session) != PLATFORM_PIPEWIRE_OK) {
        return false;
    }
    const bool is_listed = platform_pipewire_HasClientOf(session, getpid(), "jack");
    platform_pipewire_Close(session);
    return is_listed;
}

/** "clock.min-quantum 16, clock.max-quantum 2048, clock.force-quantum 1024" as the server has them. */
std::string quantumSettings(const std::string& server_name) {
    PLATFORM_PIPEWIRE_SESSION* session = nullptr;
    if (platform_pipewire_Open(remoteFor(server_name).c_str(), 0, &session) != PLATFORM_PIPEWIRE_OK) {
        return "PipeWire's settings could not be read";
    }
    std::string text;
    for (const char* key : {"clock.min-quantum", "clock.max-quantum", "clock.force-quantum"}) {
        std::string value;
        bool is_set = false;
        if (platform_pipewire_GetSetting(session, key, &value, &is_set) == PLATFORM_PIPEWIRE_OK && is_set) {
            text += (text.empty() ? "" : ", ") + std::string(key) + " " + value;
        }
    }
    platform_pipewire_Close(session);
    return text.empty() ? "PipeWire names no quantum limits" : text;
}

int64_t monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

}  // namespace

struct JackAudioPath::Bridge {
    SMEM_OBJ obj{};
    BRIDGE_SIDE side{};
};

JackAudioPath::JackAudioPath() {
    m_shutdown_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

JackAudioPath::~JackAudioPath() {
    stop();
    if (m_shutdown_fd >= 0) {
        close(m_shutdown_fd);
    }
}

bool JackAudioPath::serverAnswers(const std::string& server_name) {
    return platform_jack_ServerAnswers(server_name.c_str());
}

bool JackAudioPath::start(RTP_SES_CTX* ctx, const JackAudioOptions& options, SMEM_IO_STARTRESULT* result,
                          std::string* error) {
    auto failWith = [&](const std::string& text, JackStartError kind = JackStartError::other) {
        stop();
        m_last_error = kind;
        if (error != nullptr) {
            *error = text;
        }
        return false;
    };
    if (m_bridge != nullptr || m_client != nullptr) {
        return failWith("the JACK audio path runs already");
    }
    if (options.input_channels != 2 && options.input_channels != 3) {
        return failWith("JACK input channels must be 2 or 3");
    }
    m_input_channels = options.input_channels;
    m_last_error = JackStartError::none;
    m_is_on_pipewire = false;
    m_period_note.clear();
    m_period_listener = options.period_listener;
    m_period_listener_arg = options.period_listener_arg;
    m_shutdown.store(false);
    m_shutdown_reason[0] = '\0';
    m_stalled.store(0);
    m_pieces.store(0);
    m_first_cycle_ns.store(0);
    m_last_cycle_ns.store(0);
    m_frames_after_first.store(0);
    m_cycles.store(0);
    m_largest_gap_ns.store(0);
    m_longest_callback_ns.store(0);
    m_late_callbacks.store(0);
    m_last_cycle_frames = 0;
    m_cycle_frames.store(0);

    // As the bridge unit does inside the application: stale internal blocks are discarded and made afresh.
    SMEM_BRIDGE_NAMES names{};
    smem_BridgeNames(true, &names);
    smem_Unlink(names.block, names.semaphore);
    m_bridge = new Bridge;
    if (smem_Create(&m_bridge->obj, SMEM_BRIDGE_BLOCK_SIZE, names.block, names.semaphore, 0) != 0) {
        delete m_bridge;
        m_bridge = nullptr;
        return failWith(std::string("cannot create the bridge block ") + names.block);
    }
    m_bridge->obj.owner = 1;  // internal names are ours alone: removed again at stop
    std::memset(m_bridge->obj.address, 0, SMEM_BRIDGE_BLOCK_SIZE);
    BRIDGE_WAIT_PRM wait = bridge_WaitParamDefault();
    bridge_SideInit(&m_bridge->side, &m_bridge->obj, wait);

    PLATFORM_JACK_PRM prm{};
    prm.client_name = options.client_name.c_str();
    prm.server_name = options.server_name.empty() ? nullptr : options.server_name.c_str();
    prm.input_ports = options.input_channels;
    prm.output_ports = 2;
    prm.callbacks = {this, onProcess, nullptr, onBufferSize, onLatency, onShutdown, nullptr};
    const uint32_t opened = platform_jack_Open(prm, &m_client);
    if (opened != PLATFORM_JACK_OK) {
        m_client = nullptr;
        return opened == PLATFORM_JACK_ERR_NOSERVER
                   ? failWith("no JACK server answers", JackStartError::no_server)
                   : failWith("the JACK server refused the client");
    }
    m_rate = platform_jack_Rate(m_client);
    if (m_rate < SMEM_IO_MIN_RATE || m_rate > SMEM_IO_MAX_RATE) {
        return failWith(
            "the JACK server runs at " + std::to_string(m_rate) + " Hz, which the cycle cannot take",
            JackStartError::rate_refused);
    }
    if (options.required_rate != 0 && m_rate != options.required_rate) {
        return failWith("the JACK server runs at " + std::to_string(m_rate) + " Hz, not " +
                            std::to_string(options.required_rate) + " Hz",
                        JackStartError::rate_refused);
    }
    m_is_on_pipewire = platform_jack_IsPipeWire() && serverListsUs(options.server_name);
    if (!m_is_on_pipewire && options.frames != 0 && platform_jack_Period(m_client) != options.frames &&
        platform_jack_SetPeriod(m_client, options.frames) != PLATFORM_JACK_OK) {
        return failWith("the JACK server refused a period of " + std::to_string(options.frames) + " frames",
                        JackStartError::period_refused);
    }
    m_wait_passes.store(waitPassesFor(platform_jack_Period(m_client), m_rate));
    if (platform_jack_Activate(m_client) != PLATFORM_JACK_OK) {
        return failWith("the JACK client could not be activated");
    }
    if (m_is_on_pipewire && options.frames != 0) {
        applyPipeWirePeriod(options);
    }
    for (size_t i = 0; i < options.connect_inputs.size(); ++i) {
        const std::string own = platform_jack_OwnPort(m_client, true, static_cast<uint32_t>(i));
        if (own.empty() || platform_jack_Connect(m_client, options.connect_inputs[i].c_str(), own.c_str()) !=
                               PLATFORM_JACK_OK) {
            return failWith("cannot connect " + options.connect_inputs[i] + " to " +
                                (own.empty() ? std::string("a further input") : own),
                            JackStartError::connect_failed);
        }
    }
    for (size_t i = 0; i < options.connect_outputs.size(); ++i) {
        const std::string own = platform_jack_OwnPort(m_client, false, static_cast<uint32_t>(i));
        if (own.empty() || platform_jack_Connect(m_client, own.c_str(), options.connect_outputs[i].c_str()) !=
                               PLATFORM_JACK_OK) {
            return failWith("cannot connect " + (own.empty() ? std::string("a further output") : own) +
                                " to " + options.connect_outputs[i],
                            JackStartError::connect_failed);
        }
    }
    updateLatencies();
    m_ctx.store(ctx);
    // The engine sizes its graph for the server's period before the first cycle (and again when the
    // server changes it), so no period allocates on the audio thread.
    rtp_ses_dev_SetPeriod(ctx, platform_jack_Period(m_client));
    SMEM_IO_STARTRESULT started{};
    if (smem_io_start(ctx, &started, true) != 0) {
        return failWith("the audio I/O thread did not start");
    }
    m_io_started = true;
    if (result != nullptr) {
        *result = started;
    }
    return true;
}

void JackAudioPath::stop() {
    m_ctx.store(nullptr);
    if (m_io_started) {
        smem_io_stop();
        m_io_started = false;
    }
    if (m_client != nullptr) {
        platform_jack_Close(m_client);
        m_client = nullptr;
    }
    // After the client: its own forced quantum is gone with it, so the graph takes back the value from
    // before in one step.
    m_quantum.reset();
    if (m_bridge != nullptr) {
        smem_Delete(&m_bridge->obj);
        delete m_bridge;
        m_bridge = nullptr;
    }
}

void JackAudioPath::applyPipeWirePeriod(const JackAudioOptions& options) {
    // PipeWire runs one quantum for the whole graph. A JACK client's own period request becomes its node's
    // forced quantum, which any other client's request replaces; the graph's forced quantum in the
    // server's settings outranks every node, so it holds while our session runs.
    std::string hold_error;
    PipeWireQuantumOptions hold_options;
    hold_options.remote_name = remoteFor(options.server_name);
    hold_options.record_folder = options.pipewire_record_folder;
    m_quantum = std::make_unique<PipeWireQuantumHold>(hold_options);
    const bool is_held = m_quantum->hold(options.frames, &hold_error);
    if (platform_jack_Period(m_client) != options.frames) {
        platform_jack_SetPeriod(m_client, options.frames);
    }
    // The new quantum comes with a later cycle of the graph, and the library may name a period before the
    // graph runs it (one beyond PipeWire's quantum limit, say): wait, bounded, for a cycle of the asked
    // size, and take the size of the cycles that ran as the period in force.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(options.pipewire_settle_ms);
    while (m_cycle_frames.load(std::memory_order_relaxed) != options.frames && !hasShutdown() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const uint32_t cycle_frames = m_cycle_frames.load(std::memory_order_relaxed);
    const uint32_t in_force = cycle_frames != 0 ? cycle_frames : platform_jack_Period(m_client);
    m_wait_passes.store(waitPassesFor(in_force, m_rate));
    if (in_force == options.frames) {
        return;
    }
    m_period_note = "PipeWire runs the graph at " + std::to_string(in_force) + " frames, not the " +
                    std::to_string(options.frames) + " asked: " +
                    (is_held ? "it kept its own limits (" + quantumSettings(options.server_name) + ")"
                             : "the graph's quantum could not be forced: " + hold_error);
}

std::string JackAudioPath::clientName() const {
    return platform_jack_Name(m_client);
}

std::string JackAudioPath::ownPort(bool input, uint32_t index) const {
    return platform_jack_OwnPort(m_client, input, index);
}

uint32_t JackAudioPath::period() const {
    return platform_jack_Period(m_client);
}

uint64_t JackAudioPath::xruns() const {
    return platform_jack_Xruns(m_client);
}

std::string JackAudioPath::shutdownReason() const {
    return hasShutdown() ? std::string(m_shutdown_reason) : std::string();
}

JackClockFigures JackAudioPath::clockFigures() const {
    JackClockFigures figures;
    figures.cycles = m_cycles.load(std::memory_order_relaxed);
    const int64_t first = m_first_cycle_ns.load(std::memory_order_relaxed);
    const int64_t last = m_last_cycle_ns.load(std::memory_order_relaxed);
    const uint64_t frames = m_frames_after_first.load(std::memory_order_relaxed);
    if (figures.cycles < 2 || last <= first || m_rate == 0) {
        return figures;
    }
    figures.seconds = static_cast<double>(last - first) / 1e9;
    figures.drift_ppm = (static_cast<double>(frames) / m_rate / figures.seconds - 1.0) * 1e6;
    figures.largest_gap_us = static_cast<uint32_t>(m_largest_gap_ns.load(std::memory_order_relaxed) / 1000);
    figures.longest_callback_us =
        static_cast<uint32_t>(m_longest_callback_ns.load(std::memory_order_relaxed) / 1000);
    figures.late_callbacks = m_late_callbacks.load(std::memory_order_relaxed);
    return figures;
}

void JackAudioPath::updateLatencies() {
    if (m_client == nullptr || m_bridge == nullptr) {
        return;
    }
    uint32_t in_min = 0;
    uint32_t in_max = 0;
    uint32_t out_min = 0;
    uint32_t out_max = 0;
    const std::string in = platform_jack_OwnPort(m_client, true, 0);
    const std::string out = platform_jack_OwnPort(m_client, false, 0);
    platform_jack_Latency(m_client, in.c_str(), true, &in_min, &in_max);
    platform_jack_Latency(m_client, out.c_str(), false, &out_min, &out_max);
    bridge_SetLatencies(&m_bridge->side, in_max, out_max, m_rate);
}

void JackAudioPath::onProcess(void* arg, const float* const* in, uint32_t in_count, float* const* out,
                              uint32_t out_count, uint32_t frames) {
    auto* self = static_cast<JackAudioPath*>(arg);
    if (out_count < 2) {
        return;
    }
    const int64_t started = self->noteCycle(frames);
    BRIDGE_SIDE& side = self->m_bridge->side;
    side.wait.max_passes = self->m_wait_passes.load(std::memory_order_relaxed);
    const uint64_t stalled_before = side.stalled_pieces;
    const uint32_t answered = bridge_ExchangeSameCycle(&side, in, in_count, out, frames, self->m_rate);
    self->m_pieces.store(
        self->m_pieces.load(std::memory_order_relaxed) + answered + (side.stalled_pieces - stalled_before),
        std::memory_order_relaxed);
    if (side.stalled_pieces != stalled_before) {
        self->m_stalled.store(side.stalled_pieces, std::memory_order_relaxed);
    }
    self->noteCallbackEnd(started, frames);
}

int64_t JackAudioPath::noteCycle(uint32_t frames) {
    // The frames of this cycle count once the next one has started: the time between the first cycle
    // and the last covers the frames of all cycles but the last.
    const int64_t now = monotonicNs();
    const uint64_t cycles = m_cycles.load(std::memory_order_relaxed);
    if (cycles == 0) {
        m_first_cycle_ns.store(now, std::memory_order_relaxed);
    } else {
        const int64_t gap = now - m_last_cycle_ns.load(std::memory_order_relaxed);
        if (gap > m_largest_gap_ns.load(std::memory_order_relaxed)) {
            m_largest_gap_ns.store(gap, std::memory_order_relaxed);
        }
        m_frames_after_first.store(m_frames_after_first.load(std::memory_order_relaxed) + m_last_cycle_frames,
                                   std::memory_order_relaxed);
    }
    m_last_cycle_frames = frames;
    m_cycle_frames.store(frames, std::memory_order_relaxed);
    m_last_cycle_ns.store(now, std::memory_order_relaxed);
    m_cycles.store(cycles + 1, std::memory_order_relaxed);
    return now;
}

void JackAudioPath::noteCallbackEnd(int64_t started_ns, uint32_t frames) {
    // A callback that holds the graph for more than half the period leaves the clients after it little
    // time: the server then counts us (or them) as not finished and skips a cycle.
    const int64_t took = monotonicNs() - started_ns;
    if (took > m_longest_callback_ns.load(std::memory_order_relaxed)) {
        m_longest_callback_ns.store(took, std::memory_order_relaxed);
    }
    if (m_rate != 0 && took * 2 * m_rate > int64_t{frames} * 1000000000) {
        m_late_callbacks.store(m_late_callbacks.load(std::memory_order_relaxed) + 1,
                               std::memory_order_relaxed);
    }
}

void JackAudioPath::onBufferSize(void* arg, uint32_t frames) {
    auto* self = static_cast<JackAudioPath*>(arg);
    self->m_wait_passes.store(waitPassesFor(frames, self->m_rate), std::memory_order_relaxed);
    if (RTP_SES_CTX* ctx = self->m_ctx.load(); ctx != nullptr) {
        rtp_ses_dev_SetPeriod(ctx, frames);
    }
    if (self->m_period_listener != nullptr) {
        self->m_period_listener(self->m_period_listener_arg, frames);
    }
}

void JackAudioPath::onLatency(void* arg) {
    static_cast<JackAudioPath*>(arg)->updateLatencies();
}

void JackAudioPath::onShutdown(void* arg, const char* reason) {
    auto* self = static_cast<JackAudioPath*>(arg);
    std::snprintf(self->m_shutdown_reason, sizeof(self->m_shutdown_reason), "%s", reason);
    self->m_shutdown.store(true, std::memory_order_release);
    if (self->m_shutdown_fd >= 0) {
        const uint64_t one = 1;
        (void)!write(self->m_shutdown_fd, &one, sizeof(one));
    }
}

}  // namespace VELTRANO::Jack
