/*
 * Forwards UDP datagrams between two endpoints through a pair of loopback sockets, adding random
 * delay and loss. After create has bound the sockets and started the thread, route fixes the two
 * ends once and returns the addresses each should send to. The thread receives on both sockets,
 * queues each surviving datagram by its release time and sends it from the opposite socket.
 * Impairment, counters and the stop flag are atomics, while the ends are published through the
 * ready flag.
 */
#include "udp_jitter_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <chrono>
#include <map>
#include <random>
#include <vector>

namespace VELTRANO::Loopback {

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in toSockaddr(const netc_endpoint& end) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The address bytes are already in network order and are copied as they are; only the port
    // needs htons.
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
    // getsockname overwrites `address` with the bound one, from which the chosen port is taken
    // below.
    socklen_t length = sizeof(address);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    end->port = ntohs(address.sin_port);
    return fd;
}

void sendTo(int fd, const netc_endpoint& end, const std::vector<uint8_t>& data) {
    const sockaddr_in address = toSockaddr(end);
    // A full socket buffer loses the datagram, as the network would.
    ::sendto(fd, data.data(), data.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&address),
             sizeof(address));
}

// Owns a copy of the bytes, because the receive buffer is reused while datagrams wait.
struct Pending {
    int socket;
    netc_endpoint to;
    std::vector<uint8_t> data;
};

}  // namespace

// `error` must not be null, as it is written on failure. The destructor then closes whatever
// sockets were opened. The seed fixes the sequence of random numbers, though which datagram draws
// which number still depends on arrival order.
std::unique_ptr<UdpJitterRelay> UdpJitterRelay::create(uint32_t seed, std::string* error) {
    std::unique_ptr<UdpJitterRelay> relay(new UdpJitterRelay);
    relay->m_seed = seed;
    relay->m_socket_a = bindLoopback(4, &relay->m_relay_a);
    relay->m_socket_b = bindLoopback(5, &relay->m_relay_b);
    if (relay->m_socket_a < 0 || relay->m_socket_b < 0) {
        *error = "cannot bind the relay's sockets";
        return nullptr;
    }
    try {
        // Started last, because run reads the sockets and the seed without a lock.
        relay->m_thread = std::thread([raw = relay.get()] { raw->run(); });
    } catch (...) {
        *error = "cannot start the relay thread";
        return nullptr;
    }
    return relay;
}

UdpJitterRelay::~UdpJitterRelay() {
    // The thread must have ended before the sockets are closed, or it could poll descriptors that
    // were closed or reused. It notices the flag after at most one poll timeout, about 20 ms;
    // datagrams still waiting are discarded.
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
    // The first IPv4 pair takes the relay. Any later pair, or one of another family, gets its own
    // ends back and talks directly. In both cases the first of the result is where a sends and the
    // second where b sends.
    if (m_is_routed || a.addr.family != NETC_AF_INET4 || b.addr.family != NETC_AF_INET4) {
        return {b, a};
    }
    m_is_routed = true;
    m_end_a = a;
    m_end_b = b;
    // Set after both ends are written: the release pairs with the acquire in run, which reads them
    // without the mutex.
    m_is_ready.store(true, std::memory_order_release);
    return {m_relay_a, m_relay_b};
}

void UdpJitterRelay::setImpairment(uint32_t jitter_ms, uint32_t drop_percent) {
    // Each value takes effect from the next datagram received; those already queued keep their
    // release time.
    m_jitter_ms.store(jitter_ms, std::memory_order_relaxed);
    m_drop_percent.store(drop_percent, std::memory_order_relaxed);
}

void UdpJitterRelay::run() {
    // A network does not stall when the machine is busy: the relay runs above ordinary threads (below
    // the audio threads) where the system allows it, and waits to the microsecond instead of spinning.
    sched_param param{};
    param.sched_priority = 40;
    (void)pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    std::mt19937 random(m_seed);
    // Ordered by release time, so a datagram with a shorter delay overtakes an earlier one. Those
    // with equal times keep their arrival order.
    std::multimap<Clock::time_point, Pending> waiting;
    std::array<pollfd, 2> fds{{{m_socket_a, POLLIN, 0}, {m_socket_b, POLLIN, 0}}};
    std::vector<uint8_t> buffer(65536);
    while (!m_stop.load(std::memory_order_acquire)) {
        // The longest wait, 20 ms, bounds how late a stop request is noticed when nothing arrives.
        int64_t timeout_ns = 20'000'000;
        if (!waiting.empty()) {
            const auto until =
                std::chrono::duration_cast<std::chrono::nanoseconds>(waiting.begin()->first - Clock::now());
            // With the first release 3 ms away the wait is 3000000 ns; an overdue one gives 0, so
            // the poll returns at once.
            timeout_ns = std::clamp<int64_t>(until.count(), 0, timeout_ns);
        }
        const timespec timeout{static_cast<time_t>(timeout_ns / 1'000'000'000),
                               static_cast<long>(timeout_ns % 1'000'000'000)};
        if (::ppoll(fds.data(), fds.size(), &timeout, nullptr) > 0) {
            for (size_t i = 0; i < fds.size(); ++i) {
                if ((fds[i].revents & POLLIN) == 0) {
                    continue;
                }
                // Read even before the route is set, so early datagrams are thrown away instead of
                // piling up in the socket and being forwarded later.
                const ssize_t got = ::recv(fds[i].fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
                if (got < 0 || !m_is_ready.load(std::memory_order_acquire)) {
                    continue;
                }
                const netc_endpoint& destination = i == 0 ? m_end_b : m_end_a;
                const uint32_t drop = m_drop_percent.load(std::memory_order_relaxed);
                // With drop at 25, remainders 0 to 24 are lost; at 100 or more everything is.
                if (drop > 0 && random() % 100 < drop) {
                    m_dropped.fetch_add(1, std::memory_order_relaxed);
                    continue;
                }
                const uint32_t jitter = m_jitter_ms.load(std::memory_order_relaxed);
                // Microseconds, both ends included: a jitter of 5 gives 0 to 5000.
                const auto delay =
                    std::chrono::microseconds(jitter == 0 ? 0 : random() % (jitter * 1000 + 1));
                // What came from a goes out of the socket facing b, so b sees the relay as its partner.
                const int out = i == 0 ? m_socket_b : m_socket_a;
                waiting.emplace(
                    Clock::now() + delay,
                    Pending{out, destination, std::vector<uint8_t>(buffer.begin(), buffer.begin() + got)});
            }
        }
        // Read once per pass. A datagram that comes due during the sends stays queued, and the
        // next poll does not wait for it.
        const auto now = Clock::now();
        while (!waiting.empty() && waiting.begin()->first <= now) {
            const Pending& pending = waiting.begin()->second;
            const auto late_us =
                std::chrono::duration_cast<std::chrono::microseconds>(now - waiting.begin()->first).count();
            // Only a delay beyond the planned release counts: 1000 us is still on time, 1001 is
            // late.
            if (late_us > 1000) {
                m_late_forwards.fetch_add(1, std::memory_order_relaxed);
            }
            if (static_cast<uint64_t>(late_us) > m_max_lateness_us.load(std::memory_order_relaxed)) {
                m_max_lateness_us.store(static_cast<uint64_t>(late_us), std::memory_order_relaxed);
            }
            // Counted before it leaves, so that whoever receives it sees it counted.
            m_forwarded.fetch_add(1, std::memory_order_relaxed);
            sendTo(pending.socket, pending.to, pending.data);
            // Erased after sending, since `pending` refers into this entry.
            waiting.erase(waiting.begin());
        }
    }
}

}  // namespace VELTRANO::Loopback
