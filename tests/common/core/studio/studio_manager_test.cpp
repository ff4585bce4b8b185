// Entering and leaving a room, the member consoles as the room client's events and the engine fill them,
// and what a re-entry puts back.

#include "StudioManagerFixture.h"

#include <thread>

namespace studio_test {
namespace {

// One way to enter room "r". The flag own puts the room among the editor's own rooms, and status
// goes into the nominee's parameter. A press is written as the widget number, followed by "=" and
// the text if it was given one. room_states lists the statuses sent while entering;
// own_room_online tells whether leaving without a completed entry must send status 0.
struct EnterCase {
    const char* name;
    bool own;
    std::optional<RoomStatus> status;
    std::uint32_t mode;
    std::optional<std::string> password;
    std::vector<std::string> presses;
    std::vector<std::int32_t> room_states;
    bool own_room_online;
};

TEST_F(StudioManagerTest, EnterPressesTheButtonOfTheJoinMode) {
    const std::vector<EnterCase> cases = {
        {"own offline room", true, RoomStatus::offline, 0, std::nullopt, {"75=r", "24"}, {1}, true},
        {"own online room", true, RoomStatus::online, 0, std::nullopt, {"75=r", "24"}, {1}, false},
        {"own room, status unknown", true, std::nullopt, 1, std::nullopt, {"75=r", "24"}, {1}, false},
        {"guest with password", false, std::nullopt, 2, "pw", {"75=r", "22=pw", "25"}, {}, false},
        {"temporary entry", false, std::nullopt, 3, std::nullopt, {"75=r", "26"}, {}, false},
    };
    for (const EnterCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The same manager and doubles serve the whole table, so what the previous case left in
        // them is cleared before the next one is set up.
        m_dependency->editor->own.clear();
        if (c.own) {
            m_dependency->editor->own["r"] = true;
        }
        m_room->states.clear();
        m_dependency->reception->nominateRoom("r", c.mode, c.password);
        m_dependency->reception->nominee->parameter.status = c.status;
        // The password is planted in the nominee so that the later check means something: the
        // property kept by the studio must have lost it, also in the cases that join without a
        // password.
        m_dependency->reception->nominee->parameter.password = "secret";
        m_dependency->lifecycle->states.clear();
        faderCalls().clear();
        takePresses();

        ASSERT_TRUE(m_studio->enter());
        EXPECT_EQ(m_dependency->lifecycle->states, (std::vector<int>{1, 2}));
        EXPECT_EQ(m_dependency->reception->unnominated.back(), true);
        EXPECT_EQ(takePresses(), c.presses);
        std::vector<std::int32_t> states;
        for (const auto& state : m_room->states) {
            EXPECT_EQ(state.roomId, "r");
            states.push_back(state.status);
        }
        EXPECT_EQ(states, c.room_states);
        EXPECT_EQ(m_studio->isOwner(), c.own);
        ASSERT_TRUE(m_studio->getProperty());
        EXPECT_FALSE(m_studio->getProperty()->parameter.password) << "kept without its password";
        // Panels 1 to 11 reset to 45 and 127; never the own console.
        ASSERT_EQ(faderCalls().size(), 22U);
        for (const auto& call : faderCalls()) {
            EXPECT_GE(call[0], 3);
            EXPECT_EQ(call[2], call[1] == QLPanelMember::kVolume ? 45 : 127);
        }
        const Announcements seen = announced();
        EXPECT_NE(std::find(seen.begin(), seen.end(), Announcement{5, ""}), seen.end());
        EXPECT_NE(std::find(seen.begin(), seen.end(), Announcement{3, ""}), seen.end());

        // A failed entry of an own offline room switches it off again; a successful one leaves it online.
        m_room->states.clear();
        // No entered event has arrived at this point, so the studio takes this exit for a failed
        // entry. Of the own rooms, the one known to be offline beforehand gets status 0; the one
        // already online and the one of unknown status are left as they are.
        m_studio->exit();
        std::vector<std::int32_t> after;
        for (const auto& state : m_room->states) {
            after.push_back(state.status);
        }
        EXPECT_EQ(after, c.own_room_online ? std::vector<std::int32_t>{0} : std::vector<std::int32_t>{});
        EXPECT_EQ(m_dependency->lifecycle->state.load(), SessionState::none);
    }
    // Three of the five cases enter an own room, and the log holds three tags: the two guest
    // entries add none.
    EXPECT_EQ(m_dependency->log->tags, (std::vector<std::string>{"r Room r", "r Room r", "r Room r"}));
}

TEST_F(StudioManagerTest, SuccessfulEntryKeepsTheOwnRoomOnline) {
    m_dependency->editor->own["r"] = true;
    m_dependency->reception->nominateRoom("r");
    m_dependency->reception->nominee->parameter.status = RoomStatus::offline;
    ASSERT_TRUE(m_studio->enter());
    // This event is what sets the test apart from the failed entry above: the room was offline
    // before and was switched on by enter(), but once the entry has completed, leaving must not
    // switch it off.
    roomEntered("r", 0);
    // Drops the status that enter() sent, so that an empty list at the end speaks for the leaving
    // alone.
    m_room->states.clear();
    leaveRoom("r");
    EXPECT_TRUE(m_room->states.empty());
}

TEST_F(StudioManagerTest, EnterRefusals) {
    struct Case {
        const char* name;
        void (*prepare)(Dependency&);
        std::vector<int> states;
    };
    // A refusal normally shows as state 1 followed by a return to 0. Without a reception the
    // attempt ends earlier, and the session state is not touched at all.
    const std::vector<Case> cases = {
        {"reception refuses", [](Dependency& d) { d.reception->can_enter = false; }, {1, 0}},
        {"no nominee", [](Dependency& d) { d.reception->nominee.reset(); }, {1, 0}},
        {"no parameter", [](Dependency& d) { d.reception->parameter.reset(); }, {1, 0}},
        {"no room editor", [](Dependency& d) { d.editor.reset(); }, {1, 0}},
        {"no reception", [](Dependency& d) { d.reception.reset(); }, {}},
        {"nomination withdrawn meanwhile",
         [](Dependency& d) {
             // Sets the state back to none while enter() is withdrawing the nomination. enter()
             // has to notice the change and give up rather than go on to state 2. The callback
             // holds its own pointer to the lifecycle, because the parameter d is gone once
             // prepare has returned.
             d.reception->on_unnominate = [lifecycle = d.lifecycle] {
                 lifecycle->setSessionState(SessionState::none);
             };
         },
         {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases remove parts of the dependency, so each starts from a new one. The old manager
        // is finalized before its replacement is initialized on the same room client, manager and
        // engine.
        m_dependency = std::make_shared<Dependency>();
        m_dependency->preferences->initialize(m_folder.file("preferences.json"));
        m_studio->finalize();
        m_studio = std::make_shared<StudioManager>(m_dependency, m_room, m_manager, &m_engine);
        m_studio->initialize();
        m_dependency->reception->nominateRoom("r");
        auto lifecycle = m_dependency->lifecycle;
        // Runs after the nomination, so that the case takes away something that was in place and
        // would otherwise have let the entry succeed.
        c.prepare(*m_dependency);
        takePresses();
        EXPECT_FALSE(m_studio->enter());
        EXPECT_EQ(lifecycle->states, c.states);
        // A refused entry must leave no trace: no button pressed in the engine and no room
        // property kept.
        EXPECT_TRUE(takePresses().empty());
        EXPECT_FALSE(m_studio->getProperty());
    }
}

TEST_F(StudioManagerTest, OwnConsoleOnEntryTakesTheMonitorPreferences) {
    m_dependency->preferences->setMonitorVolume(0.5);
    m_dependency->preferences->setMonitorPanpot(0.3);
    m_dependency->reception->nominateRoom("r");
    ASSERT_TRUE(m_studio->enter());
    // The own console is muted beforehand, so that the check below proves that completing the
    // entry clears the mute.
    panel(0).mute.on_state = true;
    faderCalls().clear();
    takePresses();
    // Called for its side effect: it takes out what enter() has announced, so that the list read
    // below starts with the entered event.
    announced();
    roomEntered("r");
    // 0.5 x 216 = 108; 0.3 x 254 = 76.2, cut to 76.
    EXPECT_EQ(faderCalls(), (std::vector<std::vector<int>>{{2, 6, 108}, {2, 7, 76}}));
    EXPECT_FALSE(panel(0).mute.on_state);
    EXPECT_EQ(panel(0).volume.entity_id, "client");
    EXPECT_EQ(m_studio->getMemberState("client"), MemberState::added);
    EXPECT_EQ(m_studio->getUserId("client"), "me");
    EXPECT_EQ(m_studio->getNickname("client"), "Me");
    EXPECT_EQ(m_studio->getMemberIndex("client"), 0);
    EXPECT_EQ(m_studio->getClientIds(), std::vector<std::string>{"client"});
    const Announcements seen = announced();
    // The order of the first three announcements is fixed; what follows them is left open.
    EXPECT_EQ(std::vector<Announcement>(seen.begin(), seen.begin() + 3),
              (Announcements{{3, ""}, {8, ""}, {16, "client"}}));
}

TEST_F(StudioManagerTest, MembersGetEntryIndexesAndTheirFirstVolume) {
    struct Case {
        const char* name;
        bool suppress;
        bool cached;
        std::optional<bool> favoured;
        const char* publish_type;
        const char* user;
        int volume;
    };
    // The rows show which condition wins. With suppression off, the volume is 127. With it on, a
    // user who is not cached gets 45 even in a private room. For a cached user the favourite flag
    // decides if there is one; without it, a private room gives 127, while a public one or an
    // unknown visibility gives 45. The user's own other client gets 127 without either.
    const std::vector<Case> cases = {
        {"suppression off", false, false, std::nullopt, "", "u", 127},
        {"not cached yet", true, false, true, "private", "u", 45},
        {"stranger", true, true, std::nullopt, "public", "u", 45},
        {"favourite", true, true, true, "", "u", 127},
        {"not a favourite", true, true, false, "", "u", 45},
        {"private room", true, true, std::nullopt, "private", "u", 127},
        {"unknown visibility", true, true, std::nullopt, "secret", "u", 45},
        {"the user's own other client", true, true, std::nullopt, "", "me", 127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A room of its own each time: a room entered again would put back the levels left there.
        const std::string room = c.name;
        m_dependency->preferences->setEnabledSuppressUntrustedVolume(c.suppress);
        m_dependency->community->users.clear();
        // The favourite flag reaches the community through the cache alone, so in the uncached row
        // it has no effect.
        if (c.cached) {
            m_dependency->community->cache(c.user, c.favoured);
        }
        enterRoom(room, 0, c.publish_type);
        memberEntered(room, "a", "other");
        memberEntered(room, "b", c.user);
        EXPECT_EQ(m_studio->getMemberEntryIndex("a"), 0);
        EXPECT_EQ(m_studio->getMemberEntryIndex("b"), 1);
        EXPECT_EQ(m_studio->getMemberState("b"), MemberState::entering);
        // An index of -1 means that the member is known but has no panel yet. A client that has
        // left gives no index at all, so callers have to tell the two apart.
        EXPECT_EQ(m_studio->getMemberIndex("b"), -1);
        announced();
        faderCalls().clear();
        m_studio->setMemberIndex("b", 4, false);
        // Panel index 4 has the id 6, and the second 6 is the volume widget. A first binding sets
        // the volume and leaves the panpot alone, which is why there is one call and not two.
        EXPECT_EQ(faderCalls(), (std::vector<std::vector<int>>{{6, 6, c.volume}}));
        EXPECT_EQ(panel(4).mute.entity_id, "b");
        EXPECT_EQ(announced(), (Announcements{{9, "b"}}));
        // The same index again binds nothing and sets nothing.
        faderCalls().clear();
        m_studio->setMemberIndex("b", 4, false);
        EXPECT_TRUE(faderCalls().empty());
        EXPECT_TRUE(announced().empty());
        leaveRoom(room);
    }
    // Both members are fetched in each round, also when the second one was already in the cache:
    // eight rows make 16 fetches.
    EXPECT_EQ(m_dependency->community->fetched.size(), 2 * cases.size());
    EXPECT_EQ(m_dependency->community->fetched.front(), "other full");
}

TEST_F(StudioManagerTest, ReenteringARoomBringsBackItsContext) {
    enterRoom("A");
    bindMember("A", "m1", "u1", 1);
    bindMember("A", "trial", "u2", 2, true);
    // The levels are written straight into the panels, in place of the engine. What is saved on
    // leaving is read from there, not from the calls that set the faders.
    panel(1).volume.value = 20;
    panel(1).panpot.value = 200;
    panel(2).trial.value = 1;
    panel(2).volume.value = 180;
    m_studio->setChatDraft("half a line");
    m_studio->setChatReadContext(R"({"readItemId": 4})");
    m_dependency->recorder->take = 7;
    leaveRoom("A");
    // Leaving saves the take, the draft and the read position and then empties the live ones, so
    // that a different room does not start with them.
    EXPECT_EQ(m_dependency->recorder->take, 0);
    EXPECT_EQ(m_studio->getChatDraft(), "");
    EXPECT_EQ(m_studio->getChatReadContextJsonString(), "");
    EXPECT_TRUE(m_studio->getClientIds().empty());

    enterRoom("A");
    EXPECT_EQ(m_dependency->recorder->take, 7);
    EXPECT_EQ(m_studio->getChatDraft(), "half a line");
    EXPECT_EQ(m_studio->getChatReadContextJsonString(), "{\n\"readItemId\": 4\n}");
    EXPECT_EQ(m_studio->getChatMessageListJsonString(), "{\n\"messages\": []\n}");
    faderCalls().clear();
    // The member returns on panel 3 although it left from panel 1. The saved levels belong to the
    // client id and not to the panel, so 20 and 200 now go to panel id 5.
    bindMember("A", "m1", "u1", 3);
    EXPECT_EQ(faderCalls(), (std::vector<std::vector<int>>{{5, 6, 20}, {5, 7, 200}}));
    // The trial member's levels were never kept: it gets the trust rule (not cached: 45).
    faderCalls().clear();
    bindMember("A", "trial", "u2", 4);
    // Had the trial levels been saved, this would show 180 and a panpot call as well.
    EXPECT_EQ(faderCalls(), (std::vector<std::vector<int>>{{6, 6, 45}}));
    leaveRoom("A");

    // Another room in between replaces the saved one.
    enterRoom("B");
    leaveRoom("B");
    enterRoom("A");
    EXPECT_EQ(m_studio->getChatDraft(), "");
    EXPECT_EQ(m_dependency->recorder->take, 0);
    faderCalls().clear();
    bindMember("A", "m1", "u1", 1);
    // One volume call with 45 and no panpot call: the member's 20 and 200 went together with the
    // room's context, and the rule for new members applies again.
    EXPECT_EQ(faderCalls(), (std::vector<std::vector<int>>{{3, 6, 45}}));
    leaveRoom("A");
}

// Mode 3 has to be neutral in both directions: it must not show what an earlier stay has saved,
// and its own draft must not end up in the saved context.
TEST_F(StudioManagerTest, TemporaryEntrySavesAndRestoresNothing) {
    enterRoom("A");
    m_studio->setChatDraft("kept");
    m_dependency->recorder->take = 2;
    leaveRoom("A");
    enterRoom("A", 3);
    EXPECT_EQ(m_studio->getChatDraft(), "");
    EXPECT_EQ(m_dependency->recorder->take, 0);
    m_studio->setChatDraft("not kept");
    leaveRoom("A");
    // An ordinary entry still finds the first draft, so the temporary stay has neither overwritten
    // the saved context nor used it up.
    enterRoom("A");
    EXPECT_EQ(m_studio->getChatDraft(), "kept");
    leaveRoom("A");
}

TEST_F(StudioManagerTest, MemberLeavingKeepsItsLevelsForItsReturn) {
    enterRoom("A");
    bindMember("A", "m1", "u1", 1);
    panel(1).volume.value = 90;
    panel(1).panpot.value = 10;
    faderCalls().clear();
    memberLeft("A", "m1");
    // The freed panel goes back to 45 and 127. The member's levels have to be read before this
    // reset, otherwise its return further down would bring 45 and 127 instead of 90 and 10.
    EXPECT_EQ(faderCalls(), (std::vector<std::vector<int>>{{3, 6, 45}, {3, 7, 127}}));
    EXPECT_FALSE(m_studio->getMemberIndex("m1"));
    // Entered and gone before the engine bound a panel: nothing to keep.
    memberEntered("A", "m2", "u2");
    memberLeft("A", "m2");
    faderCalls().clear();
    bindMember("A", "m1", "u1", 2);
    EXPECT_EQ(faderCalls(), (std::vector<std::vector<int>>{{4, 6, 90}, {4, 7, 10}}));
    faderCalls().clear();
    bindMember("A", "m2", "u2", 3);
    // With nothing saved for m2, it is treated as a newcomer: a volume of 45 and no panpot call.
    EXPECT_EQ(faderCalls(), (std::vector<std::vector<int>>{{5, 6, 45}}));
    leaveRoom("A");
}

TEST_F(StudioManagerTest, LeavingThroughTheLeaveButton) {
    enterRoom("A");
    auto* leave = dynamic_cast<QLWgtButton*>(m_engine.Target(27, 0, std::string()));
    leave->view_state = &kHidden;
    takePresses();
    // With the leave button hidden the request is refused, and the session state stays as it was.
    EXPECT_FALSE(m_studio->requestExit());
    EXPECT_EQ(m_dependency->lifecycle->state.load(), SessionState::entering);
    leave->view_state = &kShown;
    // A granted request presses the button and moves the state to selfExiting, but the room is not
    // left yet: that happens when the room client reports that the own client has gone.
    EXPECT_TRUE(m_studio->requestExit());
    EXPECT_EQ(m_dependency->lifecycle->state.load(), SessionState::selfExiting);
    // The presses were last taken before the refused attempt, so this single 27 also shows that
    // the refusal pressed nothing.
    EXPECT_EQ(takePresses(), std::vector<std::string>{"27"});

    int exited = 0;
    // A token that identifies the subscription, so that it can be ended by name below.
    auto owner = std::make_shared<int>(0);
    BroadcastProvider::broadcaster()->subscribe(owner, Notification::Key::studioExited,
                                                [&exited](const Notification&) { ++exited; });
    m_dependency->preferences->setEnabledAutoMuteIntoLobby(true);
    m_dependency->recorder->resets = 0;
    announced();
    ownClientLeft("A");
    EXPECT_EQ(m_dependency->lifecycle->state.load(), SessionState::none);
    EXPECT_EQ(exited, 1);
    EXPECT_EQ(m_dependency->recorder->resets, 1);
    // This press comes from the preference set above, which mutes on the way back to the lobby.
    EXPECT_EQ(takePresses(), std::vector<std::string>{"3"});
    EXPECT_FALSE(m_studio->getProperty());
    const Announcements seen = announced();
    for (const int widget : {3, 5, 18, 26, 31, 32}) {
        EXPECT_NE(std::find(seen.begin(), seen.end(), Announcement{widget, ""}), seen.end()) << widget;
    }
    // A second exit finds nothing to do.
    EXPECT_TRUE(m_studio->exit());
    // Runs what may still be queued, so that a second notification from the repeated exit would be
    // counted here and not slip past the check.
    m_queue->runPending();
    EXPECT_EQ(exited, 1);
    EXPECT_EQ(m_dependency->recorder->resets, 1);
    // The callback refers to the local counter, so the subscription has to end before the counter
    // does.
    BroadcastProvider::broadcaster()->unsubscribe(owner);
}

TEST_F(StudioManagerTest, ChatReadContextKeepsThePreviousForTextThatIsNoJson) {
    m_studio->setChatReadContext(R"({"readItemId": 1, "visibleItemTopOffset": 0.5})");
    m_studio->setChatReadContext("not json");
    EXPECT_EQ(m_studio->getChatReadContextJsonString(),
              "{\n\"readItemId\": 1,\n\"visibleItemTopOffset\": 0.5\n}");
    // Empty JSON is still JSON, so it replaces the previous position with one that has no members,
    // which is written as an empty string. The text above did not parse and therefore changed
    // nothing.
    m_studio->setChatReadContext("{}");
    EXPECT_EQ(m_studio->getChatReadContextJsonString(), "");
}

// The property is replaced on this thread while another one keeps asking for it, so getProperty()
// has to stand concurrent use with enter and exit.
TEST_F(StudioManagerTest, PropertyReadFromAnotherThreadThroughEnterAndExit) {
    std::atomic<bool> stop{false};
    std::atomic<int> seen_rooms{0};
    std::thread reader([&] {
        while (!stop.load()) {
            // The property is fetched once and tested through the local: a second call could meet
            // a room that has been left in the meantime.
            if (const auto property = m_studio->getProperty(); property && property->id == "A") {
                seen_rooms.fetch_add(1);
            }
        }
    });
    for (int round = 0; round < 20; ++round) {
        enterRoom("A");
        bindMember("A", "m", "u", 1);
        leaveRoom("A");
    }
    // The reader loops until it sees this flag, so it has to be set before the join, which would
    // otherwise not return.
    stop = true;
    reader.join();
    EXPECT_FALSE(m_studio->getProperty());
}

}  // namespace
}  // namespace studio_test
