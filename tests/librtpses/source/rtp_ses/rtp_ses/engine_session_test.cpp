/*
 * Exercises the calls a host makes on one session instance: turning room results into engine
 * results, joining and leaving, the callback table, the input mode, the interval log and the
 * member reads. Cases call the rtp_ses_ functions on m_handle and then look into the instance
 * itself, with onEngine to get a value back or on_engine to plant state on the engine thread.
 * Where time matters, g_manual_now is moved first and a tick is handled after it, since a tick
 * measures by that clock. Several refusals are checked both for their result and for the state
 * they must leave as it was.
 */
#include "engine_room_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using veltrano_test::EngineRoomFixture;
using veltrano_test::g_manual_now;
using veltrano_test::on_engine;
using veltrano_test::tick_and_wait;
using veltrano_test::wait_until;

/* ---- Room results ---- */

struct RoomResultCase {
    // Signed, as the room gives it, while the expected value is unsigned: negative results that
    // pass through appear as their 32-bit pattern, so -1 reads 0xFFFFFFFF.
    int32_t room_result;
    uint32_t expected;
};

// googletest finds this overload through the argument's namespace and uses it to print the
// parameter; without it a failing case would show the struct as raw bytes.
void PrintTo(const RoomResultCase& c, std::ostream* out) {
    *out << c.room_result;
}

class RtpSesRoomResultTest : public ::testing::TestWithParam<RoomResultCase> {};

TEST_P(RtpSesRoomResultTest, MapsIntoTheEngineFamily) {
    EXPECT_EQ(map_err_vtroom(GetParam().room_result), GetParam().expected);
}

// Covers each value from -3000 to -2992, where -3000, -2997 and -2996 share one code. The other
// rows pin the edges: a positive 5 is negated to 0xFFFFFFFB, -2991 lies just past the range and
// keeps its bits, 0xFFFFF451, and INT32_MIN must come through without being negated, since its
// positive counterpart does not fit in 32 bits.
const RoomResultCase kRoomResults[] = {
    {0, 0},
    {-3000, 0xFADC0004u},
    {-2997, 0xFADC0004u},
    {-2996, 0xFADC0004u},
    {-2999, 0xFADC0005u},
    {-2998, 0xFADC0006u},
    {-2995, 0xFADC0007u},
    {-2994, 0xFADC0008u},
    {-2993, 0xFADC0009u},
    {-2992, 0xFADC000Au},
    {5, static_cast<uint32_t>(-5)},
    {-1, 0xFFFFFFFFu},
    {-2991, static_cast<uint32_t>(-2991)},
    {INT32_MIN, 0x80000000u},
};

INSTANTIATE_TEST_SUITE_P(Results, RtpSesRoomResultTest, ::testing::ValuesIn(kRoomResults));

/* ---- Join ---- */

struct FormatCase {
    // Becomes the last part of the test's name, so it may hold just letters, digits and
    // underscores and must differ from row to row.
    const char* name;
    RTP_AUD_FMT fmt;
    RTP_SES_CODEC codec;
    uint32_t expected;
};

// Takes the parameter through WithParamInterface because EngineRoomFixture already brings the
// googletest base class; TestWithParam would add a second one.
class RtpSesJoinFormatTest : public EngineRoomFixture, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(RtpSesJoinFormatTest, OnlyUsableFormatsAreAccepted) {
    RTP_SES_JOININFO join = request(RTP_SES_JOIN_MEMBER);
    join.own_fmt = GetParam().fmt;
    join.own_codec = GetParam().codec;
    EXPECT_EQ(rtp_ses_Join(&m_handle, &join), GetParam().expected);
    if (GetParam().expected == RTP_SES_OK) {
        EXPECT_NE(join.join_id, 0);
        // A fresh request, so that the zero join_id expected below belongs to the refused second
        // join and not to the one that went through.
        RTP_SES_JOININFO again = request(RTP_SES_JOIN_MEMBER);
        EXPECT_EQ(rtp_ses_Join(&m_handle, &again), RTP_SES_ERR_STATE) << "already in a room";
        EXPECT_EQ(again.join_id, 0);
    } else {
        EXPECT_EQ(join.join_id, 0);
        // Read from the instance, because a zero join_id in the request alone would not show that
        // the engine kept no trace of the room.
        EXPECT_TRUE(onEngine([](RTP_SES_OBJ* obj) { return obj->room_id.empty(); })) << "nothing joined";
    }
}

// The refused rows put one odd value each in front of the check: a rate of 32000, three channels,
// 24 bits, and a codec number cast from 5. The accepted row shows that a rate below the host's,
// 22050, is usable with the ICF codec.
const FormatCase kFormats[] = {
    {"icf_22050_stereo", {22050, 2, 16}, RTP_SES_CODEC_ICF, RTP_SES_OK},
    {"rate_32000", {32000, 2, 16}, RTP_SES_CODEC_LINEAR16, RTP_SES_ERR_BADPARAM},
    {"three_channels", {48000, 3, 16}, RTP_SES_CODEC_LINEAR16, RTP_SES_ERR_BADPARAM},
    {"bits_24", {48000, 2, 24}, RTP_SES_CODEC_LINEAR16, RTP_SES_ERR_BADPARAM},
    {"codec_5", {48000, 2, 16}, static_cast<RTP_SES_CODEC>(5), RTP_SES_ERR_BADPARAM},
};

INSTANTIATE_TEST_SUITE_P(Formats, RtpSesJoinFormatTest, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<FormatCase>& param_info) {
                             // Names each case after its row, giving for example
                             // Formats/RtpSesJoinFormatTest.OnlyUsableFormatsAreAccepted/rate_32000
                             // in place of a bare index.
                             return param_info.param.name;
                         });

using RtpSesJoinTest = EngineRoomFixture;

// An unusable host format is a matter of the instance's state and gives RTP_SES_ERR_STATE, whereas
// a bad request gives RTP_SES_ERR_BADPARAM. Both host rows differ from the usable 48000/2/16 in
// one value, the rate or the channel count.
TEST_F(RtpSesJoinTest, UnusableHostFormatOrUnknownModeIsRefused) {
    for (const RTP_AUD_FMT host : {RTP_AUD_FMT{32000, 2, 16}, RTP_AUD_FMT{48000, 1, 16}}) {
        ASSERT_EQ(on_engine(&m_handle, [&](RTP_SES_OBJ* obj) { obj->dev.host_fmt = host; }), RTP_SES_OK);
        RTP_SES_JOININFO join = request(RTP_SES_JOIN_OWNER);
        EXPECT_EQ(rtp_ses_Join(&m_handle, &join), RTP_SES_ERR_STATE) << host.rate << "/" << +host.channels;
    }
    // A usable host format goes back in first, so that the host can no longer be the reason for
    // the two refusals that follow.
    ASSERT_EQ(on_engine(&m_handle, [](RTP_SES_OBJ* obj) { obj->dev.host_fmt = {48000, 2, 16}; }), RTP_SES_OK);
    RTP_SES_JOININFO join = request(static_cast<RTP_SES_JOIN_MODE>(7));
    EXPECT_EQ(rtp_ses_Join(&m_handle, &join), RTP_SES_ERR_BADPARAM);
    EXPECT_EQ(rtp_ses_Join(&m_handle, nullptr), RTP_SES_ERR_BADPARAM);
    // Four joins have been refused by now, and none may have left a room name or an id behind.
    EXPECT_TRUE(onEngine([](RTP_SES_OBJ* obj) { return obj->room_id.empty() && obj->join_id == 0; }));
}

struct TimeLimitedCase {
    uint32_t host_rate;
    uint32_t expected_rate;
};

class RtpSesTimeLimitedFormatTest : public EngineRoomFixture,
                                    public ::testing::WithParamInterface<TimeLimitedCase> {};

// The request asks for 22050 Hz stereo with ICF on purpose: none of its rate, channel count and
// codec may survive, because a time-limited join derives its format from the host rate. The
// instance must also come out as a non-owner.
TEST_P(RtpSesTimeLimitedFormatTest, SendsLowRateMonoWhateverWasAsked) {
    ASSERT_EQ(on_engine(&m_handle,
                        [&](RTP_SES_OBJ* obj) {
                            obj->dev.host_fmt = {GetParam().host_rate, 2, 16};
                        }),
              RTP_SES_OK);
    RTP_SES_JOININFO join = request(RTP_SES_JOIN_TIME_LIMITED);
    join.own_fmt = {22050, 2, 16};
    join.own_codec = RTP_SES_CODEC_ICF;
    ASSERT_EQ(rtp_ses_Join(&m_handle, &join), RTP_SES_OK);
    // Gathers the values in a single engine call, so they belong to the same moment. The flag
    // time_limited is atomic in the instance and is loaded into a plain byte here.
    struct Seen {
        RTP_AUD_FMT fmt;
        RTP_SES_CODEC codec;
        uint8_t owner;
        uint8_t time_limited;
    };
    const Seen seen = onEngine([](RTP_SES_OBJ* obj) {
        return Seen{obj->own_fmt, obj->own_codec, obj->owner, obj->time_limited.load()};
    });
    EXPECT_EQ(seen.fmt.rate, GetParam().expected_rate);
    EXPECT_EQ(seen.fmt.channels, 1);
    EXPECT_EQ(seen.fmt.bits, 16);
    EXPECT_EQ(seen.codec, RTP_SES_CODEC_ULAW_ICF);
    EXPECT_EQ(seen.owner, 0);
    EXPECT_EQ(seen.time_limited, 1);
}

// The rate sent is a quarter of the host's: 44100 / 4 = 11025 and 48000 / 4 = 12000.
INSTANTIATE_TEST_SUITE_P(HostRates, RtpSesTimeLimitedFormatTest,
                         ::testing::Values(TimeLimitedCase{44100, 11025}, TimeLimitedCase{48000, 12000}));

// An id of 0 stands for "not joined", so a clock reading of 0 must still give an id, which is 1.
// The second join, at a reading of 1000, gets 17000, seventeen times the reading.
TEST_F(RtpSesJoinTest, JoinIdComesFromTheTickAndIsNeverZero) {
    g_manual_now.store(0);
    RTP_SES_JOININFO join = request(RTP_SES_JOIN_OWNER);
    ASSERT_EQ(rtp_ses_Join(&m_handle, &join), RTP_SES_OK);
    EXPECT_EQ(join.join_id, 1);
    EXPECT_EQ(onEngine([](RTP_SES_OBJ* obj) { return obj->join_id; }), 1);
    // An accepted call does not mean that the room has answered yet. The wait comes before the
    // leave so that the first join runs to its result and has its own success line for the log
    // checks below.
    ASSERT_TRUE(wait_until([this] { return joinResults() == 1; }, std::chrono::seconds(30)));
    ASSERT_EQ(rtp_ses_Leave(&m_handle), RTP_SES_OK);

    g_manual_now.store(1000);
    join = request(RTP_SES_JOIN_MEMBER);
    ASSERT_EQ(rtp_ses_Join(&m_handle, &join), RTP_SES_OK);
    EXPECT_EQ(join.join_id, 17000);
    // The fragments must match the log letter for letter. An owner's join is logged with mode:0
    // and later isowner:1, a member's with mode:1 and isowner:0, so the four waits tell the two
    // joins apart.
    EXPECT_TRUE(m_log.waitFor({"INFO OTHER RTP-SES call join", "mode:0", "roomId:room-1"}));
    EXPECT_TRUE(m_log.waitFor({"INFO OTHER RTP-SES call join", "mode:1", "roomId:room-1"}));
    EXPECT_TRUE(m_log.waitFor({"INFO OTHER RTP-SES join suceeded", "isowner:1", "roomId:room-1"}));
    EXPECT_TRUE(m_log.waitFor({"INFO OTHER RTP-SES join suceeded", "isowner:0", "roomId:room-1"}));
    // Has weight because it comes after the waits: both joins are in the log by then, whereas an
    // empty log would pass as well.
    EXPECT_TRUE(m_log.matching({"secret"}).empty()) << "the password is never logged";
}

// Runs the whole cycle by the clock: 30000 - 29900 leaves 100 ms, the next 100 end the join and
// start a cool-down of 5000. Of this 4900 remain, then 4900 - 4800 = 100 still refuse a new join,
// and the last 100 let it through.
TEST_F(RtpSesJoinTest, TimeLimitedJoinIsRefusedDuringTheCooldown) {
    joinOwnRoom(RTP_SES_JOIN_TIME_LIMITED);
    EXPECT_EQ(onEngine([](RTP_SES_OBJ* obj) { return obj->time_limit_ms; }), 30000) << "set by the entry";
    g_manual_now.fetch_add(29900);
    ASSERT_TRUE(tick_and_wait());
    EXPECT_TRUE(m_callbacks.read([](auto& c) { return c.leaves.empty(); })) << "100 ms are left";
    g_manual_now.fetch_add(100);
    ASSERT_TRUE(tick_and_wait());
    ASSERT_EQ(m_callbacks.read([](auto& c) { return c.leaves; }), std::vector<int32_t>{m_join_id});
    /* The tick that ended the join has counted its 100 ms off the cool-down as well. */
    EXPECT_EQ(onEngine([](RTP_SES_OBJ* obj) { return obj->cooldown_ms; }), 4900);

    RTP_SES_JOININFO again = request(RTP_SES_JOIN_TIME_LIMITED);
    EXPECT_EQ(rtp_ses_Join(&m_handle, &again), RTP_SES_ERR_COOLDOWN);
    g_manual_now.fetch_add(4800);
    ASSERT_TRUE(tick_and_wait());
    EXPECT_EQ(rtp_ses_Join(&m_handle, &again), RTP_SES_ERR_COOLDOWN) << "100 ms of the cool-down are left";
    EXPECT_EQ(onEngine([](RTP_SES_OBJ* obj) { return obj->time_limited.load(); }), 0)
        << "the refusal changed nothing";
    g_manual_now.fetch_add(100);
    ASSERT_TRUE(tick_and_wait());
    EXPECT_EQ(rtp_ses_Join(&m_handle, &again), RTP_SES_OK);
}

// An instance can be set up without room parameters, but joining then fails on its state. The
// parameters themselves are refused when the client pointer is empty and also when it was set once
// and has since expired.
TEST_F(RtpSesJoinTest, WithoutRoomClientJoinIsRefused) {
    RTP_SES_CTX other{};
    ASSERT_EQ(rtp_ses_SetupInstance(&other, {nullptr, nullptr}), RTP_SES_OK);
    RTP_SES_JOININFO join = request(RTP_SES_JOIN_OWNER);
    EXPECT_EQ(rtp_ses_Join(&other, &join), RTP_SES_ERR_STATE);

    const RTP_SES_VTROOM_SETUP_PRM missing{m_account, {}, m_room};
    EXPECT_EQ(rtp_ses_SetVTRoomParams(&other, missing), RTP_SES_ERR_BADPARAM);
    std::weak_ptr<VELTRANO::IVTRoom> expired;
    {
        // The weak pointer is taken inside the block and outlives `gone`, which is how it comes to
        // be expired rather than empty.
        auto gone = m_service->createClient();
        expired = gone;
    }
    const RTP_SES_VTROOM_SETUP_PRM stale{m_account, expired, expired};
    EXPECT_EQ(rtp_ses_SetVTRoomParams(&other, stale), RTP_SES_ERR_BADPARAM);
    // The instance is bound to a local handle, so it is cleaned before that handle goes out of
    // scope.
    EXPECT_EQ(rtp_ses_CleanInstance(&other), RTP_SES_OK);
}

TEST_F(RtpSesJoinTest, LeaveWhenNotJoinedIsRefused) {
    EXPECT_EQ(rtp_ses_Leave(&m_handle), RTP_SES_ERR_STATE);
    joinOwnRoom();
    EXPECT_EQ(rtp_ses_Leave(&m_handle), RTP_SES_OK);
    // Checked without a wait: the service must have dropped the member by the time the leave call
    // returns.
    EXPECT_FALSE(m_service->isMember(kRoom, kOwnClient));
    EXPECT_TRUE(m_log.waitFor({"INFO OTHER RTP-SES leave", "ret:0", "roomid:room-1"}));
    // A callback that should not come cannot be waited for, so the test settles before it looks.
    // The end of a time-limited join, by contrast, is reported through notify_leave.
    settle();
    EXPECT_TRUE(m_callbacks.read([](auto& c) { return c.leaves.empty(); }))
        << "the own leave is not reported";
}

TEST_F(RtpSesJoinTest, RoomConnectNeedsAnOwnerAndAnotherRoom) {
    // Names the room that the instance joins further down, so the same invitation is refused first
    // because there is no join and then because a room cannot be linked to itself.
    RTP_SES_ROOMINVITEPRM invite{kRoom, "Room One", "user-own", kPassword};
    EXPECT_EQ(rtp_ses_StartRoomConnect(&m_handle, nullptr), RTP_SES_ERR_BADPARAM);
    EXPECT_EQ(rtp_ses_StartRoomConnect(&m_handle, &invite), RTP_SES_ERR_STATE) << "not joined";
    joinOwnRoom();
    EXPECT_EQ(rtp_ses_StartRoomConnect(&m_handle, &invite), RTP_SES_ERR_NOT_RUNNING) << "the own room";
    EXPECT_EQ(rtp_ses_EndRoomConnect(&m_handle, nullptr), RTP_SES_ERR_STATE) << "not linked";
}

/* ---- Callbacks, reads and modes ---- */

TEST_F(RtpSesJoinTest, NullCallbackTableIsRefused) {
    EXPECT_EQ(rtp_ses_SetNotifyFuncs(&m_handle, nullptr, nullptr), RTP_SES_ERR_BADPARAM);
    // A table with empty entries is accepted, unlike a null table. The entry calc_initbufsize is
    // then filled with the default function, while the user pointer is stored as given.
    const RTP_SES_NOTIFYFUNCS empty{};
    int user = 0;
    EXPECT_EQ(rtp_ses_SetNotifyFuncs(&m_handle, &empty, &user), RTP_SES_OK);
    EXPECT_EQ(onEngine([](RTP_SES_OBJ* obj) { return obj->notify_user; }), &user);
    EXPECT_EQ(onEngine([](RTP_SES_OBJ* obj) { return obj->notify.calc_initbufsize; }),
              default_calc_initbufsize);
}

TEST_F(RtpSesJoinTest, InputModeSetsTheInputDelay) {
    // Starts at 7, which neither mode yields, so a call that returned OK without writing the delay
    // would be noticed.
    uint32_t delay = 7;
    const RTP_SES_INPUTMODEINFO both{1, 1, 0};
    ASSERT_EQ(rtp_ses_SetInputMode(&m_handle, &both), RTP_SES_OK);
    ASSERT_EQ(rtp_ses_GetInputDelay(&m_handle, &delay), RTP_SES_OK);
    EXPECT_EQ(delay, 20u);
    const RTP_SES_INPUTMODEINFO monitor_only{1, 0, 1};
    ASSERT_EQ(rtp_ses_SetInputMode(&m_handle, &monitor_only), RTP_SES_OK);
    ASSERT_EQ(rtp_ses_GetInputDelay(&m_handle, &delay), RTP_SES_OK);
    EXPECT_EQ(delay, 0u);
    EXPECT_EQ(onEngine([](RTP_SES_OBJ* obj) { return obj->dev.input_mono; }), 1);
    EXPECT_EQ(rtp_ses_SetInputMode(&m_handle, nullptr), RTP_SES_ERR_BADPARAM);
    EXPECT_EQ(rtp_ses_GetInputDelay(&m_handle, nullptr), RTP_SES_ERR_BADPARAM);
}

// Fills the interval ring directly, so the statistics can be worked out by hand instead of
// depending on real render callbacks.
class RtpSesIntervalLogTest : public EngineRoomFixture {
protected:
    /* Logs `callbacks` render intervals as the render callback does, the k-th being k + 1 ms. */
    void logIntervals(uint32_t callbacks) {
        ASSERT_EQ(on_engine(&m_handle,
                            [&](RTP_SES_OBJ* obj) {
                                RTP_SES_INTVAL_LOG_STATE& log = obj->intval_log;
                                for (uint32_t k = 0; k < callbacks; ++k) {
                                    // Writes at pos and moves it on afterwards, so pos names the
                                    // next entry to be written and the newest one lies just before
                                    // it. The count runs on past the ring's size, which tells a
                                    // wrapped log from an unwrapped one.
                                    log.interval_ms[log.pos] = k + 1;
                                    log.count += 1;
                                    log.pos = (log.pos + 1) % RTP_SES_INTVAL_LOG_ENTRIES;
                                }
                            }),
                  RTP_SES_OK);
    }
};

TEST_F(RtpSesIntervalLogTest, UnwrappedLogLeavesOutTheFirstAndTheNewest) {
    logIntervals(10); /* intervals 1..10 at indices 0..9; samples are indices 1..8: values 2..9 */
    RTP_SES_INTVAL_LOG out{};
    ASSERT_EQ(rtp_ses_GetAudioIntervalLog(&m_handle, &out), RTP_SES_OK);
    EXPECT_EQ(out.minimum, 2u);
    EXPECT_EQ(out.maximum, 9u);
    EXPECT_DOUBLE_EQ(out.mean, 5.5);
    // The spread is the root of the summed squares, with no division by the eight samples.
    EXPECT_DOUBLE_EQ(out.spread, std::sqrt(42.0)); /* 2 x (0.5² + 1.5² + 2.5² + 3.5²) */
    EXPECT_EQ(rtp_ses_GetAudioIntervalLog(&m_handle, &out), RTP_SES_ERR_NOT_RUNNING) << "cleared by the read";
}

// Once the ring has wrapped, index 0 holds an ordinary interval and is used too. That leaves 49
// samples around 35, whose squares sum to 2 x (1² + ... + 24²) = 9800.
TEST_F(RtpSesIntervalLogTest, WrappedLogUsesAllButTheNewest) {
    logIntervals(60); /* indices 0..9 hold 51..60, 10..49 hold 11..50; the newest is 60 at index 9 */
    RTP_SES_INTVAL_LOG out{};
    ASSERT_EQ(rtp_ses_GetAudioIntervalLog(&m_handle, &out), RTP_SES_OK);
    EXPECT_EQ(out.minimum, 11u);
    EXPECT_EQ(out.maximum, 59u);
    EXPECT_DOUBLE_EQ(out.mean, 35.0); /* 11..59 */
    double squares = 0.0;
    for (int v = 11; v <= 59; ++v) {
        squares += (v - 35.0) * (v - 35.0);
    }
    EXPECT_DOUBLE_EQ(out.spread, std::sqrt(squares));
    // Neither counter can be negative, so a sum of 0 shows in one check that both were reset.
    EXPECT_EQ(onEngine([](RTP_SES_OBJ* obj) { return obj->intval_log.count + obj->intval_log.pos; }), 0u);
}

TEST_F(RtpSesIntervalLogTest, TooFewIntervalsOrNoOutput) {
    RTP_SES_INTVAL_LOG out{};
    EXPECT_EQ(rtp_ses_GetAudioIntervalLog(&m_handle, &out), RTP_SES_ERR_NOT_RUNNING) << "empty";
    // Two intervals are the first and the newest, and leaving both out leaves no sample to work
    // with.
    logIntervals(2);
    EXPECT_EQ(rtp_ses_GetAudioIntervalLog(&m_handle, &out), RTP_SES_ERR_NOT_RUNNING) << "pos below 3";
    // Five would be enough for a result, so the refusal at the end can come just from the null
    // call having emptied the log.
    logIntervals(5);
    EXPECT_EQ(rtp_ses_GetAudioIntervalLog(&m_handle, nullptr), RTP_SES_ERR_BADPARAM);
    EXPECT_EQ(rtp_ses_GetAudioIntervalLog(&m_handle, &out), RTP_SES_ERR_NOT_RUNNING) << "cleared even so";
}

TEST_F(RtpSesJoinTest, MemberReadsFindTheSlotByClientIdAndRoomKind) {
    placeMember(4, "client-b", rtp_ses::MemberID::kRoomKindTemporary);
    ASSERT_EQ(on_engine(&m_handle,
                        [](RTP_SES_OBJ* obj) {
                            // Set on the slot alone and not on the id used for asking, so finding
                            // it in the answer proves where it came from.
                            obj->remote[4].member.setAddressFamily(NETC_AF_INET6);
                            obj->remote[4].recvbuf = {40, 80, 10};
                        }),
              RTP_SES_OK);
    rtp_ses::MemberID asked("client-b");
    RTP_SES_MEMBERINFO info{};
    uint32_t size = 0;
    EXPECT_EQ(rtp_ses_GetMemberInfo(&m_handle, asked, &info), RTP_SES_ERR_NOT_RUNNING) << "room kind differs";
    EXPECT_EQ(rtp_ses_GetRecvBufSize(&m_handle, asked, &size), RTP_SES_ERR_NOT_RUNNING);
    asked.setRoomKind(rtp_ses::MemberID::kRoomKindTemporary);
    ASSERT_EQ(rtp_ses_GetMemberInfo(&m_handle, asked, &info), RTP_SES_OK);
    EXPECT_EQ(info.member.addressFamily(), NETC_AF_INET6) << "refreshed from the slot";
    ASSERT_EQ(rtp_ses_GetRecvBufSize(&m_handle, asked, &size), RTP_SES_OK);
    // The first of the three sizes planted above, 40, is the one reported.
    EXPECT_EQ(size, 40u);
    // An id without a client is a bad parameter, whereas a well-formed id that matches no slot
    // gives RTP_SES_ERR_NOT_RUNNING.
    EXPECT_EQ(rtp_ses_GetRecvBufSize(&m_handle, rtp_ses::MemberID(), &size), RTP_SES_ERR_BADPARAM);
    EXPECT_EQ(rtp_ses_GetRecvBufSize(&m_handle, asked, nullptr), RTP_SES_ERR_BADPARAM);
    EXPECT_EQ(rtp_ses_GetMemberInfo(&m_handle, asked, nullptr), RTP_SES_ERR_BADPARAM);
}

TEST_F(RtpSesJoinTest, LastAbortedMemberIsReadOnceAndOnlyWhenNotJoined) {
    RTP_SES_LAST_ABORTED_MEMBER_INFO out;
    EXPECT_EQ(rtp_ses_GetLastAbortedMemberInfo(&m_handle, nullptr), RTP_SES_ERR_BADPARAM);
    EXPECT_EQ(rtp_ses_GetLastAbortedMemberInfo(&m_handle, &out), RTP_SES_ERR_NO_ABORTED_MEMBER);
    ASSERT_EQ(on_engine(&m_handle,
                        [](RTP_SES_OBJ* obj) {
                            // Plants the member directly, which spares the test an aborted join.
                            // The first read hands it out and clears it, so the second finds none.
                            VELTRANO::roomMemberInfo member;
                            member.nickname = "Bea";
                            obj->own_member = member;
                        }),
              RTP_SES_OK);
    ASSERT_EQ(rtp_ses_GetLastAbortedMemberInfo(&m_handle, &out), RTP_SES_OK);
    EXPECT_EQ(out.nickname, "Bea");
    EXPECT_EQ(rtp_ses_GetLastAbortedMemberInfo(&m_handle, &out), RTP_SES_ERR_NO_ABORTED_MEMBER)
        << "forgotten";
    // While joined the refusal changes to RTP_SES_ERR_STATE, which keeps "not now" apart from
    // "nothing recorded".
    joinOwnRoom();
    EXPECT_EQ(rtp_ses_GetLastAbortedMemberInfo(&m_handle, &out), RTP_SES_ERR_STATE);
}

}  // namespace
