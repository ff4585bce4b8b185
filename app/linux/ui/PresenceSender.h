#pragma once

#include <NotificationCenter.h>

#include <chrono>
#include <functional>
#include <optional>

namespace VELTRANO2 {

/**
 * Turns the person's presence into activity signals to the core: at once on every activation of the
 * application (`signal`), and on a "windowStatus" that says the main window is active when the last
 * signal is at least the throttle's duration old (or there was none). The time of a signal is recorded
 * even when nothing could be emitted. Main thread.
 */
class PresenceSender final {
public:
    static constexpr std::chrono::seconds kThrottleDuration{600};
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    struct Dependency {
        /** Emits one activity signal (the navigator's); empty or doing nothing when it is gone. */
        std::function<void()> emit_activity_signal;
        /** The clock; the steady clock when empty. */
        Clock now;
        /** The center it listens on; the default one when null. It must outlive the sender. */
        VELTRANO::NotificationCenter* center = nullptr;
        std::chrono::seconds throttle = kThrottleDuration;
    };

    explicit PresenceSender(Dependency dependency);
    ~PresenceSender();
    PresenceSender(const PresenceSender&) = delete;
    PresenceSender& operator=(const PresenceSender&) = delete;
    PresenceSender(PresenceSender&&) = delete;
    PresenceSender& operator=(PresenceSender&&) = delete;

    /** A signal now, without the throttle; the time recorded in every case. */
    void signal();
    std::optional<std::chrono::steady_clock::time_point> lastSentDate() const { return m_last_sent; }

private:
    void onWindowStatus(const std::string& object);

    Dependency m_dependency;
    VELTRANO::NotificationCenter* m_center = nullptr;
    VELTRANO::NotificationCenter::ObserverId m_observer = 0;
    std::optional<std::chrono::steady_clock::time_point> m_last_sent;
};

}  // namespace VELTRANO2
