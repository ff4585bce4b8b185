/*
 * Drives one engine member from a JACK client's process callback. start() binds the engine port,
 * sizes the buffers and activates the client, and from then on onProcess() carries each period
 * through capture, render, sink, record hand-over and the JACK ports. The interleaved main buffer
 * outlives the period, which is what echo mode feeds back in. The callback reports to other
 * threads through atomic counters, a shutdown flag and a file-wide period length that the engine's
 * delay readers return.
 */
#include "loopback_jack_member.h"

#include <engine_port.h>

#include <algorithm>

namespace VELTRANO::Loopback {

namespace {

// The largest period the buffers hold; a longer one plays silence (and is counted).
constexpr uint32_t kMaxFrames = 8192;
// The buffers, the JACK output ports and the formats given to the engine all use this count, so
// the interleaving agrees everywhere.
constexpr uint32_t kChannels = 2;

// The engine's delay readers take no argument: member 2's period, one per process, as the stand-in's.
std::atomic<uint32_t> g_interval_ms{0};

uint32_t intervalMs() {
    return g_interval_ms.load(std::memory_order_relaxed);
}

uint32_t noDelay() {
    return 0;
}

}  // namespace

JackMember::~JackMember() {
    stop();
}

// The order matters: buffers, engine port and delay readers are in place before activation,
// because onProcess() uses them without checking. Each failure leaves m_client null, so a later
// stop() does nothing.
bool JackMember::start(RTP_SES_CTX* member, bool hands_over_record, IPlatformAudioSource* source,
                       IPlatformAudioSink* sink, bool echo, std::string* error) {
    m_port = MemberWiring::makeEnginePort(member, hands_over_record);
    m_source = source;
    m_sink = sink;
    m_echo = echo;
    // Sized here for the largest period, 8192 * 2 = 16384 samples, so the process callback needn't
    // allocate. The zeros also make the first echoed period silent.
    m_capture.assign(size_t{kMaxFrames} * kChannels, 0.0);
    m_main.assign(size_t{kMaxFrames} * kChannels, 0.0);
    m_record.assign(size_t{kMaxFrames} * kChannels, 0);
    // One period of the server on each side, as the stand-in counts its own.
    const RTP_SES_DEV_DELAYFUNCS funcs{intervalMs, intervalMs, noDelay, intervalMs};
    if (rtp_ses_dev_SetDelayFuncs(member, &funcs) != RTP_SES_OK) {
        *error = "member 2's delay readers were refused";
        return false;
    }
    PLATFORM_JACK_PRM prm{};
    prm.client_name = "VELTRANO-2";
    prm.input_ports = 0;
    prm.output_ports = kChannels;
    prm.callbacks.arg = this;
    prm.callbacks.process = onProcess;
    prm.callbacks.shutdown = onShutdown;
    uint32_t result = platform_jack_Open(prm, &m_client);
    if (result != PLATFORM_JACK_OK) {
        *error = std::string("member 2's JACK client did not open: ") + platform_jack_ErrorName(result);
        m_client = nullptr;
        return false;
    }
    // Read before activation because configure() divides by it on the process thread.
    m_rate = platform_jack_Rate(m_client);
    result = platform_jack_Activate(m_client);
    if (result != PLATFORM_JACK_OK) {
        platform_jack_Close(m_client);
        m_client = nullptr;
        *error = "member 2's JACK client was not activated";
        return false;
    }
    return true;
}

// Clearing the pointer makes a repeated call harmless, including the one from the destructor. The
// shared period goes back to 0, its value before any client ran.
void JackMember::stop() {
    if (m_client != nullptr) {
        platform_jack_Close(m_client);
        m_client = nullptr;
        g_interval_ms.store(0, std::memory_order_relaxed);
    }
}

std::string JackMember::clientName() const {
    return m_client != nullptr ? platform_jack_Name(m_client) : std::string();
}

std::string JackMember::ownPort(uint32_t output_index) const {
    return m_client != nullptr ? platform_jack_OwnPort(m_client, false, output_index) : std::string();
}

uint32_t JackMember::period() const {
    return m_client != nullptr ? platform_jack_Period(m_client) : 0;
}

// Called from the process callback when the period differs from the last one configured, so the
// first period always comes through here.
void JackMember::configure(uint32_t frames) {
    // As the stand-in does before its first cycle: the period first, so the engine sizes its graph.
    const RTP_SES_DEV_AUDIO_FORMAT device{m_rate, kChannels, RTP_SES_DEV_PCM_FLOAT64};
    RTP_AUD_FMT record_fmt{m_rate, kChannels, 16};
    if (m_port.set_period != nullptr) {
        m_port.set_period(m_port.engine, frames);
    }
    m_port.set_capture_format(m_port.engine, device);
    m_port.set_render_format(m_port.engine, device);
    m_port.set_record_format(m_port.engine, &record_fmt);
    m_configured_frames = frames;
    // Frames to milliseconds, rounded to nearest by adding half the rate first: 128 frames at
    // 48000 Hz give (24000 + 128000) / 48000 = 3. The 64-bit product keeps the multiplication from
    // overflowing.
    g_interval_ms.store(static_cast<uint32_t>((m_rate / 2 + uint64_t{frames} * 1000) / m_rate),
                        std::memory_order_relaxed);
}

void JackMember::onProcess(void* arg, const float* const*, uint32_t, float* const* out, uint32_t out_count,
                           uint32_t frames) {
    auto* self = static_cast<JackMember*>(arg);
    // Every buffer access below relies on this bound. The early return bypasses the engine and the
    // sink too, and such a period counts as skipped, not as run.
    if (frames > kMaxFrames) {
        self->m_skipped.fetch_add(1, std::memory_order_relaxed);
        for (uint32_t c = 0; c < out_count; ++c) {
            std::fill(out[c], out[c] + frames, 0.0f);
        }
        return;
    }
    if (frames != self->m_configured_frames) {
        self->configure(frames);
    }
    const size_t samples = size_t{frames} * kChannels;
    if (self->m_echo) {
        // What the main output rendered in the previous period is this period's input.
        std::copy(self->m_main.begin(), self->m_main.begin() + static_cast<std::ptrdiff_t>(samples),
                  self->m_capture.begin());
    } else if (self->m_source != nullptr) {
        self->m_source->read(self->m_capture.data(), frames);
    } else {
        std::fill(self->m_capture.begin(), self->m_capture.begin() + static_cast<std::ptrdiff_t>(samples),
                  0.0);
    }
    const PLATFORM_AUDIO_ENGINE_PORT& port = self->m_port;
    // The data goes over as bytes but the length is in frames. A failure is only counted; the
    // render still runs, so one period can add two failures.
    if (port.capture(port.engine, reinterpret_cast<const unsigned char*>(self->m_capture.data()), frames) !=
        0) {
        self->m_failures.fetch_add(1, std::memory_order_relaxed);
    }
    RTP_SES_DEV_RENDER_BUF buf{};
    buf.main = reinterpret_cast<unsigned char*>(self->m_main.data());
    buf.record =
        port.hand_over_record != nullptr ? reinterpret_cast<unsigned char*>(self->m_record.data()) : nullptr;
    buf.frames = frames;
    // On failure the main buffer is cleared, so that sink, ports and the next echo get silence
    // rather than stale samples, and no record frames are handed over.
    if (port.render(port.engine, &buf) != 0) {
        self->m_failures.fetch_add(1, std::memory_order_relaxed);
        std::fill(self->m_main.begin(), self->m_main.begin() + static_cast<std::ptrdiff_t>(samples), 0.0);
        buf.record_frames = 0;
    }
    if (self->m_sink != nullptr) {
        self->m_sink->write(self->m_main.data(), frames);
    }
    if (port.hand_over_record != nullptr) {
        // The engine's count is capped at the period before it becomes a byte length: 128 frames
        // make 128 * 2 * 2 = 512 bytes.
        const uint32_t record_frames = std::min(buf.record_frames, frames);
        port.hand_over_record(self->m_record.data(), record_frames * kChannels * sizeof(int16_t));
    }
    for (uint32_t c = 0; c < out_count && c < kChannels; ++c) {
        for (uint32_t f = 0; f < frames; ++f) {
            // Splits the interleaved doubles into one float buffer per port: frame 3 of channel 1
            // comes from index 7.
            out[c][f] = static_cast<float>(self->m_main[size_t{f} * kChannels + c]);
        }
    }
    self->m_periods.fetch_add(1, std::memory_order_relaxed);
}

// Only raises the flag, released here and acquired in hasShutdown(); closing the client is left to
// stop().
void JackMember::onShutdown(void* arg, const char*) {
    static_cast<JackMember*>(arg)->m_shutdown.store(true, std::memory_order_release);
}

}  // namespace VELTRANO::Loopback
