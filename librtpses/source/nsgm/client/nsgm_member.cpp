/*
 * Member connections: the server introduces a member, and for each of the group's port pairs both sides
 * open a fresh DTLS join connection (so the server sees the port their NAT gives), get a start with the
 * other side's external base port and the port's key, and send sealed tries at predicted ports until one
 * gets through. The higher member id answers, the lower one confirms; the terminate handshake through the
 * server makes both sides give up or go on together.
 *
 * Tries and alives go directly between the member ports, sealed with the port's first 16 key bytes; the
 * rest go to the server over DTLS.
 */
// clang-format off
// Messages of this file, after the 200-byte header (big-endian):
//   7   introduction  352  200 own id | 204 member id | 208 address (16) | 224 text (64) | 288 attributes
//   8   join          208  200 own id | 204 member id
//   136 join v6       228  as 8, + 208 own IPv6 (16) | 224 port below the IPv6 tries' target | 226 zero (2)
//   9   start         260  200 own id | 204 member id | 208 key (32) | 240 unused (16) | 256 key params (3)
//   137 start v6      280  as 9, + 260 member IPv6 (16) | 276 IPv6 start port
//   10  try           208  200 sender id | 204 receiver id
//   138 try v6 check  212  as 10, + 208 sender's check value
//   0   alive         204  200 sender id
//   11  terminate     208  200 sender id | 204 member id
//   12  notify 16     212  200 sender id | 204 member id | 208 external port (16 bits) | 210 port index
// clang-format on
#include "nsgm_internal.h"

#include "NsgmCryptBox.h"
#include "dtls_client.h"
#include "machdep/unix/nsgm_md.h"
#include "nsgm_nat64.h"

#include <log_if.h>
#include <rtp.h>
#include <vtinternallog.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kIntroductionBytes = 352;
constexpr uint32_t kJoinBytes = 208;
constexpr uint32_t kJoinV6Bytes = 228;
constexpr uint32_t kStartBytes = 260;
constexpr uint32_t kStartV6Bytes = 280;
constexpr uint32_t kTryBytes = 208;
constexpr uint32_t kTryV6Bytes = 212;
constexpr uint32_t kAliveBytes = 204;
constexpr uint32_t kTerminateBytes = 208;
constexpr uint32_t kDataPortBytes = 212;
constexpr uint8_t kTerminateConnected = 255;

enum : uint32_t {
    kReasonOwnFailure = 0,
    kReasonMemberFailed = 1,
    kReasonPortConnected = 2,
    kReasonTimeout = 3,
};

uint32_t handle_index(const nsgm_handle_rec& h) {
    return static_cast<uint32_t>(&h - g_nsgm.handles);
}

uint32_t member_index(const nsgm_handle_rec& h, const nsgm_member_rec& m) {
    return static_cast<uint32_t>(&m - h.members);
}

nsgm_member_rec* trial_member(nsgm_handle_rec& h) {
    return h.trial.member < NSGM_MEMBER_COUNT ? &h.members[h.trial.member] : nullptr;
}

nsgm_member_rec* find_member(nsgm_handle_rec& h, uint32_t id) {
    for (auto& m : h.members) {
        if (m.state != NSGM_MEMBER_FREE && m.info.member_id == id) {
            return &m;
        }
    }
    return nullptr;
}

bool all_zero(const uint8_t* bytes, size_t length) {
    return std::all_of(bytes, bytes + length, [](uint8_t b) { return b == 0; });
}

// Addresses travel as 16 bytes: IPv4 as ::ffff:a.b.c.d, anything else as IPv6.
netc_addr addr_from_wire(const uint8_t* p) {
    static const uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    netc_addr a{};
    if (std::memcmp(p, kMapped, 12) == 0) {
        a.family = NETC_AF_INET4;
        std::memcpy(a.addr, p + 12, 4);
    } else {
        a.family = NETC_AF_INET6;
        std::memcpy(a.addr, p, 16);
    }
    return a;
}

void debug_member(uint32_t level, const char* message, int32_t a, int32_t b, int32_t c,
                  const nsgm_member_rec* m) {
    if (m == nullptr) {
        nsgm_debug_print(level, message, a, b, c);
        return;
    }
    if (snprintf(nullptr, 0, "%s", message) >= 1024) {
        return;
    }
    char line[1200];
    const nsgm_port_rec& p = m->ports[0];
    snprintf(line, sizeof line, "[%s]:%d %d %d mid:%x state:%d af:%d sport:%d dport:%d mport:%d", message, a,
             b, c, m->info.member_id, static_cast<int>(m->state), static_cast<int>(m->info.addr.family),
             p.local_port, p.learned_port, p.mapped_port);
    vtinternallog_addLine(VELTRANO::IVTInternalLog::NSGM, level, line);
}

// The address is shown with its last byte cleared, so that a log line never names a host.
void debug_with_addr(uint32_t level, const char* message, int32_t a, int32_t b, int32_t c,
                     const netc_addr* addr, const nsgm_member_rec* m) {
    if (addr == nullptr || snprintf(nullptr, 0, "%s", message) >= 512) {
        return;
    }
    netc_addr masked = *addr;
    masked.addr[addr->family == NETC_AF_INET6 ? 15 : 3] = 0;
    char text[NETC_ADDR_TEXT_BYTES] = "?";
    netc_ntop(&masked, text, sizeof text);
    char extended[600];
    snprintf(extended, sizeof extended, "%s addr(masked):%s", message, text);
    debug_member(level, extended, a, b, c, m);
}

uint32_t connected_members(const nsgm_handle_rec& h) {
    uint32_t n = 0;
    for (const auto& m : h.members) {
        n += m.state == NSGM_MEMBER_CONNECTED ? 1u : 0u;
    }
    return n;
}

uint32_t current_port_index(const nsgm_handle_rec& h, const nsgm_member_rec& m) {
    return h.trial.member == member_index(h, m) ? h.trial.port_index : 0;
}

void member_report(const nsgm_handle_rec& h, const nsgm_member_rec& m, uint32_t reason) {
    const uint32_t index = current_port_index(h, m);
    const nsgm_port_rec& p = m.ports[index < NSGM_MAX_PORTS ? index : 0];
    const uint32_t code = nsgm_member_event_code(h, m, reason);
    const netc_addr* remote = p.v6_target.family == NETC_AF_INET6 ? &p.v6_target : &m.info.addr;
    log_send_neterror(LOG_MODULE_NSGM, 1, remote, code, h.param.member_id, m.info.member_id);
    char line[300];
    snprintf(
        line, sizeof line,
        "nsgm neterror code:%d nrejoin:%d portid:%d af:%d mport:%d rpm:%d nmember:%d state:%d nrecvtry:%d",
        static_cast<int>(code & 0xFu), static_cast<int>((code >> 4) & 0xFu),
        static_cast<int>((code >> 8) & 0xFu), static_cast<int>((code >> 12) & 1u),
        static_cast<int>((code >> 13) & 1u), static_cast<int>((code >> 14) & 1u),
        static_cast<int>((code >> 16) & 0xFu), static_cast<int>((code >> 20) & 0xFu),
        static_cast<int>(code >> 24));
    vtinternallog_addLine(VELTRANO::IVTInternalLog::NSGM, 3, line);
}

/* ---- Sockets ---- */

void close_port_socket(nsgm_port_rec& p) {
    if (p.slot != NSGM_NO_SOCKET) {
        netc_deleteSock(p.slot);
        p.slot = NSGM_NO_SOCKET;
    }
}

bool open_port_socket(nsgm_port_rec& p) {
    if (p.slot != NSGM_NO_SOCKET) {
        return true;
    }
    uint16_t port = 0;
    const uint32_t slot = nsgm_create_socket(false, &port);
    if (slot == NSGM_ERR_FAILED) {
        return false;
    }
    p.slot = slot;
    p.local_port = port;
    return true;
}

void reset_port(nsgm_port_rec& p) {
    p = nsgm_port_rec{};
    p.slot = NSGM_NO_SOCKET;
}

/* ---- Sending ---- */

netc_addr try_address(const nsgm_handle_rec& h, const nsgm_member_rec& m, const nsgm_port_rec& p, bool v6) {
    if ((v6 || p.answers_v6) && p.v6_target.family == NETC_AF_INET6) {
        return p.v6_target;
    }
    return nsgm_nat64_apply(h, m.info.addr);
}

// Seals and sends one member datagram; a failed send is tried twice more, 10 ms apart.
void send_sealed(const nsgm_port_rec& p, const uint8_t* plain, uint32_t length, const netc_endpoint& to) {
    if (p.slot == NSGM_NO_SOCKET || !p.has_key) {
        return;
    }
    NSGM_CRYPT_BUF buf{};
    buf.input = plain;
    buf.input_length = length;
    buf.key = p.key;
    buf.key_length = 16;
    const uint32_t sealed = nsgm_encrypt(&buf);
    if (sealed == NSGM_CRYPT_FAILED || sealed == 0) {
        return;
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (netc_sendUdp(p.slot, buf.output, sealed, &to, 0) == sealed) {
            return;
        }
        if (attempt < 2) {
            nsgm_md_delay(NSGM_SEND_RETRY_MS);
        }
    }
}

enum class TryTo { kPredicted, kExplicit, kLearned };

// One try from the port's socket: to an explicit port (param + 0x40), the learned member port (+ 0xC0) or
// the next predicted port (+ 0x40). Returns false when nothing could be sent.
bool do_send_try(nsgm_handle_rec& h, nsgm_member_rec& m, uint32_t index, TryTo to, uint16_t explicit_port,
                 bool v6) {
    nsgm_port_rec& p = m.ports[index];
    uint8_t param = static_cast<uint8_t>(index | 0x40u);
    uint16_t port = 0;
    if (to == TryTo::kExplicit) {
        port = explicit_port;
    } else if (to == TryTo::kLearned || p.learned_port != 0) {
        port = p.learned_port;
        param = static_cast<uint8_t>(index | 0xC0u);
    } else {
        port = nsgm_predict_port(h.trial);
    }
    if (port == 0) {
        return false;
    }
    netc_endpoint dest{};
    dest.port = port;
    dest.addr = try_address(h, m, p, v6);
    const bool with_check =
        h.param.use_ipv6_ext != 0 && dest.addr.family == NETC_AF_INET6 && m.own_check != 0;
    uint8_t buf[kTryV6Bytes];
    nsgm_write_header(buf, with_check ? NSGM_MSG_TRY_V6 : NSGM_MSG_TRY, param, p.local_port, h);
    nsgm_put32(buf + 200, h.param.member_id);
    nsgm_put32(buf + 204, m.info.member_id);
    if (with_check) {
        nsgm_put32(buf + 208, m.own_check);
    }
    send_sealed(p, buf, with_check ? kTryV6Bytes : kTryBytes, dest);
    return true;
}

void send_alive_to_member(nsgm_handle_rec& h, nsgm_member_rec& m) {
    uint8_t buf[kAliveBytes];
    nsgm_write_header(buf, NSGM_MSG_ALIVE, 1, 0, h);
    nsgm_put32(buf + 200, h.param.member_id);
    for (uint32_t i = 0; i < h.param.port_count; ++i) {
        const nsgm_port_rec& p = m.ports[i];
        if (p.learned_port == 0 || p.slot == NSGM_NO_SOCKET) {
            continue;
        }
        netc_endpoint dest{};
        dest.port = p.learned_port;
        dest.addr = try_address(h, m, p, false);
        send_sealed(p, buf, sizeof buf, dest);
    }
}

void send_terminate(nsgm_handle_rec& h, nsgm_member_rec& m, uint8_t param) {
    uint8_t buf[kTerminateBytes];
    nsgm_write_header(buf, NSGM_MSG_TERMINATE, param, 0, h);
    nsgm_put32(buf + 200, h.param.member_id);
    nsgm_put32(buf + 204, m.info.member_id);
    nsgm_debug_print(5, "send TERM param portid", param, static_cast<int32_t>(h.trial.port_index), 0);
    nsgm_send_main(buf, sizeof buf);
}

bool no_retry_left(const nsgm_handle_rec& h, const nsgm_member_rec& m) {
    return m.upnp_enabled && h.trial.budget <= 0;
}

// The terminate that goes with the member's state: connected, failed, or retrying the current port.
void send_state_terminate(nsgm_handle_rec& h, nsgm_member_rec& m) {
    const uint8_t index = static_cast<uint8_t>(h.trial.port_index);
    if (m.state == NSGM_MEMBER_CONNECTED) {
        send_terminate(h, m, kTerminateConnected);
    } else if (m.state == NSGM_MEMBER_FAILED) {
        send_terminate(h, m, static_cast<uint8_t>(index | 0x80u));
    } else {
        send_terminate(h, m, static_cast<uint8_t>(index | (no_retry_left(h, m) ? 0x40u : 0u)));
    }
}

void request_portcheck(nsgm_handle_rec& h, nsgm_member_rec& m, uint32_t index) {
    nsgm_port_rec& p = m.ports[index];
    if (p.mapped_port != 0 || p.slot == NSGM_NO_SOCKET) {
        return;
    }
    netc_endpoint server = h.portcheck[h.param.member_id < m.info.member_id ? 0 : 1];
    if (server.port == 0 || (server.addr.family != NETC_AF_INET4 && server.addr.family != NETC_AF_INET6)) {
        return;
    }
    if (server.addr.family == NETC_AF_INET4 && h.nat64_prefix_bytes != 0) {
        server.addr = nsgm_nat64_apply(h, server.addr);
        nsgm_debug_print(6, "make NAT64 addr for portchk", 0, 0, 0);
    }
    const uint32_t sent = portchecker_send_request(&p.portcheck, p.slot, &server, PORTCHECK_VARIANT_PORT);
    char line[200];
    snprintf(line, sizeof line, "nsgm send portcheck server %d.%d.%d.%d af %d port %d psk_sid %d",
             server.addr.addr[0], server.addr.addr[1], server.addr.addr[2], server.addr.addr[3],
             static_cast<int>(server.addr.family), server.port, static_cast<int>(p.slot));
    nsgm_debug_print(5, line, static_cast<int32_t>(sent), 0, 0);
}

void send_dataport(nsgm_handle_rec& h, nsgm_member_rec& m, uint32_t index, uint16_t external_port) {
    uint8_t buf[kDataPortBytes];
    nsgm_write_header(buf, NSGM_MSG_NOTIFY, NSGM_NOTIFY_DATAPORT, 4, h);
    nsgm_put32(buf + 200, h.param.member_id);
    nsgm_put32(buf + 204, m.info.member_id);
    nsgm_put16(buf + 208, external_port);
    nsgm_put16(buf + 210, static_cast<uint16_t>(index));
    nsgm_send_main(buf, sizeof buf);
}

// The IPv6 source address before a join: looked up again (toward the port's IPv6 target once a retry was
// used) and replaced when it changed.
void refresh_v6_source(nsgm_handle_rec& h, nsgm_port_rec& p) {
    netc_addr toward{};
    toward.family = NETC_AF_INET6;
    if (h.trial.budget < 2 && p.v6_target.family == NETC_AF_INET6) {
        toward = p.v6_target;
    }
    netc_addr found{};
    const uint32_t result = nsgm_md_get_source_addr(&toward, &found);
    nsgm_debug_print(5, "do_send_join: retrieved IPv6 source address with result code",
                     static_cast<int32_t>(result), 0, 0);
    if (result == 0 && !compare_ipaddr(&found, &h.source_v6)) {
        debug_with_addr(5, "do_send_join: update group local addr v6 OLD addr:", 0, 0, 0, &h.source_v6,
                        nullptr);
        h.source_v6 = found;
    }
    p.v6_target = netc_addr{};
    p.v6_start_port = 0;
}

void send_join(nsgm_handle_rec& h, nsgm_member_rec& m) {
    const uint32_t index = h.trial.port_index;
    nsgm_port_rec& p = m.ports[index];
    refresh_v6_source(h, p);
    const bool v6 = h.param.use_ipv6_ext != 0 && h.source_v6.family == NETC_AF_INET6;
    const bool mapped = p.mapped_port != 0;
    uint8_t param = static_cast<uint8_t>(index);
    if (mapped) {
        param |= 0x80;
    }
    if (no_retry_left(h, m)) {
        param |= 0x40;
    }
    uint8_t buf[kJoinV6Bytes] = {};
    nsgm_write_header(buf, v6 ? NSGM_MSG_JOIN_V6 : NSGM_MSG_JOIN, param, mapped ? p.mapped_port : h.join_port,
                      h);
    nsgm_put32(buf + 200, h.param.member_id);
    nsgm_put32(buf + 204, m.info.member_id);
    if (v6) {
        std::memcpy(buf + 208, h.source_v6.addr, 16);
        // The member's IPv6 tries go to this port and the three above it, so it names the port just below
        // the one they must reach: the mapped port, else this port's own socket (for 15004, the bottom of
        // the range, that is 15003).
        const uint16_t target = mapped ? p.mapped_port : p.local_port;
        nsgm_put16(buf + 224, static_cast<uint16_t>(target - 1));
    }
    const uint32_t length = v6 ? kJoinV6Bytes : kJoinBytes;
    nsgm_debug_print(5, "send JOIN portid use_JOINX", static_cast<int32_t>(index), v6 ? 1 : 0, 0);
    if (mapped) {
        nsgm_send_main(buf, length);
    } else if (h.join_dtls != NSGM_NO_DTLS) {
        dtls_send(h.join_dtls, buf, length, nullptr);
    }
    if (v6) {
        uint8_t check[24];
        nsgm_put32(check, h.param.member_id);
        nsgm_put32(check + 4, m.info.member_id);
        std::memcpy(check + 8, h.source_v6.addr, 16);
        m.own_check = nsgm_crc32(g_nsgm.crc_table, check, sizeof check);
    }
}

/* ---- Trial steps ---- */

void open_join_connection(nsgm_handle_rec& h) {
    nsgm_close_join_connection(h);
    uint16_t port = 0;
    const uint32_t dtls = nsgm_create_socket(true, &port);
    if (dtls == NSGM_ERR_FAILED) {
        return;
    }
    h.join_dtls = dtls;
    h.join_port = port;
    h.trial.reconnect_allowed = true;
    h.trial.join_was_established = false;
    dtls_connect(h.join_dtls, h.param.server_name, &h.param.server);
}

void start_trial(nsgm_handle_rec& h, nsgm_member_rec& m) {
    nsgm_trial_rec& t = h.trial;
    t.base_port = 0;
    t.offset = 0;
    t.round = 0;
    t.next_action = g_nsgm.now + NSGM_TRIAL_FIRST_ACTION_MS;
    t.phase_deadline = g_nsgm.now + NSGM_START_WAIT_MS;
    m.state = NSGM_MEMBER_WAIT_START;
    open_join_connection(h);
}

void member_fails(nsgm_handle_rec& h, nsgm_member_rec& m) {
    h.trial.base_port = 0;
    h.trial.next_action = g_nsgm.now + NSGM_TERMINATE_STEP_MS;
    h.trial.phase_deadline = g_nsgm.now + NSGM_TERMINATE_PHASE_MS;
    m.state = NSGM_MEMBER_FAILED;
    send_state_terminate(h, m);
}

void member_gone(nsgm_handle_rec& h, nsgm_member_rec& m, uint32_t reason) {
    member_report(h, m, reason);
    const nsgm_member_info info = m.info;
    nsgm_release_member(h, m, true);
    nsgm_member_info copy = info;
    h.param.event_cb(handle_index(h), NSGM_EVCD_MEMBER_FAILED, &copy);
}

void trial_over(nsgm_handle_rec& h) {
    nsgm_close_join_connection(h);
    h.trial.member = NSGM_NO_TRIAL;
}

// Asks the UPnP worker to map the current port; while it works the member waits in state 5.
bool request_mapping(nsgm_handle_rec& h, nsgm_member_rec& m) {
    const nsgm_port_rec& p = m.ports[h.trial.port_index];
    const uint32_t queued = nsgm_md_upnp_add_port_mapping(m.upnp_client, p.local_port);
    nsgm_debug_print(5, "try port mapping ret sport", static_cast<int32_t>(queued), p.local_port, 0);
    if (queued != 0) {
        return false;
    }
    h.trial.base_port = 0;
    h.trial.next_action = g_nsgm.now;
    h.trial.phase_deadline = g_nsgm.now + NSGM_MAPPING_PHASE_MS;
    m.state = NSGM_MEMBER_WAIT_MAPPING;
    return true;
}

void retry_step(nsgm_handle_rec& h, nsgm_member_rec& m, bool second_chance, bool member_out_of_retries) {
    nsgm_port_rec& p = m.ports[h.trial.port_index];
    close_port_socket(p);
    if (h.trial.budget < 0) {
        member_fails(h, m);
        return;
    }
    if (member_out_of_retries) {
        h.trial.budget = 0;
    }
    if (!open_port_socket(p)) {
        member_fails(h, m);
        return;
    }
    const int32_t before = h.trial.budget--;
    if (before > 0) {
        start_trial(h, m);
        return;
    }
    if (m.upnp_enabled) {
        if (m.upnp_client == nullptr && nsgm_md_upnp_setup(&m.info.addr, &m.upnp_client) != 0) {
            m.upnp_enabled = false;
        } else if (request_mapping(h, m)) {
            return;
        }
    }
    if (second_chance) {
        start_trial(h, m);
        return;
    }
    member_fails(h, m);
}

void port_connected(nsgm_handle_rec& h, nsgm_member_rec& m) {
    nsgm_port_rec& p = m.ports[h.trial.port_index];
    if ((h.join_flags & 0x40u) != 0 && (p.local_port & 3u) == 3u) {
        member_report(h, m, kReasonPortConnected);
    }
    ++h.trial.port_index;
    if (h.trial.port_index >= h.param.port_count) {
        m.state = NSGM_MEMBER_CONNECTED;
        h.trial.next_action = g_nsgm.now + NSGM_TERMINATE_STEP_MS;
        h.trial.phase_deadline = g_nsgm.now + NSGM_TERMINATE_PHASE_MS;
        nsgm_member_info info = m.info;
        h.param.event_cb(handle_index(h), NSGM_EVCD_MEMBER_CONNECTED, &info);
        // The callback may not call back in, so the record is still this member's.
        send_terminate(h, m, kTerminateConnected);
        return;
    }
    if (!open_port_socket(m.ports[h.trial.port_index])) {
        member_fails(h, m);
        return;
    }
    if (m.upnp_client != nullptr && m.upnp_enabled && request_mapping(h, m)) {
        return;
    }
    start_trial(h, m);
}

void wait_start_step(nsgm_handle_rec& h, nsgm_member_rec& m) {
    nsgm_trial_rec& t = h.trial;
    const bool established = h.join_dtls != NSGM_NO_DTLS && dtls_is_established(h.join_dtls);
    if (established) {
        t.next_action += NSGM_RESEND_MS;
        send_join(h, m);
        return;
    }
    t.next_action += NSGM_RECONNECT_STEP_MS;
    if (t.reconnect_allowed && h.join_dtls != NSGM_NO_DTLS &&
        static_cast<int32_t>(t.phase_deadline - g_nsgm.now) <
            static_cast<int32_t>(NSGM_RECONNECT_WINDOW_MS)) {
        t.reconnect_allowed = false;
        dtls_disconnect(h.join_dtls);
        dtls_connect(h.join_dtls, h.param.server_name, &h.param.server);
    }
}

void v6_tries(nsgm_handle_rec& h, nsgm_member_rec& m, uint32_t index, const uint16_t* offsets, int count) {
    const nsgm_port_rec& p = m.ports[index];
    for (int i = 0; i < count; ++i) {
        const auto port = static_cast<uint16_t>(p.v6_start_port + offsets[i]);
        if (port >= p.v6_start_port) {
            do_send_try(h, m, index, TryTo::kExplicit, port, true);
        }
    }
}

void punching_step(nsgm_handle_rec& h, nsgm_member_rec& m) {
    nsgm_trial_rec& t = h.trial;
    t.next_action += NSGM_PUNCH_STEP_MS;
    for (int i = 0; i < 3; ++i) {
        do_send_try(h, m, t.port_index, TryTo::kPredicted, 0, false);
    }
    if (++t.punch_turns % NSGM_PORTCHECK_EVERY_TURNS == 0) {
        request_portcheck(h, m, t.port_index);
    }
}

void v6_rerequest_turn(nsgm_handle_rec& h, nsgm_member_rec& m) {
    if (!m.portcheck_rerequest_pending || m.state != NSGM_MEMBER_PUNCHING) {
        return;
    }
    if (nsgm_time_reached(g_nsgm.now, m.portcheck_rerequest)) {
        m.portcheck_rerequest_pending = false;
        request_portcheck(h, m, h.trial.port_index);
    } else if (static_cast<int32_t>(m.portcheck_rerequest - g_nsgm.now) <=
               static_cast<int32_t>(NSGM_PORTCHECK_V6_WINDOW_MS)) {
        static const uint16_t kFour[4] = {0, 1, 2, 3};
        v6_tries(h, m, h.trial.port_index, kFour, 4);
    }
}

void phase_deadline_passed(nsgm_handle_rec& h, nsgm_member_rec& m) {
    nsgm_trial_rec& t = h.trial;
    nsgm_debug_print(5, "nsgm_proctmo_trial: trial timeout on port", static_cast<int32_t>(t.port_index),
                     t.budget, static_cast<int32_t>(m.state));
    switch (m.state) {
        case NSGM_MEMBER_WAIT_START:
            close_port_socket(m.ports[t.port_index]);
            member_report(h, m, kReasonTimeout);
            member_fails(h, m);
            return;
        case NSGM_MEMBER_PUNCHING:
        case NSGM_MEMBER_CONFIRMING:
            close_port_socket(m.ports[t.port_index]);
            m.state = t.budget >= 0 && (t.budget > 0 || m.upnp_enabled || t.second_chance)
                          ? NSGM_MEMBER_RETRYING
                          : NSGM_MEMBER_FAILED;
            t.base_port = 0;
            t.next_action = g_nsgm.now + NSGM_TERMINATE_STEP_MS;
            t.phase_deadline = g_nsgm.now + NSGM_TERMINATE_PHASE_MS;
            send_state_terminate(h, m);
            return;
        case NSGM_MEMBER_RETRYING:
            // No echo came in 8 s: kept, the record (without sockets) would block every later
            // introduction of this member, so it is given up like a failed one.
            member_gone(h, m, kReasonTimeout);
            return;
        case NSGM_MEMBER_CONNECTED:
            trial_over(h);
            return;
        case NSGM_MEMBER_WAIT_MAPPING:
            m.upnp_enabled = false;
            member_report(h, m, kReasonTimeout);
            start_trial(h, m);
            return;
        case NSGM_MEMBER_FAILED:
            member_gone(h, m, kReasonTimeout);
            return;
        default:
            return;
    }
}

void run_trial(nsgm_handle_rec& h) {
    nsgm_member_rec* m = trial_member(h);
    if (m == nullptr) {
        return;
    }
    nsgm_trial_rec& t = h.trial;
    if (nsgm_time_reached(g_nsgm.now, t.phase_deadline)) {
        phase_deadline_passed(h, *m);
        return;
    }
    if (m->state == NSGM_MEMBER_WAIT_START && !t.join_was_established && h.join_dtls != NSGM_NO_DTLS &&
        dtls_is_established(h.join_dtls)) {
        // The join connection just came up: its join need not wait for the next step.
        t.join_was_established = true;
        t.next_action = g_nsgm.now;
    }
    v6_rerequest_turn(h, *m);
    if (!nsgm_time_reached(g_nsgm.now, t.next_action)) {
        return;
    }
    switch (m->state) {
        case NSGM_MEMBER_WAIT_START:
            wait_start_step(h, *m);
            break;
        case NSGM_MEMBER_PUNCHING:
            punching_step(h, *m);
            break;
        case NSGM_MEMBER_RETRYING:
        case NSGM_MEMBER_FAILED:
        case NSGM_MEMBER_CONNECTED:
            t.next_action += NSGM_TERMINATE_STEP_MS;
            send_state_terminate(h, *m);
            break;
        default:
            break;
    }
}

// Alives to every member still holding its sockets; a member silent past its deadline fails its trial or,
// when no trial runs, takes the handle out of the group.
void run_liveness(nsgm_handle_rec& h) {
    for (auto& m : h.members) {
        if (m.state == NSGM_MEMBER_FREE || m.state == NSGM_MEMBER_FAILED ||
            m.ports[0].slot == NSGM_NO_SOCKET) {
            continue;
        }
        if (nsgm_time_reached(g_nsgm.now, m.next_alive)) {
            m.next_alive += NSGM_MEMBER_ALIVE_MS;
            send_alive_to_member(h, m);
        }
        if (!nsgm_time_reached(g_nsgm.now, m.live_deadline)) {
            continue;
        }
        nsgm_member_rec* current = trial_member(h);
        if (current == &m) {
            member_fails(h, m);
        } else if (current == nullptr) {
            nsgm_do_send_leave(h, h.param.member_id);
            nsgm_leave_group(h);
            h.param.event_cb(handle_index(h), NSGM_EVCD_LEFT_GROUP, nullptr);
            return;
        }
        // Another member's trial runs: this one is judged when it is over.
    }
}

/* ---- Received member datagrams ---- */

void on_try(nsgm_handle_rec& h, nsgm_member_rec& m, uint32_t index, const uint8_t* d,
            const netc_endpoint& from, bool from_v6) {
    nsgm_port_rec& p = m.ports[index];
    const bool flag80 = (d[1] & 0x80u) != 0;
    const bool is_current = h.trial.member == member_index(h, m) && index == h.trial.port_index;
    const bool punching = is_current && m.state == NSGM_MEMBER_PUNCHING;
    const bool family_fits = p.answers_v6 == from_v6;
    if (h.param.member_id >= m.info.member_id) {
        if (!flag80 && punching) {
            do_send_try(h, m, index, TryTo::kExplicit, from.port, from_v6);
        } else if (flag80 && punching) {
            p.learned_port = from.port;
            p.answers_v6 = from_v6;
            for (int i = 0; i < 4; ++i) {
                do_send_try(h, m, index, TryTo::kLearned, 0, from_v6);
            }
            port_connected(h, m);
        } else if (flag80 && p.learned_port == from.port && family_fits) {
            do_send_try(h, m, index, TryTo::kLearned, 0, from_v6);
        }
        return;
    }
    if (!flag80 && punching) {
        p.learned_port = from.port;
        p.answers_v6 = from_v6;
        do_send_try(h, m, index, TryTo::kLearned, 0, from_v6);
        m.state = NSGM_MEMBER_CONFIRMING;
    } else if (flag80 && is_current && m.state == NSGM_MEMBER_CONFIRMING && p.learned_port == from.port &&
               !(p.answers_v6 && !from_v6)) {
        port_connected(h, m);
    } else if (!flag80 && p.learned_port == from.port && (!is_current || m.state != NSGM_MEMBER_PUNCHING)) {
        do_send_try(h, m, index, TryTo::kLearned, 0, from_v6);
    }
}

}  // namespace

void nsgm_on_member_datagram(nsgm_handle_rec& h, nsgm_member_rec& owner, uint32_t index, const uint8_t* data,
                             uint32_t length, netc_endpoint from) {
    nsgm_port_rec& p = owner.ports[index];
    netc_endpoint external{};
    if (p.portcheck.state == PORTCHECK_STATE_SENT &&
        portchecker_check_response(&p.portcheck, data, length, &from, &external, PORTCHECK_VARIANT_PORT) ==
            0) {
        char line[200];
        snprintf(line, sizeof line,
                 "nsgm recv from portcheck server %d.%d.%d.%d  extport %d psk_sid %d portid %d",
                 from.addr.addr[0], from.addr.addr[1], from.addr.addr[2], from.addr.addr[3], external.port,
                 static_cast<int>(p.slot), static_cast<int>(index));
        nsgm_debug_print(5, line, 0, 0, 0);
        send_dataport(h, owner, index, external.port);
        return;
    }
    if (h.nat64_prefix_bytes != 0 && from.addr.family == NETC_AF_INET6) {
        netc_addr v4{};
        if (nsgm_nat64_extract(&h.nat64_prefix, h.nat64_prefix_bytes, &from.addr, &v4)) {
            nsgm_debug_print(6, "make ipv4 from NAT64 addr", 0, 0, 0);
            from.addr = v4;
        }
    }
    if (!p.has_key || length <= NSGM_CRYPT_HEADER_BYTES || length >= NSGM_CRYPT_MAX_RESULT_BYTES) {
        return;
    }
    NSGM_CRYPT_BUF buf{};
    buf.input = data;
    buf.input_length = length;
    buf.key = p.key;
    buf.key_length = 16;
    const uint32_t plain_length = nsgm_decrypt(&buf);
    if (plain_length == NSGM_CRYPT_FAILED || plain_length < NSGM_HEADER_BYTES) {
        return;
    }
    const uint8_t* d = buf.output;
    if (nsgm_get32(d + 4) != h.param.realm_id ||
        std::memcmp(d + 8, h.param.group_name, NSGM_GROUP_NAME_BYTES) != 0) {
        return;
    }
    const uint8_t type = d[0];
    const bool from_member = compare_ipaddr(&from.addr, &owner.info.addr);
    const bool from_v6 = from.addr.family == NETC_AF_INET6 && owner.info.addr.family == NETC_AF_INET4;
    if (type == NSGM_MSG_ALIVE) {
        const bool from_target = p.answers_v6 && compare_ipaddr(&from.addr, &p.v6_target);
        if (!(from_member || from_target) || d[1] != 1 || d[2] != 0 || d[3] != 0 ||
            plain_length != kAliveBytes) {
            return;
        }
        nsgm_member_rec* sender = find_member(h, nsgm_get32(d + 200));
        if (sender != nullptr &&
            std::memcmp(sender->info.member_text, d + 136, NSGM_MEMBER_TEXT_BYTES) == 0) {
            sender->live_deadline = g_nsgm.now + NSGM_MEMBER_LIVENESS_MS;
        }
        return;
    }
    if (type != NSGM_MSG_TRY && type != NSGM_MSG_TRY_V6) {
        return;
    }
    if (!from_member) {
        if (h.param.use_ipv6_ext == 0) {
            return;
        }
        if (type == NSGM_MSG_TRY) {
            debug_with_addr(3, "recv TRY from unknown srcaddr  port", from.port, 0, 0, &from.addr, &owner);
            return;
        }
    }
    if ((plain_length != kTryBytes && plain_length != kTryV6Bytes) || h.state != NSGM_STATE_JOINED) {
        return;
    }
    const uint32_t try_index = d[1] & 0x3Fu;
    const uint32_t sender_id = nsgm_get32(d + 200);
    if (try_index >= h.param.port_count || sender_id == 0 || sender_id == h.param.member_id ||
        nsgm_get32(d + 204) != h.param.member_id) {
        return;
    }
    nsgm_member_rec* m = find_member(h, sender_id);
    if (m == nullptr || std::memcmp(m->info.member_text, d + 136, NSGM_MEMBER_TEXT_BYTES) != 0 ||
        m->ports[try_index].slot != p.slot) {
        return;
    }
    nsgm_port_rec& tp = m->ports[try_index];
    ++tp.received_tries;
    if (h.param.use_ipv6_ext != 0 && from.addr.family == NETC_AF_INET6 &&
        m->info.addr.family == NETC_AF_INET4 && tp.v6_target.family == NETC_AF_INET6) {
        if (plain_length != kTryV6Bytes || nsgm_get32(d + 208) != m->member_check) {
            return;
        }
        if (!compare_ipaddr(&from.addr, &tp.v6_target) &&
            std::memcmp(from.addr.addr, tp.v6_target.addr, 8) == 0) {
            tp.v6_target = from.addr;
        }
    } else if (m->portcheck_rerequest_pending) {
        return;
    }
    on_try(h, *m, try_index, d, from, from_v6);
}

/* ---- Shared with the group code ---- */

uint16_t nsgm_predict_port(nsgm_trial_rec& t) {
    static const int32_t kNextOffset[7] = {-2, -1, 0, 1, 2, 3, -3};  // indexed by offset + 3
    const int32_t near = static_cast<int32_t>(t.base_port) + t.offset;
    int32_t port = near + 7 * static_cast<int32_t>((t.round / 2) % 3);
    if (port > 65535) {
        port = near;
    }
    // The offset moves on even when its port is out of range, so the window below the base still gets its
    // turn near the top of the port range.
    const int32_t offset = t.offset;
    t.offset = kNextOffset[offset + 3];
    if (offset == -1) {
        ++t.round;
    }
    if (near > 65535 || near <= 0) {
        return 0;
    }
    return static_cast<uint16_t>(port);
}

uint32_t nsgm_member_event_code(const nsgm_handle_rec& h, const nsgm_member_rec& m, uint32_t reason) {
    const uint32_t index = current_port_index(h, m);
    const nsgm_port_rec& p = m.ports[index < NSGM_MAX_PORTS ? index : 0];
    const int32_t budget = h.trial.member == member_index(h, m) ? h.trial.budget : -1;
    const uint32_t tries = p.received_tries > 255 ? 255u : p.received_tries;
    uint32_t code = reason & 0xFu;
    code |= (static_cast<uint32_t>(budget + 1) & 0xFu) << 4;
    code |= (index & 0xFu) << 8;
    code |= (p.v6_target.family == NETC_AF_INET6 ? 1u : 0u) << 12;
    code |= (p.mapped_port != 0 ? 1u : 0u) << 13;
    code |= (p.mapping_flag != 0 ? 1u : 0u) << 14;
    code |= (p.no_retry ? 1u : 0u) << 15;
    code |= (connected_members(h) & 0xFu) << 16;
    code |= (m.state & 0xFu) << 20;
    code |= tries << 24;
    return code;
}

netc_addr nsgm_nat64_apply(const nsgm_handle_rec& h, const netc_addr& addr) {
    netc_addr out = addr;
    if (h.nat64_prefix_bytes != 0 && addr.family == NETC_AF_INET4 &&
        nsgm_nat64_embed(&h.nat64_prefix, h.nat64_prefix_bytes, &addr, &out) == 0) {
        nsgm_debug_print(6, "make NAT64 addr", 0, 0, 0);
    }
    return out;
}

void nsgm_reset_member(nsgm_member_rec& m) {
    m = nsgm_member_rec{};
    for (auto& p : m.ports) {
        reset_port(p);
    }
}

void nsgm_reset_trial(nsgm_handle_rec& h) {
    h.trial = nsgm_trial_rec{};
    h.trial.member = NSGM_NO_TRIAL;
}

void nsgm_release_member(nsgm_handle_rec& h, nsgm_member_rec& m, bool release_upnp) {
    // Leaving the whole group keeps the mappings: exported sockets may still carry media through them,
    // and the engine releases every mapping when it leaves the room.
    if (release_upnp && m.upnp_client != nullptr) {
        (void)nsgm_md_upnp_queue_release(m.upnp_client);
    }
    m.upnp_client = nullptr;
    for (auto& p : m.ports) {
        close_port_socket(p);
    }
    if (h.trial.member == member_index(h, m)) {
        trial_over(h);
    }
    nsgm_reset_member(m);
}

void nsgm_on_introduction(nsgm_handle_rec& h, const uint8_t* d, uint32_t length) {
    const uint32_t attr_length = d[1];
    const uint32_t id = length == kIntroductionBytes ? nsgm_get32(d + 204) : 0;
    if (h.state != NSGM_STATE_JOINED || length != kIntroductionBytes ||
        attr_length > NSGM_MEMBER_ATTR_BYTES || nsgm_get32(d + 200) != h.param.member_id || id == 0 ||
        id == h.param.member_id || !nsgm_text_is_clean(d + 224, NSGM_MEMBER_TEXT_BYTES)) {
        return;
    }
    if (nsgm_member_rec* known = find_member(h, id); known != nullptr) {
        if (trial_member(h) == known && h.trial.port_index == 0 && known->state == NSGM_MEMBER_WAIT_START) {
            wait_start_step(h, *known);
        }
        return;
    }
    if (const nsgm_member_rec* current = trial_member(h);
        current != nullptr && current->state != NSGM_MEMBER_CONNECTED) {
        return;  // one trial at a time: the server introduces this member again later
    }
    nsgm_member_rec* m = nullptr;
    for (auto& candidate : h.members) {
        if (candidate.state == NSGM_MEMBER_FREE) {
            m = &candidate;
            break;
        }
    }
    if (m == nullptr) {
        return;
    }
    nsgm_reset_member(*m);
    m->next_alive = g_nsgm.now + NSGM_MEMBER_ALIVE_MS;
    m->live_deadline = g_nsgm.now + NSGM_MEMBER_LIVENESS_MS;
    m->info.member_id = id;
    m->info.addr = addr_from_wire(d + 208);
    std::memcpy(m->info.member_text, d + 224, NSGM_MEMBER_TEXT_BYTES);
    m->info.member_attr_len = attr_length;
    std::memcpy(m->info.member_attr, d + 288, attr_length);
    m->upnp_enabled = g_nsgm.upnp_enabled;
    m->state = NSGM_MEMBER_WAIT_START;
    if (trial_member(h) != nullptr) {
        trial_over(h);  // the connected member's closing handshake gives way to the new member
    }
    nsgm_reset_trial(h);
    h.trial.member = member_index(h, *m);
    h.trial.budget = 2;
    h.trial.port_index = 0;
    if (!open_port_socket(m->ports[0])) {
        nsgm_release_member(h, *m, false);
        return;
    }
    start_trial(h, *m);
}

void nsgm_on_start(nsgm_handle_rec& h, const uint8_t* d, uint32_t length) {
    nsgm_member_rec* m = trial_member(h);
    const bool v6 = d[0] == NSGM_MSG_START_V6;
    if (h.state != NSGM_STATE_JOINED || m == nullptr || length != (v6 ? kStartV6Bytes : kStartBytes) ||
        (v6 && h.param.use_ipv6_ext == 0)) {
        return;
    }
    const uint32_t index = d[1] & 0x3Fu;
    const uint32_t mode = d[1] >> 6;
    const uint16_t base = nsgm_get16(d + 2);
    if (m->state != NSGM_MEMBER_WAIT_START || index != h.trial.port_index || mode == 3 || base == 0 ||
        nsgm_get32(d + 200) != h.param.member_id || nsgm_get32(d + 204) != m->info.member_id) {
        return;
    }
    nsgm_trial_rec& t = h.trial;
    nsgm_port_rec& p = m->ports[index];
    if (mode == 0) {
        t.second_chance = false;
    } else if (mode == 1) {
        t.second_chance = true;
    } else {
        t.second_chance = false;
        t.budget = -1;
        p.no_retry = true;
    }
    nsgm_debug_print(5, "recv START portid use_STARTX", static_cast<int32_t>(index), v6 ? 1 : 0, 0);
    if (!open_port_socket(p)) {
        member_fails(h, *m);
        return;
    }
    t.base_port = base;
    t.offset = 0;
    t.round = 0;
    t.next_action = g_nsgm.now + NSGM_PUNCH_STEP_MS;
    t.phase_deadline = g_nsgm.now + NSGM_PUNCH_PHASE_MS;
    t.punch_turns = 0;
    m->state = NSGM_MEMBER_PUNCHING;
    nsgm_close_join_connection(h);
    std::memcpy(p.key, d + 208, sizeof p.key);
    std::memcpy(p.key_params, d + 256, sizeof p.key_params);
    p.has_key = true;

    // A 137 start without an IPv6 address or port (the member sent a plain join) offers no IPv6 path: tries
    // to the unspecified address would reach this machine, and the pending re-request would hold back the
    // member's answers for 1200 ms.
    const bool v6_offered = v6 && nsgm_get16(d + 276) != 0 && !all_zero(d + 260, 16);
    if (v6_offered &&
        (index == 0 || (m->ports[0].answers_v6 && m->ports[0].v6_target.family == NETC_AF_INET6))) {
        p.v6_target = netc_addr{};
        p.v6_target.family = NETC_AF_INET6;
        std::memcpy(p.v6_target.addr, d + 260, 16);
        p.v6_start_port = nsgm_get16(d + 276);
        m->portcheck_rerequest = g_nsgm.now + NSGM_PORTCHECK_V6_DELAY_MS;
        m->portcheck_rerequest_pending = true;
        uint8_t check[24];
        nsgm_put32(check, m->info.member_id);
        nsgm_put32(check + 4, h.param.member_id);
        std::memcpy(check + 8, p.v6_target.addr, 16);
        m->member_check = nsgm_crc32(g_nsgm.crc_table, check, sizeof check);
        debug_with_addr(5, "start to send TRY with v6 localaddr", 0, 0, 0, &h.source_v6, m);
        debug_with_addr(5, "start to send TRY with v6 remoteaddr start_port end_port", p.v6_start_port,
                        p.v6_start_port + 3, 0, &p.v6_target, m);
        static const uint16_t kSix[6] = {0, 1, 0, 2, 0, 3};
        v6_tries(h, *m, index, kSix, 6);
        if (index != 0) {
            return;
        }
    }
    debug_with_addr(5, "start to send TRY localaddr", 0, 0, 0, &h.source_v4, m);
    debug_with_addr(5, "start to send TRY remoteaddr base_port bottom_port upper_port", base, base - 3,
                    base + 3, &m->info.addr, m);
    for (int i = 0; i < 7; ++i) {
        do_send_try(h, *m, index, TryTo::kPredicted, 0, false);
    }
    request_portcheck(h, *m, index);
}

void nsgm_on_terminate(nsgm_handle_rec& h, const uint8_t* d, uint32_t length) {
    nsgm_member_rec* m = trial_member(h);
    if (h.state != NSGM_STATE_JOINED || m == nullptr || length != kTerminateBytes) {
        return;
    }
    const uint8_t param = d[1];
    const bool connected = m->state == NSGM_MEMBER_CONNECTED;
    if (param == kTerminateConnected) {
        if (h.trial.port_index < h.param.port_count || !connected) {
            return;
        }
    } else if ((param & 0x3Fu) != h.trial.port_index || connected) {
        return;
    }
    const uint32_t sender = nsgm_get32(d + 200);
    const uint32_t target = nsgm_get32(d + 204);
    if (sender == m->info.member_id && target == h.param.member_id &&
        std::memcmp(d + 136, m->info.member_text, NSGM_MEMBER_TEXT_BYTES) == 0) {
        if (param == kTerminateConnected) {
            return;
        }
        const uint32_t s = m->state;
        if ((param & 0x80u) != 0) {
            if (s == NSGM_MEMBER_WAIT_START || s == NSGM_MEMBER_PUNCHING || s == NSGM_MEMBER_CONFIRMING ||
                s == NSGM_MEMBER_WAIT_MAPPING) {
                member_gone(h, *m, kReasonMemberFailed);
            }
        } else if (s == NSGM_MEMBER_PUNCHING || s == NSGM_MEMBER_CONFIRMING) {
            const bool out_of_retries = (param & 0x40u) != 0;
            retry_step(h, *m, out_of_retries, out_of_retries);
        }
        return;
    }
    if (sender == h.param.member_id && target == m->info.member_id &&
        std::memcmp(d + 136, h.param.member_text, NSGM_MEMBER_TEXT_BYTES) == 0) {
        switch (m->state) {
            case NSGM_MEMBER_CONNECTED:
                trial_over(h);
                break;
            case NSGM_MEMBER_FAILED:
                if ((param & 0x80u) != 0) {
                    member_gone(h, *m, kReasonOwnFailure);
                }
                break;
            case NSGM_MEMBER_RETRYING:
                retry_step(h, *m, h.trial.second_chance, false);
                break;
            default:
                break;
        }
    }
}

void nsgm_on_dataport(nsgm_handle_rec& h, nsgm_member_rec& m, const uint8_t* d, uint32_t length) {
    if (length != kDataPortBytes) {
        return;
    }
    const uint16_t external_port = nsgm_get16(d + 208);
    const uint16_t index = nsgm_get16(d + 210);
    char line[120];
    snprintf(line, sizeof line, "nsgm recv DATAPORT extport %d portid %d", external_port, index);
    debug_member(5, line, 0, 0, 0, &m);
    if (trial_member(h) != &m || index != h.trial.port_index || m.state > NSGM_MEMBER_WAIT_MAPPING ||
        external_port == 0) {
        return;
    }
    debug_with_addr(5, "send TRY from DATAPORT localaddr", 0, 0, 0, &h.source_v4, &m);
    debug_with_addr(5, "send TRY from DATAPORT remoteaddr base_port data_port", h.trial.base_port,
                    external_port, 0, &m.info.addr, &m);
    do_send_try(h, m, index, TryTo::kExplicit, external_port, false);
}

void nsgm_receive_member_ports(nsgm_handle_rec& h) {
    for (auto& m : h.members) {
        for (uint32_t i = 0; i < NSGM_MAX_PORTS && m.state != NSGM_MEMBER_FREE; ++i) {
            // Bounded: a busy socket cannot hold the loop.
            for (int guard = 0; guard < 256 && m.ports[i].slot != NSGM_NO_SOCKET; ++guard) {
                const uint8_t* data = nullptr;
                uint32_t length = 0;
                netc_endpoint from{};
                const uint32_t got = netc_recvUdpWithBuf(m.ports[i].slot, &data, &length, &from);
                if (got > NETC_MAX_DATAGRAM_BYTES) {
                    break;
                }
                // The handling may close this socket or drop the record; the loop conditions see that.
                nsgm_on_member_datagram(h, m, i, data, got, from);
                if (h.state != NSGM_STATE_JOINED) {
                    return;
                }
            }
        }
    }
}

void nsgm_run_member_timers(nsgm_handle_rec& h) {
    if (h.state != NSGM_STATE_JOINED) {
        return;
    }
    run_trial(h);
    if (h.state == NSGM_STATE_JOINED) {
        run_liveness(h);
    }
}

int32_t nsgm_member_sleep_limit(const nsgm_handle_rec& h) {
    if (h.trial.member >= NSGM_MEMBER_COUNT) {
        return -1;
    }
    const uint32_t s = h.members[h.trial.member].state;
    return s == NSGM_MEMBER_WAIT_START || s == NSGM_MEMBER_PUNCHING ? 20 : -1;
}

uint32_t nsgm_export_member(nsgm_handle_rec& h, uint32_t member_id, nsgm_export_info* info) {
    nsgm_member_rec* m = find_member(h, member_id);
    if (m == nullptr || m->state != NSGM_MEMBER_CONNECTED || m->ports[0].slot == NSGM_NO_SOCKET) {
        return NSGM_ERR_FAILED;
    }
    nsgm_export_info out{};
    out.member_id = m->info.member_id;
    const nsgm_port_rec& first = m->ports[0];
    out.member_addr =
        first.answers_v6 && first.v6_target.family == NETC_AF_INET6 ? first.v6_target : m->info.addr;
    if (out.member_addr.family == NETC_AF_INET4 && h.nat64_prefix_bytes != 0) {
        const netc_addr original = out.member_addr;
        out.member_addr = nsgm_nat64_apply(h, original);
        debug_with_addr(5, "export NAT64 embedded address orig addr", 0, 0, 0, &original, m);
        out.local_addr = h.source_v6;
    } else if (out.member_addr.family == NETC_AF_INET6) {
        out.local_addr = h.source_v6;
        netc_addr toward{};
        if (nsgm_md_get_source_addr(&out.member_addr, &toward) == 0) {
            out.local_addr = toward;
        }
    } else {
        out.local_addr = h.source_v4;
    }
    out.port_count = h.param.port_count;
    for (uint32_t i = 0; i < NSGM_MAX_PORTS; ++i) {
        out.ports[i].socket_slot = NSGM_NO_SOCKET;
    }
    for (uint32_t i = 0; i < h.param.port_count; ++i) {
        const nsgm_port_rec& p = m->ports[i];
        out.ports[i].socket_slot = p.slot;
        out.ports[i].local_port = p.local_port;
        out.ports[i].member_port = p.learned_port;
        std::memcpy(out.ports[i].media_key, p.key + 16, 16);
        std::memcpy(out.ports[i].key_params, p.key_params, 3);
    }
    *info = out;
    // The sockets are the caller's now (netc_deleteSock): the record forgets them without closing them.
    for (auto& p : m->ports) {
        reset_port(p);
    }
    return 0;
}

uint32_t nsgm_take_mapping(void* upnp_client, uint16_t local_port, uint16_t mapped_port, uint32_t result,
                           uint32_t flag) {
    for (auto& h : g_nsgm.handles) {
        nsgm_member_rec* m = h.state == NSGM_STATE_JOINED ? trial_member(h) : nullptr;
        if (m == nullptr || m->state != NSGM_MEMBER_WAIT_MAPPING || m->upnp_client != upnp_client ||
            upnp_client == nullptr || m->ports[h.trial.port_index].local_port != local_port) {
            continue;
        }
        nsgm_port_rec& p = m->ports[h.trial.port_index];
        debug_member(5, "port mapping ret srcort mport", static_cast<int32_t>(result), local_port,
                     mapped_port, m);
        if (result != 0) {
            if (result == NSGM_ERR_NOT_AVAILABLE) {
                m->upnp_enabled = false;
            }
            log_send_neterror(LOG_MODULE_NSGM, 2, &m->info.addr, result, h.param.member_id,
                              m->info.member_id);
        } else {
            p.mapped_port = mapped_port;
            p.mapping_flag = flag;
        }
        start_trial(h, *m);
        return 0;
    }
    return NSGM_ERR_WRONG_STATE;
}
