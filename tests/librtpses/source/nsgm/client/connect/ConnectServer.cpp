#include "ConnectServer.h"

#include <netc.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace nsgm_connect_test {

using veltrano::standin::RendezvousPeer;
using veltrano::standin::RendezvousPeers;
using veltrano::standin::RendezvousProtocol;

namespace {

// No receiver is picked here: the names and ids inside the record are what tell a client whether
// it is meant.
void sendToSessions(const RendezvousPeers& all, const std::vector<uint8_t>& record) {
    for (RendezvousPeer* session : all) {
        if (session->isActive()) {
            session->send(record);
        }
    }
}

}  // namespace

// The protocol is kept by reference and has to outlive this object. The one member address is
// announced for both sides of introduce().
ConnectServer::ConnectServer(RendezvousProtocol& protocol, std::string member_address)
    : m_protocol(protocol),
      m_group_handler(protocol.handler()),
      m_member_address(std::move(member_address)) {}

// The returned handler captures this object, so it must not be called after the object is gone.
veltrano::standin::RendezvousHandler ConnectServer::handler() {
    return [this](RendezvousPeer& peer, const std::vector<uint8_t>& record, const RendezvousPeers& all) {
        onRecord(peer, record, all);
    };
}

// The pointer is not owned. While it is null, sendAll() drops its records silently.
void ConnectServer::attach(veltrano::standin::RendezvousStandin* standin) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_standin = standin;
}

void ConnectServer::setKnobs(const ConnectKnobs& knobs) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_knobs = knobs;
}

// Takes the mutex itself, so it must not be called by code that already holds it.
ConnectKnobs ConnectServer::knobs() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_knobs;
}

uint32_t ConnectServer::idOf(const MemberName& name) const {
    return m_protocol.memberId(name.realm, name.group, name.text);
}

std::vector<uint8_t> ConnectServer::wireAddress(const std::string& text) {
    netc_addr a{};
    std::vector<uint8_t> wire(16, 0);
    if (netc_pton(NETC_AF_INET4, text.c_str(), &a) == 0) {
        wire[10] = 0xFF;
        wire[11] = 0xFF;
        std::memcpy(wire.data() + 12, a.addr, 4);
    } else if (netc_pton(NETC_AF_INET6, text.c_str(), &a) == 0) {
        std::memcpy(wire.data(), a.addr, 16);
    }
    return wire;
}

// Realm and group are the receiver's, but the text is passed apart because a relayed record
// carries the sender's.
std::vector<uint8_t> ConnectServer::headerFor(const MemberName& to, uint8_t type, uint8_t param,
                                              uint16_t value, const std::string& text) const {
    return RendezvousProtocol::header(type, param, value, to.realm, to.group, text);
}

// Locks the mutex, which is not recursive, so callers have to leave their own locked block first.
void ConnectServer::sendAll(const std::vector<uint8_t>& record) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_standin != nullptr) {
        m_standin->sendToAll(record);
    }
}

void ConnectServer::introduce(const MemberName& a, const MemberName& b) {
    const uint32_t id_a = idOf(a);
    const uint32_t id_b = idOf(b);
    {
        // Stored before anything is sent, because a client may join as soon as it is introduced
        // and a join with an unknown name is not paired.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_names[id_a] = a;
        m_names[id_b] = b;
        m_partners[id_a].push_back(id_b);
        m_partners[id_b].push_back(id_a);
    }
    const auto wire = wireAddress(m_member_address);
    // Fields are appended in wire order: ids at 200 and 204, address at 208, text at 224, then
    // zeros up to 352.
    auto intro = [&](const MemberName& to, uint32_t to_id, const MemberName& other, uint32_t other_id) {
        auto m = headerFor(to, 7, 0, 0, to.text);
        RendezvousProtocol::put32(m, 200, to_id);
        RendezvousProtocol::put32(m, 204, other_id);
        m.insert(m.end(), wire.begin(), wire.end());
        std::vector<uint8_t> text(64, 0);
        // At most 63 bytes are copied, so the 64-byte field always ends in a zero.
        std::memcpy(text.data(), other.text.data(), std::min<size_t>(other.text.size(), 63));
        m.insert(m.end(), text.begin(), text.end());
        m.resize(352, 0);
        sendAll(m);
    };
    intro(a, id_a, b, id_b);
    intro(b, id_b, a, id_a);
}

// Only the real member's name is stored. A join toward the fake therefore stays parked and a
// terminate is not relayed to it; the test has to send the start with sendStart().
void ConnectServer::introduceFake(const MemberName& to, uint32_t fake_id, const std::string& fake_text,
                                  const std::string& fake_address) {
    const uint32_t to_id = idOf(to);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_names[to_id] = to;
        m_partners[to_id].push_back(fake_id);
    }
    auto m = headerFor(to, 7, 0, 0, to.text);
    RendezvousProtocol::put32(m, 200, to_id);
    RendezvousProtocol::put32(m, 204, fake_id);
    const auto wire = wireAddress(fake_address);
    m.insert(m.end(), wire.begin(), wire.end());
    std::vector<uint8_t> text(64, 0);
    std::memcpy(text.data(), fake_text.data(), std::min<size_t>(fake_text.size(), 63));
    m.insert(m.end(), text.begin(), text.end());
    m.resize(352, 0);
    sendAll(m);
}

// The base port travels in the header's value field, the key at 208 and its parameters at 256.
// These starts are not entered in the lists behind starts() and keyOf().
void ConnectServer::sendStart(const MemberName& to, uint32_t other_id, uint8_t param, uint16_t base_port,
                              const std::array<uint8_t, 32>& key, const std::array<uint8_t, 3>& key_params) {
    auto m = headerFor(to, 9, param, base_port, to.text);
    RendezvousProtocol::put32(m, 200, idOf(to));
    RendezvousProtocol::put32(m, 204, other_id);
    m.insert(m.end(), key.begin(), key.end());
    m.resize(256, 0);
    m.insert(m.end(), key_params.begin(), key_params.end());
    m.resize(260, 0);
    sendAll(m);
}

void ConnectServer::sendRelayed(const MemberName& to, uint8_t type, uint8_t param, uint16_t value,
                                uint32_t from_id, const std::string& from_text,
                                const std::vector<uint8_t>& body_after_204) {
    auto m = headerFor(to, type, param, value, from_text);
    // The order is the reverse of a start's: the sender's id comes first and the receiver's
    // second. The body then begins at 208.
    RendezvousProtocol::put32(m, 200, from_id);
    RendezvousProtocol::put32(m, 204, idOf(to));
    m.insert(m.end(), body_after_204.begin(), body_after_204.end());
    sendAll(m);
}

std::vector<SentStart> ConnectServer::starts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_starts;
}

std::array<uint8_t, 32> ConnectServer::keyOf(uint32_t id_a, uint32_t id_b, uint32_t port_index) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The smaller id goes first, so (9, 5, 0) and (5, 9, 0) find the same key.
    const auto found = m_keys.find({std::min(id_a, id_b), std::max(id_a, id_b), port_index});
    return found == m_keys.end() ? std::array<uint8_t, 32>{} : found->second;
}

// Does not lock: the caller must hold the mutex, as onRecord() does.
std::optional<MemberName> ConnectServer::nameOfId(uint32_t id) const {
    const auto found = m_names.find(id);
    if (found == m_names.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::vector<veltrano::standin::RendezvousMessage> ConnectServer::received(uint8_t type) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<veltrano::standin::RendezvousMessage> out;
    for (const auto& m : m_received) {
        if (!m.bytes.empty() && m.bytes[0] == type) {
            out.push_back(m);
        }
    }
    return out;
}

// Counts from the first record the server got, not from this call, so waiting for a second one
// takes n = 2. Records already here count at once; false means the deadline passed.
bool ConnectServer::waitCount(uint8_t type, size_t n, std::chrono::milliseconds deadline) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, deadline, [&] {
        return static_cast<size_t>(std::count_if(m_received.begin(), m_received.end(), [&](const auto& m) {
                   return !m.bytes.empty() && m.bytes[0] == type;
               })) >= n;
    });
}

void ConnectServer::onRecord(RendezvousPeer& peer, const std::vector<uint8_t>& record,
                             const RendezvousPeers& all) {
    {
        // Stored before it is handled, so a test woken by waitCount() may run before the answer
        // has gone out.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_received.push_back({peer.port(), record, std::chrono::steady_clock::now()});
        m_changed.notify_all();
    }
    if (record.size() < 200) {
        m_group_handler(peer, record, all);
        return;
    }
    const uint8_t type = record[0];
    const MemberName sender{RendezvousProtocol::get32(record, 4), RendezvousProtocol::text(record, 8, 128),
                            RendezvousProtocol::text(record, 136, 64)};
    if (type == 0) {
        const uint32_t own = idOf(sender);
        // Copied in a block of its own because knobs() below locks the same mutex.
        std::vector<uint32_t> partners;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto found = m_partners.find(own);
            if (found != m_partners.end()) {
                partners = found->second;
            }
        }
        if (own == 0 || partners.empty() || !knobs().list_partners) {
            m_group_handler(peer, record, all);
            return;
        }
        std::vector<uint32_t> ids{own};
        ids.insert(ids.end(), partners.begin(), partners.end());
        // The asker comes first and eight ids are the limit: with ten partners, the first seven
        // are listed. The count in the header is taken after this cut.
        ids.resize(std::min<size_t>(ids.size(), 8));
        auto answer = headerFor(sender, 0, static_cast<uint8_t>(ids.size()), 0, sender.text);
        for (size_t i = 0; i < ids.size(); ++i) {
            RendezvousProtocol::put32(answer, 200 + 4 * i, ids[i]);
        }
        peer.send(answer);
        return;
    }
    const bool is_member_connection =
        type == 8 || type == 136 || type == 11 || (type == 12 && record.size() >= 2 && record[1] == 16);
    if (!is_member_connection) {
        m_group_handler(peer, record, all);
        return;
    }
    if (record.size() < 208) {
        return;
    }
    // Held to the end of the function, which is why the sends below use sendToSessions() and not
    // sendAll().
    std::lock_guard<std::mutex> lock(m_mutex);
    const ConnectKnobs k = m_knobs;
    const uint32_t from_id = RendezvousProtocol::get32(record, 200);
    const uint32_t to_id = RendezvousProtocol::get32(record, 204);
    if ((type == 8 && record.size() == 208) || (type == 136 && record.size() == 228)) {
        if (!k.answer_joins) {
            return;
        }
        const uint32_t index = record[1] & 0x3Fu;
        // A repeated join replaces the parked one, so the latest observed port counts.
        m_joins[{from_id, to_id, index}] = Pending{peer.port(), record};
        const auto other = m_joins.find({to_id, from_id, index});
        const auto from_name = nameOfId(from_id);
        const auto to_name = nameOfId(to_id);
        if (other == m_joins.end() || !from_name || !to_name) {
            return;
        }
        // Copied out before the erase below makes the iterator invalid.
        const uint16_t port_of_to = other->second.observed_port;
        const std::vector<uint8_t> join_of_to = other->second.join;
        const uint16_t port_of_from = peer.port();
        m_joins.erase({from_id, to_id, index});
        m_joins.erase({to_id, from_id, index});
        std::array<uint8_t, 32> key{};
        std::random_device random;
        for (auto& byte : key) {
            byte = static_cast<uint8_t>(random());
        }
        const std::array<uint8_t, 3> params{static_cast<uint8_t>(0xA0 + index), 0x5B,
                                            static_cast<uint8_t>(m_key_counter++)};
        // Filed under the joins' real index, even when the override sends another one.
        m_keys[{std::min(from_id, to_id), std::max(from_id, to_id), index}] = key;
        const uint8_t sent_index =
            k.start_index_override ? *k.start_index_override : static_cast<uint8_t>(index);
        // Mode 1 with index 2 gives 0x42.
        const auto param = static_cast<uint8_t>(sent_index | (k.mode << 6));
        // The start follows the receiver's own join: after a 136 it is a 137 with the other's IPv6 address
        // and port, zero when the other asked with the plain form.
        auto start = [&](const MemberName& to, uint32_t own, uint32_t partner, uint16_t base,
                         const std::vector<uint8_t>& own_join, const std::vector<uint8_t>& other_join) {
            const bool v6 = own_join[0] == 136;
            const auto shifted = static_cast<uint16_t>(base + k.base_port_shift);
            auto m = headerFor(to, v6 ? 137 : 9, param, shifted, to.text);
            RendezvousProtocol::put32(m, 200, own);
            RendezvousProtocol::put32(m, 204, partner);
            m.insert(m.end(), key.begin(), key.end());
            m.resize(256, 0);
            m.insert(m.end(), params.begin(), params.end());
            m.resize(260, 0);
            if (v6) {
                // Bytes 208 to 225 of the partner's join are its address and port; they land at
                // 260, and the record is padded to 280.
                if (other_join[0] == 136) {
                    m.insert(m.end(), other_join.begin() + 208, other_join.begin() + 226);
                }
                m.resize(280, 0);
            }
            m_starts.push_back({own, param, shifted, m});
            sendToSessions(all, m);
        };
        // The ports are crossed: each side is told the one observed for the other.
        start(*from_name, from_id, to_id, port_of_to, record, join_of_to);
        start(*to_name, to_id, from_id, port_of_from, join_of_to, record);
        return;
    }
    if ((type == 11 && record.size() == 208) || (type == 12 && record.size() == 212 && record[1] == 16)) {
        // Comes before the name lookup, so the sender gets its echo even when the partner is a
        // fake without a stored name.
        if (type == 11 && k.echo_terminates) {
            sendToSessions(all, record);
        }
        const auto to_name = nameOfId(to_id);
        if ((type == 12 || k.relay_terminates) && to_name) {
            auto relayed = record;
            // Realm and group become the receiver's, while the text at 136 and both ids stay the
            // sender's.
            RendezvousProtocol::put32(relayed, 4, to_name->realm);
            std::fill(relayed.begin() + 8, relayed.begin() + 136, 0);
            std::memcpy(relayed.data() + 8, to_name->group.data(),
                        std::min<size_t>(to_name->group.size(), 127));
            sendToSessions(all, relayed);
        }
    }
}

}  // namespace nsgm_connect_test
