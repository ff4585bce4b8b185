#pragma once

#include <RoomEventObject.h>
#include <VTRoomDelegate.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace VELTRANO::TestRoom {

/**
 * A room-event receiver for tests: keeps every event it gets with the thread it came on, and lets a
 * test wait for what it expects. Removal goes by plain function (as the room client does), so a room
 * with two recorders loses the first registration on either's detach.
 */
class RoomEventRecorder final {
public:
    struct Entry {
        RoomEventObject event;
        std::thread::id thread;
    };
    using Predicate = std::function<bool(const std::vector<Entry>&)>;

    RoomEventRecorder() = default;
    ~RoomEventRecorder() = default;
    RoomEventRecorder(const RoomEventRecorder&) = delete;
    RoomEventRecorder& operator=(const RoomEventRecorder&) = delete;
    RoomEventRecorder(RoomEventRecorder&&) = delete;
    RoomEventRecorder& operator=(RoomEventRecorder&&) = delete;

    /** The plain receiver function; its owner must be a RoomEventRecorder. */
    static bool receive(RoomEventObject& event);

    /** Registers with the room client. Before the recorder goes: detach, then let deliveries already
     *  under way finish (TestRoomService::waitUntilIdle). */
    bool attach(VTRoomDelegate& room);
    bool detach(VTRoomDelegate& room);

    std::vector<Entry> entries() const;
    std::vector<RoomEventKind> kinds() const;
    /** Events of one kind, in arrival order. */
    std::vector<RoomEventObject> ofKind(RoomEventKind kind) const;
    void clear();

    /** Waits until `predicate` holds for the recorded entries or the deadline passed. */
    bool waitFor(const Predicate& predicate, std::chrono::milliseconds deadline) const;
    /** Waits until at least `count` events of `kind` arrived. */
    bool waitForKind(RoomEventKind kind, std::size_t count, std::chrono::milliseconds deadline) const;

private:
    void add(const RoomEventObject& event);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<Entry> m_entries;
};

}  // namespace VELTRANO::TestRoom
