/*
 * Turns window-status notifications into activity signals for as long as the object lives, spacing
 * them by the throttle. A direct signal skips that check but restarts the interval.
 */
#include "PresenceSender.h"

#include "ShellNotification.h"
#include "WindowActivityWatcher.h"

#include <utility>

namespace VELTRANO2 {

PresenceSender::PresenceSender(Dependency dependency) : m_dependency(std::move(dependency)) {
    if (!m_dependency.now) {
        m_dependency.now = [] { return std::chrono::steady_clock::now(); };
    }
    m_center =
        m_dependency.center != nullptr ? m_dependency.center : &VELTRANO::NotificationCenter::defaultCenter();
    m_observer = m_center->addObserver(
        shellNotificationName(ShellNotification::windowStatus),
        [this](const std::string&, const std::string& object) { onWindowStatus(object); });
}

PresenceSender::~PresenceSender() {
    m_center->removeObserver(m_observer);
}

void PresenceSender::signal() {
    if (m_dependency.emit_activity_signal) {
        m_dependency.emit_activity_signal();
    }
    m_last_sent = m_dependency.now();
}

void PresenceSender::onWindowStatus(const std::string& object) {
    // An object that yields no answer is ignored just like an inactive window.
    if (WindowActivityWatcher::isKeyWindowOf(object) != std::optional<bool>(true)) {
        return;
    }
    // With 600 seconds, a status 599 seconds after the last signal is dropped and one at exactly
    // 600 passes.
    if (m_last_sent && m_dependency.now() - *m_last_sent < m_dependency.throttle) {
        return;
    }
    signal();
}

}  // namespace VELTRANO2
