/*
 * Gives a test its own UDP endpoint in the loopback range. The constructor binds the socket and
 * learns its port; receive and sendTo then share that one descriptor until the destructor closes
 * it.
 */
#include "PeerSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace VELTRANO::TestLoopback {

namespace {

sockaddr_in loopbackAddress(uint8_t last, uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(0x7F000000u | last);
    address.sin_port = htons(port);
    return address;
}

}  // namespace

PeerSocket::PeerSocket(uint8_t last) {
    m_fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local = loopbackAddress(last, 0);
    EXPECT_EQ(bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)), 0);
    // getsockname reads the buffer's capacity from size, so it must be set before the call.
    socklen_t size = sizeof(local);
    EXPECT_EQ(getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &size), 0);
    m_port = ntohs(local.sin_port);
}

PeerSocket::~PeerSocket() {
    close(m_fd);
}

std::vector<uint8_t> PeerSocket::receive(std::chrono::milliseconds deadline) const {
    pollfd entry{m_fd, POLLIN, 0};
    if (poll(&entry, 1, static_cast<int>(deadline.count())) != 1) {
        return {};
    }
    std::vector<uint8_t> datagram(2048);
    const ssize_t got = recv(m_fd, datagram.data(), datagram.size(), 0);
    // A failed recv or a datagram without payload also ends up empty, like a time-out; one longer
    // than 2048 bytes is cut to 2048.
    datagram.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return datagram;
}

ssize_t PeerSocket::sendTo(uint8_t last, uint16_t port, const std::vector<uint8_t>& datagram) const {
    const sockaddr_in to = loopbackAddress(last, port);
    return sendto(m_fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                  sizeof(to));
}

}  // namespace VELTRANO::TestLoopback
