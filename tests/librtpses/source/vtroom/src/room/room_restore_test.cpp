// Restoring a lost service connection against the local room service: the reconnection, the events that
// report what was missed, the rooms that cannot be read, and the room reads.

#include "../appsync/CapturedLog.h"
#include "RoomClientFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <future>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace veltrano_test;
using VELTRANO::REC_STATE;
using VELTRANO::VTRoomTimings;
using VELTRANO::TestLoopback::waitUntil;

// Long enough for a TLS connection of a sanitised build on a loaded machine: only the cases that withhold
// the acknowledgement wait for it to pass.
constexpr uint32_t kConnectLimitMs = 10000;

VTRoomTimings fastTimings() {
    VTRoomTimings timings;
    timings.connectLimitMs = kConnectLimitMs;
    timings.subscriptionLimitMs = 1500;
    return timings;
}

/** Kind and member (or recording client, or left room) of one event, for comparing sequences. */
using Seen = std::pair<int32_t, std::string>;

Seen seen(const RoomEventObject& event) {
    std::string who = event.memberInfo.clientId;
    if (event.kind == RoomEventKind::recStateChanged) {
        who = event.recState.clientId + "=" + std::to_string(static_cast<int32_t>(event.recState.state));
    } else if (event.kind == RoomEventKind::leftRoom) {
        who = event.leave.roomId;
    }
    return {static_cast<int32_t>(event.kind), who};
}

class RoomRestoreTest : public ::testing::Test {
protected:
    /** Ends the client's connection from the service's side and waits until it knows. */
    void loseConnection(RoomClient& client) {
        const size_t losses = client.log.count(RoomEventKind::serviceDisconnected);
        service.control("closeSocket", R"({"clientId":")" + client.id + R"("})");
        ASSERT_TRUE(client.log.waitFor(RoomEventKind::serviceDisconnected, losses + 1));
        ASSERT_TRUE(waitUntil([&] { return client.state() == 0; }, kDeadline));
    }

    /** The events from `from` on, without what the event thread interleaves: the connection events and
     *  the outcomes of tickets arriving on the restored subscription. */
    static std::vector<RoomEventObject> since(RoomClient& client, size_t from) {
        std::vector<RoomEventObject> out;
        const auto events = client.log.events();
        for (size_t i = from; i < events.size(); ++i) {
            if (events[i].kind != RoomEventKind::serviceConnected &&
                events[i].kind != RoomEventKind::peerConnectionResult) {
                out.push_back(events[i]);
            }
        }
        return out;
    }

    static std::vector<Seen> seenSince(RoomClient& client, size_t from) {
        std::vector<Seen> out;
        for (const auto& event : since(client, from)) {
            out.push_back(seen(event));
        }
        return out;
    }

    /** The subscriptions of the service's connections for `clientId`: field and room id. */
    std::vector<std::string> subscriptionsOf(const std::string& clientId) {
        std::vector<std::string> out;
        for (const auto& conn : service.connections()) {
            for (const auto& sub : conn.get("subscriptions").get<picojson::array>()) {
                if (sub.get("clientId").get<std::string>() != clientId) {
                    continue;
                }
                const auto& room = sub.get("roomId");
                out.push_back(sub.get("field").get<std::string>() +
                              (room.is<std::string>() ? ":" + room.get<std::string>() : std::string()));
            }
        }
        return out;
    }

    void setMember(const std::string& roomId, const std::string& clientId, const std::string& fields) {
        service.control("setMember",
                        R"({"roomId":")" + roomId + R"(","clientId":")" + clientId + "\"," + fields + "}");
    }

    RealtimeService service;
};

// While connected, restore ends the connection as its own (no loss reported) and opens a new one; with
// no room entered only the client subscription returns and no room is read.
TEST_F(RoomRestoreTest, WhileConnectedWithoutRoomReconnectsSilently) {
    RoomClient a(service, "user-a", "client-a", fastTimings());
    ASSERT_TRUE(a.room->prepare());
    ASSERT_TRUE(waitUntil([&] { return subscriptionsOf("client-a").size() == 1; }, kDeadline));
    const size_t before = a.log.events().size();
    const int64_t firstConnection = service.connections().at(0).get("connection").get<int64_t>();

    ASSERT_TRUE(a.room->restoreConnection());
    EXPECT_EQ(a.state(), 3);
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto conns = service.connections();
            return conns.size() == 1 && conns[0].get("connection").get<int64_t>() != firstConnection;
        },
        kDeadline));
    ASSERT_TRUE(waitUntil([&] { return subscriptionsOf("client-a").size() == 1; }, kDeadline));
    EXPECT_EQ(subscriptionsOf("client-a"), std::vector<std::string>{"receiveClientNotification"});
    EXPECT_TRUE(since(a, before).empty());
    EXPECT_EQ(a.log.count(RoomEventKind::serviceDisconnected), 0u);
    EXPECT_EQ(a.log.count(RoomEventKind::serviceConnected), 2u);
    EXPECT_TRUE(requestsOf(service, "GetRoom").empty());

    // Without a member journal there is nothing to compare with: no restore.
    a.room->setMemberJournal({});
    EXPECT_FALSE(a.room->restoreConnection());
    EXPECT_EQ(a.state(), 3);
}

// Everything that changed during an outage, in the order restore reports it: entered, then left, then
// recording states (an entered member with its state), then the member whose entry type changed as
// leaving and entering again, with a new connection ticket asked for it.
TEST_F(RoomRestoreTest, OutageDifferencesBecomeEvents) {
    CapturedLog captured;
    addRoom(service, "R1", "user-x",
            R"(,"members":[{"clientId":"client-t","userId":"user-t","roomEnterType":"temporary"},)"
            R"({"clientId":"client-r","userId":"user-r"},)"
            R"({"clientId":"client-g","userId":"user-g","nickname":"nick-g"}])");
    service.control("config", R"({"ticketTimeoutMs":500})");
    RoomClient a(service, "user-a", "client-a", fastTimings());
    RoomClient b(service, "user-b", "client-b", fastTimings());
    ASSERT_TRUE(a.enter("R1"));
    loseConnection(a);

    service.control("removeMember", R"({"roomId":"R1","clientId":"client-g"})");
    setMember("R1", "client-t", R"("roomEnterType":"normal")");
    setMember("R1", "client-r", R"("isRecording":true)");
    ASSERT_TRUE(b.enter("R1"));
    const size_t before = a.log.events().size();

    ASSERT_TRUE(a.room->restoreConnection());
    EXPECT_EQ(a.state(), 3);
    const std::vector<Seen> expected = {
        {3, "client-b"},   {5, "client-g"}, {7, "client-r=1"},
        {7, "client-b=2"}, {5, "client-t"}, {3, "client-t"},
    };
    EXPECT_EQ(seenSince(a, before), expected);
    const auto events = since(a, before);
    ASSERT_EQ(events.size(), expected.size());
    EXPECT_EQ(events[1].memberInfo.nickname, "nick-g");  // the journal's record of a leaver
    EXPECT_EQ(events[0].memberInfo.userId, "user-b");    // the fresh record of a newcomer
    EXPECT_EQ(events[2].recState.roomId, "R1");
    EXPECT_FALSE(events[5].memberInfo.isTemporary);
    for (const auto& event : events) {
        EXPECT_EQ(event.result, 0);
    }
    const auto tickets = requestsOf(service, "ReconnectionTicket", "client-t");
    ASSERT_EQ(tickets.size(), 1u);
    EXPECT_NE(tickets[0].get("variables").serialize().find("sound"), std::string::npos);

    // The journal now holds what the service holds.
    VELTRANO::VTMemberStateMap journal;
    a.room->getRoomMemberJournal()->getMemberStateList("R1", journal);
    EXPECT_EQ(journal.size(), 3u);
    EXPECT_EQ(journal.count("client-g"), 0u);
    EXPECT_EQ(journal.count("client-b"), 1u);
    EXPECT_EQ(journal["client-r"].memberInfo.recordingState, REC_STATE::recording);
    EXPECT_FALSE(journal["client-t"].memberInfo.isTemporary);

    // The room subscription is back: a chat of b reaches a.
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto subs = subscriptionsOf("client-a");
            return std::find(subs.begin(), subs.end(), "receiveRoomNotification:R1") != subs.end();
        },
        kDeadline));
    ASSERT_TRUE(b.room->sendChatMessage({"R1", "", "after restore"}));
    ASSERT_TRUE(a.log.waitFor(RoomEventKind::chatReceived));

    const auto lines = captured.finish();
    EXPECT_EQ(CapturedLog::holding(lines, "callback MemberChange").size(), 2u);
    EXPECT_EQ(CapturedLog::holding(lines, "callback RecStateChange").size(), 2u);
    EXPECT_EQ(CapturedLog::holding(lines, "callback MemberInfoChange (isTrial)").size(), 1u);
    EXPECT_EQ(CapturedLog::holding(lines, "restoreConnection()").size(), 1u);
}

// Partners whose state did not change during an outage yield no event: neither the one listed at the
// entry nor the one that entered while the client listened (whose entry notification carries no
// recording state), while the one that started recording meanwhile is reported.
TEST_F(RoomRestoreTest, UnchangedPartnersReportNoRecordingState) {
    addRoom(
        service, "R1", "user-x",
        R"(,"members":[{"clientId":"client-x","userId":"user-x"},{"clientId":"client-r","userId":"user-r"}])");
    RoomClient a(service, "user-a", "client-a", fastTimings());
    RoomClient b(service, "user-b", "client-b", fastTimings());
    ASSERT_TRUE(a.enter("R1"));
    ASSERT_TRUE(b.enter("R1"));
    ASSERT_TRUE(a.log.waitFor(RoomEventKind::memberEntered, 3));
    loseConnection(a);
    setMember("R1", "client-r", R"("isRecording":true)");
    const size_t before = a.log.events().size();

    ASSERT_TRUE(a.room->restoreConnection());
    EXPECT_EQ(seenSince(a, before), (std::vector<Seen>{{7, "client-r=1"}}));
}

struct MissingCase {
    const char* name;
    const char* members;  // the room's other members
};

// The own client gone from the room, with others left in it or with nobody: one leave with code 1001
// and nothing else for that room.
TEST_F(RoomRestoreTest, OwnClientMissingIsALeave) {
    const std::vector<MissingCase> cases = {
        {"others stay", R"(,"members":[{"clientId":"client-x","userId":"user-x"}])"},
        {"room empty", ""},
    };
    int round = 0;
    for (const MissingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string roomId = "M" + std::to_string(++round);
        addRoom(service, roomId, "user-x", c.members);
        RoomClient a(service, "user-a", "client-a" + std::to_string(round), fastTimings());
        ASSERT_TRUE(a.enter(roomId));
        loseConnection(a);
        service.control("removeMember", R"({"roomId":")" + roomId + R"(","clientId":")" + a.id + R"("})");
        if (c.members[0] != '\0') {
            setMember(roomId, "client-x", R"("isRecording":true)");  // a change that must not be reported
        }
        const size_t before = a.log.events().size();
        ASSERT_TRUE(a.room->restoreConnection());
        const auto events = since(a, before);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, RoomEventKind::leftRoom);
        EXPECT_EQ(events[0].result, 0);
        EXPECT_EQ(events[0].leave.roomId, roomId);
        EXPECT_EQ(events[0].leave.code, 1001);
        EXPECT_EQ(events[0].leave.message, "Detect leaving room after restoring");
        VELTRANO::VTMemberStateMap journal;
        a.room->getRoomMemberJournal()->getMemberStateList(roomId, journal);
        EXPECT_TRUE(journal.empty());
    }
}

// A room whose GetRoom fails reports nothing; the other room is still restored and restore succeeds.
TEST_F(RoomRestoreTest, UnreadableRoomIsSkipped) {
    addRoom(service, "R1", "user-x", R"(,"members":[{"clientId":"client-x","userId":"user-x"}])");
    addRoom(service, "L1", "user-y",
            R"(,"roomPurpose":"link","members":[{"clientId":"client-y","userId":"user-y"}])");
    RoomClient a(service, "user-a", "client-a", fastTimings());
    ASSERT_TRUE(a.enter("R1"));
    VELTRANO::VTRoomDelegate::roomEnterParam link;
    link.roomId = "L1";
    link.isRoomConnection = true;
    ASSERT_TRUE(a.room->enterRoom(link));
    loseConnection(a);
    service.control("removeMember", R"({"roomId":"R1","clientId":"client-x"})");
    service.control("removeMember", R"({"roomId":"L1","clientId":"client-y"})");
    service.control("failGetRoom", R"({"roomId":"R1","on":true})");
    const size_t before = a.log.events().size();

    ASSERT_TRUE(a.room->restoreConnection());
    EXPECT_EQ(seenSince(a, before), (std::vector<Seen>{{5, "client-y"}}));
    ASSERT_TRUE(waitUntil([&] { return subscriptionsOf("client-a").size() == 3; }, kDeadline));
    // R1 is still the own room: its journal is untouched.
    VELTRANO::VTMemberStateMap journal;
    a.room->getRoomMemberJournal()->getMemberStateList("R1", journal);
    EXPECT_EQ(journal.count("client-x"), 1u);
}

// A connection that cannot be opened: false, state 0, and the rooms stay for the next attempt.
TEST_F(RoomRestoreTest, FailedConnectionKeepsTheRooms) {
    CapturedLog captured;
    addRoom(service, "R1", "user-x", R"(,"members":[{"clientId":"client-x","userId":"user-x"}])");
    RoomClient a(service, "user-a", "client-a", fastTimings());
    ASSERT_TRUE(a.enter("R1"));
    service.control("refuseConnections", R"({"clientId":"client-a","ms":600000})");
    loseConnection(a);
    const size_t before = a.log.events().size();

    EXPECT_FALSE(a.room->restoreConnection());
    EXPECT_EQ(a.state(), 0);
    EXPECT_GE(service.control("refusedUpgrades").get("refused").get<int64_t>(), 1);
    for (const auto& event : since(a, before)) {
        EXPECT_TRUE(event.kind == RoomEventKind::serviceDisconnected ||
                    event.kind == RoomEventKind::serviceError)
            << static_cast<int32_t>(event.kind);
    }

    service.control("refuseConnections", R"({"clientId":"client-a","ms":0})");
    service.control("removeMember", R"({"roomId":"R1","clientId":"client-x"})");
    const size_t again = a.log.events().size();
    // The refused connection's thread may still report its end once more and cost the next attempt,
    // which the engine repeats every 3 s: so does the test. A failed attempt reports only the loss (14).
    ASSERT_TRUE(waitUntil([&] { return a.room->restoreConnection(); }, kDeadline));
    std::vector<Seen> seen = seenSince(a, again);
    seen.erase(std::remove_if(seen.begin(), seen.end(),
                              [](const Seen& s) {
                                  return s == Seen{14, ""};
                              }),
               seen.end());
    EXPECT_EQ(seen, (std::vector<Seen>{{5, "client-x"}}));
    const auto lines = captured.finish();
    const auto failed = CapturedLog::holding(lines, "restoreConnection failed to connect");
    ASSERT_GE(failed.size(), 1u);
    EXPECT_NE(failed[0].find("ret:0"), std::string::npos);
}

// A restore while a connection is being opened returns at once and leaves that attempt alone.
TEST_F(RoomRestoreTest, RestoreWhileConnectingReturnsAtOnce) {
    RoomClient a(service, "user-a", "client-a", fastTimings());
    ASSERT_TRUE(a.room->prepare());
    loseConnection(a);
    service.control("withholdStartAck", R"({"on":true})");
    auto first = std::async(std::launch::async, [&] { return a.room->restoreConnection(); });
    ASSERT_TRUE(waitUntil([&] { return a.state() == 1 || a.state() == 3; }, kDeadline));
    EXPECT_TRUE(a.room->restoreConnection());
    // The first attempt is still waiting for its acknowledgement, which never comes.
    EXPECT_EQ(first.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    EXPECT_FALSE(first.get());
    EXPECT_EQ(a.state(), 0);
}

TEST_F(RoomRestoreTest, RoomReads) {
    CapturedLog captured;
    addRoom(service, "R1", "user-x",
            R"(,"members":[{"clientId":"client-x","userId":"user-x","nickname":"nick-x"}])");
    RoomClient a(service, "user-a", "client-a", fastTimings());
    ASSERT_TRUE(a.enter("R1"));

    VELTRANO::roomMemberInfo member;
    ASSERT_TRUE(a.room->getCurrentRoomMemberInfo("R1", "client-x", member));
    EXPECT_EQ(member.nickname, "nick-x");
    VELTRANO::roomMemberInfo untouched;
    untouched.nickname = "kept";
    EXPECT_FALSE(a.room->getCurrentRoomMemberInfo("R1", "client-nobody", untouched));
    EXPECT_EQ(untouched.nickname, "kept");
    std::vector<VELTRANO::roomMemberInfo> members;
    ASSERT_TRUE(a.room->getCurrentRoomAllMembersInfo("R1", members));
    EXPECT_EQ(members.size(), 2u);
    VELTRANO::roomInfo room;
    ASSERT_TRUE(a.room->getCurrentRoomInfo("R1", room));
    EXPECT_EQ(room.roomId, "R1");
    EXPECT_FALSE(a.room->getCurrentRoomInfo("nowhere", room));
    EXPECT_FALSE(a.room->getCurrentRoomAllMembersInfo("nowhere", members));

    const auto lines = captured.finish();
    const auto one = CapturedLog::holding(lines, "getCurrentRoomMemberInfo request");
    ASSERT_EQ(one.size(), 2u);
    EXPECT_NE(one[0].find("ret:0"), std::string::npos);
    EXPECT_NE(one[1].find("ret:-1983"), std::string::npos);
    EXPECT_NE(one[0].find("INFO"), std::string::npos);
    const auto all = CapturedLog::holding(lines, "getCurrentRoomAllMembersInfo request");
    ASSERT_EQ(all.size(), 2u);
    EXPECT_NE(all[0].find("ret:0"), std::string::npos);
    EXPECT_EQ(all[1].find("ret:0"), std::string::npos);
}

}  // namespace
