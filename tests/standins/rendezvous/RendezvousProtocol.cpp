#include "RendezvousProtocol.h"

#include <algorithm>
#include <cstring>

namespace veltrano::standin {

namespace {

constexpr size_t kHeader = 200;

uint16_t get16(const std::vector<uint8_t>& b, size_t offset) {
    return static_cast<uint16_t>((b[offset] << 8) | b[offset + 1]);
}

}  // namespace

std::vector<uint8_t> RendezvousProtocol::header(uint8_t type, uint8_t param, uint16_t value, uint32_t realm,
                                                const std::string& group, const std::string& text) {
    std::vector<uint8_t> bytes(kHeader, 0);
    bytes[0] = type;
    bytes[1] = param;
    bytes[2] = static_cast<uint8_t>(value >> 8);
    bytes[3] = static_cast<uint8_t>(value);
    put32(bytes, 4, realm);
    std::memcpy(bytes.data() + 8, group.data(), std::min<size_t>(group.size(), 127));
    std::memcpy(bytes.data() + 136, text.data(), std::min<size_t>(text.size(), 63));
    return bytes;
}

void RendezvousProtocol::put32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    if (bytes.size() < offset + 4) {
        bytes.resize(offset + 4, 0);
    }
    bytes[offset] = static_cast<uint8_t>(value >> 24);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 16);
    bytes[offset + 2] = static_cast<uint8_t>(value >> 8);
    bytes[offset + 3] = static_cast<uint8_t>(value);
}

uint32_t RendezvousProtocol::get32(const std::vector<uint8_t>& b, size_t offset) {
    return (static_cast<uint32_t>(b[offset]) << 24) | (static_cast<uint32_t>(b[offset + 1]) << 16) |
           (static_cast<uint32_t>(b[offset + 2]) << 8) | b[offset + 3];
}

std::string RendezvousProtocol::text(const std::vector<uint8_t>& bytes, size_t offset, size_t field) {
    const auto* start = reinterpret_cast<const char*>(bytes.data() + offset);
    return std::string(start, strnlen(start, field));
}

RendezvousHandler RendezvousProtocol::handler() {
    return [this](RendezvousPeer& peer, const std::vector<uint8_t>& record, const RendezvousPeers& all) {
        onRecord(peer, record, all);
    };
}

void RendezvousProtocol::attach(RendezvousStandin* standin) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_standin = standin;
}

void RendezvousProtocol::setKnobs(const RendezvousKnobs& knobs) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_knobs = knobs;
}

RendezvousKnobs RendezvousProtocol::knobs() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_knobs;
}

std::vector<RendezvousMessage> RendezvousProtocol::received(uint8_t type) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<RendezvousMessage> out;
    for (const auto& message : m_received) {
        if (!message.bytes.empty() && message.bytes[0] == type) {
            out.push_back(message);
        }
    }
    return out;
}

size_t RendezvousProtocol::count(uint8_t type) const {
    return received(type).size();
}

bool RendezvousProtocol::waitCount(uint8_t type, size_t n, std::chrono::milliseconds deadline) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, deadline, [&] {
        return static_cast<size_t>(std::count_if(m_received.begin(), m_received.end(), [&](const auto& m) {
                   return !m.bytes.empty() && m.bytes[0] == type;
               })) >= n;
    });
}

uint32_t RendezvousProtocol::memberId(uint32_t realm, const std::string& group,
                                      const std::string& member_text) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_groups.find({realm, group});
    if (found == m_groups.end()) {
        return 0;
    }
    for (const auto& member : found->second) {
        if (member.text == member_text) {
            return member.id;
        }
    }
    return 0;
}

uint16_t RendezvousProtocol::memberPort(uint32_t member_id) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& [key, members] : m_groups) {
        for (const auto& member : members) {
            if (member.id == member_id) {
                return member.peer_port;
            }
        }
    }
    return 0;
}

uint32_t RendezvousProtocol::addPhantom(uint32_t realm, const std::string& group,
                                        const std::string& member_text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint32_t id = m_next_id++;
    m_groups[{realm, group}].push_back({id, member_text, 0, {}});
    return id;
}

void RendezvousProtocol::sendToMember(uint32_t member_id, const std::vector<uint8_t>& record) {
    const uint16_t port = memberPort(member_id);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (port != 0 && m_standin != nullptr) {
        m_standin->sendToAll(record);
    }
}

RendezvousProtocol::Member* RendezvousProtocol::findMember(const GroupKey& key,
                                                           const std::string& member_text) {
    auto found = m_groups.find(key);
    if (found == m_groups.end()) {
        return nullptr;
    }
    for (auto& member : found->second) {
        if (member.text == member_text) {
            return &member;
        }
    }
    return nullptr;
}

void RendezvousProtocol::relay(const RendezvousPeers& all, const GroupKey& key, uint32_t skip_id,
                               uint32_t target, std::vector<uint8_t> record) {
    auto found = m_groups.find(key);
    if (found == m_groups.end()) {
        return;
    }
    for (const auto& member : found->second) {
        if (member.id == skip_id || member.peer_port == 0 || (target != 0 && member.id != target)) {
            continue;
        }
        put32(record, 204, member.id);
        for (RendezvousPeer* session : all) {
            if (session->port() == member.peer_port && session->address() == member.peer_address &&
                session->isActive()) {
                session->send(record);
            }
        }
    }
}

void RendezvousProtocol::onRecord(RendezvousPeer& peer, const std::vector<uint8_t>& record,
                                  const RendezvousPeers& all) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_received.push_back({peer.port(), record, std::chrono::steady_clock::now()});
    m_changed.notify_all();
    if (record.size() < kHeader) {
        return;
    }
    const uint8_t type = record[0];
    const uint32_t realm = get32(record, 4);
    const std::string group = text(record, 8, 128);
    const std::string member_text = text(record, 136, 64);
    const GroupKey key{realm, group};
    const RendezvousKnobs& k = m_knobs;

    switch (type) {
        case 3: {  // enter
            if (record.size() < 428 || !k.answer_enter) {
                return;
            }
            const uint32_t session = get32(record, 200);
            const uint32_t asked_id = get32(record, 208);
            uint32_t id = 0;
            if (k.refuse_reason == 0) {
                auto& members = m_groups[key];
                const bool asked_free =
                    asked_id != 0 && std::none_of(members.begin(), members.end(), [&](const Member& m) {
                        return m.id == asked_id && m.text != member_text;
                    });
                members.erase(std::remove_if(members.begin(), members.end(),
                                             [&](const Member& m) { return m.text == member_text; }),
                              members.end());
                id = asked_free ? asked_id : m_next_id++;
                members.push_back({id, member_text, peer.port(), peer.address()});
            }
            auto answer = header(5, k.refuse_reason != 0 ? k.refuse_reason : k.join_flags, 0, realm, group,
                                 member_text);
            put32(answer, 200, k.wrong_session ? session + 1 : session);
            put32(answer, 204, id);
            put32(answer, 208, k.alive_hint);
            peer.send(answer);
            return;
        }
        case 6: {  // port registration
            const Member* member = findMember(key, member_text);
            if (record.size() != 204 || member == nullptr || !k.answer_port) {
                return;
            }
            auto answer = header(6, 0, get16(record, 2), realm, group, member_text);
            put32(answer, 200, member->id);
            if (k.pack_port_answer) {
                const std::string data = "packed";
                auto notify = header(12, 1, static_cast<uint16_t>(data.size()), realm, group, "server");
                put32(notify, 200, 0x0FFF);
                put32(notify, 204, member->id);
                notify.insert(notify.end(), data.begin(), data.end());
                peer.sendPacked({answer, notify});
            } else {
                peer.send(answer);
            }
            return;
        }
        case 0: {  // alive
            const Member* member = findMember(key, member_text);
            if (!k.answer_alive || member == nullptr) {
                return;
            }
            std::vector<uint32_t> ids;
            for (const auto& m : m_groups[key]) {
                if (!(k.drop_own_id && m.id == member->id)) {
                    ids.push_back(m.id);
                }
            }
            const bool extra = k.alive_with_hint && !ids.empty();
            auto answer = header(0, static_cast<uint8_t>(ids.size()), 0, realm, group, member_text);
            answer[2] = extra ? 1 : 0;
            for (size_t i = 0; i < ids.size(); ++i) {
                put32(answer, 200 + 4 * i, ids[i]);
            }
            if (extra) {
                put32(answer, 200 + 4 * ids.size(), k.alive_hint);
            }
            if (k.alive_short) {
                answer.resize(answer.size() - 4);
            }
            peer.send(answer);
            return;
        }
        case 1: {  // member list
            if (record.size() != 328 || !k.answer_list) {
                return;
            }
            const auto& members = m_groups[key];
            auto answer = header(2, static_cast<uint8_t>(std::min<size_t>(members.size(), 8)), 0, realm,
                                 group, member_text);
            answer[2] = k.list_error ? 1 : 0;
            for (size_t i = 0; i < members.size() && i < 8; ++i) {
                std::vector<uint8_t> entry(68, 0);
                put32(entry, 0, members[i].id);
                std::memcpy(entry.data() + 4, members[i].text.data(),
                            std::min<size_t>(members[i].text.size(), 63));
                answer.insert(answer.end(), entry.begin(), entry.end());
            }
            peer.send(answer);
            return;
        }
        case 4: {  // leave
            if (record.size() != 208) {
                return;
            }
            const uint32_t target = get32(record, 204);
            auto found = m_groups.find(key);
            if (found != m_groups.end()) {
                auto& members = found->second;
                members.erase(std::remove_if(members.begin(), members.end(),
                                             [&](const Member& m) { return target == 0 || m.id == target; }),
                              members.end());
            }
            return;
        }
        case 12: {  // notify
            if (record.size() < 208) {
                return;
            }
            const uint8_t kind = record[1];
            const uint32_t sender = get32(record, 200);
            const uint32_t target = get32(record, 204);
            if (kind == 0) {
                relay(all, key, sender, target, record);
            } else if (kind == 1) {
                relay(all, key, sender, 0, record);
            } else if (kind == 2 && record.size() >= 408) {
                const GroupKey other{get32(record, 208 + 4), text(record, 208 + 8, 128)};
                relay(all, other, sender, target, record);
            }
            return;
        }
        default:
            return;
    }
}

}  // namespace veltrano::standin
