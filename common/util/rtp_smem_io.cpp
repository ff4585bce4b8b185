/*
 * Feeds an audio engine from a shared-memory block and writes the engine's outputs back into it,
 * one pass per semaphore post. smem_io_start resets the module state, creates the thread that runs
 * ioMain and may wait for the first usable sample rate; ioMain opens the block and calls runCycle
 * per wake; smem_io_stop changes g_state, posts and joins. Engine calls go through the table
 * g_port, which can be swapped only while g_state is 0. Values read by other threads are atomics,
 * while plain globals such as g_ctx and g_port rely on being written when no I/O thread exists.
 * g_phase, under its mutex, tells the stop whether the handle can be posted.
 */
#include "smem_io.h"
#include "smem_io_cycle_internal.h"

#include "smem.h"
#include "smem_bridge.h"

#include <rtp_md.h>
#include <rtp_ses_recorder.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <cstring>
#include <ctime>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

constexpr uint32_t kStartDelayMs = 10;
// 40 rounds of 50 ms give the starter's limit of 2 s.
constexpr int kRateWaitRounds = 40;
constexpr long kRateWaitStepNs = 50L * 1000 * 1000;
constexpr uint32_t kForcedRate = 44100;
// The engine's render path runs on this stack; the system minimum (16 KiB) is too small for it.
constexpr size_t kStackBytes = 512 * 1024;

// Life of the handle g_obj as the stop sees it: being opened by the I/O thread, open and fit for a
// post, or closed (also when it never opened).
enum Phase : int { kPhaseOpening = 0, kPhaseOpened = 1, kPhaseEnded = 2 };

uint32_t realPrepareStart(RTP_SES_CTX* ctx) {
    return rtp_ses_dev_PrepareStart(ctx);
}
uint32_t realSetDelayFuncs(RTP_SES_CTX* ctx, const RTP_SES_DEV_DELAYFUNCS* funcs) {
    return rtp_ses_dev_SetDelayFuncs(ctx, funcs);
}
uint32_t realSetHostFormat(RTP_SES_CTX* ctx, const RTP_AUD_FMT* fmt) {
    return rtp_ses_dev_SetHostFormat(ctx, fmt);
}
uint32_t realSetCaptureFormat(RTP_SES_CTX* ctx, const RTP_SES_DEV_AUDIO_FORMAT& fmt) {
    return rtp_ses_dev_SetCaptureFormat(ctx, fmt);
}
uint32_t realSetRenderFormat(RTP_SES_CTX* ctx, const RTP_SES_DEV_AUDIO_FORMAT& fmt) {
    return rtp_ses_dev_SetRenderFormat(ctx, fmt);
}
uint32_t realSetRecordFormat(RTP_SES_CTX* ctx, const RTP_AUD_FMT* fmt) {
    return rtp_ses_dev_SetRecordFormat(ctx, fmt);
}
uint32_t realCapture(RTP_SES_CTX* ctx, const unsigned char* pcm, uint32_t frames) {
    return rtp_ses_dev_CaptureCallback(ctx, pcm, frames);
}
uint32_t realRender(RTP_SES_CTX* ctx, RTP_SES_DEV_RENDER_BUF* buf) {
    return rtp_ses_dev_RenderCallback(ctx, buf);
}
uint32_t realSetPeriod(RTP_SES_CTX* ctx, uint32_t frames) {
    return rtp_ses_dev_SetPeriod(ctx, frames);
}

// set_period is not looked at here because smem_io_start tests it for null before the call.
bool portIsComplete(const SMEM_IO_ENGINE_PORT& port) {
    return port.prepare_start != nullptr && port.set_delay_funcs != nullptr &&
           port.set_host_format != nullptr && port.set_capture_format != nullptr &&
           port.set_render_format != nullptr && port.set_record_format != nullptr &&
           port.capture != nullptr && port.render != nullptr && port.write_record != nullptr;
}

// Module state: one instance per process.
std::atomic<int32_t> g_state{0};
// Guards the handle's opening and closing against the stop's post; never taken in a cycle.
std::mutex g_phase_mutex;
std::condition_variable g_phase_changed;
int g_phase = kPhaseEnded;
SMEM_IO_ENGINE_PORT g_port = smem_io_DefaultEnginePort();
RTP_SES_CTX* g_ctx = nullptr;
// Resolved by smem_io_start on the driver's thread before the I/O thread exists: a later change of the
// instance tag or the test prefix never reaches a running thread halfway.
SMEM_BRIDGE_NAMES g_names{};
RTP_MD_TASK g_task = nullptr;
SMEM_OBJ g_obj{};
std::atomic<uint8_t> g_force_rate{0};
// 0 means that no valid block has been seen since the last start; smem_io_start polls for the
// change.
std::atomic<uint32_t> g_initial_rate{0};
// Rate last given to the device formats, or 0 to make the next valid block set them.
uint32_t g_last_rate = 0;  // I/O thread
// Two 64-bit floats make 16 bytes a frame. This must agree with SMEM_BRIDGE_FRAME_BYTES, since the
// render outputs point straight into the slots.
RTP_SES_DEV_AUDIO_FORMAT g_devfmt{44100, 2, RTP_SES_DEV_PCM_FLOAT64};
RTP_AUD_FMT g_recfmt{44100, 2, 16};
alignas(16) unsigned char g_intmpbuf[SMEM_BRIDGE_SLOT_BYTES];
alignas(16) unsigned char g_recbuf[SMEM_BRIDGE_SLOT_BYTES];
std::atomic<uint32_t> g_input_delay{kStartDelayMs};
std::atomic<uint32_t> g_output_delay{kStartDelayMs};
std::atomic<uint32_t> g_interval{kStartDelayMs};
std::atomic<uint64_t> g_cycles{0};
std::atomic<uint64_t> g_wakes{0};
std::atomic<uint32_t> g_warnings{0};
std::atomic<int> g_notify_fd{-2};  // -2 not made yet

// Makes the descriptor on first use. A failure is stored as -1 and not tried again, so -2 is seen
// only before the first call.
int notifyFd() {
    int fd = g_notify_fd.load(std::memory_order_acquire);
    if (fd != -2) {
        return fd;
    }
    const int made = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    int expected = -2;
    // Two threads may both get here; the one that loses the exchange closes its own descriptor and
    // returns the winner's, which the failed exchange left in expected.
    if (!g_notify_fd.compare_exchange_strong(expected, made < 0 ? -1 : made)) {
        if (made >= 0) {
            close(made);
        }
        return expected;
    }
    return made < 0 ? -1 : made;
}

/** I/O thread: counts one warning and wakes the main loop; never blocks. */
void raiseVstWarning(int fd) {
    // The count goes up before the descriptor is written, so a main loop woken by the descriptor
    // finds the warning already counted.
    g_warnings.fetch_add(1, std::memory_order_relaxed);
    if (fd >= 0) {
        const uint64_t one = 1;
        // A full counter (never in practice) only loses the wake-up; the count above stays.
        (void)!write(fd, &one, sizeof(one));
    }
}

// nanosleep writes the time left back into rest, so a signal does not shorten or restart the whole
// wait. ns must stay below one second, the limit of the nanoseconds field.
void sleepNs(long ns) {
    timespec rest{0, ns};
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

// 96000 divides evenly by 12000 and gives 48000; 88200 leaves 4200 and gives 44100, as does 32000,
// which leaves 8000.
uint32_t sessionRateOf(uint32_t block_rate) {
    if (block_rate == 44100 || block_rate == 48000) {
        return block_rate;
    }
    return block_rate % 12000 == 0 ? 48000 : 44100;
}

// Takes the block's real rate, not the session rate: at 96000 the devices get 96000 while the
// session reports 48000.
void setFormats(uint32_t rate) {
    g_devfmt.rate = rate;
    g_port.set_capture_format(g_ctx, g_devfmt);
    g_port.set_render_format(g_ctx, g_devfmt);
    g_recfmt.rate = rate;
    g_port.set_record_format(g_ctx, &g_recfmt);
    g_last_rate = rate;
}

// The other process may write these fields at any time, so each is loaded once into a local and
// the checks and the later arithmetic use that same value.
uint32_t loadU32(const uint32_t* field) {
    return __atomic_load_n(field, __ATOMIC_ACQUIRE);
}

/** One cycle on the block after a post; false when the cycle was skipped. */
bool runCycle(unsigned char* block, int fd) {
    BridgeBlockHeader* header = smem_BridgeHeader(block);
    // Looked at before the rate and size checks, so the warning is raised even when the cycle is
    // then skipped.
    if (__atomic_load_n(&header->duplicate, __ATOMIC_RELAXED) != 0) {
        __atomic_store_n(&header->duplicate, uint8_t{0}, __ATOMIC_RELAXED);
        raiseVstWarning(fd);
    }
    const uint32_t rate = loadU32(&header->rate);
    if (rate < SMEM_IO_MIN_RATE || rate > SMEM_IO_MAX_RATE) {
        return false;
    }
    uint32_t bytes = loadU32(&header->bytes);
    if (bytes == 0 || bytes > SMEM_BRIDGE_SLOT_BYTES) {
        return false;
    }
    bool should_set = false;
    // The force flag is tested as well as the zero rate because a first block may arrive just as
    // the starter gives up. The flag then replaces the rate already derived, so the session rate
    // agrees with the 44100 the starter reported.
    if (g_initial_rate.load(std::memory_order_relaxed) == 0 || g_force_rate.load(std::memory_order_relaxed)) {
        if (g_force_rate.exchange(0, std::memory_order_relaxed) != 0) {
            g_initial_rate.store(kForcedRate, std::memory_order_relaxed);
        } else {
            g_initial_rate.store(sessionRateOf(rate), std::memory_order_relaxed);
        }
        g_last_rate = 0;
        should_set = true;
    } else {
        // Later blocks change only the device formats; the session rate stays as first derived.
        should_set = rate != g_last_rate;
    }
    if (should_set) {
        setFormats(rate);
        // The other side may have changed the size while the formats were being set, so it is read
        // and checked again before it is used.
        bytes = loadU32(&header->bytes);
        if (bytes == 0 || bytes > SMEM_BRIDGE_SLOT_BYTES) {
            return false;
        }
    }
    // Bytes beyond a whole frame are dropped: 100 bytes give 6 frames, and fewer than 16 give none
    // and skip the cycle.
    const uint32_t frames = bytes / SMEM_BRIDGE_FRAME_BYTES;
    if (frames == 0) {
        return false;
    }
    // The engine takes at most 2048 frames a cycle; a larger host block is rendered in pieces, each
    // with its own record write, and counts as one cycle, so the plug-in side finds all of it rendered.
    constexpr uint32_t kPieceFrames = SMEM_IO_MAX_CYCLE_BYTES / SMEM_BRIDGE_FRAME_BYTES;
    // A full slot of 65536 bytes is 4096 frames, so there are at most two pieces. 3000 frames run
    // as 2048 at byte 0 and 952 at byte 32768 of each slot.
    for (uint32_t offset = 0; offset < frames; offset += kPieceFrames) {
        const uint32_t piece = std::min(frames - offset, kPieceFrames);
        const size_t at = size_t{offset} * SMEM_BRIDGE_FRAME_BYTES;
        // The engine captures from a private aligned copy, which the other process cannot change
        // during the call.
        std::memcpy(g_intmpbuf, block + at, size_t{piece} * SMEM_BRIDGE_FRAME_BYTES);
        g_port.capture(g_ctx, g_intmpbuf, piece);
        RTP_SES_DEV_RENDER_BUF buf{};
        buf.main = block + size_t{SMEM_BRIDGE_MAIN_SLOT} * SMEM_BRIDGE_SLOT_BYTES + at;
        buf.monitor = block + size_t{SMEM_BRIDGE_MONITOR_SLOT} * SMEM_BRIDGE_SLOT_BYTES + at;
        // Slot 3 + k starts at 196608 + k * 65536. The block has peer slots for k up to 10, so
        // RTP_SES_DEV_PEER_NUM must not exceed 11 or the pointers would run into the header.
        for (uint32_t k = 0; k < RTP_SES_DEV_PEER_NUM; ++k) {
            buf.peer[k] = block + size_t{SMEM_BRIDGE_FIRST_PEER_SLOT + k} * SMEM_BRIDGE_SLOT_BYTES + at;
        }
        buf.record = g_recbuf;
        buf.frames = piece;
        buf.record_frames = 0;
        // A failed render drops only this piece's record data; the cycle goes on and still moves
        // the counter, so the other side is not left waiting.
        if (g_port.render(g_ctx, &buf) != 0) {
            buf.record_frames = 0;
        }
        const uint32_t record_frames = std::min(buf.record_frames, piece);
        // Record frames are two 16-bit samples, 4 bytes each frame: 2048 frames make 8192 bytes.
        // The call is made even with 0 bytes.
        g_port.write_record(g_recbuf, record_frames * 2 * 2);
    }
    // Stored after the rendering, so a delay reader called from within this cycle's engine calls
    // still gets the previous cycle's values.
    g_input_delay.store(loadU32(&header->input_latency_ms), std::memory_order_relaxed);
    g_output_delay.store(loadU32(&header->output_latency_ms), std::memory_order_relaxed);
    // Rounded to the nearest ms by adding half the rate: 512 frames at 48000 Hz give 536000 /
    // 48000 = 11.
    g_interval.store(static_cast<uint32_t>((uint64_t{frames} * 1000 + rate / 2) / rate),
                     std::memory_order_relaxed);
    g_cycles.fetch_add(1, std::memory_order_relaxed);
    // Release: whoever sees the new count also sees the outputs written above.
    __atomic_fetch_add(&header->counter, 1u, __ATOMIC_RELEASE);
    // The bridge unit sleeps on the counter until this cycle is done; plug-ins that poll it ignore this.
    smem_WakeWord(&header->counter);
    return true;
}

// The caller holds g_phase_mutex.
void setPhase(int phase) {
    g_phase = phase;
    g_phase_changed.notify_all();
}

void ioMain() {
    const SMEM_BRIDGE_NAMES& names = g_names;
    SMEM_OBJ opened{};
    // Opened into a local because smem_Create can block for over a second; the mutex is then held
    // only for the copy into g_obj.
    const bool is_open = smem_Create(&opened, SMEM_BRIDGE_BLOCK_SIZE, names.block, names.semaphore, 1) == 0;
    {
        std::lock_guard<std::mutex> lock(g_phase_mutex);
        if (!is_open) {
            g_state.store(0);
            setPhase(kPhaseEnded);
            return;
        }
        g_obj = opened;
        setPhase(kPhaseOpened);
    }
    auto* block = static_cast<unsigned char*>(g_obj.address);
    std::memset(g_intmpbuf, 0, sizeof(g_intmpbuf));
    const int fd = notifyFd();
    // The state is read only between waits, so the wake caused by the stop's post also passes
    // through runCycle before the loop ends.
    while (g_state.load() == 1) {
        if (smem_Wait(&g_obj) != 0) {
            // The semaphore is unusable: waiting again would spin on stale data.
            break;
        }
        runCycle(block, fd);
        // Counted after the cycle, skipped or not; the release pairs with the acquire in
        // smem_io_WakeCount, so a reader of the new count also sees what the cycle stored.
        g_wakes.fetch_add(1, std::memory_order_release);
    }
    // Held until the handle is closed and the phase says so, because the stop posts to g_obj under
    // the same mutex and must not meet a handle being deleted.
    std::lock_guard<std::mutex> lock(g_phase_mutex);
    std::memset(block, 0, SMEM_BRIDGE_HEADER_OFFSET);
    smem_Delete(&g_obj);
    g_state.store(0);
    setPhase(kPhaseEnded);
}

// Clearing g_task makes a second call do nothing, so both the start and the stop can call it
// freely.
void joinTask() {
    if (g_task != nullptr) {
        rtp_md_delete_task(g_task);
        g_task = nullptr;
    }
}

}  // namespace

// Runs one cycle on the caller's thread with the same globals and buffers as the I/O thread, which
// must therefore not be running. The block must span SMEM_BRIDGE_BLOCK_SIZE bytes.
bool smem_io_RunCycle(unsigned char* block) {
    return runCycle(block, notifyFd());
}

SMEM_IO_ENGINE_PORT smem_io_DefaultEnginePort(void) {
    // Filled by position, so the order must follow the struct's fields. The capture and render
    // format calls share one signature, and swapping them would still compile.
    return {realPrepareStart,    realSetDelayFuncs,   realSetHostFormat, realSetCaptureFormat,
            realSetRenderFormat, realSetRecordFormat, realCapture,       realRender,
            rtpSesWriteRec,      realSetPeriod};
}

int32_t smem_io_SetEnginePort(const SMEM_IO_ENGINE_PORT* port) {
    if (g_state.load() != 0 || (port != nullptr && !portIsComplete(*port))) {
        return -1;
    }
    g_port = port != nullptr ? *port : smem_io_DefaultEnginePort();
    return 0;
}

int32_t smem_io_init(void) {
    g_last_rate = 44100;
    return 0;
}

int32_t smem_io_deinit(void) {
    return 0;
}

int32_t smem_io_start(RTP_SES_CTX* ctx, SMEM_IO_STARTRESULT* result, bool internal) {
    int32_t expected = 0;
    // Claims the module in one step: states 1 and 2 are both refused, and the new thread finds 1
    // when it reaches its loop.
    if (!g_state.compare_exchange_strong(expected, 1)) {
        return -1;
    }
    // A thread that ended by itself (block not opened, semaphore failure) is joined before the next.
    joinTask();
    // From here until the thread is created no I/O thread exists, so the plain globals can be
    // written without a lock; creating the thread makes them visible to it.
    g_ctx = ctx;
    g_names = SMEM_BRIDGE_NAMES{};
    smem_BridgeNames(internal, &g_names);
    g_port.prepare_start(ctx);
    const RTP_SES_DEV_DELAYFUNCS funcs{smem_io_GetRenderDelay, smem_io_GetCaptureDelay,
                                       smem_io_GetInternalDelay, smem_io_GetInterval};
    g_port.set_delay_funcs(ctx, &funcs);
    if (!internal && g_port.set_period != nullptr) {
        // The graph is sized for the longest block before the first cycle, not grown on it.
        g_port.set_period(ctx, SMEM_IO_MAX_CYCLE_BYTES / SMEM_BRIDGE_FRAME_BYTES);
    }
    // A flag left by an earlier start that timed out and never got a block would otherwise force
    // 44100 on this session.
    g_force_rate.store(0);
    g_last_rate = 0;
    g_initial_rate.store(0);
    g_input_delay.store(kStartDelayMs);
    g_output_delay.store(kStartDelayMs);
    g_interval.store(kStartDelayMs);
    g_cycles.store(0);
    g_wakes.store(0);
    (void)notifyFd();
    {
        std::lock_guard<std::mutex> lock(g_phase_mutex);
        g_phase = kPhaseOpening;
    }
    if (rtp_md_create_task(&g_task, ioMain, static_cast<int32_t>(SMEM_IO_PRIORITY), kStackBytes) !=
        RTP_MD_OK) {
        g_task = nullptr;
        {
            std::lock_guard<std::mutex> lock(g_phase_mutex);
            g_phase = kPhaseEnded;
        }
        g_state.store(0);
        return -1;
    }
    // Without a result there is no wait, and no host format is set here.
    if (result == nullptr) {
        return 0;
    }
    for (int round = 0; round < kRateWaitRounds; ++round) {
        // Sleeps before the first look, so a start with a result takes at least 50 ms even when a
        // block is already there.
        sleepNs(kRateWaitStepNs);
        result->rate = g_initial_rate.load();
        if (result->rate != 0) {
            const RTP_AUD_FMT host{result->rate, 2, 16};
            g_port.set_host_format(ctx, &host);
            return 0;
        }
    }
    result->rate = kForcedRate;
    // Makes the next valid block adopt the 44100 reported here: if it comes at 48000, the session
    // rate is still 44100 and only the device formats take 48000.
    g_force_rate.store(1);
    const RTP_AUD_FMT host{kForcedRate, 2, 16};
    g_port.set_host_format(ctx, &host);
    return 0;
}

int32_t smem_io_stop(void) {
    int32_t expected = 1;
    // The state changes before the post; the other way round, the thread could use up the post,
    // still read 1 and sleep again while the join waits. When the thread has already ended by
    // itself the exchange fails and only the join is left.
    if (g_state.compare_exchange_strong(expected, 2)) {
        std::unique_lock<std::mutex> lock(g_phase_mutex);
        // While the block is still being opened this lasts as long as smem_Create does.
        g_phase_changed.wait(lock, [] { return g_phase != kPhaseOpening; });
        if (g_phase == kPhaseOpened) {
            smem_Notify(&g_obj);
        }
    }
    // The phase lock is released by now; the thread needs it to close the block, so joining with
    // it held would deadlock.
    joinTask();
    return 0;
}

int32_t smem_io_state(void) {
    return g_state.load();
}

uint32_t smem_io_getintval(void) {
    return g_interval.load(std::memory_order_relaxed);
}

uint32_t smem_io_GetRenderDelay(void) {
    return g_output_delay.load(std::memory_order_relaxed);
}

uint32_t smem_io_GetCaptureDelay(void) {
    return g_input_delay.load(std::memory_order_relaxed);
}

uint32_t smem_io_GetInternalDelay(void) {
    return 0;
}

uint32_t smem_io_GetInterval(void) {
    return g_interval.load(std::memory_order_relaxed);
}

uint64_t smem_io_CycleCount(void) {
    return g_cycles.load(std::memory_order_relaxed);
}

uint64_t smem_io_WakeCount(void) {
    return g_wakes.load(std::memory_order_acquire);
}

uint32_t smem_io_SessionRate(void) {
    return g_initial_rate.load(std::memory_order_relaxed);
}

int smem_io_NotifyFd(void) {
    return notifyFd();
}

uint32_t smem_io_TakeVstWarnings(void) {
    const int fd = notifyFd();
    if (fd >= 0) {
        uint64_t value = 0;
        (void)!read(fd, &value, sizeof(value));
    }
    return g_warnings.exchange(0, std::memory_order_relaxed);
}
