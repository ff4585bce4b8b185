#pragma once

#include <optional>
#include <string>

namespace VELTRANO {

/** Read side of the per-user room-entry history file. Main thread. */
class RoomEntryStoreDataSource {
public:
    virtual ~RoomEntryStoreDataSource() = default;

    /** The pending history text; none when missing, not a text, or before the store is bound. */
    virtual std::optional<std::string> getHistoryJson() const = 0;

protected:
    RoomEntryStoreDataSource() = default;
    RoomEntryStoreDataSource(const RoomEntryStoreDataSource&) = default;
    RoomEntryStoreDataSource& operator=(const RoomEntryStoreDataSource&) = default;
    RoomEntryStoreDataSource(RoomEntryStoreDataSource&&) = default;
    RoomEntryStoreDataSource& operator=(RoomEntryStoreDataSource&&) = default;
};

/** Write side of the per-user room-entry history file. Main thread. */
class RoomEntryStoreDelegate {
public:
    virtual ~RoomEntryStoreDelegate() = default;

    /** Nominates the history text; nothing is written until the store saves; ignored while unbound. */
    virtual void setHistoryJson(const std::string& text) = 0;

protected:
    RoomEntryStoreDelegate() = default;
    RoomEntryStoreDelegate(const RoomEntryStoreDelegate&) = default;
    RoomEntryStoreDelegate& operator=(const RoomEntryStoreDelegate&) = default;
    RoomEntryStoreDelegate(RoomEntryStoreDelegate&&) = default;
    RoomEntryStoreDelegate& operator=(RoomEntryStoreDelegate&&) = default;
};

/** Both sides of the room-entry history file. */
class IRoomEntryStore : public RoomEntryStoreDataSource, public RoomEntryStoreDelegate {
public:
    ~IRoomEntryStore() override = default;

protected:
    IRoomEntryStore() = default;
    IRoomEntryStore(const IRoomEntryStore&) = default;
    IRoomEntryStore& operator=(const IRoomEntryStore&) = default;
    IRoomEntryStore(IRoomEntryStore&&) = default;
    IRoomEntryStore& operator=(IRoomEntryStore&&) = default;
};

}  // namespace VELTRANO
