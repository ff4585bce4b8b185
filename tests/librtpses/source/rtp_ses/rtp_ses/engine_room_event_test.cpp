#include "engine_room_fixture.h"

#include <IVTUDPPortKeeper.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using VELTRANO::RoomEventKind;
using VELTRANO::RoomEventObject;
using veltrano_test::EngineRoomFixture;
using veltrano_test::g_manual_now;
using veltrano_test::on_engine;
using veltrano_test::RoomCallbacks;
using veltrano_test::tick_and_wait;
using veltrano_test::wait_until;

std::string code_text(uint32_t code) {
    return std::to_string(static_cast<int32_t>(code));
}

/* ---- Kind 2: the own entry ---- */

using RtpSesRoomEnterTest = EngineRoomFixture;

TEST_F(RtpSesRoomEnterTest, EnteredRoomMakesCertificatesStartsSignalingAndReportsTheRemainingTime) {
    joinOwnRoom();
    const auto joins = m_callbacks.read([](RoomCallbacks& c) { return c.joins; });
    ASSERT_EQ(joins.size(), 1u);
    EXPECT_EQ(joins[0].result, 0);
    EXPECT_TRUE(joins[0].has_info);
    EXPECT_EQ(joins[0].remaining_s, 3600u);
    EXPECT_EQ(joins[0].join_id, m_join_id);
    EXPECT_TRUE(m_log.waitFor({"INFO OTHER [process 1] create certs"}));
    EXPECT_TRUE(m_log.waitFor({"INFO OTHER [process 2-0] start Signaling"}));
    EXPECT_TRUE(m_log.waitFor({"INFO OTHER callback notify_joinresult", "err:0", "remain_time:3600"}));
    EXPECT_TRUE(onEngine([](RTP_SES_OBJ* obj) {
        return obj->signaling && !obj->certs[0].fingerprint.empty() && !obj->certs[1].fingerprint.empty() &&
               obj->password.empty();
    })) << "certificates copied, password wiped once entered";
    EXPECT_TRUE(m_service->isMember(kRoom, kOwnClient));
}

TEST_F(RtpSesRoomEnterTest, FirstConflictLeavesSetsTheRoomOnlineAndEntersAgain) {
    VELTRANO::roomInfo offline;
    offline.roomId = "room-off";
    offline.roomStatus = 0;
    offline.onlineRemainingSecs = 60;
    ASSERT_TRUE(m_service->addRoom(offline, kPassword));
    m_service->queueEnterResult(kOwnClient, VELTRANO::RoomResult::kAlreadyEntered);
    RTP_SES_JOININFO join = request(RTP_SES_JOIN_OWNER, "room-off");
    ASSERT_EQ(rtp_ses_Join(&m_handle, &join), RTP_SES_OK);
    ASSERT_TRUE(wait_until([this] { return joinResults() == 1; }, std::chrono::seconds(30)));
    const auto joins = m_callbacks.read([](RoomCallbacks& c) { return c.joins; });
    EXPECT_EQ(joins[0].result, 0) << "the retry is not reported";
    EXPECT_EQ(joins[0].remaining_s, 60u);
    EXPECT_TRUE(m_service->isOnline("room-off")) << "set online by the owner before entering again";
    EXPECT_TRUE(m_service->isMember("room-off", kOwnClient)) << "entered with the kept password";
    EXPECT_TRUE(m_log.waitFor(
        {"INFO OTHER join room failed with conflict, retrying", "retryCount:0", "roomId:room-off"}));
}

TEST_F(RtpSesRoomEnterTest, SecondConflictIsReportedAndClearsTheJoin) {
    m_service->queueEnterResult(kOwnClient, VELTRANO::RoomResult::kAlreadyEntered);
    m_service->queueEnterResult(kOwnClient, VELTRANO::RoomResult::kAlreadyEntered);
    joinOwnRoom();
    const auto joins = m_callbacks.read([](RoomCallbacks& c) { return c.joins; });
    EXPECT_EQ(static_cast<uint32_t>(joins[0].result), RTP_SES_ERR_ROOM_REFUSED);
    EXPECT_FALSE(joins[0].has_info);
    EXPECT_EQ(joins[0].join_id, m_join_id) << "the join id of the failed join";
    EXPECT_TRUE(onEngine([](RTP_SES_OBJ* obj) {
        return obj->room_id.empty() && obj->join_id == 0 && obj->password.empty() &&
               obj->enter_retry_count == 0;
    }));
    EXPECT_TRUE(
        m_log.waitFor({"ERR OTHER callback notify_joinresult error", "err:" + code_text(0xFADC0004u)}));
    EXPECT_EQ(m_log.matching({"join room failed with conflict, retrying"}).size(), 1u);
}

TEST_F(RtpSesRoomEnterTest, ConflictWhileTheLeaveIsRefusedFailsTheJoin) {
    m_service->setLeaveRefused(kOwnClient, true);
    m_service->queueEnterResult(kOwnClient, VELTRANO::RoomResult::kAlreadyEntered);
    joinOwnRoom();
    EXPECT_EQ(m_callbacks.read([](RoomCallbacks& c) { return static_cast<uint32_t>(c.joins[0].result); }),
              RTP_SES_ERR_FAILED);
    EXPECT_TRUE(onEngine([](RTP_SES_OBJ* obj) { return obj->room_id.empty() && obj->password.empty(); }));
}

struct EntryFailureCase {
    const char* name;
    int32_t room_result;
    uint32_t expected;
};

class RtpSesEntryFailureTest : public EngineRoomFixture,
                               public ::testing::WithParamInterface<EntryFailureCase> {};

TEST_P(RtpSesEntryFailureTest, ReportedWithTheMappedCode) {
    m_service->queueEnterResult(kOwnClient, GetParam().room_result);
    joinOwnRoom();
    EXPECT_EQ(m_callbacks.read([](RoomCallbacks& c) { return static_cast<uint32_t>(c.joins[0].result); }),
              GetParam().expected);
    EXPECT_TRUE(onEngine([](RTP_SES_OBJ* obj) {
        return obj->room_id.empty() && obj->join_id == 0 && obj->time_limit_ms == -1 &&
               obj->certs[0].fingerprint.empty();
    }));
}

INSTANTIATE_TEST_SUITE_P(
    Results, RtpSesEntryFailureTest,
    ::testing::Values(EntryFailureCase{"room_full", -2992, 0xFADC000Au},
                      EntryFailureCase{"wrong_password", -2998, 0xFADC0006u},
                      EntryFailureCase{"unlisted_positive", 5, static_cast<uint32_t>(-5)}),
    [](const ::testing::TestParamInfo<EntryFailureCase>& param_info) { return param_info.param.name; });

bool refuse_signaling(RTP_SES_OBJ*, const std::shared_ptr<VELTRANO::VTRoomDelegate>&, const std::string&,
                      const std::string&) {
    return false;
}

TEST_F(RtpSesRoomEnterTest, RefusedSignalingLeavesTheEnteredRoom) {
    rtp_ses_test_SetSignalingStart(refuse_signaling);
    joinOwnRoom();
    EXPECT_EQ(m_callbacks.read([](RoomCallbacks& c) { return static_cast<uint32_t>(c.joins[0].result); }),
              RTP_SES_ERR_FAILED);
    settle();
    EXPECT_FALSE(m_service->isMember(kRoom, kOwnClient));
    EXPECT_TRUE(m_log.matching({"[process 2-0] start Signaling"}).empty());
}

class RtpSesOneCertificateTest : public EngineRoomFixture {
protected:
    uint32_t certificateCount() const override { return 1; }
};

TEST_F(RtpSesOneCertificateTest, WrongCertificateCountLeavesTheRoom) {
    joinOwnRoom();
    EXPECT_EQ(m_callbacks.read([](RoomCallbacks& c) { return static_cast<uint32_t>(c.joins[0].result); }),
              RTP_SES_ERR_FAILED);
    EXPECT_TRUE(m_log.waitFor({"ERR OTHER vtroom_event_enter_room getCurrentCerts failed.", "size:1"}));
    settle();
    EXPECT_FALSE(m_service->isMember(kRoom, kOwnClient)) << "the entered room is left again";
    EXPECT_TRUE(m_log.matching({"[process 1] create certs"}).empty());
}

/* ---- The linked room ---- */

class RtpSesLinkedRoomTest : public EngineRoomFixture {
protected:
    static constexpr const char* kLinkRoom = "room-link";

    void SetUp() override {
        EngineRoomFixture::SetUp();
        VELTRANO::roomInfo link;
        link.roomId = kLinkRoom;
        link.isLinkRoom = true;
        ASSERT_TRUE(m_service->addRoom(link, "link-secret"));
        joinOwnRoom();
    }

    RTP_SES_ROOMINVITEPRM invite() const { return {kLinkRoom, "Link", "user-other", "link-secret"}; }

    struct Linked {
        std::string linked_room_id;
        uint8_t linked;
        std::string roomcon_id;
        int32_t join_id;
    };
    Linked linkedState() {
        return onEngine([](RTP_SES_OBJ* obj) {
            return Linked{obj->linked_room_id, obj->linked, obj->roomcon.room_id, obj->join_id};
        });
    }
};

TEST_F(RtpSesLinkedRoomTest, EnteredLinkedRoomIsKeptUntilTheConnectionEnds) {
    RTP_SES_ROOMINVITEPRM link = invite();
    ASSERT_EQ(rtp_ses_StartRoomConnect(&m_handle, &link), RTP_SES_OK);
    settle();
    EXPECT_TRUE(m_service->isMember(kLinkRoom, kOwnClient));
    Linked state = linkedState();
    EXPECT_EQ(state.linked_room_id, kLinkRoom);
    EXPECT_EQ(state.linked, 1);
    EXPECT_EQ(state.roomcon_id, kLinkRoom);
    EXPECT_EQ(state.join_id, m_join_id) << "the linked room keeps the join id";
    EXPECT_EQ(joinResults(), 1u) << "a linked entry reports nothing on success";
    EXPECT_EQ(rtp_ses_StartRoomConnect(&m_handle, &link), RTP_SES_ERR_STATE) << "linked already";

    const RTP_SES_ROOMINFO other{"room-x", "", ""};
    EXPECT_EQ(rtp_ses_EndRoomConnect(&m_handle, &other), RTP_SES_ERR_BADPARAM);
    const RTP_SES_ROOMINFO same{kLinkRoom, "", ""};
    ASSERT_EQ(rtp_ses_EndRoomConnect(&m_handle, &same), RTP_SES_OK);
    settle();
    EXPECT_FALSE(m_service->isMember(kLinkRoom, kOwnClient));
    EXPECT_TRUE(m_service->isMember(kRoom, kOwnClient));
    state = linkedState();
    EXPECT_TRUE(state.linked_room_id.empty());
    EXPECT_EQ(state.linked, 0);
    EXPECT_TRUE(state.roomcon_id.empty());
}

TEST_F(RtpSesLinkedRoomTest, FailedLinkedEntryIsReportedForTheRoomConnection) {
    m_service->queueEnterResult(kOwnClient, VELTRANO::RoomResult::kWrongPassword);
    RTP_SES_ROOMINVITEPRM link = invite();
    ASSERT_EQ(rtp_ses_StartRoomConnect(&m_handle, &link), RTP_SES_OK);
    ASSERT_TRUE(wait_until([this] { return joinResults() == 2; }));
    const auto joins = m_callbacks.read([](RoomCallbacks& c) { return c.joins; });
    EXPECT_EQ(static_cast<uint32_t>(joins[1].result), RTP_SES_ERR_ROOM_PASSWORD);
    EXPECT_FALSE(joins[1].has_info);
    EXPECT_TRUE(m_log.waitFor({"ERR OTHER callback notify_joinresult error for roomcon"}));
    const Linked state = linkedState();
    EXPECT_TRUE(state.linked_room_id.empty());
    EXPECT_TRUE(state.roomcon_id.empty());
    EXPECT_EQ(state.join_id, m_join_id) << "the own room stays joined";
}

TEST_F(RtpSesLinkedRoomTest, RemovalFromTheLinkedRoomEndsOnlyTheConnection) {
    RTP_SES_ROOMINVITEPRM link = invite();
    ASSERT_EQ(rtp_ses_StartRoomConnect(&m_handle, &link), RTP_SES_OK);
    settle();
    ASSERT_TRUE(m_service->removeMember(kLinkRoom, kOwnClient, VELTRANO::leaveReason::kRemovedByService));
    settle();
    EXPECT_TRUE(linkedState().linked_room_id.empty());
    EXPECT_TRUE(m_callbacks.read([](RoomCallbacks& c) { return c.leaves.empty(); }));
    EXPECT_EQ(linkedState().join_id, m_join_id);
}

/* ---- Other kinds ---- */

using RtpSesRoomEventTest = EngineRoomFixture;

TEST_F(RtpSesRoomEventTest, RemovedByTheServiceLeavesAndReportsTheOldJoinId) {
    joinOwnRoom();
    ASSERT_TRUE(m_service->removeMember(kRoom, kOwnClient, VELTRANO::leaveReason::kRemovedByService));
    settle();
    EXPECT_EQ(m_callbacks.read([](RoomCallbacks& c) { return c.leaves; }), std::vector<int32_t>{m_join_id});
    EXPECT_TRUE(onEngine([](RTP_SES_OBJ* obj) { return obj->room_id.empty() && obj->join_id == 0; }));
}

TEST_F(RtpSesRoomEventTest, OwnLeaveRequestAndOtherRoomsAreIgnored) {
    joinOwnRoom();
    RoomEventObject left;
    left.kind = RoomEventKind::leftRoom;
    left.leave.roomId = kRoom;
    left.leave.code = VELTRANO::leaveReason::kOwnRequest;
    deliver(left);
    left.leave.roomId = "room-other";
    left.leave.code = VELTRANO::leaveReason::kRemovedByService;
    deliver(left);
    EXPECT_TRUE(m_callbacks.read([](RoomCallbacks& c) { return c.leaves.empty(); }));
    EXPECT_EQ(onEngine([](RTP_SES_OBJ* obj) { return obj->join_id; }), m_join_id);
}

TEST_F(RtpSesRoomEventTest, MemberLeftAndRecordingStateFindTimeLimitedMembers) {
    joinOwnRoom();
    placeMember(3, "client-t", rtp_ses::MemberID::kRoomKindTemporary);
    RoomEventObject rec;
    rec.kind = RoomEventKind::recStateChanged;
    rec.recState = {kRoom, VELTRANO::REC_STATE::recording, "client-t"};
    deliver(rec);
    rec.recState.clientId = "client-unknown";
    deliver(rec);
    const auto states = m_callbacks.read([](RoomCallbacks& c) { return c.rec_states; });
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].member.roomKind(), rtp_ses::MemberID::kRoomKindTemporary);
    EXPECT_EQ(states[0].recording, 1);

    RoomEventObject left;
    left.kind = RoomEventKind::memberLeft;
    left.memberInfo.roomId = kRoom;
    left.memberInfo.clientId = "client-t";
    deliver(left);
    const auto deleted = m_callbacks.read([](RoomCallbacks& c) { return c.deleted; });
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].clientId(), "client-t");
    EXPECT_TRUE(onEngine([](RTP_SES_OBJ* obj) { return obj->remote[3].member.empty(); }));
}

TEST_F(RtpSesRoomEventTest, ReceiveBufferAnnouncementUpdatesTheMember) {
    auto log = VELTRANO::IVTInternalLog::getSingletonInstance();
    log->setLogLevel(VELTRANO::IVTInternalLog::VERBOSE);
    struct RestoreLevel {
        std::shared_ptr<VELTRANO::IVTInternalLog> log;
        ~RestoreLevel() { log->setLogLevel(VELTRANO::IVTInternalLog::kDefaultLevel); }
    } restore_level{log};
    joinOwnRoom();
    placeMember(0, "client-b", rtp_ses::MemberID::kRoomKindMember);
    RoomEventObject message;
    message.kind = RoomEventKind::userMessageReceived;
    message.userMessage = {kRoom, "client-b", "/rtpses/rcbf", R"({"currentRecvBufSize": 42})"};
    deliver(message);
    EXPECT_EQ(onEngine([](RTP_SES_OBJ* obj) { return obj->remote[0].remote_recvbuf_size; }), 42u);
    ASSERT_EQ(m_callbacks.read([](RoomCallbacks& c) { return c.network_updates.size(); }), 1u);
    EXPECT_TRUE(
        m_log.waitFor({"DEBUG OTHER RTP-SES recv_user_message", "label:/rtpses/rcbf", "remoteId:client-b"}));
    EXPECT_TRUE(m_log.waitFor({"VERBOSE OTHER RTP-SES recv_user_message msg", "currentRecvBufSize"}));

    message.userMessage.message = "not json";
    deliver(message);
    message.userMessage = {kRoom, "client-stranger", "/rtpses/rcbf", R"({"currentRecvBufSize": 7})"};
    deliver(message);
    message.userMessage = {kRoom, "client-b", "/other/label", R"({"currentRecvBufSize": 9})"};
    deliver(message);
    EXPECT_EQ(onEngine([](RTP_SES_OBJ* obj) { return obj->remote[0].remote_recvbuf_size; }), 42u);
    EXPECT_EQ(m_callbacks.read([](RoomCallbacks& c) { return c.network_updates.size(); }), 1u);
}

TEST_F(RtpSesRoomEventTest, LinkInvitationIsReportedOnlyWhileNotLinked) {
    ASSERT_TRUE(m_service->injectLinkInvitation(kOwnClient, "link-1", kRoom));
    settle();
    const auto invitations = m_callbacks.read([](RoomCallbacks& c) { return c.invitations; });
    ASSERT_EQ(invitations.size(), 1u);
    EXPECT_EQ(invitations[0].room_id, "link-1");

    ASSERT_EQ(on_engine(&m_handle, [](RTP_SES_OBJ* obj) { obj->linked_room_id = "link-0"; }), RTP_SES_OK);
    ASSERT_TRUE(m_service->injectLinkInvitation(kOwnClient, "link-2", kRoom));
    settle();
    EXPECT_EQ(m_callbacks.read([](RoomCallbacks& c) { return c.invitations.size(); }), 1u);
    ASSERT_EQ(on_engine(&m_handle, [](RTP_SES_OBJ* obj) { obj->linked_room_id.clear(); }), RTP_SES_OK);

    RoomEventObject not_a_link;
    not_a_link.kind = RoomEventKind::linkInvitation;
    not_a_link.room.roomId = "room-2";
    deliver(not_a_link);
    EXPECT_EQ(m_callbacks.read([](RoomCallbacks& c) { return c.invitations.size(); }), 1u);
}

TEST_F(RtpSesRoomEventTest, SecondServiceErrorWithinAMinuteStartsTheRestore) {
    m_service->refuseRestores(kOwnClient, 10);
    struct Restore {
        int32_t retries;
        int32_t timer_ms;
        uint32_t since;
    };
    auto restore = [this] {
        return onEngine([](RTP_SES_OBJ* obj) {
            return Restore{obj->restore_retries, obj->restore_timer_ms, obj->restore_since};
        });
    };
    ASSERT_TRUE(m_service->injectServiceError(kOwnClient));
    settle();
    EXPECT_EQ(restore().retries, -1) << "one isolated error starts nothing";
    EXPECT_EQ(restore().since, g_manual_now.load());

    const uint32_t first = g_manual_now.load();
    g_manual_now.fetch_add(30000);
    ASSERT_TRUE(m_service->injectServiceError(kOwnClient));
    settle();
    EXPECT_TRUE(
        m_log.waitFor({"ERR OTHER need to restore due to server connection error",
                       "lastTick:" + std::to_string(first), "currentTick:" + std::to_string(first + 30000)}));
    Restore running = restore();
    EXPECT_EQ(running.retries, 2) << "the first attempt failed";
    EXPECT_EQ(running.timer_ms, 3000);
    EXPECT_EQ(running.since, g_manual_now.load() - 63000u);

    g_manual_now.fetch_add(1000);
    ASSERT_TRUE(m_service->injectServiceError(kOwnClient));
    settle();
    EXPECT_EQ(m_log.matching({"need to restore due to server connection error"}).size(), 1u)
        << "63 s after the restore started, the error only records its time";
    EXPECT_EQ(restore().since, g_manual_now.load());
    g_manual_now.fetch_add(1000);
    ASSERT_TRUE(m_service->injectServiceError(kOwnClient));
    settle();
    EXPECT_TRUE(m_log.waitFor({"need to restore due to server connection error"}, 2));
    running = restore();
    EXPECT_EQ(running.retries, 2) << "a running restore is not started again";
    EXPECT_EQ(running.since, g_manual_now.load());
}

TEST_F(RtpSesRoomEventTest, LostServiceStartsARestoreThatReconnects) {
    joinOwnRoom();
    ASSERT_TRUE(m_service->injectServiceLost(kOwnClient));
    settle();
    EXPECT_TRUE(m_log.waitFor({"ERR OTHER need to restore due to lost server connection"}));
    EXPECT_EQ(onEngine([](RTP_SES_OBJ* obj) { return obj->restore_retries; }), -1) << "restored at once";
    VELTRANO::IVTRoom::ClientState state{};
    EXPECT_EQ(m_room->getState(state), VELTRANO::IVTRoom::ClientState::connected);
}

/* ---- Kind 4: peer connection results ---- */

class RtpSesPeerConnectionTest : public EngineRoomFixture {
protected:
    /** A second member of the room, entering after the engine; the service connects the two. */
    void secondMemberEnters() {
        m_other_account = std::make_shared<VELTRANO::TestRoom::TestAccount>("client-b", "user-b");
        m_other = m_service->createClient();
        m_other->setAccountDataSource(m_other_account);
        VELTRANO::VTRoomDelegate::roomEnterParam enter;
        enter.roomId = kRoom;
        enter.password = kPassword;
        ASSERT_TRUE(m_other->enterRoom(enter));
        settle();
    }

    RoomEventObject connectionResult(netc_endpoint local, netc_endpoint remote) {
        RoomEventObject event;
        event.kind = RoomEventKind::peerConnectionResult;
        event.connectionInfo.endpoints.push_back({local, remote});
        event.connectionInfo.remoteClientId = "client-b";
        event.connectionInfo.ticketId = "ticket-1";
        event.connectionInfo.roomId = kRoom;
        event.connectionInfo.requestType = "sound";
        return event;
    }

    std::shared_ptr<VELTRANO::TestRoom::TestAccount> m_other_account;
    std::shared_ptr<VELTRANO::IVTRoom> m_other;
};

bool port_is_taken(const netc_endpoint& local) {
    const int probe = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(local.port);
    const bool taken = bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0;
    close(probe);
    return taken;
}

TEST_F(RtpSesPeerConnectionTest, ReadyPathActivatesASignalingContextAndKeepsItsPort) {
    joinOwnRoom();
    secondMemberEnters();
    struct Ctx {
        uint8_t active;
        uint8_t temporary;
        std::string remote;
        std::string room;
        std::string type;
        std::vector<RTP_SES_ENDPOINT_PAIR> pairs;
    };
    const Ctx ctx = onEngine([](RTP_SES_OBJ* obj) {
        const RTP_SES_SIGNALING_CTX& c = obj->sig[0];
        return Ctx{c.active, c.temporary, c.remote_client_id, c.room_id, c.connection_type, c.endpoint_pairs};
    });
    EXPECT_EQ(ctx.active, 1);
    EXPECT_EQ(ctx.temporary, 0);
    EXPECT_EQ(ctx.remote, "client-b");
    EXPECT_EQ(ctx.room, kRoom);
    EXPECT_EQ(ctx.type, "sound");
    ASSERT_EQ(ctx.pairs.size(), 1u);
    EXPECT_TRUE(port_is_taken(ctx.pairs[0].local)) << "kept by the port keeper";
    EXPECT_TRUE(m_log.waitFor({"RTP-SES notify_connection_info succeeded in getting signaling ctx",
                               "remoteId:client-b", "restCtx:40"}));
    VELTRANO::VTMemberStateMap journal;
    m_room->getRoomMemberJournal()->getMemberStateList(kRoom, journal);
    ASSERT_EQ(journal.count("client-b"), 1u);
    EXPECT_EQ(journal["client-b"].connectionState, VELTRANO::CONNECTION_STATE::settingUp);

    /* The exchange never completes here: the tick gives the member up and frees the port. */
    for (int i = 0; i <= 160; ++i) {
        g_manual_now.fetch_add(100);
        ASSERT_TRUE(tick_and_wait());
    }
    const auto added = m_callbacks.read([](RoomCallbacks& c) { return c.added; });
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].info.result, RTP_SES_ERR_SIGNALING_TIMEOUT);
    EXPECT_FALSE(port_is_taken(ctx.pairs[0].local));
}

TEST_F(RtpSesPeerConnectionTest, FailedPathIsReportedAsAConnectionError) {
    joinOwnRoom();
    m_service->failPeerConnections(kOwnClient, "client-b", 1);
    secondMemberEnters();
    const auto added = m_callbacks.read([](RoomCallbacks& c) { return c.added; });
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].info.result, 0xFFFFFFFFu) << "room result -1";
    EXPECT_EQ(added[0].info.slot, -1);
    EXPECT_EQ(added[0].info.recvbuf.current + added[0].info.recvbuf.maximum + added[0].info.recvbuf.minimum,
              0u);
    EXPECT_TRUE(
        m_log.waitFor({"ERR OTHER add_member failed (connection error)", "err:-1", "remoteId:client-b"}));
    EXPECT_EQ(onEngine([](RTP_SES_OBJ* obj) { return obj->sig[0].active; }), 0);
}

TEST_F(RtpSesPeerConnectionTest, PathWithoutAddressFamilyIsAConnectionErrorNotACrash) {
    joinOwnRoom();
    netc_endpoint local{};
    local.addr.family = NETC_AF_ANY;
    local.port = 40000;
    RoomEventObject event = connectionResult(local, local);
    deliver(event);
    const auto added = m_callbacks.read([](RoomCallbacks& c) { return c.added; });
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].info.result, RTP_SES_ERR_FAILED);
    EXPECT_EQ(added[0].member.addressFamily(), NETC_AF_INET4);
    EXPECT_TRUE(m_log.waitFor({"ERR OTHER add_member failed (connection error)",
                               "err:" + code_text(0xFADC0000u), "connectionId:ticket-1", "isRoomConnect:0"}));
    EXPECT_TRUE(m_log.matching({"RTP-SES handler failed"}).empty()) << "nothing was thrown";
    EXPECT_EQ(onEngine([](RTP_SES_OBJ* obj) { return obj->sig[0].active; }), 0);
}

TEST_F(RtpSesPeerConnectionTest, WrongTypeOrRoomIsLoggedAndDropped) {
    joinOwnRoom();
    netc_endpoint local{};
    ASSERT_EQ(netc_pton(NETC_AF_INET4, "127.0.0.1", &local.addr), NETC_OK);
    local.port = 40000;
    RoomEventObject event = connectionResult(local, local);
    event.connectionInfo.requestType = "video";
    deliver(event);
    EXPECT_TRUE(m_log.waitFor({"ERR OTHER RTP-SES notify_connection_info invalid connectionType",
                               "connectionType:video", "isRoomConnect:0"}));
    event.connectionInfo.requestType = "sound";
    event.connectionInfo.roomId = "room-other";
    deliver(event);
    EXPECT_TRUE(
        m_log.waitFor({"ERR OTHER RTP-SES notify_connection_info invalid roomId", "roomId:room-other"}));
    EXPECT_EQ(m_callbacks.read([](RoomCallbacks& c) { return c.added.size(); }), 0u);
    EXPECT_EQ(onEngine([](RTP_SES_OBJ* obj) { return obj->sig[0].active; }), 0);
}

}  // namespace
