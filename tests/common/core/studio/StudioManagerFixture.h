/*
 * Tests drive a studio manager from both ends: they change the public fields of the fakes, or post
 * room events, and then read what came out of plain recording lists. Setup wires engine widgets,
 * bridge, queue and fakes together before the manager is initialized, and teardown undoes the
 * process-wide parts. Work put on the main queue runs only when a helper drains it, so a check
 * made before a drain can miss its effects. The press and fader lists are shared by the whole
 * process, while the other records belong to one fixture instance.
 */
#pragma once

// The studio manager over the real engine (its twelve panels and main widgets, whose handlers the
// fixture replaces with recorders), real preferences in a temporary folder and small fakes of the core's
// other services; panel-23 announcements are read back through the widget bridge.

#include <AccountDataSource.h>
#include <BroadcastProvider.h>
#include <ChatControllerDataSource.h>
#include <ChatControllerDelegate.h>
#include <Broadcaster.h>
#include <CommunityDataSource.h>
#include <CommunityDelegate.h>
#include <IRoomEditor.h>
#include <IWidgetBridge.h>
#include <LifecycleDataSource.h>
#include <LifecycleDelegate.h>
#include <LogCreatorDelegate.h>
#include <ManualMainQueue.h>
#include <NavigatorDelegate.h>
#include <NavigatorFakes.h>
#include <PanelWidgetManagers.h>
#include <PlatformWidgetBroadcaster.h>
#include <Preferences.h>
#include <ProfileDataSource.h>
#include <QLAppEngine.h>
#include <ReceptionDataSource.h>
#include <ReceptionDelegate.h>
#include <RecorderDataSource.h>
#include <RecorderDelegate.h>
#include <RecordingRoomDelegate.h>
#include <RoomEventObject.h>
#include <Studio.h>
#include <StudioManager.h>
#include <TempFolder.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace studio_test {

using namespace VELTRANO;
using Announcement = std::pair<int, std::string>;
using Announcements = std::vector<Announcement>;

/** The engine's presses as "widget" or "widget=value", in order. */
inline std::vector<std::string>& presses() {
    // A function-local static in an inline function is one object for the whole program, so free
    // handler functions can reach it without a fixture pointer. It outlives a test, which is why
    // SetUp clears it.
    static std::vector<std::string> list;
    return list;
}
/** Member-panel fader changes as (panel id, widget id, value). */
inline std::vector<std::vector<int>>& faderCalls() {
    // The inner vector holds exactly three numbers, in the order moveFader writes them. Volume and
    // panpot share this list, so the widget id is what tells them apart.
    static std::vector<std::vector<int>> list;
    return list;
}

// One object plays both reader and writer, so a session state set through the delegate is what the
// data source reports next. The other setters drop their argument, and their getters keep
// returning fixed values.
class Lifecycle final : public LifecycleDataSource, public LifecycleDelegate {
public:
    AppState getAppState() const override { return AppState::running; }
    LoginState getLoginState() const override { return LoginState{}; }
    LoginProcessingState getLoginProcessingState() const override { return LoginProcessingState{}; }
    ProfileState getProfileState() const override { return ProfileState{}; }
    SessionState getSessionState() const override { return state.load(); }
    bool hasLoginContext() const override { return true; }
    void setAppState(AppState) override {}
    void setLoginState(LoginState) override {}
    void setLoginProcessingState(LoginProcessingState) override {}
    void setSessionState(SessionState next) override {
        state = next;
        // Every call is appended, including a repeat of the current state, so a test can check the
        // whole sequence of transitions and not only the last one.
        states.push_back(static_cast<int>(next));
    }
    std::atomic<SessionState> state{SessionState::none};
    std::vector<int> states;
};

// The answers come straight from the public fields. The nominate overloads refuse and change
// nothing, so a test sets up a nomination with nominateRoom.
class Reception final : public ReceptionDataSource, public ReceptionDelegate {
public:
    std::optional<ReceptionParameter> getParameter() const override { return parameter; }
    std::optional<std::string> getPassword() const override { return password; }
    std::optional<RoomProperty> getNominee() const override { return nominee; }
    bool canEnter() const override { return can_enter; }
    std::string getNomineeJsonString() const override { return {}; }
    std::string getReceptionParameterJsonString() const override { return {}; }
    std::string getRoomHistoryJsonString() const override { return {}; }
    bool nominate(const std::string&) override { return false; }
    bool nominate(const ReceptionParameter&) override { return false; }
    bool nominatePassword(const std::string&) override { return false; }
    bool unnominate(bool record) override {
        // Only the flag is recorded: nominee, parameter and password stay as they were. A test
        // that needs them gone has to clear them, for example in on_unnominate.
        unnominated.push_back(record);
        // The hook is optional, and calling an empty std::function would throw. It runs after the
        // flag is recorded, so it can already see this call in unnominated.
        if (on_unnominate) {
            on_unnominate();
        }
        return true;
    }
    // Fills nominee, parameter and password together so that they describe the same room. Omitting
    // pw stores nullopt, which also removes the password of an earlier nomination.
    void nominateRoom(const std::string& id, std::uint32_t mode = 0,
                      std::optional<std::string> pw = std::nullopt) {
        RoomProperty room;
        room.id = id;
        room.parameter.name = "Room " + id;
        nominee = room;
        // Starting from a fresh parameter keeps fields of an earlier nomination from leaking into
        // this one; only id and mode are then set.
        parameter = ReceptionParameter{};
        parameter->id = id;
        parameter->mode = mode;
        password = std::move(pw);
    }
    std::optional<ReceptionParameter> parameter;
    std::optional<std::string> password;
    std::optional<RoomProperty> nominee;
    bool can_enter = true;
    std::vector<bool> unnominated;
    std::function<void()> on_unnominate;
};

class RoomEditor final : public RoomEditorDataSource {
public:
    std::string getCatalogJsonString() const override { return {}; }
    std::string getDraftJsonString() const override { return {}; }
    std::int32_t getCatalogStatus() const override { return 0; }
    // Presence of the key decides, not the mapped bool: own["r1"] = false still makes r1 an own
    // room. Erase the key to disown it.
    bool hasRoom(const std::string& room_id) const override { return own.count(room_id) != 0; }
    // Null is returned even for a room listed in own, so ownership is visible through hasRoom
    // alone.
    std::unique_ptr<RoomProperty> getProperty(const std::string&) const override { return nullptr; }
    std::string getLink(const std::string&) const override { return {}; }
    std::int32_t getNameValidation() const override { return 0; }
    std::int32_t getDescriptionValidation() const override { return 0; }
    std::int32_t getPasswordValidation() const override { return 0; }
    std::int32_t getOriginalTagValidation() const override { return 0; }
    std::int32_t getDurationValidation() const override { return 0; }
    bool canCommit() const override { return true; }
    std::map<std::string, bool> own;
};

class Recorder final : public RecorderDataSource, public RecorderDelegate {
public:
    int64_t getTake() const override { return take; }
    std::string getFileName() const override { return {}; }
    bool isRecording() const override { return false; }
    // Counted separately because a take of 0 alone would not show whether a reset happened or the
    // value was 0 from the start. setTake leaves the count unchanged.
    void resetTake() override {
        take = 0;
        ++resets;
    }
    void setTake(int64_t value) override { take = value; }
    bool setFileName(const std::string&) override { return true; }
    void startRecording() override {}
    void stopRecording() override {}
    void presentLastFile() override {}
    void playLastFile() override {}
    int64_t take = 0;
    int resets = 0;
};

class Profile final : public ProfileDataSource {
public:
    std::optional<std::string> getNickname() const override { return nickname; }
    // Public and optional so that a test can rename the user, or reset it to nullopt for a profile
    // without a nickname. The user id stays "me".
    std::optional<std::string> nickname = "Me";
    std::optional<Avatar> getAvatar() const override { return std::nullopt; }
    std::optional<PartParameter> getPartParameter() const override { return std::nullopt; }
    std::string getUserId() const override { return "me"; }
};

// The lookup and the fetch are not connected: asking for a profile records the request but adds no
// user. A test plays the arrival of a profile by calling cache.
class Community final : public CommunityDataSource, public CommunityDelegate {
public:
    std::optional<User> getUser(const std::string& user_id) const override {
        const auto found = users.find(user_id);
        return found != users.end() ? std::optional<User>(found->second) : std::nullopt;
    }
    bool fetchProfile(const std::string& user_id, bool full) override {
        // A full request for u1 is stored as "u1 full" and a plain one as "u1", so one list shows
        // both the order and the kind of request.
        fetched.push_back(user_id + (full ? " full" : ""));
        return true;
    }
    void cache(const std::string& user_id, std::optional<bool> favoured = std::nullopt) {
        User user;
        user.exists = true;
        user.property.userId = user_id;
        user.property.parameter.nickname = "Nick " + user_id;
        // The optional is passed on as it is, so the default nullopt (not known) stays distinct
        // from false (known and not favoured).
        user.property.isFavoredByMe = favoured;
        // Assignment through the key replaces an earlier entry, so caching the same id again
        // updates the user instead of adding a second one.
        users[user_id] = user;
    }
    std::map<std::string, User> users;
    std::vector<std::string> fetched;
};

class UsageLog final : public LogCreatorDelegate {
public:
    void sendStartingRecording(int32_t, const std::string&, const std::string&) override {}
    void sendStoppingRecording(int32_t, const std::string&, const std::string&) override {}
    void sendSelectedRoomTags(const std::string& room_id, const std::string& room_name,
                              const std::vector<std::string>&, const std::vector<std::string>&) override {
        // The two tag lists are left out of the record; an entry such as "r1 Room r1" proves which
        // room was logged, not which tags.
        tags.push_back(room_id + " " + room_name);
    }
    void sendInvitingRoomConnection(const std::string& room_id, const std::string& room_name) override {
        // Invitations and reactions share one list, so their relative order can be checked:
        // inviting r1 and then accepting r2 gives "invite r1 Room r1", "accept r2 Room r2".
        connections.push_back("invite " + room_id + " " + room_name);
    }
    void sendReactingRoomConnection(const std::string& room_id, const std::string& room_name,
                                    bool accepted) override {
        connections.push_back((accepted ? "accept " : "decline ") + room_id + " " + room_name);
    }
    void sendChatPost() override { ++chat_posts; }
    std::vector<std::string> tags;
    std::vector<std::string> connections;
    int chat_posts = 0;
};

/** The chat controller's studio side: every queued line as "room|user|nickname|text|forwarding". */
class ChatSpy final : public ChatControllerDataSource, public ChatControllerDelegate {
public:
    void sendChatMessage(const std::string& room_id, const std::string& user_id, const std::string& nickname,
                         const std::string& text, bool forwarding) override {
        // The parts are joined without escaping, so a "|" inside the text would look like a
        // separator. An own line reads, for example, "r1|me|Me|hello|own".
        sent.push_back(room_id + "|" + user_id + "|" + nickname + "|" + text + "|" +
                       (forwarding ? "forwarding" : "own"));
    }
    // Only counts the call. Lines already in sent stay there, so a test compares the count and the
    // list separately.
    void discardQueuedChatMessages() override { ++discards; }
    std::vector<std::string> sent;
    int discards = 0;
};

// Opened addresses are the one effect kept here; the remaining navigation calls are accepted and
// dropped.
class Navigator final : public NavigatorDelegate {
public:
    void setTutorialPresented(const std::string&, bool) override {}
    void setShouldEditProfile(bool) override {}
    void setShouldAlertAccountDeletion(bool) override {}
    void triggerNavigation(int32_t, const std::string&) override {}
    void openUri(const std::string& uri) override { opened.push_back(uri); }
    void presentLocalContent(const std::string&) override {}
    void checkUpdate(bool) override {}
    void setUpdateCheckState(UpdateCheckState, bool) override {}
    void alertVstMultiBool() override {}
    void setShouldAlertExternalLink(bool) override {}
    void setZoomFactor(int64_t) override {}
    void setChatFontSizeOffset(int64_t) override {}
    void setDisabledGpu(bool) override {}
    std::vector<std::string> opened;
};

// Where a service has both a data source and a delegate, both accessors return the same object, so
// what the manager writes through one is what it reads through the other. The fields keep the
// concrete fake types, which lets a test alter state after the manager has been built.
class Dependency final : public StudioManagerDependency {
public:
    std::shared_ptr<SystemDataSource> systemDataSource() const override { return system; }
    std::shared_ptr<UriDataSource> uriDataSource() const override { return uri; }
    std::shared_ptr<PreferencesDataSource> preferencesDataSource() const override { return preferences; }
    std::shared_ptr<PreferencesDelegate> preferencesDelegate() const override { return preferences; }
    std::shared_ptr<LifecycleDataSource> lifecycleDataSource() const override { return lifecycle; }
    std::shared_ptr<LifecycleDelegate> lifecycleDelegate() const override { return lifecycle; }
    std::shared_ptr<NavigatorDelegate> navigatorDelegate() const override { return navigator; }
    std::shared_ptr<AccountDataSource> accountDataSource() const override { return account; }
    std::shared_ptr<ProfileDataSource> profileDataSource() const override { return profile; }
    std::shared_ptr<RoomEditorDataSource> roomEditorDataSource() const override { return editor; }
    std::shared_ptr<ReceptionDataSource> receptionDataSource() const override { return reception; }
    std::shared_ptr<ReceptionDelegate> receptionDelegate() const override { return reception; }
    std::shared_ptr<CommunityDataSource> communityDataSource() const override { return community; }
    std::shared_ptr<CommunityDelegate> communityDelegate() const override { return community; }
    std::shared_ptr<RecorderDataSource> recorderDataSource() const override { return recorder; }
    std::shared_ptr<RecorderDelegate> recorderDelegate() const override { return recorder; }
    std::shared_ptr<ChatControllerDataSource> chatControllerDataSource() const override { return chat; }
    std::shared_ptr<ChatControllerDelegate> chatControllerDelegate() const override { return chat; }
    std::shared_ptr<LogCreatorDelegate> logCreatorDelegate() const override { return log; }

    std::shared_ptr<TestNavigator::FakeUri> uri = std::make_shared<TestNavigator::FakeUri>();
    std::shared_ptr<TestNavigator::FakeSystem> system = std::make_shared<TestNavigator::FakeSystem>();
    std::shared_ptr<Navigator> navigator = std::make_shared<Navigator>();
    // Real preferences, not a fake: they are only constructed here, and SetUp initializes them
    // with a file in the temporary folder before the manager is built.
    std::shared_ptr<Preferences> preferences = std::make_shared<Preferences>();
    std::shared_ptr<Lifecycle> lifecycle = std::make_shared<Lifecycle>();
    std::shared_ptr<TestNavigator::FakeAccount> account = std::make_shared<TestNavigator::FakeAccount>();
    std::shared_ptr<Profile> profile = std::make_shared<Profile>();
    std::shared_ptr<RoomEditor> editor = std::make_shared<RoomEditor>();
    std::shared_ptr<Reception> reception = std::make_shared<Reception>();
    std::shared_ptr<Community> community = std::make_shared<Community>();
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<UsageLog> log = std::make_shared<UsageLog>();
    std::shared_ptr<ChatSpy> chat = std::make_shared<ChatSpy>();
};

class RecordingBridge final : public IWidgetBridge {
public:
    std::shared_ptr<WidgetManager> widgetManager(int32_t) const override { return nullptr; }
    void bridgeWidgetNotification(int widget_id, int panel_id, const std::string& entity_id) override {
        // The engine's bridge can report other panels too. Filtering here means the stored pair
        // needs no panel id, and unrelated panels cannot disturb an expected list.
        if (panel_id == StudioWidgetManager::kPanel) {
            seen.emplace_back(widget_id, entity_id);
        }
    }
    Announcements seen;
};

// Stands in for the engine's press handler. It logs the widget id and then flips the state, so a
// button that was off logs "24" and reads as on afterwards; a second press logs "24" again and
// turns it off.
inline void pressButton(QLWgtButton* button) {
    presses().push_back(std::to_string(button->widget_id));
    button->on_state = !button->on_state;
}
inline void editText(QLWgtEdit* edit, const std::string& text) {
    presses().push_back(std::to_string(edit->widget_id) + "=" + text);
    // The text is written back to the widget so that later reads see the edit, just as the press
    // handler keeps on_state current.
    edit->text = text;
}
/** An eject press as "eject PANEL ENTITY". */
inline void pressEject(QLWgtButton* button) {
    // Unlike pressButton, this leaves on_state alone. Eject buttons exist once per panel, so the
    // panel and entity identify the press instead of the widget id.
    presses().push_back("eject " + std::to_string(button->panel_id) + " " + button->entity_id);
}
inline void moveFader(QLWgtVolume* fader, int value) {
    faderCalls().push_back({fader->panel_id, fader->widget_id, value});
    fader->value = value;
}

// A test derives its rooms and members from the helpers below, which post the events a room client
// would send. The manager, engine and fakes are built anew for each test, while the installed main
// queue and the broadcaster switch are process-wide and are handled by SetUp and TearDown.
class StudioManagerTest : public ::testing::Test {
protected:
    // Widgets store a pointer to their view state, not a value, so these constants need static
    // storage. A test hides a widget by pointing its view_state at kHidden.
    static constexpr QL_VIEW_STATE kShown = QL_VIEW_STATE_SHOW;
    static constexpr QL_VIEW_STATE kHidden = QL_VIEW_STATE_HIDE;

    void SetUp() override {
        ASSERT_TRUE(m_folder.made());
        // Installed before the manager exists, so work it posts to the main queue waits here until
        // a drain. The replaced queue is kept so that TearDown can put it back.
        m_previous = MainQueue::install(m_queue);
        presses().clear();
        faderCalls().clear();
        PlatformWidgetBroadcaster::setEnabled(true);
        m_engine.SetWidgetBridge(&m_bridge);
        m_manager = makePanelWidgetManager(StudioWidgetManager::kPanel, &m_engine, nullptr);
        m_dependency->preferences->initialize(m_folder.file("preferences.json"));
        m_dependency->uri->api = "https://api.test/v1/";
        for (const int id : {24, 25, 26, 27, 3, 35, 36}) {
            // The cast checks that the engine really has a button under this id; a missing or
            // different widget stops SetUp with the id in the message.
            auto* button = dynamic_cast<QLWgtButton*>(m_engine.Target(id, 0, std::string()));
            ASSERT_NE(button, nullptr) << id;
            button->press_handler = pressButton;
            button->view_state = &kShown;
        }
        for (const int id : {22, 75, 76}) {
            auto* edit = dynamic_cast<QLWgtEdit*>(m_engine.Target(id, 0, std::string()));
            ASSERT_NE(edit, nullptr) << id;
            edit->edit_handler = editText;
            edit->view_state = &kShown;
        }
        for (int index = 0; index < 12; ++index) {
            QLPanelMember* panel = m_engine.getStudio().getPanelMember(index);
            ASSERT_NE(panel, nullptr);
            // Each panel has its own eject button and two faders, so the recorders go on all
            // twelve, indexes 0 to 11. Volume and panpot share moveFader.
            panel->eject.press_handler = pressEject;
            panel->volume.change_handler = moveFader;
            panel->panpot.change_handler = moveFader;
            panel->volume.view_state = &kShown;
            panel->panpot.view_state = &kShown;
        }
        // Built after the widgets, preferences and queue are ready, so anything initialize presses
        // or moves already lands in the recorders.
        m_studio = std::make_shared<StudioManager>(m_dependency, m_room, m_manager, &m_engine);
        m_studio->initialize();
        // Drains the queue and throws away the announcements of the startup, so a test's first
        // announced() holds only later ones. Presses and fader calls made during startup are not
        // discarded.
        announced();
    }
    void TearDown() override {
        // The manager is finalized first, while engine, bridge and queue still work. Consoles are
        // cleared next, and the drain lets what both steps queued run before the bridge is
        // detached.
        m_studio->finalize();
        m_engine.getStudio().clearAllConsoles();
        m_queue->runPending();
        // The engine holds a plain pointer to m_bridge, and m_bridge is destroyed before the
        // engine because it is declared after it. Detaching here keeps the engine from calling a
        // dead object.
        m_engine.SetWidgetBridge(nullptr);
        PlatformWidgetBroadcaster::setEnabled(false);
        // The test's queue is shut down before the previous one is installed again, so the next
        // test starts from the process's original queue.
        m_queue->shutdown();
        MainQueue::install(m_previous);
    }

    // Runs pending work first, so announcements still waiting on the queue are included. The swap
    // empties the bridge's list, so each announcement is returned once and a second call with
    // nothing new gives an empty list.
    Announcements announced() {
        m_queue->runPending();
        Announcements out;
        out.swap(m_bridge.seen);
        return out;
    }
    // Takes and empties the shared press list, but does not drain the queue: presses made by work
    // still pending are missing until something runs it.
    static std::vector<std::string> takePresses() {
        std::vector<std::string> out;
        out.swap(presses());
        return out;
    }
    void post(const RoomEventObject& event) {
        // The event travels as an appendix of a roomEvent notification through the process's
        // broadcaster, not by a direct call on the manager. The drain after it makes the delivery
        // complete before the helper returns.
        BroadcastProvider::broadcaster()->post(Notification(Notification::Key::roomEvent, std::string(), {},
                                                            {{Notification::appendiceGeneralKey, event}}));
        m_queue->runPending();
    }
    void roomEntered(const std::string& room_id, std::int32_t result = 0,
                     const std::string& publish_type = std::string()) {
        RoomEventObject event;
        event.kind = RoomEventKind::roomEntered;
        event.result = result;
        event.room.roomId = room_id;
        // Same naming as nominateRoom, so the room reported as entered matches the nominated one:
        // "r1" is "Room r1" in both.
        event.room.name = "Room " + room_id;
        event.room.roomPublishType = publish_type;
        post(event);
    }
    void memberEntered(const std::string& room_id, const std::string& client_id, const std::string& user_id) {
        RoomEventObject event;
        event.kind = RoomEventKind::memberEntered;
        event.memberInfo.roomId = room_id;
        event.memberInfo.clientId = client_id;
        event.memberInfo.userId = user_id;
        post(event);
    }
    // Carries no user id, so the leaving member is identified by the room and client ids given to
    // memberEntered.
    void memberLeft(const std::string& room_id, const std::string& client_id) {
        RoomEventObject event;
        event.kind = RoomEventKind::memberLeft;
        event.memberInfo.roomId = room_id;
        event.memberInfo.clientId = client_id;
        post(event);
    }
    void ownClientLeft(const std::string& room_id) {
        RoomEventObject event;
        event.kind = RoomEventKind::leftRoom;
        // The own client's departure uses the leave part of the event, while other members' events
        // use memberInfo.
        event.leave.roomId = room_id;
        post(event);
    }
    /** Nominates and enters `room_id`, then the room client reports the entry. */
    void enterRoom(const std::string& room_id, std::uint32_t mode = 0,
                   const std::string& publish_type = std::string()) {
        m_dependency->reception->nominateRoom(room_id, mode);
        // The nomination has to be in place before this call, as the fake reception has none by
        // default. A failed ASSERT returns from this helper only; the calling test goes on, with
        // the failure recorded.
        ASSERT_TRUE(m_studio->enter());
        roomEntered(room_id, 0, publish_type);
    }
    /** A member enters and the engine binds its console to panel `index`. */
    void bindMember(const std::string& room_id, const std::string& client_id, const std::string& user_id,
                    std::int64_t index, bool keep_volume = false) {
        memberEntered(room_id, client_id, user_id);
        // Index and state are set directly on the manager, after the entry event has made the
        // client known. Nothing drains the queue after these two calls, so work they post waits
        // for the next announced() or post.
        m_studio->setMemberIndex(client_id, index, keep_volume);
        m_studio->setMemberState(client_id, MemberState::added);
    }
    /** The room client reports the own client out of the main room, then the engine's message ends it. */
    void leaveRoom(const std::string& room_id) {
        // The order matters: the room event is delivered and drained first, and exit follows. exit
        // is a direct call, so it needs its own drain to finish what it queued.
        ownClientLeft(room_id);
        m_studio->exit();
        m_queue->runPending();
    }
    // The pointer is dereferenced unchecked, so index must be 0 to 11, the range SetUp has
    // verified.
    QLPanelMember& panel(std::int64_t index) { return *m_engine.getStudio().getPanelMember(index); }

    // Declared first and therefore destroyed last, so the folder outlives the fixture's other
    // members, including the preferences stored in it.
    veltrano_test::TempFolder m_folder;
    std::shared_ptr<ManualMainQueue> m_queue = std::make_shared<ManualMainQueue>();
    std::shared_ptr<MainQueue> m_previous;
    // The manager receives this object's address, so it is declared before m_studio and destroyed
    // after it. Keep that order when adding members.
    QLApp_ m_engine;
    RecordingBridge m_bridge;
    std::shared_ptr<WidgetManager> m_manager;
    std::shared_ptr<Dependency> m_dependency = std::make_shared<Dependency>();
    std::shared_ptr<veltrano_test::RecordingRoomDelegate> m_room =
        std::make_shared<veltrano_test::RecordingRoomDelegate>();
    std::shared_ptr<StudioManager> m_studio;
};

}  // namespace studio_test
