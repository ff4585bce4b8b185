/* Restoring a lost service connection: the attempts on the engine's timer, giving up, and the new peer
 * connections a successful restore asks for. The engine runs on the manual clock with ticks posted here. */

#include "lifecycle_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using veltrano_test::LifecycleFixture;
using veltrano_test::RoomCallbacks;

using Args = std::vector<std::string>;

// A test loses the service with loseTheService() and then moves time with tickAfter(), since
// nothing happens on the engine's timer without a tick. The spy shows the attempts made, the
// callbacks show whether the engine gave up.
class RtpSesLifecycleRestoreTest : public LifecycleFixture {
protected:
    static constexpr const char* kLinkRoom = "room-link";

    // Counts since the last m_spy->clear(), so a test can restart the count in the middle of a
    // restore.
    size_t attempts() { return m_spy->calls("restoreConnection").size(); }
    std::vector<int32_t> leaves() {
        return m_callbacks.read([](RoomCallbacks& c) { return c.leaves; });
    }
    // The value is 2 after a first refused attempt and -1 while no restore is running.
    int32_t retries() {
        return onEngine([](RTP_SES_OBJ* obj) { return obj->restore_retries; });
    }
    void loseTheService() {
        ASSERT_TRUE(m_service->injectServiceLost(kOwnClient));
        settle();
    }
    // This writes to the room client's journal and places nobody in an engine slot. For
    // noneReported the state is not touched, so the entry stays as addMember left it.
    void addJournalEntry(const std::string& room_id, const std::string& client_id,
                         VELTRANO::CONNECTION_STATE state) {
        auto journal = m_room->getRoomMemberJournal();
        VELTRANO::roomMemberInfo member;
        member.roomId = room_id;
        member.clientId = client_id;
        ASSERT_TRUE(journal->addMember(member));
        if (state != VELTRANO::CONNECTION_STATE::noneReported) {
            ASSERT_TRUE(journal->updateState(VELTRANO::VTMemberIdentity(room_id, client_id), state));
        }
    }
};

TEST_F(RtpSesLifecycleRestoreTest, RefusedRestoresGiveUpAfterNineSecondsWithTheLostJoinId) {
    joinOwnRoom();
    // Ten refusals are more than the three attempts the engine makes, so none of them can succeed.
    m_service->refuseRestores(kOwnClient, 10);
    m_spy->clear();
    loseTheService();
    EXPECT_EQ(attempts(), 1u) << "the first attempt is made at once";
    EXPECT_EQ(retries(), 2);

    // The steps add up to 2999, 3000, 6000, 8999 and 9000 ms after the loss. One millisecond
    // before a 3000 ms boundary nothing may happen, and on the boundary the next step is due.
    tickAfter(2999);
    EXPECT_EQ(attempts(), 1u);
    tickAfter(1);
    EXPECT_EQ(attempts(), 2u) << "about 3 s";
    tickAfter(3000);
    EXPECT_EQ(attempts(), 3u) << "about 6 s";
    tickAfter(2999);
    EXPECT_TRUE(leaves().empty());
    EXPECT_FALSE(onEngine([](RTP_SES_OBJ* obj) { return obj->room_id; }).empty());

    // Clearing the spy here makes the last tick's calls stand alone: a leave and no
    // restoreConnection.
    m_spy->clear();
    tickAfter(1);
    // The report carries the id of the join that was lost, although the engine's own join_id is
    // already back to 0 afterwards.
    EXPECT_EQ(leaves(), std::vector<int32_t>{m_join_id}) << "about 9 s: the join that was lost";
    EXPECT_EQ(attempts(), 0u) << "no fourth attempt";
    EXPECT_EQ(m_spy->calls("leaveRooom"), (std::vector<Args>{Args{kRoom, "noforce"}}));
    EXPECT_TRUE(onEngine([](RTP_SES_OBJ* obj) { return obj->room_id; }).empty());
    EXPECT_EQ(onEngine([](RTP_SES_OBJ* obj) { return obj->join_id; }), 0);
    EXPECT_EQ(retries(), -1);
    tickAfter(3000);
    EXPECT_EQ(leaves().size(), 1u) << "the restore has ended";
}

TEST_F(RtpSesLifecycleRestoreTest, SecondAttemptSucceedsAndAsksForEveryMemberWithoutAudio) {
    VELTRANO::roomInfo link;
    link.roomId = kLinkRoom;
    link.isLinkRoom = true;
    ASSERT_TRUE(m_service->addRoom(link, "link-secret"));
    joinOwnRoom();
    RTP_SES_ROOMINVITEPRM invite{kLinkRoom, "Link", "user-other", "link-secret"};
    ASSERT_EQ(rtp_ses_StartRoomConnect(&m_handle, &invite), RTP_SES_OK);
    settle();
    using VELTRANO::CONNECTION_STATE;
    // The entries cover both rooms and four states. Established members (client-b, client-m) need
    // no new connection, and client-x is in a room the engine has nothing to do with, which leaves
    // a, c and l.
    addJournalEntry(kRoom, "client-a", CONNECTION_STATE::settingUp);
    addJournalEntry(kRoom, "client-b", CONNECTION_STATE::established);
    addJournalEntry(kRoom, "client-c", CONNECTION_STATE::noneReported);
    addJournalEntry(kLinkRoom, "client-l", CONNECTION_STATE::closed);
    addJournalEntry(kLinkRoom, "client-m", CONNECTION_STATE::established);
    addJournalEntry("room-elsewhere", "client-x", CONNECTION_STATE::closed);

    // One refusal makes the attempt at the loss fail and the one 3000 ms later succeed.
    m_service->refuseRestores(kOwnClient, 1);
    m_spy->clear();
    loseTheService();
    EXPECT_EQ(attempts(), 1u);
    EXPECT_TRUE(m_spy->calls("requestConnection").empty()) << "a failed attempt asks for nothing";
    tickAfter(3000);
    EXPECT_EQ(attempts(), 2u);
    // The whole list is compared, so its order counts as well: the own room's members first, then
    // the linked room's.
    EXPECT_EQ(m_spy->calls("requestConnection"),
              (std::vector<Args>{Args{"client-a", kRoom, "sound"}, Args{"client-c", kRoom, "sound"},
                                 Args{"client-l", kLinkRoom, "sound"}}));
    EXPECT_EQ(retries(), -1) << "the timer is clear";
    EXPECT_EQ(onEngine([](RTP_SES_OBJ* obj) { return obj->room_id; }), kRoom) << "still joined";
    // 9000 ms is the time after which a restore still running would have given up.
    tickAfter(9000);
    EXPECT_TRUE(leaves().empty());
    EXPECT_EQ(attempts(), 2u);
}

TEST_F(RtpSesLifecycleRestoreTest, RestoreWithoutJournalCountsAsSuccess) {
    joinOwnRoom();
    // With no journal there is nobody to ask a connection for, yet the restore has to end as a
    // success and not be tried again.
    m_room->setMemberJournal(nullptr);
    m_spy->clear();
    loseTheService();
    EXPECT_EQ(attempts(), 1u);
    EXPECT_EQ(retries(), -1);
    EXPECT_TRUE(m_spy->calls("requestConnection").empty());
}

TEST_F(RtpSesLifecycleRestoreTest, ALeaveEndsARunningRestore) {
    joinOwnRoom();
    m_service->refuseRestores(kOwnClient, 10);
    loseTheService();
    ASSERT_EQ(retries(), 2);
    ASSERT_EQ(rtp_ses_Leave(&m_handle), RTP_SES_OK);
    EXPECT_EQ(retries(), -1);
    m_spy->clear();
    // Three steps of 3000 ms cover the whole span in which a running restore would try again and
    // then give up.
    tickAfter(3000);
    tickAfter(3000);
    tickAfter(3000);
    EXPECT_EQ(attempts(), 0u);
    EXPECT_TRUE(leaves().empty());
}

}  // namespace
