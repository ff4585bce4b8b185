/*
 * Turns a launch link into a fixed-size record in two stages. QLBootUriInfo_ReadLaunchUri strips
 * the scheme, picks out the plug-in's warning and decodes the Base64 rest; QLBootUriInfo_ReadText
 * then finds the keyword and lets readPairs walk the key=value pairs. A PairReader lives for one
 * walk and remembers which keys it has seen, and the first pair it refuses ends the walk. Pairs
 * stored before that stay in the record, so a filled record does not prove that the whole link was
 * well formed.
 */
#include "QLBootUriInfo.h"

#include <htc_base64.h>
#include <uriutil.h>

#include <array>
#include <cstring>
#include <limits>
#include <strings.h>

namespace {

// Must equal the length of QL_URI_SCHEME, since it serves both as the compare length and as the
// number of characters skipped.
constexpr size_t kSchemeLength = 10;
constexpr size_t kVstWarnLength = 7;
/** The decoded link with room for the NUL behind it. */
constexpr size_t kDecodedCapacity = 1024;

enum class Key { mode, pid, groupname, nickname, password, appendage, key, xid, code };

struct KeyName {
    const char* name;
    Key key;
};

// The position of an entry is also its index in PairReader::m_stored, so a new key needs a new
// entry here and a case in storeValue.
constexpr std::array<KeyName, 9> kKeys{{{"mode", Key::mode},
                                        {"pid", Key::pid},
                                        {"groupname", Key::groupname},
                                        {"nickname", Key::nickname},
                                        {"password", Key::password},
                                        {"appendage", Key::appendage},
                                        {"key", Key::key},
                                        {"xid", Key::xid},
                                        {"code", Key::code}}};

void clear(QUORALINE_URI_INFO* info) {
    // Zero bytes also make each text field an empty, terminated string. Only mode needs another
    // start value, because 0 is a valid join mode.
    std::memset(info, 0, sizeof(*info));
    info->mode = QL_URI_MODE_NONE;
}

bool isKeyLetter(char c) {
    return c >= 'a' && c <= 'z';
}

/** Percent-decodes into a text field, leaving room for its NUL; a field that cannot take the value
 *  stays empty. */
template <size_t N>
bool storeText(char (&field)[N], const char* value, uint32_t length) {
    const uint32_t written = uriutil_percent_decode(value, length, field, N - 1);
    if (written == URIUTIL_ERROR) {
        // Wipes the whole field, so no part of a refused value can be read as if it were complete.
        std::memset(field, 0, N);
        return false;
    }
    field[written] = '\0';
    return true;
}

bool storeMode(QUORALINE_URI_INFO* info, const char* value, uint32_t length) {
    // Exactly one digit from 0 to 3 is taken: "2" gives 2, while "", "02" and "4" are refused and
    // leave mode at -1.
    if (length != 1 || value[0] < '0' || value[0] > '3') {
        return false;
    }
    info->mode = value[0] - '0';
    return true;
}

// Decimal digits only. An empty value passes the loop untouched and stores 0, which differs from
// the 0xFFFFFFFF of a link without the key.
bool storePid(QUORALINE_URI_INFO* info, const char* value, uint32_t length) {
    uint64_t pid = 0;
    for (uint32_t i = 0; i < length; ++i) {
        if (value[i] < '0' || value[i] > '9') {
            return false;
        }
        pid = pid * 10 + static_cast<uint64_t>(value[i] - '0');
        // Checked after each digit, so pid is at most 4294967295 before the next multiplication
        // and the 64-bit sum cannot overflow. 4294967296 is refused at its last digit.
        if (pid > std::numeric_limits<uint32_t>::max()) {
            return false;
        }
    }
    info->pid = static_cast<uint32_t>(pid);
    return true;
}

/** Stores one pair; false (the reading ends) for an unknown or repeated key or a value the key
 *  refuses. */
class PairReader {
public:
    explicit PairReader(QUORALINE_URI_INFO* info) : m_info(info) {}

    bool store(const char* key, size_t key_length, const char* value, size_t value_length) {
        for (size_t i = 0; i < kKeys.size(); ++i) {
            // Equal length comes first: it rejects a mere prefix such as "pass" for "password" and
            // keeps memcmp inside the table's name.
            if (std::strlen(kKeys[i].name) == key_length &&
                std::memcmp(kKeys[i].name, key, key_length) == 0) {
                if (m_stored[i]) {
                    return false;
                }
                m_stored[i] = true;
                return storeValue(kKeys[i].key, value, static_cast<uint32_t>(value_length));
            }
        }
        return false;
    }

private:
    bool storeValue(Key key, const char* value, uint32_t length) {
        switch (key) {
            case Key::mode:
                return storeMode(m_info, value, length);
            case Key::pid:
                return storePid(m_info, value, length);
            case Key::groupname:
                return storeText(m_info->groupname, value, length);
            case Key::nickname:
                return storeText(m_info->nickname, value, length);
            case Key::password:
                return storeText(m_info->password, value, length);
            case Key::appendage:
                return storeText(m_info->appendage, value, length);
            case Key::key:
                return storeText(m_info->key, value, length);
            case Key::xid:
                return storeText(m_info->xid, value, length);
            case Key::code:
                return storeText(m_info->code, value, length);
        }
        return false;
    }

    QUORALINE_URI_INFO* m_info;
    std::array<bool, kKeys.size()> m_stored{};
};

/** Reads "[/]?key=value&key=value..." behind the keyword. */
void readPairs(const char* at, QUORALINE_URI_INFO* info) {
    if (*at == '/') {
        ++at;
    }
    if (at[0] != '?' || at[1] == '\0') {
        return;
    }
    ++at;
    PairReader reader(info);
    // Traced on "mode=2&groupname=a%20b": the first round stores "2" under mode and steps over
    // "&"; the second passes the raw "a%20b", which is stored as "a b", and stops at the NUL. A
    // value ends at a raw "&", so one that contains this character must write it as %26.
    while (true) {
        const char* key = at;
        while (isKeyLetter(*at)) {
            ++at;
        }
        // An empty key, another character in a key, or a key without "=" at the end ends the reading.
        if (at == key || *at != '=') {
            return;
        }
        const size_t key_length = static_cast<size_t>(at - key);
        const char* value = ++at;
        while (*at != '\0' && *at != '&') {
            ++at;
        }
        // The pair is stored before the end of the text is tested; otherwise the last pair would
        // be lost.
        if (!reader.store(key, key_length, value, static_cast<size_t>(at - value)) || *at == '\0') {
            return;
        }
        ++at;
    }
}

}  // namespace

void QLBootUriInfo_ReadText(const char* text, QUORALINE_URI_INFO* info) {
    if (text == nullptr || info == nullptr) {
        return;
    }
    clear(info);
    // Set here and not in clear, so that a record whose link could not be decoded keeps pid 0 and
    // can be told apart.
    info->pid = QL_URI_PID_NONE;
    // "leavegroup" and "login" count only where no earlier keyword of the list occurs anywhere.
    if (const char* found = std::strstr(text, "joingroup")) {
        info->kind = QL_URI_KIND_JOINGROUP;
        readPairs(found + std::strlen("joingroup"), info);
    } else if (std::strstr(text, "leavegroup") != nullptr) {
        info->kind = QL_URI_KIND_LEAVEGROUP;
    } else if (const char* login = std::strstr(text, "login")) {
        info->kind = QL_URI_KIND_LOGIN;
        readPairs(login + std::strlen("login"), info);
    }
}

bool QLBootUriInfo_ReadLaunchUri(const std::string& uri, bool plugin_running, QUORALINE_URI_INFO* info) {
    if (info == nullptr) {
        return false;
    }
    clear(info);
    size_t rest = 0;
    // With this check rest never exceeds uri.size(), so the compare below cannot throw and the
    // subtraction after it cannot wrap.
    if (uri.size() >= kSchemeLength && strncasecmp(uri.c_str(), QL_URI_SCHEME, kSchemeLength) == 0) {
        rest = kSchemeLength;
    }
    // A case-sensitive prefix test: text behind "vstwarn" is ignored. Without a running plug-in
    // the same characters go on to the Base64 decoder.
    if (plugin_running && uri.compare(rest, kVstWarnLength, QL_URI_VSTWARN) == 0) {
        return true;
    }
    const size_t rest_length = uri.size() - rest;
    // The decoder takes its length as int32_t; a longer rest would change its value in the cast.
    if (rest_length > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        return false;
    }
    // Zero-filled, and the decoder is offered one byte less than the size, so the text handed to
    // QLBootUriInfo_ReadText ends in a NUL even at the full 1023 bytes.
    std::array<uint8_t, kDecodedCapacity> decoded{};
    if (htc_base64_decode(decoded.data(), static_cast<int32_t>(decoded.size() - 1), uri.data() + rest,
                          static_cast<int32_t>(rest_length)) < 0) {
        return false;
    }
    QLBootUriInfo_ReadText(reinterpret_cast<const char*>(decoded.data()), info);
    return false;
}
