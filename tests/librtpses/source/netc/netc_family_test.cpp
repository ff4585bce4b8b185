// Address families on real sockets, local interface addresses and name resolution.
#include "netc_test_support.h"

namespace {

using netc_test::loopback4;
using netc_test::loopback6;
using netc_test::wildcard;

class NetcFamily : public netc_test::NetcFixture {
protected:
    // The skip returns from SetUp before the base set-up runs, and googletest then leaves out the
    // test body.
    void SetUp() override {
        if (!netc_test::hasIpv6Loopback()) {
            GTEST_SKIP() << "no IPv6 loopback on this machine";
        }
        NetcFixture::SetUp();
    }

    // Receives one datagram on a direct socket and returns its sender.
    netc_endpoint receiveFrom(uint32_t slot, const char* expected) {
        // Zero-filled and offered one byte short, so the received text always ends in a zero for
        // the string comparison.
        char buffer[64] = {};
        netc_endpoint from{};
        EXPECT_EQ(netc_recvUdp(slot, buffer, sizeof buffer - 1, &from, 10000), std::strlen(expected));
        EXPECT_STREQ(buffer, expected);
        return from;
    }
};

// An IPv4 destination on a dual-stack socket leaves as IPv4-mapped IPv6; the IPv4 peer sees an IPv4
// sender and its reply is reported to the dual-stack socket as an IPv4 endpoint.
TEST_F(NetcFamily, DualStackSocketTalksToAnIpv4PeerAndReportsItAsIpv4) {
    uint16_t dual_port = 0;
    uint16_t v4_port = 0;
    // Family NETC_AF_ANY with the wildcard address asks for the dual-stack socket; the IPV6_V6ONLY
    // query below confirms that it accepts both families.
    uint32_t dual = makeSocket(nullptr, &dual_port, wildcard(NETC_AF_ANY, 0));
    uint32_t v4 = makeSocket(nullptr, &v4_port);
    int fd = -1;
    ASSERT_EQ(netc_getRawSocketId(dual, &fd), NETC_OK);
    // Starts at -1 so that the 0 checked later must have been written by getsockopt.
    int v6_only = -1;
    socklen_t length = sizeof v6_only;
    ASSERT_EQ(getsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6_only, &length), 0);
    EXPECT_EQ(v6_only, 0);

    netc_endpoint to_v4 = loopback4(v4_port);
    ASSERT_EQ(netc_sendUdp(dual, "ping", 4, &to_v4, 0), 4u);
    char buffer[8] = {};
    netc_endpoint dual_seen{};
    ASSERT_EQ(netc_recvUdp(v4, buffer, 4, &dual_seen, 10000), 4u);
    EXPECT_EQ(dual_seen.addr.family, NETC_AF_INET4);
    EXPECT_EQ(dual_seen.port, dual_port);

    // The reply goes straight to the endpoint the receive reported, which proves that a reported
    // sender can be used unchanged as a destination.
    ASSERT_EQ(netc_sendUdp(v4, "pong", 4, &dual_seen, 0), 4u);
    netc_endpoint v4_seen = receiveFrom(dual, "pong");
    EXPECT_EQ(v4_seen.addr.family, NETC_AF_INET4);
    EXPECT_EQ(v4_seen.port, v4_port);
    // Compares the whole 16-byte field: a leftover of the mapped form behind the four IPv4 bytes
    // would fail here.
    EXPECT_EQ(std::memcmp(v4_seen.addr.addr, to_v4.addr.addr, 16), 0)
        << "12 zero bytes after the IPv4 address";
    EXPECT_EQ(v4_seen.addr.scope_id, 0u);
}

TEST_F(NetcFamily, Ipv6OnlySocketsCarryIpv6AndRefuseIpv4Destinations) {
    uint16_t port_a = 0;
    uint16_t port_b = 0;
    uint32_t a = makeSocket(nullptr, &port_a, loopback6(0));
    uint32_t b = makeSocket(nullptr, &port_b, wildcard(NETC_AF_INET6, 0));
    netc_endpoint to_v4 = loopback4(port_b);
    // The destination port belongs to a live socket, so the refusal concerns the address family
    // alone.
    EXPECT_EQ(netc_sendUdp(a, "x", 1, &to_v4, 0), NETC_ERR_BAD_ARGUMENT);

    netc_endpoint to_b = loopback6(port_b);
    ASSERT_EQ(netc_sendUdp(a, "six", 3, &to_b, 0), 3u);
    netc_endpoint from = receiveFrom(b, "six");
    EXPECT_EQ(from.addr.family, NETC_AF_INET6);
    EXPECT_EQ(from.port, port_a);
    // The sender is bound to ::1 and also sends to ::1, so the address it is seen under equals the
    // destination address.
    EXPECT_EQ(std::memcmp(from.addr.addr, to_b.addr.addr, 16), 0);
}

TEST_F(NetcFamily, CallbackSocketReportsMappedSendersAsIpv4) {
    netc_sock_opt opt = netc_test::callbackOptions();
    uint16_t dual_port = 0;
    uint16_t v4_port = 0;
    uint32_t dual = makeSocket(&opt, &dual_port, wildcard(NETC_AF_ANY, 0));
    uint32_t v4 = makeSocket(nullptr, &v4_port);
    netc_endpoint to_dual = loopback4(dual_port);
    ASSERT_EQ(netc_sendUdp(v4, "ring", 4, &to_dual, 0), 4u);
    // The notice is awaited before the ring is read, since the datagram arrives on another thread
    // and an early read could find the ring empty.
    ASSERT_TRUE(netc_test::CallbackRecorder::instance().waitFor(dual, 1));
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    netc_endpoint from{};
    ASSERT_EQ(netc_recvUdpWithBuf(dual, &data, &length, &from), 4u);
    EXPECT_EQ(from.addr.family, NETC_AF_INET4);
    EXPECT_EQ(from.port, v4_port);
}

class NetcLocal : public netc_test::NetcFixture {};

TEST_F(NetcLocal, IndexZeroListsTheLoopbackAddressesIpv4First) {
    netc_local_addr entries[8];
    uint32_t count = netc_getLocalAddr(0, NETC_AF_INET4, entries, 8);
    ASSERT_GE(count, 1u);
    ASSERT_LE(count, 8u);
    char text[NETC_ADDR_TEXT_BYTES];
    ASSERT_EQ(netc_ntop(&entries[0].addr, text, sizeof text), NETC_OK);
    EXPECT_STREQ(text, "127.0.0.1");
    // An IPv4 mask is held as four bytes in network order, so it is compared as bytes. The IPv6
    // check further down expects a prefix length instead, 128 for ::1.
    const uint8_t mask_255_0_0_0[4] = {255, 0, 0, 0};
    EXPECT_EQ(std::memcmp(&entries[0].mask, mask_255_0_0_0, 4), 0);

    EXPECT_EQ(netc_getLocalAddr(0, NETC_AF_INET4, entries, 1), 1u) << "capacity limits the count";

    if (netc_test::hasIpv6Loopback()) {
        uint32_t v6_count = netc_getLocalAddr(0, NETC_AF_INET6, entries, 8);
        ASSERT_GE(v6_count, 1u);
        ASSERT_EQ(netc_ntop(&entries[0].addr, text, sizeof text), NETC_OK);
        EXPECT_STREQ(text, "::1");
        EXPECT_EQ(entries[0].mask, 128u);
        EXPECT_EQ(entries[0].addr.scope_id, 0u);

        uint32_t both = netc_getLocalAddr(0, NETC_AF_ANY, entries, 8);
        // The sum holds only while both families fit in the eight entries. The loop then expects
        // the first count entries to be IPv4 and the rest IPv6.
        ASSERT_EQ(both, count + v6_count);
        for (uint32_t i = 0; i < both; ++i) {
            EXPECT_EQ(entries[i].addr.family, i < count ? NETC_AF_INET4 : NETC_AF_INET6) << i;
        }
    }
}

TEST_F(NetcLocal, NonLoopbackInterfacesAreNumberedFromOneUntilThereAreNoMore) {
    netc_local_addr entries[16];
    uint32_t index = 1;
    for (; index < 64; ++index) {
        uint32_t count = netc_getLocalAddr(static_cast<int32_t>(index), NETC_AF_ANY, entries, 16);
        // Errors and counts share one return value, so the end of the list is recognised before
        // the count is held against the capacity.
        if (count == NETC_ERR_NO_SUCH_SOCKET) {
            break;
        }
        ASSERT_LE(count, 16u);
        for (uint32_t i = 0; i < count; ++i) {
            const netc_addr& addr = entries[i].addr;
            // The first byte is tested as well as the last: fe80::1 also ends in 1 but starts with
            // 0xFE, so it is not taken for the loopback.
            bool is_loopback =
                addr.family == NETC_AF_INET4 ? addr.addr[0] == 127 : addr.addr[15] == 1 && addr.addr[0] == 0;
            EXPECT_FALSE(is_loopback);
            // Link-local is fe80::/10, so just the top two bits of the second byte count: 0xBF &
            // 0xC0 is 0x80 and matches, 0xC0 does not.
            bool is_link_local =
                addr.family == NETC_AF_INET6 && addr.addr[0] == 0xFE && (addr.addr[1] & 0xC0) == 0x80;
            if (!is_link_local) {
                EXPECT_EQ(addr.scope_id, 0u);
            }
        }
    }
    EXPECT_LT(index, 64u);
    // The loop stopped at the first missing index; an index far beyond it must give the same
    // answer.
    EXPECT_EQ(netc_getLocalAddr(static_cast<int32_t>(index + 1000), NETC_AF_ANY, entries, 16),
              NETC_ERR_NO_SUCH_SOCKET);
}

TEST_F(NetcLocal, RefusesBadArguments) {
    netc_local_addr entries[2];
    EXPECT_EQ(netc_getLocalAddr(-1, NETC_AF_ANY, entries, 2), NETC_ERR_BAD_ARGUMENT);
    EXPECT_EQ(netc_getLocalAddr(0, 5, entries, 2), NETC_ERR_BAD_ARGUMENT);
    EXPECT_EQ(netc_getLocalAddr(0, NETC_AF_ANY, nullptr, 2), NETC_ERR_BAD_ARGUMENT);
    EXPECT_EQ(netc_getLocalAddr(0, NETC_AF_ANY, entries, 0), NETC_ERR_BAD_ARGUMENT);
}

// Numeric text takes its family from the text itself when NETC_AF_ANY is asked for. The refusals
// at the end each spoil one argument: capacity, output, name, then family.
TEST_F(NetcLocal, ResolvesLocalNamesWithoutTheNetwork) {
    netc_addr addrs[4];
    uint32_t count = netc_rslvHostAddr(NETC_AF_INET4, "localhost", addrs, 4);
    ASSERT_GE(count, 1u);
    ASSERT_LE(count, 4u);
    char text[NETC_ADDR_TEXT_BYTES];
    ASSERT_EQ(netc_ntop(&addrs[0], text, sizeof text), NETC_OK);
    EXPECT_STREQ(text, "127.0.0.1");

    ASSERT_EQ(netc_rslvHostAddr(NETC_AF_ANY, "127.0.0.1", addrs, 1), 1u);
    EXPECT_EQ(addrs[0].family, NETC_AF_INET4);
    if (netc_test::hasIpv6Loopback()) {
        ASSERT_EQ(netc_rslvHostAddr(NETC_AF_INET6, "::1", addrs, 4), 1u);
        EXPECT_EQ(addrs[0].family, NETC_AF_INET6);
    }
    // A numeric IPv6 text asked for as IPv4 has no usable result.
    EXPECT_EQ(netc_rslvHostAddr(NETC_AF_INET4, "::1", addrs, 4), NETC_ERR_FAILED);

    EXPECT_EQ(netc_rslvHostAddr(NETC_AF_ANY, "localhost", addrs, 0), NETC_ERR_BAD_ARGUMENT);
    EXPECT_EQ(netc_rslvHostAddr(NETC_AF_ANY, "localhost", nullptr, 4), NETC_ERR_BAD_ARGUMENT);
    EXPECT_EQ(netc_rslvHostAddr(NETC_AF_ANY, nullptr, addrs, 4), NETC_ERR_BAD_ARGUMENT);
    EXPECT_EQ(netc_rslvHostAddr(7, "localhost", addrs, 4), NETC_ERR_BAD_ARGUMENT);
}

}  // namespace
