/*
 * Builds one compound RTCP packet for a session and sends it to the session's members, and takes
 * one received datagram through its checks into the member it came from. Sending runs under the
 * session lock: buildCompound fills rtcp_send_buffer, and sendCompound sends it as it is or, on
 * SRTP sessions, as a copy protected with the member's context. Receiving copies the datagram into
 * rtcp_work, where acceptCompound decrypts it in place, parses it and stores the result. The lock
 * is released before the unknown-packet callback or a change of SSRC.
 */
#include "rtp_internal.h"

#include "rtcp_parser_internal.h"
#include "rtcp_writer_internal.h"
#include "rtcp_wire_internal.h"
#include "rtp_bytes_internal.h"
#include "srtp_obj_internal.h"

#include <cstring>

namespace {

// Puts the reports first, then SDES, then the caller's items. length is set only on success, and a
// count of 0 gives a packet of reports and SDES alone.
uint32_t buildCompound(RTP_SESSION& session, const RTP_RTCP_ITEM* items, uint32_t count, uint32_t* length,
                       uint32_t* placed) {
    // On SRTP sessions the last 14 bytes stay free, because srtcp_encrypt appends its trailer
    // behind the packet and returns 0 when the buffer has no room for it.
    const uint32_t usable_end =
        RTP_RTCP_BUFFER_BYTES - (session.srtp_enabled != 0 ? RTP_SRTP_RTCP_OVERHEAD : 0);
    RtcpCompoundWriter writer(session.rtcp_send_buffer, usable_end);
    RTP_MD_TIME now{};
    rtp_md_get_systime(&now);
    // Only a session that has sent packets opens with a sender report. Both timestamps come from
    // the one clock reading, since a receiver uses the pair to map RTP time to NTP time.
    if (session.sender_packet_count != 0) {
        const RtpNtpTime ntp = rtp_ntp_from_systime(now);
        RTP_SENDER_INFO sender{};
        sender.ntp_seconds = ntp.seconds;
        sender.ntp_fraction = ntp.fraction;
        sender.rtp_timestamp = tv2ts_int64(now, session.send_rate_hz);
        sender.packet_count = session.sender_packet_count;
        sender.octet_count = session.sender_octet_count;
        writer.beginReports(session.own.ssrc, &sender);
    } else {
        writer.beginReports(session.own.ssrc, nullptr);
    }
    const uint32_t now_ms = rtp_md_get_tick();
    for (RTP_MEMBER& member : session.members) {
        // A member in another state gets no report block, but sendCompound may still send it the
        // packet.
        if (member.state != RTP_MEMBER_PROBATION && member.state != RTP_MEMBER_VALID) {
            continue;
        }
        const uint32_t result = writer.addReportBlock(make_rr_block(member, now_ms));
        if (result != RTP_OK) {
            return result;
        }
    }
    uint32_t first = 0;
    const RTP_RTCP_ITEM* caller_sdes = nullptr;
    // An SDES item goes to addSdes along with the session's own CNAME only if it comes first;
    // starting the loop at 1 then keeps it from being added twice.
    if (count != 0 && items[0].packet_type == RTCP_TYPE_SDES) {
        caller_sdes = &items[0];
        first = 1;
    }
    uint32_t result = writer.addSdes(session.own.cname, caller_sdes);
    if (result != RTP_OK) {
        return result;
    }
    *placed = 0;
    for (uint32_t i = first; i < count; ++i) {
        bool fitted = false;
        result = writer.addItem(items[i], i + 1 == count, &fitted);
        if (result != RTP_OK) {
            return result;
        }
        // Stops at the first item that does not fit, without trying shorter ones behind it, so the
        // caller's order is kept without gaps. This is no error: the packet goes out with what
        // fitted.
        if (!fitted) {
            break;
        }
        ++*placed;
    }
    *length = writer.length();
    return RTP_OK;
}

void sendCompound(RTP_SESSION& session, uint32_t length) {
    const auto socket = static_cast<uint32_t>(session.rtcp_socket);
    for (RTP_MEMBER& member : session.members) {
        // The atomic state is read again for each member, so a session that stops being active
        // during the loop sends to no further member.
        if (session.state.load(std::memory_order_acquire) != RTP_SESSION_ACTIVE) {
            return;
        }
        if (member.state == RTP_MEMBER_UNUSED) {
            continue;
        }
        if (session.srtp_enabled == 0) {
            netc_sendUdp(socket, session.rtcp_send_buffer, length, &member.rtcp_destination, 0);
            continue;
        }
        if (member.srtp == nullptr) {
            continue;  // never in clear on an SRTP session
        }
        // Encryption works in place with this member's keys and index, so it needs a fresh
        // plaintext copy; encrypting rtcp_send_buffer itself would hand ciphertext to the next
        // member.
        std::memcpy(session.rtcp_protect_buffer, session.rtcp_send_buffer, length);
        const uint32_t protected_length =
            rtp_srtp::srtcp_encrypt(member.srtp, session.rtcp_protect_buffer, length, RTP_RTCP_BUFFER_BYTES);
        if (protected_length != 0) {
            netc_sendUdp(socket, session.rtcp_protect_buffer, protected_length, &member.rtcp_destination, 0);
        }
    }
}

// Under the session lock: the sockets and the stash belong to the session only while it is active.
uint32_t takeCompound(RTP_SESSION& session, uint32_t* length, netc_endpoint* source) {
    // When RTP and RTCP share a socket, the datagram comes from the stash instead of the network.
    // Zeroing the stash length marks it as taken, so a second call with nothing new stashed
    // returns RTP_ERR_SOCKET.
    if (session.rtp_socket == session.rtcp_socket) {
        const uint32_t stashed = session.rtcp_stash_length;
        if (stashed == 0 || stashed > RTP_MAX_DATAGRAM_BYTES) {
            return RTP_ERR_SOCKET;
        }
        std::memcpy(session.rtcp_work, session.rtcp_stash, stashed);
        *source = session.rtcp_stash_source;
        session.rtcp_stash_length = 0;
        *length = stashed;
        return RTP_OK;
    }
    const uint8_t* lent = nullptr;
    uint32_t lent_length = 0;
    const uint32_t received =
        netc_recvUdpWithBuf(static_cast<uint32_t>(session.rtcp_socket), &lent, &lent_length, source);
    if (received == NETC_ERR_RING_EMPTY) {
        return RTP_ERR_NO_DATAGRAM;
    }
    if (rtp_netc_failed(received) || lent_length > RTP_MAX_DATAGRAM_BYTES) {
        return RTP_ERR_SOCKET;
    }
    // Decryption changes the bytes in place and the lent buffer is const, so the work is done on a
    // copy.
    std::memcpy(session.rtcp_work, lent, lent_length);
    *length = lent_length;
    return RTP_OK;
}

// Called without the lock, with the callback read while it was held.
uint32_t refuse(uint32_t session_index, RTP_UNKNOWN_PACKET_FUNC unknown_rtcp, const RTP_SESSION& session,
                uint32_t length, const netc_endpoint& source, uint32_t code) {
    // The callback gets rtcp_work as it stands: plaintext if the refusal came after decryption,
    // otherwise the bytes as received.
    if (unknown_rtcp != nullptr) {
        unknown_rtcp(nullptr, session_index, session.rtcp_work, length, &source);
    }
    return code;
}

// Everything was checked: store what the compound says about its sender in one step.
void storeCompound(RTP_MEMBER& member, const RtcpParsedCompound& parsed) {
    RTP_MEMBER_INFO copy = member.info;
    uint32_t state = member.state;
    if (state == RTP_MEMBER_ADDED) {
        state = RTP_MEMBER_RTCP_SEEN;
        copy.ssrc = parsed.sender_ssrc;
    } else if (copy.ssrc != parsed.sender_ssrc) {
        // Old reports are cleared before the new ones are stored below; the other order would wipe
        // them. The member drops back to RTP_MEMBER_RTCP_SEEN, even from RTP_MEMBER_VALID.
        rtp_clear_member_reports(copy);
        copy.ssrc = parsed.sender_ssrc;
        state = RTP_MEMBER_RTCP_SEEN;
    }
    if (parsed.first_is_sr) {
        copy.last_sr = parsed.sender_info;
    }
    if (parsed.has_report_about_us) {
        copy.remote_report = parsed.report_about_us;
    }
    if (parsed.has_cname) {
        std::memcpy(copy.cname, parsed.cname, sizeof(copy.cname));
    }
    member.info = copy;
    member.state = state;
    if (parsed.first_is_sr) {
        const uint32_t tick = rtp_md_get_tick();
        // A tick of 0 is stored as 1, so the field is never 0 after a sender report.
        member.sr_arrival_ms = tick != 0 ? tick : 1;
    }
    // Comes last so that a BYE overrides the state and SSRC just stored. Back in RTP_MEMBER_ADDED,
    // the member takes whatever SSRC its next compound carries.
    if (parsed.bye_for_sender) {
        // leave_member_by_rtcp_bye
        member.state = RTP_MEMBER_ADDED;
        member.info.ssrc = 0;
        rtp_clear_member_reports(member.info);
    }
}

enum class RtcpVerdict { kAccepted, kRefused, kOwnSsrcSender, kOwnSsrcReported };

// Under the session lock: member lookup, SRTCP check, parse and store. On SRTP sessions the tag is
// checked before the SSRC, so a forged packet cannot make us change our SSRC.
RtcpVerdict acceptCompound(RTP_SESSION& session, const netc_endpoint& source, uint32_t& length,
                           RTP_RTCP_ITEM* items, uint32_t capacity, uint32_t* member_id, uint32_t* result) {
    uint8_t* work = session.rtcp_work;
    RTP_MEMBER* member = search_member(session, source, true);
    if (member == nullptr) {
        *result = RTP_ERR_UNKNOWN_SOURCE;
        return RtcpVerdict::kRefused;
    }
    if (session.srtp_enabled != 0) {
        // A plain length of 0 covers both a member without a context and a packet that failed its
        // check.
        const uint32_t plain =
            member->srtp == nullptr ? 0 : rtp_srtp::srtcp_decrypt(member->srtp, work, length);
        if (plain == 0) {
            *result = RTP_ERR_UNKNOWN_SOURCE;
            return RtcpVerdict::kRefused;
        }
        length = plain;
    }
    if (rtp_bytes::load32(work + 4) == session.own.ssrc) {
        return RtcpVerdict::kOwnSsrcSender;
    }
    RtcpParsedCompound parsed{};
    *result = rtcp_parse_compound(work, length, session.own.ssrc, items, capacity, parsed);
    if (*result == RTP_ERR_OWN_SSRC) {
        return RtcpVerdict::kOwnSsrcReported;
    }
    if (*result != RTP_OK) {
        return RtcpVerdict::kRefused;
    }
    // The member's info is untouched until here, and member_id is written only on this path. The
    // result then carries the item count instead of a status.
    storeCompound(*member, parsed);
    *member_id = member->info.member_id;
    *result = parsed.item_count;
    return RtcpVerdict::kAccepted;
}

}  // namespace

// The caller must hold the session lock. A failed send to a member does not show in the return
// value.
uint32_t rtp_send_rtcp_locked(RTP_SESSION& session, const RTP_RTCP_ITEM* items, uint32_t count) {
    uint32_t length = 0;
    uint32_t placed = 0;
    const uint32_t result = buildCompound(session, items, count, &length, &placed);
    if (result != RTP_OK) {
        return result;
    }
    sendCompound(session, length);
    return placed;
}

uint32_t rtp_SendRTCP(uint32_t session_index, const RTP_RTCP_ITEM* items, uint32_t count) {
    uint32_t code = RTP_OK;
    // items and count must agree: null with 0 passes, null with 3 or a pointer with 0 does not.
    RTP_SESSION* session = rtp_lock_active_session(session_index, (items == nullptr) == (count == 0), &code);
    if (session == nullptr) {
        return code;
    }
    const uint32_t result = rtp_send_rtcp_locked(*session, items, count);
    rtp_md_unlock(session->lock);
    return result;
}

uint32_t rtp_RecvRTCP(uint32_t session_index, RTP_RTCP_ITEM* items, uint32_t capacity, uint32_t* member_id) {
    uint32_t code = RTP_OK;
    RTP_SESSION* session = rtp_lock_active_session(
        session_index, member_id != nullptr && (items != nullptr || capacity == 0), &code);
    if (session == nullptr) {
        return code;
    }
    const RTP_UNKNOWN_PACKET_FUNC unknown_rtcp = session->unknown_rtcp;
    uint32_t length = 0;
    netc_endpoint source{};
    code = takeCompound(*session, &length, &source);
    if (code != RTP_OK) {
        rtp_md_unlock(session->lock);
        return code;
    }
    if (!rtcp_looks_like_report(session->rtcp_work, length)) {
        rtp_md_unlock(session->lock);
        return refuse(session_index, unknown_rtcp, *session, length, source, RTP_ERR_MALFORMED);
    }
    uint32_t result = RTP_OK;
    const RtcpVerdict verdict = acceptCompound(*session, source, length, items, capacity, member_id, &result);
    rtp_md_unlock(session->lock);
    switch (verdict) {
        case RtcpVerdict::kAccepted:
            return result;
        case RtcpVerdict::kOwnSsrcSender:
            return rtp_handle_own_ssrc(*session, source);
        case RtcpVerdict::kOwnSsrcReported:
            reassign_ssrc(*session);
            return RTP_ERR_OWN_SSRC;
        case RtcpVerdict::kRefused:
            break;
    }
    return refuse(session_index, unknown_rtcp, *session, length, source, result);
}
