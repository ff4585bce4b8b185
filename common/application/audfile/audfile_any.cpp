/*
 * Plays any file libsndfile can decode as 16-bit stereo at the player's rate. Opening builds an
 * AnyFile and stores its pointer in the player's codec_handle, where 0 means no file; closing
 * takes it back and frees it. A read pulls float frames through produce, which decodes directly or
 * by way of libsamplerate, and then converts them to 16 bits. codec_pos counts frames at the
 * player's rate, not the file's, and reading, seeking and wrapping must keep it in step with the
 * decoder.
 */
#include "QlAudFileCodecs.h"

#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

// Samples are copied into the player's buffer with memcpy in native byte order, so a big-endian
// build has to be refused.
static_assert(std::endian::native == std::endian::little, "the player's PCM is little-endian 16-bit");

namespace {

// Frames converted per round; the buffers are sized once at open so reads do not allocate.
constexpr long kBlockFrames = 1024;
constexpr int kStereo = 2;

/** One opened file: the decoder, the rate converter (none when the rates match) and their buffers. */
struct AnyFile {
    SNDFILE* file = nullptr;
    // libsndfile expects a zeroed format field when it opens a file for reading.
    SF_INFO info{};
    SRC_STATE* converter = nullptr;
    double ratio = 1.0;
    std::vector<float> decoded;  // file channels, one block
    std::vector<float> pending;  // stereo frames read but not yet converted
    long pending_start = 0;
    long pending_frames = 0;
    bool input_done = false;  // the decoder has reached the end of the file
    std::vector<float> converted;
    std::vector<short> samples;

    // Frees the converter but not the SNDFILE: whoever drops an AnyFile with an open file calls
    // sf_close first, as audfile_any_close does to return its result.
    ~AnyFile() {
        if (converter != nullptr) {
            src_delete(converter);
        }
    }
};

AnyFile* handleOf(const AUDFILE_OBJ* player) {
    return reinterpret_cast<AnyFile*>(static_cast<intptr_t>(player->codec_handle));
}

/** Decodes up to `frames` file frames as stereo into `out`: mono on both channels, the first two of more. */
long decodeStereo(AnyFile& any, float* out, long frames) {
    const int channels = any.info.channels;
    // The request is capped at one block because decoded has room for just that many file frames.
    // Fewer frames may come back, and 0 means the end.
    const sf_count_t got = sf_readf_float(any.file, any.decoded.data(), std::min(frames, kBlockFrames));
    for (sf_count_t i = 0; i < got; ++i) {
        const float* in = any.decoded.data() + i * channels;
        out[2 * i] = in[0];
        out[2 * i + 1] = channels == 1 ? in[0] : in[1];
    }
    return static_cast<long>(got);
}

/** Produces up to `frames` stereo frames at the player's rate into `out`; 0 at the end; -1 on an error. */
long produce(AnyFile& any, float* out, long frames) {
    if (any.converter == nullptr) {
        return decodeStereo(any, out, frames);
    }
    // The converter may take input without giving output yet, so the loop goes on until frames
    // come out, the input is used up or an error occurs.
    for (;;) {
        // New input is decoded once the old block is fully consumed. A decode of 0 frames sets
        // input_done, which is passed on as end_of_input so that the converter hands out the
        // frames it still holds.
        if (any.pending_frames == 0 && !any.input_done) {
            any.pending_start = 0;
            any.pending_frames = decodeStereo(any, any.pending.data(), kBlockFrames);
            any.input_done = any.pending_frames == 0;
        }
        SRC_DATA data{};
        data.data_in = any.pending.data() + any.pending_start * kStereo;
        data.input_frames = any.pending_frames;
        data.data_out = out;
        data.output_frames = frames;
        data.end_of_input = any.input_done ? 1 : 0;
        // The ratio is output rate over input rate, about 1.088 for a 44100 Hz file on a 48000 Hz
        // player.
        data.src_ratio = any.ratio;
        if (src_process(any.converter, &data) != 0) {
            return -1;
        }
        // The converter may take just part of the block; the rest stays in pending for the next
        // round or call.
        any.pending_start += data.input_frames_used;
        any.pending_frames -= data.input_frames_used;
        if (data.output_frames_gen > 0) {
            return data.output_frames_gen;
        }
        if (any.input_done && any.pending_frames == 0) {
            return 0;
        }
        if (data.input_frames_used == 0 && any.pending_frames > 0) {
            return -1;  // the converter neither takes input nor gives output: it cannot go on
        }
    }
}

/** Puts the decoder at file frame `frame` and forgets what the converter held. @return 0 or -1. */
int moveTo(AnyFile& any, sf_count_t frame) {
    if (sf_seek(any.file, frame, SEEK_SET) != frame) {
        return AUDFILE_ERR_FAILED;
    }
    // Without the reset, sound from before the jump would leak into the first frames after it.
    // Clearing input_done below lets playback resume after the end was reached.
    if (any.converter != nullptr && src_reset(any.converter) != 0) {
        return AUDFILE_ERR_FAILED;
    }
    any.pending_start = 0;
    any.pending_frames = 0;
    any.input_done = false;
    return AUDFILE_OK;
}

int openError() {
    // With a null handle sf_error reports on the latest failed sf_open, so this must run before
    // another libsndfile call changes that.
    switch (sf_error(nullptr)) {
        case SF_ERR_UNRECOGNISED_FORMAT:
        case SF_ERR_MALFORMED_FILE:
        case SF_ERR_UNSUPPORTED_ENCODING:
            return AUDFILE_ERR_UNUSABLE;
        default:
            return AUDFILE_ERR_FAILED;
    }
}

}  // namespace

bool audfile_any_canopen(const char*) {
    return true;
}

int audfile_any_open(AUDFILE_OBJ* player, const char* path) {
    if (player == nullptr || path == nullptr || player->rate == 0) {
        return AUDFILE_ERR_FAILED;
    }
    auto any = std::unique_ptr<AnyFile>(new (std::nothrow) AnyFile);
    if (!any) {
        return AUDFILE_ERR_FAILED;
    }
    any->file = sf_open(path, SFM_READ, &any->info);
    if (any->file == nullptr) {
        return openError();
    }
    // The checks are gathered in one lambda so that each failure passes through the single
    // sf_close below.
    const int result = [&]() {
        if (any->info.channels < 1 || any->info.samplerate <= 0) {
            return static_cast<int>(AUDFILE_ERR_UNUSABLE);
        }
        if (static_cast<uint32_t>(any->info.samplerate) != player->rate) {
            int error = 0;
            any->converter = src_new(SRC_SINC_FASTEST, kStereo, &error);
            if (any->converter == nullptr) {
                return static_cast<int>(AUDFILE_ERR_FAILED);
            }
            any->ratio = static_cast<double>(player->rate) / any->info.samplerate;
        }
        // This also tests that the file can seek; one that cannot is refused at open.
        if (moveTo(*any, 0) != AUDFILE_OK) {
            return static_cast<int>(AUDFILE_ERR_FAILED);
        }
        return static_cast<int>(AUDFILE_OK);
    }();
    if (result != AUDFILE_OK) {
        sf_close(any->file);
        return result;
    }
    any->decoded.resize(static_cast<size_t>(kBlockFrames * any->info.channels));
    any->pending.resize(kBlockFrames * kStereo);
    any->converted.resize(kBlockFrames * kStereo);
    any->samples.resize(kBlockFrames * kStereo);
    // Frames divided by frames per millisecond: 480000 frames at 48000 Hz give 10000.
    player->file_len =
        static_cast<int64_t>(static_cast<double>(any->info.frames) / (any->info.samplerate / 1000.0));
    player->codec_pos = 0;
    // Ownership passes to the player record here, as the last step, so a failed open leaves
    // codec_handle unchanged.
    player->codec_handle = static_cast<int64_t>(reinterpret_cast<intptr_t>(any.release()));
    return AUDFILE_OK;
}

int audfile_any_close(AUDFILE_OBJ* player) {
    if (player == nullptr || player->codec_handle == 0) {
        return AUDFILE_ERR_FAILED;
    }
    std::unique_ptr<AnyFile> any(handleOf(player));
    // The handle is cleared before sf_close, so the player counts as closed even if that fails,
    // and a second close returns -1.
    player->codec_handle = 0;
    return sf_close(any->file) == 0 ? AUDFILE_OK : AUDFILE_ERR_FAILED;
}

int audfile_any_getpcmdata(AUDFILE_OBJ* player, unsigned char* buf, unsigned int bytes) {
    if (player == nullptr || buf == nullptr || player->codec_handle == 0) {
        return AUDFILE_ERR_FAILED;
    }
    AnyFile& any = *handleOf(player);
    // A request of 4099 bytes becomes 4096, which is 1024 stereo frames.
    unsigned int left = bytes - bytes % 4;
    unsigned int total = 0;
    while (left > 0) {
        const long frames = produce(any, any.converted.data(), std::min<long>(left / 4, kBlockFrames));
        if (frames < 0) {
            return AUDFILE_ERR_FAILED;
        }
        if (frames > 0) {
            const int count = static_cast<int>(frames * kStereo);
            // Scales floats from the range -1 to 1 to 16 bits and clips what lies beyond, such as
            // overshoot from the conversion.
            src_float_to_short_array(any.converted.data(), any.samples.data(), count);
            std::memcpy(buf + total, any.samples.data(), static_cast<size_t>(count) * sizeof(short));
            total += static_cast<unsigned int>(frames) * 4;
            left -= static_cast<unsigned int>(frames) * 4;
            player->codec_pos += frames;
            continue;
        }
        // Testing this before repeat also keeps a file without frames from wrapping forever.
        if (player->codec_pos == 0) {
            return AUDFILE_ERR_UNUSABLE;  // not one frame in the whole file
        }
        if (player->repeat == 0) {
            // Frames already read are returned first; the next call finds nothing more and reports
            // the end.
            if (total > 0) {
                break;
            }
            std::atomic_ref<uint8_t>(player->at_end).store(1, std::memory_order_relaxed);
            return AUDFILE_ERR_END;
        }
        if (moveTo(any, 0) != AUDFILE_OK) {
            return AUDFILE_ERR_FAILED;
        }
        player->codec_pos = 0;
    }
    return static_cast<int>(total);
}

int audfile_any_getposition(AUDFILE_OBJ* player, int64_t* position) {
    if (player == nullptr || position == nullptr || player->rate == 0) {
        return AUDFILE_ERR_PARAM;
    }
    *position = static_cast<int64_t>(static_cast<double>(player->codec_pos) / (player->rate / 1000.0));
    return AUDFILE_OK;
}

int audfile_any_seek(AUDFILE_OBJ* player, int64_t ms) {
    if (player == nullptr || player->codec_handle == 0 || ms < 0) {
        return AUDFILE_ERR_FAILED;
    }
    AnyFile& any = *handleOf(player);
    // The decoder position counts at the file's rate and codec_pos at the player's: 1000 ms is
    // frame 48000 in a 48000 Hz file, but codec_pos 44100 on a 44100 Hz player. codec_pos changes
    // after moveTo succeeds, so a failed seek keeps the old value.
    const auto frame = static_cast<sf_count_t>(any.info.samplerate / 1000.0 * static_cast<double>(ms));
    if (moveTo(any, frame) != AUDFILE_OK) {
        return AUDFILE_ERR_FAILED;
    }
    player->codec_pos = static_cast<int64_t>(player->rate / 1000.0 * static_cast<double>(ms));
    return AUDFILE_OK;
}
