#pragma once

// Reader of alarm sounds: finds the PCM of a RIFF/WAVE image held in memory and checks that it has the
// sample format the device plays. It only reads the image; it copies and allocates nothing.
//
//   offset 0   "RIFF"  size (LE32) = image bytes - 8
//   offset 8   "WAVE"
//   offset 12  chunk: id (4 bytes), length (LE32), data (length bytes), next chunk right after the data
//              (no pad byte is skipped after an odd length)
//   "fmt " chunk, 16 bytes: format (LE16, 1 = integer PCM), channels (LE16), rate (LE32),
//              byte rate (LE32), block align (LE16), bits per sample (LE16)
//
// Offsets are 64-bit and every chunk must end inside the image, so no image can make the walk wrap,
// loop or read outside it. Any thread; no state.

#include <cstdint>

#define RTP_SES_ALARM_RESULTS(X)                                                          \
    X(RTP_SES_ALARM_OK, 0, "success")                                                     \
    X(RTP_SES_ALARM_ERR_PARAM, -1, "bad argument")                                        \
    X(RTP_SES_ALARM_ERR_HEADER, -2, "not a RIFF/WAVE image of the size its header gives") \
    X(RTP_SES_ALARM_ERR_TRUNCATED, -3, "a chunk runs past the end of the image")          \
    X(RTP_SES_ALARM_ERR_FORMAT, -4, "the format chunk is not the device's PCM format")    \
    X(RTP_SES_ALARM_ERR_DUPLICATE, -5, "a second format or data chunk")                   \
    X(RTP_SES_ALARM_ERR_DATA_LENGTH, -6, "the data is not a whole number of frames")      \
    X(RTP_SES_ALARM_ERR_MISSING, -7, "the format or the data chunk is missing")

enum : int {
#define RTP_SES_ALARM_ENUM(name, value, text) name = value,
    RTP_SES_ALARM_RESULTS(RTP_SES_ALARM_ENUM)
#undef RTP_SES_ALARM_ENUM
};

/** Name ("RTP_SES_ALARM_ERR_FORMAT") and message of a result; "RTP_SES_ALARM_UNKNOWN" and
 *  "unknown result" for other values. Static texts. */
const char* rtp_ses_alarm_ErrorName(int result);
const char* rtp_ses_alarm_ErrorText(int result);

/** Where the PCM of an accepted image lies, and its format. */
struct RTP_SES_ALARM_WAVE {
    uint64_t data_offset;  // from the start of the image
    uint64_t data_bytes;   // a whole number of frames
    uint32_t rate;         // 44100 or 48000
    uint16_t channels;
    uint16_t bits;
};

/**
 * Checks `image` (`size` bytes, owned by the caller) and finds its PCM. The image must have one "fmt "
 * chunk saying integer PCM with `channels` channels of `bits` bits at 44100 or 48000 Hz (block align and
 * byte rate consistent) and one "data" chunk of whole frames, in either order; other chunks are skipped
 * and the walk stops once both were seen. `*out` is written only on success.
 * @return RTP_SES_ALARM_OK, or the error of the first check that failed.
 */
int rtp_ses_alarm_parse_wave(const unsigned char* image, uint64_t size, uint16_t channels, uint16_t bits,
                             RTP_SES_ALARM_WAVE* out);
