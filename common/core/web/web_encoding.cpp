/*
 * Compares texts without regard to ASCII case, percent-encodes values and builds the address for
 * posting a message. The address is built from a configured origin, which must pass a strict check
 * first, and from values that each go through put_encoded_string. That function appends, so the
 * builder can write the query piece by piece into one text.
 */
#include "web_encoding.h"

#include <DeploymentParams.h>
#include <uriutil.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Three times the length must fit in the encoder's 32-bit sizes.
constexpr std::size_t kMaxEncodableLength = 1431655765u;

// Works without the C locale, so bytes outside "A" to "Z" are left alone whatever locale is set.
unsigned char lowerAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// "https://" and a host (with an optional port): no path, query, fragment, user part or blank.
bool isHttpsOrigin(const std::string& origin) {
    static const std::string kScheme = "https://";
    if (origin.size() <= kScheme.size() || origin.compare(0, kScheme.size(), kScheme) != 0) {
        return false;
    }
    for (std::size_t i = kScheme.size(); i < origin.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(origin[i]);
        if (c <= ' ' || c >= 0x7F || c == '/' || c == '?' || c == '#' || c == '@' || c == '\\') {
            return false;
        }
    }
    return true;
}

}  // namespace

int qlt_strcasecmp(const char* a, const char* b, std::size_t count) {
    if (a == nullptr || b == nullptr) {
        return (a == nullptr ? 0 : 1) - (b == nullptr ? 0 : 1);
    }
    for (std::size_t i = 0; count == 0 || i < count; ++i) {
        const unsigned char ca = lowerAscii(static_cast<unsigned char>(a[i]));
        const unsigned char cb = lowerAscii(static_cast<unsigned char>(b[i]));
        // Ending on a shared NUL keeps the unlimited loop of count 0 inside both texts. "Ab"
        // against "aC" stops at the second character and returns 98 - 99 = -1.
        if (ca != cb || ca == '\0') {
            return static_cast<int>(ca) - static_cast<int>(cb);
        }
    }
    return 0;
}

void put_encoded_string(std::string& out, const char* s) {
    if (s == nullptr) {
        return;
    }
    const std::size_t length = std::strlen(s);
    if (length == 0 || length >= kMaxEncodableLength) {
        return;
    }
    // The worst case is three output characters for each input byte; the longest accepted text
    // needs 4294967292, still within 32 bits.
    std::vector<char> encoded(length * 3);
    const uint32_t written = uriutil_percent_encode(s, static_cast<uint32_t>(length), encoded.data(),
                                                    static_cast<uint32_t>(encoded.size()));
    if (written == URIUTIL_ERROR) {
        return;
    }
    out.append(encoded.data(), written);
}

void twitter_make_tweeturl(const char* message, const char* link, std::string& out) {
    out.clear();
    const std::string origin = qlconstparam::GetParam("social_intent_url");
    if (!isHttpsOrigin(origin)) {
        return;
    }
    // An empty but non-null message still writes "?text=", so the link that follows is joined with
    // "&".
    out = origin + "/intent/tweet";
    if (message != nullptr) {
        out += "?text=";
        put_encoded_string(out, message);
    }
    if (link != nullptr) {
        out += message != nullptr ? "&url=" : "?url=";
        put_encoded_string(out, link);
    }
}
