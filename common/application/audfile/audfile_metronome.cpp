/*
 * Presents the metronome to the player as an audio file: a reserved path opens it, and its samples
 * are generated on demand instead of being read. The functions keep no state of their own and work
 * on the one object returned by shared(), so tempo and click settings are common to all players.
 * Position and seek carry beats per minute here, not a time. The hook hands PCM blocks to that
 * same object to look for clicks.
 */
#include "QlAudFileCodecs.h"
#include "QlAudMetronome.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

constexpr size_t kReservedNameLength = 23;
// Samples made per round when filling a player block; the block is written straight into the buffer.
constexpr unsigned int kChunkSamples = 1024;

}  // namespace

int audfile_metronome_setparams(const AUDFILE_METRONOME_PARAMS* params) {
    if (params == nullptr) {
        return AUDFILE_ERR_FAILED;
    }
    return QlAudMetronome::shared().setParams(*params);
}

int audfile_metronome_setclickfunc(AUDFILE_METRONOME_CLICKFUNC func, void* user_data) {
    if (func == nullptr || user_data == nullptr) {
        return AUDFILE_ERR_PARAM;
    }
    QlAudMetronome::shared().setClickFunc(func, user_data);
    return AUDFILE_OK;
}

bool audfile_metronome_canopen(const char* path) {
    // Only the first 23 characters are compared, so a path may carry further text after the
    // reserved name.
    return path != nullptr && std::strncmp(path, AUDFILE_METRONOME_NAME, kReservedNameLength) == 0;
}

int audfile_metronome_open(AUDFILE_OBJ* player, const char* path) {
    if (player == nullptr || !audfile_metronome_canopen(path)) {
        return AUDFILE_ERR_PARAM;
    }
    if (QlAudMetronome::shared().initParams(player->rate) != AUDFILE_OK) {
        return AUDFILE_ERR_FAILED;
    }
    player->file_len = 300;
    return AUDFILE_OK;
}

int audfile_metronome_close(AUDFILE_OBJ*) {
    return AUDFILE_OK;
}

int audfile_metronome_getpcmdata(AUDFILE_OBJ*, unsigned char* buf, unsigned int bytes) {
    if (buf == nullptr) {
        return AUDFILE_ERR_PARAM;
    }
    std::array<int16_t, kChunkSamples> mono{};
    // A stereo frame takes 4 bytes, two 16-bit samples. 6000 bytes give 1500 frames, made in
    // rounds of 1024 and 476; a remainder below 4 bytes is left unwritten.
    unsigned int frames = bytes / 4;
    unsigned int written = 0;
    while (frames > 0) {
        const unsigned int want = std::min(frames, kChunkSamples);
        const int got = QlAudMetronome::shared().getSamples(mono.data(), static_cast<int>(want));
        for (int i = 0; i < got; ++i) {
            unsigned char* frame = buf + 4 * (written + static_cast<unsigned int>(i));
            // The same mono sample goes to left and right; memcpy is used because buf has no
            // guaranteed 16-bit alignment.
            std::memcpy(frame, &mono[static_cast<size_t>(i)], 2);
            std::memcpy(frame + 2, &mono[static_cast<size_t>(i)], 2);
        }
        written += static_cast<unsigned int>(got);
        frames -= want;
    }
    return static_cast<int>(4 * written);
}

int audfile_metronome_getposition(AUDFILE_OBJ*, int64_t* position) {
    if (position == nullptr) {
        return AUDFILE_ERR_PARAM;
    }
    *position = QlAudMetronome::shared().bpm();
    return AUDFILE_OK;
}

int audfile_metronome_seek(AUDFILE_OBJ*, int64_t bpm) {
    // The tempo must fit an unsigned 32-bit value; anything else is refused before the metronome
    // is touched.
    if (bpm < 0 || bpm > int64_t{std::numeric_limits<uint32_t>::max()}) {
        return AUDFILE_ERR_PARAM;
    }
    QlAudMetronome::shared().changeBpm(bpm);
    return AUDFILE_OK;
}

void audfile_metronome_hook_getpcmdata(AUDFILE_OBJ*, unsigned char* buf, unsigned int bytes) {
    QlAudMetronome::shared().detectClicks(buf, bytes);
}
