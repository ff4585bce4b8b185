/*
 * Starts and ends the modules around each audio test and builds the parameter records, sessions
 * and connections that the tests share. SetUp brings up the network, RTP and audio modules in that
 * order and binds both device slots, and TearDown ends them in reverse. Event counters and the
 * manual clock are atomic globals, because session threads may touch them while the test thread
 * reads or sets them.
 */
#include "rtp_aud_test_support.h"

#include <netc.h>
#include <rtp.h>
#include <rtp_rtt.h>

namespace rtp_aud_test {

std::atomic<int> g_events[9];
std::atomic<uint32_t> g_manual_ms{0};

uint32_t manualTick() {
    return g_manual_ms.load();
}

void recordEvent(rtp_aud_obj* /*obj*/, RTP_AUD_CB_EVT_CODE code) {
    // The bound matches the size of g_events, so a code of 9 or more is ignored and not written
    // past the array.
    if (code < 9) {
        g_events[code].fetch_add(1);
    }
}

namespace {

uint32_t interval5ms() {
    return 5;
}

}  // namespace

void AudioModuleTest::SetUp() {
    // The counters are global and outlive a test, so they are cleared before any session can
    // report.
    for (auto& count : g_events) {
        count.store(0);
    }
    ASSERT_EQ(netc_initModule(), 0u);
    ASSERT_EQ(rtp_InitModule(), 0u);
    ASSERT_EQ(rtp_aud_InitModule(), 0u);
    ASSERT_EQ(rtp_aud_InitModule(), RTP_AUD_ERR_GENERAL) << "already running";
    ASSERT_EQ(rtp_aud_dev_BindInstance(0, 1, interval5ms), 0u);
    ASSERT_EQ(rtp_aud_dev_BindInstance(1, 1, interval5ms), 0u);
}

void AudioModuleTest::TearDown() {
    EXPECT_EQ(rtp_aud_EndModule(), 0u);
    EXPECT_EQ(rtp_aud_EndModule(), RTP_AUD_ERR_GENERAL);
    EXPECT_EQ(rtp_EndModule(), 0u);
    netc_endModule();
    // Clocks injected by a test are removed only after the modules have ended, so the next test
    // starts without them.
    rtp_aud_SetTickFunc(nullptr);
    rtp_rtt_SetTickFunc(nullptr);
}

RTP_AUD_SES_PRM AudioModuleTest::sessionPrm(uint8_t last, uint32_t device) {
    RTP_AUD_SES_PRM prm{};
    prm.device = device;
    prm.send_fmt = RTP_AUD_FMT{48000, 2, 16};
    prm.recv_fmt = RTP_AUD_FMT{48000, 2, 16};
    prm.local_addr = rtp_loopback::loopbackAddr(last);
    prm.rtp_port = freePort(last);
    prm.rtcp_port = freePort(last);
    prm.payload_type = 96;
    prm.dscp = 46;
    prm.event_cb = recordEvent;
    return prm;
}

RTP_MEMBER_PRM AudioModuleTest::memberPrm(uint8_t last, uint16_t rtp_port, uint16_t rtcp_port) {
    return rtp_loopback::loopbackMember(last, rtp_port, rtcp_port);
}

void AudioModuleTest::create(rtp_aud_obj& obj, RTP_AUD_SES_PRM& prm) {
    ASSERT_EQ(rtp_aud_CreateSession(&obj, &prm), 0u);
    // The slot hands this object to its device callbacks, so it is bound only once creation has
    // succeeded.
    ASSERT_EQ(rtp_aud_dev_SetCallbackArg(prm.device, &obj), 0u);
}

void AudioModuleTest::connectAndStart(rtp_aud_obj& a, const RTP_AUD_SES_PRM& prm_a, rtp_aud_obj& b,
                                      const RTP_AUD_SES_PRM& prm_b, uint32_t delay_ms) {
    const RTP_MEMBER_PRM to_b = memberPrm(3, prm_b.rtp_port, prm_b.rtcp_port);
    const RTP_MEMBER_PRM to_a = memberPrm(2, prm_a.rtp_port, prm_a.rtcp_port);
    ASSERT_EQ(rtp_aud_SetRemote(&a, &to_b, 0), 0u);
    ASSERT_EQ(rtp_aud_SetRemote(&b, &to_a, 0), 0u);
    for (rtp_aud_obj* obj : {&a, &b}) {
        ASSERT_EQ(rtp_aud_RecvStart(obj, 400, delay_ms, 0), 0u);
        ASSERT_EQ(rtp_aud_SendStart(obj, 0, 0, 0), 0u);
    }
}

}  // namespace rtp_aud_test
