#pragma once

#include "IVTUDPPortKeeper.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

namespace VELTRANO {

/**
 * The keeper behind IVTUDPPortKeeper. Its thread works in turns (1 s in the product) and sends the
 * keep-alive datagrams on every third turn, the first turn included. Destruction stops the thread within a
 * turn and forgets the pairs without closing their sockets (resetUdpPortSet does that).
 */
class VTUDPPortKeeper final : public IVTUDPPortKeeper {
public:
    /** A kept pair; pairs with the same local port are the same key. */
    struct PortSet {
        netc_endpoint local;
        netc_endpoint remote;
        bool operator<(const PortSet& other) const { return local.port < other.local.port; }
    };

    static constexpr std::chrono::milliseconds kTurn{1000};
    static constexpr uint32_t kTurnsPerKeepalive = 3;
    static constexpr uint32_t kRecvBufferBytes = 1200;

    /** `turn` other than kTurn only for tests that cannot wait for the product cadence. */
    explicit VTUDPPortKeeper(std::chrono::milliseconds turn = kTurn);
    ~VTUDPPortKeeper() override;
    VTUDPPortKeeper(const VTUDPPortKeeper&) = delete;
    VTUDPPortKeeper& operator=(const VTUDPPortKeeper&) = delete;
    VTUDPPortKeeper(VTUDPPortKeeper&&) = delete;
    VTUDPPortKeeper& operator=(VTUDPPortKeeper&&) = delete;

    bool addUdpPortSet(const netc_endpoint& local, const netc_endpoint& remote) override;
    bool delUdpPortSet(const netc_endpoint& local, const netc_endpoint& remote) override;
    void resetUdpPortSet() override;

private:
    void run();
    void sendKeepalives();
    bool waitTurn();

    const std::chrono::milliseconds m_turn;
    std::recursive_mutex m_mutex;  // guards m_sets; held during a keep-alive pass
    std::map<PortSet, uint32_t> m_sets;
    std::mutex m_stopMutex;
    std::condition_variable m_stopWake;
    bool m_stop = false;
    std::thread m_thread;
};

}  // namespace VELTRANO
