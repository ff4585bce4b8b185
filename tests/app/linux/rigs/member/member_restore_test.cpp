// Rooms of four member processes whose service connection breaks: the local room service closes one
// member's socket and refuses its reconnections, removes it meanwhile, or a member is killed outright.
// The members restore, report what they missed, and their audio comes back; or they leave and say why.

#include "member_checks.h"
#include "member_room_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace veltrano_test {
namespace {

constexpr uint32_t kFrames = 256;
constexpr double kPlaySeconds = 2.0;

bool listed(const veltrano::test::RoomServiceProcess& service, const std::string& clientId) {
    const auto ids = listedClientIds(service, kRoomId);
    return std::find(ids.begin(), ids.end(), clientId) != ids.end();
}

bool saysWithin(MemberRoomRun& room, int member, const std::string& text, std::chrono::milliseconds deadline,
                size_t times = 1) {
    return saysWithin(room.process(member), text, deadline, times);
}

bool hearsWithin(MemberRoomRun& room, int member, double hz, std::chrono::milliseconds deadline) {
    return hearsWithin(room.process(member), hz, deadline);
}

void closeAndRefuse(veltrano::test::RoomServiceProcess& service, int member) {
    const std::string n = std::to_string(member);
    controlJson(service, "refuseConnections", R"({"token":"token-)" + n + R"(","ms":600000})");
    controlJson(service, "closeSocket", R"({"clientId":"client-)" + n + R"("})");
}

void allowAgain(veltrano::test::RoomServiceProcess& service, int member) {
    controlJson(service, "refuseConnections",
                R"({"token":"token-)" + std::to_string(member) + R"(","ms":0})");
}

// A (member 2) loses its connection; while it cannot reconnect, C (3) leaves and D (4) enters. A's next
// attempt restores: it reports both, asks for a connection to D, and D and A hear each other once D's
// stale ticket has timed out, while B (1) and A never lost each other. The service's ticket time-out
// (30 s) outlasts the members' own give-up (20 s), so D is never handed a ticket while still busy.
TEST(MemberRestore, OutageWhileOneLeavesAndOneEnters) {
    TempFolder folder;
    ASSERT_TRUE(folder.made());
    MemberRoomSettings settings;
    settings.expect_members = 3;
    settings.started = 3;
    MemberRoomRun room(folder, 4, kFrames, kPlaySeconds, settings);
    auto& service = room.service();
    ASSERT_TRUE(room.waitAllWritten(240s)) << room.allOutputs();

    closeAndRefuse(service, 2);
    room.process(3).signal(SIGTERM);
    room.startMember(4);
    // A stays away until C is gone and D is in, but not so long that its engine gives up (9 s).
    (void)waitUntil([&] { return !listed(service, "client-3") && listed(service, "client-4"); }, 5s);
    allowAgain(service, 2);

    EXPECT_TRUE(saysWithin(room, 2, "removed client-3", 60s)) << room.output(2);
    EXPECT_TRUE(saysWithin(room, 2, "added client-4: add_member 0", 90s)) << room.output(2);
    EXPECT_TRUE(saysWithin(room, 4, "output written", 120s)) << room.output(4);
    EXPECT_NE(room.output(4).find("added client-2: add_member 0"), std::string::npos) << room.output(4);
    bool askedForD = false;
    const picojson::value requests = controlJson(service, "requests");
    for (const auto& r : requests.get("requests").get<picojson::array>()) {
        const std::string vars = r.get("variables").serialize();
        askedForD = askedForD || (r.get("operationName").is<std::string>() &&
                                  r.get("operationName").get<std::string>() == "ReconnectionTicket" &&
                                  vars.find("\"client-2\"") != std::string::npos &&
                                  vars.find("\"client-4\"") != std::string::npos &&
                                  vars.find("\"sound\"") != std::string::npos);
    }
    EXPECT_TRUE(askedForD);
    EXPECT_TRUE(hearsWithin(room, 2, kTones[3], 60s)) << room.output(2);
    EXPECT_TRUE(hearsWithin(room, 4, kTones[1], 60s)) << room.output(4);
    EXPECT_TRUE(hearsWithin(room, 2, kTones[0], 30s)) << room.output(2);
    EXPECT_TRUE(hearsWithin(room, 1, kTones[1], 30s)) << room.output(1);
    // B and A never lost each other.
    EXPECT_EQ(room.output(2).find("removed client-1"), std::string::npos);
    EXPECT_EQ(room.output(1).find("removed client-2"), std::string::npos);
    EXPECT_EQ(room.waitExit(3, 60s), 0) << room.output(3);

    const std::vector<int> statuses = room.stopAll();
    for (int i : {1, 2, 4}) {
        EXPECT_EQ(statuses[static_cast<size_t>(i - 1)], 0) << room.output(i);
    }
    std::printf("%s", room.allOutputs().c_str());
    keepLogs(folder, "outage");
}

// Every reconnection refused: the engine tries at once, after 3 s and after 6 s, then leaves the room
// (about 9 s) and reports the leave; the program ends with status 3 and the reason.
TEST(MemberRestore, RefusedReconnectionsEndInALeave) {
    TempFolder folder;
    ASSERT_TRUE(folder.made());
    MemberRoomRun room(folder, 4, kFrames, kPlaySeconds);
    auto& service = room.service();
    ASSERT_TRUE(room.waitAllWritten(240s)) << room.allOutputs();

    const auto lost = std::chrono::steady_clock::now();
    closeAndRefuse(service, 2);
    EXPECT_EQ(room.waitExit(2, 60s), 3) << room.output(2);
    const auto after =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - lost);
    std::printf("[ measured ] left %lld ms after the connection was lost\n",
                static_cast<long long>(after.count()));
    EXPECT_NE(room.output(2).find("the engine left the room, join id "), std::string::npos) << room.output(2);
    EXPECT_NE(room.process(2).errorOutput().find("the engine left member-room: code 1003"), std::string::npos)
        << room.process(2).errorOutput();
    const picojson::value refused = controlJson(service, "refusedUpgrades");
    const auto& at = refused.get("atMs").get<picojson::array>();
    ASSERT_EQ(at.size(), 3u);
    for (size_t i = 1; i < at.size(); ++i) {
        const double gap = at[i].get<double>() - at[i - 1].get<double>();
        std::printf("[ measured ] attempt %zu came %.0f ms after the one before\n", i + 1, gap);
        EXPECT_GE(gap, 2000.0);  // the engine's 3 s retry period (the first attempt may start late)
    }
    for (int i : {1, 3, 4}) {
        EXPECT_TRUE(saysWithin(room, i, "removed client-2", 60s)) << room.output(i);
    }
    EXPECT_FALSE(listed(service, "client-2"));
    keepLogs(folder, "refused");
    const std::vector<int> statuses = room.stopAll();
    for (int i : {1, 3, 4}) {
        EXPECT_EQ(statuses[static_cast<size_t>(i - 1)], 0) << room.output(i);
    }
}

// The service drops A while A is away: the restore finds A gone, the engine leaves with 1001, the others
// see A leave.
TEST(MemberRestore, RemovedDuringTheOutage) {
    TempFolder folder;
    ASSERT_TRUE(folder.made());
    MemberRoomRun room(folder, 4, kFrames, kPlaySeconds);
    auto& service = room.service();
    ASSERT_TRUE(room.waitAllWritten(240s)) << room.allOutputs();

    closeAndRefuse(service, 2);
    controlJson(service, "removeMember",
                std::string(R"({"roomId":")") + kRoomId + R"(","clientId":"client-2"})");
    allowAgain(service, 2);
    EXPECT_EQ(room.waitExit(2, 60s), 3) << room.output(2);
    EXPECT_NE(room.process(2).errorOutput().find(
                  "the engine left member-room: code 1001 (Detect leaving room after restoring)"),
              std::string::npos)
        << room.process(2).errorOutput();
    for (int i : {1, 3, 4}) {
        EXPECT_TRUE(saysWithin(room, i, "removed client-2", 60s)) << room.output(i);
    }
    const std::vector<int> statuses = room.stopAll();
    for (int i : {1, 3, 4}) {
        EXPECT_EQ(statuses[static_cast<size_t>(i - 1)], 0) << room.output(i);
    }
}

// B (member 2) is killed: the service lets its membership expire and the others remove it; B started
// again with the same client id joins, and audio flows both ways again. The new process has the killed
// one's address and may bind the same ports: the rendezvous server still holds the killed one's sessions
// on them, and the new process's handshakes must each get a session of their own.
TEST(MemberRestore, KilledMemberExpiresAndRejoins) {
    TempFolder folder;
    ASSERT_TRUE(folder.made());
    MemberRoomSettings settings;
    settings.service_args = {"--member-expiry-ms", "15000"};  // keep-alives come every 10 s
    MemberRoomRun room(folder, 4, kFrames, kPlaySeconds, settings);
    auto& service = room.service();
    ASSERT_TRUE(room.waitAllWritten(240s)) << room.allOutputs();

    room.process(2).signal(SIGKILL);
    EXPECT_EQ(room.waitExit(2, 30s), -1);  // killed, no exit status
    for (int i : {1, 3, 4}) {
        EXPECT_TRUE(saysWithin(room, i, "removed client-2", 90s)) << room.output(i);
    }
    EXPECT_FALSE(listed(service, "client-2"));

    room.startMember(2);
    EXPECT_TRUE(saysWithin(room, 2, "output written", 180s)) << room.output(2);
    for (int i : {1, 3, 4}) {
        EXPECT_TRUE(saysWithin(room, i, "added client-2: add_member 0", 90s, 2)) << room.output(i);
    }
    EXPECT_TRUE(hearsWithin(room, 2, kTones[0], 60s)) << room.output(2);
    EXPECT_TRUE(hearsWithin(room, 1, kTones[1], 60s)) << room.output(1);
    keepLogs(folder, "killed");
    const std::vector<int> statuses = room.stopAll();
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(statuses[static_cast<size_t>(i - 1)], 0) << room.output(i);
    }
}

}  // namespace
}  // namespace veltrano_test
