/*
 * Turns login results that arrive on the bus into a blocking wait for a fresh token. The first
 * caller of a round posts the refresh request, callers that come while it is pending only wait,
 * and the login result advances a counter and wakes them together. The static functions share one
 * holder whose mutex is taken before the updater's own.
 */
#include "VTRoomTokenUpdater.h"

#include <chrono>

namespace VELTRANO {

namespace {

// The process-wide updater and the bus it was given; the bus may come before or after the updater.
struct ProcessUpdater {
    std::mutex mutex;
    std::shared_ptr<VTRoomTokenUpdater> instance;
    std::shared_ptr<IVTRoomTokenBus> bus;
};

ProcessUpdater& processUpdater() {
    static ProcessUpdater process;
    return process;
}

}  // namespace

std::shared_ptr<VTRoomTokenUpdater> VTRoomTokenUpdater::create(uint32_t timeout_ms,
                                                               std::shared_ptr<IVTRoomTokenBus> bus) {
    std::shared_ptr<VTRoomTokenUpdater> updater(new VTRoomTokenUpdater(timeout_ms));
    // Must follow the shared_ptr's construction: setBus takes weak_from_this, which is still empty
    // inside the constructor.
    updater->setBus(std::move(bus));
    return updater;
}

void VTRoomTokenUpdater::setBus(std::shared_ptr<IVTRoomTokenBus> bus) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bus = bus;
    }
    if (bus) {
        std::weak_ptr<VTRoomTokenUpdater> weak = weak_from_this();
        // Called with m_mutex released, because the callback locks it in onLoginResult. The weak
        // pointer keeps the subscription from extending the updater's life.
        bus->subscribeLoginResult(weak, [weak] {
            if (auto alive = weak.lock()) {
                alive->onLoginResult();
            }
        });
    }
}

std::shared_ptr<IVTRoomTokenUpdater> IVTRoomTokenUpdater::getSingletonInstance(uint32_t timeout_ms) {
    ProcessUpdater& process = processUpdater();
    std::lock_guard<std::mutex> lock(process.mutex);
    if (!process.instance) {
        process.instance = VTRoomTokenUpdater::create(timeout_ms, process.bus);
    }
    return process.instance;
}

void IVTRoomTokenUpdater::setProcessBus(std::shared_ptr<IVTRoomTokenBus> bus) {
    ProcessUpdater& process = processUpdater();
    std::lock_guard<std::mutex> lock(process.mutex);
    process.bus = bus;
    if (process.instance) {
        // Subscribes while the process mutex is held, so a bus must not call either static
        // function from subscribeLoginResult.
        process.instance->setBus(std::move(bus));
    }
}

bool VTRoomTokenUpdater::updateTokenSync() {
    std::unique_lock<std::mutex> lock(m_mutex);
    const std::shared_ptr<IVTRoomTokenBus> bus = m_bus;
    if (!bus) {
        return false;  // nobody to ask for a token
    }
    // Read before the mutex is released for posting. With 4 rounds completed, an answer given
    // inside postRefreshRequest makes it 5, and the wait below returns true at once instead of
    // missing the wake-up.
    const uint64_t round = m_completed_rounds;
    const bool ask = !m_pending;
    m_pending = true;
    if (ask) {
        lock.unlock();
        bus->postRefreshRequest();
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
