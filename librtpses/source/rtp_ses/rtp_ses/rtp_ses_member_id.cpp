/*
 * Builds member ids and keeps NETC_AF_ANY out of them.
 */
#include "rtp_ses_member_id.h"

#include <stdexcept>
#include <utility>

namespace rtp_ses {

MemberID::MemberID(std::string client_id) : m_clientId(std::move(client_id)) {}

MemberID::MemberID(NETC_AF family, std::string client_id, uint32_t room_kind)
    : m_clientId(std::move(client_id)), m_roomKind(room_kind) {
    // Goes through the setter so that construction refuses NETC_AF_ANY by the same exception.
    setAddressFamily(family);
}

void MemberID::setAddressFamily(NETC_AF family) {
    if (family == NETC_AF_ANY) {
        throw std::invalid_argument("NETC_AF_ANY is not supported.");
    }
    m_addressFamily = family;
}

}  // namespace rtp_ses
