/* The audio-format change handshake of one engine against a plain room client that plays the other side:
 * the messages the engine sends, its states and timers, its member's audio stopping and starting again. */

#include "lifecycle_audfmt_support.h"

#include <rtp_ses_audfmt_internal.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using veltrano_test::AudfmtPeerFixture;
using veltrano_test::on_engine;
using veltrano_test::SaufMessage;
using Opcode = VELTRANO::RTPSESUserMessage::AUDFMTOPCODE;

/* ---- Rate families ---- */

struct RateCase {
    // The table and the test below describe rates in two families, 11025/22050/44100 Hz and
    // 12000/24000/48000 Hz, with three grades each.
    uint32_t rate;
    // Its family decides the outcome; its own grade does not matter, as 48000 towards 12000 stays
    // 48000.
    uint32_t reference;
    uint32_t expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// RateCase; without it a failing case prints as raw bytes.
void PrintTo(const RateCase& c, std::ostream* out) {
    *out << c.rate << " towards " << c.reference;
}

class RtpSesLifecycleRateFamilyTest : public ::testing::TestWithParam<RateCase> {};

// Calls the conversion directly, with no engine, room or clock, so a failure here points at the
// rate arithmetic and not at the handshake.
TEST_P(RtpSesLifecycleRateFamilyTest, MovesIntoTheReferenceFamily) {
    EXPECT_EQ(rtp_ses_audfmt_rate_in_family(GetParam().rate, GetParam().reference), GetParam().expected);
}

// The first six rows cross families and keep the grade, for example 22050 towards 48000 gives
// 24000, the middle rate of the other family. The last two are already in the reference's family
// and must come back unchanged even though the reference is a quarter of the rate.
const RateCase kRateCases[] = {
    {48000, 44100, 44100}, {44100, 48000, 48000}, {24000, 22050, 22050}, {22050, 48000, 24000},
    {12000, 11025, 11025}, {11025, 12000, 12000}, {48000, 12000, 48000}, {44100, 11025, 44100},
};

INSTANTIATE_TEST_SUITE_P(Rates, RtpSesLifecycleRateFamilyTest, ::testing::ValuesIn(kRateCases));

/* ---- Starting a change ---- */

using RtpSesLifecycleAudfmtTest = AudfmtPeerFixture;

// Works through the refusals first and ends with a start that succeeds, which also proves that
// none of the refused calls left a handshake behind. The order matters: once the change at the end
// runs, further requests get the state error whatever else is wrong with them.
TEST_F(RtpSesLifecycleAudfmtTest, RequestsThatCannotStartAreRefused) {
    const rtp_ses::MemberID peer(kPeerClient);
    // A valid request throughout this test: it is refused before the join, during the member's
    // handshake and while a change runs, and accepted in between, so the engine's state alone
    // makes the difference.
    const RTP_AUD_FMT mono{44100, 1, 16};
    EXPECT_EQ(rtp_ses_SetAudioFormat(&m_handle, peer, &mono, RTP_SES_CODEC_ICF), RTP_SES_ERR_STATE)
        << "not in a room";
    joinAndPlacePeer();
    const RTP_AUD_FMT bits24{44100, 1, 24};
    const RTP_AUD_FMT rate32k{32000, 1, 16};
    const RTP_AUD_FMT rate48k{48000, 1, 16};
    EXPECT_EQ(rtp_ses_SetAudioFormat(&m_handle, peer, nullptr, RTP_SES_CODEC_ICF), RTP_SES_ERR_BADPARAM);
    EXPECT_EQ(rtp_ses_SetAudioFormat(&m_handle, rtp_ses::MemberID(), &mono, RTP_SES_CODEC_ICF),
              RTP_SES_ERR_BADPARAM);
    EXPECT_EQ(rtp_ses_SetAudioFormat(&m_handle, peer, &bits24, RTP_SES_CODEC_ICF), RTP_SES_ERR_BADPARAM);
    EXPECT_EQ(rtp_ses_SetAudioFormat(&m_handle, peer, &rate32k, RTP_SES_CODEC_ICF), RTP_SES_ERR_BADPARAM);
    EXPECT_EQ(rtp_ses_SetAudioFormat(&m_handle, peer, &mono, static_cast<RTP_SES_CODEC>(5)),
              RTP_SES_ERR_BADPARAM);
    // The id is well formed but no slot holds it, hence a different error from the empty id above.
    EXPECT_EQ(
        rtp_ses_SetAudioFormat(&m_handle, rtp_ses::MemberID("client-unknown"), &mono, RTP_SES_CODEC_ICF),
        RTP_SES_ERR_NOT_RUNNING);
    // 48000 Hz is a known rate, unlike 32000 Hz, so this is a state error and not a bad parameter:
    // the rate conflicts with the family the host runs at.
    EXPECT_EQ(rtp_ses_SetAudioFormat(&m_handle, peer, &rate48k, RTP_SES_CODEC_ICF), RTP_SES_ERR_STATE)
        << "48000 Hz on a 44100 Hz host";
    // Slot state belongs to the engine, so the change is made through on_engine and not from the
    // test thread.
    ASSERT_EQ(on_engine(&m_handle,
                        [](RTP_SES_OBJ* obj) { obj->remote[0].session_state = RTP_SES_SESSION_HANDSHAKE; }),
              RTP_SES_OK);
    EXPECT_EQ(rtp_ses_SetAudioFormat(&m_handle, peer, &mono, RTP_SES_CODEC_ICF), RTP_SES_ERR_STATE)
        << "the member's secure audio does not run yet";
    // Has to be undone before the next call, which needs the member's session in the SRTP state to
    // start.
    ASSERT_EQ(
        on_engine(&m_handle, [](RTP_SES_OBJ* obj) { obj->remote[0].session_state = RTP_SES_SESSION_SRTP; }),
        RTP_SES_OK);
    ASSERT_EQ(rtp_ses_SetAudioFormat(&m_handle, peer, &mono, RTP_SES_CODEC_ICF), RTP_SES_OK);
    EXPECT_EQ(rtp_ses_SetAudioFormat(&m_handle, peer, &mono, RTP_SES_CODEC_ICF), RTP_SES_ERR_STATE)
        << "a change is running";
    // A refused call answers through its return value alone; the callback is kept for requests
    // that returned RTP_SES_OK.
    EXPECT_TRUE(reports().empty());
}

// Uses the same format and codec that start a change after a normal join, so the refusal comes
// from the kind of join.
TEST_F(RtpSesLifecycleAudfmtTest, TimeLimitedJoinCannotChangeFormats) {
    joinOwnRoom(RTP_SES_JOIN_TIME_LIMITED);
    placeAudioMember(0, kPeerClient);
    const RTP_AUD_FMT mono{44100, 1, 16};
    EXPECT_EQ(rtp_ses_SetAudioFormat(&m_handle, rtp_ses::MemberID(kPeerClient), &mono, RTP_SES_CODEC_ICF),
              RTP_SES_ERR_STATE);
}

TEST_F(RtpSesLifecycleAudfmtTest, TheFormatInUseIsReportedAtOnce) {
    joinAndPlacePeer();
    /* 48000 Hz has the grade of the 44100 Hz the member sends, but is of the other family: the family
     * check refuses it, so the same grade is shown with 44100 Hz. */
    const RTP_AUD_FMT same = veltrano_test::kSlotFmt;
    // Both format and codec have to match what the slot uses for this shortcut; a different codec
    // at the same rate starts a real negotiation, as the other tests show.
    ASSERT_EQ(
        rtp_ses_SetAudioFormat(&m_handle, rtp_ses::MemberID(kPeerClient), &same, RTP_SES_CODEC_LINEAR16),
        RTP_SES_OK);
    // Checked before any settle or tick: the report is already there when the call returns.
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].result, 0);
    EXPECT_EQ(reports()[0].join_id, m_join_id);
    EXPECT_EQ(safState().state, SETAUDFMT_IDLE);
    // Gives a message sent by mistake time to arrive; without it the check for an empty list could
    // pass too early.
    settle();
    EXPECT_TRUE(peerMessages().empty()) << "nothing to negotiate";
    EXPECT_TRUE(audioRuns());
}

/* ---- Requesting side ---- */

TEST_F(RtpSesLifecycleAudfmtTest, UnansweredRequestIsResentTwiceAndGivenUpAfter4500Ms) {
    joinAndPlacePeer();
    // Read before the request because the engine takes the clock value at the start as the
    // transaction id, which is compared below.
    const uint32_t start = veltrano_test::g_manual_now.load();
    const RTP_AUD_FMT mono{22050, 1, 16};
    ASSERT_EQ(rtp_ses_SetAudioFormat(&m_handle, rtp_ses::MemberID(kPeerClient), &mono, RTP_SES_CODEC_ICF),
              RTP_SES_OK);
    settle();
    EXPECT_FALSE(audioRuns()) << "the member's audio stops while negotiating";
    ASSERT_EQ(peerMessages().size(), 1u);
    const SaufMessage first = peerMessages()[0];
    EXPECT_EQ(first.params.opcode, Opcode::request);
    EXPECT_EQ(first.params.transactionId, start);
    EXPECT_EQ(first.params.freq, 22050u);
    EXPECT_EQ(first.params.ch, 1u);
    EXPECT_EQ(first.params.bit, 16);
    EXPECT_EQ(first.params.codecType, RTP_SES_CODEC_ICF);
    EXPECT_EQ(first.room_id, kRoom);

    // Stops one millisecond short of the resend interval. The request goes out at 0, 1500 and 3000
    // ms, and the checks at 1499 and 4499 ms show that neither the first resend nor the giving up
    // comes early.
    tickAfter(1499);
    EXPECT_EQ(peerMessages().size(), 1u);
    tickAfter(1);
    tickAfter(1500);
    const std::vector<SaufMessage> sent = peerMessages();
    ASSERT_EQ(sent.size(), 3u);
    // The whole text is compared, so a resend also keeps the transaction id and does not take a
    // new one from the advanced clock.
    for (const SaufMessage& message : sent) {
        EXPECT_EQ(message.text, first.text) << "the same request each time";
    }
    EXPECT_TRUE(reports().empty());
    tickAfter(1499);
    EXPECT_TRUE(reports().empty());
    tickAfter(1);
    ASSERT_EQ(reports().size(), 1u) << "4500 ms after the request";
    EXPECT_EQ(reports()[0].result, -1);
    EXPECT_EQ(reports()[0].member.clientId(), kPeerClient);
    EXPECT_EQ(safState().state, SETAUDFMT_IDLE);
    EXPECT_TRUE(audioRuns()) << "the old format goes on";
    // Giving up is silent: the peer gets no further message about it.
    EXPECT_EQ(peerMessages().size(), 3u);
}

// Follows the requesting side through NEGOTIATING, SWITCHING, APPLIED and CLOSING back to IDLE.
// Audio stays stopped and no report is made until the last step, although the slot already has its
// new formats at APPLIED.
TEST_F(RtpSesLifecycleAudfmtTest, AcceptedRequestSwitchesAppliesAndCloses) {
    joinAndPlacePeer();
    const RTP_AUD_FMT mono{22050, 1, 16};
    ASSERT_EQ(rtp_ses_SetAudioFormat(&m_handle, rtp_ses::MemberID(kPeerClient), &mono, RTP_SES_CODEC_ICF),
              RTP_SES_OK);
    settle();
    // Every answer must carry this id, since the engine ignores steps of another transaction.
    const uint32_t tid = peerMessages().at(0).params.transactionId;
    // Until the accept arrives, the engine expects the member to send the same format that was
    // requested.
    EXPECT_EQ(safState().new_recv_fmt.rate, 22050u);

    /* The peer accepts with what it will send: another rate of the same grade. */
    peerSends(tid, Opcode::accept, {24000, 1, 16}, RTP_SES_CODEC_ICF);
    ASSERT_EQ(peerMessages().size(), 2u);
    EXPECT_EQ(peerMessages()[1].params.opcode, Opcode::confirm);
    EXPECT_EQ(peerMessages()[1].params.freq, 22050u) << "the confirm carries our own send format";
    SETAUDFMT_CTX saf = safState();
    EXPECT_EQ(saf.state, SETAUDFMT_SWITCHING);
    EXPECT_EQ(saf.new_recv_fmt.rate, 24000u) << "the accept names what the member sends";

    // The switch lasts 1000 ms from the confirm: at 999 ms the state must not have moved yet.
    tickAfter(999);
    EXPECT_EQ(safState().state, SETAUDFMT_SWITCHING);
    tickAfter(1);
    EXPECT_EQ(safState().state, SETAUDFMT_APPLIED);
    // The two directions may differ in rate after a change: here 22050 Hz is sent and 24000 Hz
    // received, both of the middle grade.
    const auto slot = slotFormats();
    EXPECT_EQ(slot.send.rate, 22050u);
    EXPECT_EQ(slot.send.channels, 1);
    EXPECT_EQ(slot.recv.rate, 24000u);
    EXPECT_EQ(slot.codec, RTP_SES_CODEC_ICF);
    EXPECT_FALSE(audioRuns());

    peerSends(tid, Opcode::applied, {24000, 1, 16}, RTP_SES_CODEC_ICF);
    ASSERT_EQ(peerMessages().size(), 3u);
    EXPECT_EQ(peerMessages()[2].params.opcode, Opcode::applied) << "acknowledged";
    EXPECT_EQ(safState().state, SETAUDFMT_CLOSING);
    // CLOSING keeps the transaction open so that a peer that missed the acknowledgement and
    // repeats its step still gets an answer.
    peerSends(tid, Opcode::applied, {24000, 1, 16}, RTP_SES_CODEC_ICF);
    EXPECT_EQ(peerMessages().size(), 4u) << "a repeated applied is acknowledged again";
    EXPECT_TRUE(reports().empty());
    // The end of CLOSING is a timer, not a message: after 1000 ms the change is reported and audio
    // restarts.
    tickAfter(1000);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].result, 0);
    EXPECT_EQ(safState().state, SETAUDFMT_IDLE);
    EXPECT_TRUE(audioRuns());
}

TEST_F(RtpSesLifecycleAudfmtTest, RejectedRequestReportsMinusOne) {
    joinAndPlacePeer();
    // Has the rate already in use, but the mono ICF combination still needs a handshake.
    const RTP_AUD_FMT mono{44100, 1, 16};
    ASSERT_EQ(rtp_ses_SetAudioFormat(&m_handle, rtp_ses::MemberID(kPeerClient), &mono, RTP_SES_CODEC_ICF),
              RTP_SES_OK);
    settle();
    const uint32_t tid = peerMessages().at(0).params.transactionId;
    // An id one too high stands for a late answer to some other change; it must neither end this
    // one nor cause a report.
    peerSends(tid + 1, Opcode::reject, mono, RTP_SES_CODEC_ICF);
    EXPECT_EQ(safState().state, SETAUDFMT_NEGOTIATING) << "another transaction's reject is ignored";
    // The matching reject ends the change at once, with no clock tick needed.
    peerSends(tid, Opcode::reject, mono, RTP_SES_CODEC_ICF);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].result, -1);
    EXPECT_EQ(safState().state, SETAUDFMT_IDLE);
    EXPECT_TRUE(audioRuns());
}

/* ---- Answering side ---- */

TEST_F(RtpSesLifecycleAudfmtTest, AnsweredRequestGoesThroughToFinishOnTheAcknowledgement) {
    joinAndPlacePeer();
    const RTP_AUD_FMT asked{48000, 1, 16};
    // The id is chosen by the requester; the engine adopts 777 for its own answers and does not
    // make one from its clock.
    peerSends(777, Opcode::request, asked, RTP_SES_CODEC_ULAW_ICF);
    ASSERT_EQ(peerMessages().size(), 1u);
    const SaufMessage accept = peerMessages()[0];
    EXPECT_EQ(accept.params.opcode, Opcode::accept);
    EXPECT_EQ(accept.params.transactionId, 777u);
    EXPECT_EQ(accept.params.freq, 44100u) << "a 44100 Hz host sends the 48000 Hz grade at 44100 Hz";
    EXPECT_EQ(accept.params.ch, 1u);
    EXPECT_EQ(accept.params.codecType, RTP_SES_CODEC_ULAW_ICF);
    EXPECT_FALSE(audioRuns());
    SETAUDFMT_CTX saf = safState();
    EXPECT_EQ(saf.state, SETAUDFMT_NEGOTIATING);
    // Zero marks the answering side, which follows other timers and a different ending from the
    // requesting side.
    EXPECT_EQ(saf.initiator, 0);
    EXPECT_EQ(saf.new_recv_fmt.rate, 48000u);

    // Same id and same content, so it counts as a resend: the accept is repeated and the handshake
    // goes on where it was.
    peerSends(777, Opcode::request, asked, RTP_SES_CODEC_ULAW_ICF);
    EXPECT_EQ(peerMessages().size(), 2u) << "a repeated request is accepted again";
    peerSends(777, Opcode::confirm, asked, RTP_SES_CODEC_ULAW_ICF);
    EXPECT_EQ(safState().state, SETAUDFMT_SWITCHING);
    tickAfter(1000);
    EXPECT_EQ(safState().state, SETAUDFMT_APPLIED);
    // Here the engine sends its applied unasked when the switch time ends, while on the requesting
    // side it answers the peer's.
    ASSERT_EQ(peerMessages().size(), 3u);
    EXPECT_EQ(peerMessages()[2].params.opcode, Opcode::applied);
    const auto slot = slotFormats();
    EXPECT_EQ(slot.recv.rate, 48000u);
    EXPECT_EQ(slot.send.rate, 44100u);
    EXPECT_EQ(slot.codec, RTP_SES_CODEC_ULAW_ICF);

    // The peer's applied is the acknowledgement and finishes the change immediately; the answering
    // side has no CLOSING wait.
    peerSends(777, Opcode::applied, asked, RTP_SES_CODEC_ULAW_ICF);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].result, 0);
    EXPECT_EQ(safState().state, SETAUDFMT_IDLE);
    EXPECT_TRUE(audioRuns());
}

TEST_F(RtpSesLifecycleAudfmtTest, AnsweringSideFinishesWithoutAcknowledgementAfterTwoResends) {
    joinAndPlacePeer();
    const RTP_AUD_FMT asked{22050, 2, 16};
    peerSends(91, Opcode::request, asked, RTP_SES_CODEC_ICF);
    peerSends(91, Opcode::confirm, asked, RTP_SES_CODEC_ICF);
    // From the confirm on, applied goes out at 1000, 2500 and 4000 ms, and at 5500 ms the engine
    // stops waiting.
    tickAfter(1000);
    tickAfter(1500);
    tickAfter(1500);
    EXPECT_TRUE(reports().empty());
    const std::vector<SaufMessage> sent = peerMessages();
    ASSERT_EQ(sent.size(), 4u);
    // Starts at 1 because the first message is the accept.
    for (size_t i = 1; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].params.opcode, Opcode::applied);
    }
    tickAfter(1500);
    ASSERT_EQ(reports().size(), 1u);
    // Success even without an acknowledgement: the new formats are already in place, so there is
    // nothing to fall back to.
    EXPECT_EQ(reports()[0].result, 0);
    EXPECT_TRUE(audioRuns());
}

TEST_F(RtpSesLifecycleAudfmtTest, AnsweringSideGivesUpWithoutConfirmAfter6000Ms) {
    joinAndPlacePeer();
    peerSends(5, Opcode::request, {22050, 1, 16}, RTP_SES_CODEC_LINEAR16);
    // The accept is resent at 1500, 3000 and 4500 ms and the change is dropped at 6000 ms, one
    // interval later than an unanswered request of the engine's own.
    for (int i = 0; i < 3; ++i) {
        tickAfter(1500);
    }
    EXPECT_EQ(peerMessages().size(), 4u) << "the accept and three resends";
    EXPECT_TRUE(reports().empty());
    tickAfter(1500);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].result, -1);
    EXPECT_TRUE(audioRuns());
}

struct RefusedCase {
    // Becomes the end of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    RTP_AUD_FMT fmt;
    // Held as a plain number so that a row can carry a value outside the known codecs.
    uint8_t codec;
};

void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.name;
}

// Takes the parameter interface alone: TestWithParam would add a second ::testing::Test base next
// to the one the fixture already has.
class RtpSesLifecycleAudfmtRefusedTest : public AudfmtPeerFixture,
                                         public ::testing::WithParamInterface<RefusedCase> {};

// Unlike an accept, which names the format the engine will send, a reject returns the peer's
// values untouched, even the unusable ones.
TEST_P(RtpSesLifecycleAudfmtRefusedTest, UnusableRequestIsRejectedEchoingIt) {
    joinAndPlacePeer();
    const RefusedCase& c = GetParam();
    peerSends(4242, Opcode::request, c.fmt, static_cast<RTP_SES_CODEC>(c.codec));
    ASSERT_EQ(peerMessages().size(), 1u);
    const SaufMessage reject = peerMessages()[0];
    EXPECT_EQ(reject.params.opcode, Opcode::reject);
    EXPECT_EQ(reject.params.transactionId, 4242u);
    EXPECT_EQ(reject.params.freq, c.fmt.rate);
    EXPECT_EQ(reject.params.ch, c.fmt.channels);
    EXPECT_EQ(reject.params.bit, c.fmt.bits);
    EXPECT_EQ(reject.params.codecType, c.codec);
    EXPECT_EQ(safState().state, SETAUDFMT_IDLE) << "the receiving side stays idle";
    EXPECT_TRUE(audioRuns());
    EXPECT_TRUE(reports().empty());
}

// One field is unusable in each row and the others are acceptable, so each row exercises its own
// check.
const RefusedCase kRefusedCases[] = {
    {"bits24", {44100, 2, 24}, RTP_SES_CODEC_ICF},
    {"rate32000", {32000, 2, 16}, RTP_SES_CODEC_ICF},
    {"channels3", {44100, 3, 16}, RTP_SES_CODEC_ICF},
    {"codec5", {44100, 2, 16}, 5},
};

INSTANTIATE_TEST_SUITE_P(Requests, RtpSesLifecycleAudfmtRefusedTest, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(RtpSesLifecycleAudfmtTest, MessagesThatDoNotFitAreIgnored) {
    joinAndPlacePeer();
    const RTP_AUD_FMT fmt{22050, 1, 16};
    // A request with transaction id 0 gets no answer, not even a reject; the same format under id
    // 8 is accepted further down.
    peerSends(0, Opcode::request, fmt, RTP_SES_CODEC_ICF);
    // No handshake is open, so a confirm or applied has nothing to continue and must not create
    // one.
    peerSends(8, Opcode::confirm, fmt, RTP_SES_CODEC_ICF);
    peerSends(8, Opcode::applied, fmt, RTP_SES_CODEC_ICF);
    // Valid JSON with fields left out, then text that is no JSON at all: both have to be dropped
    // without an answer.
    peerSendsText("{\"bit\": 16, \"ch\": 1}");
    peerSendsText("not json");
    EXPECT_TRUE(peerMessages().empty());
    EXPECT_EQ(safState().state, SETAUDFMT_IDLE);

    peerSends(8, Opcode::request, fmt, RTP_SES_CODEC_ICF);
    ASSERT_EQ(peerMessages().size(), 1u);
    peerSends(9, Opcode::confirm, fmt, RTP_SES_CODEC_ICF);
    EXPECT_EQ(safState().state, SETAUDFMT_NEGOTIATING) << "another transaction's confirm";
    // The right id is not enough: the accepted request was for one channel and this confirm names
    // two.
    peerSends(8, Opcode::confirm, {22050, 2, 16}, RTP_SES_CODEC_ICF);
    EXPECT_EQ(safState().state, SETAUDFMT_NEGOTIATING) << "a confirm for other formats";
    EXPECT_EQ(peerMessages().size(), 1u);
    EXPECT_TRUE(reports().empty());
}

TEST_F(RtpSesLifecycleAudfmtTest, TimeLimitedMembersAreNotHeard) {
    joinOwnRoom();
    peerEnters();
    // The temporary room kind is what differs from the members in the other tests; the request
    // itself would be accepted from them.
    placeAudioMember(0, kPeerClient, rtp_ses::MemberID::kRoomKindTemporary);
    peerSends(12, Opcode::request, {22050, 1, 16}, RTP_SES_CODEC_ICF);
    EXPECT_TRUE(peerMessages().empty());
    EXPECT_EQ(safState().state, SETAUDFMT_IDLE);
}

TEST_F(RtpSesLifecycleAudfmtTest, DifferentRequestWhileRequestingRejectsBoth) {
    joinAndPlacePeer();
    const RTP_AUD_FMT mono{22050, 1, 16};
    ASSERT_EQ(rtp_ses_SetAudioFormat(&m_handle, rtp_ses::MemberID(kPeerClient), &mono, RTP_SES_CODEC_ICF),
              RTP_SES_OK);
    settle();
    // Differs from the engine's own pending request in the channel count, two against one. Neither
    // side wins: the peer's request is rejected under its id 31 and the engine's own is dropped at
    // once, without waiting for its timers.
    peerSends(31, Opcode::request, {22050, 2, 16}, RTP_SES_CODEC_ICF);
    ASSERT_EQ(peerMessages().size(), 2u);
    EXPECT_EQ(peerMessages()[1].params.opcode, Opcode::reject);
    EXPECT_EQ(peerMessages()[1].params.transactionId, 31u);
    EXPECT_EQ(peerMessages()[1].params.ch, 2u);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].result, -1) << "our own request is given up";
    EXPECT_EQ(safState().state, SETAUDFMT_IDLE);
    EXPECT_TRUE(audioRuns());
}

// The one failure here that ends the whole join instead of restoring the old format. Leaving
// clears the room id and the slot, yet the report must still name the member and the join as they
// were before.
TEST_F(RtpSesLifecycleAudfmtTest, PayloadFormatRefusedLeavesTheRoomWithTheOldIds) {
    joinAndPlacePeer();
    peerSends(40, Opcode::request, {22050, 1, 16}, RTP_SES_CODEC_ICF);
    /* The member's audio session goes away under the handshake: the new payload format cannot be set. */
    ASSERT_EQ(
        on_engine(&m_handle, [](RTP_SES_OBJ* obj) { (void)rtp_aud_DeleteSession(&obj->remote[0].aud); }),
        RTP_SES_OK);
    // The confirm makes the engine set the new payload format, so the failure shows here, before
    // any switch time has passed.
    peerSends(40, Opcode::confirm, {22050, 1, 16}, RTP_SES_CODEC_ICF);
    ASSERT_EQ(reports().size(), 1u);
    // The result carries the error code itself here, not the -1 of a rejected or timed-out change;
    // the cast is for comparing the signed field with it.
    EXPECT_EQ(static_cast<uint32_t>(reports()[0].result), RTP_SES_ERR_SESSION_OPEN);
    EXPECT_EQ(reports()[0].member.clientId(), kPeerClient);
    EXPECT_EQ(reports()[0].join_id, m_join_id) << "the join that was left";
    EXPECT_TRUE(onEngine([](RTP_SES_OBJ* obj) { return obj->room_id; }).empty());
    EXPECT_TRUE(onEngine([](RTP_SES_OBJ* obj) { return obj->remote[0].member.empty(); }));
    // The room service has to agree as well: clearing the engine's own state alone would leave it
    // listed as a member.
    EXPECT_FALSE(m_service->isMember(kRoom, kOwnClient));
}

}  // namespace
