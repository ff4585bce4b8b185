/*
 * Walks the chunks of an in-memory RIFF/WAVE image and reports where its PCM lies. The RIFF header
 * is checked against the real size first, then each chunk is bounded before its body is read, and
 * the format and data chunks are validated as they are met. Results gather in a local structure
 * that is copied to the caller only after both chunks have passed.
 */
#include "rtp_ses_alarm.h"

#include <cstring>

namespace {

constexpr uint64_t kRiffHeaderBytes = 12;
constexpr uint64_t kChunkHeaderBytes = 8;
constexpr uint64_t kMinimumImageBytes = 21;
constexpr uint32_t kFormatChunkBytes = 16;
constexpr uint16_t kFormatIntegerPcm = 1;

uint16_t le16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool is_id(const unsigned char* p, const char* id) {
    return std::memcmp(p, id, 4) == 0;
}

bool format_fits(const unsigned char* fmt, uint16_t channels, uint16_t bits, uint32_t* rate) {
    const uint16_t format = le16(fmt);
    const uint16_t fmt_channels = le16(fmt + 2);
    const uint32_t fmt_rate = le32(fmt + 4);
    const uint32_t byte_rate = le32(fmt + 8);
    const uint16_t block_align = le16(fmt + 12);
    const uint16_t fmt_bits = le16(fmt + 14);
    if (format != kFormatIntegerPcm || fmt_channels != channels || fmt_bits != bits) {
        return false;
    }
    if (fmt_rate != 44100 && fmt_rate != 48000) {
        return false;
    }
    const uint32_t expected_align = uint32_t{channels} * bits / 8;
    // Two channels of 16 bits give an align of 4 and a byte rate of 176400 at 44100 Hz. The
    // product is taken in 64 bits so that a wrapped value cannot match.
    if (block_align != expected_align || uint64_t{byte_rate} != uint64_t{expected_align} * fmt_rate) {
        return false;
    }
    *rate = fmt_rate;
    return true;
}

}  // namespace

int rtp_ses_alarm_parse_wave(const unsigned char* image, uint64_t size, uint16_t channels, uint16_t bits,
                             RTP_SES_ALARM_WAVE* out) {
    // Non-zero channels and whole bytes per sample keep the frame size at 1 or more, which the
    // modulo on the data length relies on.
    if (image == nullptr || out == nullptr || channels == 0 || bits == 0 || bits % 8 != 0) {
        return RTP_SES_ALARM_ERR_PARAM;
    }
    // The size test comes first so that the header reads stay inside the image; the 64-bit sum
    // keeps a size field near 0xFFFFFFFF from wrapping.
    if (size < kRiffHeaderBytes || !is_id(image, "RIFF") || uint64_t{le32(image + 4)} + 8 != size ||
        size < kMinimumImageBytes || !is_id(image + 8, "WAVE")) {
        return RTP_SES_ALARM_ERR_HEADER;
    }
    const uint64_t frame_bytes = uint64_t{channels} * bits / 8;
    bool have_format = false;
    bool have_data = false;
    RTP_SES_ALARM_WAVE found{0, 0, 0, channels, bits};
    // Every chunk moves the walk on by at least its 8-byte header and must end inside the image.
    uint64_t pos = kRiffHeaderBytes;
    while (pos < size && !(have_format && have_data)) {
        if (size - pos < kChunkHeaderBytes) {
            return RTP_SES_ALARM_ERR_TRUNCATED;
        }
        const unsigned char* header = image + pos;
        const uint64_t length = le32(header + 4);
        const uint64_t body = pos + kChunkHeaderBytes;
        // Compared with the bytes left instead of adding to the position; the check above
        // guarantees that body is at most size.
        if (length > size - body) {
            return RTP_SES_ALARM_ERR_TRUNCATED;
        }
        if (is_id(header, "fmt ")) {
            // A repeat is noticed only while the other chunk is still missing, because the walk
            // ends once both are found.
            if (have_format) {
                return RTP_SES_ALARM_ERR_DUPLICATE;
            }
            // The length is tested first, as format_fits reads 16 bytes without a bound of its
            // own.
            if (length != kFormatChunkBytes || !format_fits(image + body, channels, bits, &found.rate)) {
                return RTP_SES_ALARM_ERR_FORMAT;
            }
            have_format = true;
        } else if (is_id(header, "data")) {
            if (have_data) {
                return RTP_SES_ALARM_ERR_DUPLICATE;
            }
            // With 4-byte frames, 4098 bytes are refused (remainder 2), while an empty data chunk
            // passes with data_bytes 0.
            if (length % frame_bytes != 0) {
                return RTP_SES_ALARM_ERR_DATA_LENGTH;
            }
            found.data_offset = body;
            found.data_bytes = length;
            have_data = true;
        }
        pos = body + length;
    }
    if (!have_format || !have_data) {
        return RTP_SES_ALARM_ERR_MISSING;
    }
    *out = found;
    return RTP_SES_ALARM_OK;
}
