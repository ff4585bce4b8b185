// How measurements become the checker's ratings, and what a downloaded parameter file may change.

#include <QLEnvRatings.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace qlenv;

// One parameter file and what parsing it must give. The name also becomes the gtest case name, so
// it has to be unique and made of letters, digits and underscores.
struct PrmCase {
    const char* name;
    const char* body;
    QLEnvLinestsPrm expected;
};

// Everything but the limit stays at its default, so comparing with this also shows that the parser
// left the other fields alone.
QLEnvLinestsPrm withLimit(std::int32_t limit) {
    QLEnvLinestsPrm prm;
    prm.limit_ms = limit;
    return prm;
}

// Thresholds match those in the bodies that use it. limit_ms is left at its default, which those
// bodies repeat as 100.
QLEnvLinestsPrm counts(std::int32_t pretry, std::int32_t tries) {
    QLEnvLinestsPrm prm;
    prm.average_low_ms = 30;
    prm.average_high_ms = 60;
    prm.deviation_low_ms = 5;
    prm.deviation_high_ms = 20;
    prm.pretry_count = pretry;
    prm.try_count = tries;
    return prm;
}

// gtest finds this by argument-dependent lookup and prints the case name in a failure instead of
// the raw bytes of the struct.
void PrintTo(const PrmCase& which, std::ostream* out) {
    *out << which.name;
}

class LinestsPrmFile : public ::testing::TestWithParam<PrmCase> {};

TEST_P(LinestsPrmFile, SetsWhatItHoldsInOrder) {
    const PrmCase& which = GetParam();
    EXPECT_EQ(parseLinestsPrm(which.body), which.expected) << which.name;
}

const char* const kFull = R"({"limit":{"delay":100},"threshold":{"avg_low":30,"avg_high":60,"stddev_low":5,
    "stddev_high":20},"count":{"pretry":2,"try":10}})";

INSTANTIATE_TEST_SUITE_P(
    Files, LinestsPrmFile,
    ::testing::Values(
        PrmCase{"defaults", "{}", QLEnvLinestsPrm{}}, PrmCase{"not_json", "limit=150", QLEnvLinestsPrm{}},
        PrmCase{"array_root", "[1,2]", QLEnvLinestsPrm{}},
        PrmCase{"limit_only", R"({"limit":{"delay":150}})", withLimit(150)},
        PrmCase{"no_limit_keeps_all", R"({"threshold":{"avg_low":1},"count":{"try":3}})", QLEnvLinestsPrm{}},
        PrmCase{"limit_as_text_stops", R"({"limit":{"delay":"150"},"count":{"try":3}})", QLEnvLinestsPrm{}},
        PrmCase{"full", kFull, counts(2, 10)},
        PrmCase{"try_zero", R"({"limit":{"delay":100},"threshold":{"avg_low":30,"avg_high":60,"stddev_low":5,
            "stddev_high":20},"count":{"pretry":2,"try":0}})",
                counts(2, 0)},
        PrmCase{"fraction_truncated", R"({"limit":{"delay":150.9}})", withLimit(150)},
        // A bad file cannot keep the worker busy for hours nor make every delay count as 0.
        PrmCase{"huge_counts_clamped", R"({"limit":{"delay":100},"threshold":{"avg_low":30,"avg_high":60,
            "stddev_low":5,"stddev_high":20},"count":{"pretry":100000,"try":-7}})",
                counts(100, 0)},
        PrmCase{"nonpositive_limit", R"({"limit":{"delay":-5}})", QLEnvLinestsPrm{}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// An entry is the time left under the limit, so delay = limit - entry: with the default 100, entry
// 90 is a delay of 10. The worse of mean and deviation decides the rating, where 0 is best and 2
// worst.
TEST(LineRating, DefaultsAndEdges) {
    const QLEnvLinestsPrm prm;
    // No entries: mean and deviation are the high marks, rated 1.
    const QLEnvLineRating empty = rateLine({}, prm);
    EXPECT_DOUBLE_EQ(empty.mean_ms, 70.0);
    EXPECT_DOUBLE_EQ(empty.deviation_ms, 50.0);
    EXPECT_EQ(empty.rating, 1);
    // Every request failing: each entry is 0, so every delay is the limit.
    const QLEnvLineRating failing = rateLine(std::vector<std::int32_t>(25, 0), prm);
    EXPECT_DOUBLE_EQ(failing.mean_ms, 100.0);
    EXPECT_DOUBLE_EQ(failing.deviation_ms, 0.0);
    // The deviation of 0 does not help: a mean of 100 is above the high mark of 70, and that alone
    // gives 2.
    EXPECT_EQ(failing.rating, 2);
    // Delays 10 and 50: mean 30, population deviation 20: between the marks.
    const QLEnvLineRating mixed = rateLine({90, 50}, prm);
    EXPECT_DOUBLE_EQ(mixed.mean_ms, 30.0);
    EXPECT_DOUBLE_EQ(mixed.deviation_ms, 20.0);
    EXPECT_EQ(mixed.rating, 1);
    // Delays 20, 18 and 22: mean 20, deviation about 1.6, both low enough for the best rating.
    EXPECT_EQ(rateLine({80, 82, 78}, prm).rating, 0);
    // Delays 0 and 120 under a 300 ms limit: mean 60 is fine, deviation 60 is not.
    EXPECT_EQ(rateLine({300, 180}, withLimit(300)).rating, 2);
}

TEST(LineType, TableAndUndeterminedTypes) {
    struct Case {
        std::int32_t nat;
        bool upnp;
        bool ipv6;
        std::int32_t expected;
    };
    // The expected values fit a sum: NAT 0 counts 0, NAT 1 and 2 count 1, NAT 3 counts 2; UPnP
    // adds 3 and IPv6 adds 6. NAT 3 with both is 2 + 3 + 6 = 11. Any other NAT value in the table
    // gives 12, whatever the flags.
    const Case cases[] = {{0, false, false, 0},  {0, true, true, 9},   {1, false, false, 1},
                          {2, true, false, 4},   {3, false, false, 2}, {3, true, true, 11},
                          {1, false, true, 7},   {4, true, true, 12},  {12, false, false, 12},
                          {-1, false, false, 12}};
    for (const Case& c : cases) {
        EXPECT_EQ(make_linetype_from_result(c.nat, c.upnp, c.ipv6), c.expected)
            << c.nat << " " << c.upnp << " " << c.ipv6;
    }
}

TEST(AudioType, ByDriverAndBuffer) {
    struct Case {
        bool has_driver;
        std::int32_t id;
        std::int32_t frames;
        std::int32_t expected;
        bool passed;
    };
    // For driver 20 the step lies just above 128 frames: 128 is type 0, 129 is type 1. An unknown
    // id and a missing driver share type 5 and are the two cases that do not pass.
    const Case cases[] = {{true, 20, 128, 0, true},  {true, 20, 129, 1, true},  {true, 20, 256, 1, true},
                          {true, 22, 64, 0, true},   {true, 21, 128, 4, true},  {true, 17, 128, 3, true},
                          {true, 99, 128, 5, false}, {false, 20, 128, 5, false}};
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so a call that never writes its output
        // argument fails the check below.
        bool passed = !c.passed;
        EXPECT_EQ(audioTypeOf(c.has_driver, c.id, c.frames, passed), c.expected) << c.id << " " << c.frames;
        EXPECT_EQ(passed, c.passed);
    }
}

// With the first two arguments at 0 the result is 3 whatever the percentage; a zero in the first
// alone does not do that. Otherwise the edges belong to the lower rating: 20.5 gives 2, 20.0 gives
// 1, 10.0 gives 0.
TEST(AudioPerformance, Rating) {
    EXPECT_EQ(audioPerformanceRating(0, 0, 0.0), 3);
    EXPECT_EQ(audioPerformanceRating(0, 0, 99.0), 3);
    EXPECT_EQ(audioPerformanceRating(2, 3, 20.5), 2);
    EXPECT_EQ(audioPerformanceRating(2, 3, 20.0), 1);
    EXPECT_EQ(audioPerformanceRating(2, 3, 10.5), 1);
    EXPECT_EQ(audioPerformanceRating(0, 3, 10.0), 0);
}

// The score is capped, 6200 becoming 5000, and the rating steps up at 500 and 3000. A failed
// result also scores 0 but is rated 3, so the rating cannot be worked out from the score alone.
TEST(CpuRating, ScoreAndRating) {
    EXPECT_EQ(cpuScore(QLEnvResult{-1, -1}), 0);
    EXPECT_EQ(cpuRating(QLEnvResult{-1, -1}), 3);
    EXPECT_EQ(cpuScore(QLEnvResult{0, 6200}), 5000);
    EXPECT_EQ(cpuRating(QLEnvResult{0, 6200}), 2);
    EXPECT_EQ(cpuRating(QLEnvResult{0, 3000}), 2);
    EXPECT_EQ(cpuRating(QLEnvResult{0, 2999}), 1);
    EXPECT_EQ(cpuRating(QLEnvResult{0, 500}), 1);
    EXPECT_EQ(cpuRating(QLEnvResult{0, 499}), 0);
    EXPECT_EQ(cpuScore(QLEnvResult{0, 499}), 499);
}

}  // namespace
