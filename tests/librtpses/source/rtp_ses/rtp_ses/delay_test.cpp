/*
 * Tests how the engine measures delays to a member and sizes that member's receive buffer. A test
 * plays the audio session's part by calling callback_rtt or callback_rtp_audio, waits until the
 * engine thread has handled the message, and then reads the member slot, the notifications and the
 * log. Slot fields are touched only on the engine thread, through on_engine, and time moves only
 * when a test advances g_manual_now. The later fixtures add a room: first a plain client that
 * collects the announced buffer sizes, then a second engine that counts them in its own delay.
 */
#include "delay_test_support.h"
#include "engine_room_fixture.h"

#include <RTPSESUserMessage.h>
#include <rtp_aud_internal.h>
#include <rtp_ses_media_state_internal.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace {

using veltrano_test::close_member_slots;
using veltrano_test::DelayCallbacks;
using veltrano_test::EngineFixture;
using veltrano_test::EngineRoomFixture;
using veltrano_test::g_manual_now;
using veltrano_test::on_engine;
using veltrano_test::open_member_slot;
using veltrano_test::set_concealed;
using veltrano_test::wait_until;

constexpr const char* kMember = "client-b";
// In the order current, maximum, minimum, in milliseconds: the buffer opens at 40 and may range
// from 20 to 60.
constexpr RTP_SES_RECVBUFSETTING kSetting{40, 60, 20};

/* ---- Rate tables ---- */

struct RateCase {
    uint32_t rate;
    uint32_t grade;
    uint32_t family;
    // Concealed samples per second that count as too many. The adaptive tests multiply it by the
    // length of the interval.
    uint32_t threshold;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it in place of a dump of
// the struct's bytes.
void PrintTo(const RateCase& c, std::ostream* out) {
    *out << c.rate;
}

class RtpSesDelayRateTest : public ::testing::TestWithParam<RateCase> {};

TEST_P(RtpSesDelayRateTest, ClassifiesTheRate) {
    EXPECT_EQ(get_rate_grd(GetParam().rate), GetParam().grade);
    EXPECT_EQ(get_rate_cat(GetParam().rate), GetParam().family);
    EXPECT_EQ(rtp_ses_intpol_threshold(GetParam().rate), GetParam().threshold);
}

// The last three rates belong to no grade or family and give 0xFFFFFFFF for both, yet they still
// get a threshold, so a caller of the threshold function needs no check of the rate first.
const RateCase kRates[] = {
    {11025, 242, 0, 200},
    {12000, 242, 1, 200},
    {22050, 241, 0, 400},
    {24000, 241, 1, 400},
    {44100, 240, 0, 800},
    {48000, 240, 1, 800},
    {8000, 0xFFFFFFFFu, 0xFFFFFFFFu, 200},
    {32000, 0xFFFFFFFFu, 0xFFFFFFFFu, 800},
    {0, 0xFFFFFFFFu, 0xFFFFFFFFu, 200},
};

INSTANTIATE_TEST_SUITE_P(Rates, RtpSesDelayRateTest, ::testing::ValuesIn(kRates));

/* ---- One member with a real audio session ---- */

/** What a test reads of the member slot. */
struct SlotView {
    // Half the round trip in milliseconds, or -1 while nothing has been measured.
    int32_t network_delay;
    // 0 means not measured yet, which is why a measured total of 0 is stored as 1.
    uint32_t total_delay;
    RTP_SES_RECVBUFSETTING recvbuf;
    // 1 while the engine sizes the buffer itself, 0 after a manual size or once the adaptive phase
    // has ended.
    uint8_t mode;
    // Value of the test clock at which the current observation interval began. Growing the buffer
    // starts a new interval.
    uint32_t start;
    // Buffer-full and buffer-empty events within the current interval; the third one grows the
    // buffer and sets this back to 0.
    uint32_t limit_breaks;
    // How many of the coming round trips still repeat the final size to the member; each of them
    // takes one off.
    uint32_t resends;
    uint32_t rtt_updates;
    uint32_t session_delay; /* what the audio session was last given */
    uint32_t concealed;     /* the session's read-side concealment counter */
    bool occupied;
};

// Opens one member in slot 0 with a real audio session and offers shortcuts to report events for
// it and to read its state. Derived fixtures choose the receive rate by overriding recvRate.
class DelayMemberFixture : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        RTP_SES_NOTIFYFUNCS funcs{};
        m_delay.install(funcs);
        ASSERT_EQ(rtp_ses_SetNotifyFuncs(&m_handle, &funcs, &m_delay), RTP_SES_OK);
        openMember(kSetting, recvRate());
    }
    void TearDown() override {
        // The slots have to be closed on the engine thread, so this comes before the base class
        // takes its fixture down.
        EXPECT_EQ(on_engine(&m_handle, [](RTP_SES_OBJ* obj) { close_member_slots(obj); }), RTP_SES_OK);
        EngineFixture::TearDown();
    }

    /** The rate the member's audio is received at. */
    virtual uint32_t recvRate() const { return 48000; }

    void openMember(RTP_SES_RECVBUFSETTING setting, uint32_t rate) {
        bool opened = false;
        ASSERT_EQ(on_engine(&m_handle,
                            [&](RTP_SES_OBJ* obj) {
                                opened = open_member_slot(obj, 0, kMember, setting, rate);
                                // Points into the slot itself, not at a copy. The tests pass it to
                                // the callbacks the way the audio session would.
                                m_aud = &obj->remote[0].aud;
                            }),
                  RTP_SES_OK);
        ASSERT_TRUE(opened);
    }

    /** Runs `body` on the member slot on the engine thread. */
    void onSlot(const std::function<void(RTP_SES_OBJ*, RTP_SES_REMOTE_INFO&)>& body) {
        ASSERT_EQ(on_engine(&m_handle, [&](RTP_SES_OBJ* obj) { body(obj, obj->remote[0]); }), RTP_SES_OK);
    }

    SlotView slot() {
        SlotView view{};
        onSlot([&](RTP_SES_OBJ*, RTP_SES_REMOTE_INFO& r) {
            uint32_t added = 0;
            // The values are matched to SlotView by position, so a new field must be added at the
            // same place in both. The 0 stands for the concealment counter, which the call below
            // fills in.
            view = {r.network_delay,
                    r.total_delay,
                    r.recvbuf,
                    r.adjbufsize_mode,
                    r.adjbufsize_start,
                    r.limit_break_count,
                    r.notify_recvbuf_count,
                    r.update_rtt_count,
                    r.aud.recv_delay_ms,
                    0,
                    !r.member.empty()};
            (void)rtp_aud_GetIntpolCount(&r.aud, &added, &view.concealed);
        });
        return view;
    }

    /* The audio session's receive thread reports; the engine call behind it waits until it was handled. */
    void roundTrip(uint32_t rtt_ms) {
        callback_rtt(m_aud, nullptr, rtt_ms, nullptr);
        ASSERT_EQ(on_engine(&m_handle, [](RTP_SES_OBJ*) {}), RTP_SES_OK);
    }
    void audioEvent(RTP_AUD_CB_EVT_CODE code) {
        callback_rtp_audio(m_aud, code);
        ASSERT_EQ(on_engine(&m_handle, [](RTP_SES_OBJ*) {}), RTP_SES_OK);
    }
    // Only sets the session's counter. The tests follow it with a round trip, because that is when
    // the engine weighs it against the elapsed time.
    void concealed(uint32_t samples) {
        ASSERT_EQ(on_engine(&m_handle, [samples](RTP_SES_OBJ* obj) { set_concealed(obj, 0, samples); }),
                  RTP_SES_OK);
    }

    DelayCallbacks m_delay;
    rtp_aud_obj* m_aud = nullptr;
    const rtp_ses::MemberID m_member{NETC_AF_INET4, kMember, rtp_ses::MemberID::kRoomKindMember};
};

/* ---- Round trips and delays ---- */

using RtpSesDelayTest = DelayMemberFixture;

TEST_F(RtpSesDelayTest, RoundTripGivesNetworkAndTotalDelays) {
    uint32_t to_us = 0;
    uint32_t to_member = 0;
    // A known member without a measurement gives the state error; an unknown member, further down,
    // gives the not-running error.
    EXPECT_EQ(rtp_ses_GetTotalDelay(&m_handle, m_member, &to_us, &to_member), RTP_SES_ERR_STATE)
        << "nothing measured yet";
    // The values are chosen so that a missing or doubled part changes the sums below.
    onSlot([](RTP_SES_OBJ*, RTP_SES_REMOTE_INFO& r) {
        r.capture_delay = 10;
        r.capture_internal_delay = 2;
        r.render_delay = 8;
        r.render_internal_delay = 1;
        r.remote_recvbuf_size = 42;
        r.remote_capture_delay = 20;
        r.remote_capture_internal_delay = 4;
        r.remote_render_delay = 30;
        r.remote_render_internal_delay = 3;
    });

    // An odd value shows the rounding: 81 / 2 is 40 in whole milliseconds.
    roundTrip(81);
    SlotView view = slot();
    EXPECT_EQ(view.network_delay, 40);
    // The way from us to the member: our capture 10 + 2, the network 40, the member's buffer 42
    // and its render 30 + 3, together 127 ms.
    EXPECT_EQ(view.total_delay, 10u + 2 + 40 + 42 + 30 + 3);
    EXPECT_EQ(view.rtt_updates, 1u);
    EXPECT_EQ(m_delay.networkCount(), 1u);
    ASSERT_EQ(rtp_ses_GetTotalDelay(&m_handle, m_member, &to_us, &to_member), RTP_SES_OK);
    // The opposite way adds up to 117 - 4 = 113 ms and uses our own buffer of 40, not the 42 the
    // member announced.
    EXPECT_EQ(to_us, 40u + 4 + 20 + 40 + 8 + 1) << "network, member's capture, our buffer, our render";
    EXPECT_EQ(to_member, view.total_delay);
    // Both results are optional, so a caller may ask for one direction or just for the status.
    EXPECT_EQ(rtp_ses_GetTotalDelay(&m_handle, m_member, nullptr, nullptr), RTP_SES_OK);

    roundTrip(1);
    EXPECT_EQ(slot().network_delay, 0) << "half of 1 ms";
    onSlot([](RTP_SES_OBJ*, RTP_SES_REMOTE_INFO& r) {
        // Clears just the parts that enter the total towards the member. With a network delay of 0
        // the sum is then 0, which is the case checked next.
        r.capture_delay = r.capture_internal_delay = r.remote_recvbuf_size = 0;
        r.remote_render_delay = r.remote_render_internal_delay = 0;
    });
    roundTrip(1);
    EXPECT_EQ(slot().total_delay, 1u) << "a total of 0 is kept as 1";
    EXPECT_EQ(m_delay.networkCount(), 3u);
    EXPECT_TRUE(m_log.waitFor(
        {"INFO OTHER do_update_rtt", "networkDelay:40", "remoteId:client-b", "updateRttCount:1"}))
        << "the first update is kept at the default level";
    EXPECT_TRUE(m_log.waitFor({"INFO OTHER do_update_rtt", "audioFileDelay:0", "inputDelay:0"}));
    EXPECT_TRUE(m_log.matching({"do_update_rtt", "updateRttCount:2"}).empty())
        << "the next ones are debug lines";

    const rtp_ses::MemberID stranger{NETC_AF_INET4, "client-x", rtp_ses::MemberID::kRoomKindMember};
    EXPECT_EQ(rtp_ses_GetTotalDelay(&m_handle, stranger, &to_us, &to_member), RTP_SES_ERR_NOT_RUNNING);
    const rtp_ses::MemberID linked{NETC_AF_INET4, kMember, rtp_ses::MemberID::kRoomKindLinkedPeer};
    EXPECT_EQ(rtp_ses_GetTotalDelay(&m_handle, linked, &to_us, &to_member), RTP_SES_ERR_NOT_RUNNING)
        << "the room kind is part of the member";
}

TEST_F(RtpSesDelayTest, InputDelayFollowsTheLargestMemberDelayWithinTolerance) {
    const RTP_SES_INPUTMODEINFO on{1, 1, 1};
    ASSERT_EQ(rtp_ses_SetInputMode(&m_handle, &on), RTP_SES_OK);
    // Writes a total straight into a second slot that was never opened, to give the search for the
    // largest value a competitor.
    onSlot([](RTP_SES_OBJ* obj, RTP_SES_REMOTE_INFO&) { obj->remote[1].total_delay = 12; });
    auto member_total = [this](uint32_t total) {
        // With a round trip of 0 the capture delay is the only part left, so the member's total
        // becomes exactly this number.
        onSlot([total](RTP_SES_OBJ*, RTP_SES_REMOTE_INFO& r) { r.capture_delay = total; });
        roundTrip(0);
    };
    uint32_t delay = 0;
    member_total(5);
    ASSERT_EQ(rtp_ses_GetInputDelay(&m_handle, &delay), RTP_SES_OK);
    EXPECT_EQ(delay, 12u) << "the other member's 12 ms is the largest";
    member_total(25);
    ASSERT_EQ(rtp_ses_GetInputDelay(&m_handle, &delay), RTP_SES_OK);
    EXPECT_EQ(delay, 20u) << "25 and 12: capped at 20";
    member_total(18);
    ASSERT_EQ(rtp_ses_GetInputDelay(&m_handle, &delay), RTP_SES_OK);
    EXPECT_EQ(delay, 20u) << "18 differs by 2 only";
    // A difference of 5 is followed while the difference of 2 before was not. The tolerance keeps
    // small swings from moving the input delay at every round trip.
    member_total(15);
    ASSERT_EQ(rtp_ses_GetInputDelay(&m_handle, &delay), RTP_SES_OK);
    EXPECT_EQ(delay, 15u);

    const RTP_SES_INPUTMODEINFO off{1, 0, 1};
    ASSERT_EQ(rtp_ses_SetInputMode(&m_handle, &off), RTP_SES_OK);
    member_total(25);
    ASSERT_EQ(rtp_ses_GetInputDelay(&m_handle, &delay), RTP_SES_OK);
    EXPECT_EQ(delay, 0u) << "without the input delay mode it stays 0";
}

TEST_F(RtpSesDelayTest, RoundTripsBeyondTheAudioEventPoolAreDroppedAndCounted) {
    const uint32_t before = rtp_ses_pool_dropped(RTP_SES_POOL_RTPAUD);
    {
        // Holds the engine thread, so no queued message is handled and given back to the pool
        // while the loop fills it.
        veltrano_test::EngineBlocker blocker(&m_handle);
        ASSERT_TRUE(blocker.entered());
        // The <= makes one call more than the pool has messages: 64 fit and the next one is
        // dropped.
        for (uint32_t i = 0; i <= rtp_ses_pool_layouts[RTP_SES_POOL_RTPAUD].count; ++i) {
            callback_rtt(m_aud, nullptr, 20, nullptr);
        }
        EXPECT_EQ(rtp_ses_pool_dropped(RTP_SES_POOL_RTPAUD), before + 1)
            << "the 65th finds its message in use";
    }
    // The blocker is gone here. The read runs behind the queued messages, so every round trip that
    // found a message has been counted, and the dropped one has not.
    EXPECT_EQ(slot().rtt_updates, rtp_ses_pool_layouts[RTP_SES_POOL_RTPAUD].count);
}

/* ---- Adaptive receive buffer ---- */

struct ConcealCase {
    uint32_t rate;
    uint32_t concealed;
    bool grows;
};

void PrintTo(const ConcealCase& c, std::ostream* out) {
    *out << c.rate << " Hz, " << c.concealed << " samples";
}

class RtpSesDelayConcealTest : public DelayMemberFixture, public ::testing::WithParamInterface<ConcealCase> {
protected:
    // SetUp calls this after construction has finished, so the override is the one in effect and
    // the slot opens at the rate of the case.
    uint32_t recvRate() const override { return GetParam().rate; }
};

TEST_P(RtpSesDelayConcealTest, FourSecondsOfConcealmentAtTheRateThresholdGrowTheBuffer) {
    const uint32_t start = slot().start;
    concealed(GetParam().concealed);
    // The time and the counter are set before the round trip, which is the one step that makes the
    // engine compare them.
    g_manual_now.fetch_add(4000);
    roundTrip(20);
    const SlotView view = slot();
    EXPECT_EQ(view.mode, 1) << "the mode goes on";
    const auto updates = m_delay.recvbufs();
    if (GetParam().grows) {
        EXPECT_EQ(view.recvbuf.current, kSetting.current + 1);
        EXPECT_EQ(view.session_delay, kSetting.current + 1) << "the audio session got the new size";
        EXPECT_EQ(view.start, start + 4000) << "a new interval";
        EXPECT_EQ(view.concealed, 0u) << "its counters cleared";
        ASSERT_EQ(updates.size(), 1u);
        EXPECT_EQ(updates[0].client_id, kMember);
        EXPECT_EQ(updates[0].setting.current, kSetting.current + 1);
        EXPECT_EQ(updates[0].setting.maximum, kSetting.maximum);
        EXPECT_EQ(updates[0].setting.minimum, kSetting.minimum);
        EXPECT_EQ(updates[0].adaptive, 1);
    } else {
        EXPECT_EQ(view.recvbuf.current, kSetting.current);
        EXPECT_EQ(view.session_delay, kSetting.current);
        // Falling short does not restart the interval or clear the counter, so concealment keeps
        // adding up over a longer time.
        EXPECT_EQ(view.start, start) << "the interval goes on";
        EXPECT_EQ(view.concealed, GetParam().concealed);
        EXPECT_TRUE(updates.empty());
    }
}

// The cases sit one sample on either side of the limit, which is the threshold per second times
// four: 800 * 4 = 3200 at 48000 Hz, 400 * 4 = 1600 at 24000 Hz and 200 * 4 = 800 at 11025 Hz.
const ConcealCase kConceal[] = {
    {48000, 3199, false}, {48000, 3200, true}, {24000, 1599, false}, {24000, 1600, true},
    {11025, 799, false},  {11025, 800, true},  {48000, 0, false},
};

INSTANTIATE_TEST_SUITE_P(Thresholds, RtpSesDelayConcealTest, ::testing::ValuesIn(kConceal));

// The clock has not moved, so the limit is 800 * 0 = 0. A plain "at least the limit" comparison
// would then let 0 concealed samples grow the buffer.
TEST_F(RtpSesDelayTest, NothingConcealedRightAtTheIntervalStartIsNoBreak) {
    roundTrip(20);
    EXPECT_EQ(slot().recvbuf.current, kSetting.current) << "a threshold of 0 is not reached by 0 samples";
    EXPECT_TRUE(m_delay.recvbufs().empty());
}

TEST_F(RtpSesDelayTest, ThreeLimitBreaksInOneIntervalGrowTheBufferOnTheThird) {
    g_manual_now.fetch_add(1000);
    // Full and empty events feed the same counter, so a mix of them reaches the limit of three.
    audioEvent(RTP_AUD_EVT_RECV_BUFFER_FULL);
    audioEvent(RTP_AUD_EVT_RECV_BUFFER_EMPTY);
    SlotView view = slot();
    EXPECT_EQ(view.limit_breaks, 2u);
    EXPECT_EQ(view.recvbuf.current, kSetting.current);
    EXPECT_TRUE(m_delay.recvbufs().empty());

    audioEvent(RTP_AUD_EVT_RECV_BUFFER_FULL);
    view = slot();
    EXPECT_EQ(view.recvbuf.current, kSetting.current + 1);
    EXPECT_EQ(view.session_delay, kSetting.current + 1);
    EXPECT_EQ(view.limit_breaks, 0u) << "a new interval";
    EXPECT_EQ(view.mode, 1);
    ASSERT_EQ(m_delay.recvbufs().size(), 1u);

    /* Other events of the session are not the delay model's. */
    audioEvent(RTP_AUD_EVT_REMOTE_LOSS);
    audioEvent(RTP_AUD_EVT_RECV_DELAY_FAILED);
    EXPECT_EQ(slot().limit_breaks, 0u);

    /* With the mode off, buffer events change nothing. */
    ASSERT_EQ(rtp_ses_ChangeRecvBufSize(&m_handle, m_member, 30), RTP_SES_OK);
    for (int i = 0; i < 3; ++i) {
        audioEvent(RTP_AUD_EVT_RECV_BUFFER_FULL);
    }
    view = slot();
    EXPECT_EQ(view.limit_breaks, 0u);
    EXPECT_EQ(view.recvbuf.current, 30u);
}

TEST_F(RtpSesDelayTest, QuietIntervalOfSevenSecondsEndsTheModeAndResendsTheSizeFourTimes) {
    // One millisecond short of the limit; the step of 1 further down lands exactly on 7000, which
    // already counts as quiet long enough.
    g_manual_now.fetch_add(6999);
    roundTrip(20);
    SlotView view = slot();
    EXPECT_EQ(view.mode, 1) << "shorter than 7000 ms";
    EXPECT_TRUE(m_delay.recvbufs().empty());

    g_manual_now.fetch_add(1);
    roundTrip(20);
    view = slot();
    EXPECT_EQ(view.mode, 0);
    EXPECT_EQ(view.recvbuf.current, kSetting.current);
    // The round trip that ends the mode sets the counter but does not use any of it up, so four
    // more are needed to bring it to 0.
    EXPECT_EQ(view.resends, 4u);
    const auto updates = m_delay.recvbufs();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].adaptive, 0);
    EXPECT_EQ(updates[0].setting.current, kSetting.current);
    EXPECT_TRUE(m_log.waitFor({"INFO OTHER end adjustBufSizeMode (time limit reached)", "curBufSize:40",
                               "maxBufSize:60", "minBufSize:20"}));
    EXPECT_TRUE(m_log.matching({"end adjustBufSizeMode (max bufsize reached)"}).empty());

    for (int left = 3; left >= 0; --left) {
        roundTrip(20);
        EXPECT_EQ(slot().resends, static_cast<uint32_t>(left));
    }
    // One round trip more than there are repeats: the unsigned counter has to stay at 0 and not
    // wrap around.
    roundTrip(20);
    EXPECT_EQ(slot().resends, 0u);
    EXPECT_EQ(m_delay.recvbufs().size(), 1u) << "no further adaptive steps";
}

TEST_F(RtpSesDelayTest, BreakAtTheMaximumEndsTheModeWithoutGrowing) {
    // Puts the buffer at its limit of 60 by hand, so that the next break finds no room to grow.
    onSlot([](RTP_SES_OBJ*, RTP_SES_REMOTE_INFO& r) { r.recvbuf.current = r.recvbuf.maximum; });
    // Far above the 3200 samples allowed for four seconds, so this is certainly a break and not a
    // quiet interval.
    concealed(100000);
    g_manual_now.fetch_add(4000);
    roundTrip(20);
    const SlotView view = slot();
    EXPECT_EQ(view.mode, 0);
    EXPECT_EQ(view.recvbuf.current, kSetting.maximum);
    EXPECT_EQ(view.resends, 4u);
    ASSERT_EQ(m_delay.recvbufs().size(), 1u);
    EXPECT_EQ(m_delay.recvbufs()[0].adaptive, 0);
    EXPECT_TRUE(m_log.waitFor({"end adjustBufSizeMode (max bufsize reached)", "curBufSize:60"}));
}

TEST_F(RtpSesDelayTest, GrowingToTheMaximumEndsTheMode) {
    // Starts at 59, so the third event grows the buffer to 60. Reaching the maximum ends the mode
    // in that same step, without waiting for another break or a quiet interval.
    onSlot([](RTP_SES_OBJ*, RTP_SES_REMOTE_INFO& r) { r.recvbuf.current = r.recvbuf.maximum - 1; });
    g_manual_now.fetch_add(500);
    for (int i = 0; i < 3; ++i) {
        audioEvent(RTP_AUD_EVT_RECV_BUFFER_FULL);
    }
    const SlotView view = slot();
    EXPECT_EQ(view.recvbuf.current, kSetting.maximum);
    EXPECT_EQ(view.session_delay, kSetting.maximum);
    EXPECT_EQ(view.mode, 0);
    EXPECT_EQ(view.resends, 4u);
}

/* ---- Following the spread of the arrivals ---- */

/** Fills the member's window of transit times with a uniform spread of `spread_ms`, as its packets would.
 *  Engine thread; the session's own thread sees no packets in these tests. */
void spreadArrivals(RTP_SES_REMOTE_INFO& r, uint32_t spread_ms) {
    // Notes 101 transit times in samples at 48 per millisecond, rising evenly from a common base.
    // For a spread of 30 ms the last one lies 100 * 30 * 48 / 100 = 1440 samples above the first.
    // The product has to come before the division, since 48 / 100 alone is 0 in integers.
    for (uint32_t k = 0; k <= 100; ++k) {
        rtp_aud_note_transit(r.aud, 5000 + k * spread_ms * 48 / 100);
    }
}

struct SpreadStepCase {
    const char* name;
    uint32_t spread_ms;
    uint32_t expected_ms;  // the size after one round trip; the slot's render interval is 0, so 1 ms
};

// The buffer lets its fill rest as low as three quarters of its size before it corrects it, so the size
// asked for is the spread and the cycle over three quarters: 31 ms of margin ask for 42 ms.

class RtpSesSpreadTest : public DelayMemberFixture, public ::testing::WithParamInterface<SpreadStepCase> {};

// One round trip after the window: up at once to what the spread needs, within the maximum, also when
// the spread plus the cycle alone would fit the current size; a spread that the size covers, with its
// fill at the lower edge of the band, leaves it as it is.
TEST_P(RtpSesSpreadTest, TheSizeFollowsTheSpreadAtOnce) {
    const SpreadStepCase& c = GetParam();
    onSlot([&](RTP_SES_OBJ*, RTP_SES_REMOTE_INFO& r) { spreadArrivals(r, c.spread_ms); });
    roundTrip(20);
    const SlotView view = slot();
    EXPECT_EQ(view.recvbuf.current, c.expected_ms);
    EXPECT_EQ(view.session_delay, c.expected_ms) << "the audio session got it";
    const auto updates = m_delay.recvbufs();
    // A notification is expected only when the size changed. A spread that the current size covers
    // passes without one.
    if (c.expected_ms != kSetting.current) {
        ASSERT_EQ(updates.size(), 1u);
        EXPECT_EQ(updates[0].setting.current, c.expected_ms);
        EXPECT_TRUE(m_log.waitFor(
            {"adjust RecvDelay to the arrival spread", "newBufSize:" + std::to_string(c.expected_ms)}));
    } else {
        EXPECT_TRUE(updates.empty());
    }
}

// A spread of 80 asks for 81 / 0.75 = 108 ms and is held at the maximum of 60. A spread of 20 asks
// for 21 / 0.75 = 28 ms, which the 40 ms in place already cover.
const SpreadStepCase kSpreadSteps[] = {
    {"Spread30GrowsForTheBand", 30, 42},
    {"Spread80StopsAtTheMaximum", 80, kSetting.maximum},
    {"Spread20IsCovered", 20, kSetting.current},
};

INSTANTIATE_TEST_SUITE_P(Spreads, RtpSesSpreadTest, ::testing::ValuesIn(kSpreadSteps),
                         [](const ::testing::TestParamInfo<SpreadStepCase>& test) {
                             // GoogleTest puts this into the test's name, so each name must be
                             // unique and free of spaces and punctuation.
                             return test.param.name;
                         });

TEST_F(RtpSesDelayTest, TheSizeComesBackOnceTheSpreadHasBeenGoneForTenSeconds) {
    // 35 ms and the cycle of 1 ms ask for 36 / 0.75 = 48 ms.
    onSlot([](RTP_SES_OBJ*, RTP_SES_REMOTE_INFO& r) { spreadArrivals(r, 35); });
    roundTrip(20);
    ASSERT_EQ(slot().recvbuf.current, 48u);
    // Calm from here: the need falls to 15 ms (below the 40 ms the session opened with).
    for (uint32_t second = 3; second < 10; second += 3) {
        g_manual_now.fetch_add(3000);
        onSlot([](RTP_SES_OBJ*, RTP_SES_REMOTE_INFO& r) { spreadArrivals(r, 10); });
        roundTrip(20);
        EXPECT_EQ(slot().recvbuf.current, 48u) << "calm for only " << second << " s";
    }
    g_manual_now.fetch_add(1000);
    onSlot([](RTP_SES_OBJ*, RTP_SES_REMOTE_INFO& r) { spreadArrivals(r, 10); });
    roundTrip(20);
    const SlotView view = slot();
    // The floor is the 40 ms the member was opened with and not the allowed minimum of 20,
    // although the spread alone would ask for only 15.
    EXPECT_EQ(view.recvbuf.current, kSetting.current) << "back to the opening size, not below it";
    EXPECT_EQ(view.session_delay, kSetting.current);
}

class RtpSesCoveredSpreadTest : public DelayMemberFixture, public ::testing::WithParamInterface<uint32_t> {};

// Also a spread that needs exactly the current size: every packet is in before its slot is read, with the
// fill at the lower edge of the band (29 ms and the cycle are three quarters of 40 ms).
TEST_P(RtpSesCoveredSpreadTest, ConcealmentOfLossesDoesNotGrowABufferTheSpreadCovers) {
    const uint32_t spread_ms = GetParam();
    onSlot([spread_ms](RTP_SES_OBJ*, RTP_SES_REMOTE_INFO& r) { spreadArrivals(r, spread_ms); });
    // Without a measured spread this much concealment in four seconds would grow the buffer by 1
    // ms. Here the window shows that the packets arrive in time, so a larger buffer would not
    // bring the lost ones back.
    concealed(100000);
    g_manual_now.fetch_add(4000);
    roundTrip(20);
    EXPECT_EQ(slot().recvbuf.current, kSetting.current);
}

INSTANTIATE_TEST_SUITE_P(Spreads, RtpSesCoveredSpreadTest, ::testing::Values(5u, 29u));

TEST_F(RtpSesDelayTest, AManualSizeFollowsNoSpread) {
    // 30 ms lies below the 48 ms that the spread calls for, so any following of the spread would
    // show.
    ASSERT_EQ(rtp_ses_ChangeRecvBufSize(&m_handle, m_member, 30), RTP_SES_OK);
    onSlot([](RTP_SES_OBJ*, RTP_SES_REMOTE_INFO& r) { spreadArrivals(r, 35); });
    roundTrip(20);
    EXPECT_EQ(slot().recvbuf.current, 30u);
    // Automatic sizing again: the spread is followed.
    ASSERT_EQ(rtp_ses_ChangeRecvBufSize(&m_handle, m_member, 0), RTP_SES_OK);
    onSlot([](RTP_SES_OBJ*, RTP_SES_REMOTE_INFO& r) { spreadArrivals(r, 35); });
    roundTrip(20);
    EXPECT_EQ(slot().recvbuf.current, 48u);
}

/* ---- Backing track ---- */

/** One second of 44100 Hz stereo 16-bit silence in a WAV file of a fresh temporary folder. */
class SilentWav {
public:
    // Writes the whole file. The stream is local and closes when the constructor ends, so the file
    // is complete before path() can be handed to the engine.
    SilentWav() {
        // mkdtemp replaces the trailing X characters in place, so it needs a string that can be
        // written to.
        std::string pattern = (std::filesystem::temp_directory_path() / "veltrano-wav-XXXXXX").string();
        m_folder = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
        m_path = m_folder + "/silence.wav";
        const uint32_t rate = 44100;
        // Four bytes per frame: one second is 44100 * 4 = 176400 bytes.
        const uint32_t data_bytes = rate * 4;
        std::ofstream out(m_path, std::ios::binary);
        // Writes the lowest byte first, as WAV requires, whatever the byte order of the host:
        // 0x01020304 becomes 04 03 02 01.
        auto u32 = [&out](uint32_t v) {
            for (int i = 0; i < 4; ++i) {
                out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
            }
        };
        auto u16 = [&out](uint32_t v) {
            out.put(static_cast<char>(v & 0xFF));
            out.put(static_cast<char>((v >> 8) & 0xFF));
        };
        out.write("RIFF", 4);
        // The size of all that follows this field: 36 header bytes and the audio, here 176436.
        u32(36 + data_bytes);
        out.write("WAVEfmt ", 8);
        u32(16);
        u16(1);
        u16(2);
        u32(rate);
        u32(rate * 4);
        u16(4);
        u16(16);
        out.write("data", 4);
        u32(data_bytes);
        const std::vector<char> silence(data_bytes, 0);
        out.write(silence.data(), static_cast<std::streamsize>(silence.size()));
    }
    ~SilentWav() {
        // The overload with an error code reports a failure there and does not throw it out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    // A copy would remove the folder while the other object still names it, so copying is ruled
    // out.
    SilentWav(const SilentWav&) = delete;
    SilentWav& operator=(const SilentWav&) = delete;

    const std::string& path() const { return m_path; }

private:
    std::string m_folder;
    std::string m_path;
};

TEST_F(RtpSesDelayTest, BackingTrackTakesTheTotalUnlessItPlaysWithOneAlready) {
    const SilentWav wav;
    ASSERT_EQ(rtp_ses_OpenAudioFile(&m_handle, wav.path().c_str(), 0), RTP_SES_OK);
    auto member_total = [this](uint32_t total) {
        onSlot([total](RTP_SES_OBJ*, RTP_SES_REMOTE_INFO& r) { r.capture_delay = total; });
        roundTrip(0);
    };
    auto player_delay = [this] {
        uint32_t delay = 0;
        onSlot([&](RTP_SES_OBJ* obj, RTP_SES_REMOTE_INFO&) {
            delay = rtp_ses_media_state(obj).player.delayed[0].delay_ms;
        });
        return delay;
    };
    member_total(50);
    EXPECT_EQ(player_delay(), 50u);
    member_total(60);
    EXPECT_EQ(player_delay(), 60u) << "not playing: every total";
    // Only the first update is logged at the default level, so the log shows 50 although 60 came
    // later.
    EXPECT_TRUE(m_log.waitFor({"do_update_rtt", "audioFileDelay:50"}));

    ASSERT_EQ(rtp_ses_StartAudioFile(&m_handle), RTP_SES_OK);
    member_total(70);
    EXPECT_EQ(player_delay(), 60u) << "playing: the delay it plays with stays";
    // Setting the total back to 0 makes the member look unmeasured while the track is playing.
    // That is the one case in which a running track takes a new delay.
    onSlot([](RTP_SES_OBJ*, RTP_SES_REMOTE_INFO& r) { r.total_delay = 0; });
    member_total(80);
    EXPECT_EQ(player_delay(), 80u) << "playing, but the member had no total yet";
    EXPECT_EQ(slot().total_delay, 80u);
    EXPECT_EQ(rtp_ses_CloseAudioFile(&m_handle), RTP_SES_OK);
}

/* ---- RTCP time-out ---- */

TEST_F(RtpSesDelayTest, RtcpTimeoutRemovesOnlyAMemberWhoseAudioHadStarted) {
    // The audio has not started yet, so the time-out is only logged and the member keeps its slot.
    audioEvent(RTP_AUD_EVT_RTCP_LOST);
    EXPECT_TRUE(
        m_log.waitFor({"ERR OTHER RTP-SES recv RTCP timeout", "audioSessionStarted:0", "remoteId:client-b"}));
    EXPECT_TRUE(slot().occupied) << "DTLS may still be running";
    EXPECT_TRUE(m_delay.deletedList().empty());

    onSlot([](RTP_SES_OBJ*, RTP_SES_REMOTE_INFO& r) { r.audio_session_started = 1; });
    audioEvent(RTP_AUD_EVT_RTCP_LOST);
    EXPECT_TRUE(
        m_log.waitFor({"ERR OTHER RTP-SES recv RTCP timeout", "audioSessionStarted:1", "remoteId:client-b"}));
    EXPECT_FALSE(slot().occupied);
    EXPECT_EQ(m_delay.deletedList(), std::vector<std::string>{kMember});
    bool closed = false;
    // A closed session no longer carries the magic value, which can still be read because the slot
    // itself stays in place.
    onSlot([&](RTP_SES_OBJ*, RTP_SES_REMOTE_INFO& r) { closed = r.aud.magic != RTP_AUD_MAGIC; });
    EXPECT_TRUE(closed) << "its audio session was closed";
}

TEST_F(RtpSesDelayTest, EventsOfAMemberThatLeftAreDropped) {
    // The slot's session is closed while m_aud still points at it, as it would for events that
    // arrive late.
    onSlot([](RTP_SES_OBJ* obj, RTP_SES_REMOTE_INFO&) { close_member_slots(obj); });
    roundTrip(20);
    audioEvent(RTP_AUD_EVT_RECV_BUFFER_FULL);
    audioEvent(RTP_AUD_EVT_RTCP_LOST);
    EXPECT_EQ(m_delay.networkCount(), 0u);
    EXPECT_TRUE(m_delay.deletedList().empty());
    // The -1 shows that the late round trip was not written into the empty slot.
    EXPECT_EQ(slot().network_delay, -1);
    EXPECT_TRUE(m_log.matching({"RTP-SES recv RTCP timeout"}).empty());
}

TEST_F(RtpSesDelayTest, EventsWhileAFormatChangeSwitchesAreDropped) {
    // Sets the state directly, so no real format change has to run. Reports made during the switch
    // must not count as measurements.
    onSlot([](RTP_SES_OBJ*, RTP_SES_REMOTE_INFO& remote) { remote.saf.state = SETAUDFMT_SWITCHING; });
    roundTrip(20);
    EXPECT_EQ(m_delay.networkCount(), 0u);
    EXPECT_EQ(slot().network_delay, -1);

    onSlot([](RTP_SES_OBJ*, RTP_SES_REMOTE_INFO& remote) { remote.saf.state = SETAUDFMT_APPLIED; });
    roundTrip(20);
    EXPECT_EQ(m_delay.networkCount(), 1u);
    EXPECT_EQ(slot().network_delay, 10);
}

/* ---- Manual size ---- */

TEST_F(RtpSesDelayTest, ChangeRecvBufSizeKeepsToTheBoundsAndSwitchesTheMode) {
    // A member without an identity is a bad parameter, while a well-formed identity that has no
    // slot is not running.
    EXPECT_EQ(rtp_ses_ChangeRecvBufSize(&m_handle, rtp_ses::MemberID(), 30), RTP_SES_ERR_BADPARAM);
    const rtp_ses::MemberID stranger{NETC_AF_INET4, "client-x", rtp_ses::MemberID::kRoomKindMember};
    EXPECT_EQ(rtp_ses_ChangeRecvBufSize(&m_handle, stranger, 30), RTP_SES_ERR_NOT_RUNNING);
    // 19 and 61, the first values outside the range. Neither may touch the stored size, the
    // session or the mode.
    for (uint32_t size : {kSetting.minimum - 1, kSetting.maximum + 1}) {
        EXPECT_EQ(rtp_ses_ChangeRecvBufSize(&m_handle, m_member, size), RTP_SES_ERR_BADPARAM) << size;
        const SlotView view = slot();
        EXPECT_EQ(view.mode, 1) << "the adaptive mode stays as it was";
        EXPECT_EQ(view.recvbuf.current, kSetting.current);
        EXPECT_EQ(view.session_delay, kSetting.current);
    }

    // Both bounds belong to the range. Each accepted size sets the repeats to 4 again; they do not
    // add up to 8 and 12.
    for (uint32_t size : {kSetting.minimum, kSetting.maximum, 50u}) {
        ASSERT_EQ(rtp_ses_ChangeRecvBufSize(&m_handle, m_member, size), RTP_SES_OK) << size;
        const SlotView view = slot();
        EXPECT_EQ(view.mode, 0);
        EXPECT_EQ(view.recvbuf.current, size);
        EXPECT_EQ(view.session_delay, size);
        EXPECT_EQ(view.resends, 4u);
    }
    uint32_t current = 0;
    ASSERT_EQ(rtp_ses_GetRecvBufSize(&m_handle, m_member, &current), RTP_SES_OK);
    EXPECT_EQ(current, 50u);

    // Moves the clock, so that the new interval start can be told apart from the one set when the
    // member was opened.
    g_manual_now.fetch_add(1234);
    ASSERT_EQ(rtp_ses_ChangeRecvBufSize(&m_handle, m_member, 0), RTP_SES_OK);
    const SlotView view = slot();
    EXPECT_EQ(view.mode, 1) << "automatic sizing again";
    EXPECT_EQ(view.recvbuf.current, kSetting.current) << "the default size";
    EXPECT_EQ(view.session_delay, kSetting.current);
    EXPECT_EQ(view.start, g_manual_now.load());
    EXPECT_EQ(view.resends, 0u);
    EXPECT_TRUE(
        m_log.waitFor({"INFO OTHER start adjustBufSizeMode", "startTime:" + std::to_string(view.start)}));
}

TEST_F(RtpSesDelayTest, ASizeTheSessionRefusesIsNotStored) {
    // Stops receiving, so that the audio session turns the new size down. The slot must then keep
    // 40, or it would show a size that is not in use.
    onSlot([](RTP_SES_OBJ*, RTP_SES_REMOTE_INFO& r) { (void)rtp_aud_RecvStop(&r.aud); });
    EXPECT_EQ(rtp_ses_ChangeRecvBufSize(&m_handle, m_member, 50), RTP_SES_ERR_NOT_RUNNING);
    EXPECT_EQ(slot().recvbuf.current, kSetting.current);
}

/* ---- Delay offset log ---- */

TEST_F(RtpSesDelayTest, DelayOffsetLogWithoutValuesZeroesTheEntries) {
    EXPECT_EQ(rtp_ses_GetDelayOffsetLog(&m_handle, nullptr), RTP_SES_ERR_BADPARAM);
    auto log = std::make_unique<RTP_SES_DELAYOFFSET_LOG>();
    for (RTP_SES_DELAYOFFSET_ENTRY& entry : log->entry) {
        // Leftovers from an earlier use, so that an entry the call did not clear would stand out.
        std::fill(std::begin(entry.values), std::end(entry.values), 7);
        entry.count = 5;
        entry.client_id = "earlier";
    }
    ASSERT_EQ(rtp_ses_GetDelayOffsetLog(&m_handle, log.get()), RTP_SES_OK);
    for (const RTP_SES_DELAYOFFSET_ENTRY& entry : log->entry) {
        EXPECT_EQ(entry.count, 0);
        EXPECT_EQ(entry.values[0], 0);
        EXPECT_EQ(entry.values[RTP_SES_DELAYOFFSET_VALUES - 1], 0);
        EXPECT_EQ(entry.client_id, "earlier") << "the identifier is left as it was";
    }
}

/* ---- Telling the member through the room ---- */

/** The user messages a plain room client receives. */
struct MessageInbox {
    std::mutex mutex;
    std::vector<VELTRANO::roomUserMessage> messages;

    static bool receive(VELTRANO::RoomEventObject& event) {
        // The owner is the pointer given at registration, here the test's inbox.
        auto* self = static_cast<MessageInbox*>(event.owner);
        if (event.kind == VELTRANO::RoomEventKind::userMessageReceived &&
            event.userMessage.label == VELTRANO::RTPSESUserMessage::kRecvBufSizeLabel) {
            // Receiving and reading may happen on different threads, so both take the lock. list()
            // returns a copy, which the caller can walk through without holding it.
            std::lock_guard<std::mutex> lock(self->mutex);
            self->messages.push_back(event.userMessage);
        }
        return true;
    }
    std::vector<VELTRANO::roomUserMessage> list() {
        std::lock_guard<std::mutex> lock(mutex);
        return messages;
    }
};

class RtpSesDelayRoomTest : public EngineRoomFixture {
protected:
    void SetUp() override {
        EngineRoomFixture::SetUp();
        joinOwnRoom();
        // The plain client carries the same identifier as the slot opened below; that is how a
        // size meant for the member reaches this inbox.
        m_other_account = std::make_shared<VELTRANO::TestRoom::TestAccount>(kMember, "user-b");
        m_other = m_service->createClient();
        m_other->setAccountDataSource(m_other_account);
        ASSERT_TRUE(
            m_other->addRoomEventReceiver(VELTRANO::RoomEventReceiver(&MessageInbox::receive), &m_inbox));
        VELTRANO::VTRoomDelegate::roomEnterParam enter;
        enter.roomId = kRoom;
        enter.password = kPassword;
        ASSERT_TRUE(m_other->enterRoom(enter));
        settle();
        bool opened = false;
        ASSERT_EQ(on_engine(&m_handle,
                            [&](RTP_SES_OBJ* obj) {
                                opened = open_member_slot(obj, 0, kMember, kSetting);
                                m_aud = &obj->remote[0].aud;
                            }),
                  RTP_SES_OK);
        ASSERT_TRUE(opened);
    }
    void TearDown() override {
        EXPECT_EQ(on_engine(&m_handle, [](RTP_SES_OBJ* obj) { close_member_slots(obj); }), RTP_SES_OK);
        EngineRoomFixture::TearDown();
    }

    void roundTrip() {
        callback_rtt(m_aud, nullptr, 20, nullptr);
        settle();
    }
    /** The sizes the member was told, once every message so far has arrived. */
    std::vector<uint32_t> toldSizes() {
        settle();
        std::vector<uint32_t> sizes;
        for (const VELTRANO::roomUserMessage& message : m_inbox.list()) {
            // The fatal ASSERT macros do not compile in a function that returns a value, so the
            // checks here are EXPECT ones.
            EXPECT_EQ(message.roomId, kRoom);
            EXPECT_EQ(message.clientId, kOwnClient) << "sent by the engine's client";
            VELTRANO::RTPSESUserMessage::RecvBufSizeParams params;
            EXPECT_TRUE(params.setParamFromUserMessage(message.message)) << message.message;
            sizes.push_back(params.currentRecvBufSize);
        }
        return sizes;
    }

    MessageInbox m_inbox;
    std::shared_ptr<VELTRANO::TestRoom::TestAccount> m_other_account;
    std::shared_ptr<VELTRANO::IVTRoom> m_other;
    rtp_aud_obj* m_aud = nullptr;
    const rtp_ses::MemberID m_member{NETC_AF_INET4, kMember, rtp_ses::MemberID::kRoomKindMember};
};

TEST_F(RtpSesDelayRoomTest, TheMemberIsToldEverySizeAndTheFinalOneFourTimesMore) {
    ASSERT_EQ(rtp_ses_ChangeRecvBufSize(&m_handle, m_member, 50), RTP_SES_OK);
    EXPECT_EQ(toldSizes(), std::vector<uint32_t>{50});

    ASSERT_EQ(rtp_ses_ChangeRecvBufSize(&m_handle, m_member, 0), RTP_SES_OK);
    EXPECT_EQ(toldSizes(), (std::vector<uint32_t>{50, 40}));

    roundTrip();
    // The size did not change and is sent all the same, so a message that got lost is made up for
    // by the next round trip.
    EXPECT_EQ(toldSizes().size(), 3u) << "every round trip of the adaptive mode sends the size";
    // Seven seconds after automatic sizing was switched on again, with no break in between, the
    // next round trip ends the mode.
    g_manual_now.fetch_add(7000);
    roundTrip();
    EXPECT_EQ(onEngine([](RTP_SES_OBJ* obj) { return obj->remote[0].adjbufsize_mode; }), 0) << "quiet: ended";
    EXPECT_EQ(toldSizes().size(), 4u);
    // Five round trips for four repeats; the fifth must send nothing. In all that makes 50
    // followed by seven times 40: the return to automatic, the adaptive round trip, the end of the
    // mode and the four repeats.
    for (int i = 0; i < 5; ++i) {
        roundTrip();
    }
    EXPECT_EQ(toldSizes(), (std::vector<uint32_t>{50, 40, 40, 40, 40, 40, 40, 40}))
        << "after the end, the next four round trips only";
}

/* ---- Two engines in one room ---- */

/** A second engine instance in the same room as the fixture's, both with the member slot of the other
 *  open; the service issues no connection tickets, so the slots are the tests' own. */
class RtpSesDelayTwoEngineTest : public EngineRoomFixture {
protected:
    static constexpr const char* kOther = "client-b";

    VELTRANO::TestRoom::TestRoomOptions roomOptions() const override {
        VELTRANO::TestRoom::TestRoomOptions options;
        options.connectPeersOnEntry = false;
        return options;
    }

    void SetUp() override {
        EngineRoomFixture::SetUp();
        joinOwnRoom();
        RTP_SES_NOTIFYFUNCS own{};
        m_own.install(own);
        ASSERT_EQ(rtp_ses_SetNotifyFuncs(&m_handle, &own, &m_own), RTP_SES_OK);

        RTP_SES_NOTIFYFUNCS other{};
        m_other_calls.install(other);
        ASSERT_EQ(rtp_ses_SetupInstance(&m_other, {&other, &m_other_calls}), RTP_SES_OK);
        m_other_account = std::make_shared<VELTRANO::TestRoom::TestAccount>(kOther, "user-b");
        m_other_room = m_service->createClient();
        m_other_room->setAccountDataSource(m_other_account);
        ASSERT_TRUE(m_other_room->prepare());
        ASSERT_EQ(rtp_ses_SetVTRoomParams(&m_other, {m_other_account, m_other_room, m_other_room}),
                  RTP_SES_OK);
        RTP_SES_JOININFO join = request(RTP_SES_JOIN_MEMBER);
        ASSERT_EQ(rtp_ses_Join(&m_other, &join), RTP_SES_OK);
        // A successful return from the join does not mean that the client is in the room yet, so
        // the test waits until the service lists it.
        ASSERT_TRUE(
            wait_until([this] { return m_service->isMember(kRoom, kOther); }, std::chrono::seconds(30)));
        settle();

        // The slots are opened crosswise: each engine's slot 0 carries the client identifier of
        // the other one.
        ASSERT_TRUE(openSlot(&m_handle, kOther, &m_own_aud));
        ASSERT_TRUE(openSlot(&m_other, kOwnClient, &m_other_aud));
    }
    void TearDown() override {
        for (RTP_SES_CTX* handle : {&m_handle, &m_other}) {
            EXPECT_EQ(on_engine(handle, [](RTP_SES_OBJ* obj) { close_member_slots(obj); }), RTP_SES_OK);
        }
        EngineRoomFixture::TearDown();
    }

    bool openSlot(RTP_SES_CTX* handle, const char* client_id, rtp_aud_obj** aud) {
        bool opened = false;
        EXPECT_EQ(on_engine(handle,
                            [&](RTP_SES_OBJ* obj) {
                                opened = open_member_slot(obj, 0, client_id, kSetting);
                                *aud = &obj->remote[0].aud;
                            }),
                  RTP_SES_OK);
        return opened;
    }
    // The size the first engine announced, as the second one stored it in its slot for the first.
    uint32_t announcedToOther() {
        uint32_t size = 0;
        EXPECT_EQ(on_engine(&m_other, [&](RTP_SES_OBJ* obj) { size = obj->remote[0].remote_recvbuf_size; }),
                  RTP_SES_OK);
        return size;
    }
    // Polls, because an announcement passes through the first engine, the room and the second
    // engine before it shows up.
    bool otherHears(uint32_t size) {
        return wait_until([&] {
            settle();
            return announcedToOther() == size;
        });
    }

    DelayCallbacks m_own;
    DelayCallbacks m_other_calls;
    RTP_SES_CTX m_other{};
    std::shared_ptr<VELTRANO::TestRoom::TestAccount> m_other_account;
    std::shared_ptr<VELTRANO::IVTRoom> m_other_room;
    rtp_aud_obj* m_own_aud = nullptr;
    rtp_aud_obj* m_other_aud = nullptr;
};

TEST_F(RtpSesDelayTwoEngineTest, TheOtherEngineLearnsEveryBufferSizeAndCountsItInItsDelay) {
    const rtp_ses::MemberID other{NETC_AF_INET4, kOther, rtp_ses::MemberID::kRoomKindMember};
    ASSERT_EQ(rtp_ses_ChangeRecvBufSize(&m_handle, other, 50), RTP_SES_OK);
    EXPECT_TRUE(otherHears(50));

    /* Back to automatic sizing, then four seconds of heavy concealment grow the buffer. */
    ASSERT_EQ(rtp_ses_ChangeRecvBufSize(&m_handle, other, 0), RTP_SES_OK);
    EXPECT_TRUE(otherHears(kSetting.current));
    // Exactly the limit for four seconds at 48000 Hz, so the next round trip grows the buffer from
    // 40 to 41.
    ASSERT_EQ(on_engine(&m_handle, [](RTP_SES_OBJ* obj) { set_concealed(obj, 0, 3200); }), RTP_SES_OK);
    g_manual_now.fetch_add(4000);
    callback_rtt(m_own_aud, nullptr, 30, nullptr);
    EXPECT_TRUE(otherHears(kSetting.current + 1));
    const auto updates = m_own.recvbufs();
    // Only the adaptive step is reported. The two manual changes before it reached the other
    // engine but caused no notification here.
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].client_id, kOther);
    EXPECT_EQ(updates[0].setting.current, kSetting.current + 1);
    EXPECT_EQ(updates[0].adaptive, 1);
    EXPECT_GE(m_other_calls.networkCount(), 1u) << "the other engine reports the announcement";

    const rtp_ses::MemberID own{NETC_AF_INET4, kOwnClient, rtp_ses::MemberID::kRoomKindMember};
    callback_rtt(m_other_aud, nullptr, 30, nullptr);
    settle();
    uint32_t to_member = 0;
    ASSERT_EQ(rtp_ses_GetTotalDelay(&m_other, own, nullptr, &to_member), RTP_SES_OK);
    // Half of 30 ms and the announced 41 ms make 56; the capture and render parts are 0 in this
    // test.
    EXPECT_EQ(to_member, 15u + kSetting.current + 1) << "network delay and the announced buffer";
}

}  // namespace
