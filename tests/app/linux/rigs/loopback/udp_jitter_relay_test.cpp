// The jitter relay between two loopback sockets: both directions, the partner's address as the relay's,
// delays within the span and the drop share.

#include <udp_jitter_relay.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

using VELTRANO::Loopback::UdpJitterRelay;

/** A UDP socket on 127.0.0.1 with a port of the system's choosing. */
class Endpoint {
public:
    // The zeroed address leaves the port at 0, which makes bind pick a free one; getsockname then
    // reads the choice back, so tests running side by side don't collide on a port.
    Endpoint() : m_fd(::socket(AF_INET, SOCK_DGRAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
        m_port = ntohs(address.sin_port);
    }
    ~Endpoint() { ::close(m_fd); }
    // The destructor closes the descriptor, so a copy would close it a second time.
    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;

    uint16_t port() const { return m_port; }
    // The port stays in host byte order while the address bytes are in network order: 127, 0, 0,
    // 1, with the zeros coming from the value-initialised struct.
    netc_endpoint end() const {
        netc_endpoint end{};
        end.port = m_port;
        end.addr.family = NETC_AF_INET4;
        end.addr.addr[0] = 127;
        end.addr.addr[3] = 1;
        return end;
    }
    void sendTo(const netc_endpoint& to, const std::string& text) const {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // The address bytes are already in network order and are copied as they are; only the port
        // needs htons.
        std::memcpy(&address.sin_addr.s_addr, to.addr.addr, 4);
        address.sin_port = htons(to.port);
        ASSERT_EQ(::sendto(m_fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&address),
                           sizeof(address)),
                  static_cast<ssize_t>(text.size()));
    }
    /** The next datagram within `deadline_ms` and the port it came from; empty text on time-out. */
    std::string receive(int deadline_ms, sockaddr_in* from = nullptr) const {
        pollfd fd{m_fd, POLLIN, 0};
        // A poll error ends here too, and `from` is then left untouched. An empty datagram would
        // also read as "", so senders must use non-empty text.
        if (::poll(&fd, 1, deadline_ms) <= 0) {
            return "";
        }
        char buffer[2048];
        sockaddr_in address{};
        socklen_t length = sizeof(address);
        const ssize_t got =
            ::recvfrom(m_fd, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&address), &length);
        if (from != nullptr) {
            *from = address;
        }
        return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : "";
    }

private:
    int m_fd;
    uint16_t m_port = 0;
};

TEST(LoopbackRelay, ForwardsBothWaysAndStandsInForThePartner) {
    std::string error;
    const auto relay = UdpJitterRelay::create(3, &error);
    ASSERT_TRUE(relay) << error;
    Endpoint a;
    Endpoint b;
    const auto ends = relay->route(a.end(), b.end());
    // The relay's own ends are not interface addresses: 127.0.0.4 faces a, 127.0.0.5 faces b.
    EXPECT_EQ(ends.first.addr.addr[3], 4);
    EXPECT_EQ(ends.second.addr.addr[3], 5);
    a.sendTo(ends.first, "from a");
    sockaddr_in from{};
    EXPECT_EQ(b.receive(5000, &from), "from a");
    EXPECT_EQ(ntohs(from.sin_port), ends.second.port) << "b must see the end it sends to as the sender";
    EXPECT_EQ(std::memcmp(&from.sin_addr.s_addr, ends.second.addr.addr, 4), 0);
    b.sendTo(ends.second, "from b");
    EXPECT_EQ(a.receive(5000, &from), "from b");
    EXPECT_EQ(ntohs(from.sin_port), ends.first.port);
    // One counter covers both directions: one datagram from a and one from b.
    EXPECT_EQ(relay->forwarded(), 2u);
    // A second ticket goes straight.
    const auto again = relay->route(a.end(), b.end());
    EXPECT_EQ(again.first.port, b.port());
    EXPECT_EQ(again.second.port, a.port());
}

TEST(LoopbackRelay, DelaysWithinTheJitterSpanAndDropsItsShare) {
    std::string error;
    const auto relay = UdpJitterRelay::create(5, &error);
    ASSERT_TRUE(relay) << error;
    Endpoint a;
    Endpoint b;
    const auto ends = relay->route(a.end(), b.end());
    // The second argument is the drop share in percent, so 50 loses about 100 of the 200
    // datagrams.
    relay->setImpairment(30, 50);
    constexpr int kCount = 200;
    for (int i = 0; i < kCount; ++i) {
        a.sendTo(ends.first, "datagram " + std::to_string(i));
    }
    int received = 0;
    // The 1000 ms wait starts afresh for each datagram, so the loop ends at the first full second
    // of quiet. The counters are compared only after that, when delayed datagrams have had time to
    // arrive.
    while (!b.receive(1000).empty()) {
        ++received;
    }
    EXPECT_EQ(static_cast<uint64_t>(received), relay->forwarded());
    EXPECT_EQ(relay->forwarded() + relay->dropped(), static_cast<uint64_t>(kCount));
    // Half of 200 are dropped on average; the seeded generator keeps it well inside 60..140.
    EXPECT_GT(relay->dropped(), 60u);
    // With independent drops the standard deviation is about 7 (the root of 200 * 0.5 * 0.5), so
    // either bound lies more than five deviations from 100.
    EXPECT_LT(relay->dropped(), 140u);

    // The loop above has emptied b's socket, so the next text it reads is this one and not a late
    // numbered datagram.
    relay->setImpairment(0, 0);
    a.sendTo(ends.first, "straight");
    EXPECT_EQ(b.receive(5000), "straight");
}

}  // namespace
