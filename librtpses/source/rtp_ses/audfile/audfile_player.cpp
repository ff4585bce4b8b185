/*
 * Implements the player's control calls: opening and closing, refilling the cache, repeat, delays
 * and seeking. audfile_open picks a codec, copies its functions into the player and chooses a fill
 * function, which audfile_fillpcmdata then runs within the free space. Delay changes and seeks
 * reach the delayed readers through a request counter that those readers compare on their next
 * read.
 */
#include "audfile_internal.h"

#include <algorithm>
#include <cstring>

namespace {

bool is_open(const AUDFILE_OBJ* player) {
    return player->state == AUDFILE_STATE_OPEN;
}

/** -6 for a null player, -8 unless it is open, else 0. */
int check_open(const AUDFILE_OBJ* player) {
    if (player == nullptr) {
        return AUDFILE_ERR_PARAM;
    }
    return is_open(player) ? AUDFILE_OK : AUDFILE_ERR_NOT_OPEN;
}

// Holds back a margin, because a completely full ring would leave cache_write equal to cache_read,
// which the readers take as empty. If the main reader advances meanwhile, the result is merely too
// low.
uint32_t fillable(const AUDFILE_OBJ* player) {
    const uint32_t raw = audfile_rawfree(player);
    return raw > AUDFILE_CACHE_MARGIN ? raw - AUDFILE_CACHE_MARGIN : 0;
}

}  // namespace

void dummy_hook_getpcmdata(AUDFILE_OBJ*, unsigned char*, unsigned int) {}

uint32_t audfile_rawfree(const AUDFILE_OBJ* player) {
    const uint32_t write = audfile_load(player->cache_write);
    const uint32_t read = audfile_load(player->cache_read);
    return write == read ? AUDFILE_CACHE_BYTES : audfile_ring_distance(write, read);
}

int audfile_open(AUDFILE_OBJ* player, const char* path) {
    if (player == nullptr || path == nullptr || path[0] == '\0') {
        return AUDFILE_ERR_PARAM;
    }
    // The rate is read before the memset wipes the player, so a caller can ask for 48000; other
    // values become 44100. The codec's open may replace it. An open player must be closed first,
    // or its codec handle is lost.
    const uint32_t rate = player->rate == 48000 ? 48000 : 44100;
    std::memset(player, 0, sizeof(*player));
    player->rate = rate;
    player->channels = 2;
    player->bits = 16;

    const AUDFILE_CODEC* codec = audfile_findcodec(path);
    if (codec == nullptr) {
        return AUDFILE_ERR_UNUSABLE;
    }
    player->open = codec->open;
    player->close = codec->close;
    player->getpcmdata = codec->getpcmdata;
    player->getposition = codec->getposition;
    player->seek = codec->seek;
    player->hook_getpcmdata =
        codec->hook_getpcmdata != nullptr ? codec->hook_getpcmdata : dummy_hook_getpcmdata;

    const int opened = player->open(player, path);
    // The player's close is not called on this path, so a codec whose open fails has to release
    // what it acquired itself.
    if (opened != AUDFILE_OK) {
        return opened;
    }
    player->fill = audfile_fillfromfile;
    if (codec->stream_only == 0) {
        if (player->data_len == 0) {
            player->close(player);
            return AUDFILE_ERR_FAILED;
        }
        // Data smaller than the ring is played from memory; a length equal to the ring size still
        // goes through the codec, as do stream-only codecs.
        if (player->data_len < AUDFILE_CACHE_BYTES) {
            player->fill = audfile_fillfrommem;
        }
    }
    player->state = AUDFILE_STATE_OPEN;
    return AUDFILE_OK;
}

int audfile_close(AUDFILE_OBJ* player) {
    const int checked = check_open(player);
    if (checked != AUDFILE_OK) {
        return checked;
    }
    player->state = AUDFILE_STATE_CLOSING;
    player->close(player);
    player->state = AUDFILE_STATE_CLOSED;
    return AUDFILE_OK;
}

int audfile_enablerepeatplay(AUDFILE_OBJ* player) {
    const int checked = check_open(player);
    if (checked == AUDFILE_OK) {
        player->repeat = 1;
    }
    return checked;
}

int audfile_disablerepeatplay(AUDFILE_OBJ* player) {
    const int checked = check_open(player);
    if (checked == AUDFILE_OK) {
        player->repeat = 0;
    }
    return checked;
}

int audfile_calcfreesize(AUDFILE_OBJ* player, unsigned int* free) {
    if (free == nullptr) {
        return AUDFILE_ERR_PARAM;
    }
    const int checked = check_open(player);
    if (checked == AUDFILE_OK) {
        *free = fillable(player);
    }
    return checked;
}

int audfile_fillpcmdata(AUDFILE_OBJ* player, unsigned int bytes) {
    const int checked = check_open(player);
    if (checked != AUDFILE_OK || bytes == 0) {
        return checked;
    }
    // A request above the free space is cut without an error. The fill function runs even when
    // nothing fits, which lets audfile_fillfrommem notice the end of the data.
    return player->fill(player, std::min(bytes, fillable(player)));
}

int audfile_setauddelay(AUDFILE_OBJ* player, unsigned int peer, unsigned int ms) {
    if (player == nullptr || peer >= AUDFILE_PEER_SLOTS) {
        return AUDFILE_ERR_PARAM;
    }
    if (!is_open(player) || player->rate == 0) {
        return AUDFILE_ERR_NOT_OPEN;
    }
    AUDFILE_DELAYED& reader = player->delayed[peer];
    // The cap is 371 ms at 44100 Hz and 341 ms at 48000 Hz. Because the delay is stored before the
    // counter is raised, a reader that sees the new count also sees this delay or a later one.
    std::atomic_ref<uint32_t>(reader.delay_ms)
        .store(std::min(ms, 16384000u / player->rate), std::memory_order_relaxed);
    audfile_store(reader.requested, audfile_load(reader.requested) + 1);
    return AUDFILE_OK;
}

int audfile_getfilelength(AUDFILE_OBJ* player, int64_t* length) {
    if (length == nullptr) {
        return AUDFILE_ERR_PARAM;
    }
    const int checked = check_open(player);
    if (checked == AUDFILE_OK) {
        *length = player->file_len;
    }
    return checked;
}

int audfile_getposition(AUDFILE_OBJ* player, int64_t* position) {
    if (position == nullptr) {
        return AUDFILE_ERR_PARAM;
    }
    const int checked = check_open(player);
    return checked != AUDFILE_OK ? checked : player->getposition(player, position);
}

int audfile_seek(AUDFILE_OBJ* player, int64_t position) {
    if (player == nullptr || position < 0) {
        return AUDFILE_ERR_PARAM;
    }
    if (!is_open(player)) {
        return AUDFILE_ERR_NOT_OPEN;
    }
    if (position > player->file_len) {
        return AUDFILE_ERR_PARAM;
    }
    // The codec goes first, so a refused seek leaves the cache and the delayed readers as they
    // were. The default codec returns AUDFILE_ERR_FAILED here.
    const int sought = player->seek(player, position);
    if (sought != AUDFILE_OK) {
        return sought;
    }
    // What the cache holds belongs to the old position: drop it (only the refill side's position moves)
    // and have every delayed reader place itself anew relative to the main reader.
    audfile_store(player->cache_write, audfile_load(player->cache_read));
    for (AUDFILE_DELAYED& reader : player->delayed) {
        audfile_store(reader.requested, audfile_load(reader.requested) + 1);
    }
    audfile_set_at_end(player, 0);
    return AUDFILE_OK;
}
