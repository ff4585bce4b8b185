// The WebSocket client over TLS against the local room service's real-time endpoint: handshake settings,
// certificate checks, frames in and out, the server's close and an abrupt end, the own end, the network
// check, the masked log line and a clean end of threads and sockets.

#include <VTWebSocketClientBeast.h>

#include <AppSyncJson.h>
#include <LogMask.h>
#include <ThreadReaper.h>
#include <WaitUntil.h>

#include "InternalLogWatch.h"
#include "RealtimeService.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>

#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace VELTRANO::AppSync;
using VELTRANO::TestLoopback::waitUntil;
using Kind = VTWebSocketClientBeast::CallbackType;

// Limit for the waits on the client and the service. It only decides how long a failing test
// takes.
constexpr std::chrono::seconds kDeadline{20};

// Holds its own copy of what a callback was given, because CallbackData comes by reference and the
// test reads the event later on another thread.
struct Event {
    Kind kind;
    uint64_t instanceId;
    std::string data;
};

// Collects the client's events for the test. The callback runs on the client's thread while the
// test thread reads, so m_mutex guards the list and the throw flag is atomic. The callback keeps a
// plain pointer to this object, so a record has to outlive the client it was given to.
class EventRecord {
public:
    VTWebSocketClientBeast::Callback callback() {
        return [this](Kind kind, VTWebSocketClientBeast::CallbackData& data) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_events.push_back({kind, data.instanceId, data.data});
            }
            // The event is already recorded at this point, so a text whose callback throws is
            // still found by hasText. The flag is cleared before the throw, so only one text
            // fails.
            if (m_throwOnFirstText && kind == VTWebSocketClientBeast::received) {
                m_throwOnFirstText = false;
                throw std::runtime_error("receiver failed");
            }
            return 0;
        };
    }
    // Returns a copy, so callers can loop without holding the lock. Two calls in a row may differ,
    // because events can arrive in between.
    std::vector<Event> events() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    // An instanceId of 0 means any session, so sessions need ids other than 0 to be told apart.
    // After sessions 1 and 2 have opened, count(opened) is 2 and count(opened, 2) is 1.
    size_t count(Kind kind, uint64_t instanceId = 0) {
        size_t n = 0;
        for (const Event& event : events()) {
            n += event.kind == kind && (instanceId == 0 || event.instanceId == instanceId) ? 1 : 0;
        }
        return n;
    }
    bool hasText(const std::string& part) {
        for (const Event& event : events()) {
            if (event.kind == VTWebSocketClientBeast::received &&
                event.data.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    void throwOnFirstText() { m_throwOnFirstText = true; }

private:
    std::mutex m_mutex;
    std::vector<Event> m_events;
    std::atomic<bool> m_throwOnFirstText{false};
};

// The machine's own interfaces may be only loopback (a bare namespace): the tests that connect give one
// usable entry so they run anywhere.
bool oneUsableInterface(std::vector<NetworkInterfaceEntry>& out) {
    NetworkInterfaceEntry entry;
    entry.name = "test0";
    entry.isUp = true;
    entry.family = AF_INET;
    entry.address = {192, 0, 2, 1};
    out = {entry};
    return true;
}

// A token whose header text has "+" and "/" in its Base64 ("~~~" and "?~?" line up so), which puts the
// query encoding to the test.
const std::string kPlusSlashToken = "~~~~?~?";

VTWebSocketClientBeast::SessionParam sessionFor(const veltrano_test::RealtimeService& service,
                                                const std::string& token, EventRecord& record,
                                                uint64_t instanceId = 1) {
    std::string header;
    // The text before the token is 19 bytes long, and Base64 works on groups of three. With
    // kPlusSlashToken, bytes 18 to 20 (a quote and "~~") become "In5+" and bytes 21 to 23 ("~~?")
    // become "fn4/". Changing that text, even the space after the brace, shifts the groups and can
    // lose both characters.
    Util::Base64::encodeBase64("{ \"Authorization\":\"" + token + "\",\"host\":\"h\"}", header);
    VTWebSocketClientBeast::SessionParam param;
    // The extra query is there to be dropped: the handshake test expects the query to be made from
    // queryItems alone.
    param.url = service.realtimeUrl() + "?ignored=1";
    param.callback = record.callback();
    param.headers = {{"Sec-WebSocket-Protocol", "graphql-ws"}, {"X-Test-Header", "yes"}};
    // Given with "payload" first although the handshake test expects "header" first, so the order
    // seen by the service cannot come from this list.
    param.queryItems = {{"payload", "e30="}, {"header", header}};
    param.instanceId = instanceId;
    return param;
}

class WebSocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string encoded;
        Util::Base64::encodeBase64("{ \"Authorization\":\"" + token + "\",\"host\":\"h\"}", encoded);
        // Guards the premise of the handshake test: without a "+" and a "/" in the Base64, its
        // checks for %2B and %2F would have nothing to find.
        ASSERT_NE(encoded.find('+'), std::string::npos);
        ASSERT_NE(encoded.find('/'), std::string::npos);
        service.addToken(token, "user-1");
    }

    // Brings a session to the point where the service has accepted it: wait for the opened event,
    // send the init message, wait for the ack. A failed ASSERT leaves only this helper and the
    // calling test goes on, so its later checks may fail as well.
    void openAndAck(uint64_t instanceId = 1) {
        ASSERT_EQ(client->startSession(sessionFor(service, token, record, instanceId)), 0);
        // Expects exactly one opened event for this id, so each call within a test needs a new id;
        // with a reused one the count would reach 2 and the wait could run out.
        ASSERT_TRUE(waitUntil([&] { return record.count(VTWebSocketClientBeast::opened, instanceId) == 1; },
                              kDeadline));
        ASSERT_EQ(client->sendMessage("{\"type\" : \"connection_init\" }"), 0);
        ASSERT_TRUE(waitUntil([&] { return record.hasText("connection_ack"); }, kDeadline));
    }

    // The order of these members matters. The log is built first and destroyed last, so it covers
    // the service and the client. The client comes after the record and is destroyed before it, so
    // its callback never reaches a dead record.
    veltrano_test::InternalLogWatch log{VELTRANO::IVTInternalLog::VERBOSE};
    veltrano_test::RealtimeService service;
    std::string token = kPlusSlashToken;
    EventRecord record;
    std::shared_ptr<VTWebSocketClientBeast> client = VTWebSocketClientBeast::create(
        oneUsableInterface, [](const std::string& text) { return maskSecretsInJson(text); });
};

TEST_F(WebSocketTest, HandshakeCarriesHeadersAndEncodedQuery) {
    openAndAck();
    const picojson::array connections = service.connections();
    ASSERT_EQ(connections.size(), 1u);
    const picojson::value& connection = connections[0];
    EXPECT_TRUE(connection.get("authorized").get<bool>());  // the "+" of the Base64 survived
    EXPECT_EQ(connection.get("protocol").get<std::string>(), "graphql-ws");
    const std::string query = connection.get("query").get<std::string>();
    // rfind with position 0 can match only at the very start, so this is a "starts with" check.
    EXPECT_EQ(query.rfind("?header=", 0), 0u) << query;  // key order, and the URL's own query replaced
    EXPECT_NE(query.find("%2B"), std::string::npos) << query;
    EXPECT_NE(query.find("%2F"), std::string::npos) << query;
    EXPECT_NE(query.find("&payload=e30%3D"), std::string::npos) << query;
    EXPECT_EQ(record.events().front().kind, VTWebSocketClientBeast::opened);  // opened before any text
}

TEST_F(WebSocketTest, BinaryFrameSkippedAndNextTextDelivered) {
    openAndAck();
    // The order of the two frames makes the last check meaningful: a connection delivers in order,
    // so once "after-binary" has arrived the binary frame has already been through the client.
    service.control("binaryFrame", R"({"data":"BINARY-FRAME"})");
    service.control("rawFrame", R"({"text":"after-binary"})");
    ASSERT_TRUE(waitUntil([&] { return record.hasText("after-binary"); }, kDeadline));
    EXPECT_FALSE(record.hasText("BINARY-FRAME"));
}

TEST_F(WebSocketTest, ThrowingCallbackDoesNotStopTheLoop) {
    // Has to be set before the session starts, since the ack is the text meant to throw.
    // openAndAck still succeeds because the record stores the ack before it throws.
    record.throwOnFirstText();
    openAndAck();  // the ack is the first text: its callback threw
    // A second text can only arrive if the client went on reading after the exception.
    service.control("rawFrame", R"({"text":"second"})");
    ASSERT_TRUE(waitUntil([&] { return record.hasText("second"); }, kDeadline));
}

TEST_F(WebSocketTest, ServerCloseIsReportedAsClosed) {
    openAndAck();
    service.control("closeSocket", R"({"code":1000})");
    ASSERT_TRUE(waitUntil([&] { return record.count(VTWebSocketClientBeast::closed) == 1; }, kDeadline));
    EXPECT_EQ(record.count(VTWebSocketClientBeast::failed), 0u);
}

TEST_F(WebSocketTest, AbruptEndIsAFailureWithACodeAndNothingAfter) {
    openAndAck();
    service.control("closeSocket", R"({"terminate":true})");
    ASSERT_TRUE(waitUntil([&] { return record.count(VTWebSocketClientBeast::failed) == 1; }, kDeadline));
    EXPECT_TRUE(log.waitFor({"receiveMessage Error", "code:", "domain:"}));
    const auto events = record.events();
    size_t failedAt = 0;
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i].kind == VTWebSocketClientBeast::failed) {
            failedAt = i;
            // The search below also finds nothing wrong with an empty string, so emptiness is
            // checked on its own. "-1" or "104" would pass as a code, while a message with words
            // in it would not.
            EXPECT_FALSE(events[i].data.empty());
            EXPECT_EQ(events[i].data.find_first_not_of("-0123456789"), std::string::npos) << events[i].data;
        }
    }
    // A later send fails through the same path, but nothing more is received.
    ASSERT_TRUE(log.flush());
    // Takes a new copy of the events on every pass, so an event that arrives during the loop is
    // checked too.
    for (size_t i = failedAt + 1; i < record.events().size(); ++i) {
        EXPECT_NE(record.events()[i].kind, VTWebSocketClientBeast::received);
    }
}

TEST_F(WebSocketTest, OwnEndReportsNothingAndFreesTheSession) {
    openAndAck(1);
    // The first call ends the session and gives 0. After that there is no session, so ending
    // again, sending and pinging all give -1.
    EXPECT_EQ(client->endSession(), 0);
    EXPECT_EQ(client->endSession(), -1);
    EXPECT_EQ(client->sendMessage("x"), -1);
    EXPECT_EQ(client->sendPing(), -1);
    ASSERT_TRUE(waitUntil([&] { return service.connections().empty(); }, kDeadline));
    // A second session on the same object; the first one's cancelled receive was never reported.
    openAndAck(2);
    EXPECT_EQ(client->sendPing(), 0);
    // Counted without an id, so neither the session that was ended nor the one still open may have
    // reported a failure or a close.
    EXPECT_EQ(record.count(VTWebSocketClientBeast::failed), 0u);
    EXPECT_EQ(record.count(VTWebSocketClientBeast::closed), 0u);
}

TEST_F(WebSocketTest, EndSessionFromTheCallbackDoesNotBlock) {
    // The callback uses a plain pointer because a shared_ptr stored in the client's own callback
    // would make the client keep itself alive.
    auto* raw = client.get();
    VTWebSocketClientBeast::SessionParam param = sessionFor(service, token, record);
    // Starts at 1, which is neither of the results the tests expect from endSession (0 and -1), so
    // 1 can stand for "not called yet" in the wait below.
    std::atomic<int> endResult{1};
    // Copied out before param.callback is replaced; the new callback calls it first, so the events
    // are still recorded.
    auto inner = param.callback;
    param.callback = [&, inner](Kind kind, VTWebSocketClientBeast::CallbackData& data) {
        inner(kind, data);
        if (kind == VTWebSocketClientBeast::opened) {
            endResult = raw->endSession();
        }
        return 0;
    };
    ASSERT_EQ(client->startSession(param), 0);
    ASSERT_TRUE(waitUntil([&] { return endResult.load() != 1; }, kDeadline));
    EXPECT_EQ(endResult.load(), 0);
    ASSERT_TRUE(waitUntil([&] { return service.connections().empty(); }, kDeadline));
}

TEST_F(WebSocketTest, SendMessageLogShowsTheMaskNeverTheToken) {
    openAndAck();
    ASSERT_EQ(client->sendMessage(R"({"payload":{"Authorization":")" + token + R"(","x":1},"type":"start"})"),
              0);
    ASSERT_TRUE(log.waitFor({"sendMessage", "\"Authorization\":\"********\""}));
    // A missing line proves nothing while earlier lines may still be on their way to the files.
    // The flush puts a marker behind them, so the search that follows sees them all.
    ASSERT_TRUE(log.flush());
    EXPECT_TRUE(log.matching({token}).empty());
}

// The client knows nothing of secrets: what its log lines show of a text is the given mask's making, for
// the texts it sends and those it receives, and only the size without a mask.
TEST_F(WebSocketTest, LogLinesShowTextsOnlyThroughTheGivenMask) {
    std::atomic<int> masked{0};
    // Replaces the fixture's client before it has had a session. The mask puts only the length in
    // place of the text: five characters become "masked<5>", which ties a log line to the message
    // that was sent.
    client = VTWebSocketClientBeast::create(oneUsableInterface, [&masked](const std::string& text) {
        ++masked;
        return "masked<" + std::to_string(text.size()) + ">";
    });
    openAndAck();
    const std::string secret = R"({"payload":{"Authorization":")" + token + R"("},"type":"start"})";
    ASSERT_EQ(client->sendMessage(secret), 0);
    ASSERT_TRUE(log.waitFor({"sendMessage", "masked<" + std::to_string(secret.size()) + ">"}));
    ASSERT_TRUE(log.waitFor({"recvData", "masked<"}));
    // At least three and not exactly three, because the service also sends keep-alive texts on a
    // short interval and these may pass through the mask too.
    EXPECT_GE(masked.load(), 3) << "init and start sent, ack received";

    // The record outlives the client: the client's thread may still deliver events until it is destroyed.
    EventRecord quiet;
    auto unmasked = VTWebSocketClientBeast::create(oneUsableInterface);
    ASSERT_EQ(unmasked->startSession(sessionFor(service, token, quiet, 7)), 0);
    ASSERT_TRUE(waitUntil([&] { return quiet.count(VTWebSocketClientBeast::opened, 7) == 1; }, kDeadline));
    ASSERT_EQ(unmasked->sendMessage(secret), 0);
    ASSERT_TRUE(log.waitFor({"sendMessage", "(" + std::to_string(secret.size()) + " bytes)"}));
    ASSERT_TRUE(log.flush());
    EXPECT_TRUE(log.matching({token}).empty());
    // openAndAck sent this text through the masked client, so finding it in a log line would mean
    // that the mask had been passed by.
    EXPECT_TRUE(log.matching({"connection_init"}).empty()) << "no text reaches the log unmasked";
}

// On Linux, /proc/self/task has one entry per thread and /proc/self/fd one per open descriptor.
// Listing the latter needs a descriptor itself, but that one is in the count before and after
// alike, so it cancels out.
size_t entries(const char* folder) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++n;
    }
    return n;
}

TEST_F(WebSocketTest, NoThreadOrSocketLeftAfterDestruction) {
    // The fixture's client goes first, so that whatever it holds is not part of the starting
    // counts.
    client.reset();
    const size_t threadsBefore = entries("/proc/self/task");
    const size_t filesBefore = entries("/proc/self/fd");
    {
        auto scoped = VTWebSocketClientBeast::create(oneUsableInterface);
        ASSERT_EQ(scoped->startSession(sessionFor(service, token, record)), 0);
        ASSERT_TRUE(waitUntil([&] { return record.count(VTWebSocketClientBeast::opened) == 1; }, kDeadline));
        // Shows that the count does see the client's thread; otherwise the equal counts below
        // could hold for a client that started none.
        EXPECT_GT(entries("/proc/self/task"), threadsBefore);
    }
    // Compared at once and without a wait: by the time the destructor returns, the thread has to
    // be joined and the socket closed.
    EXPECT_EQ(entries("/proc/self/task"), threadsBefore);
    EXPECT_EQ(entries("/proc/self/fd"), filesBefore);
}

// The last owner let go inside the client's own callback: its io thread cannot join itself, finishes the
// shut-down, and is joined (here, or at the latest when the process ends) instead of running on unowned.
TEST_F(WebSocketTest, ReleasedByItsOwnCallbackLeavesNoThreadOrSocket) {
    client.reset();
    const size_t threadsBefore = entries("/proc/self/task");
    const size_t filesBefore = entries("/proc/self/fd");
    // The client is owned only through this shared holder, which the callback captures too.
    // Holder, client and callback thus form a ring, which the reset inside the callback breaks.
    auto holder = std::make_shared<std::shared_ptr<VTWebSocketClientBeast>>(
        VTWebSocketClientBeast::create(oneUsableInterface));
    std::atomic<bool> isReleased{false};
    VTWebSocketClientBeast::SessionParam param = sessionFor(service, token, record);
    param.callback = [inner = param.callback, holder, &isReleased](
                         Kind kind, VTWebSocketClientBeast::CallbackData& data) {
        inner(kind, data);
        if (kind == VTWebSocketClientBeast::opened) {
            holder->reset();  // the client ends here, on its own io thread
            isReleased = true;
        }
        return 0;
    };
    ASSERT_EQ((*holder)->startSession(param), 0);
    // The test's own copy of the callback holds the holder as well, so it is dropped here and the
    // test's remaining reference a little further down.
    param.callback = nullptr;
    ASSERT_TRUE(waitUntil([&] { return isReleased.load(); }, kDeadline));
    holder.reset();
    // Has to come before the counts: the flag says only that the client was let go, while its
    // thread may still be finishing.
    VELTRANO::ThreadReaper::joinAll();
    EXPECT_EQ(entries("/proc/self/task"), threadsBefore);
    EXPECT_EQ(entries("/proc/self/fd"), filesBefore);
    // The service notices the end of the connection in its own time, so its side is polled and not
    // compared at once.
    ASSERT_TRUE(waitUntil([&] { return service.connections().empty(); }, kDeadline));
}

struct TrustCase {
    const char* name;
    veltrano_test::RealtimeService::Options options;
};

class WebSocketTrust : public ::testing::TestWithParam<TrustCase> {};

TEST_P(WebSocketTrust, HandshakeFailsWithoutEvent) {
    veltrano_test::InternalLogWatch log{VELTRANO::IVTInternalLog::VERBOSE};
    // No token: the control endpoint's own client would refuse these certificates too, and the
    // handshake never gets that far.
    veltrano_test::RealtimeService service(GetParam().options);
    EventRecord record;
    auto client = VTWebSocketClientBeast::create(oneUsableInterface);
    // Gives 0 although the handshake is going to fail: the connection is made later on the
    // client's own thread, so the result shows only in the log.
    ASSERT_EQ(client->startSession(sessionFor(service, "tok", record)), 0);
    // The count of 1 is spelled out only to reach the deadline parameter. The lambda that joins
    // all log lines runs only when the assertion fails.
    ASSERT_TRUE(log.waitFor({"websocket handshake failed", "step:tls"}, 1, kDeadline)) << [&] {
        std::string all;
        for (const auto& line : log.lines()) {
            all += line + "\n";
        }
        return all;
    }();
    EXPECT_TRUE(record.events().empty());
    // The failed handshake leaves the session in place, so there is still one to end and the
    // result is 0, not -1.
    EXPECT_EQ(client->endSession(), 0);
}

// gtest finds this function through the namespace of the type, so it has to stay next to
// TrustCase. It makes a failure show the case name and not the raw bytes of the struct.
void PrintTo(const TrustCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

INSTANTIATE_TEST_SUITE_P(
    WebSocket, WebSocketTrust,
    ::testing::Values(TrustCase{"CaNotTrusted", {"localhost", {"127.0.0.1"}, false, "300"}},
                      TrustCase{"CertificateForAnotherName", {"other.example", {"192.0.2.7"}, true, "300"}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(WebSocketSession, RefusesWithoutUsableInterfaceUrlOrCallback) {
    veltrano_test::InternalLogWatch log{VELTRANO::IVTInternalLog::VERBOSE};
    // Both interfaces are up, so being up is not enough: the first is refused as loopback, the
    // second because it has only a link-local address.
    auto down = [](std::vector<NetworkInterfaceEntry>& out) {
        NetworkInterfaceEntry loopback;
        loopback.name = "lo";
        loopback.isUp = true;
        loopback.isLoopback = true;
        loopback.family = AF_INET;
        loopback.address = {127, 0, 0, 1};
        NetworkInterfaceEntry linkLocal;
        linkLocal.name = "eth0";
        linkLocal.isUp = true;
        linkLocal.family = AF_INET6;
        linkLocal.address = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        out = {loopback, linkLocal};
        return true;
    };
    VTWebSocketClientBeast::SessionParam param;
    param.url = "wss://127.0.0.1:1/graphql/realtime";
    param.callback = [](Kind, VTWebSocketClientBeast::CallbackData&) { return 0; };
    EXPECT_EQ(VTWebSocketClientBeast::create(down)->startSession(param), -1);
    EXPECT_TRUE(log.waitFor({"start Session Interfaces are down."}));

    auto up = VTWebSocketClientBeast::create(oneUsableInterface);
    EXPECT_EQ(up->sendMessage("x"), -1);
    EXPECT_EQ(up->sendPing(), -1);
    EXPECT_EQ(up->endSession(), -1);
    // Each variant changes one field of a copy of param, so a refusal can be put down to that
    // field.
    auto withoutCallback = param;
    withoutCallback.callback = nullptr;
    EXPECT_EQ(up->startSession(withoutCallback), -1);
    auto plainUrl = param;
    plainUrl.url = "ws://127.0.0.1:1/graphql/realtime";  // TLS is not optional
    EXPECT_EQ(up->startSession(plainUrl), -1);
    auto emptyUrl = param;
    emptyUrl.url = "";
    EXPECT_EQ(up->startSession(emptyUrl), -1);
}

struct InterfaceCase {
    const char* name;
    NetworkInterfaceEntry entry;
    bool isUsable;
};

// Builds one entry for the table below. An IPv4 address takes the first four of the 16 bytes and
// the rest stay zero; family 0 stands for an interface without an address.
NetworkInterfaceEntry entry(bool isUp, bool isLoopback, int family, std::array<uint8_t, 16> address) {
    NetworkInterfaceEntry out;
    out.name = "if";
    out.isUp = isUp;
    out.isLoopback = isLoopback;
    out.family = family;
    out.address = address;
    return out;
}

class InterfaceCheck : public ::testing::TestWithParam<InterfaceCase> {};

// The list holds a single entry, so the answer depends on that entry alone.
TEST_P(InterfaceCheck, Usable) {
    EXPECT_EQ(hasUsableNetworkInterface({GetParam().entry}), GetParam().isUsable);
}

void PrintTo(const InterfaceCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

// The link-local range is fe80::/10, so only the top two bits of the second byte count: 0xbf &
// 0xc0 is 0x80 and still inside, 0xc0 & 0xc0 is 0xc0 and outside. The last two cases do the same
// for loopback: only ::1 is refused, twelve leading zero bytes alone are not enough.
INSTANTIATE_TEST_SUITE_P(
    WebSocket, InterfaceCheck,
    ::testing::Values(
        InterfaceCase{"Ipv4Up", entry(true, false, AF_INET, {10, 0, 0, 2}), true},
        InterfaceCase{"Ipv4Down", entry(false, false, AF_INET, {10, 0, 0, 2}), false},
        InterfaceCase{"LoopbackInterface", entry(true, true, AF_INET, {127, 0, 0, 1}), false},
        InterfaceCase{"NoAddress", entry(true, false, 0, {}), false},
        InterfaceCase{"Packet", entry(true, false, AF_PACKET, {}), false},
        InterfaceCase{
            "Ipv6Global",
            entry(true, false, AF_INET6, {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), true},
        InterfaceCase{"Ipv6LinkLocal",
                      entry(true, false, AF_INET6, {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}),
                      false},
        InterfaceCase{"Ipv6LinkLocalUpperEdge",
                      entry(true, false, AF_INET6, {0xfe, 0xbf, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}),
                      false},
        InterfaceCase{"Ipv6SiteLocalIsNotLinkLocal",
                      entry(true, false, AF_INET6, {0xfe, 0xc0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}),
                      true},
        InterfaceCase{"Ipv6LoopbackOnOtherInterface",
                      entry(true, false, AF_INET6, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), false},
        InterfaceCase{"Ipv6CompatibleAddress",
                      entry(true, false, AF_INET6, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 2}), true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(WebSocketQuery, PercentEncoding) {
    EXPECT_EQ(percentEncodeQueryComponent("aZ09-._~"), "aZ09-._~");
    // "+" is the character that matters most: query decoders commonly read a bare one as a space,
    // which would spoil a Base64 value.
    EXPECT_EQ(percentEncodeQueryComponent("a+b/c=="), "a%2Bb%2Fc%3D%3D");
    EXPECT_EQ(percentEncodeQueryComponent("x y&z?"), "x%20y%26z%3F");
    // Each byte of a UTF-8 character gets its own escape. Where char is signed, 0xC3 is -61, so
    // the encoder has to take bytes as unsigned to arrive at "C3".
    EXPECT_EQ(percentEncodeQueryComponent("\xC3\xA9"), "%C3%A9");
}

}  // namespace
