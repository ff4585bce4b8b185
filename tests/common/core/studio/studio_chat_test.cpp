// The room's chat as the studio carries it, and the room connection that links two rooms: invitations,
// the link room's events, and lines crossing between the rooms through the bridging members.

#include "StudioManagerFixture.h"

#include <rapidjson/document.h>

namespace studio_test {
namespace {

/** One line of the chat list as "user|name|flags|text", flags "me" and/or "link". */
std::vector<std::string> chatLines(const StudioManager& studio) {
    rapidjson::Document document;
    document.Parse(studio.getChatMessageListJsonString().c_str());
    std::vector<std::string> lines;
    if (!document.IsObject() || !document.HasMember("messages")) {
        ADD_FAILURE() << "no chat list";
        return lines;
    }
    std::int64_t expected_id = -1;
    for (const auto& message : document["messages"].GetArray()) {
        const std::int64_t id = message["id"].GetInt64();
        EXPECT_TRUE(expected_id < 0 || id == expected_id) << "ids count up by one";
        expected_id = id + 1;
        std::string flags;
        flags += message["isMyMessage"].GetBool() ? "me" : "";
        flags += message["isRoomConnection"].GetBool() ? "link" : "";
        const auto text = [&message](const char* key) {
            return message.HasMember(key) ? std::string(message[key].GetString()) : std::string("-");
        };
        lines.push_back(text("userId") + "|" + text("userName") + "|" + flags + "|" + text("message"));
    }
    return lines;
}

class StudioChatTest : public StudioManagerTest {
protected:
    ChatSpy& chat() { return *m_dependency->chat; }
    std::vector<std::string> takeSent() {
        std::vector<std::string> out;
        out.swap(chat().sent);
        return out;
    }
    void linkRoomEvent(RoomEventKind kind, const std::string& room_id, const std::string& description = {}) {
        RoomEventObject event;
        event.kind = kind;
        event.room.roomId = room_id;
        event.room.isLinkRoom = true;
        event.room.description = description;
        post(event);
    }
    /** Room r with member a (user ua, nickname A) on panel 1; with `linked`, the link room L and the other
     *  room's bridge x (user ux) on the room-connection console. */
    void enterWithMembers(const std::string& room, bool linked, std::uint32_t mode = 0) {
        enterRoom(room, mode);
        bindMember(room, "a", "ua", 1);
        m_studio->setNickname("a", "A");
        if (linked) {
            linkRoomEvent(RoomEventKind::roomEntered, "L");
            memberEntered("L", "x", "ux");
        }
        takeSent();
        takePresses();
        announced();
    }
    std::vector<std::string> invitations() {
        rapidjson::Document document;
        document.Parse(m_studio->getRoomInvitationsJsonString().c_str());
        std::vector<std::string> out;
        EXPECT_TRUE(document.IsObject() && document.HasMember("invitations"));
        for (const auto& held : document["invitations"].GetArray()) {
            EXPECT_GT(held["timestamp"].GetInt64(), 1600000000);
            EXPECT_STREQ(held["targetRoomId"].GetString(), "");
            out.push_back(std::string(held["inviterRoomId"].GetString()) + ">" +
                          held["linkRoomId"].GetString());
        }
        return out;
    }
};

TEST_F(StudioChatTest, OwnLineGoesToTheRoomAndAcrossTheConnectionAndIsShownOnce) {
    // Outside a room nothing is sent or shown.
    m_studio->sendChatMessage("early");
    EXPECT_TRUE(takeSent().empty());
    EXPECT_TRUE(chatLines(*m_studio).empty());

    enterWithMembers("r", false);
    m_studio->sendChatMessage("hello \"all\"");
    EXPECT_EQ(takeSent(), (std::vector<std::string>{"r|me|Me|hello \"all\"|own"}));
    EXPECT_EQ(chatLines(*m_studio), (std::vector<std::string>{"me|Me|me|hello \"all\""}));
    EXPECT_EQ(m_dependency->log->chat_posts, 1);
    EXPECT_EQ(announced(), (Announcements{{26, ""}}));

    // A bridging member's line goes to both rooms, unforwarded, and is shown once.
    linkRoomEvent(RoomEventKind::roomEntered, "L");
    m_studio->sendChatMessage("both");
    EXPECT_EQ(takeSent(), (std::vector<std::string>{"r|me|Me|both|own", "L|me|Me|both|own"}));
    EXPECT_EQ(chatLines(*m_studio).size(), 2U);

    // Leaving drops what the controller still queues, and the list.
    EXPECT_EQ(chat().discards, 0);
    leaveRoom("r");
    EXPECT_EQ(chat().discards, 1);
    EXPECT_TRUE(chatLines(*m_studio).empty());
}

TEST_F(StudioChatTest, TemporaryEntryNeitherSendsNorShows) {
    enterWithMembers("r", false, StudioManager::kTemporaryMode);
    m_studio->sendChatMessage("hi");
    m_studio->receiveChatMessage("r", "a", "ua", "A", "hi", false);
    EXPECT_TRUE(takeSent().empty());
    EXPECT_TRUE(chatLines(*m_studio).empty());
    EXPECT_EQ(m_dependency->log->chat_posts, 0);
}

TEST_F(StudioChatTest, ReceivedLinesAreShownAndForwardedByOrigin) {
    struct Case {
        const char* name;
        bool linked;
        const char* room;
        const char* client;
        bool forwarding;
        std::vector<std::string> shown;
        std::vector<std::string> sent;
    };
    const std::vector<Case> cases = {
        {"a member of the room", false, "r", "a", false, {"ua|A||hi"}, {}},
        {"the own client", false, "r", "client", false, {}, {}},
        {"a client without a console", false, "r", "z", false, {}, {}},
        {"another room", true, "elsewhere", "a", false, {}, {}},
        // Forwarded by the own room's bridge: shown as the linked room's, never forwarded again.
        {"relayed by the room's bridge", false, "r", "a", true, {"ua|A|link|hi"}, {}},
        {"the room while connected", true, "r", "a", false, {"ua|A||hi"}, {"L|uu|A|hi|own"}},
        {"the linked room", true, "L", "x", false, {"ux|A|link|hi"}, {"r|uu|A|hi|forwarding"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enterWithMembers(c.name, c.linked);
        const std::string room = std::string(c.room) == "r" ? std::string(c.name) : std::string(c.room);
        // The line's own user id travels on; the shown one is the console's.
        m_studio->receiveChatMessage(room, c.client, "uu", "A", "hi", c.forwarding);
        EXPECT_EQ(chatLines(*m_studio), c.shown);
        std::vector<std::string> sent = c.sent;
        for (std::string& line : sent) {
            if (line.rfind("r|", 0) == 0) {
                line = std::string(c.name) + line.substr(1);
            }
        }
        EXPECT_EQ(takeSent(), sent);
        if (c.linked) {
            ownClientLeft("L");
        }
        leaveRoom(c.name);
    }
}

TEST_F(StudioChatTest, InviteCreatesALinkRoomAndItsCreationEntersIt) {
    enterRoom("r");
    EXPECT_FALSE(m_studio->inviteRoomConnection(""));
    EXPECT_TRUE(m_room->created.empty());
    announced();

    m_room->createAnswer = false;
    EXPECT_FALSE(m_studio->inviteRoomConnection("R2"));
    EXPECT_FALSE(m_studio->isLinkRoomOwner());
    m_room->createAnswer = true;
    ASSERT_TRUE(m_studio->inviteRoomConnection("R2"));
    EXPECT_TRUE(m_studio->isLinkRoomOwner());
    ASSERT_EQ(m_room->created.size(), 2U);
    const VTRoomDelegate::roomCreateParam& request = m_room->created.back();
    EXPECT_TRUE(request.isLinkRoom);
    EXPECT_EQ(request.destinationRoomIds, std::vector<std::string>{"R2"});
    EXPECT_TRUE(request.autoOffline);
    EXPECT_EQ(request.maxMemberCount, 6U);
    EXPECT_EQ(request.onlineDurationSecs, 21600U);
    EXPECT_TRUE(request.name.empty() && request.password.empty());
    EXPECT_EQ(m_dependency->log->connections,
              (std::vector<std::string>{"invite r Room r", "invite r Room r"}));
    EXPECT_EQ(announced(), (Announcements{{28, ""}, {28, ""}}));

    // Only a created link room is entered.
    takePresses();
    RoomEventObject ordinary;
    ordinary.kind = RoomEventKind::roomCreated;
    ordinary.room.roomId = "plain";
    post(ordinary);
    EXPECT_TRUE(takePresses().empty());
    linkRoomEvent(RoomEventKind::roomCreated, "L");
    EXPECT_EQ(takePresses(), (std::vector<std::string>{"76=L", "35"}));

    linkRoomEvent(RoomEventKind::roomEntered, "L");
    EXPECT_EQ(m_studio->getRoomConnectionId(), "L");
    EXPECT_EQ(announced(), (Announcements{{23, ""}}));
}

TEST_F(StudioChatTest, TheLinkedRoomsBridgeGetsTheRoomConnectionConsole) {
    for (const bool suppress : {true, false}) {
        SCOPED_TRACE(suppress ? "untrusted volumes suppressed" : "volumes trusted");
        const std::string room = suppress ? "r1" : "r2";
        m_dependency->preferences->setEnabledSuppressUntrustedVolume(suppress);
        enterRoom(room);
        linkRoomEvent(RoomEventKind::roomEntered, "L");
        faderCalls().clear();
        memberEntered("L", "x", "ux");
        EXPECT_TRUE(m_studio->isRoomConnection("x"));
        EXPECT_EQ(m_studio->getMemberIndex("x"), 11);
        EXPECT_EQ(faderCalls(), (std::vector<std::vector<int>>{{13, 6, suppress ? 45 : 127}}));
        // The bridge takes no entry index: the room's first member still gets 0.
        memberEntered(room, "a", "ua");
        EXPECT_EQ(m_studio->getMemberEntryIndex("a"), 0);

        takePresses();
        // The engine shows the eject button where the user may eject.
        panel(11).cell_c = QL_VIEW_STATE_SHOW;
        EXPECT_TRUE(m_studio->ejectConnectedRoom("x"));
        EXPECT_EQ(takePresses(), (std::vector<std::string>{"eject 13 x"}));
        EXPECT_TRUE(m_studio->exitRoomConnection());
        EXPECT_EQ(takePresses(), (std::vector<std::string>{"36"}));

        faderCalls().clear();
        memberLeft("L", "x");
        EXPECT_FALSE(m_studio->isRoomConnection("x"));
        EXPECT_EQ(faderCalls(), (std::vector<std::vector<int>>{{13, 6, 45}, {13, 7, 127}}));
        EXPECT_TRUE(m_studio->getMemberIndex("a"));

        // The bridge again, then the own client leaves the link room: console and connection go.
        memberEntered("L", "x", "ux");
        ownClientLeft("L");
        EXPECT_FALSE(m_studio->isRoomConnection("x"));
        EXPECT_FALSE(m_studio->getRoomConnectionId());
        EXPECT_FALSE(m_studio->isLinkRoomOwner());
        EXPECT_FALSE(m_studio->exitRoomConnection());
        EXPECT_FALSE(m_studio->ejectConnectedRoom("x"));
        EXPECT_TRUE(takePresses().empty());
        leaveRoom(room);
    }
}

TEST_F(StudioChatTest, InvitationsAreKeptOncePerLinkAndPerInvitingRoom) {
    enterRoom("r");
    EXPECT_EQ(m_studio->getRoomInvitationsJsonString(), "{\n\"invitations\": []\n}");
    announced();
    linkRoomEvent(RoomEventKind::linkInvitation, "L1", "");  // no inviter
    linkRoomEvent(RoomEventKind::linkInvitation, "", "R2");  // no link room
    EXPECT_TRUE(invitations().empty());
    EXPECT_TRUE(announced().empty());
    linkRoomEvent(RoomEventKind::linkInvitation, "L1", "R2");
    linkRoomEvent(RoomEventKind::linkInvitation, "L1", "R3");  // the same link: the first is kept
    linkRoomEvent(RoomEventKind::linkInvitation, "L3", "R3");
    EXPECT_EQ(invitations(), (std::vector<std::string>{"R2>L1", "R3>L3"}));
    linkRoomEvent(RoomEventKind::linkInvitation, "L4", "R2");  // R2's newer invitation replaces its older
    EXPECT_EQ(invitations(), (std::vector<std::string>{"R3>L3", "R2>L4"}));
    EXPECT_EQ(announced(), (Announcements{{18, ""}, {18, ""}, {18, ""}}));

    takePresses();
    EXPECT_FALSE(m_studio->acceptRoomConnection(""));
    EXPECT_TRUE(takePresses().empty());
    m_studio->declineRoomConnection("L3");
    EXPECT_TRUE(takePresses().empty());
    // Accepting spends the invitation before the link room is entered, which may still fail.
    EXPECT_TRUE(m_studio->acceptRoomConnection("L4"));
    EXPECT_EQ(takePresses(), (std::vector<std::string>{"76=L4", "35"}));
    EXPECT_TRUE(invitations().empty());
    EXPECT_EQ(m_dependency->log->connections,
              (std::vector<std::string>{"decline r Room r", "accept r Room r"}));

    linkRoomEvent(RoomEventKind::linkInvitation, "L5", "R5");
    leaveRoom("r");
    EXPECT_TRUE(invitations().empty());
}

}  // namespace
}  // namespace studio_test
