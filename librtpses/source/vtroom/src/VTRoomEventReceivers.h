#pragma once

#include "RoomEventObject.h"

#include <cstddef>
#include <mutex>
#include <vector>

namespace VELTRANO {

/**
 * The room client's list of room-event receivers and the delivery of one event to them. The list's
 * lock is held only to change or copy the list, never while a receiver runs, so a receiver may add or
 * remove receivers or call the room client's commands. Every operation may be called from any thread.
 */
class VTRoomEventReceivers final {
public:
    VTRoomEventReceivers() = default;
    ~VTRoomEventReceivers() = default;
    VTRoomEventReceivers(const VTRoomEventReceivers&) = delete;
    VTRoomEventReceivers& operator=(const VTRoomEventReceivers&) = delete;
    VTRoomEventReceivers(VTRoomEventReceivers&&) = delete;
    VTRoomEventReceivers& operator=(VTRoomEventReceivers&&) = delete;

    /** The plain function `receiver` holds, or null for an empty one or a lambda or bound object. */
    static RoomEventReceiverFunction plainFunctionOf(const RoomEventReceiver& receiver);

    /** Appends (receiver, owner); no duplicate check. False, storing nothing, unless `receiver` holds a
     *  plain function. */
    bool add(const RoomEventReceiver& receiver, void* owner);

    /** Removes the first entry with the same plain function (owner not compared), keeping the order of
     *  the others. False unless `receiver` holds a plain function; true otherwise. */
    bool remove(const RoomEventReceiver& receiver);

    /**
     * Calls every receiver registered when the call starts, in registration order, on the caller's
     * thread, with one copy of `event` whose `owner` is set to each receiver's owner before its call. A
     * receiver's change to another field is seen by the receivers after it, never by the caller. An
     * exception a receiver throws is swallowed, so that it cannot end the delivering thread.
     */
    void deliver(const RoomEventObject& event) const;

    /** Number of registrations. */
    std::size_t size() const;

private:
    struct Entry {
        RoomEventReceiverFunction function;
        void* owner;
    };

    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

}  // namespace VELTRANO
