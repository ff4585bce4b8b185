/*
 * Turns a repeating main-queue timer into window status notifications. Each tick posts a task to
 * the queue, and that task asks the dependency for the window's state and posts the matching
 * string. Tick and task both hold the watcher weakly, so neither keeps it alive. The strings are
 * built and parsed from the same two constants, so a flag survives the round trip.
 */
#include "WindowActivityWatcher.h"

#include "ShellNotification.h"

#include <utility>

namespace VELTRANO2 {

namespace {

constexpr const char* kKeyWindowTrue = "isKeyWindow=true";
constexpr const char* kKeyWindowFalse = "isKeyWindow=false";

}  // namespace

// The constructor is private, so `make_shared` cannot reach it; a shared owner is needed because
// `weak_from_this` serves the timer.
std::shared_ptr<WindowActivityWatcher> WindowActivityWatcher::create(Dependency dependency) {
    return std::shared_ptr<WindowActivityWatcher>(new WindowActivityWatcher(std::move(dependency)));
}

WindowActivityWatcher::WindowActivityWatcher(Dependency dependency) : m_dependency(std::move(dependency)) {}

WindowActivityWatcher::~WindowActivityWatcher() {
    stopWatching();
}

std::shared_ptr<VELTRANO::MainQueue> WindowActivityWatcher::queue() const {
    return m_dependency.queue ? m_dependency.queue : VELTRANO::MainQueue::current();
}

void WindowActivityWatcher::startWatching() {
    stopWatching();
    // Kept because `queue()` may name another current queue later, while the timer must be stopped
    // where it was started.
    m_timer_queue = queue();
    if (!m_timer_queue) {
        return;
    }
    std::weak_ptr<WindowActivityWatcher> weak = weak_from_this();
    m_timer = m_timer_queue->startRepeatingTimer(m_dependency.interval, [weak] {
        if (const std::shared_ptr<WindowActivityWatcher> self = weak.lock()) {
            self->reportWindowStatus();
        }
    });
}

void WindowActivityWatcher::stopWatching() {
    if (m_timer != 0 && m_timer_queue) {
        (void)m_timer_queue->stopTimer(m_timer);
    }
    m_timer = 0;
    m_timer_queue.reset();
}

void WindowActivityWatcher::reportWindowStatus() {
    const std::shared_ptr<VELTRANO::MainQueue> target = queue();
    if (!target) {
        return;
    }
    std::weak_ptr<WindowActivityWatcher> weak = weak_from_this();
    (void)target->post([weak] {
        const std::shared_ptr<WindowActivityWatcher> self = weak.lock();
        if (!self || !self->m_dependency.is_key_window) {
            return;
        }
        // Tests for presence, not for truth: an inactive window still posts "isKeyWindow=false".
        if (const std::optional<bool> key = self->m_dependency.is_key_window()) {
            (void)postShellNotification(ShellNotification::windowStatus, windowStatusObject(*key));
        }
    });
}

std::string WindowActivityWatcher::windowStatusObject(bool is_key_window) {
    return is_key_window ? kKeyWindowTrue : kKeyWindowFalse;
}

std::optional<bool> WindowActivityWatcher::isKeyWindowOf(const std::string& object) {
    if (object == kKeyWindowTrue) {
        return true;
    }
    if (object == kKeyWindowFalse) {
        return false;
    }
    return std::nullopt;
}

}  // namespace VELTRANO2
