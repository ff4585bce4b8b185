#pragma once

// RTP core: RTP version 2 and RTCP (RFC 3550) over the socket layer, for up to RTP_MAX_SESSIONS
// sessions of up to RTP_MAX_MEMBERS remote members each, with SRTP when the session has parameters.
// It runs no thread of its own: the socket layer's receiver thread announces queued datagrams with an
// RTP_MESSAGE posted to the session owner's mailbox, and the owner then calls rtp_RecvData or has
// rtp_RecvRTCP called; the owner of a blocking session reads its RTP socket itself. Every function returns 0
// (or a count or index) on success and a code of the 0xFADE.... family otherwise, and never throws.

#include "rtp_srtp.h"

#include <netc.h>
#include <rtp_md.h>

#include <cstdint>

#define RTP_RESULT_TABLE(X)                                                       \
    X(RTP_OK, 0x00000000u, "success")                                             \
    X(RTP_ERR_GENERAL, 0xFADE0000u, "general failure")                            \
    X(RTP_ERR_BAD_ARGUMENT, 0xFADE0001u, "bad argument")                          \
    X(RTP_ERR_BAD_STATE, 0xFADE0002u, "bad state")                                \
    X(RTP_ERR_ALREADY, 0xFADE0003u, "already present or in use")                  \
    X(RTP_ERR_NO_SLOT, 0xFADE0004u, "no free slot")                               \
    X(RTP_ERR_MALFORMED, 0xFADE0005u, "malformed RTCP or item")                   \
    X(RTP_ERR_NO_DATAGRAM, 0xFADE0006u, "no datagram")                            \
    X(RTP_ERR_NOT_VALID, 0xFADE0007u, "RTP packet not (yet) valid")               \
    X(RTP_ERR_OWN_SSRC, 0xFADE0008u, "packet carries the own SSRC")               \
    X(RTP_ERR_UNKNOWN_SOURCE, 0xFADE0009u, "unknown source or SRTP check failed") \
    X(RTP_ERR_SRTP_CONTEXT, 0xFADE000Au, "SRTP context could not be created")     \
    X(RTP_ERR_SOCKET, 0xFFFFFFFFu, "socket failure")

enum : uint32_t {
#define RTP_RESULT_ENUM(name, value, text) name = value,
    RTP_RESULT_TABLE(RTP_RESULT_ENUM)
#undef RTP_RESULT_ENUM
};

enum : uint32_t {
    RTP_MAX_SESSIONS = 20,
    RTP_MAX_MEMBERS = 3,
    RTP_HEADER_BYTES = 12,
    RTP_CNAME_BYTES = 64,          // text of at most 63 bytes and its 0 byte
    RTP_RTCP_BUFFER_BYTES = 1220,  // compound RTCP send buffer
    RTP_MESSAGE_POOL_SIZE = 64,
    RTP_ALL_MEMBERS = 0xFFFFFFFFu,
};

/** Member states. */
enum : uint32_t {
    RTP_MEMBER_UNUSED = 0,
    RTP_MEMBER_ADDED = 2,      // nothing received yet, or after a BYE for its SSRC
    RTP_MEMBER_RTCP_SEEN = 3,  // SSRC known from RTCP
    RTP_MEMBER_PROBATION = 4,
    RTP_MEMBER_VALID = 5,
};

/** Types of RTP_MESSAGE. */
enum : uint32_t {
    RTP_MESSAGE_FREE = 0,
    RTP_MESSAGE_RTP_READY = 1,
    RTP_MESSAGE_RTCP_READY = 2,
};

struct RTP_MESSAGE;
typedef void (*RTP_MESSAGE_RELEASE_FUNC)(RTP_MESSAGE* message);

/**
 * Mailbox message of the real-time modules. The receiver calls release(message) when done with it;
 * for the core's pool messages that marks the message free again.
 */
struct RTP_MESSAGE {
    void* link;  // owned by the mailbox while queued
    RTP_MESSAGE_RELEASE_FUNC release;
    uint32_t type;  // 0 while free
    uint32_t session;
    int32_t member;  // -2 when no member is meant
    void* payload;
};

struct RTP_SENDER_INFO {
    uint32_t ntp_seconds;
    uint32_t ntp_fraction;
    uint32_t rtp_timestamp;
    uint32_t packet_count;
    uint32_t octet_count;
    uint8_t valid;
};

struct RTP_REPORT_INFO {
    uint32_t loss_percent;  // 0..100
    int32_t cumulative_lost;
    uint32_t raw_lost_word;  // fraction lost in the top 8 bits, cumulative lost in the low 24
    uint32_t extended_highest_sequence;
    uint32_t jitter;
    uint32_t lsr;
    uint32_t dlsr;
    uint8_t valid;
};

struct RTP_MEMBER_INFO {
    uint32_t member_id;  // 0 for the own information, 1..3 for members
    uint32_t ssrc;
    netc_addr addr;
    uint16_t rtp_port;
    uint16_t rtcp_port;
    char cname[RTP_CNAME_BYTES];
    uint8_t active;                 // state >= RTP_MEMBER_RTCP_SEEN
    RTP_SENDER_INFO last_sr;        // the member's last sender report
    RTP_REPORT_INFO remote_report;  // the member's last report block about us
    RTP_REPORT_INFO own_report;     // our last report block about the member
};

/** Called for datagrams that are neither RTP/RTCP of a member; runs on the caller's receive thread, inside
 *  the call that took the datagram. `reader` is what that call's caller gave: RTP_RECV_DATA::reader of
 *  rtp_RecvData, null from rtp_RecvRTCP. */
typedef void (*RTP_UNKNOWN_PACKET_FUNC)(void* reader, uint32_t session, const uint8_t* datagram,
                                        uint32_t length, const netc_endpoint* source);

struct RTP_SESSION_PRM {
    RTP_MD_MAILBOX owner_mailbox;
    uint32_t transport;  // 0 UDP, the only one accepted
    netc_addr local_addr;
    uint16_t rtp_port;  // both non-zero; may be equal (one socket serves both)
    uint16_t rtcp_port;
    uint8_t payload_type;  // below 128
    uint32_t send_rate_hz;
    uint32_t recv_rate_hz;
    uint32_t ssrc;  // 0 draws a random one
    uint8_t dscp;   // at most 63
    uint8_t blocking_receive;
    uint32_t recv_timeout_ms;
    const RTP_SRTP_INFO* srtp;  // none: no SRTP; copied
    RTP_UNKNOWN_PACKET_FUNC unknown_rtp;
    RTP_UNKNOWN_PACKET_FUNC unknown_rtcp;
};

struct RTP_MEMBER_PRM {
    uint32_t family;  // 4 or 6
    uint8_t addr[16];
    uint32_t scope_id;
    uint16_t rtp_port;
    uint16_t rtcp_port;
};

struct RTP_SEND_DATA {
    uint8_t padding;
    uint8_t marker;
    uint8_t* buffer;    // the caller writes the payload from byte 12; owned by the caller
    uint32_t length;    // including the 12-byte header
    uint32_t capacity;  // what SRTP may grow the packet to
    uint32_t timestamp;
    uint32_t sequence;  // out: the sequence value used
};

/** Datagrams that rtp_SendData keeps back on one thread while a hold is open (see rtp_HoldSends). */
inline constexpr uint32_t RTP_HELD_SENDS = 16;
inline constexpr uint32_t RTP_HELD_DATAGRAM_BYTES = 1536;
struct RTP_HELD_SEND {
    uint32_t socket;
    uint32_t length;
    netc_endpoint destination;
    uint8_t bytes[RTP_HELD_DATAGRAM_BYTES];
};
struct RTP_SEND_HOLD {
    uint32_t count;
    RTP_HELD_SEND sends[RTP_HELD_SENDS];
};

struct RTP_RECV_DATA {
    uint8_t padding;
    uint8_t marker;
    uint8_t* buffer;  // in: where a blocking receive writes; out: the packet
    uint32_t length;  // in: buffer size; out: datagram length after SRTP
    uint32_t timestamp;
    uint16_t sequence;
    uint32_t member_id;
    // Blocking sessions: when the datagram taken reached the host (CLOCK_REALTIME, ns), whatever became
    // of it; 0 when none was taken (and always for sessions read through the socket layer's rings).
    int64_t arrival_ns;
    // 0 when the read found the socket empty after the datagram taken (or took none), so a reader that
    // empties the socket can stop without a read that finds nothing; 1 when more may wait.
    uint8_t more;
    // In: the caller's, handed as it is to the unknown-packet callback of a datagram this read takes, so
    // that the callback knows who read it without asking its thread.
    void* reader;
};

struct RTP_RTCP_ITEM {
    uint8_t padding;
    uint8_t count;  // count or subtype, low 5 bits
    uint8_t packet_type;
    uint32_t length;  // bytes of data, a multiple of 4
    uint8_t* data;    // what follows the packet's SSRC word
};

/** Name ("RTP_ERR_MALFORMED") and message of a result code; static texts, "unknown" for others. */
const char* rtp_ErrorName(uint32_t code);
const char* rtp_ErrorMessage(uint32_t code);

/**
 * Starts the module: clears the table, creates the locks. Not concurrently with any other call.
 * @return 0, RTP_ERR_ALREADY, or the OS layer's code when a lock cannot be made (nothing left behind).
 */
uint32_t rtp_InitModule();

/** Deletes every session and the locks. Blocks while sockets close. @return 0, RTP_ERR_BAD_STATE. */
uint32_t rtp_EndModule();

/**
 * Creates a session with its sockets (RTP queued unless blocking_receive; RTCP on its own socket always
 * queued). A blocking session whose RTP and RTCP share one socket reads it without waiting in
 * rtp_RecvData; its owner waits for it with rtp_WaitData.
 * `member_out` (may be null) receives the local address and ports. Blocks while sockets open.
 * @return the session index 0..19, RTP_ERR_BAD_ARGUMENT, RTP_ERR_BAD_STATE, RTP_ERR_NO_SLOT,
 *         RTP_ERR_SRTP_CONTEXT, or a socket-layer failure mapped into this family.
 */
uint32_t rtp_CreateSession(const RTP_SESSION_PRM* prm, RTP_MEMBER_PRM* member_out);

/**
 * Sends a BYE, drops the members, closes the sockets and wipes the session's keys. Blocks while the
 * sockets close; the owner's receive thread calls it. A call on another thread that comes after the
 * delete (or while it runs) returns RTP_ERR_BAD_STATE without touching the session; a session index is
 * not a generation-checked handle, so a call after the slot was given to a new session reaches that one.
 * @return 0, RTP_ERR_BAD_ARGUMENT, RTP_ERR_BAD_STATE (also for a second concurrent delete).
 */
uint32_t rtp_DeleteSession(uint32_t session);

/**
 * Adds a remote member; `flag` has no effect with UDP.
 * @return the member id 1..3, RTP_ERR_BAD_ARGUMENT (bad address or port, or one of this machine's own
 *         addresses), RTP_ERR_ALREADY (address and port taken), RTP_ERR_NO_SLOT, RTP_ERR_SRTP_CONTEXT.
 */
uint32_t rtp_AddMember(uint32_t session, const RTP_MEMBER_PRM* prm, uint32_t flag);

/** Removes member 1..3 or all (RTP_ALL_MEMBERS). @return 0, RTP_ERR_BAD_ARGUMENT, RTP_ERR_BAD_STATE. */
uint32_t rtp_DeleteMember(uint32_t session, uint32_t member_id);

/**
 * which 0: own information; RTP_ALL_MEMBERS: own then every used member; 1..3: that member. Any thread;
 * takes the session lock briefly. *out points at copies taken under the lock (a member's active flag is
 * set in its copy); they belong to the calling thread and stay valid until its next call for the same
 * session. *out is written only on success.
 * @return the number of records, RTP_ERR_BAD_ARGUMENT, RTP_ERR_BAD_STATE (session not active, or the
 *         one member asked for unused), RTP_ERR_GENERAL (no memory for the calling thread's copies).
 */
uint32_t rtp_GetMemberInfo(uint32_t session, uint32_t which, RTP_MEMBER_INFO*** out);

/** Current time as an RTP timestamp of the send clock (send_flag non-zero) or the receive clock. */
uint32_t rtp_GetCurrentTimestamp(uint32_t session, uint32_t* out, uint32_t send_flag);

/**
 * The same clock at `rate_hz` without a session: for a caller that knows its session's rate, so that
 * asking the time takes no session lock. Any thread.
 */
uint32_t rtp_TimestampNow(uint32_t rate_hz);

/** @return 0, RTP_ERR_BAD_ARGUMENT (type 128 or more, a zero rate), RTP_ERR_BAD_STATE. */
uint32_t rtp_SetPayloadParameter(uint32_t session, uint8_t payload_type, uint32_t send_rate_hz,
                                 uint32_t recv_rate_hz);

/**
 * Replaces the SRTP parameters (none: SRTP off) and re-creates every member's context; members keep
 * addresses and statistics. Call on the thread that calls rtp_RecvData for the session.
 * @return 0, RTP_ERR_SRTP_CONTEXT, RTP_ERR_BAD_ARGUMENT, RTP_ERR_BAD_STATE.
 */
uint32_t rtp_UpdateSrtpInfo(uint32_t session, const RTP_SRTP_INFO* info);

/**
 * Writes the header into data->buffer and sends the packet to every member (each protected with its own
 * context into a scratch copy; the caller's buffer keeps the plain packet). Audio I/O thread.
 * @return 0 (also when a member could not be served), RTP_ERR_BAD_ARGUMENT, RTP_ERR_BAD_STATE.
 */
uint32_t rtp_SendData(uint32_t session, RTP_SEND_DATA* data);

/**
 * From now on this thread's rtp_SendData keeps its datagrams, made and protected as usual, in `hold`
 * (caller-owned) instead of sending them, until rtp_ReleaseSends; beyond RTP_HELD_SENDS it sends at once.
 * So a caller can make its packets under its own lock and send them after it: a send on loopback
 * carries the delivery to the receiver with it, which the receiver's threads would otherwise wait out
 * for that lock. No allocation; safe on the audio thread.
 */
void rtp_HoldSends(RTP_SEND_HOLD* hold);

/** Sends what this thread's hold kept, in order, and ends the hold. Nothing held: does nothing. */
void rtp_ReleaseSends();

/**
 * Takes one datagram and checks it; the owner's receive thread only. The member checks, SRTP and the
 * statistics run under the session lock (short; so that a member removed meanwhile is never used).
 * Non-blocking sessions lend the datagram from the socket layer's queue: data->buffer then points into
 * it until the next rtp_RecvData of this session; blocking ones receive into data->buffer. SRTP
 * sessions drop replayed packets and those behind the replay window as RTP_ERR_UNKNOWN_SOURCE.
 * @return 0 for a counted packet; RTP_ERR_NOT_VALID for a packet on probation (the record is still
 *         filled); RTP_ERR_NO_DATAGRAM, RTP_ERR_MALFORMED, RTP_ERR_UNKNOWN_SOURCE, RTP_ERR_OWN_SSRC,
 *         RTP_ERR_BAD_ARGUMENT, RTP_ERR_BAD_STATE, RTP_ERR_SOCKET.
 */
uint32_t rtp_RecvData(uint32_t session, RTP_RECV_DATA* data);

/**
 * Blocking sessions, the owner's receive thread: waits at most timeout_ms until a datagram can be taken
 * with rtp_RecvData or wake_fd (negative: none) turns readable; *woken says whether it did.
 * @return 0, RTP_ERR_NO_DATAGRAM (the time ran out), RTP_ERR_BAD_ARGUMENT, RTP_ERR_BAD_STATE (not active,
 *         not blocking), RTP_ERR_SOCKET.
 */
uint32_t rtp_WaitData(uint32_t session, int wake_fd, uint32_t timeout_ms, bool* woken);

/**
 * Builds a compound (SR if packets were sent, else RR; SDES CNAME; then the items) and sends it to
 * every member. Items and count both absent or both present.
 * @return the number of packet items placed, RTP_ERR_BAD_ARGUMENT, RTP_ERR_MALFORMED, RTP_ERR_GENERAL,
 *         RTP_ERR_BAD_STATE.
 */
uint32_t rtp_SendRTCP(uint32_t session, const RTP_RTCP_ITEM* items, uint32_t count);

/**
 * Takes and parses one compound RTCP datagram; items point into the session's working buffer until the
 * next call. @return the number of items, RTP_ERR_MALFORMED, RTP_ERR_UNKNOWN_SOURCE, RTP_ERR_OWN_SSRC,
 *         RTP_ERR_NO_DATAGRAM, RTP_ERR_BAD_ARGUMENT, RTP_ERR_BAD_STATE, RTP_ERR_SOCKET.
 */
uint32_t rtp_RecvRTCP(uint32_t session, RTP_RTCP_ITEM* items, uint32_t capacity, uint32_t* member_id);

/** Sends a raw datagram (DTLS) to a member's RTP destination. @return bytes sent or an error. */
uint32_t rtp_SendRawData(uint32_t session, uint32_t member_id, const uint8_t* data, uint32_t length);

/** RTP socket id in the low half, RTCP socket id in the high half. */
uint32_t rtp_GetSocket(uint32_t session, uint64_t* out);

/** Same family and address (and scope id for a link-local IPv6 first address). */
bool compare_ipaddr(const netc_addr* a, const netc_addr* b);

/** True when `addr` is one of this machine's addresses (loopback and the first five interfaces). */
bool compare_self_ipaddr(const netc_addr* addr);
