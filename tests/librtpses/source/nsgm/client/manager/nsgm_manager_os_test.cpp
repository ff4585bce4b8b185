// The operating-system layer and the module's small pieces: ports, the checksum, the tick, the refused
// IPv6 sources and argument checks of the source-address lookup.
#include "NsgmManagerFixture.h"

#include <DeploymentParams.h>
#include <PrivateNetwork.h>
#include <netc.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace nsgm_manager_test {
namespace {

// The managers of other test programs that run without the local-address seam bind the fixed port range
// on the wildcard address, which keeps this process's loopback address from binding it (the port tests
// hold and count ports of it): the program runs on a network of its own.
[[maybe_unused]] const bool kPrivateNetwork = veltrano_test::usePrivateNetwork();

// The first port is 15004 plus the tick modulo 40. Tick 39 gives 15043, tick 40 is back at 15004,
// and 0xFFFFFFFF leaves a remainder of 15, which gives 15019. Port 15044 is therefore never a
// first port, though the counter does reach it.
TEST(NsgmPortsTest, CounterStartsFromTheTickAndWrapsInsideTheRange) {
    EXPECT_EQ(nsgm_first_port_for_tick(0), 15004);
    EXPECT_EQ(nsgm_first_port_for_tick(39), 15043);
    EXPECT_EQ(nsgm_first_port_for_tick(40), 15004);
    EXPECT_EQ(nsgm_first_port_for_tick(0xFFFFFFFFu), 15004 + 0xFFFFFFFFu % 40);
    // Set directly, so the sequence does not depend on the clock. Each call returns the present
    // value and then steps on, going from 15044 back to 15004.
    g_nsgm.port_counter = 15043;
    EXPECT_EQ(nsgm_next_port(), 15043);
    EXPECT_EQ(nsgm_next_port(), 15044);
    EXPECT_EQ(nsgm_next_port(), 15004);
    EXPECT_EQ(nsgm_next_port(), 15005);
}

// The table entry pins the bit order of the polynomial, and the nine digits give the standard
// CRC-32 check value. Over no bytes the initial value and the final inversion cancel out, which
// leaves 0.
TEST(NsgmCrcTest, CheckValueOfTheReflectedPolynomial) {
    uint32_t table[256];
    nsgm_build_crc_table(table);
    EXPECT_EQ(table[1], 0x77073096u);
    EXPECT_EQ(nsgm_crc32(table, "123456789", 9), 0xCBF43926u);
    EXPECT_EQ(nsgm_crc32(table, "", 0), 0u);
}

TEST(NsgmErrorNameTest, NamesEveryCode) {
    EXPECT_STREQ(nsgm_ErrorName(NSGM_ERR_TIMEOUT), "NSGM_ERR_TIMEOUT");
    // The numbered names run six behind the low digits of the code: 9 is REFUSED_3 and 0xF is
    // REFUSED_9. 0x10 is the first code past them and gets the fallback text.
    EXPECT_STREQ(nsgm_ErrorName(0xFAEE0009u), "NSGM_ERR_REFUSED_3");
    EXPECT_STREQ(nsgm_ErrorName(0xFAEE000Fu), "NSGM_ERR_REFUSED_9");
    EXPECT_STREQ(nsgm_ErrorName(0xFAEE0010u), "unknown");
}

TEST(NsgmClockTest, ManualClockMovesOnlyWhenAdvanced) {
    nsgm_md_set_manual_clock(true, 0xFFFFFF00u);
    EXPECT_EQ(nsgm_md_get_tick(), 0xFFFFFF00u);
    nsgm_md_advance_clock(0x200);
    EXPECT_EQ(nsgm_md_get_tick(), 0x100u);  // wraps; the manager compares signed differences
    // The unsigned difference 0x100 - 0xFFFFFF00 is 0x200, positive when read as signed, so the
    // later time counts as reached although its number is smaller. The other way round it is
    // -0x200.
    EXPECT_TRUE(nsgm_time_reached(nsgm_md_get_tick(), 0xFFFFFF00u));
    EXPECT_FALSE(nsgm_time_reached(0xFFFFFF00u, nsgm_md_get_tick()));
    // The clock is shared by the whole process, so the real one has to be back before the readings
    // below and before other tests.
    nsgm_md_set_manual_clock(false, 0);
    // The real tick is monotonic: two readings never go backwards.
    const uint32_t first = nsgm_md_get_tick();
    EXPECT_TRUE(nsgm_time_reached(nsgm_md_get_tick(), first));
}

struct Ipv6Case {
    const char* text;
    bool refused;
};

// GoogleTest finds this by overload and prints the address in place of the raw bytes of the
// struct.
void PrintTo(const Ipv6Case& c, std::ostream* os) {
    *os << c.text;
}

// Both ends of the link-local block fe80::/10 are here: febf::1 is still inside and refused,
// fec0::1 is just past it and accepted. The IPv4-mapped form is refused as well, while the
// loopback ::1 is not.
const Ipv6Case kIpv6Cases[] = {
    {"::", true},           {"fe80::1", true},     {"febf::1", true},
    {"ff02::1", true},      {"ff05::2", true},     {"::ffff:10.0.0.1", true},
    {"2001:db8::1", false}, {"fd00:99::2", false}, {"fec0::1", false},
    {"::1", false},
};

class RefusedSourceTest : public ::testing::TestWithParam<Ipv6Case> {};

TEST_P(RefusedSourceTest, Classifies) {
    uint8_t bytes[16];
    ASSERT_EQ(inet_pton(AF_INET6, GetParam().text, bytes), 1);
    EXPECT_EQ(nsgm_md_refused_ipv6_source(bytes), GetParam().refused) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Addresses, RefusedSourceTest, ::testing::ValuesIn(kIpv6Cases));

TEST(NsgmSourceAddrTest, ArgumentsAndTheLocalAddressSeam) {
    netc_addr destination{};
    netc_addr result{};
    destination.family = 0;
    EXPECT_EQ(nsgm_md_get_source_addr(&destination, &result), NSGM_ERR_BAD_ARGUMENT);
    destination.family = 5;
    EXPECT_EQ(nsgm_md_get_source_addr(&destination, &result), NSGM_ERR_BAD_ARGUMENT);
    destination.family = NETC_AF_INET4;
    EXPECT_EQ(nsgm_md_get_source_addr(nullptr, &result), NSGM_ERR_BAD_ARGUMENT);
    EXPECT_EQ(nsgm_md_get_source_addr(&destination, nullptr), NSGM_ERR_BAD_ARGUMENT);

    // With a local address set, the lookup answers with that address instead of asking the system.
    // It is an IPv4 address, so the same request for IPv6 has nothing to return and fails.
    const netc_addr local = processLoopback();
    nsgm_md_set_local_addr(&local);
    ASSERT_EQ(nsgm_md_get_source_addr(&destination, &result), 0u);
    EXPECT_EQ(std::memcmp(result.addr, local.addr, 16), 0);
    destination.family = NETC_AF_INET6;
    EXPECT_EQ(nsgm_md_get_source_addr(&destination, &result), NSGM_ERR_FAILED);
    // Has to be cleared before the lookup below, which would otherwise get the set address back
    // and never reach the system calls.
    nsgm_md_set_local_addr(nullptr);

    // Towards the loopback the system picks the loopback: a lookup that never leaves the machine.
    ASSERT_EQ(netc_pton(NETC_AF_INET4, "127.0.0.1", &destination), 0u);
    ASSERT_EQ(nsgm_md_get_source_addr(&destination, &result), 0u);
    EXPECT_EQ(result.family, NETC_AF_INET4);
    EXPECT_EQ(result.addr[0], 127);
}

/** UDP sockets that hold ports of the manager's range on this process's loopback address. */
class PortBlocker {
public:
    // A port that cannot be bound is left out without an error, so a test must compare held() with
    // the number it asked for before it relies on the ports being taken.
    explicit PortBlocker(const std::vector<uint16_t>& ports) {
        for (uint16_t port : ports) {
            const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(port);
            const netc_addr local = processLoopback();
            std::memcpy(&a.sin_addr, local.addr, 4);
            // No address reuse is requested, so while this socket is open another plain bind to
            // the same address and port fails.
            if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                m_fds.push_back(fd);
            } else if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    ~PortBlocker() {
        for (int fd : m_fds) {
            ::close(fd);
        }
    }
    // The object owns its descriptors; a copy would close them a second time.
    PortBlocker(const PortBlocker&) = delete;
    PortBlocker& operator=(const PortBlocker&) = delete;
    size_t held() const { return m_fds.size(); }

private:
    std::vector<int> m_fds;
};

// Counts straight up and does not wrap at 15044, so a caller has to stay inside the manager's
// range itself.
std::vector<uint16_t> portRange(uint16_t first, uint16_t count) {
    std::vector<uint16_t> ports;
    for (uint16_t i = 0; i < count; ++i) {
        ports.push_back(static_cast<uint16_t>(first + i));
    }
    return ports;
}

class PortAttemptTest : public ::testing::Test {
protected:
    void SetUp() override {
        qlconstparam::setDeploymentFile(Pki::instance().deploymentFile());
        ASSERT_EQ(netc_initModule(), 0u);
        // The clock must stand before nsgm_InitModule runs, because the first port is taken from
        // the tick. The start tick is a multiple of 40, so adding 3 gives 15004 + 3.
        nsgm_md_set_manual_clock(true, kStartTick + 3);  // the counter starts at 15007
        const netc_addr local = processLoopback();
        // Puts the manager on the same address as the PortBlocker sockets; on different addresses
        // the two would not collide.
        nsgm_md_set_local_addr(&local);
    }
    // The module itself is ended in the tests; this only undoes what SetUp changed for the whole
    // process.
    void TearDown() override {
        netc_endModule();
        nsgm_md_set_local_addr(nullptr);
        nsgm_md_set_manual_clock(false, 0);
    }
};

TEST_F(PortAttemptTest, SeventeenthPortIsTheLastOneTried) {
    {
        // Ports 15007 to 15022 are taken, so sixteen attempts fail and the seventeenth gets 15023.
        // The inner block matters: its end releases these ports, so that the second blocker can
        // bind them again.
        PortBlocker blocker(portRange(15007, 16));
        ASSERT_EQ(blocker.held(), 16u);
        ASSERT_EQ(nsgm_InitModule(), 0u);
        EXPECT_EQ(nsgm_test_main_port(), 15007 + 16);
        ASSERT_EQ(nsgm_EndModule(), 0u);
    }
    PortBlocker blocker(portRange(15007, 17));
    ASSERT_EQ(blocker.held(), 17u);
    // The clock has not moved, so this start begins at 15007 again and finds 15007 to 15023 all
    // taken. It gives up although 15024 is outside the blocked ports.
    EXPECT_EQ(nsgm_InitModule(), NSGM_ERR_FAILED);
    // A failed start leaves the module not running, so there is nothing to end.
    EXPECT_EQ(nsgm_EndModule(), NSGM_ERR_WRONG_STATE);
}

TEST_F(PortAttemptTest, PortsWrapFrom15044To15004) {
    // Replaces the tick from SetUp. The first two attempts, 15043 and 15044, are taken, and the
    // third has already wrapped to 15004.
    nsgm_md_set_manual_clock(true, kStartTick + 39);  // starts at 15043
    PortBlocker blocker({15043, 15044});
    ASSERT_EQ(nsgm_InitModule(), 0u);
    EXPECT_EQ(nsgm_test_main_port(), 15004);
    ASSERT_EQ(nsgm_EndModule(), 0u);
}

}  // namespace
}  // namespace nsgm_manager_test
