#pragma once
// Fixture of the member-connection tests: the manager fixture (socket layer, manager on the manual clock,
// the process's loopback address, the stand-in) with the connect server in front of the group protocol,
// a look at the manager's member records, and a fake member: a plain UDP socket of the test that seals and
// opens tries like a member would.

#include "ConnectServer.h"
#include "NsgmManagerFixture.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nsgm_connect_test {

using nsgm_manager_test::Recorder;

/** What the manager thread holds for one handle (copied on it). */
struct HandleView {
    uint32_t state = 0;
    uint32_t member_id = 0;
    uint32_t trial_member = NSGM_NO_TRIAL;
    uint32_t trial_state = 0;  // state of the trial's member, 0 without trial
    uint32_t port_index = 0;
    int32_t budget = 0;
    uint16_t base_port = 0;
    uint32_t member_states[NSGM_MEMBER_COUNT] = {};
    uint16_t learned_port0 = 0;   // of the trial's member's current port
    uint16_t local_port0 = 0;     // of member record 0, port 0
    uint32_t live_deadline0 = 0;  // of member record 0
};

HandleView viewOf(uint32_t handle);

/** One opened member datagram. */
struct Opened {
    std::vector<uint8_t> plain;
    uint16_t from_port = 0;
    size_t sealed_length = 0;
};

class FakeMember {
public:
    /** A socket on `address`; what it sends goes to `manager` (the manager's own address). */
    explicit FakeMember(const netc_addr& address,
                        const netc_addr& manager = nsgm_manager_test::processLoopback());
    ~FakeMember();
    FakeMember(const FakeMember&) = delete;
    FakeMember& operator=(const FakeMember&) = delete;

    uint16_t port() const { return m_port; }
    /** The next datagram that opens with `key` (others are skipped) within the deadline. */
    std::optional<Opened> receive(const uint8_t* key, std::chrono::milliseconds deadline) const;
    /** The next opened datagram that is a try (type 10 or 138). */
    std::optional<Opened> receiveTry(const uint8_t* key, std::chrono::milliseconds deadline) const;
    /** Whether a datagram is queued right now. */
    bool hasQueued() const;
    void drain() const;
    /** Seals `plain` with the 16-byte key and sends it to `port` on the manager's address. */
    void send(uint16_t port, const std::vector<uint8_t>& plain, const uint8_t* key) const;

private:
    int m_fd = -1;
    uint16_t m_port = 0;
    netc_addr m_address{};
    netc_addr m_manager{};
};

class ConnectFixture : public nsgm_manager_test::ManagerFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    static MemberName nameA() { return {7, "room", "alice"}; }
    static MemberName nameB() { return {7, "room", "bob"}; }
    nsgm_group_param paramFor(const MemberName& name, uint32_t port_count = 1) const;
    /** Creates and joins the handle of `name`. */
    uint32_t joinAs(const MemberName& name, uint32_t port_count = 1);
    /** Waits until `pred(view)` holds for the handle. */
    bool waitView(uint32_t handle, const std::function<bool(const HandleView&)>& pred,
                  std::chrono::milliseconds deadline = nsgm_manager_test::kDeadline);
    size_t eventCount(uint32_t handle, uint32_t event) const;
    bool waitEvent(uint32_t handle, uint32_t event, size_t n = 1);
    /** A try as a member would send it to the handle of `to`. */
    std::vector<uint8_t> tryRecord(const MemberName& to, uint32_t from_id, const std::string& from_text,
                                   uint8_t param, uint16_t value) const;
    /** Records of `type` the clients sent to the stand-in. */
    std::vector<veltrano::standin::RendezvousMessage> sent(uint8_t type) const;

    std::unique_ptr<ConnectServer> m_server;
    bool m_ipv6 = false;  // set before SetUp: the manager and the stand-in on ::1
};

}  // namespace nsgm_connect_test
