#include "VTUDPPortKeeper.h"

#include <vtinternallog.h>

#include <string>

namespace VELTRANO {

namespace {

void logPortSet(const char* message, const netc_endpoint& local, const netc_endpoint& remote) {
    addILog(message, {{"srcport", std::to_string(local.port)}, {"dstport", std::to_string(remote.port)}},
            IVTInternalLog::OTHER, IVTInternalLog::INFO);
}

void drainSocket(uint32_t slot) {
    uint8_t buffer[VTUDPPortKeeper::kRecvBufferBytes];
    netc_endpoint from{};
    /* A second read only when the first found data: the keeper does not serve a flood. */
    for (int attempt = 0; attempt < 2; ++attempt) {
        const uint32_t ret = netc_recvUdp(slot, buffer, sizeof(buffer), &from, 0);
        addILog("UDP Port Keeper recv data", {{"ret", static_cast<int32_t>(ret)}}, IVTInternalLog::OTHER,
                IVTInternalLog::DEBUG);
        if (ret == 0 || ret > sizeof(buffer)) {
            break;
        }
    }
}

}  // namespace

VTUDPPortKeeper::VTUDPPortKeeper(std::chrono::milliseconds turn) : m_turn(turn) {
    m_thread = std::thread([this] { run(); });
}

VTUDPPortKeeper::~VTUDPPortKeeper() {
    {
        std::lock_guard<std::mutex> lock(m_stopMutex);
        m_stop = true;
    }
    m_stopWake.notify_all();
    m_thread.join();
}

bool VTUDPPortKeeper::addUdpPortSet(const netc_endpoint& local, const netc_endpoint& remote) {
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        /* Looked up before binding: a second socket on a kept port could never be bound anyway. */
        if (m_sets.find(PortSet{local, remote}) == m_sets.end()) {
            netc_sock_create create{};
            create.local = local;
            const uint32_t slot = netc_createSock(&create, nullptr);
            if (slot >= NETC_SLOT_COUNT) {
                return false;
            }
            m_sets.emplace(PortSet{local, remote}, slot);
        }
    }
    logPortSet("UDP Port Keeper add portset", local, remote);
    return true;
}

bool VTUDPPortKeeper::delUdpPortSet(const netc_endpoint& local, const netc_endpoint& remote) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto found = m_sets.find(PortSet{local, remote});
    if (found == m_sets.end()) {
        return false;
    }
    const uint32_t slot = found->second;
    m_sets.erase(found);
    (void)netc_deleteSock(slot);
    logPortSet("UDP Port Keeper del portset", local, remote);
    return true;
}

void VTUDPPortKeeper::resetUdpPortSet() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const auto& [set, slot] : m_sets) {
        (void)netc_deleteSock(slot);
    }
    m_sets.clear();
}

void VTUDPPortKeeper::run() {
    for (uint32_t turn = 0;; ++turn) {
        if (turn % kTurnsPerKeepalive == 0) {
            sendKeepalives();
        }
        if (!waitTurn()) {
            return;
        }
    }
}

void VTUDPPortKeeper::sendKeepalives() {
    static const uint8_t kKeepalive[1] = {0};
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const auto& [set, slot] : m_sets) {
        (void)netc_sendUdp(slot, kKeepalive, sizeof(kKeepalive), &set.remote, 0);
        addILog("UDP Port Keeper send keepalive", IVTInternalLog::OTHER, IVTInternalLog::DEBUG);
        drainSocket(slot);
    }
}

bool VTUDPPortKeeper::waitTurn() {
    std::unique_lock<std::mutex> lock(m_stopMutex);
    return !m_stopWake.wait_for(lock, m_turn, [this] { return m_stop; });
}

std::shared_ptr<IVTUDPPortKeeper> IVTUDPPortKeeper::getSingletonInstance() {
    /* Made first so that it is destroyed last: the keeper's thread logs until the keeper is gone. */
    (void)IVTInternalLog::getSingletonInstance();
    static std::mutex mutex;
    static std::shared_ptr<IVTUDPPortKeeper> instance;
    std::lock_guard<std::mutex> lock(mutex);
    if (!instance) {
        instance = std::make_shared<VTUDPPortKeeper>();
    }
    return instance;
}

}  // namespace VELTRANO
