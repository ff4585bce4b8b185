// Rooms of member processes coming together in both ticket orders of the local room service: one open
// ticket per member at a time, or every pair's ticket at once with a cancelled one never sent again.
// Every member adds every partner within its join time-out, whether the members join together or a few
// seconds apart; a member that leaves and comes back is added again; no ticket is accepted twice.

#include "member_checks.h"
#include "member_room_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace veltrano_test {
namespace {

constexpr double kJoinTimeoutS = 60;

struct JoinCase {
    const char* name;
    const char* order;
    int members;
    int apart_ms;        // between two members' starts; 0: all together
    int comes_back = 0;  // this member leaves once every partner was added, and starts again
    friend void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.name; }
};

/** Each (client, ticket) the service was told was connected, and how often. */
std::vector<std::pair<std::string, std::string>> completions(
    const veltrano::test::RoomServiceProcess& service) {
    std::vector<std::pair<std::string, std::string>> found;
    const picojson::value answer = controlJson(service, "requests");
    for (const auto& r : answer.get("requests").get<picojson::array>()) {
        const auto& op = r.get("operationName");
        if (op.is<std::string>() && op.get<std::string>() == "CreateConnectionComplete") {
            const auto& input = r.get("variables").get("input");
            found.emplace_back(input.get("clientId").to_str(), input.get("connectionTicketId").to_str());
        }
    }
    return found;
}

class MemberJoin : public ::testing::TestWithParam<JoinCase> {};

TEST_P(MemberJoin, EveryMemberAddsEveryPartner) {
    const JoinCase& c = GetParam();
    TempFolder folder;
    ASSERT_TRUE(folder.made());
    MemberRoomSettings settings;
    settings.join_timeout_s = kJoinTimeoutS;
    settings.started = c.apart_ms > 0 ? 1 : 0;
    settings.service_args = {"--ticket-order", c.order};
    MemberRoomRun room(folder, c.members, c.members > 5 ? 480 : 256, 1.0, settings);
    for (int i = 2; c.apart_ms > 0 && i <= c.members; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(c.apart_ms));
        room.startMember(i);
    }
    ASSERT_TRUE(room.waitAllJoined(std::chrono::seconds(static_cast<int>(kJoinTimeoutS) + 30)))
        << room.allOutputs();
    const std::string expected =
        "partners added: " + std::to_string(c.members - 1) + " of " + std::to_string(c.members - 1);
    for (int i = 1; i <= c.members; ++i) {
        EXPECT_NE(room.output(i).find(expected), std::string::npos) << room.output(i);
    }

    if (c.comes_back > 0) {
        room.process(c.comes_back).signal(SIGTERM);
        EXPECT_EQ(room.process(c.comes_back).waitFor(60s), 0) << room.output(c.comes_back);
        const std::string gone = "removed client-" + std::to_string(c.comes_back);
        for (int i = 1; i <= c.members; ++i) {
            if (i != c.comes_back) {
                EXPECT_TRUE(saysWithin(room.process(i), gone, 60s)) << room.output(i);
            }
        }
        room.startMember(c.comes_back);
        EXPECT_TRUE(saysWithin(room.process(c.comes_back), expected, 90s)) << room.output(c.comes_back);
        const std::string again = "added client-" + std::to_string(c.comes_back) + ": add_member 0 ";
        for (int i = 1; i <= c.members; ++i) {
            if (i != c.comes_back) {
                EXPECT_TRUE(saysWithin(room.process(i), again, 60s, 2)) << room.output(i);
            }
        }
    }

    std::set<std::pair<std::string, std::string>> seen;
    for (const auto& completion : completions(room.service())) {
        EXPECT_TRUE(seen.insert(completion).second)
            << completion.first << " accepted ticket " << completion.second << " twice";
    }
    const std::vector<int> statuses = room.stopAll();
    for (int i = 1; i <= c.members; ++i) {
        EXPECT_EQ(statuses[static_cast<size_t>(i - 1)], 0) << room.output(i);
    }
}

// Ten members only in the order that hands every ticket at once (the harder one), to keep the run short.
INSTANTIATE_TEST_SUITE_P(Orders, MemberJoin,
                         ::testing::Values(JoinCase{"one_at_a_time_3_together", "one-at-a-time", 3, 0},
                                           JoinCase{"all_at_once_3_together", "all-at-once", 3, 0},
                                           JoinCase{"one_at_a_time_5_apart", "one-at-a-time", 5, 2000},
                                           JoinCase{"all_at_once_5_together", "all-at-once", 5, 0},
                                           JoinCase{"all_at_once_5_apart", "all-at-once", 5, 2000},
                                           JoinCase{"all_at_once_10_together", "all-at-once", 10, 0},
                                           JoinCase{"all_at_once_10_apart", "all-at-once", 10, 1000},
                                           JoinCase{"one_at_a_time_3_comes_back", "one-at-a-time", 3, 0, 2},
                                           JoinCase{"all_at_once_4_comes_back", "all-at-once", 4, 0, 2}),
                         [](const ::testing::TestParamInfo<JoinCase>& tested) {
                             return std::string(tested.param.name);
                         });

}  // namespace
}  // namespace veltrano_test
