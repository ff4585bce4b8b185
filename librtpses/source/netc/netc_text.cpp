// Address text conversion. Own parser and printer rather than inet_pton/inet_ntop: the accepted forms
// and the upper-case, run-compressed output are part of what callers compare against.
#include "netc.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kGroupCount = 8;

void writeDottedQuad(const uint8_t* bytes, char* text, size_t size) {
    std::snprintf(text, size, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
}

// Writes the IPv6 text into text (at least NETC_ADDR_TEXT_BYTES bytes).
void writeIpv6(const uint8_t* bytes, char* text) {
    // Example: 2001:DB8:0:0:1:0:0:1 has zero runs of two at groups 2 and 5. The first wins, giving
    // 2001:DB8::1:0:0:1.
    uint16_t groups[kGroupCount];
    for (int i = 0; i < kGroupCount; ++i) {
        groups[i] = static_cast<uint16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
    }
    bool is_mapped = groups[5] == 0xFFFF;
    for (int i = 0; i < 5; ++i) {
        is_mapped = is_mapped && groups[i] == 0;
    }
    if (is_mapped) {
        char quad[16];
        writeDottedQuad(bytes + 12, quad, sizeof quad);
        std::snprintf(text, NETC_ADDR_TEXT_BYTES, "::FFFF:%s", quad);
        return;
    }
    // Longest run of two or more zero groups; the first of equal runs wins.
    int best_start = -1;
    // Starting at 1 with a strict comparison keeps a lone zero group as "0" and lets the first of
    // equal runs stand.
    int best_length = 1;
    for (int i = 0; i < kGroupCount;) {
        if (groups[i] != 0) {
            ++i;
            continue;
        }
        int end = i;
        while (end < kGroupCount && groups[end] == 0) {
            ++end;
        }
        if (end - i > best_length) {
            best_start = i;
            best_length = end - i;
        }
        i = end;
    }
    char* out = text;
    for (int i = 0; i < kGroupCount; ++i) {
        if (i == best_start) {
            out += std::sprintf(out, "::");
            // The loop's own increment adds the last step, so the next group handled is the one
            // right after the run.
            i += best_length - 1;
            continue;
        }
        // The "::" already ends in a colon, so the group behind the run must not add another.
        bool follows_run = best_start >= 0 && i == best_start + best_length;
        if (i > 0 && !follows_run) {
            *out++ = ':';
        }
        out += std::sprintf(out, "%X", groups[i]);
    }
    *out = '\0';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Gives -1 for anything that is not a hexadecimal digit, including the terminator, so loops over
// it stop at the end of the text.
int hexValue(char c) {
    if (isDigit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Exactly four decimal parts 0..255 without leading zeros and nothing after them.
bool parseIpv4(const char* text, uint8_t* out) {
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (*text != '.') {
                return false;
            }
            ++text;
        }
        if (!isDigit(*text)) {
            return false;
        }
        unsigned value = 0;
        const char* start = text;
        while (isDigit(*text)) {
            value = value * 10 + static_cast<unsigned>(*text - '0');
            // Checked after each digit, so a long row of digits is refused before value can
            // overflow.
            if (value > 255) {
                return false;
            }
            ++text;
        }
        // "0" passes; "00" and "01" do not.
        if (*start == '0' && text - start > 1) {
            return false;
        }
        out[part] = static_cast<uint8_t>(value);
    }
    return *text == '\0';
}

// Reads one hexadecimal group; returns the position after it or null when there is none or it is
// above 16 bits.
const char* parseGroup(const char* text, uint16_t* group) {
    unsigned value = 0;
    const char* start = text;
    for (int digit; (digit = hexValue(*text)) >= 0; ++text) {
        value = value * 16 + static_cast<unsigned>(digit);
        // The limit is on the value, not on the number of digits: 0DB8 and DB8 both give 0xDB8.
        if (value > 0xFFFF) {
            return nullptr;
        }
    }
    if (text == start) {
        return nullptr;
    }
    *group = static_cast<uint16_t>(value);
    return text;
}

// True when a dotted IPv4 tail may follow the groups: IPv4-compatible or IPv4-mapped form.
bool allowsIpv4Tail(const uint16_t* groups) {
    // Expects the groups after "::" has been expanded, since the positions decide.
    for (int i = 0; i < 5; ++i) {
        if (groups[i] != 0) {
            return false;
        }
    }
    return groups[5] == 0 || groups[5] == 0xFFFF;
}

// Collects the groups in the order written, remembers where "::" stood, and spreads them over
// eight positions at the end. On failure out may be partly written, so netc_pton passes a local
// buffer.
bool parseIpv6(const char* text, uint8_t* out) {
    uint16_t groups[kGroupCount] = {};
    int count = 0;
    int gap = -1;  // index where "::" stands
    const char* ipv4_tail = nullptr;
    // A leading colon is valid only as part of "::". The text "::" alone skips the loop and yields
    // all zeros.
    if (text[0] == ':') {
        if (text[1] != ':') {
            return false;
        }
        gap = 0;
        text += 2;
    }
    while (*text != '\0') {
        // Stops a ninth group before it is stored past the end of groups.
        if (count == kGroupCount) {
            return false;
        }
        // A dotted part is recognised by the "." before the next ":" or the end.
        const char* next = text;
        while (hexValue(*next) >= 0) {
            ++next;
        }
        if (*next == '.') {
            // The dotted part fills the last two groups, so at most six can precede it.
            if (count > 6) {
                return false;
            }
            ipv4_tail = text;
            break;
        }
        const char* after = parseGroup(text, &groups[count]);
        if (after == nullptr) {
            return false;
        }
        ++count;
        text = after;
        if (*text == '\0') {
            break;
        }
        if (*text != ':') {
            return false;
        }
        ++text;
        if (*text == ':') {
            // With a second "::" the length of each gap would be ambiguous.
            if (gap >= 0) {
                return false;
            }
            gap = count;
            ++text;
        } else if (*text == '\0') {
            return false;  // a single trailing ":"
        }
    }
    int total = count + (ipv4_tail != nullptr ? 2 : 0);
    // Without "::" all eight groups must be present. With it at most seven may be, so "::" stands
    // for at least one zero group.
    if (gap < 0 ? total != kGroupCount : total >= kGroupCount) {
        return false;
    }
    uint16_t expanded[kGroupCount] = {};
    int missing = kGroupCount - total;
    for (int i = 0; i < count; ++i) {
        // Groups written after "::" move to the end. In 2001:DB8::1 three groups are read, gap is
        // 2 and missing is 5, so the group at index 2 lands at index 7.
        expanded[gap >= 0 && i >= gap ? i + missing : i] = groups[i];
    }
    if (ipv4_tail != nullptr) {
        if (!allowsIpv4Tail(expanded) || !parseIpv4(ipv4_tail, out + 12)) {
            return false;
        }
    }
    // parseIpv4 has already filled bytes 12 to 15; writing all eight groups would overwrite them
    // with zeros.
    int written_groups = ipv4_tail != nullptr ? 6 : kGroupCount;
    for (int i = 0; i < written_groups; ++i) {
        out[2 * i] = static_cast<uint8_t>(expanded[i] >> 8);
        out[2 * i + 1] = static_cast<uint8_t>(expanded[i] & 0xFF);
    }
    return true;
}

}  // namespace

uint32_t netc_ntop(const netc_addr* addr, char* text, uint32_t size) {
    if (addr == nullptr || text == nullptr || size == 0) {
        return NETC_ERR_BAD_ARGUMENT;
    }
    // Formatting into a local buffer leaves the caller's text untouched on failure. The scope is
    // not part of the output.
    char formatted[NETC_ADDR_TEXT_BYTES];
    if (addr->family == NETC_AF_INET4) {
        writeDottedQuad(addr->addr, formatted, sizeof formatted);
    } else if (addr->family == NETC_AF_INET6) {
        writeIpv6(addr->addr, formatted);
    } else {
        return NETC_ERR_BAD_ARGUMENT;
    }
    size_t needed = std::strlen(formatted) + 1;
    if (needed > size) {
        return NETC_ERR_FAILED;
    }
    std::memcpy(text, formatted, needed);
    return NETC_OK;
}

uint32_t netc_pton(NETC_AF family, const char* text, netc_addr* out) {
    if (text == nullptr || out == nullptr || (family != NETC_AF_INET4 && family != NETC_AF_INET6)) {
        return NETC_ERR_BAD_ARGUMENT;
    }
    uint8_t bytes[16] = {};
    bool is_valid = family == NETC_AF_INET4 ? parseIpv4(text, bytes) : parseIpv6(text, bytes);
    if (!is_valid) {
        return NETC_ERR_FAILED;
    }
    // Reached only after a full parse, so a failure leaves out unchanged. Text with a scope
    // suffix, such as FE80::1%2, is refused, hence the zero scope.
    out->family = family;
    std::memcpy(out->addr, bytes, sizeof bytes);
    out->scope_id = 0;
    return NETC_OK;
}
