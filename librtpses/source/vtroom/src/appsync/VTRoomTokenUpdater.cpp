#include "VTRoomTokenUpdater.h"

#include <chrono>

namespace VELTRANO {

std::shared_ptr<VTRoomTokenUpdater> VTRoomTokenUpdater::create(
    uint32_t timeout_ms, const std::shared_ptr<Broadcaster>& broadcaster) {
    std::shared_ptr<VTRoomTokenUpdater> updater(new VTRoomTokenUpdater(timeout_ms, broadcaster));
    std::weak_ptr<VTRoomTokenUpdater> weak = updater;
    broadcaster->subscribe(weak, Notification::Key::loginResult, [weak](const Notification&) {
        if (auto alive = weak.lock()) {
            alive->onLoginResult();
        }
    });
    return updater;
}

std::shared_ptr<IVTRoomTokenUpdater> IVTRoomTokenUpdater::getSingletonInstance(uint32_t timeout_ms) {
    static std::mutex mutex;
    static std::shared_ptr<VTRoomTokenUpdater> instance;
    std::lock_guard<std::mutex> lock(mutex);
    if (!instance) {
        instance =
            VTRoomTokenUpdater::create(timeout_ms, BroadcastProvider::broadcaster(BroadcastProvider::kMain));
    }
    return instance;
}

bool VTRoomTokenUpdater::updateTokenSync() {
    std::unique_lock<std::mutex> lock(m_mutex);
    const uint64_t round = m_completed_rounds;
    const bool ask = !m_pending;
    m_pending = true;
    if (ask) {
        lock.unlock();
        m_broadcaster->post(Notification::Key::sessionRefreshRequest);
        lock.lock();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timeout_ms);
    ++m_waiters;
    const bool refreshed =
        m_condition.wait_until(lock, deadline, [&] { return m_completed_rounds != round; });
    --m_waiters;
    if (!refreshed && m_completed_rounds == round) {
        // Nobody reported: the next caller asks again instead of joining a round that never ends.
        m_pending = false;
    }
    return refreshed;
}

size_t VTRoomTokenUpdater::waiters() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_waiters;
}

void VTRoomTokenUpdater::onLoginResult() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_pending) {
        return;  // nobody asked: a later caller starts a round of its own
    }
    m_pending = false;
    ++m_completed_rounds;
    m_condition.notify_all();
}

}  // namespace VELTRANO
