#include "rtp_internal.h"

#include <rtp_result_lookup.h>

#include "rtcp_wire_internal.h"
#include "srtp_obj_internal.h"

#include <botan/mem_ops.h>
#include <botan/system_rng.h>

#include <atomic>
#include <cstring>
#include <exception>

namespace {

RTP_MODULE g_module;

// Leaves the state, the lock and the RTCP work buffer alone: a late caller on another thread may be
// reading them while the slot is reused.
void clearSessionFields(RTP_SESSION& session) {
    std::memset(reinterpret_cast<unsigned char*>(&session) + RTP_SESSION_CLEARED_FROM, 0,
                sizeof(RTP_SESSION) - RTP_SESSION_CLEARED_FROM);
    session.rtp_socket = -1;
    session.rtcp_socket = -1;
}

void deleteSessionLocks(uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        rtp_md_delete_lock(g_module.sessions[i].lock);
        g_module.sessions[i].lock = nullptr;
    }
}

void clearTable() {
    for (int32_t& entry : g_module.socket_sessions) {
        entry = -1;
    }
    for (RTP_SESSION& session : g_module.sessions) {
        session.state.store(RTP_SESSION_FREE);
        clearSessionFields(session);
        std::memset(session.rtcp_work, 0, sizeof(session.rtcp_work));
    }
}

void setSocketSession(int32_t socket, int32_t session) {
    if (socket < 0 || socket >= static_cast<int32_t>(NETC_SLOT_COUNT)) {
        return;
    }
    rtp_md_lock(g_module.core_lock);
    g_module.socket_sessions[socket] = session;
    rtp_md_unlock(g_module.core_lock);
}

void releasePoolMessage(RTP_MESSAGE* message) {
    std::atomic_ref<uint32_t>(message->type).store(RTP_MESSAGE_FREE, std::memory_order_release);
}

// Socket-layer receiver thread: note the arrival and wake the owner, nothing more.
void callback_udp(uint32_t slot, const netc_sock_cb_prm* prm) {
    if (prm == nullptr || prm->event != NETC_EVENT_DATAGRAM || slot >= NETC_SLOT_COUNT) {
        return;
    }
    rtp_md_lock(g_module.core_lock);
    const int32_t index = g_module.socket_sessions[slot];
    rtp_md_unlock(g_module.core_lock);
    if (index < 0) {
        return;
    }
    RTP_SESSION& session = g_module.sessions[index];
    const bool is_rtp = static_cast<int32_t>(slot) == session.rtp_socket;
    if (static_cast<uint32_t>(prm->value) == NETC_ERR_RESOURCES) {
        if (is_rtp) {
            std::atomic_ref<uint32_t>(session.resource_errors).fetch_add(1, std::memory_order_relaxed);
        }
        return;
    }
    rtp_post_message(static_cast<uint32_t>(index), session,
                     is_rtp ? RTP_MESSAGE_RTP_READY : RTP_MESSAGE_RTCP_READY);
}

uint32_t openSocket(const RTP_SESSION_PRM& prm, uint16_t port, bool queued) {
    netc_sock_create create{};
    create.reserved = 0;
    create.local.port = port;
    create.local.addr = prm.local_addr;
    netc_sock_opt options{};
    options.flags = queued ? static_cast<uint8_t>(NETC_OPT_HAS_CALLBACK) : uint8_t{0};
    options.ipv4_tos = static_cast<uint8_t>(prm.dscp << 2);
    options.ipv6_traffic_class = static_cast<uint8_t>(prm.dscp << 2);
    options.callback = queued ? callback_udp : nullptr;
    return netc_createSock(&create, &options);
}

uint32_t openSockets(RTP_SESSION& session, const RTP_SESSION_PRM& prm) {
    if ((prm.rtp_port == 0) != (prm.rtcp_port == 0) || prm.rtp_port == 0) {
        return RTP_ERR_BAD_ARGUMENT;
    }
    const bool shared = prm.rtp_port == prm.rtcp_port;
    // A blocking session's owner reads its RTP socket itself, shared with RTCP or not: one thread less
    // to wake for every datagram.
    const uint32_t rtp = openSocket(prm, prm.rtp_port, prm.blocking_receive == 0);
    if (rtp_netc_failed(rtp)) {
        return rtp_from_netc(rtp);
    }
    session.rtp_socket = static_cast<int32_t>(rtp);
    if (shared) {
        session.rtcp_socket = session.rtp_socket;
        return RTP_OK;
    }
    const uint32_t rtcp = openSocket(prm, prm.rtcp_port, true);
    if (rtp_netc_failed(rtcp)) {
        netc_deleteSock(rtp);
        session.rtp_socket = -1;
        return rtp_from_netc(rtcp);
    }
    session.rtcp_socket = static_cast<int32_t>(rtcp);
    return RTP_OK;
}

void closeSockets(RTP_SESSION& session) {
    if (session.rtp_socket >= 0) {
        setSocketSession(session.rtp_socket, -1);
        netc_deleteSock(static_cast<uint32_t>(session.rtp_socket));
    }
    if (session.rtcp_socket >= 0 && session.rtcp_socket != session.rtp_socket) {
        setSocketSession(session.rtcp_socket, -1);
        netc_deleteSock(static_cast<uint32_t>(session.rtcp_socket));
    }
    session.rtp_socket = -1;
    session.rtcp_socket = -1;
}

// Keys must not outlive the session in memory.
void wipeSessionKeys(RTP_SESSION& session) {
    Botan::secure_scrub_memory(&session.srtp_info, sizeof(session.srtp_info));
    session.srtp_enabled = 0;
}

void deleteMemberContexts(RTP_SESSION& session) {
    for (RTP_MEMBER& member : session.members) {
        member.state = RTP_MEMBER_UNUSED;
        rtp_srtp::srtp_delete(member.srtp);
        member.srtp = nullptr;
    }
}

void freeSlot(RTP_SESSION& session) {
    rtp_md_lock(g_module.core_lock);
    session.state.store(RTP_SESSION_FREE, std::memory_order_release);
    rtp_md_unlock(g_module.core_lock);
}

uint32_t validateSrtpInfo(const RTP_SRTP_INFO& info) {
    rtp_srtp::SRTP_OBJ* probe = nullptr;
    if (rtp_srtp::srtp_create(&probe, &info) != 0) {
        return RTP_ERR_SRTP_CONTEXT;
    }
    rtp_srtp::srtp_delete(probe);
    return RTP_OK;
}

}  // namespace

RTP_MODULE& rtp_module() {
    return g_module;
}

uint32_t rtp_from_netc(uint32_t netc_code) {
    if (netc_code >= 0xFACE0000u && netc_code <= NETC_ERR_RESOURCES) {
        return netc_code - 0xFACE0000u + RTP_ERR_GENERAL;
    }
    return RTP_ERR_SOCKET;
}

RTP_SESSION* rtp_active_session(uint32_t session, bool arguments_ok, uint32_t* code) {
    if (session >= RTP_MAX_SESSIONS) {
        *code = RTP_ERR_BAD_ARGUMENT;
        return nullptr;
    }
    if (!g_module.initialised ||
        g_module.sessions[session].state.load(std::memory_order_acquire) != RTP_SESSION_ACTIVE) {
        *code = RTP_ERR_BAD_STATE;
        return nullptr;
    }
    if (!arguments_ok) {
        *code = RTP_ERR_BAD_ARGUMENT;
        return nullptr;
    }
    *code = RTP_OK;
    return &g_module.sessions[session];
}

bool rtp_lock_if_active(RTP_SESSION& session) {
    rtp_md_lock(session.lock);
    if (session.state.load(std::memory_order_acquire) == RTP_SESSION_ACTIVE) {
        return true;
    }
    rtp_md_unlock(session.lock);
    return false;
}

RTP_SESSION* rtp_lock_active_session(uint32_t session_index, bool arguments_ok, uint32_t* code) {
    RTP_SESSION* session = rtp_active_session(session_index, arguments_ok, code);
    if (session == nullptr) {
        return nullptr;
    }
    if (!rtp_lock_if_active(*session)) {
        *code = RTP_ERR_BAD_STATE;
        return nullptr;
    }
    return session;
}

uint32_t rtp_random32() {
    uint32_t value = 0;
    Botan::system_rng().randomize(reinterpret_cast<uint8_t*>(&value), sizeof(value));
    return value;
}

uint32_t tv2ts_int64(const RTP_MD_TIME& time, uint32_t rate_hz) {
    const int64_t tenths_of_ms = static_cast<int64_t>(time.sec) * 10000 + time.usec / 100;
    return static_cast<uint32_t>((static_cast<int64_t>(rate_hz) * tenths_of_ms) / 10000);
}

uint32_t rtp_now_timestamp(uint32_t rate_hz) {
    RTP_MD_TIME now{};
    rtp_md_get_systime(&now);
    return tv2ts_int64(now, rate_hz);
}

// Called from the socket layer's receiver thread and from the owner's receive thread (RTCP taken over
// from the RTP socket), so a message is claimed by compare-and-swap on its type.
void rtp_post_message(uint32_t session_index, RTP_SESSION& session, uint32_t type) {
    std::atomic_ref<uint32_t> cursor(session.message_cursor);
    uint32_t at = cursor.load(std::memory_order_acquire);
    while (true) {
        uint32_t expected = RTP_MESSAGE_FREE;
        if (std::atomic_ref<uint32_t>(session.messages[at].type)
                .compare_exchange_strong(expected, type, std::memory_order_acq_rel)) {
            break;
        }
        const uint32_t now = cursor.load(std::memory_order_acquire);
        if (now == at) {
            std::atomic_ref<uint32_t>(session.dropped_messages).fetch_add(1, std::memory_order_relaxed);
            return;
        }
        at = now;
    }
    uint32_t claimed = at;
    cursor.compare_exchange_strong(claimed, (at + 1) % session.message_count, std::memory_order_acq_rel);
    RTP_MESSAGE& message = session.messages[at];
    message.release = releasePoolMessage;
    message.session = session_index;
    message.member = RTP_NO_MEMBER;
    message.payload = nullptr;
    if (rtp_md_send_mailbox(session.owner_mailbox, &message) != RTP_MD_OK) {
        std::atomic_ref<uint32_t>(message.type).store(RTP_MESSAGE_FREE, std::memory_order_release);
    }
}

uint32_t rtp_InitModule() {
    if (g_module.initialised) {
        return RTP_ERR_ALREADY;
    }
    clearTable();
    rtp_md_initialize(nullptr);
    uint32_t result = rtp_md_create_lock(&g_module.core_lock);
    if (result != RTP_MD_OK) {
        rtp_md_finalize();
        return result;
    }
    rtp_srtp::srtp_init();
    for (uint32_t i = 0; i < RTP_MAX_SESSIONS; ++i) {
        result = rtp_md_create_lock(&g_module.sessions[i].lock);
        if (result != RTP_MD_OK) {
            deleteSessionLocks(i);
            rtp_md_delete_lock(g_module.core_lock);
            g_module.core_lock = nullptr;
            rtp_srtp::srtp_deinit();
            rtp_md_finalize();
            return result;
        }
    }
    g_module.initialised = true;
    return RTP_OK;
}

uint32_t rtp_EndModule() {
    if (!g_module.initialised) {
        return RTP_ERR_BAD_STATE;
    }
    for (uint32_t i = 0; i < RTP_MAX_SESSIONS; ++i) {
        if (g_module.sessions[i].state.load() == RTP_SESSION_ACTIVE) {
            rtp_DeleteSession(i);
        }
    }
    g_module.initialised = false;
    deleteSessionLocks(RTP_MAX_SESSIONS);
    rtp_srtp::srtp_deinit();
    rtp_md_delete_lock(g_module.core_lock);
    g_module.core_lock = nullptr;
    rtp_md_finalize();
    return RTP_OK;
}

uint32_t rtp_CreateSession(const RTP_SESSION_PRM* prm, RTP_MEMBER_PRM* member_out) {
    if (prm == nullptr || prm->transport != 0 || (prm->rtp_port == 0 && prm->rtcp_port == 0) ||
        prm->payload_type >= 128 || prm->send_rate_hz == 0 || prm->recv_rate_hz == 0 || prm->dscp > 63) {
        return RTP_ERR_BAD_ARGUMENT;
    }
    if (!g_module.initialised) {
        return RTP_ERR_BAD_STATE;
    }
    uint32_t initial_sequence = 0;
    uint32_t ssrc = prm->ssrc;
    try {
        initial_sequence = rtp_random32();
        while (ssrc == 0) {
            ssrc = rtp_random32();
        }
    } catch (const std::exception&) {
        return RTP_ERR_GENERAL;
    }

    rtp_md_lock(g_module.core_lock);
    uint32_t index = 0;
    while (index < RTP_MAX_SESSIONS && g_module.sessions[index].state.load() != RTP_SESSION_FREE) {
        ++index;
    }
    if (index == RTP_MAX_SESSIONS) {
        rtp_md_unlock(g_module.core_lock);
        return RTP_ERR_NO_SLOT;
    }
    RTP_SESSION& session = g_module.sessions[index];
    session.state.store(RTP_SESSION_CREATING);
    rtp_md_unlock(g_module.core_lock);

    clearSessionFields(session);
    session.initial_sequence = initial_sequence;
    session.owner_mailbox = prm->owner_mailbox;
    session.payload_type = prm->payload_type;
    session.send_rate_hz = prm->send_rate_hz;
    session.recv_rate_hz = prm->recv_rate_hz;
    session.last_sequence = initial_sequence - 1;
    session.own.member_id = 0;
    session.own.ssrc = ssrc;
    session.own.addr = prm->local_addr;
    session.own.rtp_port = prm->rtp_port;
    session.own.rtcp_port = prm->rtcp_port;
    set_sdes_cname(session.own);
    session.message_count = RTP_MESSAGE_POOL_SIZE;
    session.transport = prm->transport;
    session.dscp = prm->dscp;
    session.blocking_receive = prm->blocking_receive;
    session.recv_timeout_ms = prm->recv_timeout_ms;

    uint32_t result = openSockets(session, *prm);
    if (result == RTP_OK && prm->srtp != nullptr) {
        result = validateSrtpInfo(*prm->srtp);
        if (result == RTP_OK) {
            session.srtp_info = *prm->srtp;
            session.srtp_enabled = 1;
        }
    }
    if (result != RTP_OK) {
        closeSockets(session);
        wipeSessionKeys(session);
        freeSlot(session);
        return result;
    }
    setSocketSession(session.rtp_socket, static_cast<int32_t>(index));
    setSocketSession(session.rtcp_socket, static_cast<int32_t>(index));
    if (member_out != nullptr) {
        member_out->family = prm->local_addr.family;
        std::memcpy(member_out->addr, prm->local_addr.addr, sizeof(member_out->addr));
        member_out->scope_id = prm->local_addr.scope_id;
        member_out->rtp_port = prm->rtp_port;
        member_out->rtcp_port = prm->rtcp_port;
    }
    session.unknown_rtp = prm->unknown_rtp;
    session.unknown_rtcp = prm->unknown_rtcp;
    session.state.store(RTP_SESSION_ACTIVE, std::memory_order_release);
    return index;
}

uint32_t rtp_DeleteSession(uint32_t session_index) {
    uint32_t code = RTP_OK;
    // The BYE and the change of state happen in one hold of the lock: a concurrent deleter or a late
    // caller on another thread then sees the session gone and gets RTP_ERR_BAD_STATE.
    RTP_SESSION* session = rtp_lock_active_session(session_index, true, &code);
    if (session == nullptr) {
        return code;
    }
    RTP_RTCP_ITEM bye{};
    bye.count = 1;
    bye.packet_type = RTCP_TYPE_BYE;
    rtp_send_rtcp_locked(*session, &bye, 1);
    session->state.store(RTP_SESSION_DELETING, std::memory_order_release);
    deleteMemberContexts(*session);
    wipeSessionKeys(*session);
    rtp_md_unlock(session->lock);
    // Other threads use the socket ids only under the lock while the session is active, the socket
    // layer's receiver is done with a socket once netc_deleteSock returns, and the owner is this thread.
    closeSockets(*session);
    freeSlot(*session);
    return RTP_OK;
}

uint32_t rtp_UpdateSrtpInfo(uint32_t session_index, const RTP_SRTP_INFO* info) {
    uint32_t code = RTP_OK;
    if (rtp_active_session(session_index, true, &code) == nullptr) {
        return code;
    }
    if (info != nullptr && validateSrtpInfo(*info) != RTP_OK) {
        return RTP_ERR_SRTP_CONTEXT;
    }
    RTP_SESSION* session = rtp_lock_active_session(session_index, true, &code);
    if (session == nullptr) {
        return code;
    }
    wipeSessionKeys(*session);
    if (info != nullptr) {
        session->srtp_info = *info;
        session->srtp_enabled = 1;
    }
    uint32_t result = RTP_OK;
    for (RTP_MEMBER& member : session->members) {
        if (member.state == RTP_MEMBER_UNUSED) {
            continue;
        }
        rtp_srtp::srtp_delete(member.srtp);
        member.srtp = nullptr;
        if (session->srtp_enabled != 0 && rtp_srtp::srtp_create(&member.srtp, &session->srtp_info) != 0) {
            result = RTP_ERR_SRTP_CONTEXT;
        }
    }
    rtp_md_unlock(session->lock);
    return result;
}

RTP_RESULT_DEFINE_NAME_LOOKUP(RTP_RESULT_TABLE, rtp_ErrorName, uint32_t, "unknown")

RTP_RESULT_DEFINE_TEXT_LOOKUP(RTP_RESULT_TABLE, rtp_ErrorMessage, uint32_t, "unknown")
