// The adaptive receive buffers under jitter: the members' media run through a relay on loopback that
// delays each datagram by a random share of a jitter span for a few seconds. A member's receive buffer
// grows while the jitter lasts and settles afterwards.

#include "program_run.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// The adaptive mode of a new member's receive buffer runs for its first 7 s and only grows the buffer, so
// the jitter comes inside that time and "settled" means: no change once the jitter is over.
// The mode grows the buffer on read-side concealment and on full or empty buffers, so the members start
// with the engine's own small sizing and the jitter is well beyond it.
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

}  // namespace
}  // namespace veltrano_test
