// A non-blocking connect that the system completes at once is a success. Linux reports loopback TCP
// connects as in progress, so this executable stands in for the system call: while `g_complete_now`
// is set, connect() finishes the connection before returning 0.
#include "htc_md.h"
#include "htc_test_util.h"

#include <dlfcn.h>
#include <fcntl.h>

#include <gtest/gtest.h>

#include <atomic>

namespace {

std::atomic<bool> g_complete_now{false};
std::atomic<int> g_completed_at_once{0};

using ConnectFunction = int (*)(int, const sockaddr*, socklen_t);

}  // namespace

extern "C" int connect(int fd, const sockaddr* address, socklen_t size) {
    static const auto system_connect = reinterpret_cast<ConnectFunction>(dlsym(RTLD_NEXT, "connect"));
    if (!g_complete_now.load()) {
        return system_connect(fd, address, size);
    }
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    const int result = system_connect(fd, address, size);
    fcntl(fd, F_SETFL, flags);
    if (result == 0) {
        ++g_completed_at_once;
    }
    return result;
}

namespace {

class HtcConnectNow : public htc_test::NoDescriptorLeft {};

TEST_F(HtcConnectNow, ConnectionCompletedAtOnceIsASuccess) {
    uint16_t port = 0;
    htc_test::Fd listener(htc_test::boundSocket(false, 0, 4, &port));
    htc_md_tcp tcp{};
    ASSERT_EQ(htc_md_tcp_setup(&tcp, nullptr), 0);
    htc_md_addr addr{};
    addr.flags = HTC_MD_ADDR_HAS_IPV4;
    addr.port = port;
    const in_addr v4{htonl(INADDR_LOOPBACK)};
    std::memcpy(addr.ipv4, &v4, 4);
    g_complete_now = true;
    const int32_t result = htc_md_tcp_connect(&tcp, &addr);
    g_complete_now = false;
    EXPECT_EQ(g_completed_at_once.load(), 1) << "the stand-in completed the connect";
    EXPECT_EQ(result, 0);
    htc_test::Fd peer(accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_GE(peer.get(), 0);
    EXPECT_EQ(htc_md_tcp_send(&tcp, "ok", 2), 0) << "the socket is usable";
    char got[4] = {};
    ASSERT_TRUE(htc_test::waitReadable(peer.get()));
    EXPECT_EQ(recv(peer.get(), got, sizeof(got), 0), 2);
    EXPECT_EQ(htc_md_tcp_cleanup(&tcp), 0);
}

}  // namespace
