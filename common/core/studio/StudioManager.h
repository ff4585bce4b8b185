#pragma once

#include "ChatMessageList.h"
#include "IStudioManager.h"
#include "RoomInvitation.h"
#include "StudioContext.h"
#include "StudioManagerDependency.h"

#include <WidgetBroadcastProvider.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QLApp;
class QLPanelMember;
class QLWidgetBinder;

namespace VELTRANO {

class Studio;
class VTRoomDelegate;
struct RoomEventObject;
struct roomInfo;

/** The studio manager as the engine, the chat controller, the recorder and the Studio service see it. */
class IStudio : public IStudioManager {
public:
    ~IStudio() override = default;

protected:
    IStudio() = default;
    IStudio(const IStudio&) = default;
    IStudio& operator=(const IStudio&) = default;
    IStudio(IStudio&&) = default;
    IStudio& operator=(IStudio&&) = default;
};

/**
 * The session inside a room as the core sees it: enters the nominated room through the engine, follows
 * the room through the room client's events, keeps every console's member data, puts back what the user
 * had in the last room left, and leaves again. Changes reach the pages as widgets of panel 23.
 *
 * Main thread, except `getProperty`, which the session engine's thread also reads: the current room is
 * guarded by the property lock and nothing else is read there. Make it with `std::make_shared`.
 */
class StudioManager final : public std::enable_shared_from_this<StudioManager>,
                            public IStudio,
                            public WidgetBroadcastProvider {
public:
    /** Widgets of panel 23 that the manager announces. */
    enum Widget : std::int64_t {
        propertyWidget = 3,
        ownerWidget = 5,
        clientIdsWidget = 8,
        memberIndexWidget = 9,
        memberStateWidget = 11,
        userIdWidget = 12,
        nicknameWidget = 13,
        avatarWidget = 14,
        partWidget = 15,
        checkInTimeWidget = 16,
        invitationsWidget = 18,
        roomConnectionIdWidget = 23,
        chatMessageListWidget = 26,
        linkRoomOwnerWidget = 28,
        chatDraftWidget = 31,
        chatReadContextWidget = 32,
    };
    /** Widgets of the engine's main panel that entering and leaving use. */
    struct MainWidget {
        static constexpr int mute = 3;
        static constexpr int password = 22;
        static constexpr int enterAsOwner = 24;
        static constexpr int enterAsGuest = 25;
        static constexpr int enterTemporarily = 26;
        static constexpr int leave = 27;
        static constexpr int roomId = 75;
        static constexpr int linkRoomId = 76;
        static constexpr int connectRoom = 35;
        static constexpr int cancelRoomConnection = 36;
    };
    /** The room-connection console's panel and its eject button. */
    static constexpr int kRoomConnectionPanel = 13;
    static constexpr int kEjectWidget = 1;
    /** A link room holds the two bridging members; it lives as long as an ordinary room may. */
    static constexpr std::uint32_t kLinkRoomMemberLimit = 6;
    static constexpr std::uint32_t kLinkRoomOnlineDuration = 21600;
    /** The reception mode of a temporary entry. */
    static constexpr std::uint32_t kTemporaryMode = 3;
    /** Faders of a member nobody vouches for, and of a trusted one; the centre of the pan. */
    static constexpr int kUntrustedVolume = 45;
    static constexpr int kTrustedVolume = 127;
    static constexpr int kCentrePan = 127;
    /** The deployment parameter with the test bots' user ids (comma-separated), whose volume is trusted. */
    static constexpr const char* kTestBotUserIdsParameter = "studio_test_bot_user_ids";

    StudioManager(const std::shared_ptr<StudioManagerDependency>& dependency,
                  const std::shared_ptr<VTRoomDelegate>& room, const std::shared_ptr<WidgetManager>& widgets,
                  QLApp* engine);
    ~StudioManager() override = default;
    StudioManager(const StudioManager&) = delete;
    StudioManager& operator=(const StudioManager&) = delete;
    StudioManager(StudioManager&&) = delete;
    StudioManager& operator=(StudioManager&&) = delete;

    /** Subscribes to bus keys 8, 15, 25 and 29. */
    void initialize() override;
    void finalize() override;

    // StudioDataSource
    std::optional<RoomProperty> getProperty() const override;
    std::optional<std::string> getPropertyJsonString() const override;
    std::string getLink() const override;
    bool isOwner() const override { return m_is_owner; }
    bool isLinkRoomOwner() const override { return m_is_link_room_owner; }
    std::vector<std::string> getClientIds() const override;
    std::optional<int64_t> getMemberIndex(const std::string& client_id) const override;
    std::optional<int64_t> getMemberEntryIndex(const std::string& client_id) const override;
    std::optional<MemberState> getMemberState(const std::string& client_id) const override;
    std::optional<std::string> getUserId(const std::string& client_id) const override;
    std::optional<std::string> getNickname(const std::string& client_id) const override;
    std::optional<Avatar> getAvatar(const std::string& client_id) const override;
    std::optional<std::string> getAvatarJsonString(const std::string& client_id) const override;
    std::optional<PartParameter> getPart(const std::string& client_id) const override;
    std::optional<std::string> getPartJsonString(const std::string& client_id) const override;
    std::optional<int64_t> getCheckInTime(const std::string& client_id) const override;
    bool isRoomConnection(const std::string& client_id) const override;
    std::string getRoomInvitationsJsonString() const override;
    std::optional<std::string> getRoomConnectionId() const override { return m_room_connection_id; }
    std::string getChatMessageListJsonString() const override;
    std::string getChatDraft() const override;
    std::string getChatReadContextJsonString() const override;

    // StudioDelegate
    bool enter() override;
    void turnOwnRoomOnlineForRejoin() override;
    bool requestExit() override;
    bool exit() override;
    void requestConnection(const std::string& client_id) override;
    bool tweet() override;
    void setMemberIndex(const std::string& client_id, std::int64_t index, bool keep_volume) override;
    void setMemberState(const std::string& client_id, MemberState state) override;
    void setUserId(const std::string& client_id, const std::string& user_id) override;
    void setNickname(const std::string& client_id, const std::string& nickname) override;
    void setAvatar(const std::string& client_id, const Avatar& avatar) override;
    void setPart(const std::string& client_id, const PartParameter& part) override;
    void applySelfProfile() override;
    void applyUserProfile(const std::string& user_id) override;
    bool inviteRoomConnection(const std::string& target_room_id) override;
    bool acceptRoomConnection(const std::string& link_room_id) override;
    void declineRoomConnection(const std::string& link_room_id) override;
    void addReceivedRoomConnectionInvitation(const RoomInvitation& invitation) override;
    void removeReceivedRoomConnectionInvitation(const std::string& link_room_id) override;
    void setRoomConnectionId(const std::optional<std::string>& room_id) override;
    bool exitRoomConnection() override;
    bool ejectConnectedRoom(const std::string& entity_id) override;
    void sendChatMessage(const std::string& text) override;
    void receiveChatMessage(const std::string& room_id, const std::string& client_id,
                            const std::string& user_id, const std::string& nickname, const std::string& text,
                            bool forwarding) override;
    void setChatDraft(const std::string& text) override;
    void setChatReadContext(const std::string& json) override;
    void logLinkCopy() override;
    void logSelectedSong(const std::string& song) override;

    /** One room event of the room client, on the main thread. */
    void handleRoomNotification(const RoomEventObject& event);

    // The saved contexts.
    void storeContext();
    void restoreContext(const std::string& room_id);
    void storeMemberContext(const std::string& client_id);
    bool restoreMemberContext(const std::string& client_id);
    void setChatContext(const ChatContext& context);

private:
    QLWidgetBinder* mainWidget(int widget_id) const;
    /** The engine's studio; null without an engine. */
    Studio* studio() const;
    QLPanelMember* panelOf(const std::string& client_id) const;
    void setOwnRoomState(const std::string& room_id, std::int32_t state) const;
    /** Whether anybody but the user (and the linked room) is in the studio; none when unknown. */
    std::optional<bool> existsOtherMember() const;
    bool suppressesUntrustedVolume() const;
    void chooseInitialVolume(const std::string& client_id);
    void forceFaders(const std::string& client_id, std::optional<int> volume, std::optional<int> pan) const;
    void applyRoomInfo(const roomInfo& info);
    void enteredMainRoom(const RoomEventObject& event);
    void memberEntered(const RoomEventObject& event);
    void memberLeft(const RoomEventObject& event);
    void ownClientLeft(const RoomEventObject& event);
    void setLinkRoomOwner(bool owner);
    void pressMain(int widget_id) const;
    /** The current room's id and name for the usage events; empty outside a room. */
    std::pair<std::string, std::string> currentRoomForLog() const;
    void reactToInvitation(bool accepted) const;
    void linkRoomCreated(const RoomEventObject& event);
    void linkInvitationReceived(const RoomEventObject& event);
    /** Numbers and stamps the line, appends it under the chat lock, then announces the list. */
    void pushChatMessage(ChatMessage line);
    /** Stores a value on the client's console under the member lock, then announces `widget`. */
    template <typename Apply>
    void setMember(const std::string& client_id, Widget widget, Apply apply);
    /** A value read from the client's console under the member lock; none without a console. */
    template <typename Value, typename Read>
    std::optional<Value> readMember(const std::string& client_id, Read read) const;

    std::weak_ptr<StudioManagerDependency> m_dependency;
    std::weak_ptr<VTRoomDelegate> m_room;
    QLApp* m_engine;
    std::vector<std::string> m_test_bot_user_ids;

    mutable std::mutex m_property_mutex;
    std::optional<RoomProperty> m_property;
    bool m_is_owner = false;
    bool m_is_link_room_owner = false;
    bool m_is_temporary = false;
    bool m_is_own_room_online = false;
    std::vector<RoomInvitation> m_invitations;
    std::optional<std::string> m_room_connection_id;
    std::int64_t m_entry_counter = 0;

    /** Recursive: a fader's handler may read member data while a console is being set up. */
    mutable std::recursive_mutex m_member_mutex;
    MemberContextStore m_member_contexts;
    StudioContextStore m_studio_contexts;

    mutable std::mutex m_chat_mutex;
    ChatMessageList m_chat_messages;
    ChatContext m_chat_context;
};

}  // namespace VELTRANO
