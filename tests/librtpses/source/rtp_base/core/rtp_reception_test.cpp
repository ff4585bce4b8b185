/*
 * Checks the reception arithmetic for a single RTP member by calling the internal functions
 * directly, without sockets or a session. A test starts from a blank member, feeds it packets one
 * by one and reads the counters that build up inside it. Since the member carries the state from
 * call to call, the order of the calls is part of each scenario. Report blocks are built from the
 * same state, and building one also changes it: the next block covers just the packets fed since.
 */
#include "rtp_reception_internal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kSsrc = 0xDEADBEEF;

// Zeroing leaves bad_sequence at 0, which is itself a possible sequence number, so the "none"
// marker has to be set explicitly afterwards.
RTP_MEMBER addedMember() {
    RTP_MEMBER member;
    std::memset(static_cast<void*>(&member), 0, sizeof(member));
    member.state = RTP_MEMBER_ADDED;
    member.bad_sequence = RTP_NO_BAD_SEQUENCE;
    return member;
}

// The fixed size of 100 is what makes the octet count predictable: two counted packets give 200.
uint32_t feed(RTP_MEMBER& member, uint16_t sequence, uint32_t timestamp = 0, uint32_t arrival = 0) {
    return rtp_update_reception(member, kSsrc, sequence, timestamp, 100, arrival);
}

}  // namespace

TEST(RtpReception, ProbationNeedsTwoSequentialPackets) {
    RTP_MEMBER member = addedMember();
    EXPECT_EQ(feed(member, 100), RTP_ERR_NOT_VALID) << "first packet of a new SSRC";
    EXPECT_EQ(member.state, RTP_MEMBER_PROBATION);
    EXPECT_EQ(member.info.ssrc, kSsrc);
    // The refused 200 still becomes the new candidate, which is why 201 completes probation and is
    // the first packet counted.
    EXPECT_EQ(feed(member, 200), RTP_ERR_NOT_VALID) << "not consecutive";
    EXPECT_EQ(member.received, 0u);
    EXPECT_EQ(feed(member, 201), RTP_OK) << "consecutive to the one before";
    EXPECT_EQ(member.state, RTP_MEMBER_VALID);
    EXPECT_EQ(member.received, 1u);
    EXPECT_EQ(member.base_sequence, 201u);
    EXPECT_EQ(feed(member, 202), RTP_OK);
    EXPECT_EQ(member.received, 2u);
    EXPECT_EQ(member.octets, 200u);
}

TEST(RtpReception, DropoutMisorderAndRestart) {
    RTP_MEMBER member = addedMember();
    feed(member, 10);
    ASSERT_EQ(feed(member, 11), RTP_OK);
    EXPECT_EQ(feed(member, 11 + 2999), RTP_OK) << "below MAX_DROPOUT is a gap";
    EXPECT_EQ(member.highest_sequence, 3010);
    EXPECT_EQ(feed(member, 3010 - 99), RTP_OK) << "late within MAX_MISORDER";
    EXPECT_EQ(member.highest_sequence, 3010) << "a late packet leaves the highest";
    EXPECT_EQ(feed(member, 3010 - 100), RTP_ERR_NOT_VALID) << "MAX_MISORDER late is a jump";

    const uint32_t received = member.received;
    // The sequence becomes 6010. It is refused but remembered, so 6011 right after it proves that
    // the sender really restarted, and counting begins again from there.
    EXPECT_EQ(feed(member, 3010 + 3000), RTP_ERR_NOT_VALID) << "a jump of MAX_DROPOUT";
    EXPECT_EQ(member.received, received);
    EXPECT_EQ(feed(member, 3010 + 3001), RTP_OK) << "the next one in sequence restarts the counts";
    EXPECT_EQ(member.received, 1u);
    EXPECT_EQ(member.base_sequence, 6011u);
    EXPECT_EQ(member.bad_sequence, RTP_NO_BAD_SEQUENCE);
}

TEST(RtpReception, SequenceWrapExtendsTheHighest) {
    RTP_MEMBER member = addedMember();
    feed(member, 65534);
    ASSERT_EQ(feed(member, 65535), RTP_OK);
    ASSERT_EQ(feed(member, 0), RTP_OK);
    ASSERT_EQ(feed(member, 1), RTP_OK);
    // One wrap adds 65536, so sequence 1 reads as 0x10001. The late 65535 below is two behind in
    // 16-bit arithmetic and must not count as another cycle.
    EXPECT_EQ(rtp_extended_highest(member), 0x10001u);
    EXPECT_EQ(feed(member, 65535), RTP_OK) << "late packet from before the wrap";
    EXPECT_EQ(rtp_extended_highest(member), 0x10001u);
}

TEST(RtpReception, JitterFollowsTransitChanges) {
    RTP_MEMBER member = addedMember();
    feed(member, 1, 0, 1000);
    feed(member, 2, 160, 1160);
    EXPECT_EQ(member.jitter, 0u) << "constant transit";
    // Transit is arrival minus timestamp: 1000, 1000, then 1352 - 320 = 1032, so D is 32. The
    // fourth packet keeps 1032, and jitter decays by (32 + 8) >> 4 = 2 to 30.
    feed(member, 3, 320, 1320 + 32);
    EXPECT_EQ(member.jitter, 32u) << "jitter += |D| - (jitter + 8) / 16";
    feed(member, 4, 480, 1480 + 32);
    EXPECT_EQ(member.jitter, 32u - ((32u + 8) >> 4));
}

TEST(RtpReception, FractionLostFormula) {
    struct Case {
        uint32_t expected_interval;
        int64_t lost_interval;
        uint32_t fraction;
    };
    const Case cases[] = {
        {0, 0, 0},   {0, 5, 0},     {100, 0, 0},    {100, -3, 0},    {1000, 1, 1} /* below 1/256: 1, not 0 */,
        {256, 1, 1}, {100, 10, 25}, {100, 50, 128}, {100, 100, 255}, {10, 20, 255},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rtp_fraction_lost(c.expected_interval, c.lost_interval), c.fraction)
            << c.expected_interval << " / " << c.lost_interval;
    }
    // The expected values match value * 100 / 256 rounded up: 25 gives 9.8 and so 10, and even 1
    // shows as 1 percent.
    EXPECT_EQ(rtp_loss_percent(0), 0u);
    EXPECT_EQ(rtp_loss_percent(1), 1u);
    EXPECT_EQ(rtp_loss_percent(25), 10u);
    EXPECT_EQ(rtp_loss_percent(128), 50u);
    EXPECT_EQ(rtp_loss_percent(255), 100u);
}

TEST(RtpReception, ReportBlockCountsLossAndMovesPriors) {
    RTP_MEMBER member = addedMember();
    feed(member, 99);
    for (uint16_t sequence = 100; sequence < 200; ++sequence) {
        // Sequence 100 has to arrive, as it completes the probation begun by 99, and 199 has to
        // arrive to be the highest.
        if (sequence % 10 != 5) {
            feed(member, sequence);  // every tenth lost
        }
    }
    RtpReportBlock block = make_rr_block(member, 5000);
    EXPECT_EQ(block.ssrc, kSsrc);
    EXPECT_EQ(block.extended_highest, 199u);
    // 100 expected, 90 received: fraction (10 << 8) / 100 = 25, cumulative 10.
    EXPECT_EQ(block.lost_word, (25u << 24) | 10u);
    EXPECT_EQ(block.lsr, 0u);
    EXPECT_EQ(block.dlsr, 0u);
    EXPECT_EQ(member.info.own_report.loss_percent, 10u);
    EXPECT_EQ(member.info.own_report.cumulative_lost, 10);
    EXPECT_EQ(member.info.own_report.valid, 1);

    for (uint16_t sequence = 200; sequence < 300; ++sequence) {
        feed(member, sequence);
    }
    member.info.last_sr = RTP_SENDER_INFO{0x83AA7E80u + 7, 0x80000000u, 0, 0, 0, 1};
    member.sr_arrival_ms = 4000;
    // Had the first block not moved the priors, this one would span 200 packets with 10 lost and
    // report 12 instead of 0.
    block = make_rr_block(member, 5500);
    EXPECT_EQ(block.lost_word >> 24, 0u) << "no loss in this interval";
    EXPECT_EQ(block.lost_word & 0xFFFFFF, 10u) << "cumulative stays";
    // The middle 32 bits of the NTP time: the low half of the seconds, then the high half of the
    // fraction.
    EXPECT_EQ(block.lsr, ((0x83AA7E80u + 7) << 16) | 0x8000u);
    EXPECT_EQ(block.dlsr, (1u << 16) | ((500u << 16) / 1000)) << "1.5 s in 1/65536 s";
}

TEST(RtpReception, NtpTimeFromMonotonicClock) {
    const RtpNtpTime ntp = rtp_ntp_from_systime(RTP_MD_TIME{100, 500999});
    // The microseconds are cut to whole milliseconds, so 500999 counts as 500 and the fraction is
    // exactly one half, 0x80000000.
    EXPECT_EQ(ntp.seconds, 100u + 2208988800u);
    EXPECT_EQ(ntp.fraction, ((500u << 16) / 1000) << 16);
}
