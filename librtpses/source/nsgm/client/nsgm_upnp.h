#pragma once
/*
 * Port mappings on the home gateway: UPnP Internet Gateway Device (SSDP search, device description, SOAP
 * AddPortMapping / DeletePortMapping over htc) with NAT-PMP on the gateway's port 5351 as the fallback.
 * One mapping record per target address remembers what it mapped, so that releasing it deletes exactly
 * that.
 *
 * Every public function takes one module mutex for its whole run: the UPnP worker and the environment
 * checker both call in, and the module's record list, HTTP context and text buffer are shared. Calls
 * block (SSDP search up to 3 s, HTTP time-outs, NAT-PMP up to 700 ms); never call from the manager
 * thread. The socket layer must be running for NAT-PMP.
 *
 * Codes: 0 success, 0xFAEE0000 (NAT-PMP mapping limit), 0xFAEE0001 (bad argument), 0xFAEE0002 (no NAT-PMP
 * socket), 0xFAEE0004 (no memory; SOAP request too long), the socket layer's code when no NAT-PMP answer
 * came, 0xFFFFFFFF (other failure).
 */

#include "nsgm_upnp_text.h"

#include <netc.h>

#include <cstdint>
#include <initializer_list>
#include <string>

enum : uint32_t {
    NSGM_UPNP_MAX_MAPPINGS = 8,
    NSGM_UPNP_ERR_LIMIT = 0xFAEE0000u,
    NSGM_UPNP_LEASE_FIRST = 28800,
    NSGM_NATPMP_LIFETIME = 36000,
    NSGM_NATPMP_FIRST_LOCAL_PORT = 20675,
    NSGM_NATPMP_LOCAL_PORT_STEP = 256,
    NSGM_NATPMP_LOCAL_PORTS = 4,
    NSGM_UPNP_RELEASE_ALL_LIMIT = 100,
};

/** One target address's mappings. Owned by the module from nsgm_upnp_setup to nsgm_upnp_release. */
struct nsgm_upnp_record {
    nsgm_upnp_record* next; /* in the module's list of records that went through discovery */
    uint32_t target;        /* IPv4, network order */
    uint32_t local;         /* own source address towards the target, network order */
    uint32_t gateway;       /* default gateway for `local`, network order; 0 when unknown */
    const char* service_type;
    std::string control_url; /* empty while none is known */
    uint32_t upnp_count;
    uint16_t upnp_ports[NSGM_UPNP_MAX_MAPPINGS];
    uint32_t natpmp_slot; /* socket slot while an exchange runs, else 0xFFFFFFFF */
    uint32_t natpmp_count;
    uint16_t natpmp_internal[NSGM_UPNP_MAX_MAPPINGS];
    uint16_t natpmp_external[NSGM_UPNP_MAX_MAPPINGS];
    bool has_port_set;
    uint16_t port_set[NSGM_UPNP_PORT_SET_SIZE];
};

/** Makes a record for an IPv4 target: source address, gateway, port set. No traffic. 0, 0xFAEE0001
 *  (not IPv4 or absent out), the source lookup's error, 0xFAEE0004. */
uint32_t nsgm_upnp_setup(const netc_addr* target, nsgm_upnp_record** out);

/** Maps `internal_port`: UPnP first, then NAT-PMP. *external_port written on success; *by_natpmp
 *  (optional) is cleared at entry and set to 1 when NAT-PMP made the mapping. */
uint32_t nsgm_upnp_add_port_mapping_with_opt(nsgm_upnp_record* record, uint16_t internal_port,
                                             uint16_t* external_port, uint32_t* by_natpmp);
uint32_t nsgm_upnp_add_port_mapping(nsgm_upnp_record* record, uint16_t internal_port,
                                    uint16_t* external_port);

/** Deletes every mapping the record made (results ignored) and frees it; an unlisted record is freed
 *  without traffic. 0, 0xFAEE0001 for a null record. */
uint32_t nsgm_upnp_release(nsgm_upnp_record* record);
/** Releases the listed records from the head, at most 100. 0. */
uint32_t nsgm_upnp_release_all(void);

/** One SSDP answer: see nsgm_upnp_parse_ssdp_answer. The check the gateway search is given. */
int nsgm_upnp_get_device_description_url(uint32_t expected_gateway, char* buffer, size_t length);

/** One SOAP action on the record's control URL. 0 for a 2xx answer, 0xFAEE0004 when the body or the
 *  SOAPAction line does not fit, 0xFFFFFFFF otherwise (a fault answered with 500 included). */
uint32_t request_action(nsgm_upnp_record* record, const char* action,
                        std::initializer_list<nsgm_upnp_arg> args);

/** One NAT-PMP exchange with the record's gateway (lifetime 0 deletes *external_port). 0 on success. */
uint32_t nat_pmp_request(nsgm_upnp_record* record, uint16_t internal_port, uint16_t* external_port,
                         uint32_t lifetime);

/** Number of listed records (tests and diagnostics). */
uint32_t nsgm_upnp_listed_count(void);
/** Gives a record the port set of `v6` as setup would for that IPv6 source address (tests). */
void nsgm_upnp_apply_port_set(nsgm_upnp_record* record, const uint8_t v6[16]);
