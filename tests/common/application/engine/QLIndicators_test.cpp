#include <QLDelayOffsetCurve.h>
#include <QLIndicatorRules.h>
#include <QLLossRateState.h>
#include <QLMsecTime.h>
#include <QLNetworkStatusSendState.h>
#include <QLRoomStaySendState.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// Start times for the wrapping clock: an ordinary one and one just before the counter wraps.
constexpr std::uint32_t kOrdinaryStart = 1000000;
constexpr std::uint32_t kBeforeWrap = 0xFFFFFFFFU - 1200;

class AtClockStart : public testing::TestWithParam<std::uint32_t> {};
INSTANTIATE_TEST_SUITE_P(Clock, AtClockStart, testing::Values(kOrdinaryStart, kBeforeWrap));

TEST(QLIndicatorRules, DelayAndLossStates) {
    const std::vector<std::pair<int, int>> delays = {{0, 0},  {29, 0}, {30, 1}, {49, 1},
                                                     {50, 2}, {69, 2}, {70, 3}};
    for (const auto& [ms, state] : delays) {
        EXPECT_EQ(QLIndicatorRules::delayState(ms), state) << ms;
    }
    const std::vector<std::pair<int, int>> losses = {{0, 0},  {1, 1},  {5, 1},  {6, 2},
                                                     {10, 2}, {11, 3}, {100, 3}};
    for (const auto& [percent, state] : losses) {
        EXPECT_EQ(QLIndicatorRules::lossState(percent), state) << percent;
    }
    EXPECT_EQ(QLIndicatorRules::lossState(0, 11), 3);
    EXPECT_EQ(QLIndicatorRules::lossState(6, 1), 2);
}

TEST(QLIndicatorRules, AlarmSlotsVolumesAndRemainingTime) {
    EXPECT_EQ(QLIndicatorRules::alarmSlot(QLIndicatorRules::kAlarmLoss, 48000), 5U);
    EXPECT_EQ(QLIndicatorRules::alarmSlot(QLIndicatorRules::kAlarmLoss, 44100), 2U);
    EXPECT_EQ(QLIndicatorRules::alarmSlot(QLIndicatorRules::kAlarmError, 48000), 3U);
    EXPECT_EQ(QLIndicatorRules::clampVolume(300), 216);
    EXPECT_EQ(QLIndicatorRules::clampVolume(-5), 0);
    EXPECT_EQ(QLIndicatorRules::clampVolume(100), 100);
    // An end that has passed shows 0, across the wrap too.
    EXPECT_EQ(QLIndicatorRules::remainingSeconds(kBeforeWrap + 30999, kBeforeWrap), 30);
    EXPECT_EQ(QLIndicatorRules::remainingSeconds(kBeforeWrap + 900, kBeforeWrap + 2000), 0);
    EXPECT_EQ(QLIndicatorRules::remainingSeconds(5, 0xFFFFFFF0U), 0);  // 21 ms left
}

TEST(QLMsecTime, ComparesByWrappingDifference) {
    EXPECT_TRUE(QLMsecTime::reached(kBeforeWrap, kBeforeWrap));
    EXPECT_FALSE(QLMsecTime::reached(kBeforeWrap + 2000, kBeforeWrap));  // the deadline lies past the wrap
    EXPECT_TRUE(QLMsecTime::reached(kBeforeWrap + 2000, kBeforeWrap + 2000));
    EXPECT_TRUE(QLMsecTime::reached(0xFFFFFFF0U, 16));
    EXPECT_EQ(QLMsecTime::elapsed(0xFFFFFFF0U, 16), 32U);
}

// Drives a loss watch with one figure pair per evaluation; gives the outcomes in order.
struct LossRun {
    std::uint32_t now;
    QLLossRateState state;
    std::vector<QLLossRateState::Outcome> outcomes;

    explicit LossRun(std::uint32_t start) : now(start) { state.start(now); }

    void evaluate(std::uint32_t a, std::uint32_t b, int times = 1) {
        for (int i = 0; i < times; ++i) {
            now += QLLossRateState::kPeriodMsec;
            QLLossRateState::Outcome out;
            ASSERT_TRUE(state.OnYield(now, a, b, out));
            outcomes.push_back(out);
        }
    }
    int count(bool QLLossRateState::Outcome::*field) const {
        int n = 0;
        for (const auto& o : outcomes)
            n += (o.*field) ? 1 : 0;
        return n;
    }
};

TEST_P(AtClockStart, EightHeavyEvaluationsRaiseTheAlertAndEightCleanClearIt) {
    LossRun run(GetParam());
    run.evaluate(6, 0, 7);
    EXPECT_EQ(run.count(&QLLossRateState::Outcome::alert_on), 0);
    run.evaluate(6, 0);
    EXPECT_TRUE(run.outcomes.back().alert_on);
    EXPECT_TRUE(run.state.alerting());

    run.evaluate(0, 0, 7);
    EXPECT_EQ(run.count(&QLLossRateState::Outcome::alert_off), 0);
    run.evaluate(0, 5);
    EXPECT_TRUE(run.outcomes.back().alert_off);
    EXPECT_FALSE(run.state.alerting());
    EXPECT_EQ(run.count(&QLLossRateState::Outcome::alert_on), 1);
}

TEST_P(AtClockStart, OneCleanEvaluationRestartsTheCount) {
    LossRun run(GetParam());
    run.evaluate(0, 6, 7);
    run.evaluate(0, 0);
    run.evaluate(0, 6, 7);
    EXPECT_EQ(run.count(&QLLossRateState::Outcome::alert_on), 0);
    run.evaluate(0, 6);
    EXPECT_EQ(run.count(&QLLossRateState::Outcome::alert_on), 1);
}

TEST_P(AtClockStart, SixteenHeavyEvaluationsStepDownOnceThenCountAgain) {
    LossRun run(GetParam());
    run.evaluate(11, 0, 15);
    EXPECT_EQ(run.count(&QLLossRateState::Outcome::step_down), 0);
    run.evaluate(0, 12);
    EXPECT_TRUE(run.outcomes.back().step_down);
    run.evaluate(11, 11, 15);
    EXPECT_EQ(run.count(&QLLossRateState::Outcome::step_down), 1);
    run.evaluate(10, 10);  // below the step-down threshold: the count starts again
    run.evaluate(11, 0, 15);
    EXPECT_EQ(run.count(&QLLossRateState::Outcome::step_down), 1);
    run.evaluate(11, 0);
    EXPECT_EQ(run.count(&QLLossRateState::Outcome::step_down), 2);
}

TEST_P(AtClockStart, EvaluatesEveryHalfSecondAndCatchesUpAfterAPause) {
    QLLossRateState state;
    const std::uint32_t start = GetParam();
    state.start(start);
    QLLossRateState::Outcome out;
    out.alert_on = true;
    EXPECT_FALSE(state.OnYield(start + 100, 6, 6, out));
    EXPECT_TRUE(out.alert_on);  // untouched when not evaluated
    EXPECT_FALSE(state.OnYield(start + 499, 6, 6, out));
    EXPECT_TRUE(state.OnYield(start + 500, 6, 6, out));
    EXPECT_FALSE(out.alert_on);
    EXPECT_FALSE(state.OnYield(start + 600, 6, 6, out));

    // After a 5 s pause, every call evaluates until the schedule has caught up: 9 more are due.
    const std::uint32_t late = start + 5200;
    int evaluations = 0;
    while (state.OnYield(late, 6, 6, out)) {
        ++evaluations;
        ASSERT_LT(evaluations, 100);
    }
    EXPECT_EQ(evaluations, 9);
    EXPECT_TRUE(state.alerting());
}

TEST_P(AtClockStart, RoomStayAt30And60And120MinutesOnly) {
    const std::uint32_t join = GetParam();
    QLRoomStaySendState stay;
    EXPECT_FALSE(stay.takeDue(join + QLRoomStaySendState::kIntervalMsec));  // not yet joined

    stay.activate(join);
    std::vector<std::string> sent;
    for (std::uint32_t minute = 1; minute <= 200; ++minute) {
        const std::uint32_t now = join + minute * 60000U;
        while (const auto count = stay.takeDue(now)) {
            const auto name = QLRoomStaySendState::eventName(*count);
            if (!name.empty()) {
                sent.push_back(std::to_string(minute) + ":" + std::string(name));
            }
        }
    }
    EXPECT_EQ(sent,
              (std::vector<std::string>{"30:roomstay_30min", "60:roomstay_60min", "120:roomstay_120min"}));
    EXPECT_EQ(stay.sentCount(), 4U);

    stay.activate(join);
    stay.deactivate();
    EXPECT_FALSE(stay.takeDue(join + 2 * QLRoomStaySendState::kIntervalMsec));
}

TEST_P(AtClockStart, NetworkStatusWithoutLimit) {
    QLNetworkStatusSendState status;
    status.setInterval(1000);
    status.setLimit(-1);
    status.activate(GetParam());
    int sent = 0;
    for (std::uint32_t ms = 100; ms <= 10000; ms += 100) {
        sent += status.takeDue(GetParam() + ms) ? 1 : 0;
    }
    EXPECT_EQ(sent, 10);
}

TEST(QLDelayOffsetCurve, PointCountsByLength) {
    std::vector<std::int32_t> values(1000, 0);
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<std::int32_t>(i);
    }
    EXPECT_EQ(QLDelayOffsetCurve::condense(values, 100)->size(), 8U);  // step 11, 99 whole values
    EXPECT_EQ(QLDelayOffsetCurve::condense(values, 5), (std::vector<std::int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(QLDelayOffsetCurve::condense(values, 1),
              std::vector<std::int32_t>{});  // one block: shown empty
    EXPECT_EQ(QLDelayOffsetCurve::condense(values, 0), std::nullopt);
    EXPECT_EQ(QLDelayOffsetCurve::condense(values, -3), std::nullopt);
    // A count beyond the log is cut to it: 1000 values, step 101, 909 whole values, 8 points.
    EXPECT_EQ(QLDelayOffsetCurve::condense(values, 5000)->size(), 8U);
}

TEST(QLDelayOffsetCurve, EachPointIsTheBlocksLargestMagnitude) {
    // n = 22: step 3, 21 whole values, blocks start at 0, 3, ..., 15.
    const std::vector<std::int32_t> values = {1, -4, 2, 0,  0,  0, 5, -5, 3, 7, -8,
                                              8, 0,  0, -1, -9, 2, 9, 40, 1, 1, 99};
    EXPECT_EQ(QLDelayOffsetCurve::condense(values, 22), (std::vector<std::int32_t>{-4, 0, 5, -8, -1, -9}));
    const std::vector<std::int32_t> extremes = {std::numeric_limits<std::int32_t>::min(), 5,
                                                std::numeric_limits<std::int32_t>::max(), 0};
    EXPECT_EQ(QLDelayOffsetCurve::condense(extremes, 4),
              (std::vector<std::int32_t>{std::numeric_limits<std::int32_t>::min(), 5, 2147483647}));
}

}  // namespace
