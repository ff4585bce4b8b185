/*
 * Stores a copy of each room event with the id of the delivering thread, and wakes the threads
 * waiting for one. Events enter through receive(), which finds its recorder in the event's owner;
 * readers get copies taken under the same mutex, so they can inspect them while more events
 * arrive.
 */
#include "RoomEventRecorder.h"

#include <algorithm>

namespace VELTRANO::TestRoom {

bool RoomEventRecorder::receive(RoomEventObject& event) {
    auto* recorder = static_cast<RoomEventRecorder*>(event.owner);
    if (recorder == nullptr) {
        return false;
    }
    recorder->add(event);
    return true;
}

bool RoomEventRecorder::attach(VTRoomDelegate& room) {
    return room.addRoomEventReceiver(RoomEventReceiver(&RoomEventRecorder::receive), this);
}

bool RoomEventRecorder::detach(VTRoomDelegate& room) {
    return room.delRoomEventReceiver(RoomEventReceiver(&RoomEventRecorder::receive));
}

// Wakes all waiters, as each may wait for something different, and does so after releasing the
// mutex they need.
void RoomEventRecorder::add(const RoomEventObject& event) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.push_back(Entry{event, std::this_thread::get_id()});
    }
    m_changed.notify_all();
}

std::vector<RoomEventRecorder::Entry> RoomEventRecorder::entries() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries;
}

std::vector<RoomEventKind> RoomEventRecorder::kinds() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<RoomEventKind> out;
    for (const Entry& entry : m_entries) {
        out.push_back(entry.event.kind);
    }
    return out;
}

std::vector<RoomEventObject> RoomEventRecorder::ofKind(RoomEventKind kind) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<RoomEventObject> out;
    for (const Entry& entry : m_entries) {
        if (entry.event.kind == kind) {
            out.push_back(entry.event);
        }
    }
    return out;
}

// Wakes nobody: a waiter sees the emptied list at its next wake-up.
void RoomEventRecorder::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
}

// The predicate is tested before the first wait, so events already recorded count. It runs with
// m_mutex held and must not call back into the recorder, for instance entries().
bool RoomEventRecorder::waitFor(const Predicate& predicate, std::chrono::milliseconds deadline) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, deadline, [&] { return predicate(m_entries); });
}

// Counts from the last clear(), not from this call: with one such event recorded and a count of 2,
// the next one ends the wait.
bool RoomEventRecorder::waitForKind(RoomEventKind kind, std::size_t count,
                                    std::chrono::milliseconds deadline) const {
    return waitFor(
        [&](const std::vector<Entry>& entries) {
            return static_cast<std::size_t>(
                       std::count_if(entries.begin(), entries.end(),
                                     [&](const Entry& e) { return e.event.kind == kind; })) >= count;
        },
        deadline);
}

}  // namespace VELTRANO::TestRoom
