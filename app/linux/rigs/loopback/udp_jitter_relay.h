#pragma once

// A UDP relay on 127.0.0.1 between the two members of a ticket, which can delay each datagram by a
// random share of a jitter span and drop a share of them, to see how the receive buffers adapt.

#include <datagram_impairment.h>
#include <netc.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace VELTRANO::Loopback {

class UdpJitterRelay final {
public:
    /** Binds the two relay sockets (127.0.0.4 facing member a, 127.0.0.5 facing b, neither an address
     *  of an interface, which the RTP core would refuse) and starts the relay thread. Null with *error
     *  on failure. */
    static std::unique_ptr<UdpJitterRelay> create(uint32_t seed, std::string* error);

    /** Stops the thread and closes the sockets; datagrams still waiting are dropped. */
    ~UdpJitterRelay();
    UdpJitterRelay(const UdpJitterRelay&) = delete;
    UdpJitterRelay& operator=(const UdpJitterRelay&) = delete;
    UdpJitterRelay(UdpJitterRelay&&) = delete;
    UdpJitterRelay& operator=(UdpJitterRelay&&) = delete;

    /**
     * Puts the relay between the members' own ends a and b (IPv4; the first ticket only, later calls
     * route straight). Returns the ends that a and b send to. Any thread; does not block.
     */
    std::pair<netc_endpoint, netc_endpoint> route(const netc_endpoint& a, const netc_endpoint& b);

    /** From now on each datagram waits a uniform 0..jitter_ms and `drop_percent` of them are lost.
     *  Any thread. */
    void setImpairment(uint32_t jitter_ms, uint32_t drop_percent) {
        m_impairment.set(jitter_ms, drop_percent);
    }

    uint64_t forwarded() const { return m_impairment.forwarded(); }
    uint64_t dropped() const { return m_impairment.dropped(); }
    /** Datagrams sent more than 1 ms after they were due (their kernel arrival plus their delay), and
     *  the largest lateness: a relay that was not scheduled in time added jitter of its own. */
    uint64_t lateForwards() const { return m_impairment.lateForwards(); }
    uint64_t maxLatenessUs() const { return m_impairment.maxLatenessUs(); }

private:
    explicit UdpJitterRelay(uint32_t seed) : m_impairment(seed) {}
    void run();

    int m_socket_a = -1;        // faces member a
    int m_socket_b = -1;        // faces member b
    netc_endpoint m_relay_a{};  // the relay's end facing a
    netc_endpoint m_relay_b{};
    // Where datagrams go: written once by route() before the ready flag is published.
    netc_endpoint m_end_a{};
    netc_endpoint m_end_b{};
    std::atomic<bool> m_is_ready{false};
    std::atomic<bool> m_stop{false};
    Impairment::DatagramImpairment m_impairment;  // only the relay thread schedules
    std::mutex m_route_mutex;
    bool m_is_routed = false;
    std::thread m_thread;
};

}  // namespace VELTRANO::Loopback
