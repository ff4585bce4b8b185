#include "uriutil.h"

#include <array>

namespace {

enum CharClass : uint8_t {
    kUnreserved = 0x80,  // low bits: unused
    kHexDigit = 0x40,    // low bits: the digit's value
    kValueMask = 0x0F,
};

constexpr std::array<uint8_t, 256> makeClassTable() {
    std::array<uint8_t, 256> table{};
    for (int c = 'A'; c <= 'Z'; ++c) {
        table[c] |= kUnreserved;
    }
    for (int c = 'a'; c <= 'z'; ++c) {
        table[c] |= kUnreserved;
    }
    for (int c = '0'; c <= '9'; ++c) {
        table[c] = static_cast<uint8_t>(kUnreserved | kHexDigit | (c - '0'));
    }
    for (int c : {'-', '.', '_', '~'}) {
        table[c] |= kUnreserved;
    }
    for (int i = 0; i < 6; ++i) {
        table['A' + i] = static_cast<uint8_t>(table['A' + i] | kHexDigit | (10 + i));
        table['a' + i] = static_cast<uint8_t>(table['a' + i] | kHexDigit | (10 + i));
    }
    return table;
}

constexpr std::array<uint8_t, 256> kClass = makeClassTable();
constexpr char kUpperHex[] = "0123456789ABCDEF";

uint8_t classOf(char c) {
    return kClass[static_cast<unsigned char>(c)];
}

}  // namespace

uint32_t uriutil_percent_encode(const char* in, uint32_t in_length, char* out, uint32_t out_size) {
    if (in_length == 0) {
        return 0;
    }
    if (in == nullptr || out == nullptr) {
        return URIUTIL_ERROR;
    }
    uint32_t written = 0;
    for (uint32_t i = 0; i < in_length; ++i) {
        const char c = in[i];
        if ((classOf(c) & kUnreserved) != 0) {
            if (out_size - written < 1) {
                return URIUTIL_ERROR;
            }
            out[written++] = c;
            continue;
        }
        if (out_size - written < 3) {
            return URIUTIL_ERROR;
        }
        const auto byte = static_cast<unsigned char>(c);
        out[written] = '%';
        out[written + 1] = kUpperHex[byte >> 4];
        out[written + 2] = kUpperHex[byte & 0x0F];
        written += 3;
    }
    return written;
}

uint32_t uriutil_percent_decode(const char* in, uint32_t in_length, char* out, uint32_t out_size) {
    if (in_length == 0) {
        return 0;
    }
    if (in == nullptr || out == nullptr) {
        return URIUTIL_ERROR;
    }
    uint32_t written = 0;
    for (uint32_t i = 0; i < in_length; ++i) {
        if (written == out_size) {
            return URIUTIL_ERROR;
        }
        const char c = in[i];
        if (c == '+') {
            out[written++] = ' ';
            continue;
        }
        if (c != '%') {
            out[written++] = c;
            continue;
        }
        if (in_length - i < 3) {
            return URIUTIL_ERROR;
        }
        const uint8_t high = classOf(in[i + 1]);
        const uint8_t low = classOf(in[i + 2]);
        if ((high & kHexDigit) == 0 || (low & kHexDigit) == 0) {
            return URIUTIL_ERROR;
        }
        out[written++] = static_cast<char>(((high & kValueMask) << 4) | (low & kValueMask));
        i += 2;
    }
    return written;
}
