/* Leaving, ejecting and releasing an instance against the in-process room. */

#include "lifecycle_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using veltrano_test::g_manual_now;
using veltrano_test::LifecycleFixture;
using veltrano_test::on_engine;
using veltrano_test::RoomCallbacks;
using veltrano_test::socket_slots_in_use;
using veltrano_test::thread_count;
using veltrano_test::wait_until;

using Args = std::vector<std::string>;

// Each name is read from the thread's comm file and gets a space in front, so the result can
// follow a number in a failure message. A thread that ends between the listing and the read leaves
// its name empty. The message that uses this is built only when its expectation fails.
std::string thread_names() {
    std::string out;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        out += " " + name;
    }
    return out;
}

// A copy of the engine's join fields, so that a test compares plain values on its own thread and
// does not read the RTP_SES_OBJ there.
struct JoinState {
    std::string room_id;
    int32_t join_id;
    int32_t cooldown_ms;
    int32_t restore_retries;
};

// Tests here act through the public calls and then check several sides: the spy for what the room
// client was asked, the engine object for what is left of the join, the callbacks for what was
// reported, and the socket count for what was closed.
class RtpSesLifecycleLeaveTest : public LifecycleFixture {
protected:
    // The fields are read in one engine call, so they belong to the same moment.
    JoinState joinState() {
        return onEngine([](RTP_SES_OBJ* obj) {
            return JoinState{obj->room_id, obj->join_id, obj->cooldown_ms, obj->restore_retries};
        });
    }
    // Both conditions must hold. A slot whose member was cleared while its audio session is still
    // open does not count as free.
    bool slotFree(uint32_t slot) {
        return onEngine([slot](RTP_SES_OBJ* obj) {
            return obj->remote[slot].member.empty() && obj->remote[slot].aud.magic != RTP_AUD_MAGIC;
        });
    }
    // The list is not cleared by the tests here, so the count covers everything reported since the
    // fixture was set up, and zero means that no removal was ever reported.
    size_t deletedCount() {
        return m_callbacks.read([](RoomCallbacks& c) { return c.deleted.size(); });
    }
};

/* ---- Leave ---- */

TEST_F(RtpSesLifecycleLeaveTest, ConfirmedLeaveClosesEverySessionWithoutDelMember) {
    joinOwnRoom();
    peerEnters();
    // The baseline is taken after the join and the peer's entry, so that the difference further
    // down comes from the two placed audio sessions.
    const uint32_t sockets_before = socket_slots_in_use();
    placeAudioMember(0, kPeerClient);
    placeAudioMember(4, "client-time-limited", rtp_ses::MemberID::kRoomKindTemporary);
    ASSERT_GT(socket_slots_in_use(), sockets_before) << "the members' audio sessions hold sockets";
    // The calls made so far are dropped, because the whole recorded lists are compared below.
    m_spy->clear();

    EXPECT_EQ(rtp_ses_Leave(&m_handle), RTP_SES_OK);
    EXPECT_TRUE(m_log.waitFor({"INFO OTHER RTP-SES leave", "ret:0", "roomid:room-1"}));
    EXPECT_EQ(m_spy->calls("leaveRooom"), (std::vector<Args>{Args{kRoom, "noforce"}}));
    EXPECT_TRUE(m_spy->calls("ejectMember").empty());
    // A removal report could still arrive with the room's events, so these are delivered before
    // the count is checked.
    settle();
    EXPECT_EQ(deletedCount(), 0u) << "a leave reports no del_member";
    EXPECT_TRUE(m_callbacks.read([](RoomCallbacks& c) { return c.leaves.empty(); }));
    EXPECT_TRUE(slotFree(0));
    EXPECT_TRUE(slotFree(4));
    EXPECT_EQ(socket_slots_in_use(), sockets_before) << "the audio sessions were closed";
    const JoinState state = joinState();
    EXPECT_TRUE(state.room_id.empty());
    EXPECT_EQ(state.join_id, 0);
    // The room agrees with the engine: the own client is no longer a member there.
    EXPECT_FALSE(m_service->isMember(kRoom, kOwnClient));
}

TEST_F(RtpSesLifecycleLeaveTest, LeaveWithTheRoomClientGoneFailsButLeavesAnyway) {
    joinOwnRoom();
    // From here on m_spy is null, so this test can judge the leave by its result, the log and the
    // engine's state, but not by recorded calls.
    m_spy.reset(); /* the engine held it only weakly */
    EXPECT_EQ(rtp_ses_Leave(&m_handle), RTP_SES_ERR_NOT_RUNNING);
    EXPECT_TRUE(m_log.waitFor({"ERR OTHER RTP-SES leave", "ret:-1", "roomid:room-1"}));
    // The failing result does not stop the clean-up. The room id and the join id are cleared as
    // after a confirmed leave, which is why the second leave is refused with a different code.
    const JoinState state = joinState();
    EXPECT_TRUE(state.room_id.empty());
    EXPECT_EQ(state.join_id, 0);
    EXPECT_EQ(rtp_ses_Leave(&m_handle), RTP_SES_ERR_STATE) << "not in a room any more";
}

TEST_F(RtpSesLifecycleLeaveTest, RefusedLeaveIsLoggedAtErr) {
    joinOwnRoom();
    // The room client is present this time and it is the room that says no. The result and the log
    // are the same as with the client gone, and the room is given up as well.
    m_service->setLeaveRefused(kOwnClient, true);
    EXPECT_EQ(rtp_ses_Leave(&m_handle), RTP_SES_ERR_NOT_RUNNING);
    EXPECT_TRUE(m_log.waitFor({"ERR OTHER RTP-SES leave", "ret:-1", "roomid:room-1"}));
    EXPECT_TRUE(joinState().room_id.empty());
    m_service->setLeaveRefused(kOwnClient, false);
}

// cooldown_after is the cooldown_ms expected straight after the leave, in milliseconds, with -1
// standing for no cooldown.
struct CooldownCase {
    const char* name;
    RTP_SES_JOIN_MODE mode;
    int32_t cooldown_after;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CooldownCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const CooldownCase& c, std::ostream* out) {
    *out << c.name;
}

class RtpSesLifecycleCooldownTest : public RtpSesLifecycleLeaveTest,
                                    public ::testing::WithParamInterface<CooldownCase> {};

// The manual clock is not moved between the leave and the read, so the time-limited case shows the
// full 5000 ms.
TEST_P(RtpSesLifecycleCooldownTest, OnlyATimeLimitedJoinStartsTheCooldown) {
    joinOwnRoom(GetParam().mode);
    ASSERT_EQ(rtp_ses_Leave(&m_handle), RTP_SES_OK);
    EXPECT_EQ(joinState().cooldown_ms, GetParam().cooldown_after);
}

const CooldownCase kCooldownCases[] = {
    {"owner", RTP_SES_JOIN_OWNER, -1},
    {"member", RTP_SES_JOIN_MEMBER, -1},
    {"time_limited", RTP_SES_JOIN_TIME_LIMITED, 5000},
};

// The case name becomes the end of the test's name, as in
// OnlyATimeLimitedJoinStartsTheCooldown/time_limited. GoogleTest accepts only letters, digits and
// underscores there, and the names must differ from each other.
INSTANTIATE_TEST_SUITE_P(Modes, RtpSesLifecycleCooldownTest, ::testing::ValuesIn(kCooldownCases),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

/* ---- Eject ---- */

TEST_F(RtpSesLifecycleLeaveTest, EjectedMemberIsRemovedAndItsSessionClosedWithoutDelMember) {
    joinOwnRoom();
    peerEnters();
    const uint32_t sockets_before = socket_slots_in_use();
    placeAudioMember(2, kPeerClient);
    // A client id alone has to match the member placed with placeAudioMember's default room kind
    // 0, since the kind takes part in the comparison.
    const rtp_ses::MemberID peer(kPeerClient);

    EXPECT_EQ(rtp_ses_Eject(&m_handle, peer), RTP_SES_OK);
    EXPECT_EQ(m_spy->calls("ejectMember"), (std::vector<Args>{Args{kRoom, kPeerClient}}));
    // This is checked before settle(), so it is the eject call itself that closes the session and
    // not the later member-left event.
    EXPECT_TRUE(slotFree(2)) << "closed at once";
    EXPECT_EQ(socket_slots_in_use(), sockets_before);
    EXPECT_FALSE(m_service->isMember(kRoom, kPeerClient));
    settle(); /* the member-left event finds no slot */
    EXPECT_EQ(deletedCount(), 0u);
    EXPECT_FALSE(joinState().room_id.empty()) << "the engine stays in its room";
    EXPECT_EQ(rtp_ses_Eject(&m_handle, peer), RTP_SES_ERR_BADPARAM) << "gone already";
}

TEST_F(RtpSesLifecycleLeaveTest, EjectRefusalsLeaveTheMemberInPlace) {
    joinOwnRoom();
    peerEnters();
    placeMember(3, kPeerClient, rtp_ses::MemberID::kRoomKindMember);
    placeMember(10, "client-linked", rtp_ses::MemberID::kRoomKindLinkedPeer);
    const rtp_ses::MemberID peer(kPeerClient);

    // These three requests fail on the engine's own lookup with ERR_BADPARAM. The member in slot 3
    // has the same client id as the second request, but that one asks for kind 2.
    EXPECT_EQ(rtp_ses_Eject(&m_handle, rtp_ses::MemberID("client-unknown")), RTP_SES_ERR_BADPARAM);
    EXPECT_EQ(rtp_ses_Eject(&m_handle, rtp_ses::MemberID(NETC_AF_INET4, kPeerClient, 2)),
              RTP_SES_ERR_BADPARAM)
        << "the room kind is part of the member's identity";
    EXPECT_EQ(rtp_ses_Eject(&m_handle, rtp_ses::MemberID(NETC_AF_INET4, "client-linked", 1)),
              RTP_SES_ERR_BADPARAM)
        << "the linked room's peer is never ejected";
    // The peer is now named correctly, so the request gets as far as the room, and the answer
    // changes from ERR_BADPARAM to ERR_NOT_RUNNING.
    m_service->setEjectRefused(kOwnClient, true);
    EXPECT_EQ(rtp_ses_Eject(&m_handle, peer), RTP_SES_ERR_NOT_RUNNING);
    EXPECT_FALSE(slotFree(3)) << "a refused eject keeps the member";
    m_service->setEjectRefused(kOwnClient, false);
    // A count of one proves that the three earlier requests never reached the room client. It has
    // to be read before m_spy is released below.
    EXPECT_TRUE(m_spy->calls("ejectMember").size() == 1u) << "only the refused request reached the room";

    m_spy.reset();
    EXPECT_EQ(rtp_ses_Eject(&m_handle, peer), RTP_SES_ERR_STATE) << "the room client is gone";
    EXPECT_FALSE(slotFree(3));
}

TEST_F(RtpSesLifecycleLeaveTest, TimeLimitedMemberCanBeEjected) {
    joinOwnRoom();
    peerEnters();
    placeMember(1, kPeerClient, rtp_ses::MemberID::kRoomKindTemporary);
    // Kind 2 is the temporary kind the member was placed with. Unlike the linked kind 1, it may be
    // ejected.
    EXPECT_EQ(rtp_ses_Eject(&m_handle, rtp_ses::MemberID(NETC_AF_INET4, kPeerClient, 2)), RTP_SES_OK);
    EXPECT_TRUE(slotFree(1));
}

TEST_F(RtpSesLifecycleLeaveTest, EjectingEveryoneAsksForTheOwnRoomsMembersAndLeaves) {
    joinOwnRoom();
    peerEnters();
    placeMember(0, kPeerClient, rtp_ses::MemberID::kRoomKindMember);
    placeMember(5, "client-time-limited", rtp_ses::MemberID::kRoomKindTemporary);
    placeMember(10, "client-linked", rtp_ses::MemberID::kRoomKindLinkedPeer);
    m_spy->clear();

    // An empty member id stands for everyone. The time-limited client was placed in a slot but
    // never entered the room, so the room cannot eject it, and the result is still OK.
    EXPECT_EQ(rtp_ses_Eject(&m_handle, rtp_ses::MemberID()), RTP_SES_OK);
    EXPECT_EQ(m_spy->calls("ejectMember"),
              (std::vector<Args>{Args{kRoom, kPeerClient}, Args{kRoom, "client-time-limited"}}))
        << "in slot order, the linked peer left out; the unknown member's refusal is ignored";
    // The two kinds of call are read as separate lists, so this shows that one leave was made but
    // not where it came among the ejects.
    EXPECT_EQ(m_spy->calls("leaveRooom"), (std::vector<Args>{Args{kRoom, "noforce"}}));
    EXPECT_FALSE(m_service->isMember(kRoom, kPeerClient));
    const JoinState state = joinState();
    EXPECT_TRUE(state.room_id.empty());
    EXPECT_EQ(state.join_id, 0);
    // Slot 10 is freed too, although no eject was asked for it: the leave closes the linked peer
    // along with the rest.
    for (uint32_t slot : {0u, 5u, 10u}) {
        EXPECT_TRUE(slotFree(slot)) << slot;
    }
    settle();
    EXPECT_EQ(deletedCount(), 0u);
}

TEST_F(RtpSesLifecycleLeaveTest, EjectingEveryoneWithoutRoomClientStillLeaves) {
    joinOwnRoom();
    placeMember(0, kPeerClient, rtp_ses::MemberID::kRoomKindMember);
    m_spy.reset();
    // Without a room client, ejecting one member is refused with ERR_STATE and keeps the slot.
    // Ejecting everyone ends with the code a plain leave gives in that case, and the slots are
    // cleared.
    EXPECT_EQ(rtp_ses_Eject(&m_handle, rtp_ses::MemberID()), RTP_SES_ERR_NOT_RUNNING);
    EXPECT_TRUE(joinState().room_id.empty());
    EXPECT_TRUE(slotFree(0));
}

/* ---- Release ---- */

TEST_F(RtpSesLifecycleLeaveTest, ReleaseOfAnUnjoinedInstanceStillLeavesAndUnregisters) {
    // Set-up has already registered a receiver with the spy, and those calls are dropped here. The
    // leave below carries an empty room id because no room was ever joined.
    m_spy->clear();
    ASSERT_EQ(rtp_ses_CleanInstance(&m_handle), RTP_SES_OK);
    EXPECT_EQ(m_spy->calls("leaveRooom"), (std::vector<Args>{Args{"", "noforce"}}))
        << "the room client answers an empty room at once";
    EXPECT_EQ(m_spy->calls("delRoomEventReceiver").size(), 1u);
    EXPECT_EQ(m_handle.self, nullptr);
    EXPECT_EQ(m_handle.instance, nullptr);
}

TEST_F(RtpSesLifecycleLeaveTest, ReleaseLeavesNoThreadOrSocketBehind) {
    /* A first join and release start what lives for the whole process (the crypto library's worker pool,
     * the port keeper), so that the count below holds only what the instance starts. */
    joinOwnRoom();
    // The instance goes away completely before the two baselines are taken, so the second round
    // has to end at exactly these counts.
    ASSERT_EQ(rtp_ses_CleanInstance(&m_handle), RTP_SES_OK);
    const size_t threads_before = thread_count();
    const uint32_t sockets_before = socket_slots_in_use();

    /* Set up again: the certificate creator's worker and, once joined, the members' session threads. */
    const RTP_SES_NOTIFYFUNCS table = m_callbacks.table();
    ASSERT_EQ(rtp_ses_SetupInstance(&m_handle, {&table, &m_callbacks}), RTP_SES_OK);
    // The engine holds the room client weakly, so this local pointer has to live until the release
    // has made its last calls on it.
    auto spy = std::make_shared<veltrano_test::RoomDelegateSpy>(m_room);
    ASSERT_EQ(rtp_ses_SetVTRoomParams(&m_handle, {m_account, m_room, spy}), RTP_SES_OK);
    RTP_SES_JOININFO join = request(RTP_SES_JOIN_OWNER);
    ASSERT_EQ(rtp_ses_Join(&m_handle, &join), RTP_SES_OK);
    // The callbacks object outlives the first instance and still holds its join result, so the
    // second join is finished at a count of 2.
    ASSERT_TRUE(wait_until([this] { return joinResults() == 2; }, std::chrono::seconds(30)));
    placeAudioMember(0, kPeerClient);
    placeAudioMember(10, "client-linked", rtp_ses::MemberID::kRoomKindLinkedPeer);
    EXPECT_GT(thread_count(), threads_before);
    EXPECT_GT(socket_slots_in_use(), sockets_before);

    // The pointer is saved first because the release sets m_handle.instance to null, and the
    // engine's fields are read through it afterwards.
    RTP_SES_OBJ* obj = m_handle.instance;
    ASSERT_EQ(rtp_ses_CleanInstance(&m_handle), RTP_SES_OK);
    EXPECT_EQ(spy->calls("leaveRooom"), (std::vector<Args>{Args{kRoom, "noforce"}}));
    /* The engine's receiver and, once the room was entered, the signalling's own. */
    EXPECT_EQ(spy->calls("delRoomEventReceiver").size(), spy->calls("addRoomEventReceiver").size());
    EXPECT_EQ(socket_slots_in_use(), sockets_before);
    // Sockets are compared at once, but threads are polled: a thread that has finished can stay
    // listed under /proc/self/task for a moment.
    EXPECT_TRUE(wait_until([&] { return thread_count() == threads_before; }))
        << "left: " << thread_count() << " of " << threads_before << thread_names();
    EXPECT_EQ(obj->cert_creator, nullptr);
    EXPECT_EQ(obj->ctx.load(), nullptr);
    for (uint32_t i = 0; i < RTP_SES_DEV_ALARM_NUM; ++i) {
        EXPECT_EQ(obj->dev.alarm[i].data, nullptr) << "alarm " << i;
    }
    // Events still queued in the room are worked off first, so that a late removal report would be
    // counted.
    ASSERT_TRUE(m_service->waitUntilIdle(std::chrono::seconds(10)));
    EXPECT_EQ(deletedCount(), 0u) << "a release reports no member";
}

}  // namespace
