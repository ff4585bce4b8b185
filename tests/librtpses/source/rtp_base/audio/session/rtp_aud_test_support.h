#pragma once

// Shared pieces of the audio RTP session tests: the module fixture, loopback peers and waits.

#include "rtp_loopback_support.h"

#include <PeerSocket.h>
#include <WaitUntil.h>

#include <rtp_aud.h>
#include <rtp_aud_dev.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

namespace rtp_aud_test {

using Clock = std::chrono::steady_clock;
inline constexpr auto kDeadline = std::chrono::seconds(5);

using rtp_loopback::freePort;
using rtp_loopback::load32;
using rtp_loopback::store32;

// The loopback peer and the deadline wait come from the shared test support.
using VELTRANO::TestLoopback::PeerSocket;
using VELTRANO::TestLoopback::waitUntil;

/** Events seen per code, filled by recordEvent. */
extern std::atomic<int> g_events[9];
void recordEvent(rtp_aud_obj* obj, RTP_AUD_CB_EVT_CODE code);

/** The manual clock that the schedule tests inject, in ms. */
extern std::atomic<uint32_t> g_manual_ms;
uint32_t manualTick();

/** The module running with both device instances bound (render interval 5 ms). */
class AudioModuleTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /** A creation record for a session on 127.0.0.<last> in device slot `device`, 48 kHz stereo L16. */
    static RTP_AUD_SES_PRM sessionPrm(uint8_t last, uint32_t device);
    static RTP_MEMBER_PRM memberPrm(uint8_t last, uint16_t rtp_port, uint16_t rtcp_port);
    /** Creates the session and binds its device slot to it. */
    void create(rtp_aud_obj& obj, RTP_AUD_SES_PRM& prm);
    /** Makes two created sessions on 127.0.0.2 (a) and 127.0.0.3 (b) each other's member and starts
     *  both ways, with receive buffers of 400 ms that start at `delay_ms`. */
    static void connectAndStart(rtp_aud_obj& a, const RTP_AUD_SES_PRM& prm_a, rtp_aud_obj& b,
                                const RTP_AUD_SES_PRM& prm_b, uint32_t delay_ms);
};

}  // namespace rtp_aud_test
