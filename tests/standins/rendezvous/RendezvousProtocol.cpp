/*
 * Plays the server side of a rendezvous protocol: members enter a group, register a port, are
 * introduced in pairs and get a common key once both have joined. Records arrive through handler()
 * in onRecord(), which logs them, reads the fixed header and acts on the type. Groups, pairs,
 * knobs and both logs are guarded by m_mutex, and the helpers below onRecord() run with it already
 * held. Tests steer the behaviour through the knobs and follow it through the logs, the pair list
 * and the note observer, waiting on m_changed.
 */
#include "RendezvousProtocol.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace veltrano::standin {

namespace {

// Type (1), param (1), value (2), realm (4), group (128, at 8) and member text (64, at 136) add up
// to 200 bytes. The fields of a particular type start at offset 200.
constexpr size_t kHeader = 200;

// Big-endian and without a range check: callers test the record size before reading.
uint16_t get16(const std::vector<uint8_t>& b, size_t offset) {
    return static_cast<uint16_t>((b[offset] << 8) | b[offset + 1]);
}

void put16(std::vector<uint8_t>& b, size_t offset, uint16_t value) {
    b[offset] = static_cast<uint8_t>(value >> 8);
    b[offset + 1] = static_cast<uint8_t>(value);
}

/** A member address as the introduction carries it: IPv6, or IPv4 mapped into IPv6. */
void putAddress(std::vector<uint8_t>& b, size_t offset, const std::string& address) {
    in_addr v4{};
    in6_addr v6{};
    std::fill(b.begin() + static_cast<std::ptrdiff_t>(offset),
              b.begin() + static_cast<std::ptrdiff_t>(offset + 16), 0);
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) {
        b[offset + 10] = 0xFF;
        b[offset + 11] = 0xFF;
        std::memcpy(b.data() + offset + 12, &v4, 4);
    } else if (inet_pton(AF_INET6, address.c_str(), &v6) == 1) {
        std::memcpy(b.data() + offset, &v6, 16);
    }
}

std::vector<uint8_t> randomBytes(size_t n) {
    static std::random_device device;
    std::vector<uint8_t> out(n);
    for (auto& byte : out) {
        byte = static_cast<uint8_t>(device());
    }
    return out;
}

}  // namespace

// Group and text are cut to 127 and 63 bytes, so both fields end in at least one zero. The result
// is exactly 200 bytes long; callers append what the type needs.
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
    // Growing on demand is how answers are built: writes at 200, 204 and 208 take a bare header to
    // 212 bytes.
    if (bytes.size() < offset + 4) {
        bytes.resize(offset + 4, 0);
    }
    bytes[offset] = static_cast<uint8_t>(value >> 24);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 16);
    bytes[offset + 2] = static_cast<uint8_t>(value >> 8);
    bytes[offset + 3] = static_cast<uint8_t>(value);
}

// Unlike put32() this does not look at the size, so the record must be known to hold offset + 4
// bytes.
uint32_t RendezvousProtocol::get32(const std::vector<uint8_t>& b, size_t offset) {
    return (static_cast<uint32_t>(b[offset]) << 24) | (static_cast<uint32_t>(b[offset + 1]) << 16) |
           (static_cast<uint32_t>(b[offset + 2]) << 8) | b[offset + 3];
}

std::string RendezvousProtocol::text(const std::vector<uint8_t>& bytes, size_t offset, size_t field) {
    const auto* start = reinterpret_cast<const char*>(bytes.data() + offset);
    // A field without a terminating zero is taken in full and not read past its end.
    return std::string(start, strnlen(start, field));
}

// The handler keeps a plain pointer to this object, which must therefore outlive whatever calls
// the handler.
RendezvousHandler RendezvousProtocol::handler() {
    return [this](RendezvousPeer& peer, const std::vector<uint8_t>& record, const RendezvousPeers& all) {
        onRecord(peer, record, all);
    };
}

void RendezvousProtocol::attach(RendezvousStandin* standin) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The pointer is borrowed. Until it is set, introduce() and sendToMember() do nothing.
    m_standin = standin;
}

void RendezvousProtocol::setKnobs(const RendezvousKnobs& knobs) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // onRecord() holds the same mutex for a whole record, so one record is handled under one set
    // of knobs.
    m_knobs = knobs;
}

RendezvousKnobs RendezvousProtocol::knobs() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_knobs;
}

// Gives copies in order of arrival, which the caller can inspect while new records come in. Empty
// records are in the log but match no type.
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
    // Counts here rather than through count(), which would lock the same non-recursive mutex
    // again. Records that arrived before the call count too, so n is a total and not a number of
    // new ones.
    return m_changed.wait_for(lock, deadline, [&] {
        return static_cast<size_t>(std::count_if(m_received.begin(), m_received.end(), [&](const auto& m) {
                   return !m.bytes.empty() && m.bytes[0] == type;
               })) >= n;
    });
}

uint32_t RendezvousProtocol::memberId(uint32_t realm, const std::string& group,
                                      const std::string& member_text) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Looks the group up without creating it. The result 0 means that there is no such member.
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

// Gives 0 for an unknown id and also for a phantom, which has no connection.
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
    // A phantom has port 0 and no address, so relay() and introduceWaiting() pass it over. It
    // still has an id, shows up in member lists and alive answers, and can be paired through
    // introduce().
    Member member{id, member_text, 0, {}};
    member.realm = realm;
    member.group = group;
    m_groups[{realm, group}].push_back(member);
    return id;
}

void RendezvousProtocol::sendToMember(uint32_t member_id, const std::vector<uint8_t>& record) {
    // Looked up before the lock is taken, because memberPort() locks the same mutex.
    const uint16_t port = memberPort(member_id);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (port != 0 && m_standin != nullptr) {
        m_standin->sendToAll(record);
    }
}

// The pointer leads into the group's vector and is good only until members are added to or removed
// from it.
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

// Passes a notify on within one group, leaving out skip_id; target 0 means the whole group. With
// members 1, 2 and 3, a record from 1 with target 0 goes to 2 and 3, and with target 3 to 3 alone.
// These records are not entered in m_sent, so sent() does not show them.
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
        // The record is this method's own copy, so the member id can be rewritten for each
        // receiver.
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
    // Logged before any check, so tests also see records that are too short or of an unknown type.
    m_received.push_back({peer.port(), record, std::chrono::steady_clock::now()});
    m_changed.notify_all();
    // The header fields below are read without further checks, so nothing shorter may get past
    // this point.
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
            // The attributes are the last field read here: 64 bytes from offset 364, hence 428.
            if (record.size() < 428 || !k.answer_enter) {
                return;
            }
            const uint32_t session = get32(record, 200);
            const uint32_t asked_id = get32(record, 208);
            uint32_t id = 0;
            // A refused enter leaves the groups untouched and is answered with id 0 and the reason
            // in the param byte.
            if (k.refuse_reason == 0) {
                auto& members = m_groups[key];
                const auto same_text = std::find_if(members.begin(), members.end(),
                                                    [&](const Member& m) { return m.text == member_text; });
                // Session 0 does not count as a repeat, and neither does an enter after the port
                // registration: both replace the old member.
                if (same_text != members.end() && same_text->session == session && session != 0 &&
                    !same_text->joined) {
                    id = same_text->id;  // the enter again before our answer arrived: same answer
                } else {
                    // Ids are unique over all groups: relays and pairs find members by id alone.
                    const Member* holder = findById(asked_id);
                    // An asked id is granted if nobody holds it or if its holder is this same
                    // member coming back. With id 5 held by another member text, the newcomer gets
                    // the next number instead. This must be settled before the erase below, since
                    // holder points into the groups.
                    const bool asked_free =
                        asked_id != 0 &&
                        (holder == nullptr ||
                         (holder->text == member_text && holder->realm == realm && holder->group == group));
                    std::vector<uint32_t> replaced;
                    for (const auto& m : members) {
                        if (m.text == member_text) {
                            replaced.push_back(m.id);
                        }
                    }
                    // A new enter replaces earlier members with the same text. Their ids were
                    // collected first, because the entries are gone afterwards.
                    members.erase(std::remove_if(members.begin(), members.end(),
                                                 [&](const Member& m) { return m.text == member_text; }),
                                  members.end());
                    id = asked_free ? asked_id : m_next_id++;
                    // The port and address of this connection are what later sends use to find the
                    // member's session.
                    Member member{id, member_text, peer.port(), peer.address()};
                    member.realm = realm;
                    member.group = group;
                    member.session = session;
                    // The length is limited to the size of the field and the bytes beyond it are
                    // zeroed, so introductions carry only the attributes the member declared.
                    member.attribute_length = std::min<uint8_t>(record[206], 64);
                    std::copy(record.begin() + 364, record.begin() + 428, member.attributes.begin());
                    std::fill(member.attributes.begin() + member.attribute_length, member.attributes.end(),
                              0);
                    members.push_back(member);
                    note("member " + std::to_string(id) + " " + member_text);
                    // Pairs of the replaced member go too, even if the id stays the same.
                    // Otherwise findPair() would still find the old pair and introduceWaiting()
                    // would not introduce the two again.
                    for (const uint32_t old : replaced) {
                        forgetMember(old);
                    }
                }
            }
            // The param byte holds either the refusal reason or the join flags. The three words
            // that follow make the answer 212 bytes long.
            auto answer = header(5, k.refuse_reason != 0 ? k.refuse_reason : k.join_flags, 0, realm, group,
                                 member_text);
            put32(answer, 200, k.wrong_session ? session + 1 : session);
            put32(answer, 204, id);
            put32(answer, 208, k.alive_hint);
            peer.send(answer);
            return;
        }
        case 6: {  // port registration
            Member* member = findMember(key, member_text);
            // A port can be registered only after an enter, since that is what creates the member.
            if (record.size() != 204 || member == nullptr || !k.answer_port) {
                return;
            }
            auto answer = header(6, 0, get16(record, 2), realm, group, member_text);
            put32(answer, 200, member->id);
            // Sends the answer and a six-byte notify in one packed call, so that a test can check
            // how the client splits them. The notify is 200 + 8 + 6 = 214 bytes long.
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
            // Set after the answer has gone out, so the member gets its port answer ahead of the
            // introduction that may follow at once.
            member->joined = true;
            introduceWaiting(all);
            return;
        }
        case 0: {  // alive
            const Member* member = findMember(key, member_text);
            if (!k.answer_alive || member == nullptr) {
                return;
            }
            // At most 8 ids fit: the asker first, then the members it was introduced to (maybe of other
            // groups: the client drops a partner the answer leaves out), then the rest of its group.
            std::vector<uint32_t> ids;
            // Skips duplicates and stops at eight, so the order of the calls below decides which
            // ids are dropped. For asker 1 in a group of 1, 2 and 3, paired with 9 elsewhere, the
            // list is 1, 9, 2, 3.
            const auto add = [&](uint32_t id) {
                if (ids.size() < 8 && std::find(ids.begin(), ids.end(), id) == ids.end() &&
                    !(k.drop_own_id && id == member->id)) {
                    ids.push_back(id);
                }
            };
            add(member->id);
            for (const auto& pair : m_pairs) {
                // A failed partner is not added here, but one from the asker's own group still
                // comes in with the last loop.
                if (pair.info.state == RendezvousPair::kFailed) {
                    continue;
                }
                // Gives 0 for a pair that the asker is not part of.
                const uint32_t partner = pair.info.a == member->id   ? pair.info.b
                                         : pair.info.b == member->id ? pair.info.a
                                                                     : 0;
                if (partner != 0 && findById(partner) != nullptr) {
                    add(partner);
                }
            }
            for (const auto& m : m_groups[key]) {
                add(m.id);
            }
            // Byte 2 tells the client that one more word follows the ids. Three ids and a hint
            // make 200 + 12 + 4 = 216 bytes.
            const bool extra = k.alive_with_hint && !ids.empty();
            auto answer = header(0, static_cast<uint8_t>(ids.size()), 0, realm, group, member_text);
            answer[2] = extra ? 1 : 0;
            for (size_t i = 0; i < ids.size(); ++i) {
                put32(answer, 200 + 4 * i, ids[i]);
            }
            if (extra) {
                put32(answer, 200 + 4 * ids.size(), k.alive_hint);
            }
            // Cuts off the last word while the header still announces it, which makes a malformed
            // answer.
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
            // An unknown group is created empty here, so the answer then lists zero members.
            const auto& members = m_groups[key];
            auto answer = header(2, static_cast<uint8_t>(std::min<size_t>(members.size(), 8)), 0, realm,
                                 group, member_text);
            answer[2] = k.list_error ? 1 : 0;
            for (size_t i = 0; i < members.size() && i < 8; ++i) {
                // An entry is the id followed by 64 bytes of zero-filled text. Three members give
                // 200 + 3 * 68 = 404 bytes.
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
            // Target 0 removes the whole group.
            const uint32_t target = get32(record, 204);
            auto found = m_groups.find(key);
            if (found != m_groups.end()) {
                auto& members = found->second;
                // The ids are gathered before the erase because the pairs are dropped by id
                // afterwards.
                std::vector<uint32_t> gone;
                for (const auto& m : members) {
                    if (target == 0 || m.id == target) {
                        gone.push_back(m.id);
                    }
                }
                members.erase(std::remove_if(members.begin(), members.end(),
                                             [&](const Member& m) { return target == 0 || m.id == target; }),
                              members.end());
                for (const uint32_t id : gone) {
                    forgetMember(id);
                }
                // The partner of a member that left may be free now and can be introduced to
                // someone else.
                introduceWaiting(all);
            }
            return;
        }
        case 8:
        case 136:
            onJoin(peer, record, all);
            return;
        case 11:
            onTerminate(record, all);
            return;
        case 12: {  // notify
            if (record.size() < 208) {
                return;
            }
            // Kind 0 goes to one member or, with target 0, to the group. Kind 1 goes to the whole
            // group whatever the target says. Kind 2 names another group in a second header at
            // offset 208, hence the minimum of 208 + 200 = 408 bytes.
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
            } else if (kind == 16) {
                onDataPort(record, all);
            }
            return;
        }
        default:
            return;
    }
}

// ---- member connections ------------------------------------------------------------------------------
//
//  introduction (7), 352 bytes, to each member about the other:
//    header (param: attribute length) | 200 own id | 204 member id | 208 member address (16, IPv4 mapped)
//    | 224 member text (64) | 288 member attributes (64)
//  join (8, 208 bytes; 136, 228 bytes), on the member's per-port join connection:
//    header (param: port index [+0x80 mapped] [+0x40], value: mapped port or local port) | 200 own id
//    | 204 member id [| 208 IPv6 source address (16) | 224 IPv6 port | 226 zero (2)]
//  start (9, 260 bytes; 137, 280 bytes), once both joins of a port index are in:
//    header (param: index | mode << 6, value: the other's base port) | 200 own id | 204 member id
//    | 208 key (32) | 240 zero (16) | 256 key parameters (3) | 259 zero [| 260 the other's IPv6 address
//    | 276 its IPv6 port | 278 zero (2)]
//  terminate (11, 208 bytes) and data-port notice (12 kind 16, 212 bytes) are passed on as they came,
//  re-addressed to the other member's realm and group.

bool applyRendezvousKnob(RendezvousKnobs& knobs, const std::string& name, const std::string& value) {
    // Base 0 lets the value be decimal, hexadecimal or octal: "0x10" is 16 and "010" is 8.
    // Trailing characters, as in "5x", or a number out of range make it non-numeric. That is not
    // yet an error, since key_params takes text.
    long long number = 0;
    bool numeric = false;
    try {
        size_t used = 0;
        number = std::stoll(value, &used, 0);
        numeric = used == value.size();
    } catch (const std::exception&) {
        numeric = false;
    }
    // Accepts just 0 and 1; another number is refused rather than taken as true.
    const auto flag = [&](bool& target) {
        if (!numeric || (number != 0 && number != 1)) {
            return false;
        }
        target = number == 1;
        return true;
    };
    const auto byte = [&](uint8_t& target, long long high) {
        if (!numeric || number < 0 || number > high) {
            return false;
        }
        target = static_cast<uint8_t>(number);
        return true;
    };
    // Changes go to a copy that is stored only on success, so a bad value or an unknown name
    // leaves the caller's knobs as they were.
    RendezvousKnobs k = knobs;
    bool good = false;
    if (name == "refuse") {
        good = byte(k.refuse_reason, 255);
    } else if (name == "join_flags") {
        good = byte(k.join_flags, 255);
    } else if (name == "hint") {
        good = numeric && number >= 0 && number <= 0xFFFFFFFFLL;
        k.alive_hint = static_cast<uint32_t>(number);
    } else if (name == "hint_in_alive") {
        good = flag(k.alive_with_hint);
    } else if (name == "alive") {
        good = flag(k.answer_alive);
    } else if (name == "drop_own_id") {
        good = flag(k.drop_own_id);
    } else if (name == "list") {
        good = flag(k.answer_list);
    } else if (name == "list_error") {
        good = flag(k.list_error);
    } else if (name == "pack") {
        good = flag(k.pack_port_answer);
    } else if (name == "enter") {
        good = flag(k.answer_enter);
    } else if (name == "port_answer") {
        good = flag(k.answer_port);
    } else if (name == "auto_introduce") {
        good = flag(k.auto_introduce);
    } else if (name == "answer_join") {
        good = flag(k.answer_join);
    } else if (name == "start_mode") {
        good = byte(k.start_mode, 3);
    } else if (name == "start_index_skew") {
        good = byte(k.start_index_skew, 63);
    } else if (name == "base_port_shift") {
        // The shift may be negative, to report a port below the one seen.
        good = numeric && number >= -65535 && number <= 65535;
        k.base_port_shift = static_cast<int32_t>(number);
    } else if (name == "key_params") {
        if (value == "random") {
            k.fixed_key_params = false;
            good = true;
        } else if (value.size() == 6 &&
                   value.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
            // Two digits make one byte: "0a1bff" gives 0A, 1B, FF. With "random" sendStarts()
            // draws new bytes for each round of starts.
            for (size_t i = 0; i < 3; ++i) {
                k.key_params[i] = static_cast<uint8_t>(std::stoul(value.substr(2 * i, 2), nullptr, 16));
            }
            k.fixed_key_params = true;
            good = true;
        }
    } else if (name == "relay_terminate") {
        good = flag(k.relay_terminate);
    } else if (name == "echo_terminate") {
        good = flag(k.echo_terminate);
    } else if (name == "relay_data_port") {
        good = flag(k.relay_data_port);
    }
    if (good) {
        knobs = k;
    }
    return good;
}

// Searches across groups, because pairs and joins name members by id alone. Id 0 finds nobody, so
// callers can pass an unset id.
RendezvousProtocol::Member* RendezvousProtocol::findById(uint32_t id) {
    for (auto& [key, members] : m_groups) {
        for (auto& member : members) {
            if (member.id == id && id != 0) {
                return &member;
            }
        }
    }
    return nullptr;
}

void RendezvousProtocol::note(const std::string& line) {
    // Called with m_mutex held. An observer must not call methods that lock it, such as pairs() or
    // sent(), or it would block on itself.
    if (m_note_observer) {
        m_note_observer(line);
    }
}

void RendezvousProtocol::setNoteObserver(std::function<void(const std::string&)> observer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_note_observer = std::move(observer);
}

// Sends to the member's main connection and, if extra is given, to that join connection as well.
void RendezvousProtocol::sendTo(const RendezvousPeers& all, const Member& member,
                                const std::vector<uint8_t>& record, const Join* extra) {
    // Logged even if no active session matches, so the log tells what was addressed to a member
    // and not what reached it.
    m_sent.push_back({member.id, record});
    m_changed.notify_all();
    for (RendezvousPeer* session : all) {
        if (!session->isActive()) {
            continue;
        }
        const bool main = session->port() == member.peer_port && session->address() == member.peer_address;
        const bool join = extra != nullptr && extra->present && session->port() == extra->port &&
                          session->address() == extra->address;
        // One test for both cases, so a join made over the main connection gets the record once.
        if (main || join) {
            session->send(record);
        }
    }
}

// Replaces realm and group with the receiver's, since the two members may be in different groups.
// The member text and the ids stay those of the sender.
std::vector<uint8_t> RendezvousProtocol::readdressed(const std::vector<uint8_t>& record,
                                                     const Member& to) const {
    std::vector<uint8_t> out = record;
    put32(out, 4, to.realm);
    // Cleared first, or the tail of a longer group name would remain behind a shorter one.
    std::fill(out.begin() + 8, out.begin() + 136, 0);
    std::memcpy(out.data() + 8, to.group.data(), std::min<size_t>(to.group.size(), 127));
    return out;
}

// Finds the pair whichever way round the ids are given. side becomes 0 if the first id is the
// pair's a and 1 if it is b, and is left alone when nothing is found. The search starts with the
// newest pair.
RendezvousProtocol::PairState* RendezvousProtocol::findPair(uint32_t one, uint32_t other, int* side) {
    for (auto it = m_pairs.rbegin(); it != m_pairs.rend(); ++it) {
        if (it->info.a == one && it->info.b == other) {
            *side = 0;
            return &*it;
        }
        if (it->info.b == one && it->info.a == other) {
            *side = 1;
            return &*it;
        }
    }
    return nullptr;
}

void RendezvousProtocol::startPair(const RendezvousPeers& all, Member& a, Member& b) {
    PairState pair;
    pair.info.a = a.id;
    pair.info.b = b.id;
    m_pairs.push_back(pair);
    // Builds the record for one member about the other. For members 1 and 2, the first gets 1 at
    // offset 200 and 2 at 204, and the second gets them swapped.
    const auto introduction = [](const Member& to, const Member& about) {
        auto bytes = header(7, about.attribute_length, 0, to.realm, to.group, to.text);
        bytes.resize(352, 0);
        put32(bytes, 200, to.id);
        put32(bytes, 204, about.id);
        putAddress(bytes, 208, about.peer_address);
        std::memcpy(bytes.data() + 224, about.text.data(), std::min<size_t>(about.text.size(), 63));
        std::copy(about.attributes.begin(), about.attributes.end(), bytes.begin() + 288);
        return bytes;
    };
    sendTo(all, a, introduction(a, b));
    sendTo(all, b, introduction(b, a));
    note("intro " + std::to_string(a.id) + " " + std::to_string(b.id));
}

// Pairs members of the same group that have registered a port, have not been introduced to each
// other and are not in an active pair. It runs after a port registration, after a leave and when a
// pair ends.
void RendezvousProtocol::introduceWaiting(const RendezvousPeers& all) {
    if (!m_knobs.auto_introduce) {
        return;
    }
    // Connected and failed pairs do not keep a member busy. With 1, 2 and 3 registered, 1 and 2
    // are paired first; once they are connected, 1 is paired with 3, and 2 has to wait until that
    // pair ends.
    const auto busy = [this](uint32_t id) {
        return std::any_of(m_pairs.begin(), m_pairs.end(), [id](const PairState& p) {
            return p.info.state == RendezvousPair::kActive && (p.info.a == id || p.info.b == id);
        });
    };
    for (auto& [key, members] : m_groups) {
        for (size_t i = 0; i < members.size(); ++i) {
            for (size_t j = i + 1; j < members.size(); ++j) {
                Member& a = members[i];
                Member& b = members[j];
                int side = 0;
                // The pair list is consulted afresh for each combination, so a pair started a
                // moment ago in this loop already counts.
                if (!a.joined || !b.joined || a.peer_port == 0 || b.peer_port == 0 ||
                    findPair(a.id, b.id, &side) != nullptr || busy(a.id) || busy(b.id)) {
                    continue;
                }
                startPair(all, a, b);
            }
        }
    }
}

// Drops the member's pairs, not the member itself, which callers remove from its group.
void RendezvousProtocol::forgetMember(uint32_t id) {
    m_pairs.erase(std::remove_if(m_pairs.begin(), m_pairs.end(),
                                 [id](const PairState& p) { return p.info.a == id || p.info.b == id; }),
                  m_pairs.end());
}

void RendezvousProtocol::introduce(uint32_t member_a, uint32_t member_b) {
    RendezvousStandin* standin = nullptr;
    {
        // Only the pointer is read under the lock. The callback below takes m_mutex itself, so it
        // must be free again by then.
        std::lock_guard<std::mutex> lock(m_mutex);
        standin = m_standin;
    }
    if (standin == nullptr) {
        return;
    }
    standin->withPeers([this, member_a, member_b](const RendezvousPeers& all) {
        std::lock_guard<std::mutex> lock(m_mutex);
        Member* a = findById(member_a);
        Member* b = findById(member_b);
        if (a == nullptr || b == nullptr || member_a == member_b) {
            return;
        }
        // An earlier pair of the two is dropped, so its state and start count begin anew. Unlike
        // introduceWaiting(), this ignores auto_introduce, busy members and missing port
        // registrations.
        m_pairs.erase(std::remove_if(m_pairs.begin(), m_pairs.end(),
                                     [&](const PairState& p) {
                                         return (p.info.a == member_a && p.info.b == member_b) ||
                                                (p.info.a == member_b && p.info.b == member_a);
                                     }),
                      m_pairs.end());
        startPair(all, *a, *b);
    });
}

void RendezvousProtocol::onJoin(RendezvousPeer& peer, const std::vector<uint8_t>& record,
                                const RendezvousPeers& all) {
    const bool ipv6 = record[0] == 136;
    if (record.size() != (ipv6 ? 228u : 208u)) {
        return;
    }
    const uint32_t own = get32(record, 200);
    const uint32_t other = get32(record, 204);
    Member* member = findById(own);
    // The id alone is not enough: text, realm and group in the header must be those of the member
    // that holds it.
    if (member == nullptr || member->text != text(record, 136, 64) || member->realm != get32(record, 4) ||
        member->group != text(record, 8, 128)) {
        return;
    }
    int side = 0;
    PairState* pair = findPair(own, other, &side);
    // Joins count only between members that have been introduced.
    if (pair == nullptr) {
        return;
    }
    Join join;
    join.present = true;
    join.address = peer.address();
    join.port = peer.port();
    join.param = record[1];
    join.value = get16(record, 2);
    join.ipv6 = ipv6;
    if (ipv6) {
        std::copy(record.begin() + 208, record.begin() + 224, join.ipv6_address);
        join.ipv6_port = get16(record, 224);
    }
    // The low six bits are the port index and the rest are flags: param 0x83 is index 3 with a
    // mapped port.
    const auto index = static_cast<uint8_t>(join.param & 0x3F);
    PortRound& round = pair->ports[index];
    // The same join again on the same connection: the member still waits for its start (or it crossed the
    // start on the way). A join over the main connection with a mapped port may repeat for a new trial.
    if ((join.param & 0x80) == 0 && join.same(round.consumed[side]) && !round.last_start[side].empty()) {
        // The stored start is sent again instead of a new one, which would carry a key that the
        // partner does not have.
        sendTo(all, *member, round.last_start[side], &join);
        return;
    }
    // A newer join replaces one still waiting on this side. With answer_join off, joins are kept
    // but nothing is sent until a later join finds the knob on.
    round.latest[side] = join;
    if (m_knobs.answer_join && round.latest[1 - side].present) {
        sendStarts(all, *pair, index, round);
    }
}

void RendezvousProtocol::sendStarts(const RendezvousPeers& all, PairState& pair, uint8_t index,
                                    PortRound& round) {
    Member* members[2] = {findById(pair.info.a), findById(pair.info.b)};
    if (members[0] == nullptr || members[1] == nullptr) {
        return;
    }
    const RendezvousKnobs& k = m_knobs;
    // Drawn once, outside the loop, because both members must get the same key and parameters.
    const std::vector<uint8_t> key = randomBytes(32);
    std::vector<uint8_t> params = randomBytes(3);
    if (k.fixed_key_params) {
        params.assign(k.key_params.begin(), k.key_params.end());
    }
    for (int s = 0; s < 2; ++s) {
        const Member& to = *members[s];
        const Member& about = *members[1 - s];
        const Join& own_join = round.latest[s];
        const Join& other_join = round.latest[1 - s];
        // A mapped port comes from the join itself; otherwise the source port of the join
        // connection is used. A join with param 0x02 from port 50010 gives 50010, and one with
        // param 0x82 and value 40000 gives 40000. The shift is added afterwards, and the sum is
        // cut to 16 bits.
        const uint16_t seen = (other_join.param & 0x80) != 0 ? other_join.value : other_join.port;
        const auto base = static_cast<uint16_t>(static_cast<int32_t>(seen) + k.base_port_shift);
        // The index wraps within six bits and the mode takes the top two: index 62 with skew 3 and
        // mode 2 gives 1 | 0x80 = 0x81.
        const auto param =
            static_cast<uint8_t>(((index + k.start_index_skew) & 0x3F) | ((k.start_mode & 3) << 6));
        // The record type follows the receiver's own join, so the two members of a pair can get
        // different ones.
        auto start = header(own_join.ipv6 ? 137 : 9, param, base, to.realm, to.group, to.text);
        start.resize(own_join.ipv6 ? 280 : 260, 0);
        put32(start, 200, to.id);
        put32(start, 204, about.id);
        std::copy(key.begin(), key.end(), start.begin() + 208);
        std::copy(params.begin(), params.end(), start.begin() + 256);
        if (own_join.ipv6) {
            std::copy(other_join.ipv6_address, other_join.ipv6_address + 16, start.begin() + 260);
            put16(start, 276, other_join.ipv6_port);
        }
        // Kept for onJoin(), which repeats it if the member sends the same join again.
        round.last_start[s] = start;
        sendTo(all, to, start, &own_join);
        note("start " + std::to_string(to.id) + " " + std::to_string(about.id) + " " + std::to_string(index) +
             " " + std::to_string(base) + " " + std::to_string(k.start_mode & 3));
    }
    // Done after both starts are built, since each needs the other side's join. Clearing latest
    // means that another round takes new joins from both members.
    for (int s = 0; s < 2; ++s) {
        round.consumed[s] = round.latest[s];
        round.latest[s] = Join{};
    }
    // Counts rounds, not records: the two starts sent above add one.
    ++pair.info.starts;
}

void RendezvousProtocol::onTerminate(const std::vector<uint8_t>& record, const RendezvousPeers& all) {
    if (record.size() != 208) {
        return;
    }
    const uint32_t from = get32(record, 200);
    const uint32_t to = get32(record, 204);
    Member* sender = findById(from);
    if (sender == nullptr || sender->text != text(record, 136, 64)) {
        return;
    }
    const uint8_t param = record[1];
    // Noted before the pair is looked up, so a terminate without a pair shows up as well.
    note("terminate " + std::to_string(from) + " " + std::to_string(to) + " " + std::to_string(param));
    int side = 0;
    PairState* pair = findPair(from, to, &side);
    bool ended = false;
    if (pair != nullptr && pair->info.state == RendezvousPair::kActive) {
        // 255 reports success and must be tested first, because it also has the 0x80 bit that
        // marks a failure. The pair is connected when both sides have sent it; after the first it
        // stays active. Other values leave the state alone.
        if (param == 255) {
            (side == 0 ? pair->info.a_connected : pair->info.b_connected) = true;
            if (pair->info.a_connected && pair->info.b_connected) {
                pair->info.state = RendezvousPair::kConnected;
                note("connected " + std::to_string(pair->info.a) + " " + std::to_string(pair->info.b));
                ended = true;
            }
        } else if ((param & 0x80) != 0) {
            pair->info.state = RendezvousPair::kFailed;
            note("failed " + std::to_string(pair->info.a) + " " + std::to_string(pair->info.b));
            ended = true;
        }
    }
    Member* receiver = findById(to);
    // Passed on even if the pair is unknown or has already ended, as long as the receiver exists.
    if (m_knobs.relay_terminate && receiver != nullptr) {
        sendTo(all, *receiver, readdressed(record, *receiver));
    }
    if (m_knobs.echo_terminate) {
        sendTo(all, *sender, record);
    }
    // Left to the end, so that the terminate goes out before new introductions.
    if (ended) {
        introduceWaiting(all);
    }
}

void RendezvousProtocol::onDataPort(const std::vector<uint8_t>& record, const RendezvousPeers& all) {
    // The value is the number of bytes after offset 208: two 16-bit ports, so 4 in a record of 212
    // bytes.
    if (record.size() != 212 || get16(record, 2) != 4) {
        return;
    }
    const uint32_t from = get32(record, 200);
    const uint32_t to = get32(record, 204);
    Member* sender = findById(from);
    Member* receiver = findById(to);
    // Both members must exist, but they need not be a pair.
    if (sender == nullptr || receiver == nullptr || sender->text != text(record, 136, 64)) {
        return;
    }
    note("data_port " + std::to_string(from) + " " + std::to_string(to) + " " +
         std::to_string(get16(record, 208)) + " " + std::to_string(get16(record, 210)));
    if (m_knobs.relay_data_port) {
        sendTo(all, *receiver, readdressed(record, *receiver));
    }
}

// Covers what went through sendTo(): introductions, starts, and terminates and data-port notices
// passed on. Direct answers to a peer, such as those to enter or alive, are not in this log.
std::vector<RendezvousSent> RendezvousProtocol::sent(uint8_t type) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<RendezvousSent> out;
    for (const auto& message : m_sent) {
        if (!message.bytes.empty() && message.bytes[0] == type) {
            out.push_back(message);
        }
    }
    return out;
}

bool RendezvousProtocol::waitSent(uint8_t type, size_t n, std::chrono::milliseconds deadline) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    // m_changed also signals received records, so the count is taken anew at each wake-up. Like
    // waitCount(), it includes records sent before the call.
    return m_changed.wait_for(lock, deadline, [&] {
        return static_cast<size_t>(std::count_if(m_sent.begin(), m_sent.end(), [&](const auto& m) {
                   return !m.bytes.empty() && m.bytes[0] == type;
               })) >= n;
    });
}

// Pairs that have connected or failed stay in the list until a member leaves or is replaced, or
// introduce() pairs the two again.
std::vector<RendezvousPair> RendezvousProtocol::pairs() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<RendezvousPair> out;
    for (const auto& pair : m_pairs) {
        out.push_back(pair.info);
    }
    return out;
}

}  // namespace veltrano::standin
