/*
 * Runs the UDP port keeper against real sockets on the loopback address. A LoopbackSocket plays
 * the remote end and receives the keep-alives, while the keeper opens its local socket through the
 * netc layer that the fixture starts and stops. Besides return values, the tests look at arriving
 * datagrams, log lines and the slot number the next netc socket gets, which reveals whether the
 * keeper holds or has released its sockets.
 */
#include <IVTUDPPortKeeper.h>
#include <VTUDPPortKeeper.h>

#include "InternalLogWatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using VELTRANO::VTUDPPortKeeper;

/* A plain UDP socket on 127.0.0.1 with a port chosen by the system. */
class LoopbackSocket {
public:
    // Binding to port 0 lets the system pick a free port, so getsockname must follow bind to learn
    // which one. EXPECT is used because ASSERT returns from the function and cannot be used in a
    // constructor.
    LoopbackSocket() {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        EXPECT_EQ(bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        socklen_t length = sizeof(addr);
        EXPECT_EQ(getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &length), 0);
        m_port = ntohs(addr.sin_port);
    }
    ~LoopbackSocket() { close(); }
    // A copy would hold the same descriptor and both destructors would close it.
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    uint16_t port() const { return m_port; }
    netc_endpoint endpoint() const { return loopback(m_port); }

    // Setting m_fd to -1 makes a repeated call harmless. The global ::close needs its qualifier,
    // since the plain name would find this member.
    void close() {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

    /** The next datagram, waiting at most `deadline`. */
    std::optional<std::vector<uint8_t>> receive(std::chrono::milliseconds deadline) {
        pollfd entry{m_fd, POLLIN, 0};
        // poll gives 0 on timeout and -1 on failure, and both end as nullopt. A deadline of 0 ms
        // only looks at what has already arrived.
        if (poll(&entry, 1, static_cast<int>(deadline.count())) != 1) {
            return std::nullopt;
        }
        std::vector<uint8_t> data(2048);
        const ssize_t got = recv(m_fd, data.data(), data.size(), 0);
        if (got < 0) {
            return std::nullopt;
        }
        // An empty datagram gives an empty vector, not nullopt, so callers can tell it from
        // silence.
        data.resize(static_cast<size_t>(got));
        return data;
    }

    // The port is stored in host byte order, matching m_port after ntohs.
    static netc_endpoint loopback(uint16_t port) {
        netc_endpoint endpoint{};
        endpoint.port = port;
        EXPECT_EQ(netc_pton(NETC_AF_INET4, "127.0.0.1", &endpoint.addr), NETC_OK);
        return endpoint;
    }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

/* Distinct loopback ports that were free a moment ago (taken together, then released). */
std::vector<netc_endpoint> free_local_endpoints(size_t count) {
    // All probes stay open together, which forces the system to choose different ports; they close
    // when the function returns.
    std::vector<LoopbackSocket> probes(count);
    std::vector<netc_endpoint> out;
    for (const LoopbackSocket& probe : probes) {
        out.push_back(probe.endpoint());
    }
    return out;
}

netc_endpoint free_local_endpoint() {
    return free_local_endpoints(1)[0];
}

void expect_keepalive(const std::optional<std::vector<uint8_t>>& datagram) {
    // The fatal checks guard the accesses below them, but they leave only this helper; the calling
    // test goes on.
    ASSERT_TRUE(datagram.has_value()) << "no keep-alive arrived";
    ASSERT_EQ(datagram->size(), 1u);
    EXPECT_EQ((*datagram)[0], 0);
}

// Returns the slot number, which the tests compare with NETC_SLOT_COUNT or an expected slot. The
// caller has to release it with netc_deleteSock.
uint32_t create_netc_socket(const netc_endpoint& local) {
    netc_sock_create create{};
    create.local = local;
    return netc_createSock(&create, nullptr);
}

// The module is started before each test body and ended after it. A keeper that is local to the
// body is destroyed before TearDown, while the netc layer is still running.
class PortKeeperTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(netc_initModule(), NETC_OK); }
    void TearDown() override { netc_endModule(); }

    veltrano_test::InternalLogWatch m_log;
};

/* Short turns so that a test sees several keep-alive rounds quickly; the product keeps 1 s. */
constexpr auto kTestTurn = 20ms;
// Only an upper limit: receive returns as soon as a datagram arrives.
constexpr auto kGenerous = 5s;

TEST_F(PortKeeperTest, KeptPairGetsOneZeroByteDatagramsAndIsLogged) {
    VTUDPPortKeeper keeper(kTestTurn);
    LoopbackSocket remote;
    const netc_endpoint local = free_local_endpoint();
    ASSERT_TRUE(keeper.addUdpPortSet(local, remote.endpoint()));
    // Three datagrams in a row show that sending repeats rather than happening once on add.
    for (int round = 0; round < 3; ++round) {
        expect_keepalive(remote.receive(kGenerous));
    }
    const std::string src = "srcport:" + std::to_string(local.port);
    const std::string dst = "dstport:" + std::to_string(remote.port());
    EXPECT_TRUE(m_log.waitFor({"INFO OTHER UDP Port Keeper add portset", src, dst}));
    EXPECT_TRUE(keeper.delUdpPortSet(local, remote.endpoint()));
    EXPECT_TRUE(m_log.waitFor({"INFO OTHER UDP Port Keeper del portset", src, dst}));
}

TEST_F(PortKeeperTest, SecondPairWithSameLocalPortKeepsTheFirst) {
    VTUDPPortKeeper keeper(kTestTurn);
    LoopbackSocket first;
    LoopbackSocket second;
    const netc_endpoint local = free_local_endpoint();
    ASSERT_TRUE(keeper.addUdpPortSet(local, first.endpoint()));
    // Adding a second remote for a kept local port reports success but changes nothing; the pair
    // added first goes on being served.
    EXPECT_TRUE(keeper.addUdpPortSet(local, second.endpoint()));
    // Two further rounds give the keeper time to reach the second remote if it had been stored, so
    // the zero-wait check that follows means something.
    expect_keepalive(first.receive(kGenerous));
    expect_keepalive(first.receive(kGenerous));
    EXPECT_FALSE(second.receive(0ms).has_value()) << "the second remote must not be served";
    /* One socket layer slot (0) holds the pair: the next socket takes slot 1. */
    const uint32_t probe = create_netc_socket(free_local_endpoint());
    EXPECT_EQ(probe, 1u);
    EXPECT_EQ(netc_deleteSock(probe), NETC_OK);
    keeper.resetUdpPortSet();
}

TEST_F(PortKeeperTest, DeleteOfUnknownPairIsFalseAndChangesNothing) {
    VTUDPPortKeeper keeper(kTestTurn);
    LoopbackSocket remote;
    // Both ports are taken in one call so that they are sure to differ.
    const std::vector<netc_endpoint> ports = free_local_endpoints(2);
    const netc_endpoint local = ports[0];
    const netc_endpoint other = ports[1];
    EXPECT_FALSE(keeper.delUdpPortSet(local, remote.endpoint()));
    ASSERT_TRUE(keeper.addUdpPortSet(local, remote.endpoint()));
    // A matching remote is not enough; the local port has to match too. The keep-alive received
    // next shows that the failed delete left the pair in place.
    EXPECT_FALSE(keeper.delUdpPortSet(other, remote.endpoint()));
    expect_keepalive(remote.receive(kGenerous));
    EXPECT_TRUE(keeper.delUdpPortSet(local, remote.endpoint()));
    EXPECT_FALSE(keeper.delUdpPortSet(local, remote.endpoint()));
    /* The port is free again once the pair is gone. */
    const uint32_t slot = create_netc_socket(local);
    // Fatal, so that netc_deleteSock only receives a real slot number.
    ASSERT_LT(slot, NETC_SLOT_COUNT);
    EXPECT_EQ(netc_deleteSock(slot), NETC_OK);
}

TEST_F(PortKeeperTest, LocalPortInUseMakesAddFail) {
    VTUDPPortKeeper keeper(kTestTurn);
    LoopbackSocket remote;
    LoopbackSocket occupant;
    // The occupant still has the port bound, so the keeper cannot open its socket. The delete that
    // follows returns false, which shows that the failed pair was not stored.
    EXPECT_FALSE(keeper.addUdpPortSet(occupant.endpoint(), remote.endpoint()));
    EXPECT_FALSE(keeper.delUdpPortSet(occupant.endpoint(), remote.endpoint()));
}

TEST_F(PortKeeperTest, ResetClosesEveryKeptSocket) {
    VTUDPPortKeeper keeper(kTestTurn);
    LoopbackSocket remote;
    const std::vector<netc_endpoint> ports = free_local_endpoints(2);
    const netc_endpoint first = ports[0];
    const netc_endpoint second = ports[1];
    ASSERT_TRUE(keeper.addUdpPortSet(first, remote.endpoint()));
    ASSERT_TRUE(keeper.addUdpPortSet(second, remote.endpoint()));
    keeper.resetUdpPortSet();
    // Both deletes return false because the reset also forgot the pairs, not just their sockets.
    EXPECT_FALSE(keeper.delUdpPortSet(first, remote.endpoint()));
    EXPECT_FALSE(keeper.delUdpPortSet(second, remote.endpoint()));
    /* Both sockets are closed: the lowest slot is free again. */
    const uint32_t slot = create_netc_socket(first);
    EXPECT_EQ(slot, 0u);
    EXPECT_EQ(netc_deleteSock(slot), NETC_OK);
}

TEST_F(PortKeeperTest, SingletonKeepsTheProductCadence) {
    auto keeper = VELTRANO::IVTUDPPortKeeper::getSingletonInstance();
    // Both calls must hand out the same instance. It runs at its own turn length instead of
    // kTestTurn, hence the longer deadlines.
    ASSERT_EQ(keeper, VELTRANO::IVTUDPPortKeeper::getSingletonInstance());
    LoopbackSocket remote;
    const netc_endpoint local = free_local_endpoint();
    ASSERT_TRUE(keeper->addUdpPortSet(local, remote.endpoint()));
    /* The first keep-alive comes within 3 s, the next 3 s later; the deadlines leave room for a slow host. */
    expect_keepalive(remote.receive(8s));
    expect_keepalive(remote.receive(8s));
    // The shared instance is not a local of this body, so its pair is dropped here, before
    // TearDown ends the netc module.
    keeper->resetUdpPortSet();
}

}  // namespace
