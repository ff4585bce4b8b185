/*
 * Packs two flags into a four-byte appendage and finds them again in one that may be longer. The
 * parser skips the leading text, then steps from entry to entry by their lengths until it meets
 * type 2.
 */
#include "RoomAppendage.h"

#include <cstring>

namespace {

constexpr uint8_t kFlagsType = 2;
constexpr size_t kShortestAppendage = 4;  // the empty text's NUL and one entry of one value byte

}  // namespace

size_t appendage_make_data(uint8_t* buffer, size_t capacity, const APPENDAGE_DATA* flags) {
    if (buffer == nullptr || flags == nullptr || capacity < kShortestAppendage) {
        return 0;
    }
    std::memset(buffer, 0, capacity);
    buffer[1] = kFlagsType;
    buffer[2] = 1;
    // Any non-zero flag sets its bit: flag1 = 5 and flag2 = 0 give 2, both set give 3.
    buffer[3] = static_cast<uint8_t>((flags->flag1 != 0 ? 2u : 0u) | (flags->flag2 != 0 ? 1u : 0u));
    return kShortestAppendage;
}

bool appendage_parse_data(const uint8_t* data, size_t length, APPENDAGE_DATA* out) {
    if (data == nullptr || out == nullptr || length < kShortestAppendage) {
        return false;
    }
    const void* text_end = std::memchr(data, 0, length);
    if (text_end == nullptr) {
        return false;
    }
    // The NUL lies inside the data, so at is at most length and length - at cannot wrap.
    size_t at = static_cast<size_t>(static_cast<const uint8_t*>(text_end) - data) + 1;
    // Each entry needs its type and length bytes; a value that runs past the end is not there.
    while (length - at >= 2) {
        const uint8_t type = data[at];
        const size_t value_length = data[at + 1];
        const size_t value_at = at + 2;
        // With length 6 and value_at 3, three bytes remain, so a value_length of 4 fails.
        if (value_length > length - value_at) {
            return false;
        }
        if (type == kFlagsType) {
            if (value_length != 1) {
                return false;
            }
            const uint8_t value = data[value_at];
            out->flag1 = static_cast<uint8_t>((value >> 1) & 1u);
            out->flag2 = static_cast<uint8_t>(value & 1u);
            return true;
        }
        // Even an empty value moves on by two bytes, so the loop ends.
        at = value_at + value_length;
    }
    return false;
}
