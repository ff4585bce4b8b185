// The checker's state machine end to end on a manual main queue: the order of the states, the waits for
// the two buttons, terminate and stop, the re-checks from END, the ratings it shows and the usage event.

#include "EnvCheckerFixture.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace envtest {
namespace {

using namespace qlenv;

TEST_F(EnvCheckerTest, FullRunVisitsEveryStateInOrderAndReportsOnce) {
    initialize();
    startFullRun();
    ASSERT_TRUE(pumpUntilState(QLENV_STATE_END));
    // The fixture appends the value of widget 16 each time that widget is announced on panel 14,
    // so this is the order of states as an observer sees it. State 3 is absent in a run where IPv4
    // is reachable.
    EXPECT_EQ(m_states, (std::vector<int>{1, 2, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(value(17), 0);

    // IPv6 reachable, NAT 0, no gateway: line type 0 + 3·0 + 6·1.
    EXPECT_EQ(value(7), 1);
    EXPECT_EQ(value(8), 6);
    // 25 measurements of 30 ms: entries 70 each, mean 30 and deviation 0 rate 0.
    EXPECT_EQ(widget(10)->IntList(), std::vector<std::int32_t>(25, 70));
    EXPECT_EQ(value(9), 0);
    // JACK at 448 frames, intervals 2..4 ms with spread 12.5.
    EXPECT_EQ(value(11), 1);
    EXPECT_EQ(value(12), 1);
    EXPECT_EQ(value(13), 600);
    EXPECT_EQ(value(14), 1);
    EXPECT_EQ(viewState(3), QL_VIEW_STATE_SHOW);
    EXPECT_EQ(viewState(15), QL_VIEW_STATE_NOOP);

    // Five unreported warm-up requests, then 25 counted ones; the CPU test ran twice (600 ms is quick).
    std::vector<int> expected_sequences;
    for (int n = -5; n < 25; ++n) {
        expected_sequences.push_back(n);
    }
    EXPECT_EQ(m_checker.sequences(), expected_sequences);
    EXPECT_EQ(m_checker.cpuCalls(), 2);
    EXPECT_EQ(m_checker.upnpDestination(), "192.0.2.1");
    // Both audio checks start and stop the driver, and the view state returns to 2 only after the
    // stop. Detect comes once, after the last stop and before the view state is restored.
    EXPECT_EQ(m_driver.calls,
              (std::vector<std::string>{"Start", "SetViewState 1", "Stop", "SetViewState 2", "Start",
                                        "SetViewState 1", "Stop", "Detect", "SetViewState 2"}));
    const std::vector<int> driver_panel = announcedWidgets(1);
    // The driver panel is announced as a whole, with widget id -1, as many times as the driver's
    // view state is set.
    EXPECT_EQ(driver_panel, (std::vector<int>{-1, -1, -1, -1}));

    // A fatal check, because the next line reads the first element.
    ASSERT_EQ(m_log->events.size(), 1u);
    const evtlog::EVENT_LOG& event = m_log->events[0];
    EXPECT_EQ(event.event_name, "env_checker");
    EXPECT_EQ(event.category, "user_attribute");
    EXPECT_EQ(event.account_system, "hvid");
    EXPECT_EQ(event.value, 0);
    EXPECT_EQ(event.text_params.at("audio_device_name"), "");
    // The event carries the results under parameter names meant for other things: has_roompassword
    // is the line type 6, has_roomdesc the mean of 30 ms, uplink_delay and downlink_delay the
    // driver's intervals 2 and 4, monitor_mode the spread 12.5 cut to 12, and device_samplerate
    // the CPU time of 600. Comparing the whole map also catches an extra key.
    const std::map<std::string, std::int64_t> expected = {
        {"timestamp", 1},      {"has_roompassword", 6}, {"has_roomdesc", 30},       {"record_take", 0},
        {"local_rtpsesid", 0}, {"remote_rtpsesid", 1},  {"uplink_delay", 2},        {"downlink_delay", 4},
        {"monitor_mode", 12},  {"is_input_stereo", 1},  {"device_samplerate", 600}, {"error_code", 1},
    };
    EXPECT_EQ(event.int_params, expected);
}

TEST_F(EnvCheckerTest, UnreachableIpv4WaitsForTheRecheckButton) {
    // Status 0 with value 0: the check itself worked and found IPv4 unreachable.
    m_checker.ipv4 = QLEnvResult{0, 0};
    initialize();
    model().Start();
    ASSERT_TRUE(pumpUntilState(QLENV_STATE_V4UNAVL));
    EXPECT_EQ(viewState(1), QL_VIEW_STATE_SHOW);
    EXPECT_EQ(viewState(2), QL_VIEW_STATE_HIDE);

    // The start button means nothing here, even when its event gets through.
    pressRegardless(2);
    // Runs whatever the press may have queued; without this the unchanged state would prove
    // nothing.
    m_queue->runPending();
    EXPECT_EQ(model().state(), QLENV_STATE_V4UNAVL);
    EXPECT_EQ(m_checker.ipv4Calls(), 1);

    // No check is running in V4UNAVL, so the scripted answer can be changed here for the next one.
    m_checker.ipv4 = QLEnvResult{0, 1};
    press(1);
    ASSERT_TRUE(pumpUntilState(QLENV_STATE_V4READY));
    EXPECT_EQ(m_checker.ipv4Calls(), 2);
    EXPECT_EQ(viewState(2), QL_VIEW_STATE_SHOW);

    // V4READY waits: only button 2 goes on.
    pressRegardless(1);
    m_queue->runPending();
    EXPECT_EQ(model().state(), QLENV_STATE_V4READY);
    press(2);
    ASSERT_TRUE(pumpUntilState(QLENV_STATE_END));
}

TEST_F(EnvCheckerTest, StartDuringTheIpv4CheckQueuesASecondRequest) {
    // Set before the start, so that the worker cannot slip past the gate.
    m_gate.holdType(QLENV_RESULT_IPV4);
    initialize();
    model().Start();
    ASSERT_TRUE(pumpUntil([this] { return m_gate.entered(); }));
    model().Start();
    m_queue->runPending();
    // The second start does not disturb the state while the first check is still held.
    EXPECT_EQ(model().state(), QLENV_STATE_V4CHECK);
    m_gate.release();
    // Two calls show that the second request was queued and not dropped. It is not held, because
    // the gate stays open after its release.
    ASSERT_TRUE(pumpUntil([this] { return m_checker.ipv4Calls() == 2; }));
    ASSERT_TRUE(pumpUntilState(QLENV_STATE_V4READY));
}

TEST_F(EnvCheckerTest, StopReturnsToNoneAndKeepsTheViewStates) {
    initialize();
    model().Start();
    ASSERT_TRUE(pumpUntilState(QLENV_STATE_V4READY));
    model().Stop();
    m_queue->runPending();
    EXPECT_EQ(model().state(), QLENV_STATE_NONE);
    EXPECT_EQ(value(16), 0);
    EXPECT_EQ(value(17), 0);
    // Stop resets the state and the error value but leaves the buttons as V4READY showed them.
    EXPECT_EQ(viewState(2), QL_VIEW_STATE_SHOW);
    EXPECT_EQ(viewState(15), QL_VIEW_STATE_NOOP);

    // A later start begins a new run through INIT, which hides everything first.
    const std::uint32_t stopped_tag = model().runTag();
    m_states.clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the next tag is a later millisecond
    model().Start();
    ASSERT_TRUE(pumpUntilState(QLENV_STATE_V4READY));
    // State 1 comes first again: the new run does not resume at the point where the old one was
    // stopped.
    EXPECT_EQ(m_states, (std::vector<int>{1, 2, 4}));
    EXPECT_NE(model().runTag(), stopped_tag);
}

// One state to terminate in, together with the test that holds the worker there. An indicator of 0
// means there is no result widget to look at.
struct TerminateCase {
    const char* name;
    QLENV_STATE state;
    std::int32_t held_test;
    int indicator;  // the widget whose result must not appear once the old run's result is dropped
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TerminateCase. It prints the name in place of the raw bytes.
void PrintTo(const TerminateCase& which, std::ostream* out) {
    *out << which.name;
}

class EnvCheckerTerminate : public EnvCheckerTest, public ::testing::WithParamInterface<TerminateCase> {};

TEST_P(EnvCheckerTerminate, StartsANewRunAndDropsTheOldResults) {
    const TerminateCase& which = GetParam();
    m_gate.holdType(which.held_test);
    initialize();
    // V4CHECK is reached by Start alone, whereas the later states need the start button pressed in
    // V4READY. startFullRun would wait for V4READY and never get there with the IPv4 test held.
    if (which.state == QLENV_STATE_V4CHECK) {
        model().Start();
    } else {
        startFullRun();
    }
    // Both waits are needed: the first shows that the worker is inside the held test, the second
    // that the model has reached the matching state on the main queue.
    ASSERT_TRUE(pumpUntil([this] { return m_gate.entered(); }));
    ASSERT_TRUE(pumpUntilState(which.state));
    const std::uint32_t old_tag = model().runTag();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the new run's tag is a later millisecond

    // In V4CHECK the terminate button is shown inert, so only the engine's direct route reaches it.
    if (which.state == QLENV_STATE_V4CHECK) {
        pressRegardless(15);
    } else {
        ASSERT_EQ(viewState(15), QL_VIEW_STATE_SHOW);
        press(15);
    }
    // When V4CHECK itself is terminated the state already matches, but pumpUntil runs the queue
    // once before it looks. The changed tag below is what proves that a new run has begun.
    ASSERT_TRUE(pumpUntilState(QLENV_STATE_V4CHECK));
    EXPECT_NE(model().runTag(), old_tag);
    EXPECT_EQ(model().substate(), QLENV_SUBSTATE_FULL);

    // The held test of the old run ends now; its results arrive after the new run began.
    m_gate.release();
    ASSERT_TRUE(pumpUntilState(QLENV_STATE_V4READY));
    // Handles results still queued after V4READY, so that a late one from the old run would have
    // its effect before the checks below.
    m_queue->runPending();
    if (which.indicator != 0) {
        // The new run hid all results at its start and has only done the IPv4 check so far, so a
        // visible indicator could only come from the old run.
        EXPECT_EQ(viewState(which.indicator), QL_VIEW_STATE_HIDE) << which.name;
    }
    if (which.state == QLENV_STATE_LINESTSCHECK) {
        EXPECT_TRUE(widget(10)->IntList().empty());
    }
    // Usage events belong to END, which neither the terminated run nor the new one has reached.
    EXPECT_TRUE(m_log->events.empty());
}

INSTANTIATE_TEST_SUITE_P(
    States, EnvCheckerTerminate,
    ::testing::Values(TerminateCase{"V4CHECK", QLENV_STATE_V4CHECK, QLENV_RESULT_IPV4, 0},
                      TerminateCase{"V6CHECK", QLENV_STATE_V6CHECK, QLENV_RESULT_IPV6, 7},
                      TerminateCase{"LINETYPECHECK", QLENV_STATE_LINETYPECHECK, QLENV_RESULT_NATTYPE, 8},
                      TerminateCase{"LINESTSCHECK", QLENV_STATE_LINESTSCHECK, QLENV_RESULT_LINESTS_ONE, 9},
                      TerminateCase{"AUDTYPECHECK", QLENV_STATE_AUDTYPECHECK, QLENV_RESULT_AUDTYPE, 11},
                      TerminateCase{"AUDPERCHECK", QLENV_STATE_AUDPERCHECK, QLENV_RESULT_AUDPER, 12},
                      TerminateCase{"CPUPERCHECK", QLENV_STATE_CPUPERCHECK, QLENV_RESULT_CPU, 14}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(EnvCheckerTest, RechecksFromEndRunTheirPartAndEndAgain) {
    initialize();
    startFullRun();
    ASSERT_TRUE(pumpUntilState(QLENV_STATE_END));

    struct Recheck {
        int button;
        QLENV_SUBSTATE substate;
        std::vector<int> states;
    };
    // The full re-check has to be last: it halts in V4READY for the start button, while each of
    // the others returns to END, where the next button is accepted.
    const Recheck rechecks[] = {
        {3, QLENV_SUBSTATE_LINE, {5, 6, 7, 11}},
        {4, QLENV_SUBSTATE_AUDIO, {8, 9, 11}},
        {5, QLENV_SUBSTATE_CPU, {10, 11}},
        {6, QLENV_SUBSTATE_FULL, {2, 4}},
    };
    size_t events = m_log->events.size();
    for (const Recheck& recheck : rechecks) {
        m_states.clear();
        const std::uint32_t tag = model().runTag();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        press(recheck.button);
        const QLENV_STATE last = static_cast<QLENV_STATE>(recheck.states.back());
        // The state alone is not enough, since the model is still in END right after the press and
        // would match at once. The number of recorded states makes the wait last until the
        // re-check has gone through its part.
        ASSERT_TRUE(pumpUntil([&] {
            return m_states.size() >= recheck.states.size() && model().state() == last;
        })) << "button "
            << recheck.button;
        EXPECT_EQ(m_states, recheck.states) << "button " << recheck.button;
        EXPECT_EQ(model().substate(), recheck.substate);
        EXPECT_NE(model().runTag(), tag);
        if (last == QLENV_STATE_END) {
            // The expected count is raised by one for each re-check that ends in END, from 1 to 4
            // over the three partial ones. The full one stops before END and adds nothing.
            EXPECT_EQ(m_log->events.size(), ++events);
        }
    }
}

TEST_F(EnvCheckerTest, AnyOtherEventInEndRepeatsEndWithANewTag) {
    initialize();
    startFullRun();
    ASSERT_TRUE(pumpUntilState(QLENV_STATE_END));
    ASSERT_EQ(m_log->events.size(), 1u);
    const std::uint32_t tag = model().runTag();
    m_announced.clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));

    pressRegardless(15);  // the inert terminate button
    m_queue->runPending();
    EXPECT_EQ(model().state(), QLENV_STATE_END);
    EXPECT_NE(model().runTag(), tag);
    // Entering END again sends the usage event again, although nothing was measured.
    EXPECT_EQ(m_log->events.size(), 2u);
    // Only the state, the error value and the buttons are announced; the result widgets are left
    // out because their values did not change.
    EXPECT_EQ(announcedWidgets(14), (std::vector<int>{16, 17, 3, 4, 5, 6, 15}));
}

TEST_F(EnvCheckerTest, NoUsageEventWhileLoggingIsOffOrTheContextIsGone) {
    m_log->enabled = false;
    initialize();
    startFullRun();
    ASSERT_TRUE(pumpUntilState(QLENV_STATE_END));
    EXPECT_TRUE(m_log->events.empty());

    // The fixture holds the only lasting strong reference, so the expiry below shows that the
    // model does not keep the log context alive. The run that follows must then cope with a
    // context that is gone.
    std::weak_ptr<RecordingLogContext> watch = m_log;
    m_log.reset();
    ASSERT_TRUE(watch.expired());
    press(6);
    ASSERT_TRUE(pumpUntilState(QLENV_STATE_V4READY));
    press(2);
    ASSERT_TRUE(pumpUntilState(QLENV_STATE_END));  // and nothing breaks
}

TEST_F(EnvCheckerTest, EveryMeasurementFailingCountsAsTheLimit) {
    m_checker.line = QLEnvResult{-1, -1};
    initialize();
    startFullRun();
    ASSERT_TRUE(pumpUntilState(QLENV_STATE_END));
    // A failed measurement counts as 100 ms. Each entry is then 0, where 30 ms gave 70, and the
    // event reports a mean of 100 with a deviation of 0.
    EXPECT_EQ(widget(10)->IntList(), std::vector<std::int32_t>(25, 0));
    EXPECT_EQ(value(9), 2);
    ASSERT_EQ(m_log->events.size(), 1u);
    EXPECT_EQ(m_log->events[0].int_params.at("has_roomdesc"), 100);
    EXPECT_EQ(m_log->events[0].int_params.at("record_take"), 0);
}

TEST_F(EnvCheckerTest, FailedNatTypeGivesLineType12WhateverElse) {
    // The value 4 next to the failed status must be ignored, and so must the gateway result; line
    // type 12 comes from the NAT failure alone.
    m_checker.nat = QLEnvResult{-1, 4};
    m_checker.upnp = QLEnvResult{0, 1};
    initialize();
    startFullRun();
    ASSERT_TRUE(pumpUntilState(QLENV_STATE_END));
    EXPECT_EQ(value(8), 12);
}

TEST_F(EnvCheckerTest, WithoutADriverAudioIsRatedFiveAndThree) {
    initialize(false);
    startFullRun();
    ASSERT_TRUE(pumpUntilState(QLENV_STATE_END));
    EXPECT_EQ(value(11), 5);
    EXPECT_EQ(value(12), 3);
    // With a null driver there is no view state to change, so the driver panel is never announced.
    EXPECT_TRUE(announcedWidgets(1).empty());
}

TEST_F(EnvCheckerTest, SlowCpuIsMeasuredOnceAndCapped) {
    m_checker.cpu = QLEnvResult{0, 6200};
    initialize();
    startFullRun();
    ASSERT_TRUE(pumpUntilState(QLENV_STATE_END));
    // The quick 600 ms result is measured twice, but 6200 ms is accepted after one call. The
    // displayed value is cut to 5000 and the rating rises from 1 to 2.
    EXPECT_EQ(m_checker.cpuCalls(), 1);
    EXPECT_EQ(value(13), 5000);
    EXPECT_EQ(value(14), 2);
}

TEST_F(EnvCheckerTest, TargetAnswersTheUndefinedWidgetOutsideItsPanel) {
    EXPECT_EQ(model().Target(7, 14), model().Target(18, 14));  // not initialised: the undefined widget
    EXPECT_EQ(model().Target(7, 14)->ViewState(), QL_VIEW_STATE_HIDE);
    initialize();
    QLWidgetBinder* v6 = model().Target(7, 14);
    EXPECT_NE(v6, model().Target(18, 14));
    // Start values outside the expected range, so the checks fail unless GetRange writes both.
    int min = -1;
    int max = -1;
    v6->GetRange(min, max);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 1);
    EXPECT_EQ(model().Target(7, 1), model().Target(18, 14));
    // Widget ids 0 and 18 lie just outside the panel's range, and both get the same undefined
    // widget as a wrong panel does.
    EXPECT_EQ(model().Target(0, 14), model().Target(18, 14));
    // The fixture's route ignores the text argument, so "x" leads to the same widget object.
    EXPECT_EQ(m_app.Target(7, 14, "x"), v6);  // the engine's route for panel 14
}

}  // namespace
}  // namespace envtest
