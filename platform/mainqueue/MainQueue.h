#pragma once

#include "MainTask.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace VELTRANO {

/**
 * The main thread's queue: the one way other threads reach code that lives on the main thread (the
 * engine, the core, the shell). A task posted from any thread runs later on the main thread, in the order
 * of posting per posting thread; `post` never runs the task itself, not even on the main thread, so a
 * task posted by a running task runs after it. Repeating timers run on the main thread too.
 *
 * The process holds one current queue (`install`); the GLib loop of the program or a manual queue in
 * tests. Code that posts reads it with `current` or uses the static `postToMain`.
 */
class MainQueue {
public:
    /** A repeating timer's handle; 0 is never a valid timer. */
    using TimerId = std::uint64_t;

    virtual ~MainQueue() = default;
    MainQueue(const MainQueue&) = delete;
    MainQueue& operator=(const MainQueue&) = delete;
    MainQueue(MainQueue&&) = delete;
    MainQueue& operator=(MainQueue&&) = delete;

    /**
     * Queues `task` to run on the main thread. Any thread; never blocks on the main thread's work.
     * Returns true when queued. Returns false once the queue has shut down (or for an empty task): the
     * task is then destroyed, with its payload, before `post` returns, and never runs.
     */
    virtual bool post(MainTask task) = 0;

    /** True on the queue's main thread. Any thread. */
    virtual bool isMainThread() const = 0;

    /**
     * Starts a timer that calls `tick` on the main thread every `interval` (at least 1 ms) until stopped.
     * Main thread only. Returns the timer's id, or 0 when the interval is not positive, `tick` is empty
     * or the queue has shut down.
     */
    virtual TimerId startRepeatingTimer(std::chrono::milliseconds interval, std::function<void()> tick) = 0;

    /**
     * Stops a timer; its tick is not called again, also when stopped from inside its own tick. Main
     * thread only. False for an unknown or already stopped id.
     */
    virtual bool stopTimer(TimerId timer) = 0;

    /**
     * Makes `queue` the process's current main queue (empty to remove it) and returns the one it
     * replaces. Any thread; callers that post keep their own reference while they post.
     */
    static std::shared_ptr<MainQueue> install(std::shared_ptr<MainQueue> queue);

    /** The process's current main queue; empty when none is installed. Any thread. */
    static std::shared_ptr<MainQueue> current();

    /** `post` on the current queue; false, with the task destroyed, when none is installed. */
    static bool postToMain(MainTask task);

    /** `isMainThread` of the current queue; false when none is installed. */
    static bool onMainThread();

protected:
    MainQueue() = default;
};

}  // namespace VELTRANO
