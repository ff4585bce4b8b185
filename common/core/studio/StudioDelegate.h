#pragma once

#include "MemberState.h"
#include "RoomInvitation.h"

#include <Avatar.h>
#include <PartParameter.h>

#include <cstdint>
#include <optional>
#include <string>

namespace VELTRANO {

/** The studio manager's action side: entering and leaving, member data, room connection, chat. Main
 *  thread. */
class StudioDelegate {
public:
    virtual ~StudioDelegate() = default;

    /** Enters the nominated room; true when the engine's enter button was pressed. */
    virtual bool enter() { return false; }
    /** Sets the own room online again before a rejoin. */
    virtual void turnOwnRoomOnlineForRejoin() = 0;
    /** Presses the engine's leave button when it is shown. */
    virtual bool requestExit() = 0;
    /** Finishes leaving: saves what is kept, clears the rest, resets the session state. */
    virtual bool exit() = 0;
    virtual void requestConnection(const std::string& client_id) { (void)client_id; }
    virtual bool tweet() { return false; }
    /**
     * Binds a console to `client_id` at console index `index` (1 to 10 for members), gives every widget of
     * that console the client id as entity id and, unless `keep_volume`, sets the member's first volume;
     * the engine passes true for a member that entered in the time-limited join mode.
     */
    virtual void setMemberIndex(const std::string& client_id, std::int64_t index, bool keep_volume) = 0;
    /** `gone` when the member left or its addition failed, `added` once it is in the session. */
    virtual void setMemberState(const std::string& client_id, MemberState state) = 0;
    virtual void setUserId(const std::string& client_id, const std::string& user_id) {
        (void)client_id, (void)user_id;
    }
    virtual void setNickname(const std::string& client_id, const std::string& nickname) {
        (void)client_id, (void)nickname;
    }
    virtual void setAvatar(const std::string& client_id, const Avatar& avatar) {
        (void)client_id, (void)avatar;
    }
    virtual void setPart(const std::string& client_id, const PartParameter& part) {
        (void)client_id, (void)part;
    }
    /** Puts the user's own profile on the own console. */
    virtual void applySelfProfile() = 0;
    /** Puts a cached user's profile on that user's member consoles. */
    virtual void applyUserProfile(const std::string& user_id) { (void)user_id; }
    virtual bool inviteRoomConnection(const std::string& target_room_id) {
        (void)target_room_id;
        return false;
    }
    virtual bool acceptRoomConnection(const std::string& link_room_id) {
        (void)link_room_id;
        return false;
    }
    virtual void declineRoomConnection(const std::string& link_room_id) { (void)link_room_id; }
    virtual void addReceivedRoomConnectionInvitation(const RoomInvitation& invitation) { (void)invitation; }
    virtual void removeReceivedRoomConnectionInvitation(const std::string& link_room_id) {
        (void)link_room_id;
    }
    virtual void setRoomConnectionId(const std::optional<std::string>& room_id) { (void)room_id; }
    virtual bool exitRoomConnection() { return false; }
    virtual bool ejectConnectedRoom(const std::string& entity_id) {
        (void)entity_id;
        return false;
    }
    virtual void sendChatMessage(const std::string& text) { (void)text; }
    virtual void receiveChatMessage(const std::string& room_id, const std::string& client_id,
                                    const std::string& user_id, const std::string& nickname,
                                    const std::string& text, bool forwarding) {
        (void)room_id, (void)client_id, (void)user_id, (void)nickname, (void)text, (void)forwarding;
    }
    virtual void setChatDraft(const std::string& text) { (void)text; }
    virtual void setChatReadContext(const std::string& json) { (void)json; }
    virtual void logLinkCopy() {}
    virtual void logSelectedSong(const std::string& song) { (void)song; }

protected:
    StudioDelegate() = default;
    StudioDelegate(const StudioDelegate&) = default;
    StudioDelegate& operator=(const StudioDelegate&) = default;
    StudioDelegate(StudioDelegate&&) = default;
    StudioDelegate& operator=(StudioDelegate&&) = default;
};

}  // namespace VELTRANO
