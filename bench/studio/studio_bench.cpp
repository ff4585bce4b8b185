// The studio's per-event costs: the chat list's page JSON at its full hundred lines, a push that drops
// the oldest line, the room event of a member entering (then leaving) a studio of ten consoles, and a
// received chat line crossing a room connection in either direction.

#include <AccountDataSource.h>
#include <BroadcastStation.h>
#include <ChatControllerDataSource.h>
#include <ChatControllerDelegate.h>
#include <ChatMessageList.h>
#include <IRoomEditor.h>
#include <LifecycleDataSource.h>
#include <LifecycleDelegate.h>
#include <ManualMainQueue.h>
#include <QLAppEngine.h>
#include <ReceptionDataSource.h>
#include <ReceptionDelegate.h>
#include <RoomEventObject.h>
#include <StudioManager.h>
#include <StudioManagerDependency.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace VELTRANO;

// Builds a line that depends on its id except for the timestamp. The remainder by 7 gives seven
// senders: id 9 comes from "user-2", named "Player 2", with avatar 2.png. Consecutive lines thus
// have different senders, as in a lively room.
ChatMessage line(std::int64_t id) {
    ChatMessage message;
    message.id = id;
    message.userId = "user-" + std::to_string(id % 7);
    message.userName = "Player " + std::to_string(id % 7);
    Avatar avatar;
    avatar.url = "https://img.test/" + std::to_string(id % 7) + ".png";
    message.avatar = avatar;
    message.message = "a chat line of an ordinary length, number " + std::to_string(id);
    message.timestamp = std::chrono::system_clock::now();
    return message;
}

// Pushes ids from 0 to kCapacity - 1, which fills the list exactly: the last push drops nothing,
// and the next one made by a caller has to.
ChatMessageList fullList() {
    ChatMessageList list;
    for (std::int64_t id = 0; id < static_cast<std::int64_t>(ChatMessageList::kCapacity); ++id) {
        list.push(line(id));
    }
    return list;
}

void BM_ChatListJsonOfAHundred(benchmark::State& state) {
    // Built once before the loop, so only the serialization is timed.
    const ChatMessageList list = fullList();
    for (auto _ : state) {
        benchmark::DoNotOptimize(list.jsonString());
    }
}
BENCHMARK(BM_ChatListJsonOfAHundred);

void BM_ChatListPushAtTheCap(benchmark::State& state) {
    ChatMessageList list = fullList();
    // The pushed ids go on from the newest one in the list, so each push carries an id that the
    // list has not seen and that is higher than the ones before it.
    std::int64_t id = list.getLatestId();
    const ChatMessage message = line(0);
    for (auto _ : state) {
        // The copy is part of the measured time, but the string formatting in line() is not, as
        // the message was built before the loop.
        ChatMessage next = message;
        next.id = ++id;
        list.push(next);
    }
}
BENCHMARK(BM_ChatListPushAtTheCap);

// Fills in only the kind and the member. The room id is a default for the ten-console benchmark;
// the connection benchmark overwrites it with "r" or "L" before it sends the event.
RoomEventObject memberEvent(RoomEventKind kind, const std::string& client_id) {
    RoomEventObject event;
    event.kind = kind;
    event.memberInfo.roomId = "room";
    event.memberInfo.clientId = client_id;
    event.memberInfo.userId = "user-" + client_id;
    return event;
}

void BM_MemberEnteredWithTenConsoles(benchmark::State& state) {
    // The queue is run by hand, so work posted to the main queue waits until runPending() is
    // called and the benchmark decides whether that falls into the measured time.
    const auto queue = std::make_shared<ManualMainQueue>();
    // Keeps the queue that was installed before, so it can be put back at the end and the next
    // benchmark does not inherit this one.
    const auto previous = MainQueue::install(queue);
    {
        // Declared before the studio, which receives its raw address, so that the local studio
        // reference is released first. The enclosing block ends both before the queue is shut
        // down.
        QLApp_ engine;
        const auto studio = std::make_shared<StudioManager>(nullptr, nullptr, nullptr, &engine);
        for (int i = 0; i < 10; ++i) {
            // Enters the members c0 to c9, the ten consoles that are present at the start of each
            // measured entry.
            studio->handleRoomNotification(
                memberEvent(RoomEventKind::memberEntered, "c" + std::to_string(i)));
        }
        const RoomEventObject entered = memberEvent(RoomEventKind::memberEntered, "guest");
        const RoomEventObject left = memberEvent(RoomEventKind::memberLeft, "guest");
        for (auto _ : state) {
            // Only this call is timed. Whatever it posts to the main queue is run in the pause
            // below and is not part of the figure.
            studio->handleRoomNotification(entered);
            state.PauseTiming();
            // Takes the guest out again and then drains the queue, so the next pass starts from
            // the same ten members. Without it the guest would already be present from the second
            // pass on.
            studio->handleRoomNotification(left);
            queue->runPending();
            state.ResumeTiming();
        }
        // Clears the consoles while engine and studio still exist, then runs the work still
        // queued, so that none of it is left for after their destruction.
        engine.getStudio().clearAllConsoles();
        queue->runPending();
    }
    queue->shutdown();
    MainQueue::install(previous);
}
BENCHMARK(BM_MemberEnteredWithTenConsoles);

/** The few core services entering a room and relaying chat ask for: a session, a nominated room "r", an
 *  own client, and a chat controller that only counts the lines queued for it. */
class CoreStandIn final : public LifecycleDataSource,
                          public LifecycleDelegate,
                          public ReceptionDataSource,
                          public ReceptionDelegate,
                          public RoomEditorDataSource,
                          public AccountDataSource,
                          public ChatControllerDataSource,
                          public ChatControllerDelegate {
public:
    AppState getAppState() const override { return AppState::running; }
    LoginState getLoginState() const override { return LoginState{}; }
    LoginProcessingState getLoginProcessingState() const override { return LoginProcessingState{}; }
    ProfileState getProfileState() const override { return ProfileState{}; }
    // The one lifecycle state that is kept: what setSessionState() stores is returned here, while
    // the other setters drop their value and their getters return fixed or default ones.
    SessionState getSessionState() const override { return m_session; }
    bool hasLoginContext() const override { return true; }
    void setAppState(AppState) override {}
    void setLoginState(LoginState) override {}
    void setLoginProcessingState(LoginProcessingState) override {}
    void setSessionState(SessionState state) override { m_session = state; }

    // The id has to agree with getNominee() and with the "r" that the benchmark puts into its
    // room-entered event, so that they all speak of the same room.
    std::optional<ReceptionParameter> getParameter() const override {
        ReceptionParameter parameter;
        parameter.id = "r";
        return parameter;
    }
    std::optional<std::string> getPassword() const override { return std::nullopt; }
    std::optional<RoomProperty> getNominee() const override {
        RoomProperty room;
        room.id = "r";
        room.parameter.name = "Room r";
        return room;
    }
    std::string getNomineeJsonString() const override { return {}; }
    std::string getReceptionParameterJsonString() const override { return {}; }
    std::string getRoomHistoryJsonString() const override { return {}; }
    // Always allows entry, so enter() is not held up by this answer.
    bool canEnter() const override { return true; }
    bool nominate(const std::string&) override { return false; }
    bool nominate(const ReceptionParameter&) override { return false; }
    bool nominatePassword(const std::string&) override { return false; }
    bool unnominate(bool) override { return true; }

    std::string getCatalogJsonString() const override { return {}; }
    std::string getDraftJsonString() const override { return {}; }
    std::int32_t getCatalogStatus() const override { return 0; }
    bool hasRoom(const std::string&) const override { return false; }
    std::unique_ptr<RoomProperty> getProperty(const std::string&) const override { return nullptr; }
    std::string getLink(const std::string&) const override { return {}; }
    std::int32_t getNameValidation() const override { return 0; }
    std::int32_t getDescriptionValidation() const override { return 0; }
    std::int32_t getPasswordValidation() const override { return 0; }
    std::int32_t getOriginalTagValidation() const override { return 0; }
    std::int32_t getDurationValidation() const override { return 0; }
    bool canCommit() const override { return false; }

    std::string getUserId() const override { return "me"; }
    std::string getClientId() const override { return "client"; }
    std::string getAccessToken() const override { return {}; }

    void sendChatMessage(const std::string&, const std::string&, const std::string&, const std::string&,
                         bool) override {
        // Counts and sends nothing. The benchmark compares the total with its iterations to prove
        // that each received line was relayed exactly once on average.
        ++queued_lines;
    }
    void discardQueuedChatMessages() override {}

    std::int64_t queued_lines = 0;

private:
    SessionState m_session = SessionState::none;
};

class StandInDependency final : public StudioManagerDependency {
public:
    std::shared_ptr<SystemDataSource> systemDataSource() const override { return nullptr; }
    std::shared_ptr<UriDataSource> uriDataSource() const override { return nullptr; }
    std::shared_ptr<PreferencesDataSource> preferencesDataSource() const override { return nullptr; }
    std::shared_ptr<PreferencesDelegate> preferencesDelegate() const override { return nullptr; }
    std::shared_ptr<LifecycleDataSource> lifecycleDataSource() const override { return core; }
    std::shared_ptr<LifecycleDelegate> lifecycleDelegate() const override { return core; }
    std::shared_ptr<NavigatorDelegate> navigatorDelegate() const override { return nullptr; }
    std::shared_ptr<AccountDataSource> accountDataSource() const override { return core; }
    std::shared_ptr<ProfileDataSource> profileDataSource() const override { return nullptr; }
    std::shared_ptr<RoomEditorDataSource> roomEditorDataSource() const override { return core; }
    std::shared_ptr<ReceptionDataSource> receptionDataSource() const override { return core; }
    std::shared_ptr<ReceptionDelegate> receptionDelegate() const override { return core; }
    std::shared_ptr<CommunityDataSource> communityDataSource() const override { return nullptr; }
    std::shared_ptr<CommunityDelegate> communityDelegate() const override { return nullptr; }
    std::shared_ptr<RecorderDataSource> recorderDataSource() const override { return nullptr; }
    std::shared_ptr<RecorderDelegate> recorderDelegate() const override { return nullptr; }
    std::shared_ptr<ChatControllerDataSource> chatControllerDataSource() const override { return core; }
    std::shared_ptr<ChatControllerDelegate> chatControllerDelegate() const override { return core; }
    std::shared_ptr<LogCreatorDelegate> logCreatorDelegate() const override { return nullptr; }

    // One object behind all the non-null accessors: a session state set through the lifecycle
    // delegate is therefore visible through the data source. It is public so that the benchmark
    // can read queued_lines.
    std::shared_ptr<CoreStandIn> core = std::make_shared<CoreStandIn>();
};

/**
 * Room r entered with member a on a console, connected to link room L whose bridge x holds the
 * room-connection console; then `room_id`'s `client_id` sends one line per iteration, which the studio
 * shows and relays to the other room.
 */
void receivedLineAcrossTheConnection(benchmark::State& state, const std::string& room_id,
                                     const std::string& client_id) {
    const auto queue = std::make_shared<ManualMainQueue>();
    const auto previous = MainQueue::install(queue);
    {
        QLApp_ engine;
        const auto dependency = std::make_shared<StandInDependency>();
        const auto studio = std::make_shared<StudioManager>(dependency, nullptr, nullptr, &engine);
        // The error is recorded without returning, so control still reaches the end of the
        // function, where the previous main queue is put back.
        if (!studio->enter()) {
            state.SkipWithError("the studio did not enter the room");
        }
        // The setup follows the order of a real session: the main room, its member, then the link
        // room and its bridge member. The connection can only be used once both sides are there.
        RoomEventObject entered;
        entered.kind = RoomEventKind::roomEntered;
        entered.room.roomId = "r";
        studio->handleRoomNotification(entered);
        RoomEventObject member = memberEvent(RoomEventKind::memberEntered, "a");
        // Replaces the default room id of memberEvent(), as the member belongs to the room entered
        // just before.
        member.memberInfo.roomId = "r";
        studio->handleRoomNotification(member);
        // The same event object is used again with a new id and the link flag, which is what sets
        // L apart from the main room r.
        entered.room.roomId = "L";
        entered.room.isLinkRoom = true;
        studio->handleRoomNotification(entered);
        member = memberEvent(RoomEventKind::memberEntered, "x");
        member.memberInfo.roomId = "L";
        studio->handleRoomNotification(member);
        // Finishes the work queued by the setup before the loop starts, so it is not mixed up with
        // the measured calls.
        queue->runPending();

        const std::string text = "a chat line of an ordinary length, relayed across the connection";
        for (auto _ : state) {
            // The queue is not run inside the loop, so the figure covers the call itself; anything
            // it posts waits for the runPending() after the loop.
            studio->receiveChatMessage(room_id, client_id, "user-" + client_id, "Player", text, false);
        }
        // Guards the figure: if the connection were not set up, the call would return early and
        // look fast. With 1000 iterations exactly 1000 queued lines are expected.
        if (dependency->core->queued_lines != static_cast<std::int64_t>(state.iterations())) {
            state.SkipWithError("the line was not relayed on every call");
        }
        engine.getStudio().clearAllConsoles();
        queue->runPending();
    }
    queue->shutdown();
    MainQueue::install(previous);
}

// The bridge member x speaks in the link room, so the line is relayed towards the main room.
void BM_ReceivedLineFromTheLinkRoom(benchmark::State& state) {
    receivedLineAcrossTheConnection(state, "L", "x");
}
BENCHMARK(BM_ReceivedLineFromTheLinkRoom)->Unit(benchmark::kMicrosecond);

// The opposite direction: member a speaks in the main room and the line is relayed towards the
// link room.
void BM_ReceivedLineFromTheMainRoomWhileConnected(benchmark::State& state) {
    receivedLineAcrossTheConnection(state, "r", "a");
}
BENCHMARK(BM_ReceivedLineFromTheMainRoomWhileConnected)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
