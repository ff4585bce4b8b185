// Two handles of one process reach each other through the connect server on loopback: introduction, join
// connections, starts, tries, the terminate handshake, export, and giving up after the retry budget.
#include "ConnectFixture.h"

#include <InternalLogWatch.h>
#include <PrivateNetwork.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace nsgm_connect_test {
namespace {

// The managers take their ports from 15004 on, where the engines of other test programs take theirs.
[[maybe_unused]] const bool kPrivateNetwork = veltrano_test::usePrivateNetwork();

using nsgm_manager_test::processLoopback;
using veltrano::standin::RendezvousProtocol;

class ConnectTest : public ConnectFixture {
protected:
    struct Pair {
        uint32_t a;
        uint32_t b;
        uint32_t id_a;
        uint32_t id_b;
    };
    Pair joinPair(uint32_t port_count = 1) {
        Pair p{};
        p.a = joinAs(nameA(), port_count);
        p.b = joinAs(nameB(), port_count);
        p.id_a = m_server->idOf(nameA());
        p.id_b = m_server->idOf(nameB());
        return p;
    }
    static bool sameAddr(const netc_addr& x, const netc_addr& y) {
        return x.family == y.family && std::memcmp(x.addr, y.addr, 16) == 0;
    }
    /** Introduces the two; true once each holds the other as a member: the introduction crosses
     *  real sockets, and a clock driven on before it arrives runs out the time its trial is judged by. */
    bool introduceAndWait(uint32_t a, uint32_t b) {
        m_server->introduce(nameA(), nameB());
        auto introduced = [](const HandleView& v) { return v.member_states[0] != NSGM_MEMBER_FREE; };
        return waitView(a, introduced) && waitView(b, introduced);
    }
    /** Advances the manual clock in steps while the trials punch or wait on the server; never while a
     *  trial waits for its start (that wait is real DTLS handshake time). While a side waits for the
     *  server's echo of its terminate, the clock holds a while too: the echo crosses real sockets, and a
     *  clock run ahead of it would time the trial out before the answer could arrive. */
    bool driveUntil(const std::vector<uint32_t>& handles, const std::function<bool()>& done, uint32_t step_ms,
                    uint32_t limit_ms) {
        for (uint32_t elapsed = 0; elapsed <= limit_ms; elapsed += step_ms) {
            if (done()) {
                return true;
            }
            for (uint32_t handle : handles) {
                if (!waitView(handle,
                              [](const HandleView& v) { return v.trial_state != NSGM_MEMBER_WAIT_START; })) {
                    ADD_FAILURE() << "handle " << handle << " still waits for its start";
                    return false;
                }
                // Not a failure when it stays: the terminate repeats as the clock moves on.
                waitView(
                    handle,
                    [](const HandleView& v) {
                        return v.trial_state != NSGM_MEMBER_RETRYING && v.trial_state != NSGM_MEMBER_FAILED;
                    },
                    std::chrono::milliseconds(2000));
            }
            advance(step_ms);
        }
        return done();
    }
};

TEST_F(ConnectTest, TwoHandlesConnectAndExportTheirPorts) {
    const Pair p = joinPair();
    ASSERT_LT(p.id_a, p.id_b);
    m_server->introduce(nameA(), nameB());
    ASSERT_TRUE(waitEvent(p.a, NSGM_EVCD_MEMBER_CONNECTED));
    ASSERT_TRUE(waitEvent(p.b, NSGM_EVCD_MEMBER_CONNECTED));
    EXPECT_EQ(Recorder::instance().events(p.a, NSGM_EVCD_MEMBER_CONNECTED)[0].sender, p.id_b);
    EXPECT_EQ(Recorder::instance().events(p.a, NSGM_EVCD_MEMBER_CONNECTED)[0].sender_text, "bob");
    EXPECT_EQ(Recorder::instance().events(p.b, NSGM_EVCD_MEMBER_CONNECTED)[0].sender, p.id_a);

    // One join per side, each on its own join connection: the observed port is the join's own value.
    const auto joins = sent(8);
    ASSERT_EQ(joins.size(), 2u);
    for (const auto& join : joins) {
        ASSERT_EQ(join.bytes.size(), 208u);
        EXPECT_EQ(join.bytes[1], 0);
        EXPECT_EQ(RendezvousProtocol::get32(join.bytes, 0) & 0xFFFFu, join.peer_port);
        const uint32_t own = RendezvousProtocol::get32(join.bytes, 200);
        const uint32_t member = RendezvousProtocol::get32(join.bytes, 204);
        EXPECT_TRUE((own == p.id_a && member == p.id_b) || (own == p.id_b && member == p.id_a));
        EXPECT_NE(join.peer_port, nsgm_test_main_port());
    }
    // Each side tells the server it is connected.
    ASSERT_TRUE(m_server->waitCount(11, 2));
    size_t connected_terminates = 0;
    for (const auto& t : sent(11)) {
        EXPECT_EQ(t.bytes.size(), 208u);
        connected_terminates += t.bytes[1] == 255 ? 1 : 0;
    }
    EXPECT_GE(connected_terminates, 2u);

    nsgm_export_info ea{};
    nsgm_export_info eb{};
    ASSERT_EQ(nsgm_Export(p.a, p.id_b, &ea), 0u);
    ASSERT_EQ(nsgm_Export(p.b, p.id_a, &eb), 0u);
    const auto key = m_server->keyOf(p.id_a, p.id_b, 0);
    const auto start = m_server->starts().at(0);
    for (const nsgm_export_info* e : {&ea, &eb}) {
        EXPECT_EQ(e->port_count, 1u);
        EXPECT_LT(e->ports[0].socket_slot, NETC_SLOT_COUNT);
        EXPECT_EQ(std::memcmp(e->ports[0].media_key, key.data() + 16, 16), 0);
        EXPECT_EQ(std::memcmp(e->ports[0].key_params, start.bytes.data() + 256, 3), 0);
        for (uint32_t i = 1; i < NSGM_MAX_PORTS; ++i) {
            EXPECT_EQ(e->ports[i].socket_slot, 0xFFFFFFFFu) << i;
        }
        EXPECT_TRUE(sameAddr(e->member_addr, processLoopback()));
        EXPECT_TRUE(sameAddr(e->local_addr, processLoopback()));
    }
    EXPECT_EQ(ea.member_id, p.id_b);
    EXPECT_EQ(eb.member_id, p.id_a);
    EXPECT_EQ(ea.ports[0].member_port, eb.ports[0].local_port);
    EXPECT_EQ(eb.ports[0].member_port, ea.ports[0].local_port);
    EXPECT_NE(ea.ports[0].socket_slot, eb.ports[0].socket_slot);

    // Exported once: the sockets are the caller's now.
    nsgm_export_info again{};
    EXPECT_EQ(nsgm_Export(p.a, p.id_b, &again), NSGM_ERR_FAILED);
    EXPECT_EQ(nsgm_CloseHandle(p.a), 0u);
    EXPECT_EQ(nsgm_CloseHandle(p.b), 0u);
    netc_sock_stats stats{};
    EXPECT_EQ(netc_getSockStats(ea.ports[0].socket_slot, &stats), 0u);
    EXPECT_EQ(netc_getSockStats(eb.ports[0].socket_slot, &stats), 0u);
    netc_endpoint to{};
    to.addr = processLoopback();
    to.port = ea.ports[0].member_port;
    const char payload[] = "media";
    EXPECT_EQ(netc_sendUdp(ea.ports[0].socket_slot, payload, sizeof payload, &to, 0), sizeof payload);
    EXPECT_EQ(netc_deleteSock(ea.ports[0].socket_slot), 0u);
    EXPECT_EQ(netc_deleteSock(eb.ports[0].socket_slot), 0u);
}

TEST_F(ConnectTest, ExportRefusesWhatIsNotConnected) {
    const Pair p = joinPair();
    nsgm_export_info e{};
    EXPECT_EQ(nsgm_Export(p.a, 0, &e), NSGM_ERR_BAD_ARGUMENT);
    EXPECT_EQ(nsgm_Export(p.a, p.id_b, nullptr), NSGM_ERR_BAD_ARGUMENT);
    EXPECT_EQ(nsgm_Export(p.a, p.id_b, &e), NSGM_ERR_FAILED);  // not introduced
    EXPECT_EQ(nsgm_Export(13, p.id_b, &e), NSGM_ERR_BAD_ARGUMENT);
    ASSERT_EQ(nsgm_Bye(p.b), 0u);
    EXPECT_EQ(nsgm_Export(p.b, p.id_a, &e), NSGM_ERR_WRONG_STATE);
}

TEST_F(ConnectTest, DataGoesToAnIntroducedMemberOnly) {
    const Pair p = joinPair();
    const char text[] = "hello";
    nsgm_notify_data n{};
    n.target_member_id = p.id_b;
    n.length = sizeof text;
    n.data = text;
    EXPECT_EQ(nsgm_Notify(p.a, &n), NSGM_ERR_BAD_ARGUMENT);  // no member record yet
    m_server->introduce(nameA(), nameB());
    ASSERT_TRUE(waitEvent(p.a, NSGM_EVCD_MEMBER_CONNECTED));
    ASSERT_EQ(nsgm_Notify(p.a, &n), 0u);
    ASSERT_TRUE(waitEvent(p.b, NSGM_EVCD_DATA));
    const auto received = Recorder::instance().events(p.b, NSGM_EVCD_DATA).at(0);
    EXPECT_EQ(received.sender, p.id_a);
    EXPECT_EQ(std::string(received.data.begin(), received.data.end() - 1), "hello");
    EXPECT_EQ(eventCount(p.a, NSGM_EVCD_DATA), 0u);
}

TEST_F(ConnectTest, TwoPortsConnectOneAfterTheOther) {
    const Pair p = joinPair(2);
    m_server->introduce(nameA(), nameB());
    ASSERT_TRUE(waitEvent(p.a, NSGM_EVCD_MEMBER_CONNECTED));
    ASSERT_TRUE(waitEvent(p.b, NSGM_EVCD_MEMBER_CONNECTED));
    EXPECT_EQ(eventCount(p.a, NSGM_EVCD_MEMBER_CONNECTED), 1u);

    // Port 1 had its own join connection and start, after port 0's.
    const auto joins = sent(8);
    ASSERT_EQ(joins.size(), 4u);
    EXPECT_EQ(joins[0].bytes[1], 0);
    EXPECT_EQ(joins[1].bytes[1], 0);
    EXPECT_EQ(joins[2].bytes[1], 1);
    EXPECT_EQ(joins[3].bytes[1], 1);
    EXPECT_NE(joins[0].peer_port, joins[2].peer_port);

    nsgm_export_info ea{};
    nsgm_export_info eb{};
    ASSERT_EQ(nsgm_Export(p.a, p.id_b, &ea), 0u);
    ASSERT_EQ(nsgm_Export(p.b, p.id_a, &eb), 0u);
    EXPECT_EQ(ea.port_count, 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        const auto key = m_server->keyOf(p.id_a, p.id_b, i);
        EXPECT_LT(ea.ports[i].socket_slot, NETC_SLOT_COUNT);
        EXPECT_EQ(ea.ports[i].member_port, eb.ports[i].local_port);
        EXPECT_EQ(std::memcmp(ea.ports[i].media_key, key.data() + 16, 16), 0);
        EXPECT_EQ(std::memcmp(eb.ports[i].media_key, key.data() + 16, 16), 0);
    }
    EXPECT_NE(std::memcmp(ea.ports[0].media_key, ea.ports[1].media_key, 16), 0);
    EXPECT_EQ(ea.ports[2].socket_slot, 0xFFFFFFFFu);
    for (const nsgm_export_info* e : {&ea, &eb}) {
        for (uint32_t i = 0; i < 2; ++i) {
            EXPECT_EQ(netc_deleteSock(e->ports[i].socket_slot), 0u);
        }
    }
}

TEST_F(ConnectTest, ClosingAConnectedHandleClosesItsMemberSockets) {
    const Pair p = joinPair();
    m_server->introduce(nameA(), nameB());
    ASSERT_TRUE(waitEvent(p.a, NSGM_EVCD_MEMBER_CONNECTED));
    ASSERT_TRUE(waitEvent(p.b, NSGM_EVCD_MEMBER_CONNECTED));
    const HandleView before = viewOf(p.a);
    EXPECT_EQ(before.member_states[0], NSGM_MEMBER_CONNECTED);
    EXPECT_EQ(nsgm_CloseHandle(p.a), 0u);
    EXPECT_EQ(nsgm_CloseHandle(p.b), 0u);
    // Every member socket was the manager's: nothing of it stays open (the main socket remains).
    uint32_t open = 0;
    for (uint32_t slot = 0; slot < NETC_SLOT_COUNT; ++slot) {
        netc_sock_stats stats{};
        open += netc_getSockStats(slot, &stats) == 0 ? 1u : 0u;
    }
    EXPECT_EQ(open, 1u);
}

TEST_F(ConnectTest, RetryBudgetOfTwoGivesThreeTrialsThenBothSidesFailOnce) {
    ConnectKnobs k;
    k.base_port_shift = 1000;  // every predicted try misses
    m_server->setKnobs(k);
    const Pair p = joinPair();
    ASSERT_TRUE(introduceAndWait(p.a, p.b));
    const bool failed = driveUntil(
        {p.a, p.b},
        [&] {
            return eventCount(p.a, NSGM_EVCD_MEMBER_FAILED) >= 1 &&
                   eventCount(p.b, NSGM_EVCD_MEMBER_FAILED) >= 1;
        },
        250, 60000);
    ASSERT_TRUE(failed);
    advance(1000);
    flush(p.a);
    EXPECT_EQ(eventCount(p.a, NSGM_EVCD_MEMBER_FAILED), 1u);
    EXPECT_EQ(eventCount(p.b, NSGM_EVCD_MEMBER_FAILED), 1u);
    EXPECT_EQ(eventCount(p.a, NSGM_EVCD_MEMBER_CONNECTED), 0u);
    EXPECT_EQ(sent(8).size(), 6u);  // three trials on each side
    // Each side's last terminate crosses the network to the stand-in on its own thread, in real time:
    // the events above can come before the stand-in has read it.
    size_t failed_terminates = 0;
    size_t retry_terminates = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        failed_terminates = 0;
        retry_terminates = 0;
        for (const auto& t : sent(11)) {
            failed_terminates += t.bytes[1] == 0x80 ? 1 : 0;
            retry_terminates += t.bytes[1] == 0x00 ? 1 : 0;
        }
        if (failed_terminates >= 2 && retry_terminates >= 4) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < until);
    EXPECT_GE(failed_terminates, 2u);
    EXPECT_GE(retry_terminates, 4u);
    // Both handles stay joined and hold no member sockets.
    EXPECT_EQ(viewOf(p.a).state, NSGM_STATE_JOINED);
    EXPECT_EQ(viewOf(p.b).state, NSGM_STATE_JOINED);
    EXPECT_EQ(viewOf(p.a).member_states[0], NSGM_MEMBER_FREE);
    // A member report per failure: own failure confirmed (reason 0) with no retry left.
    bool own_failure = false;
    for (const auto& u : Recorder::instance().usage()) {
        if (u.code == 1 && (u.value & 0xFu) == 0) {
            own_failure = true;
        }
    }
    EXPECT_TRUE(own_failure);
}

TEST_F(ConnectTest, ModeTwoAllowsNoRetry) {
    ConnectKnobs k;
    k.base_port_shift = 1000;
    k.mode = 2;
    m_server->setKnobs(k);
    const Pair p = joinPair();
    ASSERT_TRUE(introduceAndWait(p.a, p.b));
    ASSERT_TRUE(driveUntil(
        {p.a, p.b},
        [&] {
            return eventCount(p.a, NSGM_EVCD_MEMBER_FAILED) >= 1 &&
                   eventCount(p.b, NSGM_EVCD_MEMBER_FAILED) >= 1;
        },
        250, 30000));
    EXPECT_EQ(sent(8).size(), 2u);  // one trial each
}

TEST_F(ConnectTest, ModeOneGivesASecondChanceAfterTheBudget) {
    ConnectKnobs k;
    k.base_port_shift = 1000;
    k.mode = 1;
    m_server->setKnobs(k);
    const Pair p = joinPair();
    ASSERT_TRUE(introduceAndWait(p.a, p.b));
    ASSERT_TRUE(driveUntil(
        {p.a, p.b},
        [&] {
            return eventCount(p.a, NSGM_EVCD_MEMBER_FAILED) >= 1 &&
                   eventCount(p.b, NSGM_EVCD_MEMBER_FAILED) >= 1;
        },
        250, 90000));
    EXPECT_EQ(sent(8).size(), 8u);  // the budget's three trials and the second chance, on each side
}

class Ipv6ConnectTest : public ConnectTest {
protected:
    Ipv6ConnectTest() { m_ipv6 = true; }
};

TEST_F(Ipv6ConnectTest, IpExtensionJoinsStartsAndTriesOverIpv6) {
    nsgm_group_param pa = paramFor(nameA());
    pa.use_ipv6_ext = 1;
    nsgm_group_param pb = paramFor(nameB());
    pb.use_ipv6_ext = 1;
    const uint32_t a = create(pa);
    join(a);
    const uint32_t b = create(pb);
    join(b);
    const uint32_t id_a = m_server->idOf(nameA());
    const uint32_t id_b = m_server->idOf(nameB());
    ASSERT_TRUE(introduceAndWait(a, b));
    // Tries wait while the IPv6 port-check re-request is pending (1200 ms), then punching reaches the port.
    ASSERT_TRUE(driveUntil(
        {a, b},
        [&] {
            return eventCount(a, NSGM_EVCD_MEMBER_CONNECTED) >= 1 &&
                   eventCount(b, NSGM_EVCD_MEMBER_CONNECTED) >= 1;
        },
        20, 3000));

    netc_addr loopback6{};
    netc_pton(NETC_AF_INET6, "::1", &loopback6);
    const auto joins = sent(136);
    ASSERT_EQ(joins.size(), 2u);
    for (const auto& j : joins) {
        ASSERT_EQ(j.bytes.size(), 228u);
        EXPECT_EQ(std::memcmp(j.bytes.data() + 208, loopback6.addr, 16), 0);
        EXPECT_EQ(j.bytes[226], 0);
        EXPECT_EQ(j.bytes[227], 0);
    }
    nsgm_export_info ea{};
    nsgm_export_info eb{};
    ASSERT_EQ(nsgm_Export(a, id_b, &ea), 0u);
    ASSERT_EQ(nsgm_Export(b, id_a, &eb), 0u);
    EXPECT_EQ(ea.member_addr.family, NETC_AF_INET6);
    EXPECT_TRUE(sameAddr(ea.member_addr, loopback6));
    EXPECT_TRUE(sameAddr(ea.local_addr, loopback6));
    EXPECT_EQ(ea.ports[0].member_port, eb.ports[0].local_port);
    // The 224 field names the port just below each side's port socket.
    for (const auto& j : joins) {
        const uint32_t own = RendezvousProtocol::get32(j.bytes, 200);
        const uint16_t field = static_cast<uint16_t>((j.bytes[224] << 8) | j.bytes[225]);
        const nsgm_export_info& e = own == id_a ? ea : eb;
        EXPECT_EQ(field + 1, e.ports[0].local_port);
    }
    EXPECT_EQ(netc_deleteSock(ea.ports[0].socket_slot), 0u);
    EXPECT_EQ(netc_deleteSock(eb.ports[0].socket_slot), 0u);
}

// A member that asked with the IPv6 form gets a 137 start even when the other side sent a plain join; its
// IPv6 fields are then zero. That offers no IPv6 path: no tries to the unspecified address, and the answers
// over the member's address are not held back by an IPv6 port-check re-request.
TEST_F(Ipv6ConnectTest, StartWithoutTheMembersIpv6ConnectsOverTheMembersAddress) {
    veltrano_test::InternalLogWatch log(VELTRANO::IVTInternalLog::VERBOSE);
    nsgm_group_param pa = paramFor(nameA());
    pa.use_ipv6_ext = 1;
    const uint32_t a = create(pa);
    join(a);
    const uint32_t b = joinAs(nameB());
    const uint32_t id_a = m_server->idOf(nameA());
    ASSERT_TRUE(introduceAndWait(a, b));
    // Well inside the 1200 ms an IPv6 offer would hold the tries back.
    ASSERT_TRUE(driveUntil(
        {a, b},
        [&] {
            return eventCount(a, NSGM_EVCD_MEMBER_CONNECTED) >= 1 &&
                   eventCount(b, NSGM_EVCD_MEMBER_CONNECTED) >= 1;
        },
        20, 600));
    ASSERT_EQ(sent(136).size(), 1u);
    ASSERT_EQ(sent(8).size(), 1u);
    bool zero_start = false;
    for (const auto& start : m_server->starts()) {
        if (start.to_id == id_a) {
            ASSERT_EQ(start.bytes.size(), 280u);
            EXPECT_EQ(start.bytes[0], 137);
            zero_start =
                std::all_of(start.bytes.begin() + 260, start.bytes.end(), [](uint8_t x) { return x == 0; });
        }
    }
    EXPECT_TRUE(zero_start);
    log.end();
    EXPECT_TRUE(log.matching({"NSGM", "start to send TRY with v6 remoteaddr"}).empty());
    nsgm_export_info ea{};
    ASSERT_EQ(nsgm_Export(a, m_server->idOf(nameB()), &ea), 0u);
    EXPECT_EQ(netc_deleteSock(ea.ports[0].socket_slot), 0u);
}

}  // namespace
}  // namespace nsgm_connect_test
