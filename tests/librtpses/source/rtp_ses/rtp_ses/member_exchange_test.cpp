/* Two engine instances meet in one room on loopback: signalling through the room, DTLS-SRTP on the media
 * sockets, and a tone from each side reaching the other through SRTP. */

#include "member_two_engine_fixture.h"

#include <RTPSESSessionManager.h>
#include <VTRTPSESIOList.h>
#include <rtp_aud_dev.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using veltrano_test::AudioCycleDriver;
using veltrano_test::RoomCallbacks;
using veltrano_test::TwoEngineFixture;
using veltrano_test::wait_until;

using RtpSesMemberExchangeTest = TwoEngineFixture;

/* Index of the first line containing `text` at or after `from`; npos when none. */
size_t find_line(const std::vector<std::string>& lines, const std::string& text, const std::string& remote,
                 size_t from) {
    for (size_t i = from; i < lines.size(); ++i) {
        if (lines[i].find(text) != std::string::npos && lines[i].find(remote) != std::string::npos) {
            return i;
        }
    }
    return std::string::npos;
}

/* Milestones in order, for each side's view of the other (the first two belong to the entry). */
const std::vector<std::pair<std::string, bool>> kMilestones = {
    {"[process 1] create certs", false},
    {"[process 2-0] start Signaling", false},
    {"[process 2-1] create Send Signaling Params", true},
    {"[process 2-2] send Signaling Params", true},
    {"[process 2-3] recv Signaling", true},
    {"[process 3-0] start DTLS-SRTP session", true},
    {"[process 3-1] set keys", true},
    {"[process 3-2] start SRTP session", true}};

/* The first milestone not found in order for `remote`; empty when all are there. */
std::string first_missing_milestone(const std::vector<std::string>& lines, const std::string& remote) {
    size_t at = 0;
    for (const auto& [step, per_member] : kMilestones) {
        const size_t found = find_line(lines, step, per_member ? remote : "", at);
        if (found == std::string::npos) {
            return step;
        }
        at = found;
    }
    return "";
}

TEST_F(RtpSesMemberExchangeTest, BothSidesAddEachOtherAndATonePassesThroughSrtpBothWays) {
    joinBoth();
    startAudio(1000.0, 600.0);
    ASSERT_TRUE(waitBothAdded()) << "both sides report add_member";

    const auto added_a = m_a.added();
    const auto added_b = m_b.added();
    ASSERT_EQ(added_a.size(), 1u);
    ASSERT_EQ(added_b.size(), 1u);
    EXPECT_EQ(added_a[0].info.result, RTP_SES_OK);
    EXPECT_EQ(added_b[0].info.result, RTP_SES_OK);
    EXPECT_EQ(added_a[0].member.clientId(), "client-b");
    EXPECT_EQ(added_b[0].member.clientId(), "client-a");
    EXPECT_EQ(added_a[0].info.slot, 0);
    EXPECT_EQ(added_b[0].info.slot, 0);
    EXPECT_GT(added_a[0].info.recvbuf.current, 0u) << "the setting phase 1 chose";
    EXPECT_EQ(added_a[0].member.addressFamily(), NETC_AF_INET4);

    /* The recording state follows each add_member. */
    EXPECT_TRUE(wait_until(
        [&] { return m_a.callbacks.read([](RoomCallbacks& c) { return c.rec_states.size(); }) == 1; }));
    EXPECT_TRUE(wait_until(
        [&] { return m_b.callbacks.read([](RoomCallbacks& c) { return c.rec_states.size(); }) == 1; }));

    /* DTLS roles follow the client ids: client-a sorts first and is the client. */
    const auto role_of = [](RTP_SES_OBJ* obj) {
        auto* manager =
            dynamic_cast<VELTRANO::Session::RTPSESSessionManager*>(obj->remote[0].session_manager.get());
        return manager != nullptr && manager->endpoint() ? manager->endpoint()->isClientMode() : false;
    };
    EXPECT_TRUE(onEngine(m_a, role_of));
    EXPECT_FALSE(onEngine(m_b, role_of));
    EXPECT_EQ(onEngine(m_a,
                       [](RTP_SES_OBJ* obj) {
                           return dynamic_cast<VELTRANO::Session::RTPSESSessionManager*>(
                                      obj->remote[0].session_manager.get())
                               ->handshakeTimeoutMs();
                       }),
              10000u);

    /* The log lines of the last steps may be written a moment after add_member: wait (bounded) until
     * both sides' sequences are complete, then report what is missing. */
    std::string missing_b;
    std::string missing_a;
    wait_until([&] {
        const auto lines = m_log.lines();
        missing_b = first_missing_milestone(lines, "remoteId:client-b");
        missing_a = first_missing_milestone(lines, "remoteId:client-a");
        return missing_a.empty() && missing_b.empty();
    });
    EXPECT_EQ(missing_b, "") << "milestones in order for remoteId:client-b";
    EXPECT_EQ(missing_a, "") << "milestones in order for remoteId:client-a";
    VELTRANO::VTMemberStateMap journal;
    m_a.room->getRoomMemberJournal()->getMemberStateList(kRoom, journal);
    EXPECT_EQ(journal["client-b"].connectionState, VELTRANO::CONNECTION_STATE::established);

    /* A's main mix and B's output for its member carry the other side's tone. */
    m_driver->record(0, RTP_SES_DEV_PEER_NUM);                        /* A's main output */
    m_driver->record(1, static_cast<uint32_t>(added_b[0].info.slot)); /* B's output of its member A */
    const size_t window = AudioCycleDriver::kRate / 2;
    ASSERT_TRUE(wait_until(
        [&] {
            return m_driver->recordedFrames(0) >= 3 * window && m_driver->recordedFrames(1) >= 3 * window;
        },
        std::chrono::seconds(20)));
    double heard_by_a = 0.0;
    double heard_by_b = 0.0;
    /* The received audio fades in; wait (bounded) until a window carries it. */
    ASSERT_TRUE(wait_until(
        [&] {
            heard_by_a = AudioCycleDriver::frequencyOf(m_driver->recorded(0), window);
            heard_by_b = AudioCycleDriver::frequencyOf(m_driver->recorded(1), window);
            return heard_by_a > 0.0 && heard_by_b > 0.0;
        },
        std::chrono::seconds(10)));
    EXPECT_LT(AudioCycleDriver::silentShare(m_driver->recorded(0), window), 0.2) << "steady reception";
    EXPECT_LT(AudioCycleDriver::silentShare(m_driver->recorded(1), window), 0.2);
    EXPECT_NEAR(heard_by_a, 600.0, 600.0 * 0.03) << "A hears B's 600 Hz";
    EXPECT_NEAR(heard_by_b, 1000.0, 1000.0 * 0.03) << "B hears A's 1000 Hz";

    /* The adapter wrote the sessions' callbacks into the device object's peer slots. */
    EXPECT_TRUE(onEngine(m_a, [](RTP_SES_OBJ* obj) {
        return obj->dev.peer[0].render_cb == rtp_aud_cb_render &&
               obj->dev.peer[0].capture_cb == rtp_aud_cb_capture;
    }));
}

TEST_F(RtpSesMemberExchangeTest, MemberThatLeavesIsDeletedAndItsSessionIoUnlisted) {
    joinBoth();
    ASSERT_TRUE(waitBothAdded());
    const size_t listed = VELTRANO::Session::VTRTPSESIOList::getSingletonInst().size();
    EXPECT_EQ(listed, 2u) << "one session IO per member audio session";
    ASSERT_TRUE(m_b.room->leaveRooom(kRoom, false));
    ASSERT_TRUE(wait_until(
        [&] { return m_a.callbacks.read([](RoomCallbacks& c) { return c.deleted.size(); }) == 1; }));
    EXPECT_EQ(m_a.callbacks.read([](RoomCallbacks& c) { return c.deleted[0].clientId(); }), "client-b");
    EXPECT_TRUE(onEngine(m_a, [](RTP_SES_OBJ* obj) {
        return obj->remote[0].member.empty() && obj->remote[0].aud.magic != RTP_AUD_MAGIC &&
               obj->dev.peer[0].render_cb == rtp_ses_dev_idle_render && !obj->remote[0].session_io;
    }));
    EXPECT_LE(VELTRANO::Session::VTRTPSESIOList::getSingletonInst().size(), 1u)
        << "the closed session's IO left the list";
}

}  // namespace
