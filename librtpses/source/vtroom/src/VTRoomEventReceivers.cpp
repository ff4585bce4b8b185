#include "VTRoomEventReceivers.h"

#include <algorithm>

namespace VELTRANO {

RoomEventReceiverFunction VTRoomEventReceivers::plainFunctionOf(const RoomEventReceiver& receiver) {
    const auto* function = receiver.target<RoomEventReceiverFunction>();
    return function != nullptr ? *function : nullptr;
}

bool VTRoomEventReceivers::add(const RoomEventReceiver& receiver, void* owner) {
    const RoomEventReceiverFunction function = plainFunctionOf(receiver);
    if (function == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.push_back(Entry{function, owner});
    return true;
}

bool VTRoomEventReceivers::remove(const RoomEventReceiver& receiver) {
    const RoomEventReceiverFunction function = plainFunctionOf(receiver);
    if (function == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [function](const Entry& entry) { return entry.function == function; });
    if (found != m_entries.end()) {
        m_entries.erase(found);
    }
    return true;
}

void VTRoomEventReceivers::deliver(const RoomEventObject& event) const {
    std::vector<Entry> entries;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        entries = m_entries;
    }
    RoomEventObject copy = event;
    for (const Entry& entry : entries) {
        copy.owner = entry.owner;
        try {
            (void)entry.function(copy);
        } catch (...) {
            // A receiver's failure is its own; the other receivers still get the event.
        }
    }
}

std::size_t VTRoomEventReceivers::size() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.size();
}

}  // namespace VELTRANO
