#pragma once
/*
 * Media and device operations of the engine: volumes, pans and meters, the backing track, the session
 * recorder, the six alarm sounds, the limiter switches, the driver's set-up, per-member stream figures,
 * and the direct calls through which the audio driver feeds the device object.
 *
 * Marshalled operations (everything but the rtp_ses_dev_ direct calls below) are carried to the engine
 * thread and block their caller; besides the codes listed, each returns the common codes of the session
 * operations (rtp_ses_session.h). Buffers passed in are read or written during the call only.
 */

#include "rtp_ses_member_id.h"
#include "rtp_ses_types.h"

#include <rtp_ses_dev.h>

#include <cstdint>

struct RTP_SES_CTX;

/** Which volume and meter an operation addresses (values of the device object's table). */
typedef RTP_SES_DEV_VOL_TYPE RTP_SES_VOL_TYPE;

/** Which pan an operation addresses. Pan bytes run from 0 (left) over 127 (centre) to 255. */
enum RTP_SES_PAN_TYPE : uint32_t {
    RTP_SES_PAN_MEMBER = 0, /* the member's slot */
    RTP_SES_PAN_OWN = 1,    /* the own monitor path */
};

/** A fade request; `duration_ms` must be non-zero for fade in and fade out. */
struct RTP_SES_FADEINFO {
    uint32_t target;      /* 0 to 2 */
    uint32_t kind;        /* 0 none, 1 fade in, 2 fade out, 3 held silent */
    uint32_t duration_ms; /* ms */
    uint32_t spare;
    uint32_t param[4];
};

/** Status of the backing track. */
struct RTP_SES_AUDFILEINFO {
    uint8_t open;
    uint8_t at_end; /* the player reached the end of its data */
    int64_t length; /* as the player's codec reports it */
    int64_t position;
};

/** 1 creates or truncates the recording file; any other value refuses an existing file. */
typedef uint32_t RTP_SES_OPEN_MODE;
inline constexpr RTP_SES_OPEN_MODE RTP_SES_OPEN_MODE_TRUNCATE = 1;

/** Which limiter an effect parameter addresses (0 main output, 1 own input). */
typedef RTP_SES_DEV_EFFECT_TARGET RTP_SES_EFFECT_TARGET;

/** A limiter parameter: a non-zero `bypass` switches the limiter off. */
struct RTP_SES_EFFECT_PARAM {
    uint8_t bypass;
};

/** Index of StopAlarmSound and SetAlarmSoundVolume that addresses all six sounds. */
inline constexpr uint32_t RTP_SES_ALARM_ALL = 0xFFFFFFFFu;

/* ---- Volumes, pans, meters ---- */

/**
 * Stores a volume byte. Types 0 to 4 take the faders' levels, 0 to 216 with 127 unity (216 plays about
 * 9.2 dB above it; a larger value: RTP_SES_ERR_BADPARAM, the stored level kept); type 1 is the slot of
 * `member` (not found: RTP_SES_ERR_NOT_RUNNING); type 5, the reverb send, takes any byte (the reverb uses
 * at most 127). Another type: RTP_SES_ERR_BADPARAM. Returns RTP_SES_OK otherwise.
 */
uint32_t rtp_ses_SetVol(RTP_SES_CTX* handle, RTP_SES_VOL_TYPE type, uint8_t value,
                        const rtp_ses::MemberID& member = rtp_ses::MemberID());

/** Stores a pan byte: type 0 the slot of `member` (not found: RTP_SES_ERR_NOT_RUNNING), type 1 the own
 *  monitor path; another type: RTP_SES_ERR_BADPARAM. Returns RTP_SES_OK otherwise. */
uint32_t rtp_ses_SetPanpot(RTP_SES_CTX* handle, RTP_SES_PAN_TYPE type, uint8_t value,
                           const rtp_ses::MemberID& member = rtp_ses::MemberID());

/**
 * Restricted. Reads and resets a meter (type 1: the slot of `member`). `*channels_out` = 1 when one channel
 * is wanted, else 2, written first; `levels` receives that many levels 0 to 32767 (0: no sample since the
 * previous read). Returns RTP_SES_OK; RTP_SES_ERR_BADPARAM (0 channels wanted, a null pointer, type 5 or
 * another type); RTP_SES_ERR_NOT_RUNNING (member not found).
 */
uint32_t rtp_ses_GetPeak(RTP_SES_CTX* handle, RTP_SES_VOL_TYPE type, uint16_t* levels,
                         uint32_t channels_wanted, uint32_t* channels_out,
                         const rtp_ses::MemberID& member = rtp_ses::MemberID());

/** Records a fade request in the target's fade slot. Returns RTP_SES_OK; RTP_SES_ERR_BADPARAM (null,
 *  target above 2, kind above 3, fade without duration); RTP_SES_ERR_STATE (the slot's state does not take
 *  the kind: a fade runs, a fade in without silence before it, a fade out of silence). */
uint32_t rtp_ses_StartFade(RTP_SES_CTX* handle, const RTP_SES_FADEINFO* fade);

/* ---- Backing track ---- */

/**
 * Opens the backing-track file `path` (zero-terminated, below 4096 bytes; copied) in the host format and
 * applies the stored repeat switch `repeat`. Returns RTP_SES_OK; RTP_SES_ERR_STATE (a file is open, or the
 * player says so); RTP_SES_ERR_BADPARAM (null or too long path, or the player's bad argument);
 * RTP_SES_ERR_NORESOURCE; RTP_SES_ERR_AUDFILE_OPEN (no codec takes the file); RTP_SES_ERR_NOT_RUNNING
 * (another failure of the player).
 */
uint32_t rtp_ses_OpenAudioFile(RTP_SES_CTX* handle, const char* path, uint8_t repeat);
/** Stops and closes the backing track. RTP_SES_OK, or RTP_SES_ERR_STATE when none is open. */
uint32_t rtp_ses_CloseAudioFile(RTP_SES_CTX* handle);
/** Fills the player's cache and starts playback at the next render cycle. RTP_SES_OK; RTP_SES_ERR_STATE
 *  (not open, or playing); RTP_SES_ERR_NOT_RUNNING (the cache could not be filled). */
uint32_t rtp_ses_StartAudioFile(RTP_SES_CTX* handle);
/** Stops playback (the file stays open at its position). RTP_SES_OK or RTP_SES_ERR_STATE (not playing). */
uint32_t rtp_ses_StopAudioFile(RTP_SES_CTX* handle);
/** Reopens the file from its start, playing again when it played. RTP_SES_OK; RTP_SES_ERR_STATE (not
 *  open); RTP_SES_ERR_NOT_RUNNING (reopening or restarting failed; a file that did not reopen is closed). */
uint32_t rtp_ses_ResetAudioFile(RTP_SES_CTX* handle);
/** Stores the repeat switch and applies it to an open file. Always RTP_SES_OK. */
uint32_t rtp_ses_RepeatAudioFile(RTP_SES_CTX* handle, uint8_t on);
/** Restricted. Status of the backing track (length and position 0 when not open or not reported).
 *  RTP_SES_OK or RTP_SES_ERR_BADPARAM (null). */
uint32_t rtp_ses_GetAudioFileInfo(RTP_SES_CTX* handle, RTP_SES_AUDFILEINFO* info);
/** Moves the backing track to `position` (the codec's unit), keeping it playing when it played.
 *  RTP_SES_OK; RTP_SES_ERR_STATE (not open, or the player says so); RTP_SES_ERR_BADPARAM (outside the
 *  file); RTP_SES_ERR_NORESOURCE; RTP_SES_ERR_AUDFILE_OPEN; RTP_SES_ERR_NOT_RUNNING (the codec cannot). */
uint32_t rtp_ses_SeekAudioFile(RTP_SES_CTX* handle, int64_t position);

/* ---- Recording (one recorder per process) ---- */

/** Opens the recording file `path` at the host rate; errors of the writer arrive through
 *  notify_recordingerror (RTP_SES_ERR_NORESOURCE: disk full; RTP_SES_ERR_NOT_RUNNING: another error).
 *  RTP_SES_OK or RTP_SES_ERR_NOT_RUNNING. */
uint32_t rtp_ses_OpenRecFile(RTP_SES_CTX* handle, const char* path, RTP_SES_OPEN_MODE mode);
/** Close, start and stop the recorder. RTP_SES_OK or RTP_SES_ERR_NOT_RUNNING. */
uint32_t rtp_ses_CloseRecFile(RTP_SES_CTX* handle);
uint32_t rtp_ses_StartRecFile(RTP_SES_CTX* handle);
uint32_t rtp_ses_StopRecFile(RTP_SES_CTX* handle);

/* ---- Alarm sounds (six slots, 0 to 5) ---- */

/**
 * Loads slot `index` with the PCM of the RIFF/WAVE image `data` (`size` bytes; copied): integer PCM with
 * the host format's channels and bits (16-bit stereo), 44100 or 48000 Hz, one "fmt " and one "data" chunk
 * in either order. The slot's old sound is freed and the new one is not playing. Null data with size 0
 * empties the slot. Returns RTP_SES_OK; RTP_SES_ERR_BADPARAM (index above 5, null data with a size);
 * RTP_SES_ERR_NOT_RUNNING (the image is refused); RTP_SES_ERR_NORESOURCE (no memory for the copy).
 */
uint32_t rtp_ses_SetAlarmSound(RTP_SES_CTX* handle, uint32_t index, const void* data, uint32_t size);
/** Level of slot `index` or of all (RTP_SES_ALARM_ALL): any byte is kept, 127 is unity and the sound plays
 *  at most at level 216. RTP_SES_OK or RTP_SES_ERR_BADPARAM (index). */
uint32_t rtp_ses_SetAlarmSoundVolume(RTP_SES_CTX* handle, uint32_t index, uint8_t volume);
/** Plays slot `index` from its start unless it plays already. RTP_SES_OK; RTP_SES_ERR_BADPARAM (index);
 *  RTP_SES_ERR_NOT_RUNNING (empty slot). */
uint32_t rtp_ses_PlayAlarmSound(RTP_SES_CTX* handle, uint32_t index);
/** Stops slot `index` or all (RTP_SES_ALARM_ALL). RTP_SES_OK or RTP_SES_ERR_BADPARAM. */
uint32_t rtp_ses_StopAlarmSound(RTP_SES_CTX* handle, uint32_t index);

/* ---- Effects and the driver's set-up (marshalled) ---- */

/** Switches a limiter. RTP_SES_OK or RTP_SES_ERR_BADPARAM (target above 1, null parameter). */
uint32_t rtp_ses_SetEffectParam(RTP_SES_CTX* handle, RTP_SES_EFFECT_TARGET target,
                                const RTP_SES_EFFECT_PARAM* param);
/** Stores the driver's four delay readers (copied; a null entry reads 0). RTP_SES_OK, or
 *  RTP_SES_ERR_NOT_RUNNING for a null table. */
uint32_t rtp_ses_dev_SetDelayFuncs(RTP_SES_CTX* handle, const RTP_SES_DEV_DELAYFUNCS* funcs);
/** Stores the host format: 44100 or 48000 Hz, 2 channels. RTP_SES_OK, or RTP_SES_ERR_NOT_RUNNING (null or
 *  another format). */
uint32_t rtp_ses_dev_SetHostFormat(RTP_SES_CTX* handle, const RTP_AUD_FMT* fmt);
/** Before the driver starts: clears the render-interval log, notes the start time and empties the
 *  device's connectors (direct mode). RTP_SES_OK, or RTP_SES_ERR_NOT_RUNNING. */
uint32_t rtp_ses_dev_PrepareStart(RTP_SES_CTX* handle);

/* ---- Per-member stream figures (marshalled) ---- */

/** Restricted. Loss percentages 0 to 100: `local` of the member's stream as we receive it, `remote` of our
 *  stream as the member reported it. RTP_SES_OK; RTP_SES_ERR_BADPARAM (empty client id, null out);
 *  RTP_SES_ERR_NOT_RUNNING (no slot, no RTCP record, no valid report from the member yet). */
uint32_t rtp_ses_GetLossRate(RTP_SES_CTX* handle, const rtp_ses::MemberID& member, uint32_t* local,
                             uint32_t* remote);
/** Restricted. Samples of concealment the member's receive buffer made since its size was last settled
 *  or set afresh: `added` by the write path (losses), `got` by the read path (underruns). RTP_SES_OK;
 *  RTP_SES_ERR_BADPARAM (empty client id, null out); RTP_SES_ERR_NOT_RUNNING (no slot or no stream). */
uint32_t rtp_ses_GetConcealCount(RTP_SES_CTX* handle, const rtp_ses::MemberID& member, uint32_t* added,
                                 uint32_t* got);
/** Restricted. Overflows of the member's receive buffer since its stream started: `cuts` packets found it
 *  full and had the oldest audio dropped for them, `dropped` samples in all; never cleared by the sizing.
 *  RTP_SES_OK; RTP_SES_ERR_BADPARAM (empty client id, null out); RTP_SES_ERR_NOT_RUNNING (no slot or no
 *  stream). */
uint32_t rtp_ses_GetOverflowCount(RTP_SES_CTX* handle, const rtp_ses::MemberID& member, uint32_t* cuts,
                                  uint32_t* dropped);
/** Compression of our stream to the member in percent (linear 0, mu-law 50, ICF from the coder's running
 *  ratio). RTP_SES_OK; RTP_SES_ERR_BADPARAM (empty client id, null out); RTP_SES_ERR_NOT_RUNNING (no slot).
 */
uint32_t rtp_ses_GetCompRate(RTP_SES_CTX* handle, const rtp_ses::MemberID& member, uint32_t* percent);
/** The format we send the member and the member's codec. RTP_SES_OK; RTP_SES_ERR_BADPARAM (empty client
 *  id, null out); RTP_SES_ERR_NOT_RUNNING (no slot). */
uint32_t rtp_ses_GetAudioFormat(RTP_SES_CTX* handle, const rtp_ses::MemberID& member, RTP_AUD_FMT* fmt,
                                RTP_SES_CODEC* codec);

/* ---- Direct calls: the audio driver's I/O thread, never through the engine thread ----
 * Each checks that `handle` is bound and returns RTP_SES_ERR_STATE otherwise. They take only the device
 * lock (which the engine holds for short, bounded work), never wait for the engine thread, and must not be
 * called after rtp_ses_CleanInstance of the handle has begun. */

/** One render cycle: logs the interval since the previous call, then fills `buf` (owned by the caller).
 *  Returns 0, 0xFFFFFFFF (null buffer, frames 0 or above 8191: nothing rendered) or RTP_SES_ERR_STATE. */
uint32_t rtp_ses_dev_RenderCallback(RTP_SES_CTX* handle, RTP_SES_DEV_RENDER_BUF* buf);
/** One captured block of `frames` frames in the capture format (owned by the caller), once per cycle
 *  before the render call. Returns 0, 0xFFFFFFFF (as above) or RTP_SES_ERR_STATE. */
uint32_t rtp_ses_dev_CaptureCallback(RTP_SES_CTX* handle, const unsigned char* pcm, uint32_t frames);
/** Device formats, before the first callbacks and whenever the device rate changes. Return 0 or
 *  RTP_SES_ERR_STATE; the RTP_AUD_FMT forms map 16, 24 and 32 bits to the integer sample types and
 *  return RTP_SES_ERR_BADPARAM for other bits or a null format. */
uint32_t rtp_ses_dev_SetCaptureFormat(RTP_SES_CTX* handle, const RTP_SES_DEV_AUDIO_FORMAT& fmt);
uint32_t rtp_ses_dev_SetRenderFormat(RTP_SES_CTX* handle, const RTP_SES_DEV_AUDIO_FORMAT& fmt);
uint32_t rtp_ses_dev_SetCaptureFormat(RTP_SES_CTX* handle, const RTP_AUD_FMT* fmt);
uint32_t rtp_ses_dev_SetRenderFormat(RTP_SES_CTX* handle, const RTP_AUD_FMT* fmt);
/** The record output's format. Returns 0, RTP_SES_ERR_BADPARAM (null) or RTP_SES_ERR_STATE. */
uint32_t rtp_ses_dev_SetRecordFormat(RTP_SES_CTX* handle, const RTP_AUD_FMT* fmt);
/** The longest period the driver runs, in device frames, before the first callbacks and whenever it
 *  changes: the graph is sized for it, so no period up to it allocates on the audio thread. Returns 0,
 *  RTP_SES_ERR_BADPARAM (0 or above 8191) or RTP_SES_ERR_STATE. */
uint32_t rtp_ses_dev_SetPeriod(RTP_SES_CTX* handle, uint32_t frames);
/** Processing mode: 0 direct, 1 worker thread, 2 RTP direct (not used by this system). Returns 0,
 *  RTP_SES_ERR_BADPARAM (another mode) or RTP_SES_ERR_STATE. */
uint32_t rtp_ses_dev_SetMode(RTP_SES_CTX* handle, int32_t mode);
