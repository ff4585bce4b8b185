// Which failed peer connections a member asks for again, and when.

#include <connection_retry.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace VELTRANO::Member {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

const ConnectionRetry::Clock::time_point t0{};

TEST(ConnectionRetry, TheLowerClientIdAsksAfterThePauseAndOnlyOncePerFailure) {
    ConnectionRetry retry("client-1", 3, 2s);
    retry.failed("client-2", t0);
    retry.failed("client-0", t0);  // sorts lower: client-0 asks
    EXPECT_EQ(retry.due(t0 + 1s), Strings{});
    EXPECT_EQ(retry.due(t0 + 2s), Strings{"client-2"});
    EXPECT_EQ(retry.due(t0 + 10s), Strings{});
}

TEST(ConnectionRetry, AsksAtMostTheGivenTimesInARowUntilThePartnerIsSettled) {
    ConnectionRetry retry("a", 2, 1s);
    Strings asked;
    for (int failure = 0; failure < 4; ++failure) {
        const auto at = t0 + std::chrono::seconds(10 * failure);
        retry.failed("b", at);
        for (const auto& partner : retry.due(at + 1s)) {
            asked.push_back(partner);
        }
    }
    EXPECT_EQ(asked, (Strings{"b", "b"}));
    // Added (or gone) and failing again later: asked again.
    retry.settled("b");
    retry.failed("b", t0 + 100s);
    EXPECT_EQ(retry.due(t0 + 101s), Strings{"b"});
}

TEST(ConnectionRetry, APartnerThatLeftBeforeThePauseEndedIsNotAsked) {
    ConnectionRetry retry("a", 3, 2s);
    retry.failed("b", t0);
    retry.settled("b");
    EXPECT_EQ(retry.due(t0 + 5s), Strings{});
}

// The program sleeps until the next ask is due, so that time must follow every change of what waits.
TEST(ConnectionRetry, NextDueIsTheEarliestAskStillWaiting) {
    ConnectionRetry retry("a", 1, 2s);
    EXPECT_EQ(retry.nextDue(), std::nullopt);
    retry.failed("c", t0 + 1s);
    retry.failed("b", t0 + 3s);
    retry.failed("0", t0);  // "0" asks, so nothing waits for it here
    EXPECT_EQ(retry.nextDue(), t0 + 3s);
    EXPECT_EQ(retry.due(t0 + 3s), Strings{"c"});
    EXPECT_EQ(retry.nextDue(), t0 + 5s);
    retry.settled("b");
    EXPECT_EQ(retry.nextDue(), std::nullopt);
    // Asked as often as allowed: a new failure waits for nothing.
    retry.failed("c", t0 + 10s);
    EXPECT_EQ(retry.nextDue(), std::nullopt);
}

}  // namespace
}  // namespace VELTRANO::Member
