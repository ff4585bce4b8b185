#pragma once
// Shared by the HTTP client tests: a fixture that proves no descriptor is left open, and small
// loopback TCP helpers for the far end.

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace htc_test {

inline int openDescriptorCount() {
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr) {
        return -1;
    }
    int count = 0;
    while (const dirent* entry = readdir(folder)) {
        if (entry->d_name[0] != '.') {
            ++count;
        }
    }
    closedir(folder);
    return count;
}

/** Every test ends with exactly the descriptors it started with. */
class NoDescriptorLeft : public ::testing::Test {
protected:
    void SetUp() override { m_descriptors_before = openDescriptorCount(); }
    void TearDown() override {
        EXPECT_EQ(openDescriptorCount(), m_descriptors_before) << "descriptor left open";
    }

private:
    int m_descriptors_before = 0;
};

/** A TCP socket of the test, closed at the end. */
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    void reset(int fd = -1) {
        if (m_fd >= 0) {
            close(m_fd);
        }
        m_fd = fd;
    }

private:
    int m_fd;
};

inline sockaddr_in loopback4(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

inline sockaddr_in6 loopback6(uint16_t port) {
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    address.sin6_port = htons(port);
    return address;
}

/** A bound TCP socket on 127.0.0.1 or ::1 (port 0: chosen by the system); listening when backlog >= 0. */
inline int boundSocket(bool ipv6, uint16_t port, int backlog, uint16_t* bound_port) {
    const int fd = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage address{};
    socklen_t size = 0;
    if (ipv6) {
        const sockaddr_in6 v6 = loopback6(port);
        std::memcpy(&address, &v6, sizeof(v6));
        size = sizeof(v6);
    } else {
        const sockaddr_in v4 = loopback4(port);
        std::memcpy(&address, &v4, sizeof(v4));
        size = sizeof(v4);
    }
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), size), 0) << std::strerror(errno);
    if (backlog >= 0) {
        EXPECT_EQ(listen(fd, backlog), 0);
    }
    EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
    *bound_port = ipv6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port)
                       : ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    return fd;
}

/** Whether this machine has an IPv6 loopback to bind (containers often run without IPv6). */
inline bool hasIpv6Loopback() {
    const int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const sockaddr_in6 address = loopback6(0);
    const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return bound;
}

inline bool waitReadable(int fd, int timeout_ms = 5000) {
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, timeout_ms) == 1;
}

}  // namespace htc_test
