/*
 * Guards a deque with one mutex that every operation holds for its whole length, so events are
 * copied in and out whole.
 */
#include "QLEnvQueue.h"

namespace qlenv {

void QLEnvQueue::addQueue(const QLENV_EVENT& event) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back(event);
}

bool QLEnvQueue::getQueue(QLENV_EVENT& event) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Test and removal share one lock, so two readers can't take the same event.
    if (m_events.empty()) {
        return false;
    }
    event = m_events.front();
    m_events.pop_front();
    return true;
}

void QLEnvQueue::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.clear();
}

std::size_t QLEnvQueue::size() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events.size();
}

}  // namespace qlenv
