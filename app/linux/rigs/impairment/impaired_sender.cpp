/*
 * Holds back or drops outgoing datagrams while impairment is active. The socket layer hands each
 * send to take() on the sender's thread: false leaves the send to the layer, true means it was
 * dropped or queued here. Queued copies sit in m_waiting, ordered by due time, until run() sends
 * them from its own thread. m_mutex guards that queue and the stop flag, and is also held around
 * schedule() and noteSent().
 */
#include "impaired_sender.h"

#include <cstring>

namespace VELTRANO::Impairment {

ImpairedSender::ImpairedSender(uint32_t seed, std::vector<netc_addr> spared)
    : m_impairment(seed), m_spared(std::move(spared)) {}

std::unique_ptr<ImpairedSender> ImpairedSender::start(uint32_t seed, std::vector<netc_addr> spared,
                                                      std::string* error) {
    // The constructor is private, so std::make_unique could not reach it.
    std::unique_ptr<ImpairedSender> sender(new ImpairedSender(seed, std::move(spared)));
    try {
        // The thread starts before the diversion is set, so a queued datagram always has a thread
        // to send it.
        sender->m_thread = std::thread([raw = sender.get()] { raw->run(); });
    } catch (...) {
        *error = "cannot start the impaired sender's thread";
        return nullptr;
    }
    sender->m_diversion = {&ImpairedSender::take, sender.get()};
    netc_setDiversion(&sender->m_diversion);
    return sender;
}

ImpairedSender::~ImpairedSender() {
    netc_setDiversion(nullptr);
    {
        // Set under the mutex, so run() cannot miss the stop between testing m_stop and starting
        // to wait.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

bool ImpairedSender::isSpared(const netc_addr& addr) const {
    for (const netc_addr& spared : m_spared) {
        // The port plays no part: every port of a spared address is spared.
        if (spared.family == addr.family && std::memcmp(spared.addr, addr.addr, sizeof(addr.addr)) == 0) {
            return true;
        }
    }
    return false;
}

bool ImpairedSender::take(void* context, uint32_t slot, const void* data, uint32_t length,
                          const netc_endpoint* dest) {
    auto* self = static_cast<ImpairedSender*>(context);
    if (!self->m_impairment.isActive()) {
        return false;
    }
    if (self->isSpared(dest->addr)) {
        self->m_spared_sends.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    bool is_first = false;
    {
        std::lock_guard<std::mutex> lock(self->m_mutex);
        const auto due = self->m_impairment.schedule(Clock::now());
        if (!due) {
            return true;
        }
        // The bytes are copied because the thread sends them after this call has returned. Equal
        // due times keep their order of arrival.
        const auto at = self->m_waiting.emplace(*due, Waiting{slot, *dest, {bytes, bytes + length}});
        is_first = at == self->m_waiting.begin();
    }
    // Only a datagram due before all others moves the sending thread's wake-up.
    if (is_first) {
        self->m_wake.notify_one();
    }
    return true;
}

void ImpairedSender::run() {
    raiseToNetworkPriority();
    std::unique_lock<std::mutex> lock(m_mutex);
    // Each wake-up starts again from the top, since the queue's head may have changed. With A due
    // in 40 ms, a later B due in 15 ms becomes the head, wakes the thread and goes out first.
    while (!m_stop) {
        if (m_waiting.empty()) {
            m_wake.wait(lock);
            continue;
        }
        const auto due = m_waiting.begin()->first;
        if (Clock::now() < due) {
            m_wake.wait_until(lock, due);
            continue;
        }
        Waiting waiting = std::move(m_waiting.begin()->second);
        m_waiting.erase(m_waiting.begin());
        m_impairment.noteSent(due, Clock::now());
        // Sending without the lock lets take() go on queueing meanwhile.
        lock.unlock();
        // A socket closed meanwhile refuses it, as the network would lose it.
        (void)netc_sendUdpUndiverted(waiting.slot, waiting.data.data(),
                                     static_cast<uint32_t>(waiting.data.size()), &waiting.to, 0);
        lock.lock();
    }
}

}  // namespace VELTRANO::Impairment
