// The report schedule, the RTCP watchdog and the loss events of one session, on a manual clock.

#include "rtp_aud_test_support.h"

#include <cstring>
#include <memory>

namespace rtp_aud_test {
namespace {

constexpr uint32_t kStartMs = 100000;
constexpr uint32_t kPerMs = 48;  // send-clock units per ms
// Used in the peer's RTP and RTCP alike, so both count as coming from one member.
constexpr uint32_t kPeerSsrc = 0x5EED0001;

std::atomic<int> g_rtt_calls{0};
void countRtt(rtp_aud_obj* /*obj*/, void* /*user*/, uint32_t rtt_ms, const RTP_RTT_DELAYS* /*peer*/) {
    EXPECT_GE(rtt_ms, 1u);
    g_rtt_calls.fetch_add(1);
}

class ScheduleTest : public AudioModuleTest {
protected:
    void SetUp() override {
        AudioModuleTest::SetUp();
        g_rtt_calls.store(0);
        m_obj = std::make_unique<rtp_aud_obj>();
        m_prm = sessionPrm(2, 1);
    }

    // The manual clock has to be in place before the session is created, because the first report
    // time is derived from it. The callback also selects the schedule: 250 ms to the first report
    // with it, 2500 ms without. A failed ASSERT leaves only this helper, not the calling test.
    void start(bool manual_clock, bool with_rtt_callback) {
        if (manual_clock) {
            g_manual_ms.store(kStartMs);
            rtp_aud_SetTickFunc(manualTick);
        }
        m_prm.rtt_cb = with_rtt_callback ? countRtt : nullptr;
        create(*m_obj, m_prm);
        const RTP_MEMBER_PRM member = memberPrm(3, m_peer_rtp.port(), m_peer_rtcp.port());
        ASSERT_EQ(rtp_aud_SetRemote(m_obj.get(), &member, 0), 0u);
        ASSERT_EQ(rtp_aud_SendStart(m_obj.get(), 0, 0, 0), 0u);
    }

    /** Sets the clock and lets the session thread pass its schedule once with it: the second call is
     *  taken in a later loop round than the first, so after the clock was set. */
    void advanceTo(uint32_t ms_after_start) {
        g_manual_ms.store(kStartMs + ms_after_start);
        for (int i = 0; i < 2; ++i) {
            // The call is expected to be refused, so it changes no setting; it serves only as a
            // round trip through the session thread.
            ASSERT_EQ(rtp_aud_SetRecvDelay(m_obj.get(), 40), RTP_AUD_ERR_STATE);
        }
    }

    // next_rtcp_time is in send-clock units: 4812000 / 48 - 100000 = 250. The largest time used
    // here stays far below the 32-bit wrap.
    uint32_t nextReportMs() const { return m_obj->next_rtcp_time / kPerMs - kStartMs; }

    std::unique_ptr<rtp_aud_obj> m_obj;
    RTP_AUD_SES_PRM m_prm{};
    PeerSocket m_peer_rtp{3};
    PeerSocket m_peer_rtcp{3};
};

// Each due time is approached from 1 ms before, where nothing may change, and then hit exactly.
// The gaps are 500 ms once and 3000 ms from then on.
TEST_F(ScheduleTest, WithRoundTripCallbackReportsAtQuarterAndThreeQuartersThenEveryThreeSeconds) {
    start(true, true);
    EXPECT_EQ(nextReportMs(), 250u);
    const std::pair<uint32_t, uint32_t> steps[] = {
        {249, 250}, {250, 750}, {749, 750}, {750, 3750}, {3749, 3750}, {3750, 6750}, {6750, 9750},
    };
    for (const auto& [now, next] : steps) {
        advanceTo(now);
        EXPECT_EQ(nextReportMs(), next) << "at " << now << " ms";
    }
    // The reports went out with the probe.
    bool saw_probe = false;
    // The reports sent during the steps above are already waiting in the socket, so this reads a
    // backlog and does not depend on the manual clock.
    for (int i = 0; i < 8 && !saw_probe; ++i) {
        const std::vector<uint8_t> compound = m_peer_rtcp.receive();
        ASSERT_FALSE(compound.empty());
        for (size_t at = 0; at + 12 <= compound.size();) {
            if (compound[at + 1] == 204 && std::memcmp(compound.data() + at + 8, "RTT ", 4) == 0) {
                saw_probe = true;
                EXPECT_EQ(compound[at] & 0x1F, 1) << "mode 1";
            }
            // The RTCP length field counts 32-bit words minus one, so a value of 7 means 32 bytes.
            // The added 4 also makes the walk advance when the field is zero.
            at += (size_t{compound[at + 2]} << 8 | compound[at + 3]) * 4 + 4;
        }
    }
    EXPECT_TRUE(saw_probe);
}

TEST_F(ScheduleTest, WithoutCallbackReportsEveryFiveSecondsFirstAfterTwoAndAHalf) {
    start(true, false);
    EXPECT_EQ(nextReportMs(), 2500u);
    const std::pair<uint32_t, uint32_t> steps[] = {{2499, 2500}, {2500, 7500}, {7499, 7500}, {7500, 12500}};
    for (const auto& [now, next] : steps) {
        advanceTo(now);
        EXPECT_EQ(nextReportMs(), next) << "at " << now << " ms";
    }
}

// The peer sends nothing in this test. The event comes at exactly 25000 ms, and the next one needs
// another full 25000 ms.
TEST_F(ScheduleTest, TwentyFiveSecondsWithoutRtcpRaiseEventEight) {
    start(true, false);
    advanceTo(24999);
    EXPECT_EQ(g_events[RTP_AUD_EVT_RTCP_LOST].load(), 0);
    advanceTo(25000);
    EXPECT_EQ(g_events[RTP_AUD_EVT_RTCP_LOST].load(), 1);
    advanceTo(49999);
    EXPECT_EQ(g_events[RTP_AUD_EVT_RTCP_LOST].load(), 1) << "counted again from the event";
    advanceTo(50000);
    EXPECT_EQ(g_events[RTP_AUD_EVT_RTCP_LOST].load(), 2);
}

/** RR with one block about `reported` (fraction lost `fraction`), SDES CNAME and the probe echo. */
std::vector<uint8_t> lossyEcho(uint32_t reported, uint8_t fraction, uint32_t echoed_tick) {
    // 32 bytes of receiver report with one block, 16 of SDES and 24 of APP. Their length fields
    // are 7, 3 and 5, the word counts minus one, and must change with the sizes.
    std::vector<uint8_t> out(32 + 16 + 24, 0);
    uint8_t* rr = out.data();
    rr[0] = 0x81;
    rr[1] = 201;
    rr[3] = 7;
    store32(rr + 4, kPeerSsrc);
    store32(rr + 8, reported);
    // The top byte is the fraction lost in 1/256, the lower 24 bits the cumulative count.
    store32(rr + 12, (uint32_t{fraction} << 24) | 100);
    store32(rr + 16, 1000);
    uint8_t* sdes = out.data() + 32;
    sdes[0] = 0x81;
    sdes[1] = 202;
    sdes[3] = 3;
    store32(sdes + 4, kPeerSsrc);
    // Item type 1 with 4 bytes of text. The two zero bytes left in the vector end the item list
    // and pad the chunk to 32 bits.
    sdes[8] = 1;
    sdes[9] = 4;
    std::memcpy(sdes + 10, "peer", 4);
    uint8_t* app = out.data() + 48;
    app[0] = 0x81;
    app[1] = 204;
    app[3] = 5;
    store32(app + 4, kPeerSsrc);
    std::memcpy(app + 8, "RTT ", 4);
    store32(app + 12, 77);
    // The sender's own tick is at offset 12 and the one it returns at 16, so the tests read our
    // tick at 12 and send it back here.
    store32(app + 16, echoed_tick);
    store32(app + 20, 77);  // echoed at once: no holding time
    return out;
}

TEST_F(ScheduleTest, LossAboveTwentyPercentInTheMembersReportRaisesEventSix) {
    // On the real clock, so that the probe and its echo measure actual elapsed time.
    start(false, true);
    for (int attempt = 0; attempt < 5 && g_events[RTP_AUD_EVT_REMOTE_LOSS].load() == 0; ++attempt) {
        const std::vector<uint8_t> compound = m_peer_rtcp.receive();
        ASSERT_GE(compound.size(), 8u);
        // Offset 4 holds the sender's SSRC in sender and receiver reports alike. The echoed block
        // has to name it to be a report about our stream.
        const uint32_t own_ssrc = load32(compound.data() + 4);
        uint32_t tick = 0;
        for (size_t at = 0; at + 16 <= compound.size();) {
            if (compound[at + 1] == 204) {
                tick = load32(compound.data() + at + 12);
            }
            at += (size_t{compound[at + 2]} << 8 | compound[at + 3]) * 4 + 4;
        }
        // 128 of 256 is 50 percent lost, well above the 20 percent limit.
        m_peer_rtcp.sendTo(2, m_prm.rtcp_port, lossyEcho(own_ssrc, 128, tick));
        waitUntil([] { return g_events[RTP_AUD_EVT_REMOTE_LOSS].load() > 0; },
                  std::chrono::milliseconds(1500));
    }
    EXPECT_GE(g_events[RTP_AUD_EVT_REMOTE_LOSS].load(), 1);
    EXPECT_EQ(g_events[RTP_AUD_EVT_LOCAL_LOSS].load(), 0) << "we have no report of our own about the member";
    EXPECT_EQ(g_rtt_calls.load(), 0)
        << "no round-trip callback before the first packet after a receive start";
}

/** An RTP packet of the peer: 240 stereo frames of silence. */
std::vector<uint8_t> peerRtp(uint16_t sequence) {
    // 12 header bytes and 240 frames of two 16-bit channels, 960 bytes.
    std::vector<uint8_t> packet(12 + 960, 0);
    packet[0] = 0x80;
    packet[1] = 96;
    packet[2] = static_cast<uint8_t>(sequence >> 8);
    packet[3] = static_cast<uint8_t>(sequence);
    // The timestamp follows the sequence number, so the gap from 104 to 120 is also 16 * 240 units
    // of media time.
    store32(packet.data() + 4, uint32_t{sequence} * 240);
    store32(packet.data() + 8, kPeerSsrc);
    return packet;
}

/** Fraction lost (0..255) of the first report block of our compound, or -1 without one. */
int firstBlockFraction(const std::vector<uint8_t>& compound) {
    if (compound.size() < 8 || (compound[0] & 0x1F) == 0) {
        return -1;
    }
    // A sender report (200) has 20 bytes of sender information before its first block, so the
    // block starts at 28 instead of 8.
    const size_t block = compound[1] == 200 ? 28 : 8;
    return compound.size() >= block + 24 ? compound[block + 4] : -1;
}

TEST_F(ScheduleTest, LossAboveTwentyPercentInOurOwnReportRaisesEventSeven) {
    start(false, true);
    // 104 arrives after 100..103, then 120 and 121: most of 102..121 is missing.
    for (const uint16_t sequence : {100, 101, 102, 103, 104, 120, 121}) {
        m_peer_rtp.sendTo(2, m_prm.rtp_port, peerRtp(sequence));
    }
    for (int attempt = 0; attempt < 6 && g_events[RTP_AUD_EVT_LOCAL_LOSS].load() == 0; ++attempt) {
        const std::vector<uint8_t> compound = m_peer_rtcp.receive();
        ASSERT_GE(compound.size(), 8u);
        // 20 percent of 256 is 51.2, so 52 is the first value above the limit. The -1 of a
        // compound without a block is skipped too. Fraction lost covers only the interval since
        // the previous report, so later compounds need not show the gap again.
        if (firstBlockFraction(compound) <= 51) {
            continue;  // echo the report that carries the loss
        }
        uint32_t tick = 0;
        for (size_t at = 0; at + 16 <= compound.size();) {
            if (compound[at + 1] == 204) {
                tick = load32(compound.data() + at + 12);
            }
            at += (size_t{compound[at + 2]} << 8 | compound[at + 3]) * 4 + 4;
        }
        // Fraction 0 keeps the member's side free of loss, so only the event about our own report
        // can come.
        m_peer_rtcp.sendTo(2, m_prm.rtcp_port, lossyEcho(load32(compound.data() + 4), 0, tick));
        waitUntil([] { return g_events[RTP_AUD_EVT_LOCAL_LOSS].load() > 0; },
                  std::chrono::milliseconds(1500));
    }
    EXPECT_GE(g_events[RTP_AUD_EVT_LOCAL_LOSS].load(), 1);
    EXPECT_EQ(g_events[RTP_AUD_EVT_REMOTE_LOSS].load(), 0) << "the member reports no loss of ours";
}

}  // namespace
}  // namespace rtp_aud_test
