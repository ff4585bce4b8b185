/* The audio-format change between two engines whose members' secure audio runs: the full handshake with a
 * tone crossing before, during and after it, and requests that cross on the way. */

#include "lifecycle_two_engine_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using veltrano_test::AudioCycleDriver;
using veltrano_test::LifecycleTwoEngineFixture;
using veltrano_test::wait_until;
using veltrano_test::zero_crossing_hz;

// Joins A and B into one room before each test and keeps the slot each engine gave the other. The
// tests need both numbers because every engine counts its own slots: state(m_a, m_slot_a) is A's
// view of the handshake with B, and state(m_b, m_slot_b) is B's view of the same one.
class RtpSesLifecycleTwoEngineAudfmtTest : public LifecycleTwoEngineFixture {
protected:
    void SetUp() override {
        LifecycleTwoEngineFixture::SetUp();
        // A failed ASSERT in the base SetUp leaves just that function, so the failure has to be
        // looked up here; otherwise joinBoth would run on engines that did not come up.
        if (HasFatalFailure()) {
            return;
        }
        joinBoth();
        ASSERT_TRUE(waitBothAdded());
        // The slot is read below only from a successful report, so a failed join ends the set-up
        // here.
        ASSERT_EQ(m_a.added()[0].info.result, RTP_SES_OK);
        ASSERT_EQ(m_b.added()[0].info.result, RTP_SES_OK);
        m_slot_a = static_cast<uint32_t>(m_a.added()[0].info.slot);
        m_slot_b = static_cast<uint32_t>(m_b.added()[0].info.slot);
    }

    /** Every handshake message waits a moment in the room, so that two requests sent at once cross. All
     *  of them wait alike: messages of one sender keep their order, as the room service keeps it. */
    void slowHandshakeMessages() {
        // The rule is not taken back, so it also holds for later handshakes of the same test.
        VELTRANO::TestRoom::DeliveryRule hold;
        hold.kind = VELTRANO::RoomEventKind::userMessageReceived;
        hold.label = VELTRANO::RTPSESUserMessage::kAudioFmtLabel;
        hold.action = VELTRANO::TestRoom::DeliveryAction::delay;
        hold.delay_ms = 300;
        m_service->addDeliveryRule(hold);
    }

    uint32_t m_slot_a = 0; /* B's slot in A */
    uint32_t m_slot_b = 0; /* A's slot in B */
};

TEST_F(RtpSesLifecycleTwoEngineAudfmtTest, FullHandshakeSwitchesBothSidesAndTheToneGoesOn) {
    // The two tones lie far apart, so a reading within 30 Hz of 1000 at B cannot come from the 600
    // Hz one.
    startAudio(1000.0, 600.0);
    const size_t window = AudioCycleDriver::kRate / 2;
    m_driver->record(1, m_slot_b); /* B's output of A */
    // Enough frames are not proof of sound, since the recording may begin with silence; the wait
    // also asks for a measurable frequency.
    ASSERT_TRUE(wait_until(
        [&] {
            return m_driver->recordedFrames(1) >= window &&
                   AudioCycleDriver::frequencyOf(m_driver->recorded(1), window) > 0.0;
        },
        std::chrono::seconds(20)))
        << "A's tone reaches B before the change";
    EXPECT_NEAR(AudioCycleDriver::frequencyOf(m_driver->recorded(1), window), 1000.0, 30.0);
    // Marks where the recording stood before the request. The checks at the end look at frames
    // from here on, which covers the handshake itself and not just the time after it.
    const size_t change_from = m_driver->recordedFrames(1);

    const RTP_AUD_FMT mono{48000, 1, 16};
    ASSERT_EQ(rtp_ses_SetAudioFormat(&m_a.handle, m_a.added()[0].member, &mono, RTP_SES_CODEC_ICF),
              RTP_SES_OK);
    /* A: request; B: accept; A: confirm and payload; B: payload. */
    ASSERT_TRUE(wait_until([&] {
        // The clock is manual, so both sides stay in this state until the test moves it. That
        // makes the state and the still empty reports below steady to read.
        return state(m_a, m_slot_a) == SETAUDFMT_SWITCHING && state(m_b, m_slot_b) == SETAUDFMT_SWITCHING;
    }));
    EXPECT_EQ(onEngine(m_a, [&](RTP_SES_OBJ* obj) { return obj->remote[m_slot_a].saf.initiator; }), 1);
    EXPECT_EQ(onEngine(m_b, [&](RTP_SES_OBJ* obj) { return obj->remote[m_slot_b].saf.initiator; }), 0);
    EXPECT_TRUE(results(m_a).empty());

    /* 1000 ms later both apply; B says applied, A acknowledges, B finishes. */
    tickAfter(1000);
    // The two sides finish at different times: B is done once A's acknowledgement arrives, while
    // A, the initiator, stays in closing for another 1000 ms and has reported nothing yet.
    ASSERT_TRUE(wait_until(
        [&] { return state(m_a, m_slot_a) == SETAUDFMT_CLOSING && state(m_b, m_slot_b) == SETAUDFMT_IDLE; }));
    EXPECT_EQ(results(m_b), std::vector<int32_t>{0});
    EXPECT_TRUE(results(m_a).empty());
    tickAfter(1000);
    // This last step of A needs no message from B, so the state is read right after the tick
    // without waiting.
    EXPECT_EQ(state(m_a, m_slot_a), SETAUDFMT_IDLE);
    EXPECT_EQ(results(m_a), std::vector<int32_t>{0});

    // Values copied out on the engine, so the comparisons can run on the test thread without
    // touching the live object.
    struct Applied {
        RTP_AUD_FMT send;
        RTP_AUD_FMT recv;
        RTP_SES_CODEC codec;
    };
    // Builds the reader for one slot. The slot is captured by value because the inner lambda
    // outlives this call's parameter.
    const auto applied = [](uint32_t slot) {
        return [slot](RTP_SES_OBJ* obj) {
            return Applied{obj->dev.peer[slot].send_fmt, obj->dev.peer[slot].recv_fmt,
                           obj->remote[slot].codec};
        };
    };
    for (const Applied& side : {onEngine(m_a, applied(m_slot_a)), onEngine(m_b, applied(m_slot_b))}) {
        EXPECT_EQ(side.send.channels, 1);
        EXPECT_EQ(side.recv.channels, 1);
        EXPECT_EQ(side.send.rate, 48000u);
        EXPECT_EQ(side.recv.rate, 48000u);
        EXPECT_EQ(side.codec, RTP_SES_CODEC_ICF);
    }

    /* After the change the tone arrives again; nothing that arrived meanwhile had another pitch. */
    ASSERT_TRUE(wait_until(
        [&] {
            // One copy serves all three conditions, so length, pitch and silence are judged on the
            // same audio while the recording grows.
            const auto heard = m_driver->recorded(1);
            return heard.size() >= change_from + window &&
                   AudioCycleDriver::frequencyOf(heard, window) > 0.0 &&
                   AudioCycleDriver::silentShare(heard, window) < 0.2;
        },
        std::chrono::seconds(20)))
        << "A's tone reaches B in the new format";
    const std::vector<int16_t> heard = m_driver->recorded(1);
    EXPECT_NEAR(AudioCycleDriver::frequencyOf(heard, window), 1000.0, 30.0);
    // At 1000 Hz a 20 ms block holds 20 periods, or about 40 sign changes. One change more or less
    // moves the estimate by 25 Hz, so the tolerance of 100 Hz below allows for four.
    const size_t block = AudioCycleDriver::kRate / 50; /* 20 ms */
    size_t measured = 0;
    // The bound keeps whole blocks only, as zero_crossing_hz reads all its samples without
    // checking the vector's end.
    for (size_t from = change_from; from + block <= heard.size(); from += block) {
        const double hz = zero_crossing_hz(heard, from, block);
        // Quiet blocks and blocks with a gap measure 0 and are passed over: a pause during the
        // switch is allowed, a wrong pitch is not.
        if (hz > 0.0) {
            ++measured;
            EXPECT_NEAR(hz, 1000.0, 100.0) << "block at frame " << from;
        }
    }
    // Without this, a recording made of gaps alone would pass the loop unchecked.
    EXPECT_GT(measured, 0u);
}

TEST_F(RtpSesLifecycleTwoEngineAudfmtTest, CrossingRequestsCompleteOnceWhenEqualAndFailWhenDifferent) {
    const rtp_ses::MemberID member_b = m_a.added()[0].member;
    const rtp_ses::MemberID member_a = m_b.added()[0].member;
    const RTP_AUD_FMT mono{48000, 1, 16};
    // The rule must be in place before the first request is sent, or that request could arrive
    // before B has made its own.
    slowHandshakeMessages();
    ASSERT_EQ(rtp_ses_SetAudioFormat(&m_a.handle, member_b, &mono, RTP_SES_CODEC_ICF), RTP_SES_OK);
    ASSERT_EQ(rtp_ses_SetAudioFormat(&m_b.handle, member_a, &mono, RTP_SES_CODEC_ICF), RTP_SES_OK);
    ASSERT_TRUE(wait_until([&] {
        return state(m_a, m_slot_a) == SETAUDFMT_SWITCHING && state(m_b, m_slot_b) == SETAUDFMT_SWITCHING;
    }));
    // Equal requests merge into one handshake. A drops its role as initiator although it called
    // first, so the roles are the reverse of the plain handshake above.
    EXPECT_EQ(onEngine(m_a, [&](RTP_SES_OBJ* obj) { return obj->remote[m_slot_a].saf.initiator; }), 0)
        << "client-a sorts first and answers";
    EXPECT_EQ(onEngine(m_b, [&](RTP_SES_OBJ* obj) { return obj->remote[m_slot_b].saf.initiator; }), 1);
    tickAfter(1000);
    // With the roles reversed A finishes on the first tick and B, now the initiator, needs the
    // second.
    ASSERT_TRUE(wait_until([&] { return state(m_a, m_slot_a) == SETAUDFMT_IDLE; }));
    tickAfter(1000);
    ASSERT_TRUE(wait_until([&] { return state(m_b, m_slot_b) == SETAUDFMT_IDLE; }));
    EXPECT_EQ(results(m_a), std::vector<int32_t>{0}) << "one handshake, one report each";
    EXPECT_EQ(results(m_b), std::vector<int32_t>{0});

    const RTP_AUD_FMT stereo{48000, 2, 16};
    // These two requests differ in channel count and codec, so neither side can take the other's
    // as an answer to its own.
    ASSERT_EQ(rtp_ses_SetAudioFormat(&m_a.handle, member_b, &stereo, RTP_SES_CODEC_LINEAR16), RTP_SES_OK);
    ASSERT_EQ(rtp_ses_SetAudioFormat(&m_b.handle, member_a, &mono, RTP_SES_CODEC_G711_ULAW), RTP_SES_OK);
    // The reports add up over the test: the first entry is the success from above, the second the
    // failure of this round.
    ASSERT_TRUE(wait_until([&] { return results(m_a).size() == 2 && results(m_b).size() == 2; }));
    EXPECT_EQ(results(m_a).back(), -1);
    EXPECT_EQ(results(m_b).back(), -1);
    EXPECT_EQ(state(m_a, m_slot_a), SETAUDFMT_IDLE);
    EXPECT_EQ(state(m_b, m_slot_b), SETAUDFMT_IDLE);
    // The delayed messages may still be on their way when both failures are in. Only after the
    // room has run dry does an unchanged count show that no second failure was reported.
    ASSERT_TRUE(m_service->waitUntilIdle(std::chrono::seconds(10)));
    EXPECT_EQ(results(m_a).size(), 2u) << "the rejects that follow change nothing";
    EXPECT_TRUE(onEngine(m_a, [&](RTP_SES_OBJ* obj) {
        return obj->remote[m_slot_a].aud.receiving.load() != 0 &&
               obj->remote[m_slot_a].aud.sending.load() != 0;
    })) << "the audio runs again in the old format";
}

}  // namespace
