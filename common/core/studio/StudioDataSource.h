#pragma once

#include "MemberState.h"

#include <Avatar.h>
#include <PartParameter.h>
#include <RoomProperty.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace VELTRANO {

/**
 * The studio manager's read side: the room the user is in, its link, and the data of every console.
 * Main thread; `getProperty` is also read on the session engine's thread, so implementations guard it.
 * Reads for a client id without a console yield nothing.
 */
class StudioDataSource {
public:
    virtual ~StudioDataSource() = default;

    /** The room the user is in; empty outside a room. */
    virtual std::optional<RoomProperty> getProperty() const = 0;
    /** The current room in the pages' JSON; none without a room. */
    virtual std::optional<std::string> getPropertyJsonString() const { return std::nullopt; }
    /** The shareable link of the current room; "" without one. */
    virtual std::string getLink() const { return std::string(); }
    /** True when the user owns the current room. */
    virtual bool isOwner() const = 0;
    virtual bool isLinkRoomOwner() const { return false; }
    /** Own console first, then the members, then the room connection. */
    virtual std::vector<std::string> getClientIds() const { return {}; }
    /** The console index of a client; none without a console, -1 while its panel is not bound. */
    virtual std::optional<int64_t> getMemberIndex(const std::string& client_id) const = 0;
    virtual std::optional<int64_t> getMemberEntryIndex(const std::string& client_id) const {
        (void)client_id;
        return std::nullopt;
    }
    virtual std::optional<MemberState> getMemberState(const std::string& client_id) const {
        (void)client_id;
        return std::nullopt;
    }
    virtual std::optional<std::string> getUserId(const std::string& client_id) const {
        (void)client_id;
        return std::nullopt;
    }
    virtual std::optional<std::string> getNickname(const std::string& client_id) const {
        (void)client_id;
        return std::nullopt;
    }
    virtual std::optional<Avatar> getAvatar(const std::string& client_id) const {
        (void)client_id;
        return std::nullopt;
    }
    virtual std::optional<std::string> getAvatarJsonString(const std::string& client_id) const {
        (void)client_id;
        return std::nullopt;
    }
    virtual std::optional<PartParameter> getPart(const std::string& client_id) const {
        (void)client_id;
        return std::nullopt;
    }
    virtual std::optional<std::string> getPartJsonString(const std::string& client_id) const {
        (void)client_id;
        return std::nullopt;
    }
    /** Whole seconds since 1970 at which the console was made. */
    virtual std::optional<int64_t> getCheckInTime(const std::string& client_id) const {
        (void)client_id;
        return std::nullopt;
    }
    virtual bool isRoomConnection(const std::string& client_id) const {
        (void)client_id;
        return false;
    }
    virtual std::string getRoomInvitationsJsonString() const { return std::string(); }
    virtual std::optional<std::string> getRoomConnectionId() const { return std::nullopt; }
    virtual std::string getChatMessageListJsonString() const { return std::string(); }
    virtual std::string getChatDraft() const { return std::string(); }
    virtual std::string getChatReadContextJsonString() const { return std::string(); }

protected:
    StudioDataSource() = default;
    StudioDataSource(const StudioDataSource&) = default;
    StudioDataSource& operator=(const StudioDataSource&) = default;
    StudioDataSource(StudioDataSource&&) = default;
    StudioDataSource& operator=(StudioDataSource&&) = default;
};

}  // namespace VELTRANO
