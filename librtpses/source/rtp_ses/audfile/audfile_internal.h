#pragma once

#include "audfile.h"

#include <atomic>
#include <cstdint>

// Ring positions shared between the refill side and the readers: release after the bytes are copied,
// acquire before the bytes are read.
inline uint32_t audfile_load(const uint32_t& position) {
    return std::atomic_ref<const uint32_t>(position).load(std::memory_order_acquire);
}
inline void audfile_store(uint32_t& position, uint32_t value) {
    std::atomic_ref<uint32_t>(position).store(value, std::memory_order_release);
}

// The end flag is set on the engine thread and read by the readers.
inline uint8_t audfile_at_end(const AUDFILE_OBJ* player) {
    return std::atomic_ref<const uint8_t>(player->at_end).load(std::memory_order_relaxed);
}
inline void audfile_set_at_end(AUDFILE_OBJ* player, uint8_t value) {
    std::atomic_ref<uint8_t>(player->at_end).store(value, std::memory_order_relaxed);
}

/** Bytes from `from` to `to` going forward round the cache ring. */
inline uint32_t audfile_ring_distance(uint32_t from, uint32_t to) {
    return (to + AUDFILE_CACHE_BYTES - from) % AUDFILE_CACHE_BYTES;
}

/** Raw free space of the ring: all of it when the positions are equal. */
uint32_t audfile_rawfree(const AUDFILE_OBJ* player);

int audfile_fillfromfile(AUDFILE_OBJ* player, unsigned int bytes);
int audfile_fillfrommem(AUDFILE_OBJ* player, unsigned int bytes);
/** Copies from the cache at *position (advanced) into buf; the rest of buf is zeroed on a short read. */
int audfile_readfromcache(AUDFILE_OBJ* player, uint32_t* position, unsigned char* buf, unsigned int bytes);
void dummy_hook_getpcmdata(AUDFILE_OBJ* player, unsigned char* buf, unsigned int bytes);

/** The first codec of the table whose canopen takes `path`, or null. */
const AUDFILE_CODEC* audfile_findcodec(const char* path);

/** The one-entry default table. */
extern const AUDFILE_CODEC default_codec;

// File layer of the WAV codec: plain POSIX descriptors.
/** Opens for reading; *size = its length. @return the descriptor; -1 on failure; -2 above 2147483647. */
int64_t audfile_default_codec_md_open(const char* path, int64_t* size);
/** @return bytes read (fewer only at the end of the file); -3 when 0 bytes were read; -1 on an error. */
int audfile_default_codec_md_read(int64_t descriptor, unsigned char* buf, unsigned int bytes);
/** Moves to an absolute offset. @return 0 or -1. */
int audfile_default_codec_md_seek(int64_t descriptor, int64_t offset);
/** @return 0 or -1. */
int audfile_default_codec_md_close(int64_t descriptor);

/** Size of one window of the header reader. */
inline constexpr uint32_t AUDFILE_WINDOW_BYTES = 4096;

/** Header reader over two 4096-byte windows of a file. */
struct AUDFILE_CHUNK_READER {
    unsigned char window[2][AUDFILE_WINDOW_BYTES];
    int64_t window_offset[2];
    uint32_t window_len[2];
    int current;
    int64_t pos;        // next byte to read
    int64_t file_size;  // reads stop here
};

/** Reads the window at `offset` (a multiple of 4096) into the reader's other window and makes it current.
 *  The end of the file counts as 0 bytes. @return 0 or a file-layer error. */
int audfile_loadwindow(AUDFILE_CHUNK_READER* reader, int64_t descriptor, int64_t offset);
/** Reads n bytes at the reader's position through the windows, at most up to the file size.
 *  @return bytes copied; -3 at the file size; a read error when nothing was copied. */
int audfile_readfile(AUDFILE_CHUNK_READER* reader, int64_t descriptor, unsigned char* dst, unsigned int n);
/** Moves the reader to `position`, loading the window that holds it.
 *  @return 0; -8 when the file ends before the position; a read error. */
int audfile_movereader(AUDFILE_CHUNK_READER* reader, int64_t descriptor, int64_t position);
