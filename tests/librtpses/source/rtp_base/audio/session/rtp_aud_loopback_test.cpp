// Two audio sessions on loopback (127.0.0.2 and 127.0.0.3) with SRTP, driven by a simulated device
// cycle of 5 ms: A sends a 997 Hz tone with the linear codec, B sends a 750 Hz tone in mu-law. Each
// runs with RTP and RTCP on two sockets (the receive thread blocks in the RTP read), on one shared
// socket (the thread sleeps on its mailbox, woken by each arrival, a message or its next report), and on
// one shared socket that the device cycle reads before it renders.

#include "rtp_aud_test_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <thread>

namespace rtp_aud_test {
namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kFramesPerCycle = 240;  // 5 ms
constexpr uint32_t kCycles = 360;          // 1.8 s
constexpr double kPi = 3.14159265358979323846;

/** Stereo tone: left the sine, right its negation. */
int16_t toneSample(double hz, uint64_t frame, uint32_t channel) {
    const auto value = static_cast<int16_t>(
        std::lround(12000.0 * std::sin(2.0 * kPi * hz * static_cast<double>(frame) / kRate)));
    return channel == 0 ? value : static_cast<int16_t>(-value);
}

std::atomic<int> g_rtt_results{0};
void countRtt(rtp_aud_obj* /*obj*/, void* /*user*/, uint32_t rtt_ms, const RTP_RTT_DELAYS* /*peer*/) {
    EXPECT_GE(rtt_ms, 1u);
    g_rtt_results.fetch_add(1);
}

/** Positive-going zero crossings per second of the left channel. */
double frequencyOf(const std::vector<int16_t>& stereo, size_t from_frame, size_t frames) {
    int crossings = 0;
    for (size_t i = from_frame + 1; i < from_frame + frames; ++i) {
        if (stereo[2 * (i - 1)] < 0 && stereo[2 * i] >= 0) {
            ++crossings;
        }
    }
    return crossings * static_cast<double>(kRate) / static_cast<double>(frames);
}

struct PortCase {
    const char* name;
    bool is_shared;      // RTP and RTCP on one port
    bool reads_doubles;  // B's stream read as the mixer reads it, in doubles
    bool cycle_reads;    // the cycle reads the datagrams before it renders
};

void PrintTo(const PortCase& c, std::ostream* os) {
    *os << c.name;
}

class LoopbackTest : public AudioModuleTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(LoopbackTest, ToneTravelsBothWaysThroughTheCodecs) {
    g_rtt_results.store(0);
    RTP_SRTP_INFO keys_a{1, 0, 4, {}, {}, {}, {}};
    for (uint8_t i = 0; i < 16; ++i) {
        keys_a.send_master_key[i] = static_cast<uint8_t>(0xA0 + i);
        keys_a.recv_master_key[i] = static_cast<uint8_t>(0x50 + i);
    }
    for (uint8_t i = 0; i < 14; ++i) {
        keys_a.send_master_salt[i] = static_cast<uint8_t>(0x30 + i);
        keys_a.recv_master_salt[i] = static_cast<uint8_t>(0x90 + i);
    }
    RTP_SRTP_INFO keys_b = keys_a;
    std::memcpy(keys_b.send_master_key, keys_a.recv_master_key, 16);
    std::memcpy(keys_b.recv_master_key, keys_a.send_master_key, 16);
    std::memcpy(keys_b.send_master_salt, keys_a.recv_master_salt, 14);
    std::memcpy(keys_b.recv_master_salt, keys_a.send_master_salt, 14);

    auto a = std::make_unique<rtp_aud_obj>();
    auto b = std::make_unique<rtp_aud_obj>();
    RTP_AUD_SES_PRM prm_a = sessionPrm(2, 1);
    RTP_AUD_SES_PRM prm_b = sessionPrm(3, 2);
    if (GetParam().is_shared) {
        prm_a.rtcp_port = prm_a.rtp_port;
        prm_b.rtcp_port = prm_b.rtp_port;
    }
    prm_a.srtp = &keys_a;
    prm_b.srtp = &keys_b;
    // A encodes linear and decodes mu-law; B the other way round.
    prm_a.codec = RTP_AUD_CODEC_FUNCS{rtp_aud_g711_ulaw_decode, rtp_aud_linear_change_byteorder_e};
    prm_a.codec_ctx = a.get();
    prm_b.codec = RTP_AUD_CODEC_FUNCS{rtp_aud_linear_change_byteorder_d, rtp_aud_g711_ulaw_encode};
    prm_b.codec_ctx = b.get();
    prm_a.rtt_cb = countRtt;
    ASSERT_EQ(rtp_aud_g711_init(), 0u);
    create(*a, prm_a);
    create(*b, prm_b);
    ASSERT_NO_FATAL_FAILURE(connectAndStart(*a, prm_a, *b, prm_b, 100));

    // The simulated device cycle: capture both, then render both.
    std::vector<int16_t> received_a;
    std::vector<int16_t> received_b;
    std::vector<int16_t> block(kFramesPerCycle * 2);
    std::vector<int16_t> out(kFramesPerCycle * 2);
    std::vector<double> doubles(kFramesPerCycle * 2);
    size_t inexact = 0;  // doubles read that are no 16-bit sample over 32767 (fades and corrections)
    auto cycle_start = Clock::now();
    for (uint32_t cycle = 0; cycle < kCycles; ++cycle) {
        for (const auto& [device, hz] : {std::pair<uint32_t, double>{1, 997.0}, {2, 750.0}}) {
            for (uint32_t f = 0; f < kFramesPerCycle; ++f) {
                for (uint32_t c = 0; c < 2; ++c) {
                    block[2 * f + c] = toneSample(hz, uint64_t{cycle} * kFramesPerCycle + f, c);
                }
            }
            rtp_aud_dev_Capture(device, reinterpret_cast<unsigned char*>(block.data()),
                                static_cast<unsigned int>(block.size() * 2));
        }
        if (GetParam().cycle_reads) {
            rtp_aud_dev_Receive(1);
            rtp_aud_dev_Receive(2);
        }
        for (const auto& [device, sink] :
             {std::pair<uint32_t, std::vector<int16_t>*>{1, &received_a}, {2, &received_b}}) {
            std::fill(out.begin(), out.end(), int16_t{0});
            if (device == 2 && GetParam().reads_doubles) {
                // The linear stream arrives as it was sent: every value a 16-bit sample over 32767 exactly.
                // No reader until the session renders: silence, as the PCM placeholder gives.
                std::fill(doubles.begin(), doubles.end(), 0.0);
                (void)rtp_aud_dev_RenderDoubles(device, doubles.data(), 2, kFramesPerCycle);
                for (size_t i = 0; i < doubles.size(); ++i) {
                    const double scaled = doubles[i] * 32767.0;
                    out[i] = static_cast<int16_t>(std::lround(scaled));
                    inexact += std::fabs(scaled - std::round(scaled)) > 1e-9 ? 1 : 0;
                }
            } else {
                rtp_aud_dev_Render(device, reinterpret_cast<unsigned char*>(out.data()),
                                   static_cast<unsigned int>(out.size() * 2));
            }
            sink->insert(sink->end(), out.begin(), out.end());
        }
        cycle_start += std::chrono::milliseconds(5);
        std::this_thread::sleep_until(cycle_start);  // the device clock, not a synchronisation
    }

    // B got A's linear stream: after the start-up fade, a long stretch equals the sent samples exactly.
    const size_t frames_b = received_b.size() / 2;
    size_t first = 0;
    while (first < frames_b && received_b[2 * first] == 0 && received_b[2 * first + 1] == 0) {
        ++first;
    }
    ASSERT_LT(first + kRate / 2, frames_b) << "B received too little";
    const size_t from = first + kRate / 100;  // past the 5 ms fade-in
    size_t match = SIZE_MAX;
    for (size_t sent = 0; sent < uint64_t{kCycles} * kFramesPerCycle && match == SIZE_MAX; ++sent) {
        bool same = true;
        for (size_t i = 0; i < 64 && same; ++i) {
            same = received_b[2 * (from + i)] == toneSample(997.0, sent + i, 0);
        }
        if (same) {
            match = sent;
        }
    }
    ASSERT_NE(match, SIZE_MAX) << "the received samples are not the sent ones";
    // A device cycle the machine held back makes the receive buffer correct its fill: one sample dropped
    // or inserted within a resampled stretch of at most 48. Between such steps the stream stays bit-exact
    // at an alignment one sample over, so the check follows the alignment and counts the frames outside
    // the steps; a conversion or byte-order fault leaves nothing exact at any alignment.
    const size_t checked = std::min<size_t>(frames_b - from, kRate / 2);
    const auto exact_at = [&](size_t i, size_t sent) {
        return received_b[2 * (from + i)] == toneSample(997.0, sent, 0) &&
               received_b[2 * (from + i) + 1] == toneSample(997.0, sent, 1);
    };
    size_t exact = 0;
    size_t corrections = 0;
    size_t aligned = match;  // the sent frame that received frame `from` stands for
    for (size_t i = 0; i < checked; ++i) {
        if (exact_at(i, aligned + i)) {
            ++exact;
            continue;
        }
        // Realign where the next 64 frames match again, a few samples either way.
        for (const int shift : {1, -1, 2, -2, 3, -3}) {
            const size_t moved = static_cast<size_t>(static_cast<int64_t>(aligned) + shift);
            bool again = i + 64 <= checked;
            for (size_t k = 0; k < 64 && again; ++k) {
                again = exact_at(i + k, moved + i + k);
            }
            if (again) {
                aligned = moved;
                ++corrections;
                break;
            }
        }
    }
    std::printf("[ measured ] %zu of %zu frames bit-exact, %zu fill corrections\n", exact, checked,
                corrections);
    EXPECT_GE(exact * 100, checked * 95) << "bit-exact frames after the start-up";
    // What is not a sample on the 16-bit grid is the start-up fade and the fill corrections' interpolation.
    EXPECT_LE(inexact, 2 * (kRate / 100 + 48 * corrections + 48)) << "doubles off the 16-bit grid";
    EXPECT_LE(corrections * 1000, checked) << "more than one fill correction per 1000 frames";
    EXPECT_NEAR(frequencyOf(received_b, from, checked), 997.0, 997.0 * 0.02);

    // A got B's mu-law stream: the same frequency.
    const size_t frames_a = received_a.size() / 2;
    size_t first_a = 0;
    while (first_a < frames_a && received_a[2 * first_a] == 0) {
        ++first_a;
    }
    ASSERT_LT(first_a + kRate / 2, frames_a) << "A received too little";
    EXPECT_NEAR(frequencyOf(received_a, first_a + kRate / 100, kRate / 2), 750.0, 750.0 * 0.02);

    EXPECT_TRUE(waitUntil([] { return g_rtt_results.load() > 0; })) << "the probe measured a round trip";
    EXPECT_EQ(g_events[RTP_AUD_EVT_RTCP_LOST].load(), 0);
    // Deleted while reports and probes are in flight: the manager must not touch the probes after this.
    EXPECT_EQ(rtp_aud_DeleteSession(a.get()), 0u);
    EXPECT_EQ(rtp_aud_DeleteSession(b.get()), 0u);
}

INSTANTIATE_TEST_SUITE_P(Ports, LoopbackTest,
                         ::testing::Values(PortCase{"twoSockets", false, false, false},
                                           PortCase{"oneSharedSocket", true, false, false},
                                           PortCase{"readInDoubles", true, true, false},
                                           PortCase{"readOnTheCycle", true, false, true}),
                         [](const ::testing::TestParamInfo<PortCase>& test) { return test.param.name; });

}  // namespace
}  // namespace rtp_aud_test
