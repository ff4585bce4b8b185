#pragma once

#include "RoomEntry.h"

#include <cstddef>
#include <optional>
#include <string>

namespace VELTRANO {

/** How the room-entry history is made: the most entries it keeps. */
struct RoomEntryHistoryConfig {
    std::size_t capacity = 0;
};

/** What the reception reads of the entry history. */
class RoomEntryHistoryHolderDataSource {
public:
    virtual ~RoomEntryHistoryHolderDataSource() = default;

    /** The entry of `room_id` (byte for byte); none for "" or no match. */
    virtual std::optional<RoomEntry> getEntry(const std::string& room_id) const = 0;
    /** The newest entry; none while the history is empty. */
    virtual std::optional<RoomEntry> getLastEntry() const = 0;
    /** {"entries": [...]} of the whole history, or of its newest entry alone when `latest_only`. */
    virtual std::string getHistoryJson(bool latest_only) const = 0;

protected:
    RoomEntryHistoryHolderDataSource() = default;
    RoomEntryHistoryHolderDataSource(const RoomEntryHistoryHolderDataSource&) = default;
    RoomEntryHistoryHolderDataSource& operator=(const RoomEntryHistoryHolderDataSource&) = default;
    RoomEntryHistoryHolderDataSource(RoomEntryHistoryHolderDataSource&&) = default;
    RoomEntryHistoryHolderDataSource& operator=(RoomEntryHistoryHolderDataSource&&) = default;
};

/** How the reception records an entered room. */
class RoomEntryHistoryHolderDelegate {
public:
    virtual ~RoomEntryHistoryHolderDelegate() = default;

    /** Makes `entry` the newest, replacing the room's earlier one; false (nothing changed) for an empty id.
     */
    virtual bool recordEntry(const RoomEntry& entry) = 0;

protected:
    RoomEntryHistoryHolderDelegate() = default;
    RoomEntryHistoryHolderDelegate(const RoomEntryHistoryHolderDelegate&) = default;
    RoomEntryHistoryHolderDelegate& operator=(const RoomEntryHistoryHolderDelegate&) = default;
    RoomEntryHistoryHolderDelegate(RoomEntryHistoryHolderDelegate&&) = default;
    RoomEntryHistoryHolderDelegate& operator=(RoomEntryHistoryHolderDelegate&&) = default;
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
    /** The whole history as JSON (`latest_only` false), or its newest entry alone. */
    virtual std::string getHistoryJson(bool latest_only) const = 0;
    /** Empties the history in memory: the signed-in user changed. */
    virtual void clear() {}

protected:
    IRoomEntryHistoryHolder() = default;
    IRoomEntryHistoryHolder(const IRoomEntryHistoryHolder&) = default;
    IRoomEntryHistoryHolder& operator=(const IRoomEntryHistoryHolder&) = default;
    IRoomEntryHistoryHolder(IRoomEntryHistoryHolder&&) = default;
    IRoomEntryHistoryHolder& operator=(IRoomEntryHistoryHolder&&) = default;
};

}  // namespace VELTRANO
