/*
 * Checks what the engine does on each tick and how it handles events posted from other threads.
 * The cases built on RtpSesTickTest plant timers in the instance, move the manual clock, have a
 * tick handled and compare a snapshot taken on the engine thread. Where messages must pile up, an
 * EngineBlocker occupies that thread until it is released. The RtpSesTimerThreadTest cases start
 * the module themselves and let the real timer thread post the ticks, because the shared fixture
 * turns that timer off.
 */
#include "engine_test_support.h"

#include <IVTUDPPortKeeper.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using veltrano_test::EngineBlocker;
using veltrano_test::g_manual_now;
using veltrano_test::on_engine;
using veltrano_test::tick_and_wait;
using veltrano_test::wait_until;

/* Engine with a manual clock and ticks posted by the test. */
class RtpSesTickTest : public veltrano_test::EngineFixture {
protected:
    /** Advances the clock by `ms` and has one tick handled. */
    void tick_after(uint32_t ms) {
        // The clock moves before the tick is posted, because a tick counts the time that has
        // passed when it is handled; the other way round, `ms` would fall to the next tick.
        g_manual_now.fetch_add(ms);
        ASSERT_TRUE(tick_and_wait());
    }

    // A plain copy of the instance's timers, which a test can compare at leisure after the engine
    // has gone on. The defaults stand for a field that was not copied.
    struct Fields {
        uint8_t time_limited = 0;
        int32_t time_limit_ms = 0;
        int32_t cooldown_ms = 0;
        int32_t restore_timer_ms = 0;
        int32_t restore_retries = 0;
        int32_t join_id = 0;
        std::string room_id;
        // Holds the first signalling entry alone, and of that just the two members copied below; a
        // test that uses another entry has to read it from the instance.
        RTP_SES_SIGNALING_CTX sig[1];
    };

    // The lambda may fill a local by reference because on_engine returns after the body has run.
    // Passing through the engine thread also puts the snapshot behind the messages queued before
    // it.
    Fields snapshot_fields() {
        Fields copy;
        EXPECT_EQ(on_engine(&m_handle,
                            [&](RTP_SES_OBJ* obj) {
                                copy.time_limited = obj->time_limited.load();
                                copy.time_limit_ms = obj->time_limit_ms;
                                copy.cooldown_ms = obj->cooldown_ms;
                                copy.restore_timer_ms = obj->restore_timer_ms;
                                copy.restore_retries = obj->restore_retries;
                                copy.join_id = obj->join_id;
                                copy.room_id = obj->room_id;
                                copy.sig[0].active = obj->sig[0].active;
                                copy.sig[0].elapsed_ms = obj->sig[0].elapsed_ms;
                            }),
                  RTP_SES_OK);
        return copy;
    }
};

// Ticks do not pile up behind a busy engine, and no time is lost by that: the single tick takes
// the whole 350 ms off the three timers, leaving 29650, 650 and 2650. Signalling is the exception,
// as it goes from 800 to 900 whatever the clock says.
TEST_F(RtpSesTickTest, BusyEngineGetsOneTickThatCountsTheRealTime) {
    ASSERT_EQ(on_engine(&m_handle,
                        [](RTP_SES_OBJ* obj) {
                            obj->time_limited = 1;
                            obj->time_limit_ms = 30000;
                            obj->cooldown_ms = 1000;
                            obj->restore_retries = 2;
                            obj->restore_timer_ms = 3000;
                            obj->sig[0].active = 1;
                            obj->sig[0].elapsed_ms = 800;
                        }),
              RTP_SES_OK);
    const uint32_t ticks_before = rtp_ses_ticks_handled();
    {
        // The inner block ends the blocker's life, and with it its thread, before the results are
        // looked at.
        EngineBlocker blocker(&m_handle);
        ASSERT_TRUE(blocker.entered());
        EXPECT_TRUE(rtp_ses_post_tick());
        EXPECT_FALSE(rtp_ses_post_tick()) << "a second tick while one is queued is skipped";
        EXPECT_FALSE(rtp_ses_post_tick());
        // Moved after the tick was queued and still counted, which shows that the time is read
        // when the tick is handled and not when it is posted.
        g_manual_now.fetch_add(350);
        EXPECT_EQ(blocker.join(), RTP_SES_OK);
    }
    ASSERT_TRUE(wait_until([&] { return rtp_ses_ticks_handled() == ticks_before + 1; }));
    const Fields fields = snapshot_fields();
    // Asked again after the snapshot: a second tick left in the queue would have been handled
    // before it and would show up here.
    EXPECT_EQ(rtp_ses_ticks_handled(), ticks_before + 1);
    EXPECT_EQ(fields.time_limit_ms, 30000 - 350);
    EXPECT_EQ(fields.cooldown_ms, 1000 - 350);
    EXPECT_EQ(fields.restore_timer_ms, 3000 - 350);
    EXPECT_EQ(fields.sig[0].elapsed_ms, 900u) << "signalling counts 100 ms per tick";
}

TEST_F(RtpSesTickTest, SignalingGivesUpAfterSixteenSecondsOfTicks) {
    ASSERT_EQ(netc_initModule(), NETC_ERR_WRONG_STATE) << "the engine started the socket layer";
    /* A pair kept open for the member, as the signalling start registers it. */
    const RTP_SES_ENDPOINT_PAIR pair = veltrano_test::loopback_pair();
    // The keeper is one object for the whole process, so the pair registered here is the same one
    // that the engine gives up later.
    auto keeper = VELTRANO::IVTUDPPortKeeper::getSingletonInstance();
    ASSERT_TRUE(keeper->addUdpPortSet(pair.local, pair.remote));
    ASSERT_EQ(on_engine(&m_handle,
                        [&](RTP_SES_OBJ* obj) {
                            obj->join_id = 1234;
                            // Uses entry 5 rather than the first, so the tick has to go through
                            // the entries to find the active one.
                            RTP_SES_SIGNALING_CTX& ctx = obj->sig[5];
                            ctx.active = 1;
                            ctx.elapsed_ms = 0;
                            ctx.temporary = 1;
                            ctx.remote_client_id = "member-a";
                            ctx.room_id = "room-1";
                            ctx.endpoint_pairs = {pair};
                        }),
              RTP_SES_OK);
    // Each tick tests the elapsed time first and adds 100 ms after. The 160th tick therefore sees
    // 15900, keeps waiting and leaves 16000, and the 161st is the one that gives up.
    for (int tick = 0; tick < 160; ++tick) {
        tick_after(100);
    }
    EXPECT_EQ(m_recorder.added_count(), 0u) << "still waiting at 15900 ms";
    uint32_t elapsed = 0;
    ASSERT_EQ(on_engine(&m_handle, [&](RTP_SES_OBJ* obj) { elapsed = obj->sig[5].elapsed_ms; }), RTP_SES_OK);
    EXPECT_EQ(elapsed, 16000u);

    tick_after(100);
    ASSERT_EQ(m_recorder.added_count(), 1u);
    // Both names refer into the recorder's vector, so they are used before the next tick, which
    // could add an entry and move the others.
    const auto& [member, info] = m_recorder.added[0];
    EXPECT_EQ(member.clientId(), "member-a");
    // The family is that of the IPv4 pair planted above, and the temporary room kind follows from
    // ctx.temporary.
    EXPECT_EQ(member.addressFamily(), NETC_AF_INET4);
    EXPECT_EQ(member.roomKind(), rtp_ses::MemberID::kRoomKindTemporary);
    EXPECT_EQ(info.result, RTP_SES_ERR_SIGNALING_TIMEOUT);
    // The member never reached a slot, hence -1 and an empty receive buffer in the report.
    EXPECT_EQ(info.slot, -1);
    EXPECT_EQ(info.recvbuf.current, 0u);
    // Removing the pair fails because it is no longer registered: the engine had taken it out when
    // signalling timed out.
    EXPECT_FALSE(keeper->delUdpPortSet(pair.local, pair.remote)) << "the pair was given up with the member";
    EXPECT_TRUE(m_log.waitFor(
        {"ERR OTHER add_member failed (signaling timeout)", "remoteId:member-a", "roomId:room-1"}));
    tick_after(100);
    EXPECT_EQ(m_recorder.added_count(), 1u) << "reported once";
}

TEST_F(RtpSesTickTest, TimeLimitedJoinEndsWithNotifyLeaveAndStartsTheCooldown) {
    ASSERT_EQ(on_engine(&m_handle,
                        [](RTP_SES_OBJ* obj) {
                            obj->time_limited = 1;
                            obj->time_limit_ms = 30000;
                            obj->join_id = 77;
                            obj->room_id = "room-t";
                        }),
              RTP_SES_OK);
    // Stops 1 ms short of the limit, so the next tick shows that the join ends exactly when the
    // time left reaches 0.
    tick_after(29999);
    EXPECT_TRUE(m_recorder.leave_list().empty());
    tick_after(1);
    EXPECT_EQ(m_recorder.leave_list(), std::vector<int32_t>{77});
    Fields fields = snapshot_fields();
    EXPECT_EQ(fields.time_limited, 0);
    EXPECT_EQ(fields.time_limit_ms, -1);
    /* The leave sets 5000 and the cool-down duty of the same tick already counts that tick's 1 ms. */
    EXPECT_EQ(fields.cooldown_ms, 4999);
    EXPECT_EQ(fields.join_id, 0);
    EXPECT_TRUE(fields.room_id.empty());
    // 4999 - 4998 leaves 1, and the last millisecond takes the cool-down to its end, where it is
    // stored as -1 instead of 0.
    tick_after(4998);
    EXPECT_EQ(snapshot_fields().cooldown_ms, 1);
    tick_after(1);
    EXPECT_EQ(snapshot_fields().cooldown_ms, -1) << "a finished cool-down reads -1";
}

// Each expiry of the 3000 ms timer uses up one attempt: the retries go from 2 to 1 at 3000 ms and
// to 0 at 6000. The expiry at 9000 finds none left and reports the leave with the join id.
TEST_F(RtpSesTickTest, RestoreWithoutRoomClientGivesUpAfterThreeAttempts) {
    ASSERT_EQ(on_engine(&m_handle,
                        [](RTP_SES_OBJ* obj) {
                            obj->restore_retries = 2;
                            obj->restore_timer_ms = 3000;
                            obj->join_id = 55;
                        }),
              RTP_SES_OK);
    tick_after(3000);
    EXPECT_EQ(snapshot_fields().restore_retries, 1);
    // One millisecond short of a full period, which shows that the first expiry set the timer to
    // 3000 again.
    tick_after(2999);
    EXPECT_EQ(snapshot_fields().restore_retries, 1);
    tick_after(1);
    EXPECT_EQ(snapshot_fields().restore_retries, 0);
    EXPECT_TRUE(m_recorder.leave_list().empty());
    tick_after(3000);
    EXPECT_EQ(m_recorder.leave_list(), std::vector<int32_t>{55});
    EXPECT_EQ(snapshot_fields().restore_retries, -1) << "the leave clears the restore timer";
}

// Stands in for a host callback that fails; its message must turn up in the engine's log line.
void throwing_notify_leave(void*, int32_t) {
    throw std::runtime_error("callback failed");
}

// The cool-down starts at 0, so ending at 4800 proves two things: the leave had set 5000 before
// the callback threw, and the cool-down was still counted in that tick (4900) and in the next
// (4800).
TEST_F(RtpSesTickTest, ThrowingCallbackDoesNotStopTheEngine) {
    ASSERT_EQ(on_engine(&m_handle,
                        [](RTP_SES_OBJ* obj) {
                            obj->notify.notify_leave = throwing_notify_leave;
                            obj->time_limited = 1;
                            obj->time_limit_ms = 100;
                            obj->cooldown_ms = 0;
                        }),
              RTP_SES_OK);
    tick_after(100);
    EXPECT_TRUE(
        m_log.waitFor({"ERR OTHER RTP-SES handler failed", "kind:time limit", "what:callback failed"}));
    tick_after(100);
    EXPECT_EQ(snapshot_fields().cooldown_ms, 5000 - 200) << "later duties and ticks still run";
}

/* Room events as a test poster sends them; the handler runs on the engine thread. */
struct TestRoomEvent {
    // Points to a counter local to the test, so a test has to see its events handled before it
    // returns.
    std::atomic<int>* handled;
    int sequence;
};
// File-level state because the handler is passed as a template argument and so is a plain function
// that captures nothing. A test that uses it resets both values first.
std::atomic<int> g_last_sequence{-1};
bool g_in_order = true;
// An event is in order if its number follows the last one, the first being 0 after -1. The counter
// is raised last, so a test that has seen the count also sees the order flag written before it.
void handle_test_room_event(TestRoomEvent& event) {
    g_in_order = g_in_order && event.sequence == g_last_sequence.load() + 1;
    g_last_sequence.store(event.sequence);
    event.handled->fetch_add(1);
}
// Counts before it throws, so the test can tell that the handler was reached.
void throwing_room_event(TestRoomEvent& event) {
    event.handled->fetch_add(1);
    throw std::runtime_error("room handler failed");
}

// With the engine thread held, no message returns to the pool, so exactly pool_size posts succeed
// and the next is refused at once rather than waiting.
TEST_F(RtpSesTickTest, RoomEventToAFullPoolIsDroppedCountedAndLogged) {
    std::atomic<int> handled{0};
    g_last_sequence.store(-1);
    g_in_order = true;
    const uint32_t pool_size = rtp_ses_pool_layouts[RTP_SES_POOL_VTROOM].count;
    {
        EngineBlocker blocker(&m_handle);
        ASSERT_TRUE(blocker.entered());
        for (uint32_t i = 0; i < pool_size; ++i) {
            // The extra parentheses keep the comma between the template arguments from splitting
            // the macro's argument in two.
            ASSERT_TRUE((rtp_ses_post_event<RTP_SES_POOL_VTROOM, handle_test_room_event>(
                TestRoomEvent{&handled, static_cast<int>(i)})));
        }
        // Numbered -5 so that the event would break the order check if it were delivered after
        // all.
        EXPECT_FALSE(
            (rtp_ses_post_event<RTP_SES_POOL_VTROOM, handle_test_room_event>(TestRoomEvent{&handled, -5})));
        EXPECT_EQ(rtp_ses_pool_dropped(RTP_SES_POOL_VTROOM), 1u);
        EXPECT_EQ(rtp_ses_pool_dropped(RTP_SES_POOL_RTPAUD), 0u) << "each pool counts its own";
        EXPECT_EQ(blocker.join(), RTP_SES_OK);
    }
    ASSERT_TRUE(wait_until([&] { return handled.load() == static_cast<int>(pool_size); }));
    EXPECT_TRUE(g_in_order);
    EXPECT_TRUE(
        m_log.waitFor({"WARNING OTHER RTP-SES event dropped", "pool:vtroom", "dropped:1", "total:1"}));
    /* The pool is whole again: the whole ring can be posted once more. */
    for (uint32_t i = 0; i < pool_size; ++i) {
        // The numbers carry on from pool_size, and each event is handled before the next is
        // posted, so the posts succeed only if messages come back to the pool.
        ASSERT_TRUE((rtp_ses_post_event<RTP_SES_POOL_VTROOM, handle_test_room_event>(
            TestRoomEvent{&handled, static_cast<int>(pool_size + i)})));
        ASSERT_TRUE(wait_until([&] { return handled.load() == static_cast<int>(pool_size + i + 1); }));
    }
    EXPECT_EQ(rtp_ses_pool_dropped(RTP_SES_POOL_VTROOM), 1u);
}

TEST_F(RtpSesTickTest, ThrowingEventHandlerStillReturnsItsMessage) {
    std::atomic<int> handled{0};
    const uint32_t pool_size = rtp_ses_pool_layouts[RTP_SES_POOL_P2PCONN].count;
    // Goes two past the pool's size: if a throwing handler kept its message, the pool would be
    // empty after pool_size rounds and the next post would be refused.
    for (uint32_t i = 0; i < pool_size + 2; ++i) {
        ASSERT_TRUE(
            (rtp_ses_post_event<RTP_SES_POOL_P2PCONN, throwing_room_event>(TestRoomEvent{&handled, 0})));
        ASSERT_TRUE(wait_until([&] { return handled.load() == static_cast<int>(i + 1); }));
    }
    EXPECT_EQ(rtp_ses_pool_dropped(RTP_SES_POOL_P2PCONN), 0u);
    EXPECT_TRUE(
        m_log.waitFor({"ERR OTHER RTP-SES handler failed", "kind:event", "what:room handler failed"}));
}

TEST_F(RtpSesTickTest, EventsAreRefusedOnceTheModuleStops) {
    std::atomic<int> handled{0};
    // Ends the module inside the test; the fixture's TearDown sees that it is no longer running
    // and does not end it a second time.
    ASSERT_EQ(rtp_ses_EndModule(), RTP_SES_OK);
    EXPECT_FALSE((rtp_ses_post_event<RTP_SES_POOL_REC, handle_test_room_event>(TestRoomEvent{&handled, 0})));
    EXPECT_FALSE(rtp_ses_post_tick());
    EXPECT_EQ(handled.load(), 0);
}

/* The timer's period for one case; the next case's module ticks as the product's however this one ends. */
struct TickPeriod {
    // Put in place before the module is started, as the cases below do. The destructor also runs
    // when an ASSERT leaves the test early.
    explicit TickPeriod(uint32_t ms) { rtp_ses_test_SetTickMs(ms); }
    ~TickPeriod() { rtp_ses_test_SetTickMs(0); }
    TickPeriod(const TickPeriod&) = delete;
    TickPeriod& operator=(const TickPeriod&) = delete;
};

/* Gives the instance a duty that waits for ticks for a minute: a cool-down. */
void give_a_waiting_duty(RTP_SES_CTX* handle) {
    // Goes through on_engine because that notes the new duty before returning, so its time starts
    // there and not at some later message.
    EXPECT_EQ(on_engine(handle, [](RTP_SES_OBJ* obj) { obj->cooldown_ms = 60000; }), RTP_SES_OK);
}

TEST(RtpSesTimerThreadTest, RealTimerTicksAndNeverQueuesMoreThanOne) {
    ASSERT_EQ(rtp_ses_InitModule(), RTP_SES_OK);
    RTP_SES_CTX handle{};
    ASSERT_EQ(rtp_ses_SetupInstance(&handle, {nullptr, nullptr}), RTP_SES_OK);
    give_a_waiting_duty(&handle);
    const uint32_t before = rtp_ses_ticks_handled();
    // Two ticks rather than one show that the timer goes on after its first tick.
    EXPECT_TRUE(wait_until([before] { return rtp_ses_ticks_handled() >= before + 2; }));
    {
        EngineBlocker blocker(&handle);
        ASSERT_TRUE(blocker.entered());
        /* Over several timer periods the mailbox holds at most the one tick. */
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(450);
        uint32_t most = 0;
        while (std::chrono::steady_clock::now() < until) {
            // The blocker's own call is already being handled and no longer queued, so what is
            // counted here is the timer's ticks.
            most = std::max(most, rtp_ses_queued_messages());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_LE(most, 1u);
    }
    EXPECT_EQ(rtp_ses_EndModule(), RTP_SES_OK);
}

// With no duty waiting the timer does not tick at all; a duty that comes wakes it, and its first tick
// counts only the time since it came, not the quiet spell before (the engine's clock is moved on 50 s
// there and stands still after).
TEST(RtpSesTimerThreadTest, TicksOnlyWhileADutyWaits) {
    const TickPeriod period(1);
    // With this clock the timer thread still wakes in real time, but each tick measures no elapsed
    // time unless the test moves the clock.
    g_manual_now.store(1000);
    rtp_ses_test_SetClock(veltrano_test::manual_clock);
    ASSERT_EQ(rtp_ses_InitModule(), RTP_SES_OK);
    RTP_SES_CTX handle{};
    ASSERT_EQ(rtp_ses_SetupInstance(&handle, {nullptr, nullptr}), RTP_SES_OK);

    const uint32_t quiet = rtp_ses_ticks_handled();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // 300 periods
    EXPECT_EQ(rtp_ses_ticks_handled(), quiet);

    // Moved before the duty is given: if the quiet spell were charged to it, the cool-down would
    // read 60000 - 50000 = 10000 instead of the full 60000 expected below.
    g_manual_now.fetch_add(50000);
    give_a_waiting_duty(&handle);
    const uint32_t armed = rtp_ses_ticks_handled();
    EXPECT_TRUE(wait_until([armed] { return rtp_ses_ticks_handled() >= armed + 2; }));
    int32_t left = 0;
    EXPECT_EQ(on_engine(&handle, [&left](RTP_SES_OBJ* obj) { left = obj->cooldown_ms; }), RTP_SES_OK);
    EXPECT_EQ(left, 60000);

    // Once the duty is done, at most the tick already on its way still comes.
    EXPECT_EQ(on_engine(&handle, [](RTP_SES_OBJ* obj) { obj->cooldown_ms = -1; }), RTP_SES_OK);
    const uint32_t done = rtp_ses_ticks_handled();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LE(rtp_ses_ticks_handled(), done + 2);

    // The module ends before the clock is given back, so the engine does not change clocks while
    // it runs; without the fixture there is no TearDown to do this.
    EXPECT_EQ(rtp_ses_EndModule(), RTP_SES_OK);
    rtp_ses_test_SetClock(nullptr);
}

// The timer thread sleeps until its next tick, and the end of the module wakes it: with a two-minute
// period an end that waited for the tick would take it whole.
TEST(RtpSesTimerThreadTest, EndingTheModuleDoesNotWaitForTheNextTick) {
    const TickPeriod period(120000);
    ASSERT_EQ(rtp_ses_InitModule(), RTP_SES_OK);
    RTP_SES_CTX handle{};
    ASSERT_EQ(rtp_ses_SetupInstance(&handle, {nullptr, nullptr}), RTP_SES_OK);
    give_a_waiting_duty(&handle);
    // Time for the thread to begin its wait for the tick; were it not there yet, it would see the end at
    // its first look and the case would prove nothing, but not fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(rtp_ses_EndModule(), RTP_SES_OK);
    // Half the period: generous to a slow machine, yet well short of the 120 s that waiting for
    // the tick would take.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

}  // namespace
