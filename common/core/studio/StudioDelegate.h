#pragma once

#include "MemberState.h"

#include <cstdint>
#include <string>

namespace VELTRANO {

/** The studio manager's write side as the engine drives it. Main thread. */
class StudioDelegate {
public:
    virtual ~StudioDelegate() = default;

    /**
     * Binds a console to `client_id` at console index `index` (1 to 10 for members), gives every widget of
     * that console the client id as entity id and sets the member's initial volume; `is_trial` is true for
     * a member that entered in the time-limited join mode.
     */
    virtual void setMemberIndex(const std::string& client_id, std::int64_t index, bool is_trial) = 0;
    /** `gone` when the member left or its addition failed, `added` once it is in the session. */
    virtual void setMemberState(const std::string& client_id, MemberState state) = 0;
    /** Puts the user's own profile on the own console. */
    virtual void applySelfProfile() = 0;
    /** Sets the own room online again before a rejoin. */
    virtual void turnOwnRoomOnlineForRejoin() = 0;
    /**
     * A chat line arrived from `room_id`, sent by the member `client_id`, decoded (a plain text arrives as
     * `text` with no user id and no nickname). A studio without chat drops it.
     */
    virtual void receiveChatMessage(const std::string& /*room_id*/, const std::string& /*client_id*/,
                                    const std::string& /*user_id*/, const std::string& /*nickname*/,
                                    const std::string& /*text*/, bool /*forwarding*/) {}

protected:
    StudioDelegate() = default;
    StudioDelegate(const StudioDelegate&) = default;
    StudioDelegate& operator=(const StudioDelegate&) = default;
    StudioDelegate(StudioDelegate&&) = default;
    StudioDelegate& operator=(StudioDelegate&&) = default;
};

}  // namespace VELTRANO
