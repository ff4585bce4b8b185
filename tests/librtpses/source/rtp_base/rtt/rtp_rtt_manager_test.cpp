// The RTCP manager between two RTP core sessions on loopback (127.0.0.2 and 127.0.0.3, which the core
// does not count as this machine's own addresses).

#include "rtp_loopback_support.h"

#include <rtp_rtt.h>

#include <netc.h>
#include <rtp.h>
#include <rtp_md.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kDeadline = std::chrono::seconds(5);

using rtp_loopback::freePort;

/** Waits for the next message of the mailbox; null on time-out. The caller releases it. */
RTP_MESSAGE* nextMessage(RTP_MD_MAILBOX mailbox) {
    const auto until = Clock::now() + kDeadline;
    while (Clock::now() < until) {
        if (rtp_md_peek_mailbox(mailbox) == RTP_MD_OK) {
            void* raw = nullptr;
            EXPECT_EQ(rtp_md_recv_mailbox(mailbox, &raw), 0u);
            return static_cast<RTP_MESSAGE*>(raw);
        }
        std::this_thread::yield();
    }
    return nullptr;
}

/** Waits for a message of `type`, releasing others; counts the probe results passed on the way. */
bool waitFor(RTP_MD_MAILBOX mailbox, uint32_t type, uint32_t* rtt_results = nullptr) {
    while (RTP_MESSAGE* message = nextMessage(mailbox)) {
        const uint32_t got = message->type;
        if (got == RTP_RTT_MESSAGE_TYPE && rtt_results != nullptr) {
            ++*rtt_results;
        }
        message->release(message);
        if (got == type) {
            return true;
        }
    }
    return false;
}

class RtcpManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(netc_initModule(), 0u);
        ASSERT_EQ(rtp_InitModule(), 0u);
        ASSERT_EQ(initRtcpManager(45), 0u) << "runs without real-time priority too";
        ASSERT_EQ(rtp_md_create_mailbox(&m_mailbox_a), 0u);
        ASSERT_EQ(rtp_md_create_mailbox(&m_mailbox_b), 0u);
        RTP_SESSION_PRM a = sessionPrm(2, m_mailbox_a);
        RTP_SESSION_PRM b = sessionPrm(3, m_mailbox_b);
        m_a = rtp_CreateSession(&a, nullptr);
        m_b = rtp_CreateSession(&b, nullptr);
        ASSERT_LT(m_a, RTP_MAX_SESSIONS);
        ASSERT_LT(m_b, RTP_MAX_SESSIONS);
        const RTP_MEMBER_PRM to_b = memberPrm(3, b);
        const RTP_MEMBER_PRM to_a = memberPrm(2, a);
        ASSERT_EQ(rtp_AddMember(m_a, &to_b, 0), 1u);
        ASSERT_EQ(rtp_AddMember(m_b, &to_a, 0), 1u);
        ASSERT_EQ(rtp_rtt_Init(&m_probe_a, nullptr), 0u);
        ASSERT_EQ(rtp_rtt_Init(&m_probe_b, nullptr), 0u);
    }

    void TearDown() override {
        EXPECT_EQ(endRtcpManager(), 0u);
        EXPECT_EQ(rtp_EndModule(), 0u);
        netc_endModule();
        for (RTP_MD_MAILBOX mailbox : {m_mailbox_a, m_mailbox_b}) {
            while (rtp_md_peek_mailbox(mailbox) == RTP_MD_OK) {
                void* raw = nullptr;
                rtp_md_recv_mailbox(mailbox, &raw);
                static_cast<RTP_MESSAGE*>(raw)->release(static_cast<RTP_MESSAGE*>(raw));
            }
            rtp_md_delete_mailbox(mailbox);
        }
    }

    static RTP_SESSION_PRM sessionPrm(uint8_t last, RTP_MD_MAILBOX mailbox) {
        RTP_SESSION_PRM prm{};
        prm.owner_mailbox = mailbox;
        prm.local_addr = rtp_loopback::loopbackAddr(last);
        prm.rtp_port = freePort(last);
        prm.rtcp_port = freePort(last);
        prm.payload_type = 96;
        prm.send_rate_hz = 48000;
        prm.recv_rate_hz = 48000;
        return prm;
    }

    static RTP_MEMBER_PRM memberPrm(uint8_t last, const RTP_SESSION_PRM& peer) {
        return rtp_loopback::loopbackMember(last, peer.rtp_port, peer.rtcp_port);
    }

    /** A reports to B, B takes it and reports back with the echo; A's report is then waiting. */
    void exchangeUpToEcho() {
        requestSendRTCP(m_a);
        ASSERT_TRUE(waitFor(m_mailbox_b, RTP_MESSAGE_RTCP_READY));
        requestRecvRTCP(m_b, m_mailbox_b);
        requestSendRTCP(m_b);  // queued behind the receive: it carries the echo
        ASSERT_TRUE(waitFor(m_mailbox_a, RTP_MESSAGE_RTCP_READY));
    }

    RTP_MD_MAILBOX m_mailbox_a = nullptr;
    RTP_MD_MAILBOX m_mailbox_b = nullptr;
    uint32_t m_a = RTP_MAX_SESSIONS;
    uint32_t m_b = RTP_MAX_SESSIONS;
    RTP_RTT_OBJ m_probe_a{};
    RTP_RTT_OBJ m_probe_b{};
};

TEST_F(RtcpManagerTest, EchoedProbePostsTheRoundTripToTheMailbox) {
    attachRttObj(m_a, &m_probe_a);
    attachRttObj(m_b, &m_probe_b);
    exchangeUpToEcho();
    requestRecvRTCP(m_a, m_mailbox_a);
    RTP_MESSAGE* message = nextMessage(m_mailbox_a);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->type, RTP_RTT_MESSAGE_TYPE);
    EXPECT_EQ(message->session, m_a);
    EXPECT_EQ(message->member, 1);
    const auto* result = static_cast<const RTP_RTT_RESULT*>(message->payload);
    ASSERT_NE(result, nullptr);
    EXPECT_GE(result->rtt_ms, 1u);
    EXPECT_EQ(result->peer_delays.delay[0], 0u) << "mode 1 carries no delays";
    message->release(message);  // frees message and payload (the leak checker watches)
    detachRttObj(m_a, &m_probe_a);
    detachRttObj(m_b, &m_probe_b);
}

TEST_F(RtcpManagerTest, DetachedProbeIsNeitherUsedNorReported) {
    attachRttObj(m_a, &m_probe_a);
    attachRttObj(m_b, &m_probe_b);
    exchangeUpToEcho();
    auto* replaced = new RTP_RTT_OBJ{};
    detachRttObj(m_a, replaced);  // another probe: the entry stays
    detachRttObj(m_a, &m_probe_a);
    delete replaced;
    requestRecvRTCP(m_a, m_mailbox_a);
    requestSendRTCP(m_b);  // the manager works in order: this report comes after the receive
    uint32_t rtt_results = 0;
    ASSERT_TRUE(waitFor(m_mailbox_a, RTP_MESSAGE_RTCP_READY, &rtt_results));
    EXPECT_EQ(rtt_results, 0u);
    EXPECT_EQ(m_probe_a.rtt_valid, 0);
    detachRttObj(m_b, &m_probe_b);
}

TEST_F(RtcpManagerTest, SessionsWithoutProbeStillExchangeReports) {
    requestSendRTCP(m_a);
    ASSERT_TRUE(waitFor(m_mailbox_b, RTP_MESSAGE_RTCP_READY));
    requestRecvRTCP(m_b, m_mailbox_b);
    requestSendRTCP(m_b);
    ASSERT_TRUE(waitFor(m_mailbox_a, RTP_MESSAGE_RTCP_READY));
    RTP_RTCP_ITEM items[4] = {};
    uint32_t member_id = 0;
    EXPECT_EQ(rtp_RecvRTCP(m_b, items, 4, &member_id), RTP_ERR_NO_DATAGRAM) << "B took A's report";
    EXPECT_EQ(rtp_RecvRTCP(m_a, items, 4, &member_id), 1u) << "A gets B's report: SDES, no APP";
    EXPECT_EQ(member_id, 1u);
}

TEST_F(RtcpManagerTest, OneReceiveRequestDrainsFourWaitingCompounds) {
    attachRttObj(m_b, &m_probe_b);
    for (int i = 0; i < 4; ++i) {
        requestSendRTCP(m_a);
        ASSERT_TRUE(waitFor(m_mailbox_b, RTP_MESSAGE_RTCP_READY)) << i;
    }
    requestRecvRTCP(m_b, m_mailbox_b);
    requestSendRTCP(m_b);
    ASSERT_TRUE(waitFor(m_mailbox_a, RTP_MESSAGE_RTCP_READY));
    RTP_RTCP_ITEM items[4] = {};
    uint32_t member_id = 0;
    EXPECT_EQ(rtp_RecvRTCP(m_b, items, 4, &member_id), RTP_ERR_NO_DATAGRAM) << "all four were read";
    detachRttObj(m_b, &m_probe_b);
}

TEST_F(RtcpManagerTest, RestartDropsTheStore) {
    attachRttObj(m_a, &m_probe_a);
    ASSERT_EQ(initRtcpManager(45), 0u);  // stops the running manager first
    requestSendRTCP(m_a);
    ASSERT_TRUE(waitFor(m_mailbox_b, RTP_MESSAGE_RTCP_READY));
    EXPECT_EQ(m_probe_a.started, 0) << "the store was emptied: the report went without the probe";
}

}  // namespace
