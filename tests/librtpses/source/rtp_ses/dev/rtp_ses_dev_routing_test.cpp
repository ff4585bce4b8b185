// Which source reaches which output of the session graph, one source at a time, through real cycles
// driven from an I/O thread.

#include "rtp_ses_dev_test_driver.h"

#include <gtest/gtest.h>

#include <bitset>
#include <string>

using namespace rtp_ses_dev_test;

namespace {

constexpr uint32_t kFrames = 128;
constexpr size_t kCycles = 12;
constexpr double kHeard = 1e-3;
constexpr double kLevel = 0.25;

using PeerSet = std::bitset<RTP_SES_DEV_PEER_NUM>;

enum class Source { kOwn, kMember, kAlarm };

struct RouteCase {
    const char* name;
    Source source;
    size_t member;  // for kMember
    uint8_t input_monitor;
    bool main;
    bool record;
    bool monitor;
    PeerSet through;  // separate per-peer outputs carrying it
    PeerSet sent;     // peers that are sent it
};

const PeerSet kAll = PeerSet().set();
const PeerSet kMembers = PeerSet(0x3FF);
const PeerSet kNone;
PeerSet only(size_t k) {
    return PeerSet().set(k);
}

const RouteCase kRouteCases[] = {
    {"OwnInputWithoutMonitor", Source::kOwn, 0, 0, false, true, true, kNone, kAll},
    {"OwnInputWithMonitor", Source::kOwn, 0, 1, true, true, true, kNone, kAll},
    {"FirstMember", Source::kMember, 0, 0, true, true, false, only(0), only(10)},
    {"Member3", Source::kMember, 3, 0, true, true, false, only(3), only(10)},
    {"LastMember", Source::kMember, 9, 0, true, true, false, only(9), only(10)},
    {"LinkedRoomPeer", Source::kMember, 10, 0, true, true, false, only(10), kMembers},
    {"Alarm", Source::kAlarm, 0, 0, true, false, true, kNone, kNone},
};

class RtpSesDevRoutingTest : public ::testing::TestWithParam<RouteCase> {};

TEST_P(RtpSesDevRoutingTest, SourceReachesExactlyItsOutputs) {
    const RouteCase& c = GetParam();
    TestDriver d;
    ASSERT_TRUE(d.ok);
    d.dev.input_monitor = c.input_monitor;
    // Every peer takes what it is sent; only the member under test delivers audio.
    for (size_t k = 0; k < RTP_SES_DEV_PEER_NUM; ++k) {
        d.open_peer(k, c.source == Source::kMember && k == c.member, true);
    }
    std::vector<int16_t> alarm_pcm;
    if (c.source == Source::kOwn) {
        d.own_level = kLevel;
    } else if (c.source == Source::kMember) {
        d.peers[c.member].recv_level = kLevel;
    } else {
        alarm_pcm.assign(2 * kFrames * (kCycles + 2), static_cast<int16_t>(kLevel * 32767));
        auto* bytes = reinterpret_cast<unsigned char*>(alarm_pcm.data());
        d.dev.alarm[2].data = bytes;
        d.dev.alarm[2].pos = bytes;
        d.dev.alarm[2].end = bytes + alarm_pcm.size() * 2;
    }
    // The prepared slots start silent and ramp up; the route checks look at settled cycles.
    d.run(kCycles, kFrames);
    ASSERT_EQ(d.capture_result, 0);
    ASSERT_EQ(d.render_result, 0);

    EXPECT_EQ(peak_of(d.main, 1.0) > kHeard, c.main) << "main";
    EXPECT_EQ(peak_of(d.record, 32767.0) > kHeard, c.record) << "record";
    EXPECT_EQ(peak_of(d.monitor, 1.0) > kHeard, c.monitor) << "monitor";
    for (size_t k = 0; k < RTP_SES_DEV_PEER_NUM; ++k) {
        EXPECT_EQ(peak_of(d.through[k], 1.0) > kHeard, c.through.test(k)) << "through " << k;
        ASSERT_GT(d.peers[k].send_calls, 0u) << "peer " << k;
        EXPECT_EQ(peak_of(d.peers[k].last_send, 32767.0) > kHeard, c.sent.test(k)) << "sent to " << k;
        EXPECT_EQ(d.peers[k].last_capture_device, static_cast<int>(k));
    }
}

INSTANTIATE_TEST_SUITE_P(Graph, RtpSesDevRoutingTest, ::testing::ValuesIn(kRouteCases),
                         [](const ::testing::TestParamInfo<RouteCase>& route) {
                             return std::string(route.param.name);
                         });

// The own input keeps unity gain towards record and monitor while it is kept off the main output.
TEST(RtpSesDevRoutingLevels, OwnInputWithoutMonitorIsUnityInRecordAndMonitor) {
    TestDriver d;
    ASSERT_TRUE(d.ok);
    d.own_level = kLevel;
    d.run(kCycles, kFrames);
    EXPECT_NEAR(d.monitor.back(), kLevel, 1e-6);
    EXPECT_NEAR(d.record.back() / 32767.0, kLevel, 1e-3);
    EXPECT_EQ(peak_of(d.main, 1.0), 0.0);
}

// While the time-limited-join byte is 1, every peer gets silence of the full block length and the
// local outputs are unchanged.
TEST(RtpSesDevRoutingLevels, SendMuteSendsFullLengthSilence) {
    TestDriver d;
    ASSERT_TRUE(d.ok);
    d.own_level = kLevel;
    d.dev.input_monitor = 1;
    for (size_t k = 0; k < RTP_SES_DEV_PEER_NUM; ++k) {
        d.open_peer(k, false, true);
    }
    d.run(2, kFrames);
    const double audible = d.peers[4].last_send.empty() ? 0.0 : peak_of(d.peers[4].last_send, 32767.0);
    EXPECT_GT(audible, kHeard);

    d.send_mute = 1;
    std::vector<size_t> calls_before;
    for (const TestPeer& p : d.peers) {
        calls_before.push_back(p.send_calls);
    }
    d.run(3, kFrames);
    for (size_t k = 0; k < RTP_SES_DEV_PEER_NUM; ++k) {
        const TestPeer& p = d.peers[k];
        EXPECT_EQ(p.send_calls, calls_before[k] + 3) << k;
        EXPECT_EQ(p.last_send.size(), 2 * kFrames) << k;
        EXPECT_EQ(peak_of(p.last_send, 32767.0), 0.0) << k;
    }
    EXPECT_NEAR(d.main.back(), kLevel, 1e-3);
    EXPECT_NEAR(d.monitor.back(), kLevel, 1e-6);
    EXPECT_NEAR(d.record.back() / 32767.0, kLevel, 1e-3);

    d.send_mute = 0;
    d.run(2, kFrames);
    EXPECT_GT(peak_of(d.peers[4].last_send, 32767.0), kHeard);
}

// A null send-mute pointer never mutes.
TEST(RtpSesDevRoutingLevels, NullSendMuteNeverMutes) {
    TestDriver d;
    ASSERT_TRUE(d.ok);
    d.dev.send_mute = nullptr;
    d.own_level = kLevel;
    d.open_peer(0, false, true);
    d.run(3, kFrames);
    EXPECT_GT(peak_of(d.peers[0].last_send, 32767.0), kHeard);
}

// An alarm plays from its start to its end once, then stops on its own.
TEST(RtpSesDevRoutingLevels, AlarmStopsAtItsEnd) {
    TestDriver d;
    ASSERT_TRUE(d.ok);
    std::vector<int16_t> pcm(2 * 200, 8192);
    auto* bytes = reinterpret_cast<unsigned char*>(pcm.data());
    d.dev.alarm[0] = RTP_SES_DEV_ALARM{bytes, bytes, bytes + pcm.size() * 2, 127};
    d.run(1, kFrames);
    EXPECT_NE(d.dev.alarm[0].pos, nullptr);
    d.run(1, kFrames);
    EXPECT_EQ(d.dev.alarm[0].pos, nullptr);
    d.run(4, kFrames);
    EXPECT_LT(peak_of(d.main, 1.0), kHeard);
}

}  // namespace
