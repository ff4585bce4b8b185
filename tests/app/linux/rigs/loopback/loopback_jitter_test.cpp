// The adaptive receive buffers under jitter: the members' media run through a relay on loopback that
// delays each datagram by a random share of a jitter span for a few seconds. A member's receive buffer
// grows while the jitter lasts and settles afterwards.

#include "program_run.h"
#include "wav_analysis.h"

#include <SineContinuity.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace veltrano_test {
namespace {

/** The values of the program's "<member> receive buffer every 0.5 s (ms): ..." line. */
std::vector<uint32_t> bufferSeries(const std::string& output, const std::string& member) {
    const std::string key = member + " receive buffer every 0.5 s (ms):";
    const size_t at = output.find(key);
    std::vector<uint32_t> values;
    if (at == std::string::npos) {
        return values;
    }
    std::istringstream line(output.substr(at + key.size(), output.find('\n', at) - at - key.size()));
    uint32_t value = 0;
    while (line >> value) {
        values.push_back(value);
    }
    return values;
}

uint32_t maxBetween(const std::vector<uint32_t>& series, double from_s, double to_s) {
    uint32_t maximum = 0;
    for (size_t i = 0; i < series.size(); ++i) {
        const double at_s = 0.5 * static_cast<double>(i);
        if (at_s >= from_s && at_s < to_s) {
            maximum = std::max(maximum, series[i]);
        }
    }
    return maximum;
}

// Automatic sizing grows a new member's buffer at once to what the arrivals' spread needs (here capped at
// the maximum) and gives it back only after 10 s without that spread, beyond this session's end, so
// "settled" means: no change once the jitter is over. The members start with the engine's own small
// sizing and the jitter is well beyond it.
TEST(LoopbackJitter, TheReceiveBufferGrowsUnderJitterAndSettlesAfter) {
    constexpr double kFrom = 0.5;
    constexpr double kTo = 6.0;
    TempFolder folder;
    const ProgramRun run =
        runLoopback({"--seconds", "11", "--recvbuf-ms", "0", "--jitter-ms", "200", "--impair-from", "0.5",
                     "--impair-to", "6", "--output", folder.file("member2.wav"), "--cert-key-bits", "2048",
                     "--log-folder", folder.path().string()});
    ASSERT_EQ(run.status, 0) << run.output;
    std::printf("%s", run.output.c_str());
    const std::vector<uint32_t> series = bufferSeries(run.output, "member 2");
    ASSERT_GE(series.size(), 20u) << run.output;
    const uint32_t before = series.front();
    const uint32_t under_jitter = maxBetween(series, kFrom, kTo + 1.0);
    const uint32_t after = maxBetween(series, kTo + 2.0, 8.5);
    std::printf(
        "[ measured ] member 2 receive buffer: %u ms at the start, %u ms under jitter, %u..%u ms after\n",
        before, under_jitter, after, series.back());
    EXPECT_GT(under_jitter, before);
    EXPECT_EQ(series.back(), after) << "still changing after the jitter ended";
}

/*
 * The table of impairments on every datagram, each row one session with the engine's own sizing: a
 * 1 kHz tone into member 1, member 2's output judged for continuity as a sine once the newcomer's
 * fade-in is over and the buffer had a few seconds to settle.
 */
struct ImpairmentCase {
    const char* name;
    uint32_t jitter_ms;     // each datagram waits a uniform 0..jitter_ms
    uint32_t drop_percent;  // and this share is lost
    bool expects_no_break;  // else breaks are bounded by the loss, or unbounded beyond the buffer's reach
    friend void PrintTo(const ImpairmentCase& c, std::ostream* os) { *os << c.name; }
};

constexpr double kSessionSeconds = 14.0;
constexpr double kJudgedFrom = 6.0;  // 4 s fade-in, then 2 s to settle
constexpr double kCycleMs = 128.0 / 48.0;
constexpr uint32_t kPacketsPerSecond = 48000 / 128;
constexpr uint32_t kMinimumMs = 2;  // the engine's smallest size at 128 frames
constexpr uint32_t kMaximumMs = 30;

// The buffer shrinks only after about 10 s of calm arrivals: a size it grew to later than this (a
// second more for the last samples) cannot have come down again by the end of the session.
constexpr double kUnsettledFromS = kSessionSeconds - 10.0 - 1.0;

/**
 * Whether the size jumped by more than one adaptive step from `from_s` on; from kUnsettledFromS that is
 * too late to settle again: once the row's constant impairment had been measured, such a jump means the
 * machine held a thread back and widened the spread itself. Growth for losses comes one millisecond at a
 * time, and stays judged.
 */
bool jumpedFrom(const std::vector<uint32_t>& series, double from_s) {
    for (size_t i = 1; i < series.size(); ++i) {
        if (0.5 * static_cast<double>(i) >= from_s && series[i] > series[i - 1] + 1) {
            return true;
        }
    }
    return false;
}

/** The delay the program measured at the end ("delay at the end X ms"), or -1. */
double endDelay(const std::string& output) {
    const size_t at = output.find("delay at the end ");
    double delay = -1;
    if (at == std::string::npos || std::sscanf(output.c_str() + at, "delay at the end %lf", &delay) != 1) {
        return -1;
    }
    return delay;
}

/** The relay's figures: "relay: N datagrams forwarded, D dropped, L more than 1 ms late (largest X us)". */
struct RelayReport {
    unsigned long long forwarded = 0;
    unsigned long long late = 0;
    unsigned long long largest_lateness_us = 0;
    /**
     * A relay that the machine did not run in time delayed datagrams beyond the row's impairment, and the
     * buffer then rightly grows for it. A few such holds are allowed for one by one below; a run with
     * more than one datagram in a hundred held measured the machine rather than the row, and is not
     * judged.
     */
    bool keptItsSchedule() const { return forwarded > 0 && late * 100 <= forwarded; }
};

RelayReport relayReport(const std::string& output) {
    RelayReport report;
    const size_t at = output.find("relay: ");
    unsigned long long dropped = 0;
    if (at == std::string::npos ||
        std::sscanf(output.c_str() + at,
                    "relay: %llu datagrams forwarded, %llu dropped, %llu more than 1 ms late "
                    "(largest %llu us)",
                    &report.forwarded, &dropped, &report.late, &report.largest_lateness_us) != 4) {
        return {};
    }
    std::printf("[ measured ] relay: %llu forwarded, %llu more than 1 ms late (largest %llu us)\n",
                report.forwarded, report.late, report.largest_lateness_us);
    return report;
}

class LoopbackImpairment : public ::testing::TestWithParam<ImpairmentCase> {};

TEST_P(LoopbackImpairment, MemberTwoHearsTheToneThroughTheRelay) {
    const ImpairmentCase& c = GetParam();
    TempFolder folder;
    const std::string output = folder.file("member2.wav");
    const ProgramRun run =
        runLoopback({"--seconds", std::to_string(kSessionSeconds), "--recvbuf-ms", "0", "--jitter-ms",
                     std::to_string(c.jitter_ms), "--drop-percent", std::to_string(c.drop_percent),
                     "--output", output, "--cert-key-bits", "2048", "--log-folder", folder.path().string()});
    ASSERT_EQ(run.status, 0) << run.output;
    std::printf("%s", run.output.c_str());
    WavData wav;
    std::string error;
    ASSERT_TRUE(readWav(output, &wav, &error)) << error;
    ASSERT_EQ(wav.frames, static_cast<int64_t>(kSessionSeconds * 48000));
    const std::vector<uint32_t> series = bufferSeries(run.output, "member 2");
    ASSERT_FALSE(series.empty()) << run.output;
    const double delay_ms = endDelay(run.output);
    EXPECT_NE(run.output.find("member 2 tone check from"), std::string::npos) << run.output;

    VELTRANO::AudioAnalysis::SineContinuity analysis(wav.rate, 1000.0, 0.5,
                                                     static_cast<uint32_t>(wav.channels),
                                                     static_cast<uint64_t>(kJudgedFrom * wav.rate));
    analysis.push(wav.samples.data(), static_cast<uint64_t>(wav.frames));
    const VELTRANO::AudioAnalysis::SineContinuityCounts& counts = analysis.counts();
    const uint32_t end_ms = series.back();
    const uint32_t largest_ms = *std::max_element(series.begin(), series.end());
    std::printf(
        "[ measured ] %s: %llu breaks (%.1f per minute), %llu silent of %llu windows (at most %llu in a "
        "row), receive buffer %u ms at the end (largest %u ms), delay at the end %.1f ms\n",
        c.name, static_cast<unsigned long long>(counts.breaks), counts.breaksPerMinute(),
        static_cast<unsigned long long>(counts.silent), static_cast<unsigned long long>(counts.windows),
        static_cast<unsigned long long>(counts.longest_silent_run), end_ms, largest_ms, delay_ms);
    ::testing::Test::RecordProperty("breaks", std::to_string(counts.breaks));
    ::testing::Test::RecordProperty("silent_windows", std::to_string(counts.silent));
    ::testing::Test::RecordProperty("recvbuf_end_ms", std::to_string(end_ms));
    ::testing::Test::RecordProperty("delay_end_ms", std::to_string(delay_ms));
    if (!ranInRealTime(run.output)) {
        GTEST_SKIP() << kNotRealTime;
    }
    const RelayReport relay = relayReport(run.output);
    if (!relay.keptItsSchedule()) {
        GTEST_SKIP() << "the relay was not run in time on this machine: sound not judged";
    }
    ASSERT_EQ(counts.windows, static_cast<uint64_t>((kSessionSeconds - kJudgedFrom) * 100));
    // The machine held something back when an audio cycle came late (a sender that cycles late sends
    // nothing meanwhile) or the relay forwarded a datagram late, counted from its kernel arrival (beyond
    // the row's own delay). Each such hold may leave one gap, as long as the hold.
    const DriverReport driver = driverReport(run.output);
    const double stall_ms = static_cast<double>(driver.largest_lateness_us) / 1000.0;
    const double relay_hold_ms = static_cast<double>(relay.largest_lateness_us) / 1000.0;
    const double holds = static_cast<double>(driver.late + relay.late);
    const double longest_hold_ms = std::max(stall_ms, relay_hold_ms);
    // Datagrams keep arriving: the output is never silent for longer than the buffer's own time, plus
    // the longest hold.
    EXPECT_LE(static_cast<double>(counts.longest_silent_run) * 10.0, largest_ms + 10.0 + longest_hold_ms);
    if (c.drop_percent == 0 && c.jitter_ms <= largest_ms) {
        // Nothing is lost on the way and the buffer outgrows the jitter, so only a hold can leave silence:
        // at most the hold (and the window it ends in) each time. Jitter beyond the largest buffer makes
        // the latest datagrams come after their turn, which by chance can leave a window silent.
        EXPECT_LE(static_cast<double>(counts.silent) * 10.0, holds * (longest_hold_ms + 10.0));
    }
    if (c.expects_no_break) {
        EXPECT_LE(static_cast<double>(counts.breaks), holds);
    } else if (c.drop_percent > 0) {
        // No more breaks than lost datagrams (twice the expected share allows for chance).
        const double lost = (kSessionSeconds - kJudgedFrom) * kPacketsPerSecond * c.drop_percent / 100.0;
        EXPECT_LE(static_cast<double>(counts.breaks), 2.0 * lost);
    }
    if (c.jitter_ms == 20 && c.drop_percent == 0) {
        // A datagram held longer than the room the largest buffer leaves over the row's jitter arrives
        // too late for any buffer: such breaks are the machine's.
        const double headroom_ms = static_cast<double>(kMaximumMs) - c.jitter_ms;
        if (longest_hold_ms > headroom_ms) {
            std::printf(
                "[ not judged ] breaks per minute: the machine held a datagram %.1f ms, beyond the %.0f ms "
                "the largest buffer leaves over the jitter\n",
                longest_hold_ms, headroom_ms);
        } else {
            EXPECT_LE(counts.breaksPerMinute(), 6.0) << "at most a few breaks per minute";
        }
    }
    EXPECT_GT(delay_ms, 0.0) << "the switched-off tone was not seen to end";
    // The size settles as low as the spread allows. A resynchronised audio cycle moves the sender's
    // clock against the arrivals, which the buffer rightly takes as spread, and so does a cycle the
    // machine held back: its datagrams leave late, as do those the relay held. The receive thread's
    // wake-up adds up to 1 ms. The size keeps that and a cycle at the lower edge of its fill band, three
    // quarters of it.
    // A jump with cycles held back is the machine's too, and the buffer gives such room back slowly.
    if (driver.resyncs == 0 &&
        (jumpedFrom(series, kUnsettledFromS) || (driver.late > 0 && jumpedFrom(series, 0.0)))) {
        std::printf("[ not judged ] the final size: the machine widened the spread in the run\n");
    } else if (driver.resyncs == 0) {
        constexpr double kReceiveWakeMs = 1.0;
        const double margin_ms = c.jitter_ms + 2 * kCycleMs + kReceiveWakeMs + longest_hold_ms;
        const double bound = std::min<double>(margin_ms * 4.0 / 3.0 + kMinimumMs, kMaximumMs);
        EXPECT_LE(end_ms, bound);
    }
}

const ImpairmentCase kImpairments[] = {
    {"none", 0, 0, true},          {"jitter2ms", 2, 0, true},
    {"jitter5ms", 5, 0, true},     {"jitter20ms", 20, 0, false},
    {"jitter50ms", 50, 0, false},  {"loss1percent", 0, 1, false},
    {"loss5percent", 0, 5, false}, {"jitter20msLoss5percent", 20, 5, false},
};

INSTANTIATE_TEST_SUITE_P(Rows, LoopbackImpairment, ::testing::ValuesIn(kImpairments),
                         [](const ::testing::TestParamInfo<ImpairmentCase>& test) {
                             return test.param.name;
                         });

}  // namespace
}  // namespace veltrano_test
