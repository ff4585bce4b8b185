#pragma once

// smem_io: the one thread that runs the audio cycles of a session, fed through the bridge block. It waits
// on the block's semaphore; per post it hands slot 0 to the device engine as capture data, lets the engine
// render the main, monitor, record and per-peer outputs straight into slots 1 to 13, passes the record
// output to the recorder, copies the header's latencies for the delay readers and adds one to the
// header's cycle counter. The other side of the block (a plug-in, or the application's own bridge unit
// in internal mode) fills slot 0 and the header, posts, and watches the counter.
//
// One instance per process. smem_io_start/stop run on the driver's (main) thread; the cycle runs on the
// I/O thread at first-in-first-out priority 47 (kept at the normal policy where that is refused).
//
// Cycle rules: a header rate of 0 or outside 8000..384000 Hz, or a byte count of 0 or above 65536, skips
// the cycle (no engine call, the counter stays). The engine takes at most 32768 bytes (2048 frames) at a
// time: a larger block is captured and rendered in pieces of 2048 frames, each with its own record write,
// and the counter moves once for the whole block.
// The session rate reported to the starter is derived from the first valid block: 44100 and 48000 as
// they are, other multiples of 12000 -> 48000, the rest -> 44100; the device formats always take the
// block's real rate and are set again only when it changes. A duplicate-instance flag in the header is
// cleared and raises one warning request (SMEM_IO_VSTWARN_URL) for the main thread, never a process.
// A semaphore wait that fails for a reason other than a signal ends the thread (state 0).

#include <rtp_ses.h>
#include <rtp_ses_dev.h>

#include <cstdint>

/** What smem_io_start reports: the session rate in Hz. */
struct SMEM_IO_STARTRESULT {
    uint32_t rate;
};

inline constexpr uint32_t SMEM_IO_PRIORITY = 47;
inline constexpr uint32_t SMEM_IO_MAX_CYCLE_BYTES = 32768;
inline constexpr uint32_t SMEM_IO_MIN_RATE = 8000;
inline constexpr uint32_t SMEM_IO_MAX_RATE = 384000;
inline constexpr const char* SMEM_IO_VSTWARN_URL = "veltrano2:vstwarn";

/**
 * The engine calls of the cycle. The default port calls the session engine's device functions
 * (rtp_ses_dev_SetCaptureFormat, ..., rtp_ses_dev_RenderCallback, rtpSesWriteRec, host format, delay
 * readers, prepare-start, period) on the context given to smem_io_start. All but set_host_format,
 * set_delay_funcs, prepare_start and set_period run on the I/O thread. set_period may be null (an
 * engine with nothing to size).
 */
struct SMEM_IO_ENGINE_PORT {
    uint32_t (*prepare_start)(RTP_SES_CTX* ctx);
    uint32_t (*set_delay_funcs)(RTP_SES_CTX* ctx, const RTP_SES_DEV_DELAYFUNCS* funcs);
    uint32_t (*set_host_format)(RTP_SES_CTX* ctx, const RTP_AUD_FMT* fmt);
    uint32_t (*set_capture_format)(RTP_SES_CTX* ctx, const RTP_SES_DEV_AUDIO_FORMAT& fmt);
    uint32_t (*set_render_format)(RTP_SES_CTX* ctx, const RTP_SES_DEV_AUDIO_FORMAT& fmt);
    uint32_t (*set_record_format)(RTP_SES_CTX* ctx, const RTP_AUD_FMT* fmt);
    uint32_t (*capture)(RTP_SES_CTX* ctx, const unsigned char* pcm, uint32_t frames);
    uint32_t (*render)(RTP_SES_CTX* ctx, RTP_SES_DEV_RENDER_BUF* buf);
    int (*write_record)(const void* pcm, uint32_t bytes);
    uint32_t (*set_period)(RTP_SES_CTX* ctx, uint32_t frames);
};

/** The port that calls the session engine. */
SMEM_IO_ENGINE_PORT smem_io_DefaultEnginePort(void);

/** Replaces the engine calls (tests drive the cycle without an engine); null restores the default.
 *  Only while the module is stopped. @return 0, or -1 while running or for a port with a null call. */
int32_t smem_io_SetEnginePort(const SMEM_IO_ENGINE_PORT* port);

/** Sets the last cycle's values to their start values; returns 0. Driver's thread. */
int32_t smem_io_init(void);
/** Does nothing; returns 0. */
int32_t smem_io_deinit(void);

/**
 * Starts the I/O thread on the internal-mode (`internal`) or VST-mode names of smem_BridgeNames. Before
 * that it prepares the engine and registers the four delay readers; in VST mode it also names the
 * largest cycle (2048 frames) as the engine's period, since the plug-in's host picks its block size
 * and may change it at any time (internal mode's driver names its own). With a non-null `result` it then
 * waits (up to about 2 s, in 50 ms steps) for the first valid block and writes the session rate into it
 * and as the engine's host format (2 channels, 16 bits); without a block in time it reports 44100 and
 * the first block later takes 44100 as the session rate. Driver's thread; blocks up to about 2 s.
 * @return 0; -1 while running (nothing changes, the stored context stays) or when the thread cannot
 *         be made (the module stays stopped). A block that cannot be opened ends the thread at once;
 *         the call still returns 0 after its wait.
 */
int32_t smem_io_start(RTP_SES_CTX* ctx, SMEM_IO_STARTRESULT* result, bool internal);

/** Asks the thread to stop, posts once so a waiting thread wakes, and joins it. The thread zeroes the
 *  fourteen slots (the header keeps its values) and closes the block without removing its names.
 *  Driver's thread; blocks for at most about one cycle. Returns 0. */
int32_t smem_io_stop(void);

/** 0 stopped, 1 running, 2 stop requested. Any thread. */
int32_t smem_io_state(void);

/** The last cycle's length in whole ms (10 before the first cycle after a start). Any thread. */
uint32_t smem_io_getintval(void);

/** Delay readers in the engine's order: render (header output latency), capture (header input
 *  latency), internal (0), interval. 10 ms each before the first cycle after a start. Any thread. */
uint32_t smem_io_GetRenderDelay(void);
uint32_t smem_io_GetCaptureDelay(void);
uint32_t smem_io_GetInternalDelay(void);
uint32_t smem_io_GetInterval(void);

/** Cycles the I/O thread has finished since the last start (the counter's increments). Any thread. */
uint64_t smem_io_CycleCount(void);
/** Posts the I/O thread has taken and handled (a cycle run or skipped) since the last start. */
uint64_t smem_io_WakeCount(void);
/** The session rate derived from the first valid block since the last start; 0 before it. */
uint32_t smem_io_SessionRate(void);

/** A descriptor that becomes readable when a warning request is pending (for the main loop's poll);
 *  -1 when none could be made. Stays open for the process's life. Any thread. */
int smem_io_NotifyFd(void);

/** Takes the pending warning requests (each means: show SMEM_IO_VSTWARN_URL's warning once) and
 *  returns their number. Main thread. Never blocks. */
uint32_t smem_io_TakeVstWarnings(void);
