/*
 * Exercises a sample history held in a 5120-entry ring and the search that finds where a short
 * reference best matches it. Each test starts from a freshly initialised history, adds samples and
 * then searches; the result runs from the start of the match to the newest sample, scaled or
 * negated to suit the reference. Expected results are mostly slices of the added samples, so the
 * tests rest on positions and gains rather than on stored numbers.
 */
#include "aud_intpol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

class AudIntpolTest : public ::testing::Test {
protected:
    void SetUp() override {
        history_ = std::make_unique<AUD_INTPOL>();
        ASSERT_EQ(aud_intpol_init(history_.get()), 0u);
    }

    // The assertion leaves only this helper, so after a failed add the test body still runs on.
    void add(const std::vector<double>& samples) {
        ASSERT_EQ(aud_intpol_add(history_.get(), samples.data(), static_cast<uint32_t>(samples.size())), 0u);
    }

    // The default capacity exceeds the 5120 samples the ring can hold, so it does not cut a result
    // short. The fill of 99.0 lies outside the noise range, which makes an entry that was counted
    // but not written show up in the comparisons.
    std::vector<double> search(const std::vector<double>& reference, uint32_t capacity = 6000) {
        std::vector<double> out(capacity, 99.0);
        const uint32_t count = aud_intpol_get_atcl_data(
            history_.get(), reference.data(), static_cast<uint32_t>(reference.size()), out.data(), capacity);
        out.resize(count);
        return out;
    }

    std::unique_ptr<AUD_INTPOL> history_;
};

// A fixed seed repeats the same samples on each run, and different seeds give unrelated ones, so a
// slice of noise matches its history exactly at one place only.
std::vector<double> noise(size_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-0.5, 0.5);
    std::vector<double> samples(count);
    for (auto& s : samples) {
        s = dist(rng);
    }
    return samples;
}

std::vector<double> slice(const std::vector<double>& from, size_t start, size_t count) {
    return std::vector<double>(from.begin() + static_cast<long>(start),
                               from.begin() + static_cast<long>(start + count));
}

std::vector<double> scaled(std::vector<double> samples, double factor) {
    for (auto& s : samples) {
        s *= factor;
    }
    return samples;
}

TEST_F(AudIntpolTest, TooLittleHistoryOrTooLongAReferenceGivesNothing) {
    add(noise(100, 1));
    EXPECT_TRUE(search(noise(60, 2)).empty());  // 100 is below 2 x 60
    add(noise(2000, 3));
    // The history now holds 2100 samples, more than 2 x 513 = 1026, so it is the length of the
    // reference that gets it refused.
    EXPECT_TRUE(search(noise(513, 4)).empty());
    EXPECT_TRUE(search({}).empty());
}

TEST_F(AudIntpolTest, ExactMatchAtLagZeroCopiesTheWholeHistory) {
    const std::vector<double> heard = noise(3000, 7);
    add(heard);
    // Index 0 is the oldest sample, and the output includes the 48 matched samples themselves. A
    // smaller capacity only cuts the end off.
    EXPECT_EQ(search(slice(heard, 0, 48)), heard);
    EXPECT_EQ(search(slice(heard, 0, 48), 100), slice(heard, 0, 100));
}

TEST_F(AudIntpolTest, ExactMatchLaterInTheHistoryStartsThere) {
    const std::vector<double> heard = noise(3000, 8);
    add(heard);
    // The match at index 200 leaves 3000 - 200 = 2800 samples up to the newest one.
    EXPECT_EQ(search(slice(heard, 200, 32)), slice(heard, 200, 2800));
}

TEST_F(AudIntpolTest, InvertedMatchIsNegated) {
    const std::vector<double> heard = noise(3000, 9);
    add(heard);
    const std::vector<double> out = search(scaled(slice(heard, 0, 48), -1.0));
    ASSERT_EQ(out.size(), heard.size());
    for (size_t i = 0; i < out.size(); ++i) {
        ASSERT_EQ(out[i], -heard[i]) << i;
    }
}

TEST_F(AudIntpolTest, SilenceMatchesExactlyWithGainZero) {
    add(std::vector<double>(600, 0.0));
    // With no energy on either side a plain division for the gain would give NaN, which would fail
    // this comparison.
    EXPECT_EQ(search(std::vector<double>(48, 0.0)), std::vector<double>(600, 0.0));
}

TEST_F(AudIntpolTest, QuieterReferenceScalesTheContinuation) {
    const std::vector<double> heard = noise(2000, 10);
    add(heard);
    // The gain of 0.5 comes from comparing the reference with the matched stretch, and it applies
    // to the whole continuation, not just to the first 48 samples.
    const std::vector<double> half = search(scaled(slice(heard, 0, 48), 0.5));
    ASSERT_EQ(half.size(), heard.size());
    for (size_t i = 0; i < half.size(); ++i) {
        ASSERT_NEAR(half[i], 0.5 * heard[i], 1e-12) << i;
    }
    // Within 2 % of the history's level the history is copied as it is.
    EXPECT_EQ(search(scaled(slice(heard, 0, 48), 0.99)), heard);
    // A louder reference never makes the continuation louder than the history.
    EXPECT_EQ(search(scaled(slice(heard, 0, 48), 3.0)), heard);
}

TEST_F(AudIntpolTest, PeriodicHistoryIsContinuedInPhase) {
    // A sine whose reference is the last period heard: the best lag is a whole number of periods back,
    // so the continuation starts in phase with the reference.
    constexpr double kPi = 3.14159265358979323846;
    const uint32_t period = 80;
    std::vector<double> heard(4000);
    for (size_t k = 0; k < heard.size(); ++k) {
        heard[k] = 0.8 * std::sin(2.0 * kPi * static_cast<double>(k) / period + 0.3);
    }
    add(heard);
    // The reference starts at index 3952 = 49 x 80 + 32, so the same phase occurs at 32, 112, 192
    // and so on. Only the output is checked, not which of these places was chosen.
    const std::vector<double> reference = slice(heard, heard.size() - 48, 48);
    const std::vector<double> out = search(reference);
    ASSERT_GE(out.size(), 48u);
    for (size_t j = 0; j < 48; ++j) {
        EXPECT_NEAR(out[j], reference[j], 1e-9) << j;
    }
}

TEST_F(AudIntpolTest, TooManySamplesAtOnceEmptyTheHistory) {
    add(noise(1000, 11));
    const std::vector<double> many = noise(5121, 12);
    // Called directly because the helper insists on success. One sample over the ring size is
    // refused, and the 1000 samples added before are dropped as well.
    EXPECT_EQ(aud_intpol_add(history_.get(), many.data(), 5121), 0xFFFFFFFFu);
    EXPECT_EQ(history_->total, 0u);
    EXPECT_EQ(history_->pos, 0u);
}

TEST_F(AudIntpolTest, FullRingKeepsTheNewest5120Samples) {
    std::vector<double> added(6000);
    for (size_t k = 0; k < added.size(); ++k) {
        added[k] = static_cast<double>(k + 1);  // sample number, 1-based
    }
    add(slice(added, 0, 3500));
    // Two calls are needed, as 6000 samples at once would be refused. The second one runs past the
    // end of the ring and overwrites the oldest 880 samples.
    add(slice(added, 3500, 2500));
    // The total counts the samples ever added and is not capped at the ring size, while pos is
    // where the oldest kept sample lies: 6000 - 5120 + 1 = 881.
    EXPECT_EQ(history_->total, 6000u);
    EXPECT_EQ(history_->ring[history_->pos], 881.0);                   // history index 0
    EXPECT_EQ(history_->ring[(history_->pos + 5119) % 5120], 6000.0);  // history index 5119
    // The search walks the ring from the oldest sample, wrapping at its end.
    const std::vector<double> out = search(slice(added, 880, 64));
    EXPECT_EQ(out, slice(added, 880, 5120));
}

}  // namespace
