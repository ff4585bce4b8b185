#include "udp_jitter_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <chrono>
#include <map>
#include <vector>

namespace VELTRANO::Loopback {

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in toSockaddr(const netc_endpoint& end) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    std::memcpy(&address.sin_addr.s_addr, end.addr.addr, 4);
    address.sin_port = htons(end.port);
    return address;
}

/** A socket bound to 127.0.0.`host` on a port of the system's choosing; *end is set to it. */
int bindLoopback(uint8_t host, netc_endpoint* end) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    *end = {};
    end->addr.family = NETC_AF_INET4;
    end->addr.addr[0] = 127;
    end->addr.addr[3] = host;
    sockaddr_in address = toSockaddr(*end);
    socklen_t length = sizeof(address);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    end->port = ntohs(address.sin_port);
    // The kernel notes each arrival, so a relay thread woken late counts that wait as its own lateness.
    const int stamp = 1;
    (void)::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &stamp, sizeof stamp);
    return fd;
}

/**
 * One datagram without waiting, and when it reached the socket on the steady clock: the kernel's stamp
 * (the real-time clock) moved by how long ago it was, so a wake-up that came late is not hidden. Without a
 * stamp, now.
 */
ssize_t receiveStamped(int fd, std::vector<uint8_t>* buffer, Clock::time_point* arrival) {
    iovec data{buffer->data(), buffer->size()};
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(timespec))];
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t got = ::recvmsg(fd, &message, MSG_DONTWAIT);
    const Clock::time_point now = Clock::now();
    *arrival = now;
    for (cmsghdr* item = CMSG_FIRSTHDR(&message); got >= 0 && item != nullptr;
         item = CMSG_NXTHDR(&message, item)) {
        if (item->cmsg_level == SOL_SOCKET && item->cmsg_type == SCM_TIMESTAMPNS) {
            timespec stamp{};
            timespec real_now{};
            std::memcpy(&stamp, CMSG_DATA(item), sizeof stamp);
            ::clock_gettime(CLOCK_REALTIME, &real_now);
            const int64_t ago_ns = (int64_t{real_now.tv_sec} - stamp.tv_sec) * 1'000'000'000 +
                                   (real_now.tv_nsec - stamp.tv_nsec);
            *arrival = now - std::chrono::nanoseconds(std::max<int64_t>(ago_ns, 0));
        }
    }
    return got;
}

void sendTo(int fd, const netc_endpoint& end, const std::vector<uint8_t>& data) {
    const sockaddr_in address = toSockaddr(end);
    // A full socket buffer loses the datagram, as the network would.
    ::sendto(fd, data.data(), data.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&address),
             sizeof(address));
}

struct Pending {
    int socket;
    netc_endpoint to;
    std::vector<uint8_t> data;
};

}  // namespace

std::unique_ptr<UdpJitterRelay> UdpJitterRelay::create(uint32_t seed, std::string* error) {
    std::unique_ptr<UdpJitterRelay> relay(new UdpJitterRelay(seed));
    relay->m_socket_a = bindLoopback(4, &relay->m_relay_a);
    relay->m_socket_b = bindLoopback(5, &relay->m_relay_b);
    if (relay->m_socket_a < 0 || relay->m_socket_b < 0) {
        *error = "cannot bind the relay's sockets";
        return nullptr;
    }
    try {
        relay->m_thread = std::thread([raw = relay.get()] { raw->run(); });
    } catch (...) {
        *error = "cannot start the relay thread";
        return nullptr;
    }
    return relay;
}

UdpJitterRelay::~UdpJitterRelay() {
    m_stop.store(true, std::memory_order_release);
    if (m_thread.joinable()) {
        m_thread.join();
    }
    for (int fd : {m_socket_a, m_socket_b}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

std::pair<netc_endpoint, netc_endpoint> UdpJitterRelay::route(const netc_endpoint& a,
                                                              const netc_endpoint& b) {
    std::lock_guard<std::mutex> lock(m_route_mutex);
    if (m_is_routed || a.addr.family != NETC_AF_INET4 || b.addr.family != NETC_AF_INET4) {
        return {b, a};
    }
    m_is_routed = true;
    m_end_a = a;
    m_end_b = b;
    m_is_ready.store(true, std::memory_order_release);
    return {m_relay_a, m_relay_b};
}

void UdpJitterRelay::run() {
    // The relay waits to the microsecond instead of spinning.
    Impairment::raiseToNetworkPriority();
    std::multimap<Clock::time_point, Pending> waiting;
    std::array<pollfd, 2> fds{{{m_socket_a, POLLIN, 0}, {m_socket_b, POLLIN, 0}}};
    std::vector<uint8_t> buffer(65536);
    while (!m_stop.load(std::memory_order_acquire)) {
        int64_t timeout_ns = 20'000'000;
        if (!waiting.empty()) {
            const auto until =
                std::chrono::duration_cast<std::chrono::nanoseconds>(waiting.begin()->first - Clock::now());
            timeout_ns = std::clamp<int64_t>(until.count(), 0, timeout_ns);
        }
        const timespec timeout{static_cast<time_t>(timeout_ns / 1'000'000'000),
                               static_cast<long>(timeout_ns % 1'000'000'000)};
        if (::ppoll(fds.data(), fds.size(), &timeout, nullptr) > 0) {
            for (size_t i = 0; i < fds.size(); ++i) {
                if ((fds[i].revents & POLLIN) == 0) {
                    continue;
                }
                Clock::time_point arrival;
                const ssize_t got = receiveStamped(fds[i].fd, &buffer, &arrival);
                if (got < 0 || !m_is_ready.load(std::memory_order_acquire)) {
                    continue;
                }
                const auto due = m_impairment.schedule(arrival);
                if (!due) {
                    continue;
                }
                const netc_endpoint& destination = i == 0 ? m_end_b : m_end_a;
                // What came from a goes out of the socket facing b, so b sees the relay as its partner.
                const int out = i == 0 ? m_socket_b : m_socket_a;
                waiting.emplace(*due, Pending{out, destination,
                                              std::vector<uint8_t>(buffer.begin(), buffer.begin() + got)});
            }
        }
        const auto now = Clock::now();
        while (!waiting.empty() && waiting.begin()->first <= now) {
            const Pending& pending = waiting.begin()->second;
            m_impairment.noteSent(waiting.begin()->first, now);
            sendTo(pending.socket, pending.to, pending.data);
            waiting.erase(waiting.begin());
        }
    }
}

}  // namespace VELTRANO::Loopback
