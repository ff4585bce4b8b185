#pragma once

// Audio device object of one session-engine instance: what the engine and the driver set (delay
// readers, host format, eleven per-peer hand-over slots, volumes, pans, limiter switches, input mode,
// alarm sounds, the backing-track player) and what the audio cycle reports back (peak meters, per-peer
// delay logs). The mixer graph lives in a workspace owned by the object; every workspace has its own
// mixer manager, so two instances in one process mix independently.
//
// Threads: the caller's thread (rtp_ses_dev_init, set-up), the engine thread (peer preparation, driver
// start preparation, delay logs, effect parameters, meters, release) and the driver's I/O thread (the
// two callbacks and the format setters, once per cycle). Lock order: session lock, then node locks.
// The audio engine answers 0 for success and -1 for rejected input.

#include <rtp_md.h>
#include <rtp_ses_types.h>  // RTP_AUD_FMT

#include <vt_audio_converter_plan.h>
#include <vt_audio_storage_plan.h>

#include <atomic>
#include <cstdint>

inline constexpr uint32_t RTP_SES_DEV_PEER_NUM = 11;  // 0..9 room members, 10 the linked room's peer
inline constexpr uint32_t RTP_SES_DEV_LINKED_PEER = 10;
inline constexpr uint32_t RTP_SES_DEV_ALARM_NUM = 6;
inline constexpr uint32_t RTP_SES_DEV_MAX_FRAMES = 8191;
inline constexpr uint32_t RTP_SES_DEV_DELAY_LOG_SIZE = 5000;
inline constexpr uint32_t RTP_SES_DEV_FADE_MS = 4000;
// Level bytes select entries of the level table (i * i / 16129): 127 is unity, and the faders' top,
// 216, plays 46656 / 16129 (about +9.2 dB) above it.
inline constexpr uint8_t RTP_SES_DEV_LEVEL_UNITY = 127;
inline constexpr uint8_t RTP_SES_DEV_LEVEL_MAX = 216;
inline constexpr uint8_t RTP_SES_DEV_PAN_CENTRE = 127;

/** Sample type of device PCM; the same numbering as the audio framework's integer types. */
enum RTP_SES_DEV_PCM_TYPE : uint32_t {
    RTP_SES_DEV_PCM_INT16 = 0,
    RTP_SES_DEV_PCM_INT24 = 1,  // packed in 3 bytes
    RTP_SES_DEV_PCM_INT32 = 2,
    RTP_SES_DEV_PCM_FLOAT32 = 3,
    RTP_SES_DEV_PCM_FLOAT64 = 4,
};

/** A device buffer's format: rate in Hz, interleaved channels, sample type. */
struct RTP_SES_DEV_AUDIO_FORMAT {
    uint32_t rate;
    uint8_t channels;
    RTP_SES_DEV_PCM_TYPE type;
};

/** Driver delay readers; the engine replaces a null entry by a reader of 0. */
struct RTP_SES_DEV_DELAYFUNCS {
    uint32_t (*get_render_delay)(void);
    uint32_t (*get_capture_delay)(void);
    uint32_t (*get_internal_delay)(void);
    uint32_t (*get_interval)(void);  // the driver's cycle period in ms
};

/**
 * What one render call fills. A null pointer means that output is not wanted. `frames` is the block
 * of every output but the record one; the call writes the frames it put into `record` in
 * `record_frames` (left as it was when `record` is null).
 */
struct RTP_SES_DEV_RENDER_BUF {
    unsigned char* main;     // render format
    unsigned char* record;   // record format
    unsigned char* monitor;  // render format
    unsigned char* peer[RTP_SES_DEV_PEER_NUM];
    uint32_t frames;  // 1..8191
    uint32_t record_frames;
};

/** Hand-over callback of a peer slot: (device id, cb_arg, PCM bytes, byte count). */
typedef int (*RTP_SES_DEV_PEER_CB)(int device, void* arg, unsigned char* pcm, unsigned int bytes);

/** Doubles reader of a peer slot: (cb_arg, `count` interleaved frames of `channels`, full scale 1.0). */
typedef int (*RTP_SES_DEV_PEER_DOUBLES_CB)(void* arg, double* frames, unsigned int channels,
                                           unsigned int count);

/** Datagram reader of a peer slot, run before the slot renders: (cb_arg). */
typedef void (*RTP_SES_DEV_PEER_RECEIVE_CB)(void* arg);

/** Idle callbacks of a slot: rendering writes zeros over the whole count, capture takes nothing. A slot
 *  whose callback is one of these (or null) is idle in that direction. Any thread. Return 0. */
int rtp_ses_dev_idle_render(int device, void* arg, unsigned char* pcm, unsigned int bytes);
int rtp_ses_dev_idle_capture(int device, void* arg, unsigned char* pcm, unsigned int bytes);

/** One hand-over slot per remote peer. */
struct RTP_SES_DEV_PEER {
    RTP_SES_DEV_PEER_CB render_cb;  // fills the buffer with the peer's received PCM, in recv_fmt
    // Null, or reads the same as render_cb in doubles, which the mixer takes without a conversion.
    RTP_SES_DEV_PEER_DOUBLES_CB render_doubles_cb;
    RTP_SES_DEV_PEER_CB capture_cb;  // takes the PCM to send to the peer, in send_fmt
    // Null, or reads what the peer sent since the last cycle, so the session's thread need not wake
    // for each datagram.
    RTP_SES_DEV_PEER_RECEIVE_CB receive_cb;
    RTP_AUD_FMT recv_fmt;
    RTP_AUD_FMT send_fmt;
    void* cb_arg;         // the peer's audio session, handed to both callbacks
    double fade_gain;     // gain on the received audio; raised from 0 to 1 over RTP_SES_DEV_FADE_MS
    uint32_t fade_start;  // rtp_md_get_tick() when the peer's session opened
};

/** Reads a peer session's largest recent receive delay offset in samples (its current offset when the
 *  largest is 0) and clears the largest. Audio I/O thread, must not block. */
typedef int32_t (*RTP_SES_DEV_PEER_DELAY_FUNC)(void* cb_arg);

/** Level meter: per channel the lowest and highest sample seen, scaled by 32767. */
struct RTP_SES_DEV_PEAK {
    int16_t min[2];
    int16_t max[2];
};
inline constexpr int16_t RTP_SES_DEV_PEAK_MIN_NEUTRAL = 32767;
inline constexpr int16_t RTP_SES_DEV_PEAK_MAX_NEUTRAL = -32768;

/** One alarm sound: owned 16-bit stereo PCM of the host format; `pos` null while it is not playing. */
struct RTP_SES_DEV_ALARM {
    unsigned char* data;
    unsigned char* pos;
    unsigned char* end;
    uint8_t volume;  // a level byte; the cycle plays at most RTP_SES_DEV_LEVEL_MAX
};

/**
 * The backing-track player as the audio cycle sees it: its stream format and its readers. The readers
 * run on the audio I/O thread and must not block. getpcmdata returns 0 (full block), -5 (short block,
 * rest silent), -3 (end of file) or another negative code; calcfreesize returns 0 on success.
 */
struct RTP_SES_DEV_PLAYER {
    void* obj;
    uint32_t rate;
    uint8_t channels;
    uint8_t bits;
    int (*getpcmdata)(void* obj, unsigned char* buffer, unsigned int bytes);
    int (*getdelayeddata)(void* obj, uint32_t peer, unsigned char* buffer, unsigned int bytes);
    int (*calcfreesize)(void* obj, uint32_t* free_bytes);
};

struct RTP_SES_DEV_WORKSPACE;
struct RTP_SES_DEV_OBJ;

/** Asks the engine thread to refill the player; only posts a message. Audio I/O thread. */
typedef void (*RTP_SES_DEV_REFILL_FUNC)(RTP_SES_DEV_OBJ* dev);

/** `RTP_SES_VOL_TYPE`: which volume byte and meter an operation addresses. */
enum RTP_SES_DEV_VOL_TYPE : uint32_t {
    RTP_SES_DEV_VOL_CAPTURE = 0,
    RTP_SES_DEV_VOL_MEMBER = 1,
    RTP_SES_DEV_VOL_PLAYER = 2,
    RTP_SES_DEV_VOL_MONITOR = 3,
    RTP_SES_DEV_VOL_MASTER = 4,
    RTP_SES_DEV_VOL_REVERB = 5,  // no meter
};

/** The audio device state of one engine instance; embedded in the instance's session object. */
struct RTP_SES_DEV_OBJ {
    RTP_SES_DEV_DELAYFUNCS delay_funcs;
    RTP_AUD_FMT host_fmt;
    uint32_t dev_id_base;  // instance * 256; the device id of slot k is dev_id_base + k
    RTP_MD_LOCK lock;      // the session lock
    RTP_SES_DEV_PEER peer[RTP_SES_DEV_PEER_NUM];
    RTP_SES_DEV_WORKSPACE* workspace;  // owned
    uint8_t input_monitor;
    uint8_t input_delay_on;
    uint8_t input_mono;
    uint32_t input_delay;  // ms
    // The longest period the driver said it runs, in device frames (0: none said); see set_period.
    uint32_t planned_period;
    uint8_t vol_capture;
    uint8_t vol_player;
    uint8_t vol_monitor;
    uint8_t vol_master;
    uint8_t vol_member[RTP_SES_DEV_PEER_NUM];
    uint8_t reverb_amount;
    uint8_t bypass_render_limiter;
    uint8_t bypass_capture_limiter;
    uint8_t pan_own;
    uint8_t pan_member[RTP_SES_DEV_PEER_NUM];
    RTP_SES_DEV_PEAK peak_capture;
    RTP_SES_DEV_PEAK peak_player;
    RTP_SES_DEV_PEAK peak_monitor;
    int16_t peak_member_min[RTP_SES_DEV_PEER_NUM][2];
    int16_t peak_member_max[RTP_SES_DEV_PEER_NUM][2];
    RTP_SES_DEV_PEAK peak_master;
    RTP_SES_DEV_PLAYER* audfile;  // not owned; null while no backing track plays
    RTP_SES_DEV_ALARM alarm[RTP_SES_DEV_ALARM_NUM];
    const std::atomic<uint8_t>* send_mute;  // not owned; while it is 1 every peer receives silence
    // Seams towards the session engine; null: no delay offsets logged as 0, no refill requests.
    RTP_SES_DEV_PEER_DELAY_FUNC read_peer_delay;
    RTP_SES_DEV_REFILL_FUNC notify_refill;
};

/** Builds the process-wide level and pan tables once; later calls do nothing. Any thread. Returns 0. */
int rtp_ses_dev_init(void);

/**
 * Instance set-up: clears the object, sets the defaults (host format 44100 Hz stereo 16-bit, volumes
 * and pans 127, input_mono 1, neutral meters, idle slots with fade_gain 1), creates the session lock
 * and attaches the workspace. `instance` 0 or 1; `send_mute` may be null. Caller's thread.
 * The object must be cleared (zero) or released before.
 * @return 0, or -1 for a null object, an instance above 1, an object still holding a lock or workspace,
 *         or when the lock or workspace cannot be made (the object is then left without either).
 */
int rtp_ses_dev_setup(RTP_SES_DEV_OBJ* dev, uint32_t instance, const std::atomic<uint8_t>* send_mute);
/** Instance release: detaches the workspace and deletes the lock. Safe after a failed set-up. */
void rtp_ses_dev_release(RTP_SES_DEV_OBJ* dev);

/** Creates the workspace and its mixer graph under the session lock. Returns 0, or -1 without a
 *  lock or when memory cannot be obtained. Nothing changes when a workspace exists already. */
int rtp_ses_dev_attach_workspace(RTP_SES_DEV_OBJ* dev);
/** Destroys the workspace with its own mixer manager under the session lock; nothing without one.
 *  Engine thread. Returns 0. */
int rtp_ses_dev_detach_workspace(RTP_SES_DEV_OBJ* dev);

/** Prepares slot `slot` (0..10) after its formats and fade were stored: empties the connectors and the
 *  slot's nodes, gives them the slot's rates, silences its receive volume, clears its delay log.
 *  Engine thread, takes the session lock. Returns 0, or -1 for a bad slot or no workspace. */
int rtp_ses_dev_prepare_session(RTP_SES_DEV_OBJ* dev, uint32_t slot);
/** Empties the three connectors and selects mode 0. Engine thread, session lock. 0, or -1. */
int rtp_ses_dev_prepare_start(RTP_SES_DEV_OBJ* dev);
/** Selects the processing mode: 0 direct, 1 queue (a worker thread processes), 2 RTP-direct (render
 *  drives both sides). Engine thread; takes the session lock itself, so the caller must not hold it.
 *  0, or -1 for another mode or no workspace. */
int rtp_ses_dev_set_mode(RTP_SES_DEV_OBJ* dev, int32_t mode);

/**
 * Moves up to bytes / 4 logged delay offsets (ms) of slot `slot` into `out`, oldest first. Engine
 * thread, session lock, copies at most 5000 values. @return the number of values copied; 0 for a slot
 * of 11 or more, a null destination, no workspace or a destination of less than one value.
 */
uint32_t rtp_ses_dev_get_delay_log(RTP_SES_DEV_OBJ* dev, uint32_t slot, int32_t* out, uint32_t bytes);

/**
 * One captured block (`frames` interleaved frames in the capture format; owned by the caller for the
 * call). Driver I/O thread, once per cycle before the render call; holds the session lock.
 * @return 0; -1 (nothing changed) for a null object or buffer, no workspace, or frames 0 or above 8191.
 */
int rtp_ses_dev_capture_callback(RTP_SES_DEV_OBJ* dev, const unsigned char* pcm, uint32_t frames);
/**
 * Fills the render buffer's outputs. Driver I/O thread, once per cycle; holds the session lock.
 * @return 0; -1 (nothing changed) for a null object or buffer, no workspace, or frames 0 or above 8191.
 */
int rtp_ses_dev_render_callback(RTP_SES_DEV_OBJ* dev, RTP_SES_DEV_RENDER_BUF* buf);

/** Format setters: driver I/O thread, before the first callbacks and whenever the device rate changes;
 *  each takes the session lock. They check nothing; an unusable type converts to nothing. */
void rtp_ses_dev_set_capture_format(RTP_SES_DEV_OBJ* dev, const RTP_SES_DEV_AUDIO_FORMAT& fmt);
void rtp_ses_dev_set_render_format(RTP_SES_DEV_OBJ* dev, const RTP_SES_DEV_AUDIO_FORMAT& fmt);
void rtp_ses_dev_set_record_format(RTP_SES_DEV_OBJ* dev, const RTP_AUD_FMT* fmt);
/** The longest period the driver runs, in device frames: the blocks are sized for it (and never for
 *  less than 512), so a longer period allocates nothing on its first cycles either. Driver threads,
 *  before the first callbacks and when the period changes; takes the session lock. Frames 0 or above
 *  8191 (more than a callback takes) change nothing. */
void rtp_ses_dev_set_period(RTP_SES_DEV_OBJ* dev, uint32_t frames);

/** Gives every node the formats the object holds now (device, record, host, backing track `audfile`,
 *  peers), building rate converters where rates differ, and sizes the graph's blocks and queues for
 *  them, so the cycles after a change allocate nothing. The setters above and slot preparation call
 *  it; whoever changes the host format or the backing track calls it in the same locked section.
 *  The changing thread; caller holds the session lock. Nothing without a workspace. */
void rtp_ses_dev_apply_formats(RTP_SES_DEV_OBJ* dev);
/** What a change about to be made under the session lock will give the object; null: as it holds now. */
struct RTP_SES_DEV_COMING_FORMATS {
    const RTP_SES_DEV_PLAYER* player;  // a new backing track
    const RTP_AUD_FMT* host;           // a new host format
};
/**
 * What a change about to be made under the session lock would otherwise make while the audio cycle
 * waits for that lock: the block storage rtp_ses_dev_apply_formats grows the graph by and the rate
 * converters it builds. The caller's locked section applies the change inside `adopt`, so the blocks
 * and nodes take what was made; what they give up is freed with the plan, after the lock.
 */
struct RTP_SES_DEV_CHANGE_PLAN {
    VTAudio::VTAudioStoragePlan storage;
    VTAudio::VTAudioConverterPlan converters;

    template <typename Fn>
    void adopt(Fn&& change) {
        storage.adopt([this, &change] { converters.adopt(change); });
    }
};
/** Makes `plan` for `coming`. Takes the session lock itself for a look at the graph (a dry run of the
 *  block sizing and the converters the formats ask for); the changing thread, holding no lock. */
void rtp_ses_dev_plan_change(RTP_SES_DEV_OBJ* dev, RTP_SES_DEV_CHANGE_PLAN& plan,
                             const RTP_SES_DEV_COMING_FORMATS& coming);

/** `RTP_SES_EFFECT_TARGET`: 0 render-output limiter, 1 capture-input limiter. */
enum RTP_SES_DEV_EFFECT_TARGET : uint32_t {
    RTP_SES_DEV_EFFECT_RENDER_LIMITER = 0,
    RTP_SES_DEV_EFFECT_CAPTURE_LIMITER = 1,
};
/** Stores the first byte of `param` as that limiter's bypass byte and applies it under the limiter's
 *  lock. Engine thread. Ignores a null object or parameter and any other target. */
void rtp_ses_dev_update_effect_params(RTP_SES_DEV_OBJ* dev, uint32_t target, const void* param);

/**
 * Takes one meter and puts the neutral value back, under the session lock so no cycle's update is
 * lost between the read and the reset. `type` selects the meter (member: `slot` 0..10). Engine thread.
 * @return 0 (*out written), or -1 for a null argument, a bad slot or the reverb type.
 */
int rtp_ses_dev_take_peak(RTP_SES_DEV_OBJ* dev, RTP_SES_DEV_VOL_TYPE type, uint32_t slot,
                          RTP_SES_DEV_PEAK* out);

/** Size functions; table lookups, any thread. 0 for a type above 4. */
uint32_t rtp_ses_dev_GetSampleSizeByte(RTP_SES_DEV_PCM_TYPE type);
uint32_t rtp_ses_dev_GetSampleSizeBit(RTP_SES_DEV_PCM_TYPE type);
uint32_t rtp_ses_dev_GetFrameSizeByte(const RTP_SES_DEV_AUDIO_FORMAT& fmt);
uint32_t rtp_ses_dev_GetFrameSizeBit(const RTP_SES_DEV_AUDIO_FORMAT& fmt);

/** Outputs of other modes that need no work in this system; they do nothing. */
void rtp_ses_dev_util_mix_render_buf(RTP_SES_DEV_RENDER_BUF* buf);
void rtp_ses_dev_util_mix_monitor(RTP_SES_DEV_RENDER_BUF* buf);
void rtp_ses_dev_SendForRoomcon(RTP_SES_DEV_RENDER_BUF* buf);
