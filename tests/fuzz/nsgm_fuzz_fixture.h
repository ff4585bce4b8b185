#pragma once
// The rendezvous manager's records as a running manager holds them at one point of a join and of a member
// connection, set up afresh for each fuzz input. The socket layer is never started: every socket the
// handlers try to open fails and every send fails at once, so nothing leaves the process and nothing
// waits. The manager's clock is a number the input sets.
#include "NsgmCryptBox.h"
#include "nsgm_internal.h"

#include <cstdint>
#include <cstring>

namespace veltrano_fuzz {

constexpr uint32_t kRealm = 0x00000007;
constexpr uint32_t kSessionId = 0x5E551011;
constexpr uint32_t kOwnId = 0x00001001;
constexpr uint32_t kPartnerLow = 0x00000801;   // below the own id: this side answers the tries
constexpr uint32_t kPartnerHigh = 0x00002002;  // above it: this side leads
constexpr uint32_t kFakeSlot = 5;              // a port "socket" that exists for the handlers only
inline constexpr char kGroup[] = "fuzz-group";
inline constexpr char kOwnText[] = "client-own";
inline constexpr char kPartnerText[] = "client-partner";
inline constexpr uint8_t kPortKey[32] = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87, 0x98, 0xA9, 0xBA,
                                         0xCB, 0xDC, 0xED, 0xFE, 0x0F, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66,
                                         0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x01};

/** 127.0.0.`host`:port. */
inline netc_endpoint loopbackEnd(uint8_t host, uint16_t port) {
    netc_endpoint end{};
    end.addr.family = NETC_AF_INET4;
    end.addr.addr[0] = 127;
    end.addr.addr[3] = host;
    end.port = port;
    return end;
}

inline netc_endpoint serverEnd() {
    return loopbackEnd(1, 15000);
}

inline void ignoreResult(uint32_t, NSGM_FNCD, uint32_t) {}
inline void ignoreEvent(uint32_t, NSGM_EVCD, void*) {}

/** Where the handle and its one partner stand when the input arrives (the low three bits of a byte). */
enum class Stage : uint8_t {
    entering,
    registering,
    joined,
    waitStart,
    punching,
    confirming,
    connected,
    listing
};

/**
 * Handle 0 of the group at `stage`; bit 3 of `flags` picks the partner below the own id, bit 4 turns the
 * IPv6 extension on, bit 5 marks the partner's first port as waiting for a port-check answer. Every other
 * handle is free. The pending member list, when there is one, is `list`.
 */
inline nsgm_handle_rec& prepareHandle(uint8_t flags, uint32_t now, nsgm_member_list* list) {
    static const bool crc_ready = [] {
        nsgm_build_crc_table(g_nsgm.crc_table);
        return true;
    }();
    (void)crc_ready;
    g_nsgm.now = now;
    g_nsgm.upnp_available = false;
    g_nsgm.upnp_enabled = false;
    g_nsgm.main_dtls = NSGM_NO_DTLS;
    for (auto& handle : g_nsgm.handles) {
        nsgm_reset_handle(handle);
    }
    const auto stage = static_cast<Stage>(flags & 7u);
    nsgm_handle_rec& h = g_nsgm.handles[0];
    h.param.server = serverEnd();
    std::strcpy(h.param.server_name, "rendezvous.test");
    h.param.realm_id = kRealm;
    std::strcpy(h.param.group_name, kGroup);
    std::strcpy(h.param.member_text, kOwnText);
    h.param.port_count = 2;
    h.param.result_cb = ignoreResult;
    h.param.event_cb = ignoreEvent;
    h.param.use_ipv6_ext = (flags & 0x10u) != 0 ? 1 : 0;
    h.session_id = kSessionId;
    h.source_v4 = loopbackEnd(2, 0).addr;
    h.state = stage == Stage::entering      ? NSGM_STATE_ENTERING
              : stage == Stage::registering ? NSGM_STATE_REGISTERING
                                            : NSGM_STATE_JOINED;
    if (stage != Stage::entering) {
        h.param.member_id = kOwnId;
    }
    if (stage == Stage::listing) {
        h.list_out = list;
    }
    if (stage < Stage::waitStart || stage == Stage::listing) {
        return h;
    }
    nsgm_member_rec& m = h.members[0];
    m.info.member_id = (flags & 0x08u) != 0 ? kPartnerLow : kPartnerHigh;
    std::strcpy(m.info.member_text, kPartnerText);
    m.info.addr = loopbackEnd(3, 0).addr;
    m.next_alive = now + NSGM_MEMBER_ALIVE_MS;
    m.live_deadline = now + NSGM_MEMBER_LIVENESS_MS;
    m.state = stage == Stage::waitStart    ? NSGM_MEMBER_WAIT_START
              : stage == Stage::punching   ? NSGM_MEMBER_PUNCHING
              : stage == Stage::confirming ? NSGM_MEMBER_CONFIRMING
                                           : NSGM_MEMBER_CONNECTED;
    for (uint32_t i = 0; i < h.param.port_count; ++i) {
        nsgm_port_rec& p = m.ports[i];
        p.slot = kFakeSlot + i;
        p.local_port = static_cast<uint16_t>(15010 + i);
        if (stage != Stage::waitStart) {
            p.has_key = true;
            std::memcpy(p.key, kPortKey, sizeof p.key);
        }
        if (stage == Stage::confirming || stage == Stage::connected) {
            p.learned_port = static_cast<uint16_t>(16010 + i);
        }
    }
    if ((flags & 0x20u) != 0) {
        m.ports[0].portcheck.state = PORTCHECK_STATE_SENT;
        m.ports[0].portcheck.server = loopbackEnd(1, 15100);
    }
    h.trial.member = 0;
    h.trial.port_index = 0;
    h.trial.budget = 2;
    h.trial.base_port = 16010;
    h.trial.next_action = now + NSGM_PUNCH_STEP_MS;
    h.trial.phase_deadline = now + NSGM_PUNCH_PHASE_MS;
    return h;
}

/** Writes the handle's realm, group and text into a record's header (when it has one), so that the
 *  input reaches the handlers instead of the group check. */
inline void stampHeader(uint8_t* record, size_t length, const char* text) {
    if (length < NSGM_HEADER_BYTES) {
        return;
    }
    nsgm_put32(record + 4, kRealm);
    std::memset(record + 8, 0, NSGM_GROUP_NAME_BYTES);
    std::memcpy(record + 8, kGroup, sizeof kGroup);
    std::memset(record + 136, 0, NSGM_MEMBER_TEXT_BYTES);
    std::memcpy(record + 136, text, std::strlen(text) + 1);
}

/** Closes what the handlers left open (nothing real: the socket layer never ran) and frees every record. */
inline void releaseAll() {
    for (auto& handle : g_nsgm.handles) {
        nsgm_reset_handle(handle);
    }
}

}  // namespace veltrano_fuzz
