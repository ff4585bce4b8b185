#pragma once
// The group side of the rendezvous server for the stand-in: members enter groups, register their port,
// stay alive, ask for the member list, leave, and send each other data through the server. Plug
// handler() into RendezvousConfig and attach() the running stand-in (relays go to other sessions).
//
// Knobs change the answers for tests (refusal reason, join flags, alive hint, silence, dropping the asking
// member from alive answers, the member-list error byte, two records in one datagram). Every record the
// clients sent is kept for inspection.

#include "RendezvousStandin.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace veltrano::standin {

struct RendezvousKnobs {
    uint8_t refuse_reason = 0;   // non-zero: enter answers carry member id 0 and this reason
    bool wrong_session = false;  // enter answers carry another session id
    bool answer_enter = true;
    uint8_t join_flags = 0;        // parameter of enter answers
    uint32_t alive_hint = 0;       // in enter answers, and after the ids of alive answers with hint
    bool alive_with_hint = false;  // alive answers carry the hint (extra byte 1)
    bool alive_short = false;      // alive answers lose their last 4 bytes (malformed)
    bool answer_alive = true;
    bool drop_own_id = false;  // alive answers leave out the asking member
    bool answer_port = true;
    bool answer_list = true;
    bool list_error = false;
    bool pack_port_answer = false;  // the port answer and a group-data notify share one datagram
};

/** One record a client sent. */
struct RendezvousMessage {
    uint16_t peer_port;
    std::vector<uint8_t> bytes;
    std::chrono::steady_clock::time_point when;
};

class RendezvousProtocol {
public:
    RendezvousProtocol() = default;
    RendezvousProtocol(const RendezvousProtocol&) = delete;
    RendezvousProtocol& operator=(const RendezvousProtocol&) = delete;

    /** The handler for RendezvousConfig; it refers to this object, which must outlive the stand-in. */
    RendezvousHandler handler();
    /** The stand-in that sends injected records. */
    void attach(RendezvousStandin* standin);

    void setKnobs(const RendezvousKnobs& knobs);
    RendezvousKnobs knobs() const;

    /** Records of one type the clients sent, in order. Any thread. */
    std::vector<RendezvousMessage> received(uint8_t type) const;
    size_t count(uint8_t type) const;
    /** Waits until at least `n` records of `type` came. */
    bool waitCount(uint8_t type, size_t n,
                   std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;

    /** The member id the server gave to `text` in `group`, 0 when none. */
    uint32_t memberId(uint32_t realm, const std::string& group, const std::string& text) const;
    /** The client port of a member, 0 when unknown. */
    uint16_t memberPort(uint32_t member_id) const;
    /** Adds a member that has no client (for member lists and alive answers). */
    uint32_t addPhantom(uint32_t realm, const std::string& group, const std::string& text);
    /** Sends a record to every session (in-process tests have one client: the member's). */
    void sendToMember(uint32_t member_id, const std::vector<uint8_t>& record);

    /** A 200-byte header. */
    static std::vector<uint8_t> header(uint8_t type, uint8_t param, uint16_t value, uint32_t realm,
                                       const std::string& group, const std::string& text);
    static void put32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value);
    static uint32_t get32(const std::vector<uint8_t>& bytes, size_t offset);
    static std::string text(const std::vector<uint8_t>& bytes, size_t offset, size_t field);

private:
    struct Member {
        uint32_t id;
        std::string text;
        uint16_t peer_port;
        std::string peer_address;
    };
    using GroupKey = std::pair<uint32_t, std::string>;

    void onRecord(RendezvousPeer& peer, const std::vector<uint8_t>& record, const RendezvousPeers& all);
    Member* findMember(const GroupKey& key, const std::string& text);
    void relay(const RendezvousPeers& all, const GroupKey& key, uint32_t skip_id, uint32_t target,
               std::vector<uint8_t> record);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    RendezvousStandin* m_standin = nullptr;
    RendezvousKnobs m_knobs;
    std::vector<RendezvousMessage> m_received;
    std::map<GroupKey, std::vector<Member>> m_groups;
    uint32_t m_next_id = 0x1001;
};

}  // namespace veltrano::standin
