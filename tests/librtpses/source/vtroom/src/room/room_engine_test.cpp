// The session engine joins a room of the local room service through the real room client.

#include "../../../rtp_ses/rtp_ses/engine_test_support.h"
#include "RoomClientFixture.h"

#include <rtp_ses_room_internal.h>

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

using namespace veltrano_test;

// Runs one owner join from start to finish and checks it from three sides: the result handed to
// the callback, the member journal of the room client, and the member list kept by the service.
// The engine reports through JoinRecorder, whose mutex lets the test thread poll while a
// notification is being appended. The clock, timer and certificate hooks are set before the module
// starts and reset after it ends.
struct JoinRecorder {
    std::mutex mutex;
    std::vector<int32_t> results;

    // Static so that it fits the plain function pointer in the table; `user` is the recorder
    // address given to rtp_ses_SetupInstance.
    static void notify_joinresult(void* user, int32_t result, const RTP_SES_JOINRESULT*, int32_t) {
        auto* self = static_cast<JoinRecorder*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->results.push_back(result);
    }
    // Returns a copy, so the caller inspects it without holding the lock.
    std::vector<int32_t> read() {
        std::lock_guard<std::mutex> lock(mutex);
        return results;
    }
};

TEST(RoomClientEngine, JoinThroughTheRealRoomClient) {
    RealtimeService service;
    addRoom(service, "R3", "user-own",
            R"(,"password":"secret","members":[{"clientId":"client-x","userId":"user-x","nickname":"X"}])");
    RoomClient own(service, "user-own", "client-own");
    ASSERT_TRUE(own.room->prepare());

    g_manual_now.store(100000);
    rtp_ses_test_SetClock(manual_clock);
    rtp_ses_test_SetTimerEnabled(false);
    rtp_ses_test_SetCertCreatorParams(1024, 2);
    ASSERT_EQ(rtp_ses_InitModule(), RTP_SES_OK);
    JoinRecorder recorder;
    RTP_SES_NOTIFYFUNCS funcs{};
    funcs.notify_joinresult = JoinRecorder::notify_joinresult;
    RTP_SES_CTX handle{};
    ASSERT_EQ(rtp_ses_SetupInstance(&handle, {&funcs, &recorder}), RTP_SES_OK);
    auto account = std::make_shared<TestAccount>("user-own", "client-own", "token-client-own");
    // The same room client fills both slots, so the journal read below belongs to the object the
    // engine was given.
    const RTP_SES_VTROOM_SETUP_PRM prm{account, own.room, own.room};
    ASSERT_EQ(rtp_ses_SetVTRoomParams(&handle, prm), RTP_SES_OK);

    RTP_SES_JOININFO join;
    join.room_id = "R3";
    join.password = "secret";
    join.own_fmt = {48000, 2, 16};
    join.own_codec = RTP_SES_CODEC_LINEAR16;
    join.mode = RTP_SES_JOIN_OWNER;
    ASSERT_EQ(rtp_ses_Join(&handle, &join), RTP_SES_OK);
    // RTP_SES_OK from rtp_ses_Join is not the outcome; waiting for a recorded result also makes
    // index 0 valid.
    ASSERT_TRUE(wait_until([&] { return !recorder.read().empty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(recorder.read()[0], 0);

    // The journal the engine reads holds the other member.
    VELTRANO::VTMemberStateMap members;
    own.room->getRoomMemberJournal()->getMemberStateList("R3", members);
    // Must precede the operator[] lookup, which would insert an empty entry for a missing member.
    ASSERT_EQ(members.count("client-x"), 1u);
    EXPECT_EQ(members["client-x"].memberInfo.nickname, "X");
    const auto room = service.control("room", R"({"roomId":"R3"})").get("room");
    bool entered = false;
    for (const auto& member : room.get("members").get<picojson::array>()) {
        entered = entered || member.get("clientId").get<std::string>() == "client-own";
    }
    EXPECT_TRUE(entered);

    EXPECT_EQ(rtp_ses_EndModule(), RTP_SES_OK);
    rtp_ses_test_SetCertCreatorParams(0, 0);
    rtp_ses_test_SetTimerEnabled(true);
    rtp_ses_test_SetClock(nullptr);
}

}  // namespace
