// The graphql-ws client over a real TLS WebSocket to the local room service: the handshake as the service
// decodes it, subscriptions with the room service's own two documents, every notification type published
// by the service reaching its handler, errors, keep-alive and both kinds of close.

#include <VTAppSyncWSClient.h>

#include <AppSyncDocuments.h>
#include <SubscriptionHandlers.h>
#include <VTBeastWebSocketPort.h>
#include <WaitUntil.h>

#include "InternalLogWatch.h"
#include "RealtimeService.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace VELTRANO::AppSync;
using VELTRANO::SubscriptionHandleResult;
using VELTRANO::TestLoopback::waitUntil;

// Upper bound for the waits in these tests, since events and service state change on other
// threads. A wait ends as soon as its condition holds, so the length is paid in full when a test
// fails.
constexpr std::chrono::seconds kDeadline{20};

// Stores events under a mutex because the client delivers them on its own thread while the test
// thread reads them. The reading methods work on a copy taken by events().
class RecordingCallback final : public IVTAppSyncWSCallback {
public:
    void onEvent(const CallbackEvent& event) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(event);
    }
    // Returns a copy, so the lock is held just for the copying. count(), data() and payloadOf()
    // call this and must not lock m_mutex themselves: std::mutex is not recursive.
    std::vector<CallbackEvent> events() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    // An empty id matches events of any id. After subscribeBoth(), count(subscriptionStarted) is 2
    // while count(subscriptionStarted, "sub-room") is 1.
    size_t count(int32_t kind, const std::string& id = std::string()) {
        size_t n = 0;
        for (const auto& event : events()) {
            // The conditional operator binds looser than ==, && and ||, so the whole test selects
            // 1 or 0.
            n += event.kind == kind && (id.empty() || event.event.id == id) ? 1 : 0;
        }
        return n;
    }
    // Payloads of one subscription in order of arrival; the result is empty when nothing has come
    // yet, so callers wait before they use front().
    std::vector<std::string> data(const std::string& id) {
        std::vector<std::string> out;
        for (const auto& event : events()) {
            if (event.kind == subscriptionData && event.event.id == id) {
                out.push_back(event.event.payload);
            }
        }
        return out;
    }
    // Payload of the first event of this kind. An empty result means either no such event or an
    // event with an empty payload, so tests wait on count() first.
    std::string payloadOf(int32_t kind) {
        for (const auto& event : events()) {
            if (event.kind == kind) {
                return event.event.payload;
            }
        }
        return "";
    }

private:
    std::mutex m_mutex;
    std::vector<CallbackEvent> m_events;
};

// Given to the WebSocket port in place of a real interface listing, so the tests do not depend on
// the network setup of the machine. It replaces whatever the list held with one IPv4 interface
// that is up.
bool oneUsableInterface(std::vector<NetworkInterfaceEntry>& out) {
    NetworkInterfaceEntry entry;
    entry.name = "test0";
    entry.isUp = true;
    entry.family = AF_INET;
    entry.address = {192, 0, 2, 1};
    out = {entry};
    return true;
}

// These two ids also appear as literals in the JSON of the live cases and of the publish commands
// below, so a change here has to be made there too.
const std::string kOwnId = "client-me";
const std::string kRoomId = "room-R";

// gtest builds a fresh fixture for every test, so the counts in the callback and the connections
// of the service start from nothing each time.
class LiveTest : public ::testing::Test {
protected:
    // The service has to know the token before a test connects; UnknownTokenIsAnAuthorizationError
    // shows what happens with one that was not added.
    void SetUp() override {
        service.addToken(token, "user-me");
        client->setClientParam(ClientParam{kOwnId, "user-me"}, 0);
    }
    // Lets go of the client while the service, the callback and the log watch still exist, as
    // ending a connection can still reach them. Resetting an already empty pointer does nothing,
    // so a test may release the client itself.
    void TearDown() override { client.reset(); }

    // The token is an argument so that a test can offer a wrong one. The last field is host and
    // port joined by a colon, the same text the handshake test expects as "host" in the header.
    RequestParam param(const std::string& withToken) const {
        return RequestParam{service.realtimeUrl(), withToken, "127.0.0.1:" + std::to_string(service.port())};
    }

    // The count runs over the whole life of the callback, so this fits the first connection of a
    // test; a reconnecting test waits for a count of 2 itself. The ASSERT macros need a void
    // function and leave just this helper, not the calling test.
    void connectAndAck() {
        ASSERT_TRUE(client->connect(param(token), callback));
        ASSERT_TRUE(waitUntil([&] { return callback->count(connected) == 1; }, kDeadline));
    }

    // Both subscriptions of the room client, started and acknowledged.
    void subscribeBoth() {
        // The room document takes two variables, the room and the client; the client document
        // below takes the client id alone.
        IVTAppSyncWSClient::SubscribeParam room{
            RequestPayload(roomNotificationQuery_GQ, roomNotificationVariables_JSON)};
        room.payload.insertVariable("roomId", kRoomId);
        room.payload.insertVariable("clientId", kOwnId);
        IVTAppSyncWSClient::SubscribeParam own{
            RequestPayload(clientNotificationQuery_GQ, clientNotificationVariables_JSON)};
        own.payload.insertVariable("clientId", kOwnId);
        ASSERT_TRUE(client->startSubscription(room, "sub-room"));
        ASSERT_TRUE(client->startSubscription(own, "sub-client"));
        // Tests publish straight after this helper, so both subscriptions must be acknowledged by
        // then for a notification to find its subscriber.
        ASSERT_TRUE(waitUntil([&] { return callback->count(subscriptionStarted) == 2; }, kDeadline));
    }

    // Declared first, so it is built before the client and destroyed after it, and also sees what
    // the client logs while it is being created.
    veltrano_test::InternalLogWatch log{VELTRANO::IVTInternalLog::VERBOSE};
    veltrano_test::RealtimeService service;
    // The quotes make every handshake with this token depend on correct escaping.
    // NoLogLineHoldsTheToken searches the log for the prefix "token-", so a new value must keep
    // that prefix or that search proves nothing.
    std::string token = "token-\"quoted\"+/=";
    std::shared_ptr<RecordingCallback> callback = std::make_shared<RecordingCallback>();
    std::shared_ptr<IVTAppSyncWSClient> client =
        IVTAppSyncWSClient::createInstance(VTBeastWebSocketPort::create(oneUsableInterface));
};

TEST_F(LiveTest, HandshakeAsTheServiceDecodesIt) {
    connectAndAck();
    // Kept in a local because the references taken below point into this array.
    const picojson::array connections = service.connections();
    ASSERT_EQ(connections.size(), 1u);
    const picojson::value& connection = connections[0];
    // The quotes of the token are escaped, so the service reads the token back whole and accepts it.
    EXPECT_EQ(connection.get("headerText").get<std::string>(),
              R"({ "Authorization":"token-\"quoted\"+/=","host":"127.0.0.1:)" +
                  std::to_string(service.port()) + "\"}");
    EXPECT_EQ(connection.get("token").get<std::string>(), token);
    EXPECT_TRUE(connection.get("authorized").get<bool>());
    EXPECT_EQ(connection.get("protocol").get<std::string>(), "graphql-ws");
    const picojson::array& frames = connection.get("frames").get<picojson::array>();
    ASSERT_FALSE(frames.empty());
    // The comparison is on the raw text, so even the spaces inside the frame count.
    EXPECT_EQ(frames[0].get<std::string>(), R"({"type" : "connection_init" })");
}

TEST_F(LiveTest, UnknownTokenIsAnAuthorizationError) {
    ASSERT_TRUE(client->connect(param("not-a-token"), callback));
    ASSERT_TRUE(waitUntil([&] { return callback->count(authorizationError) == 1; }, kDeadline));
    EXPECT_EQ(callback->count(connected), 0u);
}

TEST_F(LiveTest, StartFrameArrivesByteForByteAndPayloadIntact) {
    connectAndAck();
    IVTAppSyncWSClient::SubscribeParam own{
        RequestPayload(clientNotificationQuery_GQ, clientNotificationVariables_JSON)};
    // Holds quotes and a backslash, the characters JSON must escape. The service has to decode
    // exactly this text again further down.
    const std::string oddId = R"(id "with" \ back)";
    own.payload.insertVariable("clientId", oddId);
    ASSERT_TRUE(client->startSubscription(own, "sub-1"));
    ASSERT_TRUE(waitUntil([&] { return callback->count(subscriptionStarted, "sub-1") == 1; }, kDeadline));
    std::string payloadText;
    ASSERT_TRUE(own.payload.makePayloadString(payloadText));
    // A snapshot taken after the start was acknowledged; it does not grow, which is why the stop
    // frame below is looked up through a new call to connections().
    const picojson::value connection = service.connections().at(0);
    const picojson::array& frames = connection.get("frames").get<picojson::array>();
    // The first frame is connection_init and the second is the start message.
    ASSERT_EQ(frames.size(), 2u);
    // The expected text comes from the client's own builder with the same inputs, so this checks
    // that the frame travels unchanged. That its content is right is checked by the decoded
    // variables below.
    EXPECT_EQ(frames[1].get<std::string>(),
              VTAppSyncWSClient::makeStartMessage("sub-1", payloadText, param(token)));
    const picojson::array& subscriptions = connection.get("subscriptions").get<picojson::array>();
    ASSERT_EQ(subscriptions.size(), 1u);
    EXPECT_EQ(subscriptions[0].get("variables").get("clientId").get<std::string>(), oddId);
    EXPECT_EQ(subscriptions[0].get("field").get<std::string>(), "receiveClientNotification");

    ASSERT_TRUE(client->endSubscription("sub-1"));
    ASSERT_TRUE(waitUntil([&] { return callback->count(subscriptionCompleted, "sub-1") == 1; }, kDeadline));
    EXPECT_EQ(service.connections().at(0).get("frames").get<picojson::array>().back().get<std::string>(),
              R"({ "id":"sub-1","type":"stop"})");
}

// One notification to publish and what must come of it: the subscription it belongs to, the
// handler that has to take it and the checks on that handler's results.
struct LiveCase {
    const char* name;
    const char* target;  // "room" or "client"
    const char* type;
    const char* payload;  // JSON
    const char* handler;
    // The checks use ASSERT_EQ on the result count before indexing, which needs a callable
    // returning void and leaves the check early instead of reading past the end.
    std::function<void(const std::vector<SubscriptionHandleResult>&)> check;
};

// gtest finds this by argument-dependent lookup and prints the case name in messages instead of
// the raw bytes of the struct.
void PrintTo(const LiveCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

// Tried from top to bottom until one accepts the text. A handler that takes another's notification
// is therefore caught by its name, but handlers after the accepting one are not asked.
const std::vector<std::pair<const char*, VELTRANO::SubscriptionHandler>> kHandlers = {
    {"enterUserHandler", VELTRANO::enterUserHandler},
    {"connectionTicketHandler", VELTRANO::connectionTicketHandler},
    {"leaveUserHandler", VELTRANO::leaveUserHandler},
    {"forceLeavedHandler", VELTRANO::forceLeavedHandler},
    {"chatMessageHandler", VELTRANO::chatMessageHandler},
    {"clientMessageHandler", VELTRANO::clientMessageHandler},
    {"recordingHandler", VELTRANO::recordingHandler},
    {"updateRoomInfoHandler", VELTRANO::updateRoomInfoHandler},
    {"linkInvitationHandler", VELTRANO::linkInvitationHandler},
};

using VELTRANO::RoomEventKind;

std::vector<LiveCase> liveCases() {
    return {
        {"EnterUser", "room", "enterUser",
         R"({"clientId":"A","userId":"uA","nickname":"Alice","optionalText":"hi"})", "enterUserHandler",
         [](const auto& results) {
             ASSERT_EQ(results.size(), 1u);
             EXPECT_EQ(results[0].event.kind, RoomEventKind::memberEntered);
             EXPECT_EQ(results[0].event.memberInfo.roomId, kRoomId);
             EXPECT_EQ(results[0].event.memberInfo.nickname, "Alice");
             EXPECT_EQ(results[0].event.memberInfo.optionalText, "hi");
         }},
        {"LeaveUser", "room", "leaveUser", R"({"clientId":"A","userId":"uA","nickname":"Alice"})",
         "leaveUserHandler",
         [](const auto& results) {
             // One notification yields two results, and their order is part of the check: the room
             // event first, then the cancelling of the peer connection to the client that left.
             ASSERT_EQ(results.size(), 2u);
             EXPECT_EQ(results[0].event.kind, RoomEventKind::memberLeft);
             EXPECT_EQ(results[1].type, SubscriptionHandleResult::P2P_CANCEL);
             EXPECT_EQ(results[1].p2pParam.remoteClientId, "A");
             EXPECT_EQ(results[1].p2pParam.roomId, kRoomId);
         }},
        {"Chat", "room", "chat",
         R"({"clientId":"A","userId":"uA","message":"hello \"all\"","timestamp":"t"})", "chatMessageHandler",
         [](const auto& results) {
             ASSERT_EQ(results.size(), 1u);
             EXPECT_EQ(results[0].event.chatMessage.message, "hello \"all\"");
         }},
        {"ClientMessage", "room", "client",
         R"({"fromClientId":"A","message":"{\"label\":\"signaling\",\"message\":\"M\"}"})",
         "clientMessageHandler",
         [](const auto& results) {
             // The message is JSON inside a JSON string. Decoded once it reads
             // {"label":"signaling","message":"M"}, and the handler splits that into label
             // "signaling" and message "M".
             ASSERT_EQ(results.size(), 1u);
             EXPECT_EQ(results[0].event.userMessage.clientId, "A");
             EXPECT_EQ(results[0].event.userMessage.label, "signaling");
             EXPECT_EQ(results[0].event.userMessage.message, "M");
         }},
        {"Recording", "room", "recording", R"({"clientId":"A","userId":"uA","isRecording":true})",
         "recordingHandler",
         [](const auto& results) {
             ASSERT_EQ(results.size(), 1u);
             EXPECT_EQ(results[0].event.recState.state, VELTRANO::REC_STATE::recording);
         }},
        {"UpdateRoom", "room", "updateRoom",
         R"({"name":"N","maxMemberCount":6.9,"roomStatus":"online","description":"D","tags":["t1"],"customTags":["c1"],"canRecord":true})",
         "updateRoomInfoHandler",
         [](const auto& results) {
             ASSERT_EQ(results.size(), 1u);
             const auto& info = results[0].event.room;
             // The fraction is cut off, not rounded: 6.9 becomes 6.
             EXPECT_EQ(info.maxMemberCount, 6u);
             EXPECT_EQ(info.roomStatus, 1);
             EXPECT_TRUE(info.hasAttributes);
             EXPECT_FALSE(info.isLinkRoom);
             // Custom tags come before plain ones, although the payload lists them the other way
             // round. A custom tag fills the second field and a plain tag the first.
             const std::vector<VELTRANO::roomTag> expected = {{"", "c1"}, {"t1", ""}};
             EXPECT_EQ(info.tags, expected);
         }},
        {"ConnectionTicket", "client", "connectionRequest",
         R"({"roomId":"room-R","connectionTicketId":"T9","connectionServerType":"nsgm","connectionParam":"",)"
         R"("connectionServerURL":"nsgm://127.0.0.1:7300","connectionRequestType":"sound","clientIds":["B","client-me"]})",
         "connectionTicketHandler",
         [](const auto& results) {
             // The two raw strings above join into one JSON object. The server URL is split into
             // host and port 7300, and of the clientIds "B" and "client-me" the one that is not
             // our own becomes the remote client.
             ASSERT_EQ(results.size(), 1u);
             EXPECT_EQ(results[0].type, SubscriptionHandleResult::P2P_REQUEST);
             EXPECT_EQ(results[0].p2pParam.serverHost, "127.0.0.1");
             EXPECT_EQ(results[0].p2pParam.serverPort, 7300);
             EXPECT_EQ(results[0].p2pParam.remoteClientId, "B");
             EXPECT_EQ(results[0].p2pParam.pairingTicket, "T9");
         }},
        {"ForceLeave", "client", "forceLeaveRoom", R"({"roomId":"room-R"})", "forceLeavedHandler",
         [](const auto& results) {
             ASSERT_EQ(results.size(), 1u);
             EXPECT_EQ(results[0].event.leave.roomId, kRoomId);
             // The payload carries no code; 1000 comes from the handling of this notification.
             EXPECT_EQ(results[0].event.leave.code, 1000);
         }},
        {"LinkInvitation", "client", "linkInvitation",
         R"({"roomId":"room-R","targetRoomId":"room-R","linkRoomId":"K","inviterRoomId":"I"})",
         "linkInvitationHandler",
         [](const auto& results) {
             ASSERT_EQ(results.size(), 1u);
             EXPECT_EQ(results[0].event.kind, RoomEventKind::linkInvitation);
             // The room in the event is the link room "K", not the "room-R" of the payload, and
             // the inviting room "I" travels in the description field.
             EXPECT_EQ(results[0].event.room.roomId, "K");
             EXPECT_EQ(results[0].event.room.description, "I");
         }},
    };
}

class LiveNotifications : public LiveTest, public ::testing::WithParamInterface<LiveCase> {};

// Publishes one case through the service, waits for the data on the matching subscription and
// hands the received text to the handlers in turn, as the first one to accept it decides the
// outcome.
TEST_P(LiveNotifications, ReachTheirHandler) {
    const LiveCase& testCase = GetParam();
    connectAndAck();
    subscribeBoth();
    picojson::value payload;
    // picojson::parse returns its error text, so an empty string means success.
    ASSERT_EQ(picojson::parse(payload, testCase.payload), "");
    picojson::object body;
    body["clientId"] = picojson::value(kOwnId);
    body["target"] = picojson::value(testCase.target);
    body["type"] = picojson::value(testCase.type);
    body["roomId"] = picojson::value(kRoomId);
    body["payload"] = payload;
    // Both subscriptions are open, so exactly 1 delivery shows that the service matched the
    // notification to one of them. picojson holds numbers as double, hence 1.0.
    EXPECT_EQ(service.control("publish", picojson::value(body).serialize()).get("delivered").get<double>(),
              1.0);
    const std::string id = std::string(testCase.target) == "room" ? "sub-room" : "sub-client";
    ASSERT_TRUE(waitUntil([&] { return !callback->data(id).empty(); }, kDeadline));
    const std::string text = callback->data(id).front();
    for (const auto& [name, handler] : kHandlers) {
        std::vector<SubscriptionHandleResult> results;
        if (handler(text, nullptr, kOwnId, {kRoomId, ""}, results)) {
            EXPECT_EQ(std::string(name), testCase.handler) << text;
            testCase.check(results);
            // Leaves the test, as the failure after the loop is meant for a text that no handler
            // accepted.
            return;
        }
    }
    ADD_FAILURE() << "no handler took " << text;
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Live, LiveNotifications, ::testing::ValuesIn(liveCases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(LiveTest, InvalidDocumentIsAStartError) {
    connectAndAck();
    IVTAppSyncWSClient::SubscribeParam bad{
        RequestPayload("subscription { noSuchField }", "\"variables\":{}")};
    ASSERT_TRUE(client->startSubscription(bad, "sub-bad"));
    ASSERT_TRUE(waitUntil([&] { return callback->count(subscriptionStartError) == 1; }, kDeadline));
    // rfind with position 0 can match just at the start, so a result of 0 means the payload begins
    // with this prefix.
    EXPECT_EQ(callback->payloadOf(subscriptionStartError)
                  .rfind("Subscription start error type:error, errcode:400, errMsg:", 0),
              0u)
        << callback->payloadOf(subscriptionStartError);
    // Longer than the bare prefix, so some error message from the service follows it, whatever its
    // wording.
    EXPECT_GT(callback->payloadOf(subscriptionStartError).size(),
              std::string("Subscription start error type:error, errcode:400, errMsg:").size());
}

TEST_F(LiveTest, ConnectionErrorWithoutErrorsIsAServerError) {
    connectAndAck();
    service.control("sendError", R"({"type":"connection_error","noErrors":true})");
    ASSERT_TRUE(waitUntil([&] { return callback->count(serverError) == 1; }, kDeadline));
    // With no error list in the frame, the code falls back to 0 and the message stays empty.
    EXPECT_EQ(callback->payloadOf(serverError),
              "Server error received type:connection_error, errcode:0, errMsg:");
}

TEST_F(LiveTest, OddFramesChangeNothing) {
    connectAndAck();
    subscribeBoth();
    // Three odd frames go out first and a valid notification last. Frames of one connection arrive
    // in order, so once the valid one is reported the others have been dealt with and no fixed
    // sleep is needed.
    service.control("dataWithoutPayload", R"({"id":"sub-room"})");
    service.control("secondAck");
    // The content would be a valid data frame for "sub-room" if it came as text; the total of 1
    // data event below shows that it was not delivered.
    service.control("binaryFrame", R"({"data":"{\"type\":\"data\",\"id\":\"sub-room\",\"payload\":{}}"})");
    service.control(
        "publish",
        R"({"clientId":"client-me","target":"client","type":"forceLeaveRoom","payload":{"roomId":"X"}})");
    ASSERT_TRUE(waitUntil([&] { return callback->count(subscriptionData) == 1; }, kDeadline));
    EXPECT_EQ(callback->count(subscriptionData, "sub-client"), 1u);
    EXPECT_EQ(callback->count(connected), 1u);
    EXPECT_TRUE(log.waitFor({"recvData payload is empty"}));
}

TEST_F(LiveTest, ServiceKaStoppedTimesOut) {
    // Replaces the value from SetUp, and does so before connecting so that the new connection runs
    // with it.
    client->setClientParam(ClientParam{kOwnId, "user-me"}, 1500);
    connectAndAck();
    service.control("stopKa");
    ASSERT_TRUE(waitUntil([&] { return callback->count(disconnected) == 1; }, kDeadline));
    EXPECT_TRUE(log.waitFor({"Timed out while receiving ka message"}));
    // The service sees the connection go as well, so the time-out really closed the socket and did
    // not just report it.
    ASSERT_TRUE(waitUntil([&] { return service.connections().empty(); }, kDeadline));
}

TEST_F(LiveTest, ServerCloseGivesDisconnectedOnce) {
    connectAndAck();
    service.control("closeSocket", R"({"code":1001})");
    ASSERT_TRUE(waitUntil([&] { return callback->count(disconnected) == 1; }, kDeadline));
    // A close sent by the server counts as an ordinary end, not as a socket error.
    EXPECT_EQ(callback->count(socketError), 0u);
    // Idle again: a new connection works on the same client, and the old one's end is not reported again.
    ASSERT_TRUE(client->connect(param(token), callback));
    ASSERT_TRUE(waitUntil([&] { return callback->count(connected) == 2; }, kDeadline));
    EXPECT_EQ(callback->count(disconnected), 1u);
}

TEST_F(LiveTest, OwnDisconnectGivesDisconnectedOnceAndNoSocketError) {
    connectAndAck();
    subscribeBoth();
    EXPECT_TRUE(client->disconnect());
    // Checked without waiting: the event has to be delivered by the time disconnect() returns.
    EXPECT_EQ(callback->count(disconnected), 1u);
    ASSERT_TRUE(waitUntil([&] { return service.connections().empty(); }, kDeadline));
    // Anything late of that connection would have come before the next one opens.
    ASSERT_TRUE(client->connect(param(token), callback));
    ASSERT_TRUE(waitUntil([&] { return callback->count(connected) == 2; }, kDeadline));
    EXPECT_EQ(callback->count(socketError), 0u);
    EXPECT_EQ(callback->count(disconnected), 1u);
}

// Holds the io thread inside the "connected" event until released, or for at most kHold: an owner may let
// go of the client while one of its events is still being delivered.
class HeldConnectedCallback final : public IVTAppSyncWSCallback {
public:
    // The test releases the callback after client.reset() has returned, while that reset waits for
    // the held thread to end. This limit is what lets the thread go on; an unlimited wait would
    // block both for good.
    static constexpr std::chrono::seconds kHold{2};

    // Waiting on the condition gives up the mutex, so waitFor(), count() and release() still work
    // while the thread is held. The notification comes before the wait, so the test learns of
    // "connected" during the hold.
    void onEvent(const CallbackEvent& event) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_kinds.push_back(event.kind);
        m_changed.notify_all();
        if (event.kind == connected) {
            m_changed.wait_for(lock, kHold, [&] { return m_isReleased; });
        }
    }
    // Returns true at once if the event was recorded earlier, and false if it has not come within
    // kDeadline.
    bool waitFor(int32_t kind) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kDeadline, [&] { return countLocked(kind) > 0; });
    }
    size_t count(int32_t kind) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return countLocked(kind);
    }
    // The flag stays set, so a later "connected" event would pass without being held.
    void release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_isReleased = true;
        m_changed.notify_all();
    }

private:
    // The caller must hold m_mutex; locking it here again would deadlock, as waitFor() and count()
    // already own it.
    size_t countLocked(int32_t kind) const {
        return static_cast<size_t>(std::count(m_kinds.begin(), m_kinds.end(), kind));
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int32_t> m_kinds;
    bool m_isReleased = false;
};

// The event's own reference to the client must not become the last one: the owner's release ends the
// connection (its thread reports "disconnected" as it ends) before it returns, not later on the io thread.
TEST_F(LiveTest, ReleaseDuringAnEventEndsTheConnectionBeforeItReturns) {
    const auto held = std::make_shared<HeldConnectedCallback>();
    ASSERT_TRUE(client->connect(param(token), held));
    ASSERT_TRUE(held->waitFor(connected));
    client.reset();
    // Read straight after the reset and before release(), so an event reported later than the
    // reset's return would not be counted.
    const size_t disconnectedAtRelease = held->count(disconnected);
    held->release();
    EXPECT_EQ(disconnectedAtRelease, 1u);
    ASSERT_TRUE(waitUntil([&] { return service.connections().empty(); }, kDeadline));
}

TEST_F(LiveTest, NoLogLineHoldsTheToken) {
    connectAndAck();
    subscribeBoth();
    service.control(
        "publish",
        R"({"clientId":"client-me","target":"client","type":"forceLeaveRoom","payload":{"roomId":"X"}})");
    ASSERT_TRUE(waitUntil([&] { return callback->count(subscriptionData) == 1; }, kDeadline));
    client->disconnect();
    // Has to come before the log is searched, so that lines still on their way are included.
    ASSERT_TRUE(log.flush());
    // Proves that the masked send lines were logged at all; without it the next check would also
    // pass on an empty log.
    EXPECT_FALSE(log.matching({"sendMessage", "********"}).empty());
    EXPECT_TRUE(log.matching({"token-"}).empty());
}

}  // namespace
