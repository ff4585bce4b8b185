#pragma once
/* An engine instance joined to the in-process test room: the room service, one room client and account
 * for the engine, a recorder of every callback with the thread it ran on, and small test certificates. */

#include "engine_test_support.h"

#include <rtp_ses_room_internal.h>

#include <TestAccount.h>
#include <TestRoomService.h>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace veltrano_test {

/* Botan refuses RSA keys below 1024 bits; the system makes 4096. */
inline constexpr uint32_t kTestCertKeyBits = 1024;

/** Every callback the room tests look at, with the threads they ran on. */
struct RoomCallbacks {
    struct JoinResult {
        int32_t result;
        bool has_info;
        uint32_t remaining_s;
        int32_t join_id;
    };
    struct Added {
        rtp_ses::MemberID member;
        RTP_SES_ADD_MEMBER_INFO info;
    };

    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::vector<JoinResult> joins;
    std::vector<int32_t> leaves;
    std::vector<Added> added;
    std::vector<rtp_ses::MemberID> deleted;
    std::vector<rtp_ses::MemberID> network_updates;
    std::vector<RTP_SES_REC_STATE> rec_states;
    std::vector<RTP_SES_ROOMINFO> invitations;

    static RoomCallbacks* self(void* user) {
        auto* callbacks = static_cast<RoomCallbacks*>(user);
        callbacks->threads.insert(std::this_thread::get_id());
        return callbacks;
    }
    static void add_member(void* user, const rtp_ses::MemberID& member, const RTP_SES_ADD_MEMBER_INFO& info,
                           int32_t) {
        std::lock_guard<std::mutex> lock(static_cast<RoomCallbacks*>(user)->mutex);
        self(user)->added.push_back({member, info});
    }
    static void del_member(void* user, const rtp_ses::MemberID& member, int32_t) {
        std::lock_guard<std::mutex> lock(static_cast<RoomCallbacks*>(user)->mutex);
        self(user)->deleted.push_back(member);
    }
    static void notify_leave(void* user, int32_t join_id) {
        std::lock_guard<std::mutex> lock(static_cast<RoomCallbacks*>(user)->mutex);
        self(user)->leaves.push_back(join_id);
    }
    static void notify_joinresult(void* user, int32_t result, const RTP_SES_JOINRESULT* info,
                                  int32_t join_id) {
        std::lock_guard<std::mutex> lock(static_cast<RoomCallbacks*>(user)->mutex);
        self(user)->joins.push_back(
            {result, info != nullptr, info != nullptr ? info->remaining_s : 0, join_id});
    }
    static void notify_updatenetworkinfo(void* user, const rtp_ses::MemberID& member, int32_t) {
        std::lock_guard<std::mutex> lock(static_cast<RoomCallbacks*>(user)->mutex);
        self(user)->network_updates.push_back(member);
    }
    static void recv_roomconnect(void* user, const RTP_SES_ROOMINFO* info, int32_t) {
        std::lock_guard<std::mutex> lock(static_cast<RoomCallbacks*>(user)->mutex);
        self(user)->invitations.push_back(*info);
    }
    static void notify_updaterecstate(void* user, RTP_SES_REC_STATE& state, int32_t) {
        std::lock_guard<std::mutex> lock(static_cast<RoomCallbacks*>(user)->mutex);
        self(user)->rec_states.push_back(state);
    }

    RTP_SES_NOTIFYFUNCS table() const {
        RTP_SES_NOTIFYFUNCS funcs{};
        funcs.add_member = add_member;
        funcs.del_member = del_member;
        funcs.notify_leave = notify_leave;
        funcs.notify_joinresult = notify_joinresult;
        funcs.notify_updatenetworkinfo = notify_updatenetworkinfo;
        funcs.recv_roomconnect = recv_roomconnect;
        funcs.notify_updaterecstate = notify_updaterecstate;
        return funcs;
    }

    template <typename F>
    auto read(F&& reader) {
        std::lock_guard<std::mutex> lock(mutex);
        return reader(*this);
    }
};

class EngineRoomFixture : public ::testing::Test {
protected:
    static constexpr const char* kOwnClient = "client-own";
    static constexpr const char* kRoom = "room-1";
    static constexpr const char* kPassword = "secret";

    /** The number of certificates the engine's creator makes (the count check wants two). */
    virtual uint32_t certificateCount() const { return 2; }

    /** How the room service behaves (by default it connects every newcomer with the members). */
    virtual VELTRANO::TestRoom::TestRoomOptions roomOptions() const { return {}; }

    void SetUp() override {
        g_manual_now.store(100000);
        rtp_ses_test_SetClock(manual_clock);
        rtp_ses_test_SetTimerEnabled(false);
        rtp_ses_test_SetCertCreatorParams(kTestCertKeyBits, certificateCount());
        ASSERT_EQ(rtp_ses_InitModule(), RTP_SES_OK);
        const RTP_SES_NOTIFYFUNCS table = m_callbacks.table();
        ASSERT_EQ(rtp_ses_SetupInstance(&m_handle, {&table, &m_callbacks}), RTP_SES_OK);
        ASSERT_EQ(
            on_engine(&m_handle, [this](RTP_SES_OBJ*) { m_engine_thread = std::this_thread::get_id(); }),
            RTP_SES_OK);

        m_service = VELTRANO::TestRoom::TestRoomService::create(roomOptions());
        VELTRANO::roomInfo room;
        room.roomId = kRoom;
        room.name = "Room One";
        room.ownerUserId = "user-own";
        room.onlineRemainingSecs = 3600;
        ASSERT_TRUE(m_service->addRoom(room, kPassword));
        m_account = std::make_shared<VELTRANO::TestRoom::TestAccount>(kOwnClient, "user-own");
        m_room = m_service->createClient();
        m_room->setAccountDataSource(m_account);
        ASSERT_TRUE(m_room->prepare());
        const RTP_SES_VTROOM_SETUP_PRM prm{m_account, m_room, m_room};
        ASSERT_EQ(rtp_ses_SetVTRoomParams(&m_handle, prm), RTP_SES_OK);
    }

    void TearDown() override {
        if (rtp_ses_mod_state() == RTP_SES_MOD_RUNNING) {
            EXPECT_EQ(rtp_ses_EndModule(), RTP_SES_OK);
        }
        if (m_service) {
            EXPECT_TRUE(m_service->waitUntilIdle(std::chrono::seconds(10)));
        }
        m_room.reset();
        m_service.reset();
        rtp_ses_test_SetCertCreatorParams(0, 0);
        rtp_ses_test_SetSignalingStart(nullptr);
        rtp_ses_test_SetTimerEnabled(true);
        rtp_ses_test_SetClock(nullptr);
        EXPECT_TRUE(m_callbacks.read([this](RoomCallbacks& c) {
            return c.threads.empty() || (c.threads.size() == 1 && *c.threads.begin() == m_engine_thread);
        })) << "every callback runs on the engine thread";
    }

    /** A join request of the mode with a usable format. */
    static RTP_SES_JOININFO request(RTP_SES_JOIN_MODE mode, const std::string& room_id = kRoom) {
        RTP_SES_JOININFO join;
        join.room_id = room_id;
        join.password = kPassword;
        join.own_fmt = {48000, 2, 16};
        join.own_codec = RTP_SES_CODEC_LINEAR16;
        join.mode = mode;
        return join;
    }

    /** Waits until every room event was delivered and the engine has handled what it was posted. */
    void settle() {
        ASSERT_TRUE(m_service->waitUntilIdle(std::chrono::seconds(10)));
        ASSERT_EQ(on_engine(&m_handle, [](RTP_SES_OBJ*) {}), RTP_SES_OK);
    }

    size_t joinResults() {
        return m_callbacks.read([](RoomCallbacks& c) { return c.joins.size(); });
    }

    /** Joins the own room as owner and waits for the join result. */
    void joinOwnRoom(RTP_SES_JOIN_MODE mode = RTP_SES_JOIN_OWNER) {
        RTP_SES_JOININFO join = request(mode);
        ASSERT_EQ(rtp_ses_Join(&m_handle, &join), RTP_SES_OK);
        m_join_id = join.join_id;
        ASSERT_TRUE(wait_until([this] { return joinResults() == 1; }, std::chrono::seconds(30)));
    }

    /** Puts a member into slot `slot` as a finished session would. */
    void placeMember(uint32_t slot, const std::string& client_id, uint32_t room_kind) {
        ASSERT_EQ(on_engine(&m_handle,
                            [&](RTP_SES_OBJ* obj) {
                                obj->remote[slot].member =
                                    rtp_ses::MemberID(NETC_AF_INET4, client_id, room_kind);
                            }),
                  RTP_SES_OK);
    }

    /** Posts `event` to the engine as the room client would and waits until it was handled. */
    void deliver(VELTRANO::RoomEventObject event) {
        ASSERT_TRUE(m_service->injectEvent(kOwnClient, event));
        settle();
    }

    template <typename F>
    auto onEngine(F&& reader) {
        decltype(reader(static_cast<RTP_SES_OBJ*>(nullptr))) value{};
        EXPECT_EQ(on_engine(&m_handle, [&](RTP_SES_OBJ* obj) { value = reader(obj); }), RTP_SES_OK);
        return value;
    }

    InternalLogWatch m_log;
    RoomCallbacks m_callbacks;
    RTP_SES_CTX m_handle{};
    std::thread::id m_engine_thread;
    std::shared_ptr<VELTRANO::TestRoom::TestRoomService> m_service;
    std::shared_ptr<VELTRANO::TestRoom::TestAccount> m_account;
    std::shared_ptr<VELTRANO::IVTRoom> m_room;
    int32_t m_join_id = 0;
};

}  // namespace veltrano_test
