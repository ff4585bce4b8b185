#include "htc_base64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kInvalid = -1;
constexpr int kSpace = -2;

int valueOf(unsigned char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    switch (c) {
        case '+':
            return 62;
        case '/':
            return 63;
        case ' ':
        case '\t':
        case '\n':
        case '\r':
        case '\v':
        case '\f':
            return kSpace;
        default:
            return kInvalid;
    }
}

}  // namespace

int32_t htc_base64_encode(char* out, int32_t out_size, const uint8_t* in, int32_t in_length) {
    if (out == nullptr || in == nullptr || out_size < 4 || in_length < 1) {
        return -1;
    }
    int32_t written = 0;
    for (int32_t read = 0; read < in_length; read += 3) {
        if (out_size - written < 4) {
            return -1;
        }
        int32_t rest = in_length - read;
        uint32_t group = static_cast<uint32_t>(in[read]) << 16;
        if (rest > 1) {
            group |= static_cast<uint32_t>(in[read + 1]) << 8;
        }
        if (rest > 2) {
            group |= in[read + 2];
        }
        out[written] = kAlphabet[(group >> 18) & 0x3F];
        out[written + 1] = kAlphabet[(group >> 12) & 0x3F];
        out[written + 2] = rest > 1 ? kAlphabet[(group >> 6) & 0x3F] : '=';
        out[written + 3] = rest > 2 ? kAlphabet[group & 0x3F] : '=';
        written += 4;
    }
    return written;
}

int32_t htc_base64_decode(uint8_t* out, int32_t out_size, const char* in, int32_t in_length) {
    if (out == nullptr || in == nullptr || out_size < 1 || in_length < 1) {
        return -1;
    }
    int32_t written = 0;
    uint32_t group = 0;
    int pending = 0;  // characters in group
    for (int32_t i = 0; i < in_length && in[i] != '='; ++i) {
        int value = valueOf(static_cast<unsigned char>(in[i]));
        if (value == kSpace) {
            continue;
        }
        if (value == kInvalid) {
            return -1;
        }
        group = (group << 6) | static_cast<uint32_t>(value);
        if (++pending == 4) {
            if (out_size - written < 3) {
                return -1;
            }
            out[written] = static_cast<uint8_t>(group >> 16);
            out[written + 1] = static_cast<uint8_t>(group >> 8);
            out[written + 2] = static_cast<uint8_t>(group);
            written += 3;
            group = 0;
            pending = 0;
        }
    }
    if (pending == 1) {
        return -1;
    }
    if (pending > 1) {
        int32_t tail_bytes = pending - 1;
        if (out_size - written < tail_bytes) {
            return -1;
        }
        group <<= 6 * (4 - pending);
        out[written++] = static_cast<uint8_t>(group >> 16);
        if (tail_bytes == 2) {
            out[written++] = static_cast<uint8_t>(group >> 8);
        }
    }
    return written;
}
