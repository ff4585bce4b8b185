#include "audfile_internal.h"

#include <algorithm>
#include <cstring>
#include <memory>

/*
 * RIFF/WAVE header, little-endian:
 *
 *   0  "RIFF"  4  size (<= file size - 8)  8  "WAVE"
 *   12 chunks: id (4 bytes), size s (32-bit), s bytes of body; the next chunk follows at p + 8 + s.
 *   "fmt " body: 0 format tag, 2 channels, 4 sample rate, 8 bytes per second, 12 block align, 14 bits.
 *   "data" body: the PCM frames.
 *
 * "fmt " and "data" may come in either order. Positions are 64-bit and every chunk must lie within the
 * file, so a crafted size can neither wrap the walk round to an earlier chunk nor read past the end.
 */

namespace {

inline constexpr uint32_t kRiffHeaderBytes = 12;
inline constexpr uint32_t kChunkHeaderBytes = 8;
inline constexpr uint32_t kFmtBytes = 16;
inline constexpr uint32_t kFrameBytes = 4;

uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t le16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

/** Reads exactly `n` header bytes. @return 0; -4 when fewer are there; a read error. */
int read_header_bytes(AUDFILE_CHUNK_READER* reader, int64_t descriptor, unsigned char* dst, unsigned int n) {
    const int got = audfile_readfile(reader, descriptor, dst, n);
    if (got < 0 && got != AUDFILE_ERR_END) {
        return got;
    }
    return got == static_cast<int>(n) ? AUDFILE_OK : AUDFILE_ERR_UNUSABLE;
}

int read_fmt(AUDFILE_OBJ* player, AUDFILE_CHUNK_READER* reader, int64_t descriptor) {
    unsigned char fmt[kFmtBytes];
    const int got = read_header_bytes(reader, descriptor, fmt, kFmtBytes);
    if (got != AUDFILE_OK) {
        return got;
    }
    player->channels = le16(fmt + 2);
    player->rate = le32(fmt + 4);
    player->bits = le16(fmt + 14);
    if (player->rate != 44100 || player->channels != 2 || player->bits != 16) {
        return AUDFILE_ERR_UNUSABLE;
    }
    return AUDFILE_OK;
}

/** Walks the header to the data chunk and leaves the file there. */
int parse_header(AUDFILE_OBJ* player, AUDFILE_CHUNK_READER* reader, int64_t descriptor) {
    if (audfile_loadwindow(reader, descriptor, 0) != AUDFILE_OK) {
        return AUDFILE_ERR_FAILED;
    }
    reader->pos = 0;
    unsigned char riff[kRiffHeaderBytes];
    const int got = read_header_bytes(reader, descriptor, riff, kRiffHeaderBytes);
    if (got != AUDFILE_OK) {
        return got;
    }
    if (std::memcmp(riff, "RIFF", 4) != 0 || le32(riff + 4) > reader->file_size - 8 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0) {
        return AUDFILE_ERR_UNUSABLE;
    }
    bool has_fmt = false;
    bool has_data = false;
    int64_t position = kRiffHeaderBytes;
    for (;;) {
        unsigned char header[kChunkHeaderBytes];
        int step = read_header_bytes(reader, descriptor, header, kChunkHeaderBytes);
        if (step != AUDFILE_OK) {
            return step;
        }
        const uint32_t size = le32(header + 4);
        const int64_t body_end = position + kChunkHeaderBytes + size;
        if (std::memcmp(header, "fmt ", 4) == 0) {
            if (size < kFmtBytes || body_end > reader->file_size) {
                return AUDFILE_ERR_UNUSABLE;
            }
            step = read_fmt(player, reader, descriptor);
            if (step != AUDFILE_OK) {
                return step;
            }
            has_fmt = true;
        } else if (std::memcmp(header, "data", 4) == 0) {
            if (body_end > reader->file_size) {
                return AUDFILE_ERR_UNUSABLE;
            }
            // A trailing partial frame is no audio; dropping it keeps looped playback frame-aligned.
            player->data_len = size - size % kFrameBytes;
            player->codec_pos = 0;
            player->codec_data_offset = position + kChunkHeaderBytes;
            has_data = true;
        }
        if (has_fmt && has_data) {
            return audfile_default_codec_md_seek(descriptor, player->codec_data_offset);
        }
        if (body_end > reader->file_size) {
            return AUDFILE_ERR_PARAM;
        }
        position = body_end;
        step = audfile_movereader(reader, descriptor, position);
        if (step != AUDFILE_OK) {
            return step;
        }
    }
}

}  // namespace

bool audfile_default_codec_canopen(const char* path) {
    if (path == nullptr) {
        return false;
    }
    const char* dot = std::strrchr(path, '.');
    return dot != nullptr && audfile_strncasecmp(dot, ".wav", 4) == 0;
}

int audfile_default_codec_open(AUDFILE_OBJ* player, const char* path) {
    int64_t file_size = 0;
    const int64_t descriptor = audfile_default_codec_md_open(path, &file_size);
    if (descriptor < 0) {
        return static_cast<int>(descriptor);
    }
    player->codec_handle = descriptor;
    auto reader = std::make_unique<AUDFILE_CHUNK_READER>();
    reader->current = 1;  // the first window read goes into window 0
    reader->file_size = file_size;
    const int parsed = parse_header(player, reader.get(), descriptor);
    if (parsed != AUDFILE_OK) {
        audfile_default_codec_md_close(descriptor);
        player->codec_handle = -1;
    }
    return parsed;
}

int audfile_default_codec_close(AUDFILE_OBJ* player) {
    const int closed = audfile_default_codec_md_close(player->codec_handle);
    player->codec_handle = -1;
    return closed;
}

int audfile_default_codec_getpcmdata(AUDFILE_OBJ* player, unsigned char* buf, unsigned int bytes) {
    if (player->data_len == 0) {
        audfile_set_at_end(player, 1);
        return AUDFILE_ERR_END;
    }
    unsigned int total = 0;
    while (total < bytes) {
        const int64_t left = static_cast<int64_t>(player->data_len) - player->codec_pos;
        if (left <= 0) {
            if (player->repeat == 0) {
                if (total == 0) {
                    audfile_set_at_end(player, 1);
                    return AUDFILE_ERR_END;
                }
                break;
            }
            if (audfile_default_codec_md_seek(player->codec_handle, player->codec_data_offset) !=
                AUDFILE_OK) {
                return AUDFILE_ERR_FAILED;
            }
            player->codec_pos = 0;
            continue;
        }
        const auto want = static_cast<unsigned int>(std::min<int64_t>(bytes - total, left));
        const int got = audfile_default_codec_md_read(player->codec_handle, buf + total, want);
        if (got < 0) {
            return AUDFILE_ERR_FAILED;
        }
        player->codec_pos += got;
        total += static_cast<unsigned int>(got);
        if (static_cast<unsigned int>(got) < want) {
            break;  // the file was cut short under us
        }
    }
    return static_cast<int>(total);
}

int audfile_default_codec_getposition(AUDFILE_OBJ*, int64_t*) {
    return AUDFILE_ERR_FAILED;
}

int audfile_default_codec_seek(AUDFILE_OBJ*, int64_t) {
    return AUDFILE_ERR_FAILED;
}
