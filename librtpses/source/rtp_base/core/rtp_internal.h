#pragma once

#include "rtp.h"
#include "rtp_reception_internal.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// Session table and module state of the RTP core, shared by its source files.

enum : uint8_t {
    RTP_SESSION_FREE = 0,
    RTP_SESSION_CREATING = 1,
    RTP_SESSION_ACTIVE = 2,
    RTP_SESSION_DELETING = 3,
};

inline constexpr uint32_t RTP_MAX_DATAGRAM_BYTES = 1500;
// Room for the largest datagram plus the SRTP trailer, for per-member protected copies.
inline constexpr uint32_t RTP_SCRATCH_BYTES = 1536;
inline constexpr int32_t RTP_NO_MEMBER = -2;

struct RTP_SESSION {
    // Read by any thread before it takes the lock; written under the core lock (free/creating), at the
    // end of creation (active) and under the session lock (deleting). Never cleared with the rest.
    std::atomic<uint8_t> state;
    RTP_MD_LOCK lock;  // created once per slot by rtp_InitModule, never cleared
    // Items returned by rtp_RecvRTCP point here until its next call; a new session in the slot must not
    // wipe it under the RTCP reader, so it stays out of the cleared part as well.
    uint8_t rtcp_work[RTP_MAX_DATAGRAM_BYTES];
    // Everything from here on is cleared when a session is created in the slot.
    uint8_t payload_type;
    RTP_MD_MAILBOX owner_mailbox;
    uint32_t send_rate_hz;
    uint32_t recv_rate_hz;
    uint32_t initial_sequence;
    RTP_SRTP_INFO srtp_info;
    uint8_t srtp_enabled;
    RTP_MEMBER_INFO own;
    RTP_MEMBER members[RTP_MAX_MEMBERS];
    uint32_t sender_packet_count;
    uint32_t sender_octet_count;
    uint32_t last_sequence;
    uint32_t transport;
    int32_t rtp_socket;
    int32_t rtcp_socket;
    uint8_t dscp;
    uint8_t blocking_receive;
    uint32_t recv_timeout_ms;
    uint32_t message_cursor;
    uint32_t message_count;
    uint32_t dropped_messages;
    RTP_MESSAGE messages[RTP_MESSAGE_POOL_SIZE];
    uint32_t resource_errors;
    uint8_t rtcp_send_buffer[RTP_RTCP_BUFFER_BYTES];
    uint8_t rtcp_protect_buffer[RTP_RTCP_BUFFER_BYTES];
    uint8_t rtp_protect_buffer[RTP_SCRATCH_BYTES];
    uint8_t rtcp_stash[RTP_MAX_DATAGRAM_BYTES];
    uint32_t rtcp_stash_length;
    netc_endpoint rtcp_stash_source;
    RTP_UNKNOWN_PACKET_FUNC unknown_rtp;
    RTP_UNKNOWN_PACKET_FUNC unknown_rtcp;
};

// The slot is cleared from payload_type on, which needs a fixed layout.
static_assert(std::is_standard_layout_v<RTP_SESSION>);
inline constexpr size_t RTP_SESSION_CLEARED_FROM = offsetof(RTP_SESSION, payload_type);

struct RTP_MODULE {
    bool initialised;
    RTP_MD_LOCK core_lock;
    int32_t socket_sessions[NETC_SLOT_COUNT];  // session index per socket id, -1 when none
    RTP_SESSION sessions[RTP_MAX_SESSIONS];
};

RTP_MODULE& rtp_module();

/**
 * The session if the module runs, the index is valid, the session is active and the caller's argument
 * check passed; else null with *code RTP_ERR_BAD_ARGUMENT or RTP_ERR_BAD_STATE.
 */
RTP_SESSION* rtp_active_session(uint32_t session, bool arguments_ok, uint32_t* code);

/** Takes the session lock and keeps it only while the session is still active. */
bool rtp_lock_if_active(RTP_SESSION& session);

/** rtp_active_session, then the session lock held while it is still active; null (and *code) else. */
RTP_SESSION* rtp_lock_active_session(uint32_t session, bool arguments_ok, uint32_t* code);

/**
 * Builds the compound RTCP and sends it to every member; the caller holds the session lock and saw the
 * session active. @return the number of packet items placed or an error code.
 */
uint32_t rtp_send_rtcp_locked(RTP_SESSION& session, const RTP_RTCP_ITEM* items, uint32_t count);

/** Socket-layer codes 0xFACE0000..4 become 0xFADE0000..4; any other failure 0xFFFFFFFF. */
uint32_t rtp_from_netc(uint32_t netc_code);

/** Whether a socket-layer result is a failure code rather than a count. */
inline bool rtp_netc_failed(uint32_t result) {
    return result >= 0xFACE0000u;
}

/** 32 random bits from the system's random source. */
uint32_t rtp_random32();

/** Current time converted to an RTP timestamp at rate_hz (100-microsecond steps). */
uint32_t tv2ts_int64(const RTP_MD_TIME& time, uint32_t rate_hz);
uint32_t rtp_now_timestamp(uint32_t rate_hz);

/** First member with state >= 2 whose address and RTP (or RTCP) source port match; null when none. */
RTP_MEMBER* search_member(RTP_SESSION& session, const netc_endpoint& source, bool rtcp);

/** Draws a new own SSRC after a collision, announcing a BYE for the old one; takes the session lock. */
void reassign_ssrc(RTP_SESSION& session);

/** Own SSRC seen from the source: a loop when the source is this machine, else a collision. */
uint32_t rtp_handle_own_ssrc(RTP_SESSION& session, const netc_endpoint& source);

/** Posts a pool message of the given type to the owner; a busy message counts a drop. */
void rtp_post_message(uint32_t session_index, RTP_SESSION& session, uint32_t type);

/** Builds "<12 hex digits of the hardware address>@<first interface address>" into the own CNAME. */
void set_sdes_cname(RTP_MEMBER_INFO& own);

/** Clears every valid flag of a member's information (a new source). */
void rtp_clear_member_reports(RTP_MEMBER_INFO& info);
