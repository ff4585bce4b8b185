// The graphql-ws client over a recording WebSocket double: the frames it writes, the events each server
// message gives in each state, keep-alive and lifecycle. The double stands at the socket boundary so the
// test can inject exact frames; the same paths run over a real socket in appsync_ws_live_test.cpp.

#include <VTAppSyncWSClient.h>

#include <AppSyncDocuments.h>
#include <WaitUntil.h>

#include "InternalLogWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace VELTRANO::AppSync;
using VELTRANO::TestLoopback::waitUntil;

// Takes the place of the real socket and does no network work. Calls from the client are recorded
// under the mutex, because its connection thread and the test thread both reach this object.
// startSession only notes its parameters and never reports an open by itself, so a test has to
// emit each socket event, the opened one included.
class RecordingSocket final : public IVTWebSocketClient {
public:
    int32_t startSession(const SessionParam& param) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Sessions are appended and never cleared, so the last entry is the newest connection and
        // the size tells how many connections were started.
        m_sessions.push_back(param);
        m_isOpen = true;
        return 0;
    }
    int32_t endSession() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Counts every call, also one with no session open, which returns -1. Tests compare ends()
        // with 1 to show that a session is closed exactly once.
        ++m_ends;
        const bool wasOpen = m_isOpen;
        m_isOpen = false;
        return wasOpen ? 0 : -1;
    }
    int32_t sendMessage(const std::string& text) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The text is kept even when no session is open and the result is -1, so sent() lists
        // attempted frames and not just accepted ones.
        m_sent.push_back(text);
        return m_isOpen ? 0 : -1;
    }
    int32_t sendPing() override {
        ++m_pings;
        return 0;
    }

    /** Delivers one event as the io thread would, with the last session's instance number. */
    void emit(CallbackType type, const std::string& data = std::string()) {
        // The number is copied under the lock, and the lock is released before the client is
        // called. The client may answer within the same call, as it does with connection_init on
        // opened, and sendMessage would then wait forever on this non-recursive mutex.
        uint64_t instanceId = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // With no session yet the number is 0, which belongs to no connection, so the client
            // ignores the event. Tests therefore wait for a session before they emit.
            instanceId = m_sessions.empty() ? 0 : m_sessions.back().instanceId;
        }
        emitAs(instanceId, type, data);
    }

    /** Delivers one event with the given instance number (an earlier session's, say). */
    static void emitAs(uint64_t instanceId, CallbackType type, const std::string& data = std::string()) {
        CallbackData callbackData{instanceId, data};
        VTAppSyncWSClient::callbackfunc(type, callbackData);
    }

    // Returns a copy, so a test can index the result without the lock while the client goes on
    // writing.
    std::vector<std::string> sent() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sent;
    }
    std::vector<SessionParam> sessions() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sessions;
    }
    int ends() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ends;
    }
    int pings() const { return m_pings.load(); }

private:
    std::mutex m_mutex;
    std::vector<SessionParam> m_sessions;
    std::vector<std::string> m_sent;
    int m_ends = 0;
    bool m_isOpen = false;
    std::atomic<int> m_pings{0};
};

// Keeps the events in order of arrival. They come from the test thread, inside emit, and from the
// client's connection thread, which reports a time-out for example, hence the mutex.
class RecordingCallback final : public IVTAppSyncWSCallback {
public:
    void onEvent(const CallbackEvent& event) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(event);
    }
    std::vector<CallbackEvent> events() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    size_t count(int32_t kind) {
        size_t n = 0;
        // events() takes the lock and hands back a copy, so the loop runs unlocked. Locking here
        // as well would deadlock, since the mutex is not recursive.
        for (const auto& event : events()) {
            n += event.kind == kind ? 1 : 0;
        }
        return n;
    }

private:
    std::mutex m_mutex;
    std::vector<CallbackEvent> m_events;
};

// Collects 6 bits for each character and takes a byte out whenever at least 8 are there. "QUI="
// gives 16, 20 and 8: after two characters there are 12 bits, so 'A' leaves and 4 stay; the third
// makes 10, so 'B' leaves and the last 2 are dropped at '='. The text must hold only characters of
// the alphabet and closing padding.
std::string decodeBase64(const std::string& text) {
    static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        if (c == '=') {
            break;
        }
        // Bytes already taken out are not cleared. They move up and fall off the unsigned 32-bit
        // value, and the 0xFF mask below keeps them out of the next byte.
        bits = (bits << 6) | static_cast<uint32_t>(kAlphabet.find(c));
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return out;
}

// The address is only compared as text, never dialled, because the recording socket opens nothing.
// The token and host come back in the header item and in the authorization part of a start frame.
RequestParam requestParam(const std::string& token = "TOKEN", const std::string& host = "HOST") {
    return RequestParam{"wss://127.0.0.1:1/graphql/realtime", token, host};
}

// Members are built in the order written and destroyed in reverse. The log watch therefore exists
// before the client and outlives it, and the socket is there when the client is created from it.
class ProtocolTest : public ::testing::Test {
protected:
    // The client id must not be empty, or subscriptions are refused. Tests that need a keep-alive
    // time-out, or an empty client id, call setClientParam again before they connect.
    void SetUp() override { client->setClientParam(ClientParam{"me", "user"}, 0); }
    void TearDown() override {
        client.reset();  // joins the connection thread
    }

    // connect, wait for the session, open: state 2 with connection_init sent.
    void open(const RequestParam& param = requestParam()) {
        // A failed ASSERT leaves only this helper, not the test that called it, so the test body
        // still runs on after such a failure.
        ASSERT_TRUE(client->connect(param, callback));
        // connect returns before the session is started, since that happens on the connection
        // thread. Without this wait, emit could find no session and send the opened event with
        // number 0, where it would be lost.
        ASSERT_TRUE(waitUntil([&] { return !socket->sessions().empty(); }));
        socket->emit(IVTWebSocketClient::opened);
    }
    void openAndAck() {
        open();
        socket->emit(IVTWebSocketClient::received, R"({"type":"connection_ack"})");
        // No wait is needed, because the ack is handled inside emit. The count must be exactly 1,
        // so this helper suits only the first connection of a test.
        ASSERT_EQ(callback->count(connected), 1u);
    }

    veltrano_test::InternalLogWatch log{VELTRANO::IVTInternalLog::VERBOSE};
    std::shared_ptr<RecordingSocket> socket = std::make_shared<RecordingSocket>();
    std::shared_ptr<RecordingCallback> callback = std::make_shared<RecordingCallback>();
    // The factory gives the client a shared owner, which it needs to register for socket events;
    // ProtocolOwnership below shows what happens without one.
    std::shared_ptr<IVTAppSyncWSClient> client = IVTAppSyncWSClient::createInstance(socket);
};

TEST_F(ProtocolTest, HandshakeSettingsAndInit) {
    // The token holds a quote and a backslash, so the check of the header item also proves that
    // the token is JSON-escaped before it is encoded as base64.
    open(requestParam("tok\"en\\", "host.example"));
    const auto sessions = socket->sessions();
    ASSERT_EQ(sessions.size(), 1u);
    const auto& session = sessions[0];
    EXPECT_EQ(session.url, "wss://127.0.0.1:1/graphql/realtime");
    EXPECT_EQ(session.headers,
              (std::map<std::string, std::string>{{"Sec-WebSocket-Protocol", "graphql-ws"}}));
    ASSERT_EQ(session.queryItems.size(), 2u);
    EXPECT_EQ(session.queryItems.begin()->first, "header");  // before "payload"
    EXPECT_EQ(decodeBase64(session.queryItems.at("header")),
              R"({ "Authorization":"tok\"en\\","host":"host.example"})");
    EXPECT_EQ(session.queryItems.at("payload"), "e30=");
    // Number 0 is kept for "no connection", so a started session must carry another one.
    EXPECT_NE(session.instanceId, 0u);
    ASSERT_EQ(socket->sent().size(), 1u);
    EXPECT_EQ(socket->sent()[0], R"({"type" : "connection_init" })");
}

TEST_F(ProtocolTest, OrdinaryTokenHeaderIsTheTemplate) {
    // None of these token characters needs escaping in JSON, so the token must appear unchanged.
    // The comparison is exact and includes the space after the opening brace.
    EXPECT_EQ(VTAppSyncWSClient::makeHeaderText(requestParam("eyJ.abc-_+/=", "api.example.com")),
              R"({ "Authorization":"eyJ.abc-_+/=","host":"api.example.com"})");
}

TEST_F(ProtocolTest, StartFrameOnlyAfterAck) {
    open();
    IVTAppSyncWSClient::SubscribeParam param{
        RequestPayload(roomNotificationQuery_GQ, roomNotificationVariables_JSON)};
    param.payload.insertVariable("roomId", "R");
    param.payload.insertVariable("clientId", "me");
    // Before the ack both calls must return false and write nothing, which leaves connection_init
    // as the only frame sent.
    EXPECT_FALSE(client->startSubscription(param, "S1"));
    EXPECT_FALSE(client->endSubscription("S1"));
    EXPECT_EQ(socket->sent().size(), 1u);  // connection_init only

    socket->emit(IVTWebSocketClient::received, R"({"type":"connection_ack"})");
    // An empty subscription id is refused even after the ack and writes no frame. Only the "S1"
    // call adds one, hence the size of 2 below.
    EXPECT_FALSE(client->startSubscription(param, ""));
    ASSERT_TRUE(client->startSubscription(param, "S1"));
    std::string payloadText;
    ASSERT_TRUE(param.payload.makePayloadString(payloadText));
    std::string escaped;
    // The payload is JSON text carried inside a JSON string, so each quote and backslash gets a
    // backslash in front: {"a":1} becomes {\"a\":1}. Escaping just these two matches the client
    // only while the payload has no other character that JSON must escape, such as a line break.
    for (const char c : payloadText) {
        if (c == '\\' || c == '"') {
            escaped.push_back('\\');
        }
        escaped.push_back(c);
    }
    const auto sent = socket->sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(
        sent[1],
        R"({ "id":"S1","payload": { "data":")" + escaped +
            R"(","extensions":{ "authorization": { "Authorization":"TOKEN", "host":"HOST","x-amz-user-agent": "VELTRANO Client" }}},"type":"start"})");
    ASSERT_TRUE(client->endSubscription("S1"));
    EXPECT_EQ(socket->sent().back(), R"({ "id":"S1","type":"stop"})");
}

TEST_F(ProtocolTest, StartFrameEscapesPayloadAndLeavesOutAnEmptyOne) {
    // An empty payload text leaves out the whole "payload" member, and with it the authorization
    // part, instead of sending an empty string.
    EXPECT_EQ(VTAppSyncWSClient::makeStartMessage("I", "", requestParam()), R"({ "id":"I","type":"start"})");
    const std::string frame =
        VTAppSyncWSClient::makeStartMessage("I", R"({"q":"a\"b\\c"})", requestParam("T\"x"));
    EXPECT_NE(frame.find(R"("data":"{\"q\":\"a\\\"b\\\\c\"}")"), std::string::npos) << frame;
    EXPECT_NE(frame.find(R"("Authorization":"T\"x")"), std::string::npos) << frame;
    // The frame is JSON, and the payload inside reads back intact.
    picojson::value parsed;
    // This picojson overload returns the error text, so an empty string means that the frame was
    // parsed.
    ASSERT_EQ(picojson::parse(parsed, frame), "");
    EXPECT_EQ(parsed.get("payload").get("data").get<std::string>(), R"({"q":"a\"b\\c"})");
    EXPECT_EQ(
        parsed.get("payload").get("extensions").get("authorization").get("Authorization").get<std::string>(),
        "T\"x");
}

TEST_F(ProtocolTest, NoSubscriptionWithoutClientId) {
    client->setClientParam(ClientParam{"", "user"}, 0);
    // The connection is opened and acknowledged as usual, so the refusals below can come only from
    // the empty client id and not from the connection state.
    openAndAck();
    IVTAppSyncWSClient::SubscribeParam param{
        RequestPayload(roomNotificationQuery_GQ, roomNotificationVariables_JSON)};
    EXPECT_FALSE(client->startSubscription(param, "S1"));
    EXPECT_FALSE(client->endSubscription("S1"));
}

// An empty id or payload here is a real expectation and not a wildcard: both are compared with the
// event as they stand.
struct ExpectedEvent {
    int32_t kind;
    std::string id;
    std::string payload;
};

// The name also becomes part of the googletest name, so it must be unique and made of letters and
// digits.
struct MessageCase {
    const char* name;
    bool isAckedFirst;
    std::vector<std::string> messages;
    std::vector<ExpectedEvent> expected;  // after the ack's own event 0, when acked first
};

// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MessageCase. A failure then shows the case name instead of raw bytes.
void PrintTo(const MessageCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

// ProtocolTest is already a googletest fixture, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class MessageEvents : public ProtocolTest, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(MessageEvents, Events) {
    const MessageCase& testCase = GetParam();
    if (testCase.isAckedFirst) {
        openAndAck();
    } else {
        open();
    }
    for (const std::string& message : testCase.messages) {
        socket->emit(IVTWebSocketClient::received, message);
    }
    auto events = callback->events();
    if (testCase.isAckedFirst) {
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front().kind, connected);
        // Drops the event of the opening ack, so that index i means the same in both lists.
        events.erase(events.begin());
    }
    // Must be an ASSERT, because the loop indexes the expected list with the number of events
    // received.
    ASSERT_EQ(events.size(), testCase.expected.size());
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].kind, testCase.expected[i].kind) << i;
        EXPECT_EQ(events[i].event.id, testCase.expected[i].id) << i;
        EXPECT_EQ(events[i].event.payload, testCase.expected[i].payload) << i;
    }
}

// Error texts are judged in two steps. An errorCode of 401 in either place of the list gives
// authorizationError without an id, even behind a 400. Otherwise the first entry supplies code and
// message, so 400 "bad doc" wins over 500, while a code given as the string "401" counts as 0 and
// a numeric message as empty. The type then decides: "error" gives subscriptionStartError and
// "connection_error" gives serverError. A second connection_ack gives no event, and a data payload
// arrives compact with its keys sorted.
INSTANTIATE_TEST_SUITE_P(
    Protocol, MessageEvents,
    ::testing::Values(
        MessageCase{"AckOnce", true, {R"({"type":"connection_ack"})"}, {}},
        MessageCase{"StartAck", true, {R"({"type":"start_ack","id":"S"})"}, {{subscriptionStarted, "S", ""}}},
        MessageCase{"DataCompactSorted",
                    true,
                    {R"({"type":"data","id":"S","payload":{ "z":1, "data":{"b":true,"a":[1, 2]} }})"},
                    {{subscriptionData, "S", R"({"data":{"a":[1,2],"b":true},"z":1})"}}},
        MessageCase{
            "Complete", true, {R"({"type":"complete","id":"S"})"}, {{subscriptionCompleted, "S", ""}}},
        MessageCase{"DataWithoutPayload", true, {R"({"type":"data","id":"S"})"}, {}},
        MessageCase{"DataPayloadNotObject", true, {R"({"type":"data","id":"S","payload":"x"})"}, {}},
        MessageCase{"WithoutId", true, {R"({"type":"start_ack"})", R"({"type":"data","payload":{}})"}, {}},
        MessageCase{"NotJsonOrNoType", true, {"nonsense", "[1]", R"({"type":1})", R"({"id":"S"})"}, {}},
        MessageCase{"EchoedStartIsUnknown", true, {R"({"type":"start","id":"S"})"}, {}},
        MessageCase{"BeforeAckNothing",
                    false,
                    {R"({"type":"start_ack","id":"S"})", R"({"type":"data","id":"S","payload":{}})",
                     R"({"type":"complete","id":"S"})", R"({"type":"ka"})"},
                    {}},
        MessageCase{
            "ErrorWith401",
            true,
            {R"({"type":"error","id":"S","payload":{"errors":[{"errorCode":400},{"errorCode":401}]}})"},
            {{authorizationError, "", ""}}},
        MessageCase{
            "ConnectionErrorWith401BeforeAck",
            false,
            {R"({"type":"connection_error","payload":{"errors":[{"errorType":"U","errorCode":401}]}})"},
            {{authorizationError, "", ""}}},
        MessageCase{
            "StartError400",
            true,
            {R"({"type":"error","id":"S","payload":{"errors":[{"errorCode":400,"message":"bad doc"},{"errorCode":500,"message":"x"}]}})"},
            {{subscriptionStartError, "S",
              "Subscription start error type:error, errcode:400, errMsg:bad doc"}}},
        MessageCase{"ConnectionErrorWithoutErrors",
                    true,
                    {R"({"type":"connection_error"})"},
                    {{serverError, "", "Server error received type:connection_error, errcode:0, errMsg:"}}},
        MessageCase{
            "ErrorsOfOtherKinds",
            true,
            {R"({"type":"error","payload":{"errors":["x",{"errorCode":"401","message":7}]}})"},
            {{subscriptionStartError, "", "Subscription start error type:error, errcode:0, errMsg:"}}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(ProtocolTest, KaBeforeAckDoesNotHoldTheConnection) {
    client->setClientParam(ClientParam{"me", "user"}, 600);
    open();
    // "ka" keeps arriving, but before the ack it must not move the clock: the thread still times out.
    const bool timedOut = waitUntil(
        [&] {
            // The condition itself sends a "ka" about every 50 ms, well inside the 600 set above.
            // If these messages counted, the time-out would never come and the wait would fail
            // after 20 seconds.
            socket->emit(IVTWebSocketClient::received, R"({"type":"ka"})");
            return callback->count(disconnected) > 0;
        },
        std::chrono::seconds(20), std::chrono::milliseconds(50));
    ASSERT_TRUE(timedOut);
    EXPECT_TRUE(log.waitFor({"Timed out while receiving ka message", "duration:"}));
    EXPECT_EQ(callback->count(connected), 0u);
    // The thread that timed out also closes the socket session, and does so once.
    EXPECT_EQ(socket->ends(), 1);
}

TEST_F(ProtocolTest, NoKaAfterAckTimesOutThenDisconnected) {
    client->setClientParam(ClientParam{"me", "user"}, 400);
    // The ack is the last message the client gets here, so the time-out is reached without a
    // single "ka".
    openAndAck();
    ASSERT_TRUE(waitUntil([&] { return callback->count(disconnected) == 1; }, std::chrono::seconds(20)));
    EXPECT_TRUE(log.waitFor({"Timed out while receiving ka message"}));
    // The thread ended by itself: a new connect works and gets a new instance number.
    const uint64_t first = socket->sessions().back().instanceId;
    // connect returns false while a connection is still running, so it is polled. The first
    // success ends the polling, which leaves exactly one new session to wait for.
    ASSERT_TRUE(waitUntil([&] { return client->connect(requestParam(), callback); }));
    ASSERT_TRUE(waitUntil([&] { return socket->sessions().size() == 2; }));
    EXPECT_GT(socket->sessions().back().instanceId, first);
}

TEST_F(ProtocolTest, PingsOnlyAfterMoreThanTheInterval) {
    // Set before connecting, so the connection thread works with the short interval from its
    // start.
    client->setPingInterval(300);
    open();
    ASSERT_TRUE(waitUntil([&] { return socket->pings() >= 2; }, std::chrono::seconds(20)));
    ASSERT_TRUE(log.waitFor({"send PING", "duration:"}, 2));
    // Checks every ping line logged so far, which may be more than the two waited for.
    for (const std::string& line : log.matching({"send PING"})) {
        const size_t at = line.find("duration:");
        ASSERT_NE(at, std::string::npos);
        // "duration:" has 9 characters, so at + 9 is where the number starts, and stoi stops at
        // the first character that is not a digit. The value must be above 300; exactly 300 would
        // be too early.
        EXPECT_GT(std::stoi(line.substr(at + 9)), 300) << line;
    }
}

TEST_F(ProtocolTest, ConnectTwiceAndOwnDisconnect) {
    ASSERT_TRUE(client->connect(requestParam(), callback));
    // A client runs one connection at a time, so a second connect is refused until the first has
    // ended.
    EXPECT_FALSE(client->connect(requestParam(), callback));
    ASSERT_TRUE(waitUntil([&] { return !socket->sessions().empty(); }));
    socket->emit(IVTWebSocketClient::opened);
    socket->emit(IVTWebSocketClient::received, R"({"type":"connection_ack"})");
    EXPECT_TRUE(client->disconnect());
    EXPECT_EQ(callback->count(disconnected), 1u);  // the thread has ended when disconnect returns
    EXPECT_EQ(socket->ends(), 1);
    // Late events of the ended connection are dropped: its number is no longer registered.
    socket->emit(IVTWebSocketClient::closed);
    // emit still finds the ended session in the recorded list and uses its number, which makes
    // this a truly late event and not one with number 0.
    socket->emit(IVTWebSocketClient::failed, "5");
    EXPECT_EQ(callback->count(disconnected), 1u);
    EXPECT_EQ(callback->count(socketError), 0u);
    // Disconnecting an idle client also returns true and adds no requirement on the caller.
    EXPECT_TRUE(client->disconnect());
}

TEST_F(ProtocolTest, ServerCloseGivesDisconnectedOnce) {
    openAndAck();
    socket->emit(IVTWebSocketClient::closed);
    ASSERT_TRUE(waitUntil([&] { return callback->count(disconnected) == 1; }, std::chrono::seconds(20)));
    // The client ends its own session even when the server closed first.
    EXPECT_EQ(socket->ends(), 1);
    EXPECT_TRUE(client->disconnect());  // waits for the ended thread: nothing of it comes later
    EXPECT_EQ(callback->count(disconnected), 1u);
    ASSERT_TRUE(client->connect(requestParam(), callback));  // idle again
    // Starting a new connection must not report the old one's end again.
    EXPECT_EQ(callback->count(disconnected), 1u);
}

// What the socket still reports of a connection after it was closed and replaced reaches neither the new
// connection's state nor the receiver.
TEST_F(ProtocolTest, EventsOfAReplacedConnectionChangeNothing) {
    openAndAck();
    const uint64_t first = socket->sessions().back().instanceId;
    socket->emit(IVTWebSocketClient::closed);
    ASSERT_TRUE(waitUntil([&] { return callback->count(disconnected) == 1; }, std::chrono::seconds(20)));
    ASSERT_TRUE(client->connect(requestParam(), callback));
    ASSERT_TRUE(waitUntil([&] { return socket->sessions().size() == 2; }));
    // Taken after the second session has started, so any later growth comes from the events
    // emitted below.
    const size_t sentBefore = socket->sent().size();

    RecordingSocket::emitAs(first, IVTWebSocketClient::opened);
    EXPECT_EQ(socket->sent().size(), sentBefore);  // no connection_init for the old socket's open
    socket->emit(IVTWebSocketClient::opened);
    ASSERT_EQ(socket->sent().size(), sentBefore + 1);
    // The new connection is open but not yet acknowledged at this point. If the old number's ack
    // reached it, the connected count would rise to 2 too early.
    RecordingSocket::emitAs(first, IVTWebSocketClient::received, R"({"type":"connection_ack"})");
    RecordingSocket::emitAs(first, IVTWebSocketClient::closed);
    RecordingSocket::emitAs(first, IVTWebSocketClient::failed, "104");
    EXPECT_EQ(callback->count(connected), 1u);
    EXPECT_EQ(callback->count(socketError), 0u);

    socket->emit(IVTWebSocketClient::received, R"({"type":"connection_ack"})");
    EXPECT_EQ(callback->count(connected), 2u);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));  // a wrongly stopped thread would end now
    EXPECT_EQ(callback->count(disconnected), 1u);
    // The one counted end belongs to the first connection; the second is still running.
    EXPECT_EQ(socket->ends(), 1);
}

TEST_F(ProtocolTest, SocketFailureIsEvent6AndKeepsTheConnection) {
    openAndAck();
    socket->emit(IVTWebSocketClient::failed, "104");
    EXPECT_EQ(callback->count(socketError), 1u);
    // A start_ack gives an event only on an acknowledged connection, so this shows that the
    // failure changed neither the state nor the registration.
    socket->emit(IVTWebSocketClient::received, R"({"type":"start_ack","id":"S"})");
    EXPECT_EQ(callback->count(subscriptionStarted), 1u);
}

TEST_F(ProtocolTest, InstanceZeroAndUnknownNumbersAreIgnored) {
    openAndAck();
    IVTWebSocketClient::CallbackData zero{0, R"({"type":"start_ack","id":"S"})"};
    VTAppSyncWSClient::callbackfunc(IVTWebSocketClient::received, zero);
    // A number far above the newest one, so no connection is registered under it. The same message
    // under the right number would give subscriptionStarted.
    IVTWebSocketClient::CallbackData unknown{socket->sessions().back().instanceId + 1000,
                                             R"({"type":"start_ack","id":"S"})"};
    VTAppSyncWSClient::callbackfunc(IVTWebSocketClient::received, unknown);
    EXPECT_EQ(callback->count(subscriptionStarted), 0u);
}

TEST(ProtocolInstances, NumbersIncreaseAcrossClientsAndConnections) {
    // Both clients share this socket, so its session list runs on across them and numbers.size() +
    // 1 is the session count to wait for in each pass.
    auto socket = std::make_shared<RecordingSocket>();
    auto callback = std::make_shared<RecordingCallback>();
    std::vector<uint64_t> numbers;
    for (int round = 0; round < 2; ++round) {
        auto client = IVTAppSyncWSClient::createInstance(socket);
        for (int connection = 0; connection < 2; ++connection) {
            ASSERT_TRUE(client->connect(requestParam(), callback));
            ASSERT_TRUE(waitUntil([&] { return socket->sessions().size() == numbers.size() + 1; }));
            numbers.push_back(socket->sessions().back().instanceId);
            client->disconnect();
        }
    }
    ASSERT_EQ(numbers.size(), 4u);
    // Only a lower bound is checked, since connections of earlier tests in the same process may
    // already have used up numbers.
    EXPECT_GE(numbers[0], 1u);
    for (size_t i = 1; i < numbers.size(); ++i) {
        EXPECT_GT(numbers[i], numbers[i - 1]);
    }
}

TEST(ProtocolOwnership, ClientWithoutOwnerCannotRegister) {
    veltrano_test::InternalLogWatch log{VELTRANO::IVTInternalLog::VERBOSE};
    auto socket = std::make_shared<RecordingSocket>();
    auto callback = std::make_shared<RecordingCallback>();
    // Built on the stack, so no shared_ptr owns it. connect still returns true, because ownership
    // is checked later on the connection thread, which then gives up before startSession and
    // reports disconnected.
    VTAppSyncWSClient unowned(socket);
    unowned.setClientParam(ClientParam{"me", "u"}, 0);
    ASSERT_TRUE(unowned.connect(requestParam(), callback));
    ASSERT_TRUE(waitUntil([&] { return callback->count(disconnected) == 1; }, std::chrono::seconds(10)));
    EXPECT_TRUE(socket->sessions().empty());
    EXPECT_TRUE(log.waitFor({"startclient aborted: instance is no longer owned"}));
}

TEST(ProtocolDestruction, DestroyWhileConnectedEndsTheSession) {
    // Socket and callback live outside the inner block, so their records can still be read after
    // the client is gone.
    auto socket = std::make_shared<RecordingSocket>();
    auto callback = std::make_shared<RecordingCallback>();
    {
        auto client = IVTAppSyncWSClient::createInstance(socket);
        client->setClientParam(ClientParam{"me", "u"}, 0);
        ASSERT_TRUE(client->connect(requestParam(), callback));
        ASSERT_TRUE(waitUntil([&] { return !socket->sessions().empty(); }));
    }
    // Checked without waiting: the client's destructor joins the connection thread, so the session
    // end and the disconnected event have both happened when the block is left.
    EXPECT_EQ(socket->ends(), 1);
    EXPECT_EQ(callback->count(disconnected), 1u);
}

}  // namespace
