/* Member-session rules that need no peer: codec and rate negotiation, slot choice, the DTLS-SRTP outcome
 * checks, and the device adapter's view of the engine instances. */

#include "engine_test_support.h"

#include <rtp_aud_dev.h>
#include <rtp_ses_member_internal.h>
#include <rtp_ses_signaling_internal.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

using veltrano_test::EngineFixture;
using veltrano_test::on_engine;
using veltrano_test::wait_until;

/* ---- Negotiation ---- */

struct CodecCase {
    // The numbers are raw codec values, cast to RTP_SES_CODEC in the test body. Row {2, 3, 3}
    // reads: own 2 against the member's 3 must choose 3.
    uint32_t own;
    uint32_t member;
    uint32_t chosen;
};

class RtpSesMemberCodecTest : public ::testing::TestWithParam<CodecCase> {};

TEST_P(RtpSesMemberCodecTest, BothDirectionsUseTheTableEntry) {
    EXPECT_EQ(rtp_ses_select_codec(static_cast<RTP_SES_CODEC>(GetParam().own),
                                   static_cast<RTP_SES_CODEC>(GetParam().member)),
              static_cast<RTP_SES_CODEC>(GetParam().chosen));
}

// The choice is neither a plain maximum nor a plain minimum: {0, 4, 4} takes the larger number,
// {1, 4, 1} the smaller. {2, 3, 3} and {3, 2, 3} pin that swapping the two ends gives the same
// codec, so two engines with these codecs arrive at one answer.
INSTANTIATE_TEST_SUITE_P(Table, RtpSesMemberCodecTest,
                         ::testing::Values(CodecCase{2, 3, 3}, CodecCase{0, 4, 4}, CodecCase{3, 2, 3},
                                           CodecCase{4, 2, 4}, CodecCase{1, 4, 1}, CodecCase{0, 1, 1},
                                           CodecCase{0, 0, 0}, CodecCase{2, 2, 2}, CodecCase{4, 1, 1}));

struct FormatCase {
    // Becomes the last part of the generated test name, so it must be unique in the list and hold
    // only letters, digits and underscores.
    const char* name;
    RTP_AUD_FMT own;
    RTP_AUD_FMT member;
    // Seen from the own end; the send and receive rates may differ from each other.
    RTP_AUD_FMT send;
    RTP_AUD_FMT recv;
};

class RtpSesMemberFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(RtpSesMemberFormatTest, SendAndReceiveFormats) {
    // Zeroed first, so that a field the negotiation leaves unwritten shows up as 0 against a
    // non-zero expectation.
    RTP_AUD_FMT send{};
    RTP_AUD_FMT recv{};
    rtp_ses_negotiate_formats(GetParam().own, GetParam().member, &send, &recv);
    EXPECT_EQ(send.rate, GetParam().send.rate);
    EXPECT_EQ(send.channels, GetParam().send.channels);
    EXPECT_EQ(send.bits, GetParam().send.bits);
    EXPECT_EQ(recv.rate, GetParam().recv.rate);
    EXPECT_EQ(recv.channels, GetParam().recv.channels);
    EXPECT_EQ(recv.bits, GetParam().recv.bits);
}

// Each direction stays in the sender's rate family (44100/22050/11025 or 48000/24000/12000) and
// drops to the grade of the slower end. Own 22050 against 48000 sends 22050 and receives 48000 / 2
// = 24000; own 11025 against 48000 receives 48000 / 4 = 12000. 44100 against 48000 is one grade,
// so neither changes. The channel count is the smaller of the two, in both directions.
INSTANTIATE_TEST_SUITE_P(
    Rates, RtpSesMemberFormatTest,
    ::testing::Values(
        FormatCase{"same_grade_stays", {44100, 2, 16}, {48000, 2, 16}, {44100, 2, 16}, {48000, 2, 16}},
        FormatCase{"one_family_lower", {44100, 2, 16}, {22050, 2, 16}, {22050, 2, 16}, {22050, 2, 16}},
        FormatCase{
            "one_family_lower_reverse", {22050, 2, 16}, {44100, 2, 16}, {22050, 2, 16}, {22050, 2, 16}},
        FormatCase{"slower_end_converted", {22050, 2, 16}, {48000, 2, 16}, {22050, 2, 16}, {24000, 2, 16}},
        FormatCase{"faster_end_converted", {48000, 2, 16}, {22050, 2, 16}, {24000, 2, 16}, {22050, 2, 16}},
        FormatCase{"stereo_with_mono", {48000, 2, 16}, {48000, 1, 16}, {48000, 1, 16}, {48000, 1, 16}},
        FormatCase{
            "low_grade_across_families", {11025, 1, 16}, {48000, 2, 16}, {11025, 1, 16}, {12000, 1, 16}}),
    [](const ::testing::TestParamInfo<FormatCase>& param_info) { return param_info.param.name; });

/* ---- Slot choice ---- */

struct Deleted {
    // Guards ids: record_del appends on the thread the engine calls it from, while the test body
    // reads through deleted().
    std::mutex mutex;
    std::vector<std::string> ids;
};
Deleted g_deleted;
// Neither this nor g_offered has a lock: a test sets the answer before choose() and looks at the
// offer after choose() has returned.
int32_t g_select_answer = -1;
std::vector<int32_t> g_offered;

void record_del(void*, const rtp_ses::MemberID& member, int32_t) {
    std::lock_guard<std::mutex> lock(g_deleted.mutex);
    g_deleted.ids.push_back(member.clientId());
}

// Keeps the offered list for the test and returns the preset answer unchecked, so a test can also
// answer with a slot that was not offered.
int32_t answer_select(void*, std::vector<int32_t> free_slots, rtp_ses::MemberID) {
    g_offered = free_slots;
    return g_select_answer;
}

// Runs the slot choice directly on engine state, with no room and no peer: place() writes the
// occupied slots, choose() calls the function under test on the engine thread, and the two
// replaced callbacks record what the application would have been told or asked.
class RtpSesMemberSlotTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        {
            // The records are globals and outlive a test, so they are cleared before the callbacks
            // that fill them are installed.
            std::lock_guard<std::mutex> lock(g_deleted.mutex);
            g_deleted.ids.clear();
        }
        g_select_answer = -1;
        g_offered.clear();
        // Starting from the recorder's table keeps its other callbacks working, with m_recorder
        // still their context. The two replacements ignore the context and use the globals.
        RTP_SES_NOTIFYFUNCS table = m_recorder.table();
        table.del_member = record_del;
        table.select_newuserindex = answer_select;
        ASSERT_EQ(on_engine(&m_handle,
                            [&](RTP_SES_OBJ* obj) { rtp_ses_set_notify_funcs(obj, &table, &m_recorder); }),
                  RTP_SES_OK);
    }

    /** Runs the slot choice on the engine thread for `client` (own room, or the linked peer). */
    int32_t choose(const std::string& client, bool roomcon = false) {
        // A value no test expects (-1 is "no slot", 0 to 10 are slots), so a lambda that did not
        // run cannot pass for an answer.
        int32_t slot = -2;
        EXPECT_EQ(on_engine(&m_handle,
                            [&](RTP_SES_OBJ* obj) {
                                slot = rtp_ses_choose_member_slot(obj, rtp_ses::MemberID(client), roomcon);
                            }),
                  RTP_SES_OK);
        return slot;
    }

    // Writes just the id and the state; no audio session or key stands behind the entry. An empty
    // client with RTP_SES_SESSION_NONE frees the slot again.
    void place(uint32_t slot, const std::string& client, RTP_SES_SESSION_STATE state) {
        ASSERT_EQ(on_engine(&m_handle,
                            [&](RTP_SES_OBJ* obj) {
                                obj->remote[slot].member = rtp_ses::MemberID(client);
                                obj->remote[slot].session_state = state;
                            }),
                  RTP_SES_OK);
    }

    std::vector<std::string> deleted() {
        std::lock_guard<std::mutex> lock(g_deleted.mutex);
        return g_deleted.ids;
    }
};

TEST_F(RtpSesMemberSlotTest, ReconnectWhileSrtpRunsDeletesTheOldSessionAndKeepsTheSlot) {
    // In the SRTP state the application counts the member as present, so the old session has to be
    // reported as deleted before the slot serves the same client again.
    place(3, "member-r", RTP_SES_SESSION_SRTP);
    EXPECT_EQ(choose("member-r"), 3);
    EXPECT_EQ(deleted(), std::vector<std::string>{"member-r"});
    EXPECT_TRUE(m_log.waitFor({"INFO OTHER callback del_member", "remoteId:member-r"}));
    EXPECT_TRUE(g_offered.empty()) << "a reused slot asks nobody";
}

TEST_F(RtpSesMemberSlotTest, ReconnectDuringTheHandshakeReusesTheSlotSilently) {
    // During the handshake no add_member has been reported yet, so a del_member would name a
    // member the application does not know. The old entry is still cleared.
    place(2, "member-h", RTP_SES_SESSION_HANDSHAKE);
    EXPECT_EQ(choose("member-h"), 2);
    EXPECT_TRUE(deleted().empty());
    EXPECT_TRUE(on_engine(&m_handle, [](RTP_SES_OBJ* obj) { EXPECT_TRUE(obj->remote[2].member.empty()); }) ==
                RTP_SES_OK);
}

TEST_F(RtpSesMemberSlotTest, TheApplicationChoosesAmongFreeSlotsOnly) {
    place(0, "member-0", RTP_SES_SESSION_SRTP);
    place(7, "member-7", RTP_SES_SESSION_SRTP);
    // 7 is occupied, so this answer must be refused. The offer leaves out 0 and 7, and also 10,
    // which is kept for the linked peer.
    g_select_answer = 7;
    EXPECT_EQ(choose("member-new"), 1) << "7 is in use: the first free slot";
    EXPECT_EQ(g_offered, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 8, 9}));
    g_select_answer = 8;
    EXPECT_EQ(choose("member-new"), 8);
}

TEST_F(RtpSesMemberSlotTest, ElevenMembersLeaveNoSlotAndTheLinkedPeerOnlyEverGetsSlotTen) {
    for (uint32_t k = 0; k < 10; ++k) {
        place(k, "member-" + std::to_string(k), RTP_SES_SESSION_SRTP);
    }
    EXPECT_EQ(choose("member-eleven"), -1) << "slot 10 is not for members of the own room";
    EXPECT_EQ(choose("linked-peer", true), 10);
    place(10, "linked-peer", RTP_SES_SESSION_SRTP);
    EXPECT_EQ(choose("linked-peer-2", true), -1);
    // Slot 4 is now free while slot 10 is taken, which separates "no slot at all" from "no slot
    // for this kind of member".
    place(4, "", RTP_SES_SESSION_NONE);
    EXPECT_EQ(choose("linked-peer-3", true), -1) << "never a member slot for the linked peer";
}

/* ---- DTLS-SRTP outcome checks ---- */

class RtpSesMemberDtlsOutcomeTest : public RtpSesMemberSlotTest {
protected:
    /** A member in slot 1 whose handshake runs under signalling id "sig-1". */
    void memberInHandshake() {
        // Sets what an outcome is matched against: the member, the handshake state and the
        // signalling id held by the received parameters. One parameter is enough to carry the id.
        ASSERT_EQ(on_engine(&m_handle,
                            [](RTP_SES_OBJ* obj) {
                                RTP_SES_REMOTE_INFO& r = obj->remote[1];
                                r.member = rtp_ses::MemberID("member-d");
                                r.session_state = RTP_SES_SESSION_HANDSHAKE;
                                r.recv_params.clientId = "member-d";
                                auto param = std::make_shared<VELTRANO::Signaling::VTSrtpSignalingParam>();
                                param->signalingId = "sig-1";
                                r.recv_params.params = {param};
                            }),
                  RTP_SES_OK);
    }

    /** Reports an outcome as the DTLS session does, from another thread. */
    void report(bool succeeded, size_t key_bytes, const std::string& signaling_id = "sig-1") {
        // The lambda copies the shared pointer out on the engine thread; the call below then comes
        // from the test thread while this copy keeps the object alive.
        std::shared_ptr<VELTRANO::Session::RTPSESDtlsSrtpNotification> notify;
        ASSERT_EQ(on_engine(&m_handle, [&](RTP_SES_OBJ* obj) { notify = obj->dtls_notify; }), RTP_SES_OK);
        ASSERT_TRUE(notify);
        VELTRANO::DTLS::VTDtlsSrtpNotificationParam param;
        // 16-byte keys and 14-byte salts are the SRTP sizes for AES-128. Just the remote key's
        // length varies, so a size failure can come from nothing else.
        param.localMasterKey.assign(16, 0x11);
        param.localMasterSalt.assign(14, 0x22);
        param.remoteMasterKey.assign(key_bytes, 0x33);
        param.remoteMasterSalt.assign(14, 0x44);
        param.remoteId = "member-d";
        param.signalingId = signaling_id;
        notify->onFinishInitiation(succeeded, param);
        ASSERT_EQ(on_engine(&m_handle, [](RTP_SES_OBJ*) {}), RTP_SES_OK); /* handled before this call */
    }
};

TEST_F(RtpSesMemberDtlsOutcomeTest, AFifteenByteReceiveKeyFailsTheMemberOnce) {
    memberInHandshake();
    report(true, 15);
    ASSERT_EQ(m_recorder.added_count(), 1u);
    // The same code as the logged err, read as unsigned: -86245348 + 4294967296 = 4208721948 =
    // 0xFADC001C.
    EXPECT_EQ(m_recorder.added[0].second.result, 0xFADC001Cu);
    EXPECT_EQ(m_recorder.added[0].second.slot, -1);
    EXPECT_EQ(m_recorder.added[0].first.clientId(), "member-d");
    EXPECT_TRUE(
        m_log.waitFor({"ERR OTHER add_member failed (open_session_phase_2)", "reason:invalid key/salt size",
                       "err:-86245348", "remoteId:member-d", "isRoomConnect:0"}));
    EXPECT_TRUE(on_engine(&m_handle, [](RTP_SES_OBJ* obj) { EXPECT_TRUE(obj->remote[1].member.empty()); }) ==
                RTP_SES_OK);
    // The sizes are checked before any key is set, so this milestone must be absent.
    EXPECT_TRUE(m_log.matching({"[process 3-1] set keys"}).empty());
    // This outcome is a good one with the right id; it is ignored because the first failure
    // emptied slot 1.
    report(true, 16);
    EXPECT_EQ(m_recorder.added_count(), 1u) << "a second outcome finds no member";
}

TEST_F(RtpSesMemberDtlsOutcomeTest, FailedHandshakeAndForeignOutcomes) {
    memberInHandshake();
    // The member id matches and the keys are good, so the signalling id alone makes this outcome
    // foreign. The member stays in its handshake, which is why the next report still finds it.
    report(true, 16, "sig-other");
    EXPECT_EQ(m_recorder.added_count(), 0u) << "another exchange's outcome is ignored";
    // The key is empty too, yet the logged reason is the failed handshake: success is checked
    // before the sizes.
    report(false, 0);
    ASSERT_EQ(m_recorder.added_count(), 1u);
    EXPECT_EQ(m_recorder.added[0].second.result, 0xFADC001Cu);
    EXPECT_TRUE(
        m_log.waitFor({"ERR OTHER add_member failed (open_session_phase_2)", "reason:dtls not succeeded"}));
}

/* ---- Device adapter ---- */

using RtpSesMemberAdapterTest = EngineFixture;

int g_render_calls = 0;
int counting_render(int, void*, unsigned char*, unsigned int) {
    ++g_render_calls;
    return 0;
}

// A device number is the instance index times 256 plus the slot: 259 = 256 + 3 is slot 3 of
// instance 1, and 3 is slot 3 of instance 0. A start returns the number itself, or 0xFFFFFFFF when
// it addresses nothing. The fixture's own engine holds index 0, so `second` gets index 1.
TEST_F(RtpSesMemberAdapterTest, AddressesTheBoundInstancesDeviceSlots) {
    RTP_SES_CTX second{};
    EXPECT_EQ(rtp_aud_dev_RenderStart(259, nullptr, nullptr, counting_render), 0xFFFFFFFFu)
        << "instance 1 free";
    ASSERT_EQ(rtp_ses_SetupInstance(&second, {nullptr, nullptr}), RTP_SES_OK);
    EXPECT_EQ(rtp_aud_dev_RenderStart(259, nullptr, nullptr, counting_render), 259u);
    // The instance exists, but slot index 11 lies past the last peer slot, 10.
    EXPECT_EQ(rtp_aud_dev_RenderStart(256 + 11, nullptr, nullptr, counting_render), 0xFFFFFFFFu);
    EXPECT_EQ(on_engine(&second,
                        [](RTP_SES_OBJ* obj) {
                            EXPECT_EQ(obj->dev.dev_id_base, 256u);
                            EXPECT_EQ(obj->dev.peer[3].render_cb, counting_render);
                            // Both pointers passed to the start were null; the callback argument
                            // is the slot's own audio session instead.
                            EXPECT_EQ(obj->dev.peer[3].cb_arg, &obj->remote[3].aud);
                        }),
              RTP_SES_OK);
    EXPECT_TRUE(rtp_aud_dev_IsRendering(259));
    EXPECT_EQ(rtp_aud_dev_RenderStop(259), 0u);
    // Stopping puts the idle callback back, not null, so the slot keeps something callable.
    EXPECT_EQ(
        on_engine(&second,
                  [](RTP_SES_OBJ* obj) { EXPECT_EQ(obj->dev.peer[3].render_cb, rtp_ses_dev_idle_render); }),
        RTP_SES_OK);
    EXPECT_EQ(rtp_aud_dev_CaptureStart(3, nullptr, nullptr, counting_render), 3u) << "instance 0 slot 3";
    EXPECT_EQ(rtp_ses_CleanInstance(&second), RTP_SES_OK);
    // The number that worked above is refused once its instance is cleaned, while instance 0 still
    // answers on the next line.
    EXPECT_EQ(rtp_aud_dev_RenderStart(259, nullptr, nullptr, counting_render), 0xFFFFFFFFu) << "released";
    EXPECT_EQ(rtp_aud_dev_CaptureStop(3), 0u);
}

}  // namespace
