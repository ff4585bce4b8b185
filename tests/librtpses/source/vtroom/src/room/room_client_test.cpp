// The room client against the local room service over real HTTPS and WebSocket connections: the
// connection and its events, entry and leave, the family commands, keep-alive, peer requests, and two
// clients meeting in one room.

#include "../appsync/CapturedLog.h"
#include "RoomClientFixture.h"

#include <BroadcastProvider.h>
#include <Broadcaster.h>
#include <BroadcasterRoomTokenBus.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace veltrano_test;
using VELTRANO::VTRoom;
using VELTRANO::VTRoomTimings;
using VELTRANO::TestLoopback::waitUntil;

// Long enough for a TLS connection of a sanitised build on a loaded machine: only the cases that withhold
// the acknowledgement wait for it to pass.
constexpr uint32_t kConnectLimitMs = 10000;

VTRoomTimings fastTimings() {
    VTRoomTimings timings;
    timings.connectLimitMs = kConnectLimitMs;
    timings.subscriptionLimitMs = 1500;
    timings.keepAliveIntervalMs = 150;
    timings.reaskFirstMs = 0;  // these cases count every ticket; asking again has its own test
    return timings;
}

class RoomClientTest : public ::testing::Test {
protected:
    RealtimeService service;
};

TEST(RoomClientObject, HandlersInOrderAndIdleBeforePrepare) {
    auto room = VTRoom::create(VELTRANO::VTRoomParts{});
    const std::vector<VELTRANO::SubscriptionHandler> expected = {
        VELTRANO::enterUserHandler,   VELTRANO::connectionTicketHandler, VELTRANO::leaveUserHandler,
        VELTRANO::forceLeavedHandler, VELTRANO::chatMessageHandler,      VELTRANO::clientMessageHandler,
        VELTRANO::recordingHandler,   VELTRANO::updateRoomInfoHandler,   VELTRANO::linkInvitationHandler,
    };
    EXPECT_EQ(room->subscriptionHandlerList(), expected);
    VELTRANO::IVTRoom::ClientState state{};
    EXPECT_EQ(static_cast<int32_t>(room->getState(state)), 0);
    EXPECT_NE(room->getRoomMemberJournal(), nullptr);
    // Without data sources the parameters stay as they are.
    VELTRANO::AppSync::RequestParam param{"u", "t", "h"};
    EXPECT_TRUE(room->needHttpRequestParamUpdate(
        VELTRANO::AppSync::IVTAppSyncRequestParamUpdater::TOKEN_REFRESHED, param));
    EXPECT_EQ(param.url, "u");
    EXPECT_EQ(param.token, "t");
}

TEST_F(RoomClientTest, PrepareConnectsOnceAndCleanUpWithoutRoomSendsNoLeave) {
    RoomClient a(service, "user-a", "client-a", fastTimings());
    ASSERT_TRUE(a.room->prepare());
    EXPECT_EQ(a.state(), 3);
    EXPECT_EQ(a.log.count(RoomEventKind::serviceConnected), 1u);
    EXPECT_FALSE(a.room->prepare());  // already connected: nothing reconnects
    EXPECT_EQ(service.connections().size(), 1u);
    EXPECT_EQ(a.log.count(RoomEventKind::serviceConnected), 1u);

    EXPECT_TRUE(a.room->cleanUp());
    EXPECT_EQ(a.state(), 0);
    EXPECT_TRUE(requestsOf(service, "LeaveRoom").empty());
    EXPECT_EQ(a.log.count(RoomEventKind::serviceDisconnected), 0u);  // own disconnect
    ASSERT_TRUE(waitUntil([&] { return service.connections().empty(); }, kDeadline));
}

TEST_F(RoomClientTest, WithheldStartAckFailsPrepareAtTheLimit) {
    service.control("withholdStartAck", R"({"on":true})");
    RoomClient a(service, "user-a", "client-a", fastTimings());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(a.room->prepare());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kConnectLimitMs));
    EXPECT_EQ(a.state(), 0);
}

// While a prepare waits for its acknowledgement, a second prepare returns at once and a clean-up is
// deferred to the waiting prepare, which then fails and cleans up itself.
TEST_F(RoomClientTest, PrepareWhileConnectingAndCleanUpDuringPrepare) {
    CapturedLog log;
    service.control("withholdStartAck", R"({"on":true})");
    RoomClient a(service, "user-a", "client-a", fastTimings());
    auto first = std::async(std::launch::async, [&] { return a.room->prepare(); });
    ASSERT_TRUE(waitUntil([&] { return a.state() == 1 || a.state() == 3; }, kDeadline));
    EXPECT_TRUE(a.room->prepare());
    EXPECT_TRUE(a.room->cleanUp());
    EXPECT_FALSE(first.get());
    EXPECT_EQ(a.state(), 0);
    a.room->cleanUp();
    const auto lines = log.finish();
    const auto failed = CapturedLog::holding(lines, "startWSConnection failed.");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_NE(failed[0].find("ERR"), std::string::npos);
    const auto prepareFailed = CapturedLog::holding(lines, "prepare failed to connect");
    ASSERT_EQ(prepareFailed.size(), 1u);
    EXPECT_NE(prepareFailed[0].find("needCleanup:1"), std::string::npos);
    // The clean-up without a room: its two summary lines in order, no LeaveRoom.
    size_t leaveLine = lines.size();
    size_t cleanupLine = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find("cleanup leave") != std::string::npos && leaveLine == lines.size()) {
            leaveLine = i;
        } else if (lines[i].find("cleanup ") != std::string::npos && leaveLine != lines.size() &&
                   cleanupLine == lines.size()) {
            cleanupLine = i;
        }
    }
    EXPECT_LT(leaveLine, cleanupLine);
    EXPECT_LT(cleanupLine, lines.size());
    EXPECT_TRUE(requestsOf(service, "LeaveRoom").empty());
}

// A clean-up that lands during prepare ends that prepare at once, not at the limit (here far beyond the
// test's time-out); the next prepare connects and works.
TEST_F(RoomClientTest, CleanUpDuringPrepareThenAWorkingConnection) {
    service.control("withholdStartAck", R"({"on":true})");
    addRoom(service, "R1", "user-x");
    VTRoomTimings timings = fastTimings();
    timings.connectLimitMs = 3600000;
    RoomClient a(service, "user-a", "client-a", timings);
    auto first = std::async(std::launch::async, [&] { return a.room->prepare(); });
    ASSERT_TRUE(waitUntil([&] { return a.state() == 1 || a.state() == 3; }, kDeadline));
    EXPECT_TRUE(a.room->cleanUp());
    EXPECT_FALSE(first.get());
    EXPECT_EQ(a.state(), 0);

    service.control("withholdStartAck", R"({"on":false})");
    ASSERT_TRUE(a.room->prepare());
    EXPECT_EQ(a.state(), 3);
    ASSERT_TRUE(a.enter("R1"));
    EXPECT_EQ(a.log.of(RoomEventKind::roomEntered).back().result, 0);
    ASSERT_TRUE(waitUntil([&] { return service.connections().size() == 1; }, kDeadline));
}

/** The WebSocket client the room client drives, with every ping interval it was given recorded. */
class PingRecordingClient final : public VELTRANO::AppSync::IVTAppSyncWSClient {
public:
    explicit PingRecordingClient(std::shared_ptr<VELTRANO::AppSync::IVTAppSyncWSClient> inner)
        : m_inner(std::move(inner)) {}
    void setClientParam(const VELTRANO::AppSync::ClientParam& param, uint32_t kaTimeoutMs) override {
        m_inner->setClientParam(param, kaTimeoutMs);
    }
    void setPingInterval(uint32_t intervalMs) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_intervals.push_back(intervalMs);
        }
        m_inner->setPingInterval(intervalMs);
    }
    bool connect(const VELTRANO::AppSync::RequestParam& param,
                 const std::shared_ptr<VELTRANO::AppSync::IVTAppSyncWSCallback>& callback) override {
        return m_inner->connect(param, callback);
    }
    bool disconnect() override { return m_inner->disconnect(); }
    bool startSubscription(const SubscribeParam& param, const std::string& id) override {
        return m_inner->startSubscription(param, id);
    }
    bool endSubscription(const std::string& id) override { return m_inner->endSubscription(id); }
    std::vector<uint32_t> intervals() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_intervals;
    }

private:
    std::shared_ptr<VELTRANO::AppSync::IVTAppSyncWSClient> m_inner;
    std::mutex m_mutex;
    std::vector<uint32_t> m_intervals;
};

// Pings every 50000 ms while no room is entered and every 20000 ms while one is: the product's values.
TEST_F(RoomClientTest, PingIntervalFollowsTheRoom) {
    addRoom(service, "R1", "user-x");
    service.addToken("token-client-a", "user-a");
    auto pings = std::make_shared<PingRecordingClient>(VELTRANO::AppSync::IVTAppSyncWSClient::createInstance(
        VELTRANO::AppSync::VTBeastWebSocketPort::create(oneUsableInterface)));
    VELTRANO::VTRoomParts parts;
    parts.wsClient = pings;
    parts.p2pClient = std::make_shared<ScriptedP2PClient>();
    auto room = VTRoom::create(parts);
    room->setURIDataSource(
        std::make_shared<VELTRANO::VTFixedUriDataSource>("127.0.0.1:" + std::to_string(service.port())));
    room->setAccountDataSource(std::make_shared<TestAccount>("user-a", "client-a", "token-client-a"));
    ASSERT_TRUE(room->prepare());
    ASSERT_FALSE(pings->intervals().empty());
    EXPECT_EQ(pings->intervals().back(), 50000u);

    VELTRANO::VTRoomDelegate::roomEnterParam enter;
    enter.roomId = "R1";
    ASSERT_TRUE(room->enterRoom(enter));
    EXPECT_EQ(pings->intervals().back(), 20000u);

    ASSERT_TRUE(room->leaveRooom("R1", false));
    const std::vector<uint32_t> seen = pings->intervals();
    EXPECT_EQ(seen.back(), 50000u);
    // Nothing but the two product values was ever set.
    for (uint32_t interval : seen) {
        EXPECT_TRUE(interval == 50000u || interval == 20000u) << interval;
    }
    room->cleanUp();
}

// A connection that breaks without a close frame is a socket error: room event 15.
TEST_F(RoomClientTest, BrokenSocketIsAServiceError) {
    RoomClient a(service, "user-a", "client-a", fastTimings());
    ASSERT_TRUE(a.room->prepare());
    EXPECT_EQ(a.log.count(RoomEventKind::serviceError), 0u);
    service.control("closeSocket", R"({"terminate":true})");
    ASSERT_TRUE(a.log.waitFor(RoomEventKind::serviceError));
    const auto errors = a.log.of(RoomEventKind::serviceError);
    EXPECT_EQ(errors[0].result, 0);
}

// An account whose token the refresh replaces.
class RefreshingAccount final : public VELTRANO::AccountDataSource {
public:
    std::string getUserId() const override { return "user-a"; }
    std::string getClientId() const override { return "client-a"; }
    std::string getAccessToken() const override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_token;
    }
    void setToken(const std::string& token) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_token = token;
    }

private:
    mutable std::mutex m_mutex;
    std::string m_token = "stale-token";
};

// The service refuses the first connection for authorisation; the refreshed token connects again and
// prepare ends with a working connection, with no loss reported for the refused one.
TEST_F(RoomClientTest, RefusedTokenIsRefreshedAndPrepareConnects) {
    // The connection with the refreshed token is not replaced by a further attempt while it is slow.
    VTRoomTimings timings = fastTimings();
    timings.connectLimitMs = 3 * kConnectLimitMs;
    timings.reconnectStepMs = timings.connectLimitMs;
    RoomClient a(service, "user-a", "client-a", timings);
    auto account = std::make_shared<RefreshingAccount>();
    a.room->setAccountDataSource(account);
    VELTRANO::BroadcasterRoomTokenBus::attachMainBroadcaster();
    auto bus = VELTRANO::BroadcastProvider::broadcaster(VELTRANO::BroadcastProvider::kMain);
    auto owner = std::make_shared<int>(0);
    std::atomic<int> refreshes{0};
    bus->subscribe(owner, VELTRANO::Notification::Key::sessionRefreshRequest,
                   [&](const VELTRANO::Notification&) {
                       ++refreshes;
                       account->setToken("token-client-a");
                       bus->post(VELTRANO::Notification::Key::loginResult);
                   });
    EXPECT_TRUE(a.room->prepare());
    EXPECT_EQ(a.state(), 3);
    EXPECT_EQ(refreshes.load(), 1);
    EXPECT_EQ(a.log.count(RoomEventKind::serviceDisconnected), 0u);
    EXPECT_EQ(a.log.count(RoomEventKind::serviceConnected), 1u);

    // In state 3 an authorisation error refreshes and leaves the state alone.
    service.control("sendError", R"({"type":"error","errorCode":401,"message":"expired"})");
    EXPECT_TRUE(waitUntil([&] { return refreshes.load() == 2; }, kDeadline));
    EXPECT_EQ(a.state(), 3);
    bus->unsubscribe(owner);
}

TEST_F(RoomClientTest, ConnectionEventsReachTheReceivers) {
    RoomClient a(service, "user-a", "client-a", fastTimings());
    ASSERT_TRUE(a.room->prepare());

    // A close the client did not ask for is reported as a loss.
    service.control("closeSocket", R"({"code":1000})");
    ASSERT_TRUE(a.log.waitFor(RoomEventKind::serviceDisconnected));
    ASSERT_TRUE(waitUntil([&] { return a.state() == 0; }, kDeadline));

    // A server error ends the connection, which is then reported as a loss too.
    ASSERT_TRUE(a.room->prepare());
    EXPECT_EQ(a.log.count(RoomEventKind::serviceDisconnected), 1u);  // the close was reported once
    service.control("sendError", R"({"type":"connection_error","errorCode":500,"message":"boom"})");
    ASSERT_TRUE(a.log.waitFor(RoomEventKind::serviceDisconnected, 2));
    ASSERT_TRUE(waitUntil([&] { return a.state() == 0; }, kDeadline));

    // A subscription start error is a service error.
    ASSERT_TRUE(a.room->prepare());
    service.control("sendError", R"({"type":"error","errorCode":400,"message":"bad","id":"x"})");
    ASSERT_TRUE(a.log.waitFor(RoomEventKind::serviceError));
    EXPECT_EQ(a.state(), 3);
}

TEST_F(RoomClientTest, EntryReportsRoomThenMembersAndLeaveUndoesIt) {
    addRoom(
        service, "R1", "user-x",
        R"(,"members":[{"clientId":"client-x","userId":"user-x"},{"clientId":"client-y","userId":"user-y"}])");
    RoomClient a(service, "user-a", "client-a", fastTimings());
    ASSERT_TRUE(a.enter("R1"));
    const auto events = a.log.events();
    std::vector<int32_t> kinds;
    for (const auto& event : events) {
        kinds.push_back(static_cast<int32_t>(event.kind));
    }
    EXPECT_EQ(kinds, (std::vector<int32_t>{13, 2, 3, 3}));
    EXPECT_EQ(events[1].result, 0);
    EXPECT_EQ(events[1].room.roomId, "R1");
    EXPECT_EQ(events[2].memberInfo.clientId, "client-x");
    EXPECT_EQ(events[3].memberInfo.clientId, "client-y");
    VELTRANO::VTMemberStateMap members;
    a.room->getRoomMemberJournal()->getMemberStateList("R1", members);
    EXPECT_EQ(members.size(), 2u);

    EXPECT_TRUE(a.room->leaveRooom("R1", false));
    const auto left = a.log.of(RoomEventKind::leftRoom);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].result, 0);
    EXPECT_EQ(left[0].leave.roomId, "R1");
    EXPECT_EQ(left[0].leave.code, 1003);
    EXPECT_EQ(left[0].leave.message, "Leave room api is called.");
    members.clear();
    a.room->getRoomMemberJournal()->getMemberStateList("R1", members);
    EXPECT_TRUE(members.empty());
    // The slot is free: leaving again is refused without a request.
    EXPECT_FALSE(a.room->leaveRooom("R1", false));
    EXPECT_EQ(requestsOf(service, "LeaveRoom").size(), 1u);
}

struct EnterFailure {
    const char* message;
    int32_t expected;
};

TEST_F(RoomClientTest, RefusedEntryMapsTheServiceCode) {
    const std::vector<EnterFailure> cases = {
        {"passwordsDoNotMatch", -2998}, {"blockedByUser", -2997},  {"roomIsFull", -2992},
        {"notExistRoom", -2994},        {"alreadyEntered", -2996}, {"roomIsOffline", -3000},
        {"somethingElse", -3000},
    };
    addRoom(service, "R1", "user-x");
    RoomClient a(service, "user-a", "client-a", fastTimings());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        service.control("queueAnswer",
                        std::string(R"({"operation":"EnterRoom","body":{"data":null,"errors":[)") +
                            R"({"errorType":"ConflictError","message":")" + c.message + R"("}]}})");
        EXPECT_FALSE(a.enter("R1"));
        const auto entered = a.log.of(RoomEventKind::roomEntered);
        ASSERT_FALSE(entered.empty());
        EXPECT_EQ(entered.back().result, c.expected);
        EXPECT_EQ(entered.back().room.roomId, "R1");
    }
    // Each failed entry stopped its room subscription again.
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto& connection : service.connections()) {
                for (const auto& sub : connection.get("subscriptions").get<picojson::array>()) {
                    if (sub.get("field").get<std::string>() == "receiveRoomNotification") {
                        return false;
                    }
                }
            }
            return true;
        },
        kDeadline));
}

TEST_F(RoomClientTest, EntryWithoutStartAckFails) {
    addRoom(service, "R1", "user-x");
    RoomClient a(service, "user-a", "client-a", fastTimings());
    ASSERT_TRUE(a.room->prepare());
    service.control("withholdStartAck", R"({"on":true})");
    VELTRANO::VTRoomDelegate::roomEnterParam link;
    link.roomId = "R1";
    link.isRoomConnection = true;  // keeps the connection that is up
    EXPECT_FALSE(a.room->enterRoom(link));
    const auto entered = a.log.of(RoomEventKind::roomEntered);
    ASSERT_EQ(entered.size(), 1u);
    EXPECT_EQ(entered[0].result, -3000);
    EXPECT_TRUE(requestsOf(service, "EnterRoom").empty());
}

TEST_F(RoomClientTest, LeaveEdgeCases) {
    RoomClient a(service, "user-a", "client-a", fastTimings());
    EXPECT_TRUE(a.room->leaveRooom("", true));
    EXPECT_FALSE(a.room->leaveRooom("R9", false));
    EXPECT_TRUE(requestsOf(service, "LeaveRoom").empty());
    EXPECT_TRUE(a.log.events().empty());

    // Forced with no main room: sent, refused (not a member), reported all the same.
    EXPECT_FALSE(a.room->leaveRooom("R9", true));
    EXPECT_EQ(requestsOf(service, "LeaveRoom").size(), 1u);
    const auto left = a.log.of(RoomEventKind::leftRoom);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].result, -3000);
    EXPECT_EQ(left[0].leave.code, 1003);

    // With a main room entered, a leave of another room is refused unsent.
    addRoom(service, "R1", "user-x");
    ASSERT_TRUE(a.enter("R1"));
    EXPECT_FALSE(a.room->leaveRooom("R9", true));
    EXPECT_EQ(requestsOf(service, "LeaveRoom").size(), 1u);
}

TEST_F(RoomClientTest, FamilyCommands) {
    service.control("addToken", R"({"token":"token-full","userId":"user-full","roomCapacity":0})");
    RoomClient a(service, "user-a", "client-a", fastTimings());

    VELTRANO::VTRoomDelegate::roomCreateParam create;
    create.name = "mine";
    ASSERT_TRUE(a.room->createRoom(create));
    const auto created = a.log.of(RoomEventKind::roomCreated);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].result, 0);
    const std::string roomId = created[0].room.roomId;
    ASSERT_FALSE(roomId.empty());
    const auto createRequests = requestsOf(service, "CreateRoom");
    ASSERT_EQ(createRequests.size(), 1u);
    EXPECT_EQ(createRequests[0].get("variables").get("input").get("maxMemberCount").get<int64_t>(), 6);
    EXPECT_EQ(createRequests[0].get("variables").get("input").get("onlineDurationSecs").get<int64_t>(),
              21600);

    // A link room needs exactly one destination: nothing sent or reported.
    create.isLinkRoom = true;
    create.destinationRoomIds = {"X", "Y"};
    EXPECT_FALSE(a.room->createRoom(create));
    create.destinationRoomIds = {"X"};
    EXPECT_FALSE(a.room->createRoom(create));  // no room entered
    EXPECT_TRUE(requestsOf(service, "CreateLinkRoom").empty());
    EXPECT_EQ(a.log.count(RoomEventKind::roomCreated), 1u);

    EXPECT_TRUE(a.room->setRoomState({roomId, 2}));
    EXPECT_EQ(service.control("room", R"({"roomId":")" + roomId + "\"}")
                  .get("room")
                  .get("roomStatus")
                  .get<std::string>(),
              "offline");
    EXPECT_TRUE(a.room->setRoomState({roomId, 1}));
    EXPECT_EQ(service.control("room", R"({"roomId":")" + roomId + "\"}")
                  .get("room")
                  .get("roomStatus")
                  .get<std::string>(),
              "online");
    EXPECT_EQ(a.log.count(RoomEventKind::roomStateSet), 2u);

    EXPECT_FALSE(a.room->destroyRoom({"no-such-room"}));
    EXPECT_TRUE(a.room->destroyRoom({roomId}));
    const auto destroyed = a.log.of(RoomEventKind::roomDestroyed);
    ASSERT_EQ(destroyed.size(), 2u);
    EXPECT_EQ(destroyed[0].result, -3000);
    EXPECT_EQ(destroyed[0].destroyedRoomId, "no-such-room");
    EXPECT_EQ(destroyed[1].result, 0);
    EXPECT_EQ(destroyed[1].destroyedRoomId, roomId);

    // The own-room limit has its own result.
    RoomClient full(service, "user-full", "client-full", fastTimings());
    full.room->setAccountDataSource(std::make_shared<TestAccount>("user-full", "client-full", "token-full"));
    create = {};
    EXPECT_FALSE(full.room->createRoom(create));
    const auto refused = full.log.of(RoomEventKind::roomCreated);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].result, -2993);
}

TEST_F(RoomClientTest, KeepAliveFailuresEndTheMembershipOnce) {
    addRoom(service, "R1", "user-x");
    RoomClient a(service, "user-a", "client-a", fastTimings());
    for (int i = 0; i < 10; ++i) {
        service.control(
            "queueAnswer",
            R"({"operation":"UpdateKeepAlive","body":{"data":null,"errors":[{"errorType":"E","message":"x"}]}})");
    }
    ASSERT_TRUE(a.enter("R1"));
    ASSERT_TRUE(a.log.waitFor(RoomEventKind::leftRoom));
    const auto lost = a.log.of(RoomEventKind::leftRoom);
    EXPECT_EQ(lost[0].leave.code, 1001);
    EXPECT_EQ(lost[0].leave.message, "Server returned error for keepalive.");
    EXPECT_EQ(lost[0].leave.roomId, "R1");

    // The leave that follows joins the ended thread and still reports its own event.
    EXPECT_TRUE(a.room->leaveRooom("R1", false));
    const auto left = a.log.of(RoomEventKind::leftRoom);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[1].leave.code, 1003);
    EXPECT_EQ(requestsOf(service, "UpdateKeepAlive").size(), 10u);
}

TEST_F(RoomClientTest, KeepAliveNineFailuresThenSuccessReportsNothing) {
    addRoom(service, "R1", "user-x");
    RoomClient a(service, "user-a", "client-a", fastTimings());
    for (int i = 0; i < 9; ++i) {
        service.control(
            "queueAnswer",
            R"({"operation":"UpdateKeepAlive","body":{"data":null,"errors":[{"errorType":"E","message":"x"}]}})");
    }
    ASSERT_TRUE(a.enter("R1"));
    ASSERT_TRUE(waitUntil([&] { return requestsOf(service, "UpdateKeepAlive").size() >= 12; }, kDeadline));
    EXPECT_EQ(a.log.count(RoomEventKind::leftRoom), 0u);
}

TEST_F(RoomClientTest, FirstKeepAliveAtTheRealInterval) {
    addRoom(service, "R1", "user-x");
    RoomClient a(service, "user-a", "client-a");  // the product's timings
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(a.enter("R1"));
    ASSERT_TRUE(
        waitUntil([&] { return !requestsOf(service, "UpdateKeepAlive").empty(); }, std::chrono::seconds(30)));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(10001));
}

// Two clients meet in one room: entry and leave, tickets, chat, user messages, recording and eject.

// The keep-alive thread sleeps until its next request is due; a leave wakes it instead of waiting that out.
TEST_F(RoomClientTest, LeaveDoesNotWaitForTheNextKeepAlive) {
    addRoom(service, "R1", "user-x");
    VTRoomTimings timings = fastTimings();
    timings.keepAliveIntervalMs = 120000;
    RoomClient a(service, "user-a", "client-a", timings);
    ASSERT_TRUE(a.enter("R1"));
    // Time for the thread to begin its wait (it is started at the end of the entry); were it not there
    // yet, the leave would find nothing to wake and the case would prove nothing, but not fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(a.room->leaveRooom("R1", false));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_TRUE(requestsOf(service, "UpdateKeepAlive").empty());
}

// The connection and subscription waits end when the service's acknowledgements arrive, not at their
// limits: with both limits at two minutes, an entry that missed a wake-up would take them whole.
TEST_F(RoomClientTest, EntryEndsWithTheAcknowledgementsNotAtTheirLimits) {
    addRoom(service, "R1", "user-x");
    VTRoomTimings timings = fastTimings();
    timings.connectLimitMs = 120000;
    timings.subscriptionLimitMs = 120000;
    RoomClient a(service, "user-a", "client-a", timings);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(a.enter("R1"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

TEST_F(RoomClientTest, TwoClientsInOneRoom) {
    addRoom(service, "R2", "user-a");
    RoomClient a(service, "user-a", "client-a", fastTimings());
    RoomClient b(service, "user-b", "client-b", fastTimings());
    ASSERT_TRUE(a.enter("R2"));
    ASSERT_TRUE(b.enter("R2"));

    ASSERT_TRUE(a.log.waitFor(RoomEventKind::memberEntered));
    EXPECT_EQ(a.log.of(RoomEventKind::memberEntered)[0].memberInfo.clientId, "client-b");
    ASSERT_EQ(b.log.count(RoomEventKind::memberEntered), 1u);
    EXPECT_EQ(b.log.of(RoomEventKind::memberEntered)[0].memberInfo.clientId, "client-a");

    // One ticket, the same id on both sides; each side marks the partner as being set up.
    ASSERT_TRUE(
        waitUntil([&] { return a.p2p->requests().size() == 1 && b.p2p->requests().size() == 1; }, kDeadline));
    const auto ticketA = a.p2p->requests()[0];
    const auto ticketB = b.p2p->requests()[0];
    EXPECT_EQ(ticketA.pairingTicket, ticketB.pairingTicket);
    EXPECT_EQ(ticketA.remoteClientId, "client-b");
    EXPECT_EQ(ticketB.remoteClientId, "client-a");
    EXPECT_EQ(ticketA.connectionRequestType, "sound");
    VELTRANO::VTMemberStateMap members;
    b.room->getRoomMemberJournal()->getMemberStateList("R2", members);
    ASSERT_EQ(members.count("client-a"), 1u);
    EXPECT_EQ(members["client-a"].connectionState, VELTRANO::CONNECTION_STATE::settingUp);

    ASSERT_TRUE(a.room->sendChatMessage({"R2", "", "hello"}));
    ASSERT_TRUE(b.log.waitFor(RoomEventKind::chatReceived));
    EXPECT_EQ(b.log.of(RoomEventKind::chatReceived)[0].chatMessage.message, "hello");

    ASSERT_TRUE(a.room->sendUserMessage({"R2", "client-b", "signaling", "offer"}));
    ASSERT_TRUE(b.log.waitFor(RoomEventKind::userMessageReceived));
    const auto message = b.log.of(RoomEventKind::userMessageReceived)[0].userMessage;
    EXPECT_EQ(message.clientId, "client-a");
    EXPECT_EQ(message.label, "signaling");
    EXPECT_EQ(message.message, "offer");
    EXPECT_EQ(a.log.count(RoomEventKind::userMessageReceived), 0u);

    ASSERT_TRUE(a.room->setRecState({"R2", VELTRANO::REC_STATE::recording, ""}));
    ASSERT_TRUE(b.log.waitFor(RoomEventKind::recStateChanged));
    EXPECT_EQ(b.log.of(RoomEventKind::recStateChanged)[0].recState.clientId, "client-a");

    ASSERT_TRUE(a.room->ejectMember({"R2", "client-b"}));
    ASSERT_TRUE(b.log.waitFor(RoomEventKind::leftRoom));
    EXPECT_EQ(b.log.of(RoomEventKind::leftRoom)[0].leave.code, 1000);
    ASSERT_TRUE(a.log.waitFor(RoomEventKind::memberLeft));
    EXPECT_EQ(a.log.of(RoomEventKind::memberLeft)[0].memberInfo.clientId, "client-b");
    members.clear();
    a.room->getRoomMemberJournal()->getMemberStateList("R2", members);
    EXPECT_EQ(members.count("client-b"), 0u);
}

TEST_F(RoomClientTest, PeerRequestsAndResults) {
    addRoom(service, "R2", "user-a");
    RoomClient a(service, "user-a", "client-a", fastTimings());
    RoomClient b(service, "user-b", "client-b", fastTimings());
    ASSERT_TRUE(a.enter("R2"));
    ASSERT_TRUE(b.enter("R2"));
    ASSERT_TRUE(
        waitUntil([&] { return a.p2p->requests().size() == 1 && b.p2p->requests().size() == 1; }, kDeadline));
    const auto first = a.p2p->requests()[0];
    // The service hands a client one open ticket at a time: B reports its pending one to free its end.
    auto finishB = [&] {
        VELTRANO::P2PResult done;
        done.requestId = b.p2p->lastId();
        done.remoteClientId = "client-a";
        done.ticketId = b.p2p->requests().back().pairingTicket;
        done.roomId = "R2";
        b.room->onP2PResultCallback(nullptr, done);
    };

    // A second ticket while one is pending: refused, reported and cancelled; the first stays.
    const std::string second =
        R"({"clientId":"client-a","target":"client","type":"connectionRequest","payload":)"
        R"({"roomId":"R2","connectionTicketId":"T-second","connectionServerType":"nsgm",)"
        R"("connectionParam":"","connectionServerURL":"nsgm://127.0.0.1:7300",)"
        R"("connectionRequestType":"sound","clientIds":["client-b","client-a"]}})";
    service.control("publish", second);
    ASSERT_TRUE(a.log.waitFor(RoomEventKind::peerConnectionResult));
    const auto refused = a.log.of(RoomEventKind::peerConnectionResult)[0];
    EXPECT_EQ(refused.result, -1);
    EXPECT_EQ(refused.connectionInfo.ticketId, "T-second");
    ASSERT_TRUE(waitUntil(
        [&] { return requestsOf(service, "CancelConnectionComplete", "T-second").size() == 1; }, kDeadline));
    EXPECT_EQ(a.p2p->requests().size(), 1u);

    // Success with two pairs: one event with both pairs in order, then the completion.
    VELTRANO::P2PResult ok;
    ok.requestId = 100;
    ok.resultCode = 0;
    ok.remoteClientId = "client-b";
    ok.ticketId = first.pairingTicket;
    ok.roomId = "R2";
    ok.endpointPairs.resize(2);
    ok.endpointPairs[0].src.port = 15004;
    ok.endpointPairs[1].src.port = 15005;
    a.room->onP2PResultCallback(nullptr, ok);
    auto results = a.log.of(RoomEventKind::peerConnectionResult);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].result, 0);
    ASSERT_EQ(results[1].connectionInfo.endpoints.size(), 2u);
    EXPECT_EQ(results[1].connectionInfo.endpoints[0].src.port, 15004);
    EXPECT_EQ(results[1].connectionInfo.endpoints[1].src.port, 15005);
    EXPECT_EQ(results[1].connectionInfo.requestType, "sound");
    EXPECT_EQ(requestsOf(service, "CreateConnectionComplete", first.pairingTicket).size(), 1u);

    // The same result again is stale: nothing.
    a.room->onP2PResultCallback(nullptr, ok);
    EXPECT_EQ(a.log.count(RoomEventKind::peerConnectionResult), 2u);

    // Failures 1 to 3 on fresh tickets: -1 without endpoints, then the cancel.
    for (int32_t code : {1, 2, 3}) {
        SCOPED_TRACE(code);
        const size_t before = a.p2p->requests().size();
        ASSERT_TRUE(a.room->requestConnection("client-b", "", "sound"));
        finishB();
        ASSERT_TRUE(waitUntil([&] { return a.p2p->requests().size() == before + 1; }, kDeadline));
        const auto ticket = a.p2p->requests().back();
        VELTRANO::P2PResult failed = ok;
        failed.requestId = a.p2p->lastId();
        failed.resultCode = code;
        failed.ticketId = ticket.pairingTicket;
        // A stale ticket id for the pending request changes nothing.
        VELTRANO::P2PResult staleTicket = failed;
        staleTicket.ticketId = "T-old";
        a.room->onP2PResultCallback(nullptr, staleTicket);
        const size_t events = a.log.count(RoomEventKind::peerConnectionResult);
        // The request may not have returned its id yet: the result then waits for it.
        a.room->onP2PResultCallback(nullptr, failed);
        ASSERT_TRUE(a.log.waitFor(RoomEventKind::peerConnectionResult, events + 1));
        ASSERT_TRUE(waitUntil(
            [&] {
                return fromClient(requestsOf(service, "CancelConnectionComplete", ticket.pairingTicket),
                                  "client-a")
                           .size() == 1;
            },
            kDeadline));
        results = a.log.of(RoomEventKind::peerConnectionResult);
        ASSERT_EQ(results.size(), events + 1);
        EXPECT_EQ(results.back().result, -1);
        EXPECT_TRUE(results.back().connectionInfo.endpoints.empty());
    }

    // A pending ticket is cancelled at the service when the room is left.
    ASSERT_TRUE(a.room->requestConnection("client-b", "R2", "sound"));
    finishB();
    ASSERT_TRUE(waitUntil([&] { return a.p2p->requests().size() == 5; }, kDeadline));
    const auto pending = a.p2p->requests().back();
    EXPECT_TRUE(a.room->leaveRooom("R2", false));
    // Only A's own: B cancels its end too when its request for the ticket is still pending then.
    EXPECT_EQ(
        fromClient(requestsOf(service, "CancelConnectionComplete", pending.pairingTicket), "client-a").size(),
        1u);
    ASSERT_TRUE(waitUntil([&] { return !a.p2p->cancels().empty(); }, kDeadline));
    EXPECT_EQ(a.p2p->cancels().back(), a.p2p->lastId());
    EXPECT_FALSE(a.room->requestConnection("client-b", "", "sound"));  // no room: nothing sent
}

TEST_F(RoomClientTest, AResultBeforeItsRequestReturnedIsKept) {
    addRoom(service, "R2", "user-a");
    RoomClient a(service, "user-a", "client-a", fastTimings());
    RoomClient b(service, "user-b", "client-b", fastTimings());
    a.p2p->answerBeforeReturning(0);
    ASSERT_TRUE(a.enter("R2"));
    ASSERT_TRUE(b.enter("R2"));
    ASSERT_TRUE(a.log.waitFor(RoomEventKind::peerConnectionResult));
    const auto ticket = a.p2p->requests().at(0).pairingTicket;
    const auto result = a.log.of(RoomEventKind::peerConnectionResult).at(0);
    EXPECT_EQ(result.result, 0);
    EXPECT_EQ(result.connectionInfo.ticketId, ticket);
    EXPECT_EQ(result.connectionInfo.remoteClientId, "client-b");
    ASSERT_TRUE(waitUntil([&] { return requestsOf(service, "CreateConnectionComplete", ticket).size() == 1; },
                          kDeadline));
}

TEST_F(RoomClientTest, LeavingWhileARequestIsMadeCancelsIt) {
    addRoom(service, "R2", "user-a");
    RoomClient a(service, "user-a", "client-a", fastTimings());
    RoomClient b(service, "user-b", "client-b", fastTimings());
    a.p2p->hold(true);
    ASSERT_TRUE(a.enter("R2"));
    ASSERT_TRUE(b.enter("R2"));
    ASSERT_TRUE(a.p2p->waitForHeldRequest());
    const auto ticket = a.p2p->requests().at(0).pairingTicket;
    EXPECT_TRUE(a.room->leaveRooom("R2", false));
    EXPECT_EQ(fromClient(requestsOf(service, "CancelConnectionComplete", ticket), "client-a").size(), 1u);
    a.p2p->hold(false);
    ASSERT_TRUE(waitUntil([&] { return !a.p2p->cancels().empty(); }, kDeadline));
    EXPECT_EQ(a.p2p->cancels(), std::vector<int32_t>{a.p2p->lastId()});
    // B, told of the cancel while its own request for the ticket is pending, cancels its end too.
    ASSERT_TRUE(waitUntil(
        [&] {
            return fromClient(requestsOf(service, "CancelConnectionComplete", ticket), "client-b").size() ==
                   1;
        },
        kDeadline));
    EXPECT_EQ(b.p2p->cancels(), std::vector<int32_t>{b.p2p->lastId()});
    EXPECT_EQ(requestsOf(service, "CancelConnectionComplete", ticket).size(), 2u);
}

TEST_F(RoomClientTest, UnknownSubscriptionAndForeignCancelAreDropped) {
    addRoom(service, "R2", "user-a");
    RoomClient a(service, "user-a", "client-a", fastTimings());
    RoomClient b(service, "user-b", "client-b", fastTimings());
    ASSERT_TRUE(a.enter("R2"));
    ASSERT_TRUE(b.enter("R2"));
    ASSERT_TRUE(waitUntil([&] { return a.p2p->requests().size() == 1; }, kDeadline));
    const size_t before = a.log.events().size();
    CapturedLog log;
    // A data frame on a subscription the client never started.
    service.control(
        "rawFrame",
        R"({"clientId":"client-a","text":"{\"type\":\"data\",\"id\":\"nobody\",\"payload\":{\"data\":{\"receiveClientNotification\":)"
        R"({\"clientId\":\"client-a\",\"type\":\"forceLeaveRoom\",\"payload\":{\"roomId\":\"R2\"}}}}}"})");
    // Another member leaving cancels its own pending request, not the one with client-b.
    service.control(
        "publish",
        R"({"clientId":"client-a","target":"room","roomId":"R2","type":"leaveUser","payload":)"
        R"({"__typename":"LeaveUserPayload","userId":"user-z","clientId":"client-z","nickname":""}})");
    // A chat as a marker that both were handled before it.
    ASSERT_TRUE(b.room->sendChatMessage({"R2", "", "marker"}));
    ASSERT_TRUE(a.log.waitFor(RoomEventKind::chatReceived));
    const auto events = a.log.events();
    ASSERT_EQ(events.size(), before + 2);
    EXPECT_EQ(events[before].kind, RoomEventKind::memberLeft);
    EXPECT_TRUE(a.p2p->cancels().empty());
    EXPECT_TRUE(requestsOf(service, "CancelConnectionComplete").empty());
    EXPECT_EQ(a.state(), 3);
    const auto lines = log.finish();
    EXPECT_EQ(CapturedLog::holding(lines, "handle Subscription failed(invalid state) id:nobody").size(), 1u);
}

}  // namespace
