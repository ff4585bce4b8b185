#include "RoomClientPreparation.h"

#include <IVTRoom.h>
#include <MainQueue.h>

#include <chrono>
#include <utility>

namespace VELTRANO {

namespace {

// A clean-up that comes before the thread's prepare began connecting does not reach it: it is repeated
// until the prepare has ended.
constexpr std::chrono::milliseconds kCleanUpRepeat{100};

}  // namespace

RoomClientPreparation::~RoomClientPreparation() {
    stop();
}

bool RoomClientPreparation::start(const std::shared_ptr<IVTRoom>& room, Answer answer) {
    if (!room || isRunning()) {
        return false;
    }
    // The previous prepare has answered: its thread has only its end left.
    join();
    m_room = room;
    m_attempt = std::make_shared<Attempt>();
    m_attempt->answer = std::move(answer);
    // The thread holds the room client for as long as its prepare runs. The answer's fields are read on
    // the main thread only, where the task carrying the result runs.
    m_worker = std::thread([room = std::shared_ptr<IVTRoom>(room), attempt = m_attempt]() mutable {
        const bool prepared = room->prepare();
        room.reset();
        {
            const std::lock_guard<std::mutex> lock(attempt->mutex);
            attempt->ended = true;
        }
        attempt->ended_cv.notify_all();
        (void)MainQueue::postToMain([attempt = std::move(attempt), prepared] {
            if (attempt->dropped || attempt->answered) {
                return;
            }
            attempt->answered = true;
            if (attempt->answer) {
                attempt->answer(prepared);
            }
        });
    });
    return true;
}

bool RoomClientPreparation::isRunning() const {
    return m_attempt && !m_attempt->answered && !m_attempt->dropped;
}

void RoomClientPreparation::stop() {
    if (!m_attempt) {
        return;
    }
    m_attempt->dropped = true;
    if (m_room) {
        std::unique_lock<std::mutex> lock(m_attempt->mutex);
        while (!m_attempt->ended) {
            lock.unlock();
            (void)m_room->cleanUp();
            lock.lock();
            m_attempt->ended_cv.wait_for(lock, kCleanUpRepeat, [this] { return m_attempt->ended; });
        }
    }
    join();
    m_attempt.reset();
}

void RoomClientPreparation::join() {
    if (m_worker.joinable()) {
        m_worker.join();
    }
    m_room.reset();
}

}  // namespace VELTRANO
