#include "rtp_internal.h"

#include "rtcp_parser_internal.h"
#include "rtp_bytes_internal.h"
#include "rtcp_wire_internal.h"
#include "srtp_obj_internal.h"

#include <algorithm>
#include <cstring>
#include <exception>

/*
 * RTP fixed header as written and accepted here (RFC 3550 section 5.1), no CSRC, no extension:
 *
 *    0                   1                   2                   3
 *   |V=2|P|X|  CC   |M|     PT      |       sequence number         |
 *   |                           timestamp                           |
 *   |                             SSRC                              |
 *   |                    payload ... [SRTP: 4-byte ROC]             |
 */

namespace {

constexpr uint8_t kVersion2 = 0x80;
constexpr uint8_t kPaddingBit = 0x20;
constexpr uint8_t kMarkerBit = 0x80;
constexpr uint32_t kCollisionAttempts = 7;

struct Datagram {
    uint8_t* data;
    uint32_t length;
    netc_endpoint source;
};

bool looksLikeRtp(const RTP_SESSION& session, const Datagram& datagram) {
    return datagram.length >= RTP_HEADER_BYTES && (datagram.data[0] & 0xD0) == kVersion2 &&
           (datagram.data[1] & 0x7F) == session.payload_type;
}

uint32_t takeDatagram(RTP_SESSION& session, RTP_RECV_DATA& out, Datagram& datagram) {
    const auto socket = static_cast<uint32_t>(session.rtp_socket);
    out.arrival_ns = 0;
    out.more = 0;
    if (session.blocking_receive != 0) {
        if (out.buffer == nullptr || out.length == 0) {
            return RTP_ERR_BAD_ARGUMENT;
        }
        // On a shared socket the owner waits with rtp_WaitData, for its other work too, and empties the
        // socket without waiting.
        const bool shared = session.rtp_socket == session.rtcp_socket;
        bool more = true;
        const uint32_t received =
            shared ? netc_takeUdpStamped(socket, out.buffer, out.length, &datagram.source, &out.arrival_ns,
                                         &more)
                   : netc_recvUdpStamped(socket, out.buffer, out.length, &datagram.source,
                                         static_cast<int32_t>(session.recv_timeout_ms), &out.arrival_ns);
        if (received == NETC_ERR_TIMEOUT || received == 0) {
            return RTP_ERR_NO_DATAGRAM;
        }
        if (rtp_netc_failed(received)) {
            return RTP_ERR_SOCKET;
        }
        out.more = more ? 1 : 0;
        datagram.data = out.buffer;
        datagram.length = received;
        return RTP_OK;
    }
    const uint8_t* lent = nullptr;
    uint32_t length = 0;
    const uint32_t received = netc_recvUdpWithBuf(socket, &lent, &length, &datagram.source);
    if (received == NETC_ERR_RING_EMPTY) {
        return RTP_ERR_NO_DATAGRAM;
    }
    if (rtp_netc_failed(received)) {
        return RTP_ERR_SOCKET;
    }
    // The lent datagram is ours until the next take from this socket; SRTP works on it in place.
    out.more = 1;
    datagram.data = const_cast<uint8_t*>(lent);
    datagram.length = length;
    return RTP_OK;
}

// Not RTP of a member: RTCP on a shared port goes to the stash, the rest to the owner's callback.
uint32_t handleUnknown(uint32_t session_index, RTP_SESSION& session, const Datagram& datagram, uint32_t code,
                       bool failed_rtp_test, void* reader) {
    if (session.unknown_rtp == nullptr) {
        return code;
    }
    if (failed_rtp_test && rtcp_looks_like_report(datagram.data, datagram.length)) {
        if (datagram.length <= RTP_MAX_DATAGRAM_BYTES) {
            rtp_md_lock(session.lock);
            std::memcpy(session.rtcp_stash, datagram.data, datagram.length);
            session.rtcp_stash_length = datagram.length;
            session.rtcp_stash_source = datagram.source;
            rtp_md_unlock(session.lock);
        }
        rtp_post_message(session_index, session, RTP_MESSAGE_RTCP_READY);
        return RTP_ERR_NO_DATAGRAM;
    }
    session.unknown_rtp(reader, session_index, datagram.data, datagram.length, &datagram.source);
    return code;
}

static_assert(RTP_HELD_DATAGRAM_BYTES == RTP_SCRATCH_BYTES, "a held datagram is a protected packet");

// The hold of this thread's rtp_SendData, if one is open.
thread_local RTP_SEND_HOLD* t_hold = nullptr;

// What goes to one member, made under the session lock and sent after it.
struct Outgoing {
    uint8_t* room;  // where the packet is made: a held send's bytes or the session's scratch
    const uint8_t* bytes;
    uint32_t length;
    netc_endpoint destination;
};

// Never in clear on an SRTP session; each member's protection starts from the plain packet.
bool prepareForMember(const RTP_MEMBER& member, bool srtp_enabled, const RTP_SEND_DATA& data, Outgoing& out) {
    out.destination = member.rtp_destination;
    if (!srtp_enabled) {
        if (out.room == nullptr) {
            out.bytes = data.buffer;
        } else {
            std::memcpy(out.room, data.buffer, data.length);
            out.bytes = out.room;
        }
        out.length = data.length;
        return true;
    }
    if (member.srtp == nullptr) {
        return false;
    }
    std::memcpy(out.room, data.buffer, data.length);
    const uint32_t capacity = std::min<uint32_t>(data.capacity, RTP_SCRATCH_BYTES);
    out.length = rtp_srtp::srtp_encrypt(member.srtp, out.room, data.length, capacity);
    out.bytes = out.room;
    return out.length != 0;
}

// A free held send of this thread's hold, or null (no hold, or it is full).
RTP_HELD_SEND* nextHeldSend() {
    if (t_hold == nullptr || t_hold->count >= RTP_HELD_SENDS) {
        return nullptr;
    }
    return &t_hold->sends[t_hold->count];
}

// Under the session lock, so that a member and its SRTP context cannot be removed meanwhile.
uint32_t acceptFromMember(RTP_SESSION& session, Datagram& datagram, RTP_RECV_DATA& out, bool* own_ssrc) {
    RTP_MEMBER* member = search_member(session, datagram.source, false);
    if (member == nullptr) {
        return RTP_ERR_UNKNOWN_SOURCE;
    }
    const uint32_t ssrc = rtp_bytes::load32(datagram.data + 8);
    if (ssrc == session.own.ssrc) {
        *own_ssrc = true;
        return RTP_ERR_OWN_SSRC;
    }
    uint32_t length = datagram.length;
    if (session.srtp_enabled != 0) {
        length = member->srtp == nullptr ? 0 : rtp_srtp::srtp_decrypt(member->srtp, datagram.data, length);
        if (length == 0) {
            return RTP_ERR_UNKNOWN_SOURCE;
        }
    }
    if (member->state >= RTP_MEMBER_RTCP_SEEN && ssrc != member->info.ssrc) {
        rtp_clear_member_reports(member->info);
        member->state = RTP_MEMBER_ADDED;  // a new source
    }
    const uint16_t sequence = rtp_bytes::load16(datagram.data + 2);
    const uint32_t timestamp = rtp_bytes::load32(datagram.data + 4);
    const uint32_t arrival = rtp_now_timestamp(session.recv_rate_hz);
    const uint32_t result =
        rtp_update_reception(*member, ssrc, sequence, timestamp, datagram.length, arrival);
    out.padding = (datagram.data[0] & kPaddingBit) != 0 ? 1 : 0;
    out.marker = (datagram.data[1] & kMarkerBit) != 0 ? 1 : 0;
    out.buffer = datagram.data;
    out.length = length;
    out.timestamp = timestamp;
    out.sequence = sequence;
    out.member_id = member->info.member_id;
    return result;
}

}  // namespace

void reassign_ssrc(RTP_SESSION& session) {
    uint8_t mac[6] = {};
    rtp_md_get_macaddr(mac);
    // Both receive paths may get here at once: the candidate check, the BYE for the old SSRC and the
    // change happen in one hold of the lock.
    if (!rtp_lock_if_active(session)) {
        return;
    }
    for (uint32_t attempt = 0; attempt < kCollisionAttempts; ++attempt) {
        uint32_t candidate = 0;
        try {
            candidate = rtp_random32();
        } catch (const std::exception&) {
            break;  // keep the SSRC
        }
        for (const uint8_t byte : mac) {
            candidate = byte + candidate * 31;
        }
        bool taken = candidate == session.own.ssrc;
        for (const RTP_MEMBER& member : session.members) {
            taken = taken || (member.state != RTP_MEMBER_UNUSED && member.info.ssrc == candidate);
        }
        if (taken) {
            continue;
        }
        RTP_RTCP_ITEM bye{};
        bye.count = 1;
        bye.packet_type = RTCP_TYPE_BYE;
        rtp_send_rtcp_locked(session, &bye, 1);
        session.own.ssrc = candidate;
        break;
    }
    rtp_md_unlock(session.lock);
}

uint32_t rtp_handle_own_ssrc(RTP_SESSION& session, const netc_endpoint& source) {
    if (!compare_self_ipaddr(&source.addr)) {
        reassign_ssrc(session);
    }
    return RTP_ERR_OWN_SSRC;
}

uint32_t rtp_SendData(uint32_t session_index, RTP_SEND_DATA* data) {
    uint32_t code = RTP_OK;
    RTP_SESSION* session = rtp_lock_active_session(
        session_index, data != nullptr && data->buffer != nullptr && data->length >= RTP_HEADER_BYTES, &code);
    if (session == nullptr) {
        return code;
    }
    ++session->last_sequence;
    ++session->sender_packet_count;
    session->sender_octet_count += data->length;
    uint8_t* header = data->buffer;
    header[0] = data->padding != 0 ? kVersion2 | kPaddingBit : kVersion2;
    header[1] = static_cast<uint8_t>(session->payload_type | (data->marker != 0 ? kMarkerBit : 0));
    rtp_bytes::store16(header + 2, session->last_sequence & 0xFFFFU);
    rtp_bytes::store32(header + 4, data->timestamp);
    rtp_bytes::store32(header + 8, session->own.ssrc);
    data->sequence = session->last_sequence;
    // Each datagram is sent after the lock is let go: a send on loopback carries the delivery to the
    // receiver with it, and the session's receive thread would wait all of that out for the lock. The
    // scratch copy stays valid meanwhile, as only this thread sends on the session.
    const auto socket = static_cast<uint32_t>(session->rtp_socket);
    const bool srtp_enabled = session->srtp_enabled != 0;
    if (srtp_enabled && data->length > RTP_SCRATCH_BYTES) {
        rtp_md_unlock(session->lock);
        return RTP_OK;
    }
    for (const RTP_MEMBER& member : session->members) {
        if (member.state == RTP_MEMBER_UNUSED) {
            continue;
        }
        RTP_HELD_SEND* held = data->length <= RTP_SCRATCH_BYTES ? nextHeldSend() : nullptr;
        Outgoing out{};
        // A plain packet that is sent at once goes straight from the caller's buffer.
        out.room = held != nullptr ? held->bytes : srtp_enabled ? session->rtp_protect_buffer : nullptr;
        if (!prepareForMember(member, srtp_enabled, *data, out)) {
            continue;
        }
        if (held != nullptr) {
            held->socket = socket;
            held->length = out.length;
            held->destination = out.destination;
            ++t_hold->count;
            continue;
        }
        rtp_md_unlock(session->lock);
        netc_sendUdp(socket, out.bytes, out.length, &out.destination, 0);
        if (!rtp_lock_if_active(*session)) {
            return RTP_OK;
        }
    }
    rtp_md_unlock(session->lock);
    return RTP_OK;
}

void rtp_HoldSends(RTP_SEND_HOLD* hold) {
    t_hold = hold;
    if (hold != nullptr) {
        hold->count = 0;
    }
}

void rtp_ReleaseSends() {
    RTP_SEND_HOLD* hold = t_hold;
    t_hold = nullptr;
    if (hold == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < hold->count; ++i) {
        const RTP_HELD_SEND& held = hold->sends[i];
        netc_sendUdp(held.socket, held.bytes, held.length, &held.destination, 0);
    }
    hold->count = 0;
}

uint32_t rtp_RecvData(uint32_t session_index, RTP_RECV_DATA* data) {
    uint32_t code = RTP_OK;
    RTP_SESSION* session = rtp_active_session(session_index, data != nullptr, &code);
    if (session == nullptr) {
        return code;
    }
    Datagram datagram{};
    code = takeDatagram(*session, *data, datagram);
    if (code != RTP_OK) {
        return code;
    }
    if (!rtp_lock_if_active(*session)) {
        return RTP_ERR_BAD_STATE;
    }
    // The payload type may be changed by rtp_SetPayloadParameter on another thread.
    if (!looksLikeRtp(*session, datagram)) {
        rtp_md_unlock(session->lock);
        return handleUnknown(session_index, *session, datagram, RTP_ERR_MALFORMED, true, data->reader);
    }
    bool own_ssrc = false;
    const uint32_t result = acceptFromMember(*session, datagram, *data, &own_ssrc);
    rtp_md_unlock(session->lock);
    if (own_ssrc) {
        return rtp_handle_own_ssrc(*session, datagram.source);
    }
    if (result == RTP_ERR_UNKNOWN_SOURCE) {
        return handleUnknown(session_index, *session, datagram, result, false, data->reader);
    }
    return result;
}

uint32_t rtp_WaitData(uint32_t session_index, int wake_fd, uint32_t timeout_ms, bool* woken) {
    uint32_t code = RTP_OK;
    RTP_SESSION* session = rtp_active_session(session_index, woken != nullptr, &code);
    if (session == nullptr) {
        return code;
    }
    if (session->blocking_receive == 0) {
        return RTP_ERR_BAD_STATE;
    }
    const uint32_t waited = netc_waitUdp(static_cast<uint32_t>(session->rtp_socket), wake_fd,
                                         static_cast<int32_t>(timeout_ms), woken);
    if (waited == NETC_ERR_TIMEOUT) {
        return RTP_ERR_NO_DATAGRAM;
    }
    return rtp_netc_failed(waited) ? RTP_ERR_SOCKET : RTP_OK;
}

uint32_t rtp_SendRawData(uint32_t session_index, uint32_t member_id, const uint8_t* data, uint32_t length) {
    uint32_t code = RTP_OK;
    // Under the lock: a member may be replaced, or the session deleted, on another thread meanwhile.
    RTP_SESSION* session = rtp_lock_active_session(
        session_index, member_id >= 1 && member_id <= RTP_MAX_MEMBERS && data != nullptr && length != 0,
        &code);
    if (session == nullptr) {
        return code;
    }
    const RTP_MEMBER& member = session->members[member_id - 1];
    uint32_t result = RTP_ERR_ALREADY;
    if (member.state != RTP_MEMBER_UNUSED) {
        const uint32_t sent = netc_sendUdp(static_cast<uint32_t>(session->rtp_socket), data, length,
                                           &member.rtp_destination, 0);
        result = rtp_netc_failed(sent) ? RTP_ERR_SOCKET : sent;
    }
    rtp_md_unlock(session->lock);
    return result;
}
