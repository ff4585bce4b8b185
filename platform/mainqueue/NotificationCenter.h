#pragma once

#include "MainQueue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace VELTRANO {

/**
 * Named text notifications for main-thread observers (the shell forwards the "core" notification to
 * its tool pages, which live on the main thread). A post on the main thread calls the observers of that
 * name before it returns; a post from any other thread is queued on the main queue, so its observers
 * run on the main thread, after the post returned, in the order of posting.
 *
 * Observers are called outside the center's lock, on a copy of the list: an observer may post, add or
 * remove observers; one removed during a delivery is not called after its removal.
 */
class NotificationCenter final {
public:
    using Observer = std::function<void(const std::string& name, const std::string& payload)>;
    /** An observer's handle; 0 is never one. */
    using ObserverId = std::uint64_t;

    /** Posts through `queue`, or through the process's current main queue when it is empty. */
    explicit NotificationCenter(std::shared_ptr<MainQueue> queue = nullptr);
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;
    NotificationCenter(NotificationCenter&&) = delete;
    NotificationCenter& operator=(NotificationCenter&&) = delete;

    /** The process-wide center, posting through the current main queue. */
    static NotificationCenter& defaultCenter();

    /** Adds an observer of `name`. Any thread. Returns its id; 0 for an empty observer. */
    ObserverId addObserver(const std::string& name, Observer observer);

    /** Removes an observer; false when unknown. Any thread. */
    bool removeObserver(ObserverId id);

    /**
     * Delivers `payload` to the observers of `name`: at once on the main thread, else through the main
     * queue. Any thread. False when it could not be queued (no main queue, or the queue has ended): the
     * payload is then dropped. A queued delivery reaches the observers registered when it runs; none
     * once the center is destroyed.
     */
    bool post(const std::string& name, const std::string& payload);

private:
    struct State;
    static void deliver(const State& state, const std::string& name, const std::string& payload);

    std::shared_ptr<State> m_state;
};

}  // namespace VELTRANO
