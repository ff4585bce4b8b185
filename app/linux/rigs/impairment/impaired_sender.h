#pragma once

// Loss and jitter on every datagram this process sends through the socket layer, except to the
// addresses it is told to spare (the servers): the member program's stand-in for a lossy path to each
// partner, where the kernel offers no impairment of its own. Diverts netc_sendUdp while it lives.

#include "datagram_impairment.h"

#include <netc.h>
#include <netc_diversion.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace VELTRANO::Impairment {

class ImpairedSender final {
public:
    /** Starts the sending thread and diverts the socket layer's sends to addresses not in `spared`; they
     *  go out unchanged until impair() is called. Null with *error when the thread cannot start. One at a
     *  time per process. */
    static std::unique_ptr<ImpairedSender> start(uint32_t seed, std::vector<netc_addr> spared,
                                                 std::string* error);

    /** From now on each of those sends is lost with `drop_percent` or sent after a uniform 0..jitter_ms.
     *  Any thread. */
    void impair(uint32_t jitter_ms, uint32_t drop_percent) { m_impairment.set(jitter_ms, drop_percent); }

    /** Ends the diversion and the thread; datagrams still waiting are lost. Only once nothing sends any
     *  more (after the engine ended), so that no send is still inside the diversion. */
    ~ImpairedSender();
    ImpairedSender(const ImpairedSender&) = delete;
    ImpairedSender& operator=(const ImpairedSender&) = delete;
    ImpairedSender(ImpairedSender&&) = delete;
    ImpairedSender& operator=(ImpairedSender&&) = delete;

    const DatagramImpairment& figures() const { return m_impairment; }
    /** Datagrams sent straight to a spared address. */
    uint64_t spared() const { return m_spared_sends.load(std::memory_order_relaxed); }

private:
    using Clock = DatagramImpairment::Clock;
    struct Waiting {
        uint32_t slot;
        netc_endpoint to;
        std::vector<uint8_t> data;
    };

    ImpairedSender(uint32_t seed, std::vector<netc_addr> spared);
    static bool take(void* context, uint32_t slot, const void* data, uint32_t length,
                     const netc_endpoint* dest);
    bool isSpared(const netc_addr& addr) const;
    void run();

    DatagramImpairment m_impairment;
    const std::vector<netc_addr> m_spared;
    std::atomic<uint64_t> m_spared_sends{0};
    netc_diversion m_diversion{};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::multimap<Clock::time_point, Waiting> m_waiting;  // guarded by m_mutex
    bool m_stop = false;                                  // guarded by m_mutex
    std::thread m_thread;
};

}  // namespace VELTRANO::Impairment
