#pragma once
/*
 * Text and datagram helpers of the port-mapping client: SSDP answers, the gateway's device description,
 * control-URL resolution, SOAP bodies, the NAT-PMP request and answer, and the port set of networks that
 * hand out restricted external port ranges. Pure functions: any thread, no blocking, no state.
 */

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum : uint32_t {
    NSGM_UPNP_PORT_SET_SIZE = 240,
    NSGM_UPNP_BUFFER_BYTES = 16383, /* the module buffer, plus a terminating zero */
    NSGM_NATPMP_REQUEST_BYTES = 12,
    NSGM_NATPMP_ANSWER_BYTES = 16,
    NSGM_NATPMP_PORT = 5351,
};

/** The two WAN connection services, in the order they are accepted. */
extern const char* const kNsgmUpnpServiceTypes[2];

/** The SSDP search for an Internet Gateway Device, each line ended by CR LF, then an empty line. */
const char* nsgm_upnp_search_text(void);

/**
 * Checks one SSDP answer (`length` bytes, modified in place; the buffer must have room for one more
 * byte). 1 when it is a "200" answer of an Internet Gateway Device with exactly one HTTP(S) LOCATION
 * whose host, when `expected_gateway` (IPv4, network order) is not 0, is that address as an IPv4 literal;
 * the buffer then starts with the location as a zero-terminated text. 0 otherwise.
 */
int nsgm_upnp_parse_ssdp_answer(uint32_t expected_gateway, char* buffer, size_t length);

/**
 * Content of the first element `name` (at most 59 characters) at or after `from` in `doc`, found as plain
 * text between "<name>" and the first "</name>" after it. false when absent; *next (optional) is the
 * position after the end tag.
 */
bool nsgm_upnp_find_element(std::string_view doc, size_t from, const char* name, std::string_view* content,
                            size_t* next = nullptr);

/**
 * Resolves `control` (already trimmed) against `base`: absolute HTTP(S) URLs as they are, "/x" onto the
 * base's scheme, host and port, anything else onto the base's directory. false when the base is no
 * HTTP(S) URL.
 */
bool nsgm_upnp_resolve_url(const std::string& base, const std::string& control, std::string* out);

/**
 * Finds the WAN connection service in a device description fetched from `description_url`: the first
 * "service" block whose "serviceType" is one of the two accepted types; its trimmed "controlURL" resolved
 * against the trimmed "URLBase" when present, else against the description URL. false when none.
 */
bool nsgm_upnp_find_control_url(std::string_view description, const std::string& description_url,
                                const char** service_type, std::string* control_url);

/** One SOAP argument; a null value is sent empty. */
struct nsgm_upnp_arg {
    const char* name;
    const char* value;
};

/**
 * Writes the SOAP 1.1 envelope of `action` on `service_type` with `args` into `out` (`size` bytes,
 * zero-terminated). Its length, or -1 when it does not fit.
 */
int32_t nsgm_upnp_soap_body(char* out, size_t size, const char* service_type, const char* action,
                            const nsgm_upnp_arg* args, size_t count);

/** The SOAPAction header line for `action` (without line end); -1 when longer than 127 characters. */
int32_t nsgm_upnp_soap_action_header(char* out, size_t size, const char* service_type, const char* action);

/**
 * The port set of an IPv6 source address beginning with 24 0B: a * 4096 + p * 16 + j for a = 1..15 and
 * j = 0..15, p the address's byte 6. false (and `ports` untouched) for other addresses.
 */
bool nsgm_upnp_make_port_set(const uint8_t v6[16], uint16_t ports[NSGM_UPNP_PORT_SET_SIZE]);

/** The 12-byte NAT-PMP UDP map request (all numbers most significant byte first). */
void nsgm_natpmp_build_request(uint8_t out[NSGM_NATPMP_REQUEST_BYTES], uint16_t internal_port,
                               uint16_t suggested_port, uint32_t lifetime);

/** A NAT-PMP answer: true for at least 16 bytes, version 0, opcode 129; fields in host order. */
struct nsgm_natpmp_answer {
    uint16_t result;
    uint32_t epoch;
    uint16_t internal_port;
    uint16_t external_port;
    uint32_t lifetime;
};
bool nsgm_natpmp_parse_answer(const uint8_t* data, size_t length, nsgm_natpmp_answer* out);
