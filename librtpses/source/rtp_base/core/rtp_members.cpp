/*
 * Keeps the member table of a session and hands copies of session state to callers. A member id is
 * its slot index plus one, which leaves 0 free to mean the session's own record in queries. Adding
 * fills the lowest free slot, and deleting ends its SRTP context and frees the slot for reuse. The
 * table is read and changed under the session lock, because the send and receive paths walk the
 * same slots; address checks and snapshot allocation come before the lock is taken.
 */
#include "rtp_internal.h"

#include "srtp_obj_internal.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr int32_t kSelfInterfaces = 6;  // loopback and the first five other interfaces
constexpr uint32_t kSelfAddressesPerInterface = 4;

// Tests the fe80::/10 prefix: only the top two bits of the second byte count, so FE BF matches and
// FE C0 does not. The family is not looked at, so IPv4 must be sorted out beforehand.
bool isLinkLocal(const netc_addr& addr) {
    return addr.addr[0] == 0xFE && (addr.addr[1] & 0xC0) == 0x80;
}

bool isZero(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

// Ports clash crosswise too: a member on 5000/5001 rules out a new one on 5001/5002 at the same
// address.
bool portsClash(const RTP_MEMBER_INFO& used, const RTP_MEMBER_PRM& prm) {
    return prm.rtp_port == used.rtp_port || prm.rtp_port == used.rtcp_port ||
           prm.rtcp_port == used.rtp_port || prm.rtcp_port == used.rtcp_port;
}

// What rtp_GetMemberInfo hands out: copies taken under the session lock, one set per calling thread
// and session, so that a caller reads them while the RTCP and RTP paths go on updating the members.
struct MemberInfoSnapshot {
    // One more than the member limit, for the session's own record.
    RTP_MEMBER_INFO records[RTP_MAX_MEMBERS + 1];
    RTP_MEMBER_INFO* pointers[RTP_MAX_MEMBERS + 1];
};

thread_local std::unique_ptr<MemberInfoSnapshot[]> t_member_snapshots;

// The first call on a thread allocates zeroed snapshots for every session slot, and they are freed
// when the thread ends. The index is not checked here, so the caller must have validated it.
MemberInfoSnapshot* snapshotFor(uint32_t session_index) {
    if (t_member_snapshots == nullptr) {
        t_member_snapshots.reset(new (std::nothrow) MemberInfoSnapshot[RTP_MAX_SESSIONS]());
        if (t_member_snapshots == nullptr) {
            return nullptr;
        }
    }
    return &t_member_snapshots[session_index];
}

// Under the session lock. Fills the snapshot; 0 when the one member asked for is unused.
uint32_t copyMemberInfo(const RTP_SESSION& session, uint32_t which, MemberInfoSnapshot& snapshot) {
    uint32_t count = 0;
    // For 0 the loop below matches no slot, as i + 1 starts at 1, and the own record is the whole
    // result.
    if (which == 0 || which == RTP_ALL_MEMBERS) {
        snapshot.records[count++] = session.own;
    }
    for (uint32_t i = 0; i < RTP_MAX_MEMBERS; ++i) {
        const RTP_MEMBER& member = session.members[i];
        if (which != RTP_ALL_MEMBERS && which != i + 1) {
            continue;
        }
        if (member.state == RTP_MEMBER_UNUSED) {
            if (which != RTP_ALL_MEMBERS) {
                return 0;
            }
            continue;
        }
        RTP_MEMBER_INFO& copy = snapshot.records[count++];
        copy = member.info;
        // Set in the copy from the live state; the stored record is left alone.
        copy.active = member.state >= RTP_MEMBER_RTCP_SEEN ? 1 : 0;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // Entries are packed: with slots 1 and 3 in use, a query for all yields own, 1, 3 at
        // indexes 0, 1, 2. Readers must take the id from member_id, not from the position.
        snapshot.pointers[i] = &snapshot.records[i];
    }
    return count;
}

// The caller holds the session lock, so no packet is being protected or decrypted with this
// context. Address and counters stay in the slot until rtp_AddMember zeroes it.
void removeMember(RTP_MEMBER& member) {
    rtp_srtp::srtp_delete(member.srtp);
    member.srtp = nullptr;
    member.state = RTP_MEMBER_UNUSED;
}

}  // namespace

bool compare_ipaddr(const netc_addr* a, const netc_addr* b) {
    if (a == nullptr || b == nullptr || a->family != b->family) {
        return false;
    }
    if (a->family == NETC_AF_INET4) {
        // An IPv4 address fills only the first four bytes; the rest and the scope are ignored.
        return std::memcmp(a->addr, b->addr, 4) == 0;
    }
    if (std::memcmp(a->addr, b->addr, sizeof(a->addr)) != 0) {
        return false;
    }
    // The same link-local address can exist on several links, so only there does the scope id
    // decide.
    return !isLinkLocal(*a) || a->scope_id == b->scope_id;
}

bool compare_self_ipaddr(const netc_addr* addr) {
    for (int32_t interface = 0; interface < kSelfInterfaces; ++interface) {
        netc_local_addr entries[kSelfAddressesPerInterface] = {};
        const uint32_t count = netc_getLocalAddr(interface, NETC_AF_ANY, entries, kSelfAddressesPerInterface);
        if (rtp_netc_failed(count)) {
            // An interface that cannot be queried is skipped, and the search goes on with the
            // next.
            continue;
        }
        for (uint32_t i = 0; i < count && i < kSelfAddressesPerInterface; ++i) {
            if (compare_ipaddr(&entries[i].addr, addr)) {
                return true;
            }
        }
    }
    return false;
}

void set_sdes_cname(RTP_MEMBER_INFO& own) {
    uint8_t mac[6] = {};
    rtp_md_get_macaddr(mac);
    char* out = own.cname;
    std::snprintf(out, RTP_CNAME_BYTES, "%02x%02x%02x%02x%02x%02x@", mac[0], mac[1], mac[2], mac[3], mac[4],
                  mac[5]);
    netc_local_addr first{};
    const uint32_t count = netc_getLocalAddr(1, NETC_AF_ANY, &first, 1);
    if (rtp_netc_failed(count) || count == 0) {
        // The name then ends at the '@', still a terminated string.
        return;
    }
    char text[NETC_ADDR_TEXT_BYTES] = {};
    if (netc_ntop(&first.addr, text, sizeof(text)) != NETC_OK) {
        return;
    }
    // The prefix is 12 hex digits and '@', so the address starts at index 13 and is cut to the
    // room left.
    const size_t used = std::strlen(out);
    std::snprintf(out + used, RTP_CNAME_BYTES - used, "%s", text);
}

void rtp_clear_member_reports(RTP_MEMBER_INFO& info) {
    // Only the flags change; old report contents remain, so readers must test valid first.
    info.last_sr.valid = 0;
    info.remote_report.valid = 0;
    info.own_report.valid = 0;
}

// Takes no lock itself: the caller holds the session lock for as long as it uses the returned
// pointer.
RTP_MEMBER* search_member(RTP_SESSION& session, const netc_endpoint& source, bool rtcp) {
    for (RTP_MEMBER& member : session.members) {
        // The state is tested as well as the address because a removed slot keeps its old address.
        if (member.state < RTP_MEMBER_ADDED || !compare_ipaddr(&member.info.addr, &source.addr)) {
            continue;
        }
        if ((rtcp ? member.info.rtcp_port : member.info.rtp_port) == source.port) {
            return &member;
        }
    }
    return nullptr;
}

uint32_t rtp_AddMember(uint32_t session_index, const RTP_MEMBER_PRM* prm,
                       uint32_t /*flag: no effect with UDP*/) {
    uint32_t code = RTP_OK;
    RTP_SESSION* session =
        rtp_active_session(session_index, prm != nullptr && prm->rtp_port != 0 && prm->rtcp_port != 0, &code);
    if (session == nullptr) {
        return code;
    }
    const bool good_address = (prm->family == NETC_AF_INET4 && !isZero(prm->addr, 4)) ||
                              (prm->family == NETC_AF_INET6 && !isZero(prm->addr, 16));
    if (!good_address) {
        return RTP_ERR_BAD_ARGUMENT;
    }
    netc_addr addr{};
    addr.family = prm->family;
    std::memcpy(addr.addr, prm->addr, prm->family == NETC_AF_INET4 ? 4 : 16);
    addr.scope_id = prm->scope_id;
    // Runs before the lock is taken, so querying up to six interfaces does not hold up the
    // session's other threads.
    if (compare_self_ipaddr(&addr)) {
        return RTP_ERR_BAD_ARGUMENT;
    }

    // The session may have been deleted since the first check, so its state is tested again under
    // the lock.
    if (!rtp_lock_if_active(*session)) {
        return RTP_ERR_BAD_STATE;
    }
    RTP_MEMBER* free_member = nullptr;
    uint32_t member_id = 0;
    // The scan goes on after a free slot is found, since a clashing member may sit in a later one.
    for (uint32_t i = 0; i < RTP_MAX_MEMBERS; ++i) {
        RTP_MEMBER& member = session->members[i];
        if (member.state == RTP_MEMBER_UNUSED) {
            if (free_member == nullptr) {
                free_member = &member;
                member_id = i + 1;
            }
            continue;
        }
        if (compare_ipaddr(&member.info.addr, &addr) && portsClash(member.info, *prm)) {
            rtp_md_unlock(session->lock);
            return RTP_ERR_ALREADY;
        }
    }
    if (free_member == nullptr) {
        rtp_md_unlock(session->lock);
        return RTP_ERR_NO_SLOT;
    }
    RTP_MEMBER& member = *free_member;
    std::memset(static_cast<void*>(&member), 0, sizeof(member));
    if (session->srtp_enabled != 0 && rtp_srtp::srtp_create(&member.srtp, &session->srtp_info) != 0) {
        member.srtp = nullptr;
        rtp_md_unlock(session->lock);
        return RTP_ERR_SRTP_CONTEXT;
    }
    member.info.member_id = member_id;
    member.info.addr = addr;
    member.info.rtp_port = prm->rtp_port;
    member.info.rtcp_port = prm->rtcp_port;
    member.bad_sequence = RTP_NO_BAD_SEQUENCE;
    member.rtp_destination = netc_endpoint{prm->rtp_port, addr};
    member.rtcp_destination = netc_endpoint{prm->rtcp_port, addr};
    member.state = RTP_MEMBER_ADDED;
    rtp_md_unlock(session->lock);
    return member_id;
}

// Deleting all members succeeds even when there are none; naming one unused slot gives
// RTP_ERR_BAD_STATE.
uint32_t rtp_DeleteMember(uint32_t session_index, uint32_t member_id) {
    uint32_t code = RTP_OK;
    RTP_SESSION* session = rtp_lock_active_session(
        session_index, member_id == RTP_ALL_MEMBERS || (member_id >= 1 && member_id <= RTP_MAX_MEMBERS),
        &code);
    if (session == nullptr) {
        return code;
    }
    uint32_t result = RTP_OK;
    if (member_id == RTP_ALL_MEMBERS) {
        for (RTP_MEMBER& member : session->members) {
            removeMember(member);
        }
    } else if (session->members[member_id - 1].state == RTP_MEMBER_UNUSED) {
        result = RTP_ERR_BAD_STATE;
    } else {
        removeMember(session->members[member_id - 1]);
    }
    rtp_md_unlock(session->lock);
    return result;
}

// On success *out points into the calling thread's snapshot, which its next query for the same
// session overwrites. On failure *out is left untouched.
uint32_t rtp_GetMemberInfo(uint32_t session_index, uint32_t which, RTP_MEMBER_INFO*** out) {
    uint32_t code = RTP_OK;
    const bool arguments_ok = out != nullptr && (which == RTP_ALL_MEMBERS || which <= RTP_MAX_MEMBERS);
    // This check must precede snapshotFor, which indexes by session. The session can end during
    // the allocation, hence the second check with the lock.
    if (rtp_active_session(session_index, arguments_ok, &code) == nullptr) {
        return code;
    }
    MemberInfoSnapshot* snapshot = snapshotFor(session_index);
    if (snapshot == nullptr) {
        return RTP_ERR_GENERAL;
    }
    RTP_SESSION* session = rtp_lock_active_session(session_index, arguments_ok, &code);
    if (session == nullptr) {
        return code;
    }
    const uint32_t count = copyMemberInfo(*session, which, *snapshot);
    rtp_md_unlock(session->lock);
    if (count == 0) {
        return RTP_ERR_BAD_STATE;
    }
    *out = snapshot->pointers;
    return count;
}

uint32_t rtp_GetCurrentTimestamp(uint32_t session_index, uint32_t* out, uint32_t send_flag) {
    uint32_t code = RTP_OK;
    RTP_SESSION* session = rtp_lock_active_session(session_index, out != nullptr, &code);
    if (session == nullptr) {
        return code;
    }
    const uint32_t rate_hz = send_flag != 0 ? session->send_rate_hz : session->recv_rate_hz;
    rtp_md_unlock(session->lock);
    *out = rtp_now_timestamp(rate_hz);
    return RTP_OK;
}

uint32_t rtp_TimestampNow(uint32_t rate_hz) {
    return rtp_now_timestamp(rate_hz);
}

// The payload type has seven bits in the RTP header, so 127 is the highest. All three values
// change in one hold of the lock, and the receive path never sees a mix of old and new.
uint32_t rtp_SetPayloadParameter(uint32_t session_index, uint8_t payload_type, uint32_t send_rate_hz,
                                 uint32_t recv_rate_hz) {
    uint32_t code = RTP_OK;
    RTP_SESSION* session = rtp_lock_active_session(
        session_index, payload_type < 128 && send_rate_hz != 0 && recv_rate_hz != 0, &code);
    if (session == nullptr) {
        return code;
    }
    session->payload_type = payload_type;
    session->send_rate_hz = send_rate_hz;
    session->recv_rate_hz = recv_rate_hz;
    rtp_md_unlock(session->lock);
    return RTP_OK;
}

uint32_t rtp_GetSocket(uint32_t session_index, uint64_t* out) {
    uint32_t code = RTP_OK;
    RTP_SESSION* session = rtp_lock_active_session(session_index, out != nullptr, &code);
    if (session == nullptr) {
        return code;
    }
    // RTCP goes in the high half: RTP socket 5 and RTCP socket 6 give 0x0000000600000005. Without
    // the uint32_t cast a negative RTP socket would sign-extend over the RTCP half.
    const uint64_t sockets = (static_cast<uint64_t>(static_cast<uint32_t>(session->rtcp_socket)) << 32) |
                             static_cast<uint32_t>(session->rtp_socket);
    rtp_md_unlock(session->lock);
    *out = sockets;
    return RTP_OK;
}
