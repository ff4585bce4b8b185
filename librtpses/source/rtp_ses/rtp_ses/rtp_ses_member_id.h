#pragma once

#include <netc.h>

#include <cstdint>
#include <string>
#include <utility>

namespace rtp_ses {

/**
 * Identifier of a room member in every per-member call and callback: address family, client id and room
 * kind (0 a member of the joined room, 1 the peer reached through a linked room, 2 a member that entered
 * with a time-limited entry). The empty id (family 4, empty client id, kind 0) names no member.
 */
class MemberID {
public:
    static constexpr uint32_t kRoomKindMember = 0;
    static constexpr uint32_t kRoomKindLinkedPeer = 1;
    static constexpr uint32_t kRoomKindTemporary = 2;

    MemberID() = default;
    /** Family 4, the given client id, room kind 0. */
    explicit MemberID(std::string client_id);
    /** Throws std::invalid_argument for family 0, as setAddressFamily. */
    MemberID(NETC_AF family, std::string client_id, uint32_t room_kind);

    MemberID(const MemberID&) = default;
    MemberID& operator=(const MemberID&) = default;
    MemberID(MemberID&&) noexcept = default;
    MemberID& operator=(MemberID&&) noexcept = default;
    ~MemberID() = default;

    /** Stores a non-zero family; throws std::invalid_argument("NETC_AF_ANY is not supported.") for 0. */
    void setAddressFamily(NETC_AF family);
    void setClientId(std::string client_id) { m_clientId = std::move(client_id); }
    void setRoomKind(uint32_t room_kind) { m_roomKind = room_kind; }

    NETC_AF addressFamily() const { return m_addressFamily; }
    const std::string& clientId() const { return m_clientId; }
    uint32_t roomKind() const { return m_roomKind; }
    bool empty() const { return m_clientId.empty(); }

    /** Field-by-field equality. */
    bool operator==(const MemberID& other) const = default;
    /** Compares the client id alone, byte for byte. */
    bool operator==(const std::string& client_id) const { return m_clientId == client_id; }

private:
    NETC_AF m_addressFamily = NETC_AF_INET4;
    std::string m_clientId;
    uint32_t m_roomKind = kRoomKindMember;
};

}  // namespace rtp_ses
