/*
 * Escapes text byte by byte for addresses and JSON bodies. The append functions add to the end of
 * the caller's string, so a request can be built piece by piece, and keep no state between calls.
 */
#include "WebApiEncoding.h"

#include <uriutil.h>

#include <algorithm>
#include <cstring>

namespace qlwebapi {

namespace {

// `byte` has to be unsigned: 0xC3 gives index 12 and then 3, so "%C3", while a negative char would
// index outside the table.
void appendEscapedByte(std::string& out, unsigned char byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

}  // namespace

void deleteLineBreaks(std::string& text) {
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }),
               text.end());
}

void appendPercentEncoded(std::string& out, const std::string& text) {
    if (text.empty()) {
        return;
    }
    // Every byte takes at most three characters, so the encoder cannot run out of room.
    std::string encoded(text.size() * 3, '\0');
    const uint32_t written = uriutil_percent_encode(text.data(), static_cast<uint32_t>(text.size()),
                                                    encoded.data(), static_cast<uint32_t>(encoded.size()));
    // The buffer is usually larger than the result: "a b" gets 9 bytes of room but yields "a%20b",
    // so 5 are appended. On an encoder error `out` stays unchanged.
    if (written != URIUTIL_ERROR) {
        out.append(encoded, 0, written);
    }
}

void appendQueryToken(std::string& out, const std::string& token) {
    for (const char c : token) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte > 0x7E || std::strchr("&#%", c) != nullptr) {
            appendEscapedByte(out, byte);
        } else {
            out += c;
        }
    }
}

void appendJsonString(std::string& out, const std::string& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        } else {
            // Bytes from 0x80 up pass through, so UTF-8 input stays UTF-8.
            out += c;
        }
    }
    out += '"';
}

}  // namespace qlwebapi
