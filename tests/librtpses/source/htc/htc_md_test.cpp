// The socket layer under the HTTP client, against real loopback sockets: resolver, connect with its
// IPv6-then-IPv4 order and time-out, send and receive, cancellation from another thread, TLS hooks.
#include "htc.h"
#include "htc_md.h"
#include "htc_test_util.h"

#include <fcntl.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using htc_test::Fd;
using htc_test::NoDescriptorLeft;

// A TCP record with its own options, cleaned up at the end.
class TcpRecord {
public:
    explicit TcpRecord(int32_t connect_ms = 5000, int32_t send_ms = 5000, int32_t recv_ms = 5000) {
        m_options.connect_timeout_ms = connect_ms;
        m_options.send_timeout_ms = send_ms;
        m_options.recv_timeout_ms = recv_ms;
        EXPECT_EQ(htc_md_tcp_setup(&m_tcp, &m_options), 0);
    }
    ~TcpRecord() { htc_md_tcp_cleanup(&m_tcp); }
    TcpRecord(const TcpRecord&) = delete;
    TcpRecord& operator=(const TcpRecord&) = delete;
    htc_md_tcp* get() { return &m_tcp; }

private:
    htc_options m_options{};
    htc_md_tcp m_tcp{};
};

htc_md_addr ipv4Loopback(uint16_t port) {
    htc_md_addr addr{};
    addr.flags = HTC_MD_ADDR_HAS_IPV4;
    addr.port = port;
    const in_addr v4{htonl(INADDR_LOOPBACK)};
    std::memcpy(addr.ipv4, &v4, 4);
    return addr;
}

void addIpv6Loopback(htc_md_addr& addr) {
    addr.flags |= HTC_MD_ADDR_HAS_IPV6;
    std::memcpy(addr.ipv6, &in6addr_loopback, 16);
}

// A listener with one accepted connection to the record.
struct Connected {
    Fd listener;
    Fd peer;
};

void connectPair(htc_md_tcp* tcp, Connected& pair) {
    uint16_t port = 0;
    pair.listener.reset(htc_test::boundSocket(false, 0, 4, &port));
    const htc_md_addr addr = ipv4Loopback(port);
    ASSERT_EQ(htc_md_tcp_connect(tcp, &addr), 0);
    pair.peer.reset(accept4(pair.listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_GE(pair.peer.get(), 0);
}

class HtcMdTest : public NoDescriptorLeft {};

struct ResolveCase {
    const char* host;
    uint8_t family_bit;
    const char* address;  // text form of the expected address of that family
};

class HtcMdResolve : public HtcMdTest, public ::testing::WithParamInterface<ResolveCase> {};

TEST_P(HtcMdResolve, FindsTheLoopbackAddressAndKeepsOtherFlagBitsAndThePort) {
    const ResolveCase& c = GetParam();
    htc_md_addr addr{};
    addr.flags = 0x80 | HTC_MD_ADDR_HAS_IPV4 | HTC_MD_ADDR_HAS_IPV6;  // stale bits must be cleared
    addr.port = 4242;
    ASSERT_EQ(htc_md_resolv_addr(c.host, &addr), 0);
    EXPECT_TRUE(addr.flags & 0x80);
    EXPECT_EQ(addr.port, 4242);
    ASSERT_TRUE(addr.flags & c.family_bit);
    char text[64] = {};
    if (c.family_bit == HTC_MD_ADDR_HAS_IPV4) {
        inet_ntop(AF_INET, addr.ipv4, text, sizeof(text));
    } else {
        inet_ntop(AF_INET6, addr.ipv6, text, sizeof(text));
        EXPECT_FALSE(addr.flags & HTC_MD_ADDR_HAS_IPV4) << "a literal IPv6 address has no IPv4 result";
    }
    EXPECT_STREQ(text, c.address);
}

INSTANTIATE_TEST_SUITE_P(LoopbackNames, HtcMdResolve,
                         ::testing::Values(ResolveCase{"localhost", HTC_MD_ADDR_HAS_IPV4, "127.0.0.1"},
                                           ResolveCase{"127.0.0.1", HTC_MD_ADDR_HAS_IPV4, "127.0.0.1"},
                                           ResolveCase{"::1", HTC_MD_ADDR_HAS_IPV6, "::1"}));

TEST_F(HtcMdTest, ResolverRefusesMissingArguments) {
    htc_md_addr addr{};
    EXPECT_EQ(htc_md_resolv_addr(nullptr, &addr), -43);
    EXPECT_EQ(htc_md_resolv_addr("localhost", nullptr), -43);
}

TEST_F(HtcMdTest, RefusedIpv6FallsBackToIpv4AndReturnsItsResult) {
    // ::1 on a port that is bound but not listening refuses (without IPv6 the attempt fails anyway);
    // the IPv4 listener accepts.
    uint16_t port = 0;
    Fd listener(htc_test::boundSocket(false, 0, 4, &port));
    Fd reserved;
    if (htc_test::hasIpv6Loopback()) {
        reserved.reset(htc_test::boundSocket(true, port, -1, &port));
    }
    htc_md_addr addr{};
    ASSERT_EQ(htc_md_resolv_addr("localhost", &addr), 0);
    ASSERT_TRUE(addr.flags & HTC_MD_ADDR_HAS_IPV4);
    addIpv6Loopback(addr);  // this machine's "localhost" may have no IPv6 entry
    addr.port = port;
    TcpRecord tcp;
    ASSERT_EQ(htc_md_tcp_connect(tcp.get(), &addr), 0);
    EXPECT_TRUE(htc_test::waitReadable(listener.get())) << "the IPv4 listener got the connection";
    Fd peer(accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    EXPECT_GE(peer.get(), 0);
    EXPECT_EQ(htc_md_tcp_close(tcp.get()), 0);
}

TEST_F(HtcMdTest, ConnectFailuresGiveTheirCodes) {
    uint16_t port = 0;
    Fd reserved(htc_test::boundSocket(false, 0, -1, &port));  // bound, not listening: refused
    TcpRecord tcp;
    const htc_md_addr refused = ipv4Loopback(port);
    EXPECT_EQ(htc_md_tcp_connect(tcp.get(), &refused), -52);
    EXPECT_EQ(tcp.get()->descriptor, -1);
    const htc_md_addr none{};
    EXPECT_EQ(htc_md_tcp_connect(tcp.get(), &none), -50) << "no address to connect to";

    Connected pair;
    connectPair(tcp.get(), pair);
    EXPECT_EQ(htc_md_tcp_connect(tcp.get(), &refused), -50) << "a socket already open";
}

TEST_F(HtcMdTest, ConnectToAFullAcceptQueueTimesOut) {
    // Backlog 0 holds one connection; once it is queued and never accepted, further SYNs are dropped.
    uint16_t port = 0;
    Fd listener(htc_test::boundSocket(false, 0, 0, &port));
    Fd first(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in to = htc_test::loopback4(port);
    ASSERT_EQ(connect(first.get(), reinterpret_cast<const sockaddr*>(&to), sizeof(to)), 0);
    ASSERT_TRUE(htc_test::waitReadable(listener.get())) << "the first connection is queued";
    TcpRecord tcp(3000);
    const htc_md_addr addr = ipv4Loopback(port);
    EXPECT_EQ(htc_md_tcp_connect(tcp.get(), &addr), -42);
    EXPECT_EQ(tcp.get()->descriptor, -1);
}

TEST_F(HtcMdTest, SendAndReceiveCarryTheBytes) {
    TcpRecord tcp;
    Connected pair;
    connectPair(tcp.get(), pair);
    const std::string request = "ping";
    EXPECT_EQ(htc_md_tcp_send(tcp.get(), request.data(), static_cast<int32_t>(request.size())), 0);
    char got[16] = {};
    ASSERT_TRUE(htc_test::waitReadable(pair.peer.get()));
    EXPECT_EQ(recv(pair.peer.get(), got, sizeof(got), 0), 4);
    EXPECT_STREQ(got, "ping");
    ASSERT_EQ(send(pair.peer.get(), "pong!", 5, 0), 5);
    char answer[16] = {};
    EXPECT_EQ(htc_md_tcp_recv(tcp.get(), answer, sizeof(answer)), 5);
    EXPECT_STREQ(answer, "pong!");
    pair.peer.reset();
    EXPECT_EQ(htc_md_tcp_recv(tcp.get(), answer, sizeof(answer)), 0) << "the peer closed";
    EXPECT_EQ(htc_md_tcp_close(tcp.get()), 0);
    EXPECT_EQ(htc_md_tcp_close(tcp.get()), -50) << "nothing left to close";
}

TEST_F(HtcMdTest, SendingNothingDoesNotTouchTheSocket) {
    TcpRecord tcp;
    EXPECT_EQ(htc_md_tcp_send(tcp.get(), "x", 0), 0) << "no socket at all, still 0";
    EXPECT_EQ(htc_md_tcp_send(tcp.get(), nullptr, -5), 0);
    EXPECT_EQ(htc_md_tcp_send(tcp.get(), "x", 1), -50);
    char buffer[4];
    EXPECT_EQ(htc_md_tcp_recv(tcp.get(), buffer, sizeof(buffer)), -50);
}

TEST_F(HtcMdTest, ReceiveWithoutDataTimesOut) {
    TcpRecord tcp(5000, 5000, 200);
    Connected pair;
    connectPair(tcp.get(), pair);
    char buffer[8];
    EXPECT_EQ(htc_md_tcp_recv(tcp.get(), buffer, sizeof(buffer)), -42);
}

TEST_F(HtcMdTest, CancelFromAnotherThreadWakesAReceiveWithMinus40) {
    TcpRecord tcp(5000, 5000, 60000);
    Connected pair;
    connectPair(tcp.get(), pair);
    std::atomic<int32_t> result{1};
    std::thread receiver([&] {
        char buffer[8];
        result = htc_md_tcp_recv(tcp.get(), buffer, sizeof(buffer));
    });
    // Cancelling before the receive starts waiting is fine too: the socket is shut down either way.
    EXPECT_EQ(htc_md_tcp_cancel(tcp.get()), 0);
    receiver.join();
    EXPECT_EQ(result.load(), -40);
    EXPECT_GE(tcp.get()->descriptor, 0) << "the socket stays until the next close";
    EXPECT_EQ(htc_md_tcp_close(tcp.get()), 0);
    EXPECT_EQ(tcp.get()->cancel_flag, 0);
    EXPECT_EQ(htc_md_tcp_cancel(tcp.get()), -50) << "nothing to cancel once closed";
}

TEST_F(HtcMdTest, CancelAfterCloseNeverReachesTheReusedDescriptorNumber) {
    TcpRecord tcp;
    Connected pair;
    connectPair(tcp.get(), pair);
    const int old_number = tcp.get()->descriptor;
    ASSERT_EQ(htc_md_tcp_close(tcp.get()), 0);
    // POSIX hands out the lowest free number: the next socket takes the one just closed.
    uint16_t port = 0;
    Fd other_listener(htc_test::boundSocket(false, 0, 4, &port));
    Fd reused(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in to = htc_test::loopback4(port);
    ASSERT_EQ(connect(reused.get(), reinterpret_cast<const sockaddr*>(&to), sizeof(to)), 0);
    const bool number_reused = reused.get() == old_number || other_listener.get() == old_number;
    EXPECT_TRUE(number_reused) << "the test needs the number reused";
    EXPECT_EQ(htc_md_tcp_cancel(tcp.get()), -50);
    Fd accepted(accept4(other_listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_EQ(send(reused.get(), "still", 5, MSG_NOSIGNAL), 5) << "the new owner's socket was not shut down";
    char got[8] = {};
    ASSERT_TRUE(htc_test::waitReadable(accepted.get()));
    EXPECT_EQ(recv(accepted.get(), got, sizeof(got), 0), 5);
}

TEST_F(HtcMdTest, CancelsRacingWithConnectAndCloseOnlyEverHitTheirOwnSocket) {
    // One thread cancels without pause while the owner connects, talks and closes over and over, and
    // opens a bystander socket right after each close (it takes the closed number). Every owner step
    // ends with 0 or -40, and no bystander is ever shut down.
    uint16_t port = 0;
    Fd listener(htc_test::boundSocket(false, 0, 64, &port));
    TcpRecord tcp(5000, 5000, 5000);
    std::atomic<bool> done{false};
    std::thread canceller([&] {
        while (!done.load()) {
            htc_md_tcp_cancel(tcp.get());
        }
    });
    const htc_md_addr addr = ipv4Loopback(port);
    int bystanders_shut_down = 0;
    for (int round = 0; round < 200; ++round) {
        const int32_t connected = htc_md_tcp_connect(tcp.get(), &addr);
        EXPECT_TRUE(connected == 0 || connected == -40) << connected;
        while (htc_test::waitReadable(listener.get(), 0)) {
            Fd accepted(accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        }
        if (connected == 0) {
            const int32_t sent = htc_md_tcp_send(tcp.get(), "x", 1);
            EXPECT_TRUE(sent == 0 || sent == -40 || sent == -51) << sent;
            htc_md_tcp_close(tcp.get());
        }
        int pair[2] = {-1, -1};
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        Fd a(pair[0]);
        Fd b(pair[1]);
        if (send(a.get(), "y", 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1) {
            ++bystanders_shut_down;
        }
    }
    done = true;
    canceller.join();
    EXPECT_EQ(bystanders_shut_down, 0);
}

TEST_F(HtcMdTest, SendToAPeerThatWentAwayFailsWithoutSigpipe) {
    // SIGPIPE stays blocked in this thread, so a send without MSG_NOSIGNAL would leave it pending.
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    sigset_t previous;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &pipe_only, &previous), 0);
    {
        TcpRecord tcp;
        Connected pair;
        connectPair(tcp.get(), pair);
        pair.peer.reset();  // FIN first; our next bytes then earn a reset, and the send after that EPIPE
        char buffer[4];
        ASSERT_EQ(htc_md_tcp_recv(tcp.get(), buffer, sizeof(buffer)), 0);
        int32_t result = 0;
        for (int attempt = 0; attempt < 1000 && result == 0; ++attempt) {
            result = htc_md_tcp_send(tcp.get(), "more", 4);
            if (result == 0) {
                htc_test::waitReadable(tcp.get()->descriptor, 10);  // let the reset arrive
            }
        }
        EXPECT_EQ(result, -51);
    }
    sigset_t pending;
    sigemptyset(&pending);
    ASSERT_EQ(sigpending(&pending), 0);
    const bool raised = sigismember(&pending, SIGPIPE) == 1;
    if (raised) {
        const timespec no_wait{0, 0};
        sigtimedwait(&pipe_only, nullptr, &no_wait);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    EXPECT_FALSE(raised) << "a send raised SIGPIPE";
}

TEST_F(HtcMdTest, TlsHooksFailAndTheirSetUpSucceeds) {
    htc_md_ssl ssl{};
    htc_md_tcp tcp{};
    char buffer[4] = {};
    EXPECT_EQ(htc_md_ssl_init_module(), 0);
    EXPECT_EQ(htc_md_ssl_setup(&ssl, nullptr), 0);
    EXPECT_EQ(htc_md_ssl_make_session(&ssl, &tcp, 443, "localhost"), -1);
    EXPECT_EQ(htc_md_ssl_send(&ssl, "x", 1), -1);
    EXPECT_EQ(htc_md_ssl_recv(&ssl, buffer, sizeof(buffer)), -1);
    EXPECT_EQ(htc_md_ssl_term_session(&ssl), -1);
    EXPECT_EQ(htc_md_ssl_cleanup(&ssl), 0);
}

TEST_F(HtcMdTest, ModuleLockLocksAndUnlocks) {
    EXPECT_EQ(htc_md_os_init_module(), 0);
    EXPECT_EQ(htc_md_tcp_init_module(), 0);
    htc_md_lockrec lock{};
    EXPECT_EQ(htc_md_lock_setup(&lock), 0);
    EXPECT_EQ(htc_md_lock(&lock), 0);
    std::atomic<bool> other_got_it{false};
    std::thread other([&] {
        htc_md_lock(nullptr);
        other_got_it = true;
        htc_md_unlock(nullptr);
    });
    EXPECT_FALSE(other_got_it.load()) << "held here, so the other thread cannot have it yet";
    EXPECT_EQ(htc_md_unlock(&lock), 0);
    other.join();
    EXPECT_TRUE(other_got_it.load());
    EXPECT_EQ(htc_md_lock_cleanup(&lock), 0);
}

}  // namespace
