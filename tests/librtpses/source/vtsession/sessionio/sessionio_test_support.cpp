/*
 * Receivers store each datagram under their own lock and then add their name to an optional shared
 * log, while readers get copies taken under the same locks.
 */
#include "sessionio_test_support.h"

#include <thread>

namespace sessionio_test {

std::vector<std::string> OrderLog::snapshot() {
    const std::lock_guard<std::mutex> lock(mutex);
    return names;
}

uint32_t RecordingReceiver::onRecvData(const std::vector<uint8_t>& data) {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_received.push_back(data);
    }
    if (m_log) {
        const std::lock_guard<std::mutex> lock(m_log->mutex);
        m_log->names.push_back(m_name);
    }
    // Runs with neither lock held, so a hook may call count() or received() without deadlocking.
    if (hook) {
        hook();
    }
    return static_cast<uint32_t>(data.size());
}

std::vector<std::vector<uint8_t>> RecordingReceiver::received() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

size_t RecordingReceiver::count() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_received.size();
}

}  // namespace sessionio_test
