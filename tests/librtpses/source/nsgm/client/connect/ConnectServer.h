#pragma once
// The member-connection side of the rendezvous server for the manager's loopback tests, layered on the
// stand-in's group protocol: it introduces two members to each other, pairs their joins per port and
// answers both with a start (the other side's observed base port, one key for the port), relays
// terminates and data-port notices to the partner and echoes terminates to their sender. The group
// protocol behind it answers everything else; its own member-connection side stays out of the way, so
// that each test decides who is introduced when. Alive answers list the asker and its partners.

#include <RendezvousProtocol.h>
#include <RendezvousStandin.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace nsgm_connect_test {

struct MemberName {
    uint32_t realm;
    std::string group;
    std::string text;
    bool operator<(const MemberName& o) const {
        return std::tie(realm, group, text) < std::tie(o.realm, o.group, o.text);
    }
};

struct ConnectKnobs {
    bool answer_joins = true;                     // false: joins get no start (the start wait runs out)
    bool relay_terminates = true;                 // to the partner
    bool echo_terminates = true;                  // back to the sender
    uint8_t mode = 0;                             // mode of the starts (top two bits of the parameter)
    int32_t base_port_shift = 0;                  // added to the observed port in starts (tries then miss)
    std::optional<uint8_t> start_index_override;  // a start for another port index
    bool list_partners = true;                    // alive answers list the asker's partners
};

/** One start the server sent. */
struct SentStart {
    uint32_t to_id;
    uint8_t param;
    uint16_t base_port;
    std::vector<uint8_t> bytes;
};

class ConnectServer {
public:
    ConnectServer(veltrano::standin::RendezvousProtocol& protocol, std::string member_address);

    /** The handler for the stand-in: these messages here, the rest to the group protocol. */
    veltrano::standin::RendezvousHandler handler();
    void attach(veltrano::standin::RendezvousStandin* standin);

    void setKnobs(const ConnectKnobs& knobs);
    ConnectKnobs knobs() const;

    /** The member id the group protocol gave, 0 when none. */
    uint32_t idOf(const MemberName& name) const;
    /** Sends each of the two an introduction of the other (both must have joined). */
    void introduce(const MemberName& a, const MemberName& b);
    /** Introduces a member without client: `fake_id` at `address` (16-byte wire form made here) to `to`. */
    void introduceFake(const MemberName& to, uint32_t fake_id, const std::string& fake_text,
                       const std::string& fake_address);
    /** A start to `to` from a member that has no client (the fake), with this key and base port. */
    void sendStart(const MemberName& to, uint32_t other_id, uint8_t param, uint16_t base_port,
                   const std::array<uint8_t, 32>& key, const std::array<uint8_t, 3>& key_params);
    /** A record to `to` as if relayed from `from_id` with `from_text` at 136. */
    void sendRelayed(const MemberName& to, uint8_t type, uint8_t param, uint16_t value, uint32_t from_id,
                     const std::string& from_text, const std::vector<uint8_t>& body_after_204);

    std::vector<SentStart> starts() const;
    /** Records of one type the clients sent, in order (every type). */
    std::vector<veltrano::standin::RendezvousMessage> received(uint8_t type) const;
    bool waitCount(uint8_t type, size_t n,
                   std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;
    /** The key the server handed out for a pair's port (zeros when none yet). */
    std::array<uint8_t, 32> keyOf(uint32_t id_a, uint32_t id_b, uint32_t port_index) const;

    static std::vector<uint8_t> wireAddress(const std::string& text);

private:
    struct Pending {
        uint16_t observed_port;
        std::vector<uint8_t> join;  // the record, for the IPv6 fields of a 136
    };
    struct Identity {
        MemberName name;
        uint32_t id;
    };
    void onRecord(veltrano::standin::RendezvousPeer& peer, const std::vector<uint8_t>& record,
                  const veltrano::standin::RendezvousPeers& all);
    std::optional<MemberName> nameOfId(uint32_t id) const;
    std::vector<uint8_t> headerFor(const MemberName& to, uint8_t type, uint8_t param, uint16_t value,
                                   const std::string& text) const;
    void sendAll(const std::vector<uint8_t>& record);

    veltrano::standin::RendezvousProtocol& m_protocol;
    veltrano::standin::RendezvousHandler m_group_handler;
    std::string m_member_address;
    mutable std::mutex m_mutex;
    veltrano::standin::RendezvousStandin* m_standin = nullptr;
    ConnectKnobs m_knobs;
    std::map<uint32_t, MemberName> m_names;                               // id -> name, for clients known
    std::map<uint32_t, std::vector<uint32_t>> m_partners;                 // id -> introduced ids
    std::map<std::tuple<uint32_t, uint32_t, uint32_t>, Pending> m_joins;  // (from, to, index)
    std::map<std::tuple<uint32_t, uint32_t, uint32_t>, std::array<uint8_t, 32>> m_keys;
    std::vector<SentStart> m_starts;
    std::vector<veltrano::standin::RendezvousMessage> m_received;
    mutable std::condition_variable m_changed;
    uint32_t m_key_counter = 1;
};

}  // namespace nsgm_connect_test
