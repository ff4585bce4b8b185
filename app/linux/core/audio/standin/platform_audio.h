#pragma once

// platform_audio: a stand-in for the audio driver's I/O thread, for running engine instances without
// sound hardware. One thread serves up to two streams (one per engine instance). Before the first cycle
// it gives each stream's engine the capture, render and record formats; then, once per cycle of
// `frames` frames at `rate_hz`, paced by the monotonic clock against absolute deadlines, it hands each
// engine one captured block (from the stream's source), takes its render output (main and record) and
// passes the record block to the recorder hand-over.
//
// Capture and main render use 2 channels of 64-bit float, as the shared-memory bridge does; the record
// output is 16-bit stereo at the same rate. The thread asks for first-in-first-out priority 47 and runs
// on without it where that is refused. A cycle late by two periods or more moves the schedule to now
// (counted as a resync) rather than running a burst of cycles.

#include <rtp_ses_dev.h>

#include <cstdint>

inline constexpr uint32_t PLATFORM_AUDIO_MAX_STREAMS = 2;
inline constexpr uint32_t PLATFORM_AUDIO_CHANNELS = 2;
/** Largest cycle: the record hand-over carries at most 8192 bytes of 16-bit stereo. */
inline constexpr uint32_t PLATFORM_AUDIO_MAX_FRAMES = 2048;

/** Result codes of the platform_audio_ functions. */
enum PLATFORM_AUDIO_RESULT : uint32_t {
    PLATFORM_AUDIO_OK = 0,
    PLATFORM_AUDIO_ERR_BADPARAM = 0xFAB00001,
    PLATFORM_AUDIO_ERR_NORESOURCE = 0xFAB00002,  // memory or thread could not be had
    PLATFORM_AUDIO_ERR_FILE = 0xFAB00003,        // a file could not be read or written
    PLATFORM_AUDIO_ERR_FORMAT = 0xFAB00004,      // a file's format does not fit the stream
};
/** Name of a result code ("PLATFORM_AUDIO_OK", ...); "unknown" for other values. Any thread. */
const char* platform_audio_ErrorName(uint32_t result);

/**
 * The engine calls one stream's driver uses; each is called on the driver thread only. `engine` is
 * handed back unchanged. A non-zero result from capture or render is counted, not acted upon.
 * `hand_over_record` (may be null: no recording hand-over) receives the record block of each cycle.
 */
struct PLATFORM_AUDIO_ENGINE_PORT {
    void* engine;
    uint32_t (*set_capture_format)(void* engine, const RTP_SES_DEV_AUDIO_FORMAT& fmt);
    uint32_t (*set_render_format)(void* engine, const RTP_SES_DEV_AUDIO_FORMAT& fmt);
    uint32_t (*set_record_format)(void* engine, const RTP_AUD_FMT* fmt);
    uint32_t (*capture)(void* engine, const unsigned char* pcm, uint32_t frames);
    uint32_t (*render)(void* engine, RTP_SES_DEV_RENDER_BUF* buf);
    int (*hand_over_record)(const void* pcm, uint32_t bytes);
    // The driver's period in frames, told before the formats so the engine sizes its graph for it; may
    // be null.
    uint32_t (*set_period)(void* engine, uint32_t frames);
};

/** Where a stream's captured audio comes from. read() runs on the driver thread, once per cycle, and
 *  must not block: it writes `frames` interleaved stereo frames in -1..1. */
class IPlatformAudioSource {
public:
    virtual ~IPlatformAudioSource() = default;
    virtual void read(double* interleaved, uint32_t frames) = 0;
};

/** Where a stream's main output goes. write() runs on the driver thread and must not block; the data
 *  lives for the call only. */
class IPlatformAudioSink {
public:
    virtual ~IPlatformAudioSink() = default;
    virtual void write(const double* interleaved, uint32_t frames) = 0;
};

/** One stream: the engine it feeds, its source (null: silence) and its sink (null: discarded). Source
 *  and sink are not owned and must outlive the driver. */
struct PLATFORM_AUDIO_STREAM {
    PLATFORM_AUDIO_ENGINE_PORT port;
    IPlatformAudioSource* source;
    IPlatformAudioSink* sink;
};

/** Driver parameters; fill with platform_audio_ParamDefault(). */
struct PLATFORM_AUDIO_PRM {
    uint32_t rate_hz;  // 44100 or 48000
    uint32_t frames;   // per cycle, 1..PLATFORM_AUDIO_MAX_FRAMES
    uint32_t stream_count;
    PLATFORM_AUDIO_STREAM streams[PLATFORM_AUDIO_MAX_STREAMS];
};
/** 48000 Hz, 128 frames, no streams. */
PLATFORM_AUDIO_PRM platform_audio_ParamDefault(void);

/** What the driver thread has done so far. */
struct PLATFORM_AUDIO_STATS {
    uint64_t cycles;           // cycles run (each serves every stream once)
    uint64_t late_cycles;      // cycles that started after their deadline had passed by a whole period
    uint64_t resyncs;          // times the schedule was moved to now after falling far behind
    uint64_t engine_failures;  // non-zero results of the capture or render calls
    uint64_t max_lateness_us;  // the largest start delay of a cycle behind its deadline
};

struct PLATFORM_AUDIO_DRIVER;

/**
 * Checks the parameters and starts the driver thread. Any thread. Returns PLATFORM_AUDIO_OK with
 * *out set; PLATFORM_AUDIO_ERR_BADPARAM (null out, a rate other than 44100/48000, frames out of range,
 * no stream or more than PLATFORM_AUDIO_MAX_STREAMS, a port without one of its five calls);
 * PLATFORM_AUDIO_ERR_NORESOURCE (memory or thread). On failure no engine call is made.
 */
uint32_t platform_audio_Start(const PLATFORM_AUDIO_PRM& prm, PLATFORM_AUDIO_DRIVER** out);

/** Stops the thread after its current cycle, joins it and frees the driver; null does nothing. Blocks
 *  for at most about one cycle. Any thread but the driver's. */
void platform_audio_Stop(PLATFORM_AUDIO_DRIVER* driver);

/** Copies the counters (read while the thread runs). Returns PLATFORM_AUDIO_OK or
 *  PLATFORM_AUDIO_ERR_BADPARAM for a null argument. */
uint32_t platform_audio_GetStats(const PLATFORM_AUDIO_DRIVER* driver, PLATFORM_AUDIO_STATS* out);

/**
 * Delay readers of the running driver, in the shape of the engine's RTP_SES_DEV_DELAYFUNCS (no
 * arguments): render and capture delay (one cycle each, in ms), internal delay (0) and the cycle
 * period in ms, (rate / 2 + frames * 1000) / rate, published after each cycle; all 0 before the first
 * cycle and after the driver stopped. Any thread.
 */
uint32_t platform_audio_GetRenderDelay(void);
uint32_t platform_audio_GetCaptureDelay(void);
uint32_t platform_audio_GetInternalDelay(void);
uint32_t platform_audio_GetInterval(void);
/** The four readers as the engine takes them. */
RTP_SES_DEV_DELAYFUNCS platform_audio_DelayFuncs(void);
