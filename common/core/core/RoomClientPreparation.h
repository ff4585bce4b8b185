#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace VELTRANO {

class IVTRoom;

/**
 * Runs the room client's `prepare`, which blocks until the room service acknowledged the connection or
 * the attempt gave up (seconds when the service is slow or unreachable), on a thread of its own, so that
 * the main thread goes on meanwhile; the answer comes back on the main thread through the main queue.
 * One prepare at a time. Main thread.
 */
class RoomClientPreparation {
public:
    /** Told the prepare's answer, on the main thread. */
    using Answer = std::function<void(bool prepared)>;

    RoomClientPreparation() = default;
    /** As `stop`. */
    ~RoomClientPreparation();
    RoomClientPreparation(const RoomClientPreparation&) = delete;
    RoomClientPreparation& operator=(const RoomClientPreparation&) = delete;
    RoomClientPreparation(RoomClientPreparation&&) = delete;
    RoomClientPreparation& operator=(RoomClientPreparation&&) = delete;

    /**
     * Starts `room`'s prepare; `answer` runs with its result on the main thread unless `stop` came
     * first. False, starting nothing, while a prepare runs (its answer is still to come) or without a
     * room.
     */
    bool start(const std::shared_ptr<IVTRoom>& room, Answer answer);

    /** From `start` until its answer ran (or `stop`). */
    bool isRunning() const;

    /**
     * Ends a running prepare (the room client's clean-up makes it give up) and waits for its thread; its
     * answer is dropped. Nothing when none runs.
     */
    void stop();

private:
    /** One prepare: its answer (main thread only) and whether its thread is done with the room client. */
    struct Attempt {
        Answer answer;
        bool answered = false;
        bool dropped = false;
        std::mutex mutex;
        std::condition_variable ended_cv;
        bool ended = false;  // under mutex
    };

    void join();

    std::shared_ptr<IVTRoom> m_room;
    std::shared_ptr<Attempt> m_attempt;
    std::thread m_worker;
};

}  // namespace VELTRANO
