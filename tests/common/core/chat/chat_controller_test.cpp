// The room chat's sender thread over a room client that holds each send until the test lets it return,
// and its handling of room events from the bus.
#include "ScriptedChatRoom.h"

#include <ChatController.h>
#include <ChatEdiMessage.h>

#include <BroadcastProvider.h>
#include <Broadcaster.h>
#include <InternalLogWatch.h>
#include <Notification.h>
#include <StudioDelegate.h>

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace VELTRANO;
using veltrano_test::ScriptedChatRoom;

/** A studio that records each received line as "room|client|user|nickname|text|forwarding". */
class RecordingStudio final : public StudioDelegate {
public:
    std::vector<std::string> received;

    void receiveChatMessage(const std::string& room_id, const std::string& client_id,
                            const std::string& user_id, const std::string& nickname, const std::string& text,
                            bool forwarding) override {
        received.push_back(room_id + "|" + client_id + "|" + user_id + "|" + nickname + "|" + text + "|" +
                           (forwarding ? "true" : "false"));
    }
    void setMemberIndex(const std::string& /*client_id*/, std::int64_t /*index*/,
                        bool /*is_trial*/) override {}
    void setMemberState(const std::string& /*client_id*/, MemberState /*state*/) override {}
    void applySelfProfile() override {}
    void turnOwnRoomOnlineForRejoin() override {}
    bool requestExit() override { return false; }
    bool exit() override { return false; }
};

class StudioHolder final : public ChatControllerDependency {
public:
    std::shared_ptr<StudioDelegate> studio;
    std::shared_ptr<StudioDelegate> studioDelegate() const override { return studio; }
};

class ChatControllerTest : public testing::Test {
protected:
    void SetUp() override {
        m_dependency->studio = m_studio;
        m_controller->initialize();
    }
    void TearDown() override { m_controller->finalize(); }

    /** Queues `text` for room "R1" from user "u-1" ("Ann"). */
    void send(const std::string& text, bool forwarding = false) {
        m_controller->sendChatMessage("R1", "u-1", "Ann", text, forwarding);
    }
    /** The decoded texts of the sends so far, in the order they started. */
    std::vector<std::string> sentTexts() const {
        std::vector<std::string> texts;
        for (const roomChatMessage& message : m_room->sent()) {
            Chat chat;
            EXPECT_TRUE(ChatEdiMessage::decode(chat, message.message)) << message.message;
            texts.push_back(chat.message);
        }
        return texts;
    }
    static void postRoomEvent(const RoomEventObject& event) {
        BroadcastProvider::broadcaster()->post(Notification(Notification::Key::roomEvent, std::string(), {},
                                                            {{Notification::appendiceGeneralKey, event}}));
    }
    static RoomEventObject chatEvent(const std::string& room_id, const std::string& client_id,
                                     const std::string& payload) {
        RoomEventObject event;
        event.kind = RoomEventKind::chatReceived;
        event.chatMessage = roomChatMessage{room_id, client_id, payload};
        return event;
    }

    std::shared_ptr<ScriptedChatRoom> m_room = std::make_shared<ScriptedChatRoom>();
    std::shared_ptr<RecordingStudio> m_studio = std::make_shared<RecordingStudio>();
    std::shared_ptr<StudioHolder> m_dependency = std::make_shared<StudioHolder>();
    std::shared_ptr<ChatController> m_controller = std::make_shared<ChatController>(m_dependency, m_room);
};

TEST_F(ChatControllerTest, LinesGoOutInCallOrderEachAfterThePreviousReturned) {
    m_room->holdSends();
    send("one");
    send("two", true);
    send("three");
    for (size_t started = 1; started <= 3; ++started) {
        ASSERT_TRUE(m_room->waitForStarted(started));
        m_room->release();
    }
    ASSERT_TRUE(m_room->waitForNote("end 2"));
    EXPECT_EQ(m_room->journal(),
              (std::vector<std::string>{"start 0", "end 0", "start 1", "end 1", "start 2", "end 2"}));
    EXPECT_FALSE(m_room->overlapped());
    EXPECT_EQ(sentTexts(), (std::vector<std::string>{"one", "two", "three"}));

    // Each goes to the room it was queued for, from the room client's own client id, as the full payload.
    const std::vector<roomChatMessage> sent = m_room->sent();
    ASSERT_EQ(sent.size(), 3U);
    EXPECT_EQ(sent[1].roomId, "R1");
    EXPECT_EQ(sent[1].clientId, "");
    EXPECT_EQ(sent[1].message, ChatEdiMessage::encode(Chat{"u-1", "Ann", "two", true}));
}

// Discarding while one line is on its way and two wait: the one on its way and the older waiting one
// still go out, the newer waiting one does not; a line queued afterwards goes out again.
TEST_F(ChatControllerTest, DiscardKeepsTheLineInFlightAndTheOldestWaiting) {
    m_room->holdSends();
    send("in flight");
    ASSERT_TRUE(m_room->waitForStarted(1));
    send("older waiting");
    send("newer waiting");
    m_controller->discardQueuedChatMessages();
    m_room->release();
    // The sender empties the queue when it takes the older line, before sending it.
    ASSERT_TRUE(m_room->waitForStarted(2));
    send("after the discard");
    m_room->releaseAll();
    ASSERT_TRUE(m_room->waitForStarted(3));
    ASSERT_TRUE(m_room->waitForNote("end 2"));
    EXPECT_EQ(sentTexts(), (std::vector<std::string>{"in flight", "older waiting", "after the discard"}));
}

TEST_F(ChatControllerTest, DiscardWhileIdleSendsNothing) {
    m_controller->discardQueuedChatMessages();
    m_controller->finalize();
    EXPECT_TRUE(m_room->sent().empty());
}

// Finalising waits for the send in flight to return; the lines still queued are dropped unsent.
TEST_F(ChatControllerTest, FinalizeWaitsForTheSendInFlightAndDropsTheQueue) {
    veltrano_test::InternalLogWatch log;
    m_room->holdSends();
    send("in flight");
    ASSERT_TRUE(m_room->waitForStarted(1));
    send("queued one");
    send("queued two");
    auto finalized = std::async(std::launch::async, [this] {
        m_controller->finalize();
        m_room->note("finalized");
    });
    // The sender has been told to stop before the send in flight returns.
    ASSERT_TRUE(log.waitFor({"INFO OTHER Chat sender stopping queued:2"}));
    m_room->release();
    finalized.get();
    EXPECT_EQ(m_room->journal(), (std::vector<std::string>{"start 0", "end 0", "finalized"}));

    // A new sender starts with an empty queue.
    m_room->releaseAll();
    m_controller->initialize();
    send("after restart");
    ASSERT_TRUE(m_room->waitForStarted(2));
    EXPECT_EQ(sentTexts(), (std::vector<std::string>{"in flight", "after restart"}));
}

// A room client that throws costs that one line, logged once; chat goes on for the rest of the run.
TEST_F(ChatControllerTest, ASendThatThrowsIsLoggedAndSendingGoesOn) {
    veltrano_test::InternalLogWatch log;
    m_room->failWhenPayloadHolds("breaks", ScriptedChatRoom::Fault::standardException);
    m_room->failWhenPayloadHolds("odd fault", ScriptedChatRoom::Fault::otherException);
    send("first");
    send("breaks the service");
    send("odd fault");
    send("last");
    ASSERT_TRUE(m_room->waitForNote("end 3"));
    EXPECT_EQ(sentTexts(), (std::vector<std::string>{"first", "breaks the service", "odd fault", "last"}));
    m_controller->finalize();
    log.end();
    EXPECT_EQ(log.matching({"Chat send failed"}).size(), 2U);
    EXPECT_EQ(log.matching({"ERR OTHER Chat send failed roomId:R1 what:service went away"}).size(), 1U);
    EXPECT_EQ(log.matching({"ERR OTHER Chat send failed roomId:R1 what:unknown"}).size(), 1U);
}

TEST_F(ChatControllerTest, LinesWithoutARoomClientAreDropped) {
    const auto alone = std::make_shared<ChatController>(m_dependency, nullptr);
    alone->initialize();
    alone->sendChatMessage("R1", "u", "n", "nobody sends this", false);
    alone->finalize();
    send("this one goes");
    ASSERT_TRUE(m_room->waitForStarted(1));
    EXPECT_EQ(sentTexts(), (std::vector<std::string>{"this one goes"}));
}

// Chat events of a named room reach the studio decoded; every other event and every other payload of the
// bus is ignored.
TEST_F(ChatControllerTest, ChatEventsOfARoomReachTheStudioDecoded) {
    const std::string payload = ChatEdiMessage::encode(Chat{"u-9", "Bo", "hi all", true});
    const std::string deep = std::string(100000, '[');
    struct Row {
        const char* name;
        RoomEventObject event;
        std::vector<std::string> received;
    };
    RoomEventObject not_chat = chatEvent("R1", "C2", payload);
    not_chat.kind = RoomEventKind::userMessageReceived;
    const std::vector<Row> rows = {
        {"payload", chatEvent("R1", "C2", payload), {"R1|C2|u-9|Bo|hi all|true"}},
        {"plain text", chatEvent("R2", "C3", "just text"), {"R2|C3|||just text|false"}},
        {"deep payload", chatEvent("R2", "C3", deep), {"R2|C3|||" + deep + "|false"}},
        {"no room id", chatEvent("", "C2", payload), {}},
        {"another kind", not_chat, {}},
    };
    for (const Row& row : rows) {
        m_studio->received.clear();
        postRoomEvent(row.event);
        EXPECT_EQ(m_studio->received, row.received) << row.name;
    }

    m_studio->received.clear();
    BroadcastProvider::broadcaster()->post(Notification(Notification::Key::roomEvent, std::string(), {},
                                                        {{Notification::appendiceGeneralKey, 29}}));
    BroadcastProvider::broadcaster()->post(Notification::Key::roomEvent);
    EXPECT_TRUE(m_studio->received.empty());
}

TEST_F(ChatControllerTest, ReceivedLinesNeedAStudioAndTheSubscription) {
    const RoomEventObject event = chatEvent("R1", "C2", "hello");
    m_dependency->studio.reset();
    postRoomEvent(event);
    m_dependency->studio = m_studio;
    postRoomEvent(event);
    EXPECT_EQ(m_studio->received, (std::vector<std::string>{"R1|C2|||hello|false"}));

    m_controller->finalize();
    postRoomEvent(event);
    EXPECT_EQ(m_studio->received.size(), 1U) << "finalised: no longer subscribed";

    const auto orphan = std::make_shared<ChatController>(std::make_shared<StudioHolder>(), m_room);
    orphan->handleRoomNotification(event);  // its dependency is gone already
    EXPECT_EQ(m_studio->received.size(), 1U);
}

}  // namespace
