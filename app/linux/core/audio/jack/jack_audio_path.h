#pragma once

// The application's audio path on JACK: a JACK client whose process callback plays the application's
// own bridge unit in internal mode. Each period it copies the input ports into the internal bridge
// block, posts, waits (bounded) for the I/O thread's cycle and plays the main mix on out_1/out_2, or
// silence when the cycle did not finish in time. The cycles themselves still run on smem_io's I/O thread,
// which feeds the engine's device object. Periods above 2048 frames are exchanged in pieces within one
// callback. The header's latencies are our input port's capture and our output port's playback latency
// (range maxima) in whole ms, truncated.
//
// One path per process (smem_io has one instance). Main thread for start/stop; the callbacks run on
// JACK's threads.

#include "pipewire_quantum_hold.h"

#include <platform_jack.h>
#include <smem_io.h>

#include <rtp_ses.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VELTRANO::Jack {

struct JackAudioOptions {
    std::string client_name = "VELTRANO";
    std::string server_name;                   // empty: JACK_DEFAULT_SERVER or the default server
    uint32_t input_channels = 2;               // 2 or 3 (in_3 added at half level to both sides)
    uint32_t frames = 0;                       // period asked of the server; 0 keeps the server's
    std::vector<std::string> connect_inputs;   // ports connected to in_1, in_2, ... in order
    std::vector<std::string> connect_outputs;  // ports fed from out_1, out_2 in order
    uint32_t required_rate = 0;                // non-zero: the start fails (rate_refused) at another rate
    /** Called on JACK's notification thread when the server changes the period; may be null. */
    void (*period_listener)(void* arg, uint32_t frames) = nullptr;
    void* period_listener_arg = nullptr;
    /** On PipeWire: where the forced quantum's records live (empty: the user's runtime folder) and how
     *  long the start waits for the asked period to come into force. */
    std::string pipewire_record_folder;
    uint32_t pipewire_settle_ms = 2000;
};

/** How the server's cycles kept time, seen from the process callback against CLOCK_MONOTONIC: the
 *  frames of the cycles after the first against the time between the first and the last cycle. A
 *  server that misses cycles (the dummy driver skips what it missed) falls behind: negative ppm. */
struct JackClockFigures {
    double seconds = 0;                // from the first cycle to the last
    double drift_ppm = 0;              // (frames / rate) / seconds - 1, in millionths
    uint32_t largest_gap_us = 0;       // longest time between two cycles
    uint32_t longest_callback_us = 0;  // longest process callback (exchange with the I/O thread included)
    uint64_t late_callbacks = 0;       // callbacks that took more than half the period
    uint64_t cycles = 0;
};

/** Why the last start failed. */
enum class JackStartError { none, no_server, rate_refused, period_refused, connect_failed, other };

class JackAudioPath final {
public:
    JackAudioPath();
    ~JackAudioPath();
    JackAudioPath(const JackAudioPath&) = delete;
    JackAudioPath& operator=(const JackAudioPath&) = delete;
    JackAudioPath(JackAudioPath&&) = delete;
    JackAudioPath& operator=(JackAudioPath&&) = delete;

    /** Whether a JACK server answers (JACK_DEFAULT_SERVER or `server_name`); starts none. */
    static bool serverAnswers(const std::string& server_name);

    /**
     * Recreates the internal bridge names (count 0), opens the client, asks for the period, activates,
     * connects, then starts the I/O thread on `ctx` in internal mode and reports the session rate.
     * Main thread; blocks until the first cycle ran (about 2 s at most). On failure everything opened is
     * closed again and *error says why. With a null ctx the I/O thread still runs (tests with a
     * replaced engine port).
     */
    bool start(RTP_SES_CTX* ctx, const JackAudioOptions& options, SMEM_IO_STARTRESULT* result,
               std::string* error);

    /** Stops the I/O thread, closes the client and removes the internal names. Safe when not started. */
    void stop();

    /** Why the last `start` failed (none after a successful one). */
    JackStartError lastError() const { return m_last_error; }

    /** Whether the running client is on a PipeWire server (its JACK library is PipeWire's and the
     *  server lists our process among its JACK clients). */
    bool isOnPipeWire() const { return m_is_on_pipewire; }
    /** Whether the graph's quantum is held at the asked period in PipeWire's settings. */
    bool holdsPipeWireQuantum() const { return m_quantum != nullptr && m_quantum->isHeld(); }
    /** After a start whose period in force is not the one asked: why (empty otherwise). */
    const std::string& periodNote() const { return m_period_note; }

    std::string clientName() const;
    std::string ownPort(bool input, uint32_t index) const;
    uint32_t rate() const { return m_rate; }
    uint32_t period() const;
    uint64_t xruns() const;
    /** Pieces exchanged since the start, and those that got silence because the cycle was late. */
    uint64_t pieces() const { return m_pieces.load(std::memory_order_relaxed); }
    uint64_t stalledPieces() const { return m_stalled.load(std::memory_order_relaxed); }
    /** The server's timekeeping since the start (zeros before two cycles ran). Any thread. */
    JackClockFigures clockFigures() const;

    /** True once the server has gone away; a descriptor that becomes readable then (-1 if none). */
    bool hasShutdown() const { return m_shutdown.load(std::memory_order_acquire); }
    int shutdownFd() const { return m_shutdown_fd; }
    std::string shutdownReason() const;

    /** The client itself, for listing and connecting other ports. Null when not started. */
    PLATFORM_JACK_CLIENT* client() const { return m_client; }

private:
    struct Bridge;
    static void onProcess(void* arg, const float* const* in, uint32_t in_count, float* const* out,
                          uint32_t out_count, uint32_t frames);
    int64_t noteCycle(uint32_t frames);
    void noteCallbackEnd(int64_t started_ns, uint32_t frames);
    static void onBufferSize(void* arg, uint32_t frames);
    static void onLatency(void* arg);
    static void onShutdown(void* arg, const char* reason);
    void updateLatencies();
    /** On PipeWire: holds the graph's quantum, asks the period and waits until it is in force. */
    void applyPipeWirePeriod(const JackAudioOptions& options);

    Bridge* m_bridge = nullptr;
    std::atomic<RTP_SES_CTX*> m_ctx{nullptr};  // the engine while the path runs; JACK's threads read it
    PLATFORM_JACK_CLIENT* m_client = nullptr;
    bool m_io_started = false;
    uint32_t m_rate = 0;
    uint32_t m_input_channels = 2;
    std::atomic<uint32_t> m_wait_passes{1};
    std::atomic<uint64_t> m_pieces{0};
    std::atomic<uint64_t> m_stalled{0};
    // Process thread writes, any thread reads: the cycles' timekeeping.
    std::atomic<int64_t> m_first_cycle_ns{0};
    std::atomic<int64_t> m_last_cycle_ns{0};
    std::atomic<uint64_t> m_frames_after_first{0};
    std::atomic<uint64_t> m_cycles{0};
    std::atomic<int64_t> m_largest_gap_ns{0};
    std::atomic<int64_t> m_longest_callback_ns{0};
    std::atomic<uint64_t> m_late_callbacks{0};
    uint32_t m_last_cycle_frames = 0;         // process thread only
    std::atomic<uint32_t> m_cycle_frames{0};  // the frames of the latest cycle, for any thread
    std::atomic<bool> m_shutdown{false};
    int m_shutdown_fd = -1;
    JackStartError m_last_error = JackStartError::none;
    bool m_is_on_pipewire = false;
    std::unique_ptr<PipeWireQuantumHold> m_quantum;
    std::string m_period_note;
    void (*m_period_listener)(void* arg, uint32_t frames) = nullptr;
    void* m_period_listener_arg = nullptr;
    char m_shutdown_reason[256] = {};
};

}  // namespace VELTRANO::Jack
