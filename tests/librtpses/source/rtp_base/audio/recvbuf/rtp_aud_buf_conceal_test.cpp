#include "rtp_aud_buf_fixture.h"

#include <algorithm>

namespace {

struct SizeCase {
    uint32_t rate;
    uint32_t unit, shortest, most;
};

class ConcealSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ConcealSizeTest, SizesFollowTheRate) {
    const RTP_AUD_BUF_CONCEAL_SIZES sizes = rtp_aud_buf_conceal_sizes(GetParam().rate);
    EXPECT_EQ(sizes.unit, GetParam().unit);
    EXPECT_EQ(sizes.shortest, GetParam().shortest);
    EXPECT_EQ(sizes.most, GetParam().most);
}

INSTANTIATE_TEST_SUITE_P(Rates, ConcealSizeTest,
                         ::testing::Values(SizeCase{8000, 12, 8, 1280}, SizeCase{12000, 12, 8, 1280},
                                           SizeCase{16000, 24, 16, 2560}, SizeCase{24000, 24, 16, 2560},
                                           SizeCase{32000, 36, 24, 3840}, SizeCase{44100, 48, 32, 5120},
                                           SizeCase{48000, 48, 32, 5120}, SizeCase{96000, 48, 32, 5120}));

/** A concealing buffer at 48 kHz, 40 ms, holding 2000 samples of a sine. */
class ConcealTest : public RecvBufTest {
protected:
    void SetUp() override {
        RecvBufTest::SetUp();
        index_ = create(48000, 40, 1, 0, /*intpol=*/1);
        ASSERT_EQ(receive(index_, sine(2000)), 0u);
        b_ = record(index_);
    }

    /** The buffered samples, oldest first. */
    std::vector<double> contents() const {
        std::vector<double> out;
        for (uint32_t back = fill(index_); back > 0; --back) {
            out.push_back(tail(index_, back));
        }
        return out;
    }

    uint32_t index_ = 0;
    RTP_AUD_BUF* b_ = nullptr;
};

TEST_F(ConcealTest, KeptReferenceIsTheNewestAudioWritten) {
    // The reference for the next concealment must end where the buffer ends: of a 2000-sample packet
    // the last 512 samples are kept.
    const std::vector<double> heard = sine(2000);
    ASSERT_EQ(b_->xfade_len, 512u);
    for (uint32_t k = 0; k < 512; ++k) {
        ASSERT_EQ(b_->xfade_hist[0][k], heard[1488 + k]) << k;
    }
}

TEST_F(ConcealTest, InsertedAudioCoveringTheGapExactlyIsFollowedByAFadedInPacket) {
    b_->inserted = 5;
    const std::vector<double> packet = constant(480, 0.4);
    ASSERT_EQ(add(index_, packet, 5), 0u);
    EXPECT_EQ(fill(index_), 2480u);  // no silence
    EXPECT_EQ(b_->inserted, 0u);
    EXPECT_EQ(tail(index_, 481), 0.0);  // the tail faded out
    EXPECT_DOUBLE_EQ(tail(index_, 482), sine(2000)[1998] * 1.0 / 240.0);
    for (uint32_t k = 0; k < 480; ++k) {
        const double expected = k < 240 ? 0.4 * k / 240.0 : 0.4;
        ASSERT_DOUBLE_EQ(tail(index_, 480 - k), expected) << k;
    }
}

TEST_F(ConcealTest, NearlyCoveredGapGetsAFewSamplesOfSilence) {
    b_->inserted = 5;
    ASSERT_EQ(add(index_, constant(480, 0.4), 8), 0u);  // d = 3
    EXPECT_EQ(fill(index_), 2483u);
    for (uint32_t back = 481; back <= 484; ++back) {
        EXPECT_EQ(tail(index_, back), 0.0) << back;  // three of silence after the faded-out tail
    }
    EXPECT_EQ(tail(index_, 480), 0.0);
    EXPECT_EQ(tail(index_, 1), 0.4);
}

TEST_F(ConcealTest, PacketOverlappingInsertedAudioIsCrossFadedOntoIt) {
    b_->inserted = 20;
    const std::vector<double> before = contents();
    const std::vector<double> packet = constant(480, 0.4);
    ASSERT_EQ(add(index_, packet, 0), 0u);
    EXPECT_EQ(fill(index_), 2460u);
    EXPECT_EQ(b_->inserted, 0u);
    const std::vector<double> after = contents();
    for (uint32_t k = 0; k < 20; ++k) {
        const double expected = before[1980 + k] * (19.0 - k) / 20.0 + 0.4 * (k + 1.0) / 20.0;
        ASSERT_DOUBLE_EQ(after[1980 + k], expected) << k;
    }
    EXPECT_EQ(after[2000], 0.4);
    EXPECT_EQ(after.back(), 0.4);
}

TEST_F(ConcealTest, PacketEndingBeforeTheEndGoesToItsSlotAndNothingIsAppended) {
    // 24 samples that belong 30 to 6 samples before the end (they came after later ones): they blend
    // into their own slot, nowhere else, and the end stays where it was.
    const std::vector<double> before = contents();
    ASSERT_EQ(add(index_, constant(24, 0.4), -30), 0u);
    const std::vector<double> after = contents();
    ASSERT_EQ(after.size(), before.size());
    const size_t slot = before.size() - 30;
    for (size_t k = 0; k < after.size(); ++k) {
        if (k < slot || k >= slot + 24) {
            ASSERT_EQ(after[k], before[k]) << k;
        } else {
            const double weight = std::min<double>(k - slot + 1, slot + 24 - k) / 13.0;
            ASSERT_NEAR(after[k], before[k] * (1.0 - weight) + 0.4 * weight, 1e-12) << k;
        }
    }
}

TEST_F(ConcealTest, PacketWhoseSlotWasReadIsDroppedAndPartlyReadOnesKeepTheirUnreadPart) {
    const std::vector<double> before = contents();
    // 30 samples that belong 2030 to 2000 samples back: older than anything buffered.
    ASSERT_EQ(add(index_, constant(30, 0.4), -2030), 0u);
    EXPECT_EQ(contents(), before);
    // 200 samples from 2100 back: the first 100 were read, the other 100 take the oldest 100 slots.
    ASSERT_EQ(add(index_, constant(200, 0.4), -2100), 0u);
    const std::vector<double> after = contents();
    EXPECT_NE(after[0], before[0]);
    EXPECT_NEAR(after[50], 0.4, 1e-12) << "past the join";
    EXPECT_EQ(after[100], before[100]);
    EXPECT_EQ(after.back(), before.back());
}

TEST_F(ConcealTest, LostPacketIsFilledWithTheContinuationOfTheHistory) {
    // 2000 samples heard, one packet of 480 lost, the next one arrives 480 samples late.
    const std::vector<double> whole = sine(2960);
    const std::vector<double> next(whole.begin() + 2480, whole.end());
    ASSERT_EQ(receive(index_, next, 480), 0u);
    EXPECT_EQ(fill(index_), 2960u);
    uint32_t added = 0, got = 0;
    ASSERT_EQ(rtp_aud_buf_getintpolcnt(index_, &added, &got), 0u);
    EXPECT_EQ(added, 48u + 480u);  // the gap and one unit into the packet, which is cross-faded onto it
    EXPECT_EQ(got, 0u);
    const std::vector<double> played = contents();
    for (size_t k = 1952; k < played.size(); ++k) {
        ASSERT_NEAR(played[k], whole[k], 1e-9) << k;
    }
    EXPECT_EQ(b_->conceal_avail, 0u) << "real audio followed: nothing stays staged";
    ASSERT_EQ(rtp_aud_buf_clearintpolcnt(index_), 0u);
    ASSERT_EQ(rtp_aud_buf_getintpolcnt(index_, &added, &got), 0u);
    EXPECT_EQ(added, 0u);
}

TEST_F(ConcealTest, ReadPathKeepsPlayingUntilTheSynthesisRunsOutThenStartsOver) {
    // The stream stops after 2000 + 2800 samples; the reader goes on. Concealment continues the
    // sine from the history, then the staged leftover, until a second attempt finds nothing staged:
    // that clears both histories and the buffer runs dry.
    ASSERT_EQ(receive(index_, sine(2800, 2000)), 0u);
    const std::vector<double> truth = sine(4800 + 6000);
    std::vector<double> played;
    uint32_t result = 0;
    bool cleared = false;
    for (int round = 0; round < 200 && !cleared; ++round) {
        const std::vector<double> out = get(index_, 256, &result);
        if (result != 0) {
            break;
        }
        played.insert(played.end(), out.begin(), out.end());
        cleared = b_->hist[0].total == 0 && b_->hist_backup[0].total == 0;
    }
    EXPECT_TRUE(cleared);
    uint32_t added = 0, got = 0;
    ASSERT_EQ(rtp_aud_buf_getintpolcnt(index_, &added, &got), 0u);
    EXPECT_GT(got, 2000u);
    // Silence followed the inserted audio, so what arrives next starts the stream over.
    EXPECT_EQ(b_->inserted, 0u);
    // Everything played after the fade-in, including the synthetic part, continues the sine.
    ASSERT_GT(played.size(), 4800u + 2000u);
    for (size_t k = 240; k < 4800 + 2000; ++k) {
        ASSERT_NEAR(played[k], truth[k], 1e-9) << k;
    }
}

TEST_F(ConcealTest, RingJustWrappedWithoutKeptReferenceInsertsNothing) {
    b_->rd = b_->wr;  // drained
    ASSERT_EQ(receive(index_, sine(b_->size - b_->wr + 3, 2000)), 0u);
    ASSERT_EQ(b_->wr, 3u);
    b_->xfade_len = 0;
    const uint32_t before = fill(index_);
    EXPECT_EQ(get_audpol(b_, 48, 300), 0u);  // a reference of 3 is below the shortest, 32
    EXPECT_EQ(fill(index_), before);
}

TEST_F(ConcealTest, ShortReferenceAfterAWrapCrossFadesOnlyWhatItCovers) {
    // 40 samples before wr: more than the shortest reference (32), fewer than the 48 to cross-fade.
    // The cross-fade shrinks to those 40 instead of reaching before the reference.
    b_->rd = b_->wr;
    const uint32_t count = b_->size - b_->wr + 40;
    ASSERT_EQ(receive(index_, sine(count, 2000)), 0u);
    ASSERT_EQ(b_->wr, 40u);
    b_->xfade_len = 0;
    const uint32_t before = fill(index_);
    EXPECT_EQ(get_audpol(b_, 48, 48 + 200), 200u);
    EXPECT_EQ(fill(index_), before + 200);
    const std::vector<double> truth = sine(240, 2000 + count - 40);
    for (uint32_t k = 0; k < 240; ++k) {
        ASSERT_NEAR(b_->chan[0][k], truth[k], 1e-9) << k;
    }
}

TEST_F(ConcealTest, OverlapAlignmentTakesTheFirstPositivelyCorrelatedOffset) {
    constexpr double kPi = 3.14159265358979323846;
    // The tail holds two periods (12 samples) of a sine; the packet overlaps it by 40 samples, its
    // window shifted by 5.5 samples: offsets 0, +1, -1, +2, -2 correlate negatively, +3 positively.
    b_->rd = b_->wr;
    std::vector<double> tail24(24);
    for (size_t i = 0; i < tail24.size(); ++i) {
        tail24[i] = std::sin(2.0 * kPi * static_cast<double>(i) / 12.0);
    }
    ASSERT_EQ(add(index_, tail24), 0u);
    std::vector<double> packet(100);
    for (size_t j = 0; j < packet.size(); ++j) {
        packet[j] = std::sin(2.0 * kPi * (static_cast<double>(j) - 16.0 + 5.5) / 12.0);
    }
    EXPECT_EQ(get_best_cross_fade_offset(b_, -40, packet.data(), 100), 3);
    EXPECT_EQ(get_best_cross_fade_offset(b_, -23, packet.data(), 100), 0);  // too little overlap
    EXPECT_EQ(get_best_cross_fade_offset(b_, -40, packet.data(), 23), 0);   // packet too short
    // In phase at offset 0: taken at once.
    std::vector<double> aligned(100);
    for (size_t j = 0; j < aligned.size(); ++j) {
        aligned[j] = std::sin(2.0 * kPi * (static_cast<double>(j) - 16.0) / 12.0);
    }
    EXPECT_EQ(get_best_cross_fade_offset(b_, -40, aligned.data(), 100), 0);
}

TEST_F(ConcealTest, SecondShortfallOnTheWritePathClearsTheHistories) {
    b_->conceal_failures = 1;  // an earlier attempt already came up empty
    ASSERT_EQ(add(index_, sine(480, 2480), 480), 0u);
    EXPECT_EQ(b_->hist[0].total, 0u);
    EXPECT_EQ(b_->hist_backup[0].total, 0u);
    EXPECT_EQ(b_->conceal_failures, 0u);
    // Nothing synthesised: the gap became silence between the faded tail and the faded-in packet.
    EXPECT_EQ(fill(index_), 2960u);
    EXPECT_EQ(tail(index_, 481), 0.0);
    EXPECT_EQ(tail(index_, 480), 0.0);
}

}  // namespace
