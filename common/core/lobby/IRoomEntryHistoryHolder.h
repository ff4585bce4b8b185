#pragma once

#include <cstdint>
#include <string>

namespace VELTRANO {

/** How the room-entry history is made: the most entries it keeps. */
struct RoomEntryHistoryConfig {
    std::int32_t max_entries = 0;
};

/**
 * The rooms the user entered, as the composition root loads them from the user's store at a login and
 * writes them back at the shut-down. Main thread.
 */
class IRoomEntryHistoryHolder {
public:
    virtual ~IRoomEntryHistoryHolder() = default;

    /** Replaces the history with the one in `json` (as `getHistoryJson` wrote it); bad text loads none. */
    virtual void load(const std::string& json) = 0;
    /** The whole history as JSON; `pretty` adds line breaks. */
    virtual std::string getHistoryJson(bool pretty) const = 0;

protected:
    IRoomEntryHistoryHolder() = default;
    IRoomEntryHistoryHolder(const IRoomEntryHistoryHolder&) = default;
    IRoomEntryHistoryHolder& operator=(const IRoomEntryHistoryHolder&) = default;
    IRoomEntryHistoryHolder(IRoomEntryHistoryHolder&&) = default;
    IRoomEntryHistoryHolder& operator=(IRoomEntryHistoryHolder&&) = default;
};

}  // namespace VELTRANO
