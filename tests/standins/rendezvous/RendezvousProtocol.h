#pragma once
// The group side of the rendezvous server for the stand-in: members enter groups, register their port,
// stay alive, ask for the member list, leave, and send each other data through the server. Plug
// handler() into RendezvousConfig and attach() the running stand-in (relays go to other sessions).
//
// Knobs change the answers for tests (refusal reason, join flags, alive hint, silence, dropping the asking
// member from alive answers, the member-list error byte, two records in one datagram). Every record the
// clients sent is kept for inspection.
//
// Member connections: two joined members are introduced to each other (type 7), automatically when both are
// in one group and neither is busy with another introduction, or by introduce() across groups. For each port
// index the server waits for the join (8, or 136 with IPv6) of both members and answers each with a start
// (9, or 137 to a member that sent 136) carrying the other's base port as seen here, i.e. after any NAT,
// and one fresh set of 32 key bytes and 3 key-parameter bytes for both. Terminates (11) are relayed to the
// other member and echoed to the sender; data-port notices (notify kind 16) are relayed. Every record the
// server sent to a member is kept too.

#include "RendezvousStandin.h"

#include <array>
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

    // Member connections.
    bool auto_introduce = true;     // introduce joined members of one group to each other, a pair at a time
    bool answer_join = true;        // false: joins are kept but no start goes out
    uint8_t start_mode = 0;         // top two bits of the start's parameter (3 is invalid)
    uint8_t start_index_skew = 0;   // added to the port index in starts (a start for a foreign index)
    int32_t base_port_shift = 0;    // added to the base port in starts (tries then miss)
    bool fixed_key_params = false;  // starts carry key_params instead of random bytes
    std::array<uint8_t, 3> key_params{};
    bool relay_terminate = true;  // a terminate goes on to the other member
    bool echo_terminate = true;   // and back to its sender
    bool relay_data_port = true;  // notify kind 16 goes on to the other member
};

/** Sets the knob `name` (the programs' command words: "refuse", "start_mode", "key_params" ...) from its
 *  text value. Returns false, knobs unchanged, for an unknown name or a bad value. */
bool applyRendezvousKnob(RendezvousKnobs& knobs, const std::string& name, const std::string& value);

/** One record the server sent to a member. */
struct RendezvousSent {
    uint32_t member_id;  // the member it is addressed to
    std::vector<uint8_t> bytes;
};

/** What the server knows of one introduced pair; `a` is the member introduced first. */
struct RendezvousPair {
    enum State { kActive, kConnected, kFailed };
    uint32_t a = 0;
    uint32_t b = 0;
    State state = kActive;
    bool a_connected = false;  // sent a terminate 255
    bool b_connected = false;
    unsigned starts = 0;  // start rounds (both members answered) so far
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

    /** Introduces two members to each other, whatever their groups; an earlier pair of the two is
     *  forgotten. Needs attach(). Any thread; no wait. */
    void introduce(uint32_t member_a, uint32_t member_b);
    /** Records of one type the server sent, in order. Any thread. */
    std::vector<RendezvousSent> sent(uint8_t type) const;
    /** Waits until at least `n` records of `type` went out. */
    bool waitSent(uint8_t type, size_t n,
                  std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;
    /** Every pair introduced so far, in order. */
    std::vector<RendezvousPair> pairs() const;
    /** Called with one line per step of a member connection ("intro A B", "start TO OTHER INDEX BASE MODE",
     *  "terminate FROM TO PARAM", "data_port FROM TO PORT INDEX", "connected A B", "failed A B"); on the
     *  stand-in's thread, under the protocol's lock (the observer must not call back). */
    void setNoteObserver(std::function<void(const std::string&)> observer);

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
        uint32_t realm = 0;
        std::string group{};
        uint32_t session = 0;  // of the enter that made it
        uint8_t attribute_length = 0;
        std::vector<uint8_t> attributes = std::vector<uint8_t>(64, 0);
        bool joined = false;  // its port registration was answered
    };
    using GroupKey = std::pair<uint32_t, std::string>;

    /** A join as the server saw it. */
    struct Join {
        bool present = false;
        std::string address;  // the session it came on
        uint16_t port = 0;
        uint8_t param = 0;
        uint16_t value = 0;
        bool ipv6 = false;  // type 136
        uint8_t ipv6_address[16] = {};
        uint16_t ipv6_port = 0;
        bool same(const Join& other) const {
            return present && other.present && address == other.address && port == other.port &&
                   param == other.param && value == other.value;
        }
    };
    /** One port index of a pair: the joins waiting for their partner and the last start of each side. */
    struct PortRound {
        Join latest[2];
        Join consumed[2];
        std::vector<uint8_t> last_start[2];
    };
    struct PairState {
        RendezvousPair info;
        std::map<uint8_t, PortRound> ports;
    };

    void onRecord(RendezvousPeer& peer, const std::vector<uint8_t>& record, const RendezvousPeers& all);
    Member* findMember(const GroupKey& key, const std::string& text);
    Member* findById(uint32_t id);
    void relay(const RendezvousPeers& all, const GroupKey& key, uint32_t skip_id, uint32_t target,
               std::vector<uint8_t> record);
    /** Sends to the session the member entered on, and to `extra` when that is another active session. */
    void sendTo(const RendezvousPeers& all, const Member& member, const std::vector<uint8_t>& record,
                const Join* extra = nullptr);
    /** Another member's record re-addressed to `to`: its realm and group, the sender's text stays. */
    std::vector<uint8_t> readdressed(const std::vector<uint8_t>& record, const Member& to) const;
    PairState* findPair(uint32_t one, uint32_t other, int* side);
    void startPair(const RendezvousPeers& all, Member& a, Member& b);
    void introduceWaiting(const RendezvousPeers& all);
    void forgetMember(uint32_t id);
    void onJoin(RendezvousPeer& peer, const std::vector<uint8_t>& record, const RendezvousPeers& all);
    void sendStarts(const RendezvousPeers& all, PairState& pair, uint8_t index, PortRound& round);
    void onTerminate(const std::vector<uint8_t>& record, const RendezvousPeers& all);
    void onDataPort(const std::vector<uint8_t>& record, const RendezvousPeers& all);
    void note(const std::string& line);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    RendezvousStandin* m_standin = nullptr;
    RendezvousKnobs m_knobs;
    std::vector<RendezvousMessage> m_received;
    std::map<GroupKey, std::vector<Member>> m_groups;
    uint32_t m_next_id = 0x1001;
    std::vector<RendezvousSent> m_sent;
    std::vector<PairState> m_pairs;
    std::function<void(const std::string&)> m_note_observer;
};

}  // namespace veltrano::standin
