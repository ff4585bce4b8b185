#include "TestRoomEventQueue_internal.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <utility>

namespace VELTRANO::TestRoom {

using Clock = std::chrono::steady_clock;

/** Shared with the thread, so that a queue destroyed from inside a task can let its thread run out. */
struct TestRoomEventQueue::State {
    std::mutex mutex;
    std::condition_variable wake;  // the thread: new task or stop
    std::condition_variable done;  // waiters: a task finished
    std::map<std::pair<Clock::time_point, uint64_t>, Task> tasks;
    std::set<uint64_t> pending;  // tickets not yet finished, the running one included
    uint64_t nextTicket = 1;
    bool stopping = false;
};

TestRoomEventQueue::TestRoomEventQueue() : m_state(std::make_shared<State>()) {
    m_thread = std::thread([state = m_state] { run(state); });
}

TestRoomEventQueue::~TestRoomEventQueue() {
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->stopping = true;
        m_state->tasks.clear();
        m_state->pending.clear();
    }
    m_state->wake.notify_all();
    m_state->done.notify_all();
    if (m_thread.get_id() == std::this_thread::get_id()) {
        m_thread.detach();
    } else {
        m_thread.join();
    }
}

uint64_t TestRoomEventQueue::post(Task task, std::chrono::milliseconds delay) {
    uint64_t ticket = 0;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        ticket = m_state->nextTicket++;
        if (m_state->stopping) {
            return ticket;
        }
        m_state->tasks.emplace(std::make_pair(Clock::now() + delay, ticket), std::move(task));
        m_state->pending.insert(ticket);
    }
    m_state->wake.notify_all();
    return ticket;
}

bool TestRoomEventQueue::waitDone(uint64_t ticket, std::chrono::milliseconds deadline) {
    if (isQueueThread()) {
        return true;
    }
    std::unique_lock<std::mutex> lock(m_state->mutex);
    return m_state->done.wait_for(lock, deadline, [&] { return m_state->pending.count(ticket) == 0; });
}

bool TestRoomEventQueue::waitIdle(std::chrono::milliseconds deadline) {
    if (isQueueThread()) {
        return false;  // the running task counts as pending: it would wait for itself
    }
    std::unique_lock<std::mutex> lock(m_state->mutex);
    return m_state->done.wait_for(lock, deadline, [&] { return m_state->pending.empty(); });
}

bool TestRoomEventQueue::isQueueThread() const {
    return std::this_thread::get_id() == m_thread.get_id();
}

std::thread::id TestRoomEventQueue::threadId() const {
    return m_thread.get_id();
}

void TestRoomEventQueue::run(const std::shared_ptr<State>& state) {
    std::unique_lock<std::mutex> lock(state->mutex);
    while (!state->stopping) {
        if (state->tasks.empty()) {
            state->wake.wait(lock);
            continue;
        }
        const auto first = state->tasks.begin();
        const Clock::time_point due = first->first.first;
        if (Clock::now() < due) {
            state->wake.wait_until(lock, due);
            continue;
        }
        const uint64_t ticket = first->first.second;
        Task task = std::move(first->second);
        state->tasks.erase(first);
        lock.unlock();
        task();
        task = nullptr;  // whatever the task holds goes before the waiters hear it is done
        lock.lock();
        state->pending.erase(ticket);
        state->done.notify_all();
    }
}

}  // namespace VELTRANO::TestRoom
