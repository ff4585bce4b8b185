// The click-train latency analysis on synthetic streams: a train delayed by a known number of frames,
// fed in blocks of odd sizes, must give that delay back for every click.

#include <ClickLatency.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <ostream>
#include <vector>

namespace {

using VELTRANO::AudioAnalysis::ClickFinder;
using VELTRANO::AudioAnalysis::clickLatencyFigures;
using VELTRANO::AudioAnalysis::ClickTrain;

constexpr uint32_t kRate = 48000;
constexpr uint32_t kInterval = 12000;  // 250 ms
constexpr uint32_t kChannels = 2;

struct DelayCase {
    const char* name;
    uint32_t delay_frames;
    uint32_t block_frames;
    friend void PrintTo(const DelayCase& c, std::ostream* os) { *os << c.name; }
};

class ClickDelay : public ::testing::TestWithParam<DelayCase> {};

// Samples run from the train through a delay line into the finder. Both count frames from zero
// with the same interval, so the line's length is the latency that must come back.
TEST_P(ClickDelay, EveryClickGivesTheDelayBack) {
    const DelayCase c = GetParam();
    ClickTrain train(kInterval, 0.5, kChannels);
    ClickFinder finder(kInterval, 0.125, kChannels, 0);
    // Starts with delay_frames of interleaved silence; each push below is matched by a pop, so the
    // length never changes between samples.
    std::deque<double> line(size_t{c.delay_frames} * kChannels, 0.0);
    std::vector<double> in(size_t{c.block_frames} * kChannels);
    std::vector<double> out(in.size());
    for (uint64_t done = 0; done < 10ull * kInterval; done += c.block_frames) {
        train.fill(in.data(), c.block_frames);
        for (size_t i = 0; i < in.size(); ++i) {
            // The push must come before the read: with zero delay the line is empty, and the
            // sample just pushed is the one read. A 0.5 click arrives as 0.8 * 0.5 + 0.01 = 0.41.
            line.push_back(0.8 * in[i] + 0.01);  // attenuated, with an offset below the threshold
            out[i] = line.front();
            line.pop_front();
        }
        finder.push(out.data(), c.block_frames);
    }
    // The tenth click leaves at frame 108000 and even a delay of 5992 brings it out before 120000.
    // This also keeps the loop below from passing on an empty list.
    ASSERT_GE(finder.latencies().size(), 9u);
    for (int64_t latency : finder.latencies()) {
        EXPECT_EQ(latency, c.delay_frames);
    }
    const auto figures = clickLatencyFigures(finder.latencies(), kRate);
    EXPECT_DOUBLE_EQ(figures.median_ms, c.delay_frames * 1000.0 / kRate);
    EXPECT_DOUBLE_EQ(figures.largest_ms, figures.median_ms);
}

// Blocks of 97 frames do not divide the interval, so clicks fall at changing places within a
// block.
INSTANTIATE_TEST_SUITE_P(Cases, ClickDelay,
                         ::testing::Values(DelayCase{"none", 0, 128}, DelayCase{"oneFrame", 1, 128},
                                           DelayCase{"acrossBlocks", 1000, 97},
                                           DelayCase{"twentyMs", 960, 64},
                                           DelayCase{"justUnderHalfInterval", kInterval / 2 - 8, 256}),
                         [](const ::testing::TestParamInfo<DelayCase>& test) { return test.param.name; });

TEST(ClickFinder, CountsOnlyClicksAfterTheJudgedFrameAndTakesTheFigures) {
    ClickTrain train(kInterval, 0.5, kChannels);
    ClickFinder finder(kInterval, 0.125, kChannels, 0);
    // Frame 24001 is one past the third click, which leaves those at 36000 and 48000.
    finder.judgeFrom(2ull * kInterval + 1);  // the clicks at 0, 1 and 2 intervals are not judged
    std::vector<double> block(size_t{kInterval} * kChannels);
    for (int i = 0; i < 5; ++i) {
        train.fill(block.data(), kInterval);
        finder.push(block.data(), kInterval);
    }
    EXPECT_EQ(finder.latencies().size(), 2u);

    // Sorted: 48 twice, 96 six times, 480, 4800. The p90 must be the ninth value itself, since
    // interpolating towards the tenth would exceed 10 ms.
    const auto figures = clickLatencyFigures({48, 96, 480, 4800, 96, 96, 48, 96, 96, 96}, kRate);
    EXPECT_EQ(figures.clicks, 10u);
    EXPECT_DOUBLE_EQ(figures.p10_ms, 1.0);
    EXPECT_DOUBLE_EQ(figures.median_ms, 2.0);
    EXPECT_DOUBLE_EQ(figures.p90_ms, 10.0);
    EXPECT_DOUBLE_EQ(figures.largest_ms, 100.0);
    EXPECT_EQ(clickLatencyFigures({}, kRate).clicks, 0u);
}

}  // namespace
