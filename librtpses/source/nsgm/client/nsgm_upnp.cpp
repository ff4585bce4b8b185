#include "nsgm_upnp.h"

#include "machdep/unix/nsgm_md.h"
#include "nsgm_result.h"

#include <htc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace {

constexpr uint32_t kNoSlot = 0xFFFFFFFFu;
constexpr uint32_t kMapRoundsMs[] = {100, 200, 400};
constexpr uint32_t kDeleteRoundMs = 50;
constexpr uint16_t kRetryPortBase = 25004;
constexpr int kRetryPortSpan = 50;
constexpr int kUpnpAttempts = 3;

// The module's shared state: the record list, one HTTP context and one text buffer. Guarded as a whole.
std::mutex g_mutex;
nsgm_upnp_record* g_head = nullptr;
htc_context g_http;
char g_buffer[NSGM_UPNP_BUFFER_BYTES + 1];
std::once_flag g_htc_once;

void setup_http() {
    std::call_once(g_htc_once, [] { (void)htc_InitModule(); });
    htc_options options{};
    options.connect_timeout_ms = 3000;
    options.send_timeout_ms = 1000;
    options.recv_timeout_ms = 3000;
    g_http = htc_context{};
    (void)htc_SetupContext(&g_http, &options);
}

void clean_http() {
    (void)htc_CleanContext(&g_http);
}

// Reads the answer body into the module buffer (the rest of a longer body is dropped).
void read_body() {
    int32_t used = 0;
    while (used < static_cast<int32_t>(NSGM_UPNP_BUFFER_BYTES)) {
        const int32_t got =
            htc_RecvResponse(&g_http, g_buffer + used, static_cast<int32_t>(NSGM_UPNP_BUFFER_BYTES) - used);
        if (got <= 0) {
            break;
        }
        used += got;
    }
    g_buffer[used] = '\0';
}

bool is_listed(const nsgm_upnp_record* record) {
    for (const nsgm_upnp_record* r = g_head; r != nullptr; r = r->next) {
        if (r == record) {
            return true;
        }
    }
    return false;
}

void link_record(nsgm_upnp_record* record) {
    if (!is_listed(record)) {
        record->next = g_head;
        g_head = record;
    }
}

bool unlink_record(nsgm_upnp_record* record) {
    for (nsgm_upnp_record** at = &g_head; *at != nullptr; at = &(*at)->next) {
        if (*at == record) {
            *at = record->next;
            record->next = nullptr;
            return true;
        }
    }
    return false;
}

netc_addr ipv4(uint32_t network_order) {
    netc_addr a{};
    a.family = NETC_AF_INET4;
    std::memcpy(a.addr, &network_order, 4);
    return a;
}

uint32_t do_request_action(nsgm_upnp_record* record, const char* action, const nsgm_upnp_arg* args,
                           size_t count) {
    if (record->control_url.empty() || record->service_type == nullptr) {
        return NSGM_ERR_FAILED;
    }
    char soap_action[128];
    if (nsgm_upnp_soap_action_header(soap_action, sizeof soap_action, record->service_type, action) < 0) {
        return NSGM_ERR_RESOURCES;
    }
    const int32_t length =
        nsgm_upnp_soap_body(g_buffer, sizeof g_buffer, record->service_type, action, args, count);
    if (length < 0) {
        return NSGM_ERR_RESOURCES;
    }
    static const char kContentType[] = "Content-Type: text/xml; charset=\"utf-8\"";
    const char* headers[] = {soap_action, kContentType, nullptr};
    htc_request request{};
    request.method = HTC_METHOD_POST;
    request.url = record->control_url.c_str();
    request.extra_headers = headers;
    request.body = g_buffer;
    request.body_length = length;
    setup_http();
    const int32_t sent = htc_SendRequestInfo(&g_http, &request, nullptr, nullptr);
    if (sent == 0) {
        read_body();
    }
    clean_http();
    return sent == 0 ? NSGM_OK : NSGM_ERR_FAILED;
}

uint32_t do_nat_pmp(nsgm_upnp_record* record, uint16_t internal_port, uint16_t* external_port,
                    uint32_t lifetime) {
    if (external_port == nullptr) {
        return NSGM_ERR_BAD_ARGUMENT;
    }
    netc_sock_create create{};
    create.local.addr.family = NETC_AF_INET4;
    netc_sock_opt opt{};
    opt.flags = NETC_OPT_HAS_CALLBACK;
    opt.callback = [](uint32_t, const netc_sock_cb_prm*) {};  // the answer is taken from the queue
    uint32_t slot = kNoSlot;
    for (uint32_t i = 0; i < NSGM_NATPMP_LOCAL_PORTS && slot >= NETC_SLOT_COUNT; ++i) {
        create.local.port =
            static_cast<uint16_t>(NSGM_NATPMP_FIRST_LOCAL_PORT + i * NSGM_NATPMP_LOCAL_PORT_STEP);
        slot = netc_createSock(&create, &opt);
    }
    if (slot >= NETC_SLOT_COUNT) {
        return NSGM_ERR_NOT_AVAILABLE;
    }
    record->natpmp_slot = slot;
    if (lifetime != 0) {
        *external_port = internal_port;
    }
    uint8_t request[NSGM_NATPMP_REQUEST_BYTES];
    nsgm_natpmp_build_request(request, internal_port, lifetime != 0 ? internal_port : *external_port,
                              lifetime);
    netc_endpoint gateway{};
    gateway.port = NSGM_NATPMP_PORT;
    gateway.addr = ipv4(record->gateway);
    const uint32_t rounds = lifetime != 0 ? 3 : 1;
    uint32_t result = NSGM_ERR_FAILED;
    for (uint32_t round = 0; round < rounds; ++round) {
        (void)netc_sendUdp(slot, request, sizeof request, &gateway, 0);
        nsgm_md_delay(lifetime != 0 ? kMapRoundsMs[round] : kDeleteRoundMs);
        const uint8_t* data = nullptr;
        uint32_t length = 0;
        netc_endpoint from{};
        const uint32_t got = netc_recvUdpWithBuf(slot, &data, &length, &from);
        if (got > NETC_MAX_DATAGRAM_BYTES) {
            result = got;
            continue;
        }
        nsgm_natpmp_answer answer{};
        if (from.addr.family != NETC_AF_INET4 || std::memcmp(from.addr.addr, &record->gateway, 4) != 0 ||
            !nsgm_natpmp_parse_answer(data, length, &answer) || answer.result != 0) {
            result = NSGM_ERR_FAILED;
        } else {
            if (lifetime != 0 && answer.external_port != internal_port) {
                *external_port = answer.external_port;
            }
            result = 0;
        }
        break;
    }
    (void)netc_deleteSock(slot);
    record->natpmp_slot = kNoSlot;
    return result;
}

// Finds the WAN connection service for a record that has none yet; links the record either way.
void discover(nsgm_upnp_record* record) {
    for (const nsgm_upnp_record* r = g_head; r != nullptr; r = r->next) {
        if (r != record && r->local == record->local && r->gateway != 0 && r->gateway == record->gateway) {
            record->service_type = r->service_type;
            record->control_url = r->control_url;
            link_record(record);
            return;
        }
    }
    char* answer = g_buffer;
    if (nsgm_md_upnp_find_gateway(record->local, record->gateway, nsgm_upnp_search_text(),
                                  nsgm_upnp_get_device_description_url, answer, sizeof g_buffer) != 0) {
        const std::string description_url(answer);
        setup_http();
        bool fetched = htc_SendRequestUrl(&g_http, description_url.c_str(), nullptr, nullptr) == 0;
        if (fetched) {
            read_body();
        }
        clean_http();
        const char* type = nullptr;
        std::string control;
        if (fetched && nsgm_upnp_find_control_url(g_buffer, description_url, &type, &control)) {
            record->service_type = type;
            record->control_url = std::move(control);
        }
    }
    link_record(record);
}

bool try_upnp(nsgm_upnp_record* record, uint16_t internal_port, uint16_t* external_port) {
    char internal_text[8];
    char client_text[16];
    std::snprintf(internal_text, sizeof internal_text, "%u", internal_port);
    const auto* l = reinterpret_cast<const uint8_t*>(&record->local);
    std::snprintf(client_text, sizeof client_text, "%u.%u.%u.%u", l[0], l[1], l[2], l[3]);
    uint16_t external = internal_port;
    for (int attempt = 0; attempt < kUpnpAttempts; ++attempt) {
        if (record->has_port_set) {
            external = record->port_set[static_cast<uint32_t>(rand()) % NSGM_UPNP_PORT_SET_SIZE];
        }
        char external_text[8];
        std::snprintf(external_text, sizeof external_text, "%u", external);
        const nsgm_upnp_arg args[] = {
            {"NewRemoteHost", nullptr},
            {"NewExternalPort", external_text},
            {"NewProtocol", "UDP"},
            {"NewInternalPort", internal_text},
            {"NewInternalClient", client_text},
            {"NewEnabled", "1"},
            {"NewPortMappingDescription", "VELTRANO"},
            {"NewLeaseDuration", attempt == 0 ? "28800" : "0"},
        };
        if (do_request_action(record, "AddPortMapping", args, std::size(args)) == 0) {
            record->upnp_ports[record->upnp_count++] = external;
            *external_port = external;
            return true;
        }
        if (!record->has_port_set) {
            external = static_cast<uint16_t>(kRetryPortBase + rand() % kRetryPortSpan);
        }
    }
    return false;
}

void delete_upnp(nsgm_upnp_record* record, uint16_t external) {
    char external_text[8];
    std::snprintf(external_text, sizeof external_text, "%u", external);
    const nsgm_upnp_arg args[] = {
        {"NewRemoteHost", nullptr}, {"NewExternalPort", external_text}, {"NewProtocol", "UDP"}};
    (void)do_request_action(record, "DeletePortMapping", args, std::size(args));
}

void do_release(nsgm_upnp_record* record) {
    if (unlink_record(record)) {
        for (uint32_t i = 0; i < record->upnp_count; ++i) {
            delete_upnp(record, record->upnp_ports[i]);
        }
        record->control_url.clear();
        for (uint32_t i = 0; i < record->natpmp_count; ++i) {
            uint16_t external = record->natpmp_external[i];
            (void)do_nat_pmp(record, record->natpmp_internal[i], &external, 0);
        }
    }
    delete record;
}

}  // namespace

uint32_t nsgm_upnp_setup(const netc_addr* target, nsgm_upnp_record** out) {
    if (target == nullptr || out == nullptr || target->family != NETC_AF_INET4) {
        return NSGM_ERR_BAD_ARGUMENT;
    }
    netc_addr local{};
    const uint32_t found = nsgm_md_get_source_addr(target, &local);
    if (found != 0) {
        return found;
    }
    auto* record = new (std::nothrow) nsgm_upnp_record{};
    if (record == nullptr) {
        return NSGM_ERR_RESOURCES;
    }
    record->natpmp_slot = kNoSlot;
    netc_addr v6_any{};
    v6_any.family = NETC_AF_INET6;
    netc_addr v6{};
    if (nsgm_md_get_source_addr(&v6_any, &v6) == 0) {
        nsgm_upnp_apply_port_set(record, v6.addr);
    }
    std::memcpy(&record->target, target->addr, 4);
    std::memcpy(&record->local, local.addr, 4);
    record->gateway = nsgm_md_upnp_get_gateway_addr(record->local, record->target);
    *out = record;
    return 0;
}

void nsgm_upnp_apply_port_set(nsgm_upnp_record* record, const uint8_t v6[16]) {
    record->has_port_set = nsgm_upnp_make_port_set(v6, record->port_set);
}

uint32_t nsgm_upnp_add_port_mapping_with_opt(nsgm_upnp_record* record, uint16_t internal_port,
                                             uint16_t* external_port, uint32_t* by_natpmp) {
    if (by_natpmp != nullptr) {
        *by_natpmp = 0;
    }
    if (record == nullptr || external_port == nullptr) {
        return NSGM_ERR_BAD_ARGUMENT;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    if (record->control_url.empty() && !is_listed(record)) {
        discover(record);
    }
    if (!record->control_url.empty() && record->upnp_count < NSGM_UPNP_MAX_MAPPINGS &&
        try_upnp(record, internal_port, external_port)) {
        return 0;
    }
    if (record->natpmp_count >= NSGM_UPNP_MAX_MAPPINGS) {
        return NSGM_UPNP_ERR_LIMIT;
    }
    if (record->gateway == 0) {
        return NSGM_ERR_FAILED;  // without a known gateway the request would go to this machine
    }
    uint16_t external = 0;
    const uint32_t result = do_nat_pmp(record, internal_port, &external, NSGM_NATPMP_LIFETIME);
    if (result != 0) {
        return result;
    }
    record->natpmp_internal[record->natpmp_count] = internal_port;
    record->natpmp_external[record->natpmp_count] = external;
    ++record->natpmp_count;
    *external_port = external;
    if (by_natpmp != nullptr) {
        *by_natpmp = 1;
    }
    return 0;
}

uint32_t nsgm_upnp_add_port_mapping(nsgm_upnp_record* record, uint16_t internal_port,
                                    uint16_t* external_port) {
    return nsgm_upnp_add_port_mapping_with_opt(record, internal_port, external_port, nullptr);
}

uint32_t nsgm_upnp_release(nsgm_upnp_record* record) {
    if (record == nullptr) {
        return NSGM_ERR_BAD_ARGUMENT;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    do_release(record);
    return 0;
}

uint32_t nsgm_upnp_release_all(void) {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (uint32_t i = 0; i < NSGM_UPNP_RELEASE_ALL_LIMIT && g_head != nullptr; ++i) {
        do_release(g_head);
    }
    return 0;
}

int nsgm_upnp_get_device_description_url(uint32_t expected_gateway, char* buffer, size_t length) {
    return nsgm_upnp_parse_ssdp_answer(expected_gateway, buffer, length);
}

uint32_t request_action(nsgm_upnp_record* record, const char* action,
                        std::initializer_list<nsgm_upnp_arg> args) {
    if (record == nullptr || action == nullptr) {
        return NSGM_ERR_BAD_ARGUMENT;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    return do_request_action(record, action, args.begin(), args.size());
}

uint32_t nat_pmp_request(nsgm_upnp_record* record, uint16_t internal_port, uint16_t* external_port,
                         uint32_t lifetime) {
    if (record == nullptr) {
        return NSGM_ERR_BAD_ARGUMENT;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    return do_nat_pmp(record, internal_port, external_port, lifetime);
}

uint32_t nsgm_upnp_listed_count(void) {
    std::lock_guard<std::mutex> lock(g_mutex);
    uint32_t n = 0;
    for (const nsgm_upnp_record* r = g_head; r != nullptr; r = r->next) {
        ++n;
    }
    return n;
}
