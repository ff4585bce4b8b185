#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace VELTRANO::TestRoom {

/**
 * The test room's delivery thread: runs posted tasks one at a time, each no earlier than its due time,
 * tasks with the same due time in posting order. A task posted with a delay may therefore run after
 * tasks posted later. Every operation may be called from any thread, also from inside a task.
 */
class TestRoomEventQueue final {
public:
    using Task = std::function<void()>;

    TestRoomEventQueue();
    /** Stops the thread; tasks still pending never run. Safe from inside a task (the thread then ends
     *  after that task). */
    ~TestRoomEventQueue();
    TestRoomEventQueue(const TestRoomEventQueue&) = delete;
    TestRoomEventQueue& operator=(const TestRoomEventQueue&) = delete;
    TestRoomEventQueue(TestRoomEventQueue&&) = delete;
    TestRoomEventQueue& operator=(TestRoomEventQueue&&) = delete;

    /** Queues `task` to run after `delay`; returns its ticket for `waitDone`. */
    uint64_t post(Task task, std::chrono::milliseconds delay = std::chrono::milliseconds(0));

    /** Blocks until the task of `ticket` has run, or `deadline` passed; true when it ran. Returns true
     *  at once on the queue thread, where waiting would never end. */
    bool waitDone(uint64_t ticket, std::chrono::milliseconds deadline);

    /** Blocks until no task is pending or running (delayed tasks included), or `deadline` passed; true
     *  when idle. False at once on the queue thread. */
    bool waitIdle(std::chrono::milliseconds deadline);

    /** Whether the caller is the queue thread. */
    bool isQueueThread() const;

    std::thread::id threadId() const;

private:
    struct State;
    static void run(const std::shared_ptr<State>& state);

    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

}  // namespace VELTRANO::TestRoom
