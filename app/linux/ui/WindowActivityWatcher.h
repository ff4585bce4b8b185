#pragma once

#include <MainQueue.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace VELTRANO2 {

/**
 * Reports once a minute (the dependency's interval) whether the main window is the one the person works in,
 * as "windowStatus" with the object `windowStatusObject(isKeyWindow)`. The first report comes one interval
 * after the start; while the window is gone the ticks post nothing. Main thread.
 */
class WindowActivityWatcher final : public std::enable_shared_from_this<WindowActivityWatcher> {
public:
    static constexpr std::chrono::seconds kInterval{60};

    struct Dependency {
        /** Whether the watched window is the active one; none once it is gone. */
        std::function<std::optional<bool>()> is_key_window;
        /** The queue whose timer ticks and through which each report goes; the current one when empty. */
        std::shared_ptr<VELTRANO::MainQueue> queue;
        /** Between two reports (tests shorten it). */
        std::chrono::milliseconds interval = kInterval;
    };

    static std::shared_ptr<WindowActivityWatcher> create(Dependency dependency);
    ~WindowActivityWatcher();
    WindowActivityWatcher(const WindowActivityWatcher&) = delete;
    WindowActivityWatcher& operator=(const WindowActivityWatcher&) = delete;
    WindowActivityWatcher(WindowActivityWatcher&&) = delete;
    WindowActivityWatcher& operator=(WindowActivityWatcher&&) = delete;

    /** Starts the timer (an earlier one is stopped). */
    void startWatching();
    void stopWatching();
    bool isWatching() const { return m_timer != 0; }

    /** "windowStatus"'s object: "isKeyWindow=true" or "isKeyWindow=false". */
    static std::string windowStatusObject(bool is_key_window);
    /** The flag an object carries, none when it is not a window status. */
    static std::optional<bool> isKeyWindowOf(const std::string& object);

private:
    explicit WindowActivityWatcher(Dependency dependency);
    std::shared_ptr<VELTRANO::MainQueue> queue() const;
    void reportWindowStatus();

    Dependency m_dependency;
    std::shared_ptr<VELTRANO::MainQueue> m_timer_queue;
    VELTRANO::MainQueue::TimerId m_timer = 0;
};

}  // namespace VELTRANO2
