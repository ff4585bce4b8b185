/*
 * Reads a file through 4096-byte windows, so that header parsing can take a few bytes at a time
 * without a file read for each. Reads and moves look at the current window; a miss loads the
 * aligned window around the position into the other buffer and switches to it. The descriptor's
 * own offset stays wherever the last window load ended, so a caller must seek before reading from
 * it directly.
 */
#include "audfile_internal.h"

#include <algorithm>
#include <cstring>

int audfile_loadwindow(AUDFILE_CHUNK_READER* reader, int64_t descriptor, int64_t offset) {
    // Loading into the other buffer keeps the current window and its bounds intact when the seek
    // or the read fails.
    const int target = 1 - reader->current;
    if (audfile_default_codec_md_seek(descriptor, offset) != AUDFILE_OK) {
        return AUDFILE_ERR_FAILED;
    }
    const int got = audfile_default_codec_md_read(descriptor, reader->window[target], AUDFILE_WINDOW_BYTES);
    if (got < 0 && got != AUDFILE_ERR_END) {
        return got;
    }
    reader->window_offset[target] = offset;
    reader->window_len[target] = got < 0 ? 0 : static_cast<uint32_t>(got);
    reader->current = target;
    return AUDFILE_OK;
}

namespace {

bool in_current_window(const AUDFILE_CHUNK_READER* reader, int64_t position) {
    const int w = reader->current;
    return position >= reader->window_offset[w] &&
           position < reader->window_offset[w] + static_cast<int64_t>(reader->window_len[w]);
}

int64_t window_start(int64_t position) {
    return position - position % AUDFILE_WINDOW_BYTES;
}

}  // namespace

int audfile_readfile(AUDFILE_CHUNK_READER* reader, int64_t descriptor, unsigned char* dst, unsigned int n) {
    unsigned int copied = 0;
    while (copied < n && reader->pos < reader->file_size) {
        if (!in_current_window(reader, reader->pos)) {
            const int loaded = audfile_loadwindow(reader, descriptor, window_start(reader->pos));
            if (loaded != AUDFILE_OK) {
                return copied > 0 ? static_cast<int>(copied) : loaded;
            }
            if (!in_current_window(reader, reader->pos)) {
                break;  // the file ended earlier than its size said
            }
        }
        const int w = reader->current;
        const int64_t window_end = std::min(
            reader->window_offset[w] + static_cast<int64_t>(reader->window_len[w]), reader->file_size);
        // From position 4090, a 16-byte read takes 6 bytes here, loads the window at 4096 and
        // takes the other 10.
        const auto take = static_cast<unsigned int>(std::min<int64_t>(n - copied, window_end - reader->pos));
        std::memcpy(dst + copied, reader->window[w] + (reader->pos - reader->window_offset[w]), take);
        copied += take;
        reader->pos += take;
    }
    return copied > 0 ? static_cast<int>(copied) : AUDFILE_ERR_END;
}

/** Moves the reader to `position`, loading the window that holds it. @return 0, -8 or a read error. */
int audfile_movereader(AUDFILE_CHUNK_READER* reader, int64_t descriptor, int64_t position) {
    if (!in_current_window(reader, position)) {
        const int loaded = audfile_loadwindow(reader, descriptor, window_start(position));
        if (loaded != AUDFILE_OK) {
            return loaded;
        }
        const int w = reader->current;
        // A position exactly at the end of the loaded bytes is accepted: in a 44-byte file 44
        // passes and the next read returns AUDFILE_ERR_END, while 45 is refused and pos stays
        // unchanged.
        if (reader->window_offset[w] + static_cast<int64_t>(reader->window_len[w]) < position) {
            return AUDFILE_ERR_NOT_OPEN;
        }
    }
    reader->pos = position;
    return AUDFILE_OK;
}
