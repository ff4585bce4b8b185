/* Room connection: the owner of room-1 links room-2, whose one member is heard through slot 10. The
 * operations' refusals run against one engine; the linked audio runs between the two engines a process
 * allows. */

#include "lifecycle_two_engine_support.h"

#include <rtp_ses_member_internal.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using veltrano_test::AudioCycleDriver;
using veltrano_test::EngineSide;
using veltrano_test::LifecycleFixture;
using veltrano_test::LifecycleTwoEngineFixture;
using veltrano_test::RoomCallbacks;
using veltrano_test::tone_power;
using veltrano_test::wait_until;

/* ---- Refusals ---- */

using RtpSesLifecycleRoomConnectTest = LifecycleFixture;

TEST_F(RtpSesLifecycleRoomConnectTest, OnlyTheOwnerLinksAnotherRoom) {
    // The invitation names the engine's own room and is used twice. A plain member is turned down
    // for its role with ERR_STATE. The owner gets past that and fails on the room id with
    // ERR_NOT_RUNNING.
    RTP_SES_ROOMINVITEPRM own{kRoom, "Room One", "user-own", kPassword};
    joinOwnRoom(RTP_SES_JOIN_MEMBER);
    EXPECT_EQ(rtp_ses_StartRoomConnect(&m_handle, &own), RTP_SES_ERR_STATE) << "not the owner";
    // The role comes from the mode of the join, so the engine has to leave and join again to
    // become owner.
    ASSERT_EQ(rtp_ses_Leave(&m_handle), RTP_SES_OK);
    RTP_SES_JOININFO join = request(RTP_SES_JOIN_OWNER);
    ASSERT_EQ(rtp_ses_Join(&m_handle, &join), RTP_SES_OK);
    // joinResults() counts both joins of this test, so the second one has reported at 2.
    ASSERT_TRUE(wait_until([this] { return joinResults() == 2; }, std::chrono::seconds(30)));
    EXPECT_EQ(rtp_ses_StartRoomConnect(&m_handle, &own), RTP_SES_ERR_NOT_RUNNING) << "the own room's id";
    EXPECT_TRUE(onEngine([](RTP_SES_OBJ* obj) { return obj->linked_room_id; }).empty());
}

TEST_F(RtpSesLifecycleRoomConnectTest, EndingTheConnectionClosesAndReportsTheLinkedPeerOnly) {
    VELTRANO::roomInfo link;
    link.roomId = "room-link";
    link.isLinkRoom = true;
    ASSERT_TRUE(m_service->addRoom(link, "link-secret"));
    joinOwnRoom();
    RTP_SES_ROOMINVITEPRM invite{"room-link", "Link", "user-other", "link-secret"};
    ASSERT_EQ(rtp_ses_StartRoomConnect(&m_handle, &invite), RTP_SES_OK);
    settle();
    // The baseline is taken with the rooms linked but no member placed, so the sockets above it
    // belong to slots 10 and 0.
    const uint32_t sockets_before = veltrano_test::socket_slots_in_use();
    placeAudioMember(10, "client-linked", rtp_ses::MemberID::kRoomKindLinkedPeer);
    placeAudioMember(0, "client-own-room");
    // A linked peer has slot 10 and no other. Most of the other slots are empty here, and the
    // search still returns -1.
    EXPECT_EQ(onEngine([](RTP_SES_OBJ* obj) {
                  return rtp_ses_choose_member_slot(obj,
                                                    rtp_ses::MemberID(NETC_AF_INET4, "client-second",
                                                                      rtp_ses::MemberID::kRoomKindLinkedPeer),
                                                    true);
              }),
              -1)
        << "a second linked peer finds slot 10 taken";
    // The failed search did not disturb the peer already in the slot.
    EXPECT_EQ(onEngine([](RTP_SES_OBJ* obj) { return obj->remote[10].member.clientId(); }), "client-linked");
    m_spy->clear();

    const RTP_SES_ROOMINFO room{"room-link", "", ""};
    ASSERT_EQ(rtp_ses_EndRoomConnect(&m_handle, &room), RTP_SES_OK);
    // The list is read without settle(), so the removal has to be reported by the time
    // rtp_ses_EndRoomConnect returns.
    const auto deleted = m_callbacks.read([](RoomCallbacks& c) { return c.deleted; });
    ASSERT_EQ(deleted.size(), 1u);
    // The report names the member with room kind 1, the linked kind, so the application can tell
    // it from a member of the own room with the same client id.
    EXPECT_EQ(deleted[0], rtp_ses::MemberID(NETC_AF_INET4, "client-linked", 1));
    EXPECT_EQ(m_spy->calls("leaveRooom"), (std::vector<std::vector<std::string>>{{"room-link", "noforce"}}));
    EXPECT_TRUE(onEngine([](RTP_SES_OBJ* obj) { return obj->remote[10].member.empty(); }));
    EXPECT_FALSE(onEngine([](RTP_SES_OBJ* obj) { return obj->remote[0].member.empty(); })) << "own room kept";
    // The session in slot 0 is still open and keeps the count above the baseline.
    EXPECT_GT(veltrano_test::socket_slots_in_use(), sockets_before);
    // A null room stands for whichever room is linked at the moment. With none linked the answer
    // is ERR_STATE.
    EXPECT_EQ(rtp_ses_EndRoomConnect(&m_handle, nullptr), RTP_SES_ERR_STATE) << "ended already";

    /* Leaving while linked closes the linked peer too, but reports no member. */
    ASSERT_EQ(rtp_ses_StartRoomConnect(&m_handle, &invite), RTP_SES_OK);
    settle();
    placeAudioMember(10, "client-linked", rtp_ses::MemberID::kRoomKindLinkedPeer);
    m_spy->clear();
    ASSERT_EQ(rtp_ses_Leave(&m_handle), RTP_SES_OK);
    // The one entry is from the ended connection above; the leave has added none.
    EXPECT_EQ(m_callbacks.read([](RoomCallbacks& c) { return c.deleted.size(); }), 1u);
    // The own room is left first and the linked room after it.
    EXPECT_EQ(m_spy->calls("leaveRooom"),
              (std::vector<std::vector<std::string>>{{kRoom, "noforce"}, {"room-link", "noforce"}}));
    // Now slot 0 is closed as well, so the count is back at the baseline and not above it as
    // before.
    EXPECT_EQ(veltrano_test::socket_slots_in_use(), sockets_before);
}

/* ---- Linked audio between two engines ---- */

class RtpSesLifecycleLinkedRoomAudioTest : public LifecycleTwoEngineFixture {
protected:
    static constexpr const char* kLinkRoom = "room-2";
    static constexpr const char* kLinkPassword = "link-secret";

    // A failed assertion in the base SetUp() only returns from that function, so the failure has
    // to be checked here before m_service is used.
    void SetUp() override {
        LifecycleTwoEngineFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // The room has to exist in the service before B can join it as owner and A can link it.
        VELTRANO::roomInfo link;
        link.roomId = kLinkRoom;
        link.name = "Room Two";
        link.ownerUserId = "user-b";
        link.isLinkRoom = true;
        ASSERT_TRUE(m_service->addRoom(link, kLinkPassword));
    }

    /** B owns and enters room-2 alone. */
    void bEntersTheLinkRoom() {
        RTP_SES_JOININFO request;
        request.room_id = kLinkRoom;
        request.password = kLinkPassword;
        request.own_fmt = {48000, 2, 16};
        request.mode = RTP_SES_JOIN_OWNER;
        ASSERT_EQ(rtp_ses_Join(&m_b.handle, &request), RTP_SES_OK);
        // The wait is for exactly one join result, so this works only as B's first join.
        ASSERT_TRUE(wait_until(
            [&] { return m_b.callbacks.read([](RoomCallbacks& c) { return c.joins.size(); }) == 1; },
            std::chrono::seconds(30)));
    }

    /** A ticket for room-2 between A (127.0.0.2) and `remote` at 127.0.0.3. */
    void connectInLinkRoom(EngineSide& other, const std::string& ticket) {
        // Both sides get the same ticket and the same two endpoints, swapped: what is A's end in
        // one event is the far end in the other.
        const netc_endpoint a = freeEndpoint("127.0.0.2");
        const netc_endpoint b = freeEndpoint("127.0.0.3");
        VELTRANO::RoomEventObject to_a = connectionEvent(other.client_id, ticket, a, b);
        // The room id decides how each engine files the other. Room-2 is A's linked room, so B
        // lands in slot 10 as a linked peer, while for B it is the own room and A becomes an
        // ordinary member.
        to_a.connectionInfo.roomId = kLinkRoom;
        VELTRANO::RoomEventObject to_b = connectionEvent(m_a.client_id, ticket, b, a);
        to_b.connectionInfo.roomId = kLinkRoom;
        ASSERT_TRUE(m_service->injectEvent(m_a.client_id, to_a));
        ASSERT_TRUE(m_service->injectEvent(other.client_id, to_b));
    }
};

/* A's parameters reach B only when they go out in room-2: B is not a member of room-1. */
TEST_F(RtpSesLifecycleLinkedRoomAudioTest, ToneOfRoomOneReachesRoomTwoThroughSlotTenAndIsNotSentBack) {
    // The order matters: B has to own room-2 before A links it, and A has to be a member of room-2
    // before the tickets for that room are handed out.
    join(m_a, RTP_SES_JOIN_OWNER);
    bEntersTheLinkRoom();
    RTP_SES_ROOMINVITEPRM invite{kLinkRoom, "Room Two", "user-b", kLinkPassword};
    ASSERT_EQ(rtp_ses_StartRoomConnect(&m_a.handle, &invite), RTP_SES_OK);
    ASSERT_TRUE(m_service->waitUntilIdle(std::chrono::seconds(10)));
    ASSERT_TRUE(m_service->isMember(kLinkRoom, m_a.client_id));
    connectInLinkRoom(m_b, "ticket-link");
    ASSERT_TRUE(waitBothAdded());
    // The add reports hold the slots that the recordings further down need.
    const auto added_a = m_a.added();
    const auto added_b = m_b.added();
    ASSERT_EQ(added_a[0].info.result, RTP_SES_OK);
    ASSERT_EQ(added_b[0].info.result, RTP_SES_OK);
    EXPECT_EQ(added_a[0].info.slot, 10) << "the linked room's peer";
    EXPECT_EQ(added_a[0].member.roomKind(), rtp_ses::MemberID::kRoomKindLinkedPeer);
    EXPECT_EQ(added_b[0].member.roomKind(), rtp_ses::MemberID::kRoomKindMember)
        << "B meets A in its own room";

    // A plays the 1000 Hz tone and B the 600 Hz tone, so the frequency alone tells whose audio is
    // heard.
    startAudio(1000.0, 600.0);
    // Half a second of frames is what each measurement looks at.
    const size_t window = AudioCycleDriver::kRate / 2;
    m_driver->record(0, 10);                                          /* A's output of the linked peer */
    // A's slot for the linked peer is fixed at 10, but B's slot for A is taken from its add
    // report.
    m_driver->record(1, static_cast<uint32_t>(added_b[0].info.slot)); /* B's output of A */
    double heard_by_a = 0.0;
    double heard_by_b = 0.0;
    // The condition is tried again until both recordings are long enough, both show a frequency,
    // and less than a fifth of A's window is silent. Measuring earlier would judge the gap before
    // the audio starts.
    ASSERT_TRUE(wait_until(
        [&] {
            if (m_driver->recordedFrames(0) < window || m_driver->recordedFrames(1) < window) {
                return false;
            }
            heard_by_a = AudioCycleDriver::frequencyOf(m_driver->recorded(0), window);
            heard_by_b = AudioCycleDriver::frequencyOf(m_driver->recorded(1), window);
            return heard_by_a > 0.0 && heard_by_b > 0.0 &&
                   AudioCycleDriver::silentShare(m_driver->recorded(0), window) < 0.2;
        },
        std::chrono::seconds(20)));
    // The frequencies may be off a little: 970 to 1030 Hz passes at B and 580 to 620 Hz at A.
    EXPECT_NEAR(heard_by_b, 1000.0, 30.0) << "room-1's tone reaches room-2's member";
    EXPECT_NEAR(heard_by_a, 600.0, 20.0) << "room-2's tone comes back through slot 10";
    const std::vector<int16_t> at_a = m_driver->recorded(0);
    // The last half second is measured. The wait above has seen at least that many frames, so the
    // subtraction cannot go below zero.
    const size_t from = at_a.size() - window;
    // A frequency reading shows only the strongest tone, so a faint echo could hide behind it. The
    // power at 1000 Hz therefore has to be less than a thousandth of that at 600 Hz, which is 30
    // dB lower.
    EXPECT_LT(tone_power(at_a, from, window, 1000.0), tone_power(at_a, from, window, 600.0) / 1000.0)
        << "A's own tone is not sent back to it";

    /* A second peer of room-2 finds slot 10 taken; the connection stays. */
    EXPECT_EQ(
        onEngine(m_a,
                 [](RTP_SES_OBJ* obj) {
                     return rtp_ses_choose_member_slot(
                         obj,
                         rtp_ses::MemberID(NETC_AF_INET4, "client-c", rtp_ses::MemberID::kRoomKindLinkedPeer),
                         true);
                 }),
        -1);
    // The refused second peer has changed neither the link nor the occupant of slot 10.
    EXPECT_EQ(onEngine(m_a, [](RTP_SES_OBJ* obj) { return obj->linked_room_id; }), kLinkRoom);
    EXPECT_EQ(onEngine(m_a, [](RTP_SES_OBJ* obj) { return obj->remote[10].member.clientId(); }),
              m_b.client_id);

    /* Ending the connection reports the peer's removal on A and leaves room-2. */
    ASSERT_EQ(rtp_ses_EndRoomConnect(&m_a.handle, nullptr), RTP_SES_OK);
    EXPECT_TRUE(wait_until(
        [&] { return m_a.callbacks.read([](RoomCallbacks& c) { return c.deleted.size(); }) == 1; }));
    // The room has to finish the leave before its member lists are asked.
    ASSERT_TRUE(m_service->waitUntilIdle(std::chrono::seconds(10)));
    // A gives up room-2 and stays in room-1.
    EXPECT_FALSE(m_service->isMember(kLinkRoom, m_a.client_id));
    EXPECT_TRUE(m_service->isMember(kRoom, m_a.client_id));
    // B learns of this through the room's events on its own engine, so its report is waited for
    // separately.
    EXPECT_TRUE(wait_until([&] {
        return m_b.callbacks.read([](RoomCallbacks& c) { return c.deleted.size(); }) == 1;
    })) << "B sees A leave its room";
}

}  // namespace
