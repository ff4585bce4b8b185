#pragma once

#include <RoomProperty.h>

#include <cstdint>
#include <optional>
#include <string>

namespace VELTRANO {

/**
 * The studio manager's read side: the room the user is in and the consoles' member indexes. Main thread;
 * `getProperty` is also read on the session engine's thread, so implementations guard it.
 */
class StudioDataSource {
public:
    virtual ~StudioDataSource() = default;

    /** The room the user is in; empty outside a room. */
    virtual std::optional<RoomProperty> getProperty() const = 0;
    /** True when the user owns the current room. */
    virtual bool isOwner() const = 0;
    /** The console index of a client; none without a console, -1 while its panel is not bound. */
    virtual std::optional<int64_t> getMemberIndex(const std::string& client_id) const = 0;

protected:
    StudioDataSource() = default;
    StudioDataSource(const StudioDataSource&) = default;
    StudioDataSource& operator=(const StudioDataSource&) = default;
    StudioDataSource(StudioDataSource&&) = default;
    StudioDataSource& operator=(StudioDataSource&&) = default;
};

}  // namespace VELTRANO
