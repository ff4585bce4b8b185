#pragma once

#include <cstddef>
#include <cstdint>

/*
 * Backing-track player: one AUDFILE_OBJ per engine instance reads PCM through a codec taken from a
 * process-wide codec table into a 196608-byte cache ring and serves it to the main reader (what is played
 * locally) and to one delayed reader per peer slot (what is mixed into that peer's send).
 *
 * Threads: the audio I/O thread runs audfile_getpcmdata and audfile_getdelayeddata; the engine thread runs
 * every other call. There is no lock: the cache is a single-producer ring whose positions are 32-bit
 * atomics, each published only after the bytes it covers were copied. Reads only copy from memory and
 * never block; all file access happens in the engine thread's calls. Buffers passed in belong to the
 * caller and are used during the call only.
 *
 * The player does not ask for refills itself: its main reader's caller checks audfile_calcfreesize after
 * a read and requests a refill on the engine thread, which then calls audfile_fillpcmdata.
 */

/** Result codes of the player (0 success, small negative values otherwise). */
#define AUDFILE_RESULTS(X)                                                     \
    X(AUDFILE_OK, 0, "success")                                                \
    X(AUDFILE_ERR_FAILED, -1, "the codec failed or the data is empty")         \
    X(AUDFILE_ERR_TOO_LARGE, -2, "the file is larger than 2147483647 bytes")   \
    X(AUDFILE_ERR_END, -3, "end of data")                                      \
    X(AUDFILE_ERR_UNUSABLE, -4, "no codec takes the file or it is not usable") \
    X(AUDFILE_ERR_SHORT, -5, "short read: the rest of the buffer is silence")  \
    X(AUDFILE_ERR_PARAM, -6, "bad argument")                                   \
    X(AUDFILE_ERR_NOT_OPEN, -8, "the player is not open or has no rate")

enum : int {
#define AUDFILE_ENUM(name, value, text) name = value,
    AUDFILE_RESULTS(AUDFILE_ENUM)
#undef AUDFILE_ENUM
};

/** Name of a result code ("AUDFILE_OK", ...); "AUDFILE_UNKNOWN" for any other value. */
const char* audfile_ErrorName(int result);
/** Message text of a result code; "unknown result" for any other value. */
const char* audfile_ErrorText(int result);

/** Size of the cache ring and of the in-memory image of a small file. */
inline constexpr uint32_t AUDFILE_CACHE_BYTES = 196608;
/** Free space the refill side always leaves, so at most 131072 bytes are unread. */
inline constexpr uint32_t AUDFILE_CACHE_MARGIN = 65536;
/** Peer slots with a delayed reader (members 0 to 9, 10 the linked room's peer). */
inline constexpr uint32_t AUDFILE_PEER_SLOTS = 11;

/** Player states. */
inline constexpr int32_t AUDFILE_STATE_FRESH = 0;
inline constexpr int32_t AUDFILE_STATE_OPEN = 1;
inline constexpr int32_t AUDFILE_STATE_CLOSING = 2;
inline constexpr int32_t AUDFILE_STATE_CLOSED = 3;

struct AUDFILE_OBJ;

typedef bool (*AUDFILE_CANOPEN_FN)(const char* path);
typedef int (*AUDFILE_OPEN_FN)(AUDFILE_OBJ* player, const char* path);
typedef int (*AUDFILE_CLOSE_FN)(AUDFILE_OBJ* player);
typedef int (*AUDFILE_GETPCMDATA_FN)(AUDFILE_OBJ* player, unsigned char* buf, unsigned int bytes);
typedef int (*AUDFILE_GETPOSITION_FN)(AUDFILE_OBJ* player, int64_t* position);
typedef int (*AUDFILE_SEEK_FN)(AUDFILE_OBJ* player, int64_t position);
typedef void (*AUDFILE_HOOK_FN)(AUDFILE_OBJ* player, unsigned char* buf, unsigned int bytes);
typedef int (*AUDFILE_FILL_FN)(AUDFILE_OBJ* player, unsigned int bytes);

/**
 * One entry of the codec table. A codec delivers PCM in the player's `rate` with 2 channels of 16 bits,
 * sets `data_len` when `stream_only` is 0, sets `file_len` in the unit of its `seek` and `getposition`,
 * loops while `repeat` is set, and at the end without `repeat` sets `at_end` and returns -3.
 */
struct AUDFILE_CODEC {
    AUDFILE_CANOPEN_FN canopen;
    AUDFILE_OPEN_FN open;
    AUDFILE_CLOSE_FN close;
    AUDFILE_GETPCMDATA_FN getpcmdata;
    AUDFILE_GETPOSITION_FN getposition;
    AUDFILE_SEEK_FN seek;
    uint8_t stream_only;              // non-zero: never load the whole data into memory
    AUDFILE_HOOK_FN hook_getpcmdata;  // may be null; called after every main read
};

/** The delayed reader of one peer slot. */
struct AUDFILE_DELAYED {
    uint32_t requested;  // change counter, engine thread; published after delay_ms
    uint32_t applied;    // change counter, audio thread
    uint32_t delay_ms;   // engine thread
    uint32_t offset;     // bytes ahead of the main reader, audio thread
    uint32_t pos;        // the reader's position in `cache`, audio thread
    uint32_t skip;       // bytes still to pass over once written (offset beyond the cached data)
};

/** The player. Embed it (it is large) and leave it zeroed before the first audfile_open. */
struct AUDFILE_OBJ {
    int32_t state;
    AUDFILE_OPEN_FN open;
    AUDFILE_CLOSE_FN close;
    AUDFILE_GETPCMDATA_FN getpcmdata;
    AUDFILE_GETPOSITION_FN getposition;
    AUDFILE_SEEK_FN seek;
    AUDFILE_HOOK_FN hook_getpcmdata;
    AUDFILE_FILL_FN fill;
    unsigned char cache[AUDFILE_CACHE_BYTES];
    uint32_t cache_write;  // refill side only; atomic
    uint32_t cache_read;   // main reader only; atomic
    unsigned char image[AUDFILE_CACHE_BYTES];
    uint32_t image_len;
    uint32_t image_pos;
    AUDFILE_DELAYED delayed[AUDFILE_PEER_SLOTS];
    uint32_t rate;
    uint16_t channels;
    uint16_t bits;
    uint8_t repeat;
    uint8_t at_end;  // set by the codec on the engine thread, read by the readers; atomic
    uint32_t data_len;
    int64_t file_len;
    int64_t codec_handle;
    int64_t codec_pos;
    int64_t codec_data_offset;
};

/** Uses `table` (count entries, kept alive by the caller for the life of the process) for every later
 *  audfile_open. Engine start-up only. @return 0; -6 when table is null or count 0 (table unchanged). */
int audfile_setcodecs(const AUDFILE_CODEC* table, size_t count);
/** Goes back to the one-entry default table (the WAV codec). Always 0. */
int audfile_resetcodecs();

/**
 * Opens `path` with the first codec of the table that takes it. Keeps a preset `rate` of 48000 (any other
 * preset becomes 44100), clears the rest of the object, sets 2 channels and 16 bits. Nothing is read yet:
 * the caller fills the cache before handing the player to its readers. Engine thread.
 * @return 0; -6 for a null argument or an empty path; -4 when no codec takes the file; -1 when a codec
 *         that may load into memory reports no data; any code of the codec's open (player stays closed).
 */
int audfile_open(AUDFILE_OBJ* player, const char* path);
/** Closes the codec. Engine thread, with no reader active. @return 0; -6 null; -8 not open. */
int audfile_close(AUDFILE_OBJ* player);
/** Sets or clears looping at the end of the data. Engine thread. @return 0; -6 null; -8 not open. */
int audfile_enablerepeatplay(AUDFILE_OBJ* player);
int audfile_disablerepeatplay(AUDFILE_OBJ* player);

/** *free = the bytes a refill may write now (raw free space less the 65536-byte margin, or 0).
 *  Any thread. @return 0; -6 null argument; -8 not open. */
int audfile_calcfreesize(AUDFILE_OBJ* player, unsigned int* free);
/** Refills the cache with at most `bytes` (limited to audfile_calcfreesize). Engine thread.
 *  @return 0 (also for 0 bytes); -6 null; -8 not open; -3 end of data; any codec code. */
int audfile_fillpcmdata(AUDFILE_OBJ* player, unsigned int bytes);

/** Main read of `bytes` into `buf`, then the codec's hook. Audio thread; never blocks.
 *  @return 0 full block; -5 short block (rest zero); -3 nothing left at the end of data (silence);
 *          -6 for 0 bytes or a null argument; -8 not open. */
int audfile_getpcmdata(AUDFILE_OBJ* player, unsigned char* buf, unsigned int bytes);

/** Sets the delay of peer slot `peer`, capped at 16384000 / rate ms (371 ms at 44100 Hz), so its reader
 *  stays within 65536 bytes ahead of the main reader; taken at that reader's next read. Engine thread.
 *  @return 0; -6 peer >= 11 or null; -8 not open or rate 0. */
int audfile_setauddelay(AUDFILE_OBJ* player, unsigned int peer, unsigned int ms);
/** Delayed read of peer slot `peer`. Audio thread; never blocks.
 *  @return as audfile_getpcmdata; -6 also when the peer's delay is 0 (buf untouched then). */
int audfile_getdelayeddata(AUDFILE_OBJ* player, unsigned int peer, unsigned char* buf, unsigned int bytes);

/** *length = the file length the codec reported (0 when it set none). @return 0; -6; -8. */
int audfile_getfilelength(AUDFILE_OBJ* player, int64_t* length);
/** The codec's position. @return the codec's result; -6; -8. */
int audfile_getposition(AUDFILE_OBJ* player, int64_t* position);
/**
 * Moves the codec to `position` (0 to the file length). On success the cache is emptied, the delayed
 * readers are re-placed at their next read and the end flag is cleared, so no audio from before the seek
 * plays. Engine thread, while no reader is active (the engine detaches the player from its readers first).
 * @return the codec's result; -6 negative, null or beyond the file length; -8 not open.
 */
int audfile_seek(AUDFILE_OBJ* player, int64_t position);

/** Compares up to n characters after lowering them; difference of the first differing lowered
 *  characters (as unsigned bytes), or 0. */
int audfile_strncasecmp(const char* a, const char* b, size_t n);

/** The built-in RIFF/WAVE codec (44100 Hz, 2 channels, 16 bits only; stream_only 0). */
bool audfile_default_codec_canopen(const char* path);
int audfile_default_codec_open(AUDFILE_OBJ* player, const char* path);
int audfile_default_codec_close(AUDFILE_OBJ* player);
int audfile_default_codec_getpcmdata(AUDFILE_OBJ* player, unsigned char* buf, unsigned int bytes);
int audfile_default_codec_getposition(AUDFILE_OBJ* player, int64_t* position);
int audfile_default_codec_seek(AUDFILE_OBJ* player, int64_t position);
