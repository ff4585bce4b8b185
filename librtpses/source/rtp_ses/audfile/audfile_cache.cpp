/*
 * Moves PCM data through a ring that one side refills and several readers drain. The fill
 * functions copy bytes from the codec or from an in-memory image and then publish cache_write.
 * audfile_getpcmdata advances cache_read, while each delayed reader keeps a position of its own
 * further ahead in the same unread bytes. Free space is measured from cache_read, so a delayed
 * reader's bytes are sure to be intact just while it lies between cache_read and cache_write.
 * Equal positions mean an empty ring to the readers, and short reads are padded with zeros.
 */
#include "audfile_internal.h"

#include <algorithm>
#include <cstring>

namespace {

inline constexpr uint32_t kFrameBytes = 4;

// 4411 becomes 4408, so a reader is not handed part of a frame and stays aligned to the channels.
uint32_t round_down_to_frame(uint32_t bytes) {
    return bytes - bytes % kFrameBytes;
}

/** Copies `bytes` from the ring at `position` into buf, wrapping at the end of the ring. */
void copy_out(const AUDFILE_OBJ* player, uint32_t position, unsigned char* buf, uint32_t bytes) {
    // With 20 bytes wanted 8 bytes before the end, 8 come from there and 12 from the start.
    // Without a wrap the second copy has length zero.
    const uint32_t first = std::min(bytes, AUDFILE_CACHE_BYTES - position);
    std::memcpy(buf, player->cache + position, first);
    std::memcpy(buf + first, player->cache, bytes - first);
}

/**
 * Places a delayed reader `offset` bytes ahead of the main reader. When fewer bytes are cached than
 * that, it waits at the write position and passes over the rest once it is written, so it never reads
 * beyond what the refill has written.
 */
void place_delayed(AUDFILE_OBJ* player, AUDFILE_DELAYED& reader) {
    const uint32_t read = audfile_load(player->cache_read);
    const uint32_t unread = audfile_ring_distance(read, audfile_load(player->cache_write));
    // With an offset of 17644 and 5000 unread bytes, the reader lands on the write position with
    // 12644 bytes still to skip.
    const uint32_t ahead = std::min(reader.offset, unread);
    reader.pos = (read + ahead) % AUDFILE_CACHE_BYTES;
    reader.skip = reader.offset - ahead;
}

/** Passes over a delayed reader's pending skip as far as the cache allows. */
void pass_skip(AUDFILE_OBJ* player, AUDFILE_DELAYED& reader) {
    const uint32_t written = audfile_ring_distance(reader.pos, audfile_load(player->cache_write));
    const uint32_t step = std::min(reader.skip, written);
    reader.pos = (reader.pos + step) % AUDFILE_CACHE_BYTES;
    reader.skip -= step;
}

}  // namespace

int audfile_fillfromfile(AUDFILE_OBJ* player, unsigned int bytes) {
    uint32_t write = audfile_load(player->cache_write);
    uint32_t left = bytes;
    bool wrapped = false;
    if (write + left >= AUDFILE_CACHE_BYTES) {
        const uint32_t first = AUDFILE_CACHE_BYTES - write;
        const int got = player->getpcmdata(player, player->cache + write, first);
        if (got < 0) {
            return got;
        }
        if (static_cast<uint32_t>(got) < first) {
            audfile_store(player->cache_write, write + static_cast<uint32_t>(got));
            return AUDFILE_OK;
        }
        left -= first;
        write = 0;
        wrapped = true;
    }
    if (left > 0) {
        const int got = player->getpcmdata(player, player->cache + write, left);
        if (got < 0) {
            // After a wrap the first stretch is already in the ring, so the error is dropped and
            // cache_write still moves to 0 to publish it.
            if (!wrapped) {
                return got;
            }
        } else {
            write += std::min(static_cast<uint32_t>(got), left);
        }
    }
    audfile_store(player->cache_write, write % AUDFILE_CACHE_BYTES);
    return AUDFILE_OK;
}

int audfile_fillfrommem(AUDFILE_OBJ* player, unsigned int bytes) {
    // The first successful fill loads the data into the image; later fills copy from there and
    // leave the codec alone.
    if (player->image_len == 0) {
        const uint32_t want = std::min(player->data_len, AUDFILE_CACHE_BYTES);
        const int got = player->getpcmdata(player, player->image, want);
        if (got < 0) {
            return got;
        }
        player->image_len = std::min(static_cast<uint32_t>(got), want);
        player->image_pos = 0;
    }
    if (player->image_len == 0 || (player->repeat == 0 && player->image_pos == player->image_len)) {
        audfile_set_at_end(player, 1);
        return AUDFILE_ERR_END;
    }
    uint32_t left = bytes;
    if (player->repeat == 0) {
        left = std::min(left, player->image_len - player->image_pos);
    }
    uint32_t write = audfile_load(player->cache_write);
    while (left > 0) {
        const uint32_t piece =
            std::min({left, player->image_len - player->image_pos, AUDFILE_CACHE_BYTES - write});
        std::memcpy(player->cache + write, player->image + player->image_pos, piece);
        left -= piece;
        write = (write + piece) % AUDFILE_CACHE_BYTES;
        player->image_pos += piece;
        // With a 1000-byte image and 2500 bytes asked for, repeat copies 1000, 1000 and 500. If
        // repeat is switched on once the image is used up, one zero-length pass gets here and
        // rewinds.
        if (player->image_pos == player->image_len && player->repeat != 0) {
            player->image_pos = 0;
        }
    }
    audfile_store(player->cache_write, write);
    return AUDFILE_OK;
}

int audfile_readfromcache(AUDFILE_OBJ* player, uint32_t* position, unsigned char* buf, unsigned int bytes) {
    const uint32_t from = *position;
    const uint32_t available =
        round_down_to_frame(audfile_ring_distance(from, audfile_load(player->cache_write)));
    if (available == 0) {
        std::memset(buf, 0, bytes);
        return audfile_at_end(player) != 0 ? AUDFILE_ERR_END : AUDFILE_ERR_SHORT;
    }
    const uint32_t take = std::min(bytes, available);
    copy_out(player, from, buf, take);
    std::memset(buf + take, 0, bytes - take);
    audfile_store(*position, (from + take) % AUDFILE_CACHE_BYTES);
    return take < bytes ? AUDFILE_ERR_SHORT : AUDFILE_OK;
}

int audfile_getpcmdata(AUDFILE_OBJ* player, unsigned char* buf, unsigned int bytes) {
    if (player == nullptr || buf == nullptr || bytes == 0) {
        return AUDFILE_ERR_PARAM;
    }
    if (player->state != AUDFILE_STATE_OPEN) {
        return AUDFILE_ERR_NOT_OPEN;
    }
    const int result = audfile_readfromcache(player, &player->cache_read, buf, bytes);
    // The hook gets the whole buffer, zero padding included, and runs after a short or ended read
    // as well. audfile_open installs a dummy when the codec has none, so the pointer needs no
    // check.
    player->hook_getpcmdata(player, buf, bytes);
    return result;
}

int audfile_getdelayeddata(AUDFILE_OBJ* player, unsigned int peer, unsigned char* buf, unsigned int bytes) {
    if (player == nullptr || buf == nullptr || bytes == 0 || peer >= AUDFILE_PEER_SLOTS) {
        return AUDFILE_ERR_PARAM;
    }
    if (player->state != AUDFILE_STATE_OPEN) {
        return AUDFILE_ERR_NOT_OPEN;
    }
    AUDFILE_DELAYED& reader = player->delayed[peer];
    const uint32_t requested = audfile_load(reader.requested);
    const uint32_t delay_ms = std::atomic_ref<uint32_t>(reader.delay_ms).load(std::memory_order_relaxed);
    // A changed counter asks for a new placement, so several requests between two reads cost one.
    // Loading it before delay_ms pairs with audfile_setauddelay, which stores the delay first.
    if (requested != reader.applied) {
        reader.applied = requested;
        if (delay_ms == 0) {
            reader.offset = 0;
            return AUDFILE_ERR_PARAM;
        }
        // 100 ms at 44100 Hz, stereo, 16 bits gives 17640 bytes, and the extra frame makes it
        // 17644. The cap in audfile_setauddelay keeps the product within 32 bits.
        reader.offset =
            round_down_to_frame(delay_ms * player->rate * player->channels * (player->bits / 8u) / 1000u) +
            kFrameBytes;
        place_delayed(player, reader);
    } else if (delay_ms == 0) {
        return AUDFILE_ERR_PARAM;
    } else if (audfile_ring_distance(audfile_load(player->cache_read), reader.pos) >
               audfile_ring_distance(audfile_load(player->cache_read), audfile_load(player->cache_write))) {
        // The main reader has passed this reader (it was not read for a while): its bytes may have been
        // overwritten, so place it anew.
        place_delayed(player, reader);
    }
    pass_skip(player, reader);
    if (reader.skip > 0) {
        std::memset(buf, 0, bytes);
        return audfile_at_end(player) != 0 ? AUDFILE_ERR_END : AUDFILE_ERR_SHORT;
    }
    return audfile_readfromcache(player, &reader.pos, buf, bytes);
}
