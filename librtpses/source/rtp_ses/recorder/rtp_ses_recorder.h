#pragma once

#include <cstdint>

/*
 * Session recorder: one per process. It writes 16-bit stereo PCM into a WAV file (44-byte header whose
 * sizes are written on close). The engine thread opens, starts, stops and closes it; the driver's I/O
 * thread hands it one block per audio cycle (rtpSesWriteRec), which only copies into a preallocated entry;
 * a writer thread of its own writes the blocks to the file without holding the lock the I/O thread takes.
 *
 * All five classic functions return 0 for success and -1 for failure.
 */

/** 0 refuses a path that already exists (the file is created exclusively); any other value creates the
 *  file or truncates an existing one. */
typedef int32_t RTPSESREC_OPEN_MODE;

/** What a write failure was: code 1 when the disk is full (ENOSPC), 0 for any other failure. */
struct RTPSESREC_ERROR_INFO {
    uint32_t code;
};

/** Called on the writer thread, at most once per file, with no recorder lock held. `info` lives for the
 *  call only. The callee must not call back into the recorder. */
typedef void (*RTPSESREC_ERROR_FN)(void* user, const RTPSESREC_ERROR_INFO* info);

/** The error callback pair handed to rtpSesOpenRec. */
struct RTPSESREC_ERROR_CALLBACK {
    RTPSESREC_ERROR_FN fn;
    void* user;
};

/** Bytes one hand-over may carry. */
inline constexpr uint32_t RTPSESREC_BLOCK_BYTES = 8192;
/** Blocks that may wait for the writer. */
inline constexpr uint32_t RTPSESREC_QUEUE_ENTRIES = 128;
/** Size of the WAV header in front of the PCM data. */
inline constexpr uint32_t RTPSESREC_HEADER_BYTES = 44;

/**
 * Replaces the recorder by a new one (the previous one is stopped, its queued blocks written and its file
 * finalised first) and opens `path` for `rate_hz` Hz, writing the header. `callback` may be null; the pair
 * is copied. Engine thread; blocks on file I/O.
 * @return 0; -1 for a null or empty path, a rate of 0, an existing path with mode 0, a file that cannot be
 *         created or a header that cannot be written (a file it created is removed). No recorder remains
 *         after a failure.
 */
int rtpSesOpenRec(const char* path, RTPSESREC_OPEN_MODE mode, uint32_t rate_hz,
                  const RTPSESREC_ERROR_CALLBACK* callback);

/** Writes the sizes into the header and closes the file (stopping a running recording first).
 *  Engine thread; blocks on file I/O. @return 0 (also when no file is open); -1 without a recorder, when
 *  the file is shorter than the header or finalising it fails. */
int rtpSesCloseRec();

/** Starts taking blocks and starts the writer. Engine thread. @return 0 (also when already recording);
 *  -1 without a recorder, without an open file, or when the writer cannot start. */
int rtpSesStartRec();

/** Stops taking blocks, lets the writer write every block queued before, and joins it. Engine thread;
 *  blocks until the writer has ended. @return 0; -1 only without a recorder. */
int rtpSesStopRec();

/** Queues one block (`bytes` of interleaved 16-bit stereo, copied before return). Driver I/O thread; never
 *  waits on file I/O. @return 0; -1 without a recorder, while not recording, for a null `data` with bytes,
 *  a block above 8192 bytes, or when all 128 entries are waiting (the block is dropped and counted). */
int rtpSesWriteRec(const void* data, uint32_t bytes);

/** *dropped = blocks dropped because the queue was full since the recording started. Any thread.
 *  @return 0; -1 without a recorder or for a null pointer. */
int rtpSesGetRecDroppedBlocks(uint64_t* dropped);
