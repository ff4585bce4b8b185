#include "nsgm_upnp_text.h"

#include <htc.h>

#include <arpa/inet.h>

#include <cctype>
#include <cstdio>
#include <cstring>

const char* const kNsgmUpnpServiceTypes[2] = {
    "urn:schemas-upnp-org:service:WANIPConnection:1",
    "urn:schemas-upnp-org:service:WANPPPConnection:1",
};

namespace {

constexpr const char* kGatewayDevice = "urn:schemas-upnp-org:device:InternetGatewayDevice:1";
constexpr size_t kMaxElementName = 59;
constexpr size_t kMaxHostLiteral = 31;

std::string_view trim_end(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
        s.remove_suffix(1);
    }
    return s;
}

std::string_view trim_start(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    return s;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())) != 0) {
        s.remove_prefix(1);
    }
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())) != 0) {
        s.remove_suffix(1);
    }
    return s;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

bool status_line_ok(std::string_view line) {
    const size_t split = line.find_first_of(" \t");
    if (split == std::string_view::npos || lower(line.substr(0, split)) != "http/1.1") {
        return false;
    }
    const std::string_view rest = trim_start(line.substr(split + 1));
    if (rest.substr(0, 3) != "200") {
        return false;
    }
    return rest.size() == 3 || rest[3] == ' ' || rest[3] == '\t' || rest[3] == '\r';
}

// A LOCATION must be an HTTP(S) URL and, when a gateway is expected, name it as an IPv4 literal.
bool location_ok(const std::string& value, uint32_t expected_gateway) {
    htc_url url{};
    if (htc_DecodeUrl(value.c_str(), &url) != 0) {
        return false;
    }
    if (expected_gateway == 0) {
        return true;
    }
    const size_t host_length = static_cast<size_t>(url.host_end - url.host_start);
    if (host_length == 0 || host_length > kMaxHostLiteral) {
        return false;
    }
    const std::string host(url.host_start, host_length);
    in_addr parsed{};
    return inet_pton(AF_INET, host.c_str(), &parsed) == 1 && parsed.s_addr == expected_gateway;
}

bool append(char* out, size_t size, size_t& used, const char* text) {
    const size_t length = std::strlen(text);
    if (used + length + 1 > size) {
        return false;
    }
    std::memcpy(out + used, text, length);
    used += length;
    out[used] = '\0';
    return true;
}

}  // namespace

const char* nsgm_upnp_search_text(void) {
    return "M-SEARCH * HTTP/1.1\r\n"
           "Host:239.255.255.250:1900\r\n"
           "ST:urn:schemas-upnp-org:device:InternetGatewayDevice:1\r\n"
           "Man:\"ssdp:discover\"\r\n"
           "MX:3\r\n"
           "\r\n";
}

int nsgm_upnp_parse_ssdp_answer(uint32_t expected_gateway, char* buffer, size_t length) {
    if (buffer == nullptr) {
        return 0;
    }
    const std::string_view text(buffer, length);
    size_t pos = 0;
    bool first = true;
    bool ended = false;
    bool have_location = false;
    std::string location;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        const size_t stop = eol == std::string_view::npos ? text.size() : eol;
        const std::string_view line = trim_end(text.substr(pos, stop - pos));
        pos = eol == std::string_view::npos ? text.size() : eol + 1;
        if (first) {
            if (!status_line_ok(line)) {
                return 0;
            }
            first = false;
            continue;
        }
        if (line.empty()) {
            ended = true;
            break;
        }
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            return 0;
        }
        const std::string name = lower(line.substr(0, colon));
        const std::string_view value = trim_start(line.substr(colon + 1));
        if (name == "st") {
            if (value != kGatewayDevice) {
                return 0;
            }
        } else if (name == "location") {
            if (have_location) {
                return 0;
            }
            location.assign(value);
            if (!location_ok(location, expected_gateway)) {
                return 0;
            }
            have_location = true;
        }
    }
    if (!ended || !have_location || location.size() >= length + 1) {
        return 0;
    }
    std::memcpy(buffer, location.c_str(), location.size() + 1);
    return 1;
}

bool nsgm_upnp_find_element(std::string_view doc, size_t from, const char* name, std::string_view* content,
                            size_t* next) {
    if (name == nullptr || std::strlen(name) > kMaxElementName || from > doc.size()) {
        return false;
    }
    char start_tag[kMaxElementName + 3];
    char end_tag[kMaxElementName + 4];
    std::snprintf(start_tag, sizeof start_tag, "<%s>", name);
    std::snprintf(end_tag, sizeof end_tag, "</%s>", name);
    const size_t start = doc.find(start_tag, from);
    if (start == std::string_view::npos) {
        return false;
    }
    const size_t body = start + std::strlen(start_tag);
    const size_t end = doc.find(end_tag, body);
    if (end == std::string_view::npos) {
        return false;
    }
    if (content != nullptr) {
        *content = doc.substr(body, end - body);
    }
    if (next != nullptr) {
        *next = end + std::strlen(end_tag);
    }
    return true;
}

bool nsgm_upnp_resolve_url(const std::string& base, const std::string& control, std::string* out) {
    htc_url url{};
    if (htc_DecodeUrl(control.c_str(), &url) == 0) {
        *out = control;
        return true;
    }
    if (htc_DecodeUrl(base.c_str(), &url) != 0) {
        return false;
    }
    if (!control.empty() && control.front() == '/') {
        *out = std::string(base.c_str(), url.path_start) + control;
        return true;
    }
    std::string directory(base.c_str(), url.last_segment_start);
    if ((directory.empty() || directory.back() != '/') && (control.empty() || control.front() != '/')) {
        directory += '/';
    }
    *out = directory + control;
    return true;
}

bool nsgm_upnp_find_control_url(std::string_view description, const std::string& description_url,
                                const char** service_type, std::string* control_url) {
    size_t pos = 0;
    std::string_view block;
    while (nsgm_upnp_find_element(description, pos, "service", &block, &pos)) {
        std::string_view type;
        if (!nsgm_upnp_find_element(block, 0, "serviceType", &type)) {
            continue;
        }
        const char* matched = nullptr;
        for (const char* accepted : kNsgmUpnpServiceTypes) {
            if (type == accepted) {
                matched = accepted;
                break;
            }
        }
        if (matched == nullptr) {
            continue;
        }
        std::string_view control;
        if (!nsgm_upnp_find_element(block, 0, "controlURL", &control)) {
            return false;
        }
        std::string_view url_base;
        const std::string base = nsgm_upnp_find_element(description, 0, "URLBase", &url_base)
                                     ? std::string(trim(url_base))
                                     : description_url;
        std::string resolved;
        if (!nsgm_upnp_resolve_url(base, std::string(trim(control)), &resolved)) {
            return false;
        }
        *service_type = matched;
        *control_url = std::move(resolved);
        return true;
    }
    return false;
}

int32_t nsgm_upnp_soap_body(char* out, size_t size, const char* service_type, const char* action,
                            const nsgm_upnp_arg* args, size_t count) {
    if (out == nullptr || size == 0) {
        return -1;
    }
    size_t used = 0;
    out[0] = '\0';
    bool ok = append(out, size, used, "<?xml version=\"1.0\"?>\r\n") &&
              append(out, size, used,
                     "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                     "SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\r\n") &&
              append(out, size, used, "<SOAP-ENV:Body>\r\n") && append(out, size, used, "<m:") &&
              append(out, size, used, action) && append(out, size, used, " xmlns:m=\"") &&
              append(out, size, used, service_type) && append(out, size, used, "\">\r\n");
    for (size_t i = 0; ok && i < count; ++i) {
        ok = append(out, size, used, "<") && append(out, size, used, args[i].name) &&
             append(out, size, used, ">") &&
             append(out, size, used, args[i].value != nullptr ? args[i].value : "") &&
             append(out, size, used, "</") && append(out, size, used, args[i].name) &&
             append(out, size, used, ">\r\n");
    }
    ok = ok && append(out, size, used, "</m:") && append(out, size, used, action) &&
         append(out, size, used, ">\r\n") && append(out, size, used, "</SOAP-ENV:Body>\r\n") &&
         append(out, size, used, "</SOAP-ENV:Envelope>\r\n");
    if (!ok) {
        out[0] = '\0';
        return -1;
    }
    return static_cast<int32_t>(used);
}

int32_t nsgm_upnp_soap_action_header(char* out, size_t size, const char* service_type, const char* action) {
    constexpr size_t kMaxLine = 127;
    const int written = std::snprintf(out, size, "SOAPAction: \"%s#%s\"", service_type, action);
    if (written < 0 || static_cast<size_t>(written) > kMaxLine || static_cast<size_t>(written) >= size) {
        return -1;
    }
    return written;
}

bool nsgm_upnp_make_port_set(const uint8_t v6[16], uint16_t ports[NSGM_UPNP_PORT_SET_SIZE]) {
    if (v6[0] != 0x24 || v6[1] != 0x0B) {
        return false;
    }
    const uint32_t p = v6[6];
    size_t n = 0;
    for (uint32_t a = 1; a <= 15; ++a) {
        for (uint32_t j = 0; j < 16; ++j) {
            ports[n++] = static_cast<uint16_t>(a * 4096 + p * 16 + j);
        }
    }
    return true;
}

void nsgm_natpmp_build_request(uint8_t out[NSGM_NATPMP_REQUEST_BYTES], uint16_t internal_port,
                               uint16_t suggested_port, uint32_t lifetime) {
    out[0] = 0;
    out[1] = 1;
    out[2] = 0;
    out[3] = 0;
    out[4] = static_cast<uint8_t>(internal_port >> 8);
    out[5] = static_cast<uint8_t>(internal_port);
    out[6] = static_cast<uint8_t>(suggested_port >> 8);
    out[7] = static_cast<uint8_t>(suggested_port);
    out[8] = static_cast<uint8_t>(lifetime >> 24);
    out[9] = static_cast<uint8_t>(lifetime >> 16);
    out[10] = static_cast<uint8_t>(lifetime >> 8);
    out[11] = static_cast<uint8_t>(lifetime);
}

bool nsgm_natpmp_parse_answer(const uint8_t* data, size_t length, nsgm_natpmp_answer* out) {
    if (data == nullptr || length < NSGM_NATPMP_ANSWER_BYTES || data[0] != 0 || data[1] != 129) {
        return false;
    }
    auto get16 = [data](size_t at) { return static_cast<uint16_t>((data[at] << 8) | data[at + 1]); };
    auto get32 = [data](size_t at) {
        return (static_cast<uint32_t>(data[at]) << 24) | (static_cast<uint32_t>(data[at + 1]) << 16) |
               (static_cast<uint32_t>(data[at + 2]) << 8) | data[at + 3];
    };
    out->result = get16(2);
    out->epoch = get32(4);
    out->internal_port = get16(8);
    out->external_port = get16(10);
    out->lifetime = get32(12);
    return true;
}
