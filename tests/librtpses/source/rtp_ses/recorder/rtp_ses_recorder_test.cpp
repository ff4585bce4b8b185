/*
 * Drives the WAV recorder through its open, start, write, stop and close calls and then reads the
 * finished file back as bytes. The calls take no handle, so they all act on one shared recorder,
 * and their order decides which of them succeed. The audio is made of numbered blocks, so a test
 * can rebuild each expected block and compare it with what lies behind the 44-byte header. The
 * header is checked after a close or a replacing open, because its sizes stay 0 until then.
 */
#include "rtp_ses_recorder_fixture.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

namespace recorder_test {
namespace {

// Checks the 44-byte header of a 16-bit stereo PCM file. The RIFF size leaves out the first 8
// bytes, so it is data_size + 44 - 8: 8192 bytes of audio give 8228 at offset 4 and 8192 at offset
// 40.
void expect_header(const std::vector<unsigned char>& f, uint32_t rate, uint32_t data_size) {
    // A failure here returns from this helper only. That keeps the reads below inside the vector,
    // while the calling test goes on.
    ASSERT_GE(f.size(), 44u);
    EXPECT_EQ(std::memcmp(f.data(), "RIFF", 4), 0);
    EXPECT_EQ(le32(f, 4), data_size + 36);
    EXPECT_EQ(std::memcmp(f.data() + 8, "WAVE", 4), 0);
    EXPECT_EQ(std::memcmp(f.data() + 12, "fmt ", 4), 0);
    EXPECT_EQ(le32(f, 16), 16u);
    EXPECT_EQ(le16(f, 20), 1u);
    EXPECT_EQ(le16(f, 22), 2u);
    EXPECT_EQ(le32(f, 24), rate);
    // Two channels of two bytes make 4 bytes per frame, so 48000 Hz gives 192000 bytes per second.
    EXPECT_EQ(le32(f, 28), rate * 4);
    EXPECT_EQ(le16(f, 32), 4u);
    EXPECT_EQ(le16(f, 34), 16u);
    EXPECT_EQ(std::memcmp(f.data() + 36, "data", 4), 0);
    EXPECT_EQ(le32(f, 40), data_size);
}

class SesRecorderHeaderTest : public SesRecorderTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(SesRecorderHeaderTest, ClosedRightAfterOpeningHoldsAnEmptyHeader) {
    const std::string p = path("empty.wav");
    ASSERT_EQ(rtpSesOpenRec(p.c_str(), 0, GetParam(), nullptr), 0);
    // Until close both sizes are 0.
    const auto before = read_file(p);
    ASSERT_EQ(before.size(), 44u);
    EXPECT_EQ(le32(before, 4), 0u);
    EXPECT_EQ(le32(before, 40), 0u);
    ASSERT_EQ(rtpSesCloseRec(), 0);
    const auto f = read_file(p);
    EXPECT_EQ(f.size(), 44u);
    expect_header(f, GetParam(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rates, SesRecorderHeaderTest, ::testing::Values(44100u, 48000u, 96000u));

// libsndfile reads the recording back as an independent WAV reader.
TEST_F(SesRecorderTest, RecordingReadsBackWithLibsndfile) {
    const std::string p = path("take.wav");
    constexpr uint32_t kBlocks = 100;
    constexpr uint32_t kBytes = 1024;  // 256 frames per cycle
    ASSERT_EQ(rtpSesOpenRec(p.c_str(), 1, 48000, nullptr), 0);
    ASSERT_EQ(rtpSesStartRec(), 0);
    hand_over(0, kBlocks, kBytes);
    ASSERT_EQ(rtpSesStopRec(), 0);
    ASSERT_EQ(rtpSesCloseRec(), 0);

    expect_header(read_file(p), 48000, kBlocks * kBytes);
    SF_INFO info{};
    SNDFILE* sf = sf_open(p.c_str(), SFM_READ, &info);
    ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.samplerate, 48000);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.frames, kBlocks * kBytes / 4);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    std::vector<short> samples(static_cast<size_t>(info.frames) * 2);
    EXPECT_EQ(sf_readf_short(sf, samples.data(), info.frames), info.frames);
    sf_close(sf);
    for (uint32_t n = 0; n < kBlocks; ++n) {
        const auto expected = block(n, kBytes);
        // The offset counts 16-bit samples, not bytes, so block 1 of 1024 bytes starts at sample
        // 512.
        ASSERT_EQ(std::memcmp(samples.data() + n * kBytes / 2, expected.data(), kBytes), 0) << "block " << n;
    }
}

TEST_F(SesRecorderTest, BlockSizeLimitAndRefusals) {
    // One byte above the limit, so the oversized call further down still points at as much memory
    // as it names.
    const auto big = block(0, 8193);
    EXPECT_EQ(rtpSesWriteRec(big.data(), 8192), -1);  // no recorder yet
    ASSERT_EQ(rtpSesOpenRec(path("a.wav").c_str(), 0, 44100, nullptr), 0);
    EXPECT_EQ(rtpSesWriteRec(big.data(), 8192), -1);  // not recording
    ASSERT_EQ(rtpSesStartRec(), 0);
    EXPECT_EQ(rtpSesWriteRec(big.data(), 8192), 0);
    EXPECT_EQ(rtpSesWriteRec(big.data(), 8193), -1);
    EXPECT_EQ(rtpSesWriteRec(nullptr, 16), -1);
    EXPECT_EQ(rtpSesWriteRec(nullptr, 0), 0);  // an empty block is harmless
    ASSERT_EQ(rtpSesStopRec(), 0);
    EXPECT_EQ(rtpSesWriteRec(big.data(), 16), -1);
    ASSERT_EQ(rtpSesCloseRec(), 0);
    // Only the one accepted block of 8192 bytes counts; the refused calls and the empty block
    // added nothing.
    expect_header(read_file(path("a.wav")), 44100, 8192);
}

TEST_F(SesRecorderTest, BadOpenArgumentsLeaveNoRecorder) {
    EXPECT_EQ(rtpSesOpenRec(path("a.wav").c_str(), 1, 0, nullptr), -1);
    EXPECT_EQ(rtpSesOpenRec(nullptr, 1, 44100, nullptr), -1);
    EXPECT_EQ(rtpSesOpenRec("", 1, 44100, nullptr), -1);
    EXPECT_EQ(rtpSesOpenRec(path("missing/a.wav").c_str(), 1, 44100, nullptr), -1);
    // After a failed open, stop and close fail too, whereas after a regular close they return 0,
    // as StartTwiceStopTwiceAndStartAfterClose shows.
    EXPECT_EQ(rtpSesStartRec(), -1);
    EXPECT_EQ(rtpSesStopRec(), -1);
    EXPECT_EQ(rtpSesCloseRec(), -1);
    // A rate of 0 is refused before the file is created, so the bad open leaves no empty file
    // behind.
    EXPECT_EQ(::access(path("a.wav").c_str(), F_OK), -1);
}

TEST_F(SesRecorderTest, ModeZeroRefusesAnExistingPathAndLeavesItAlone) {
    const std::string p = path("keep.wav");
    std::ofstream(p) << "precious";
    // A working recorder comes first, so that the failed open has one to give up: start, stop and
    // close then find none.
    ASSERT_EQ(rtpSesOpenRec(path("first.wav").c_str(), 0, 44100, nullptr), 0);
    EXPECT_EQ(rtpSesOpenRec(p.c_str(), 0, 44100, nullptr), -1);
    EXPECT_EQ(rtpSesStartRec(), -1);
    EXPECT_EQ(rtpSesStopRec(), -1);
    EXPECT_EQ(rtpSesCloseRec(), -1);
    const auto kept = read_file(p);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "precious");
    // The replaced recorder's file was finalised by the failed open.
    expect_header(read_file(path("first.wav")), 44100, 0);
}

// Creation is exclusive: even a dangling link is refused instead of being followed to create its target.
TEST_F(SesRecorderTest, ModeZeroDoesNotFollowADanglingLink) {
    const std::string target = path("target.wav");
    const std::string link = path("link.wav");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(rtpSesOpenRec(link.c_str(), 0, 44100, nullptr), -1);
    EXPECT_EQ(::access(target.c_str(), F_OK), -1);
}

TEST_F(SesRecorderTest, ModeOneTruncatesAnExistingFile) {
    const std::string p = path("old.wav");
    std::ofstream(p) << std::string(5000, 'x');
    ASSERT_EQ(rtpSesOpenRec(p.c_str(), 1, 44100, nullptr), 0);
    ASSERT_EQ(rtpSesCloseRec(), 0);
    const auto f = read_file(p);
    EXPECT_EQ(f.size(), 44u);
    expect_header(f, 44100, 0);
}

TEST_F(SesRecorderTest, StartTwiceStopTwiceAndStartAfterClose) {
    ASSERT_EQ(rtpSesOpenRec(path("a.wav").c_str(), 0, 44100, nullptr), 0);
    EXPECT_EQ(rtpSesStopRec(), 0);  // not recording yet
    EXPECT_EQ(rtpSesStartRec(), 0);
    EXPECT_EQ(rtpSesStartRec(), 0);
    hand_over(0, 3, 4096);
    EXPECT_EQ(rtpSesStopRec(), 0);
    EXPECT_EQ(rtpSesStopRec(), 0);
    // A second take into the same file continues it.
    EXPECT_EQ(rtpSesStartRec(), 0);
    // The numbering goes on at 3, so blocks 0 to 4 must follow each other without a gap across the
    // two takes.
    hand_over(3, 2, 4096);
    EXPECT_EQ(rtpSesStopRec(), 0);
    EXPECT_EQ(rtpSesCloseRec(), 0);
    EXPECT_EQ(rtpSesStartRec(), -1);
    EXPECT_EQ(rtpSesStopRec(), 0);
    EXPECT_EQ(rtpSesCloseRec(), 0);
    const auto f = read_file(path("a.wav"));
    expect_header(f, 44100, 5 * 4096);
    for (uint32_t n = 0; n < 5; ++n) {
        const auto expected = block(n, 4096);
        // The audio starts behind the header, so block 4 is expected at byte 44 + 16384 = 16428.
        ASSERT_EQ(std::memcmp(f.data() + 44 + n * 4096, expected.data(), 4096), 0) << "block " << n;
    }
}

// Every block accepted before the stop reaches the file, however many are still queued.
TEST_F(SesRecorderTest, StopWritesEveryQueuedBlock) {
    for (int take = 0; take < 3; ++take) {
        // Each take needs its own name, since mode 0 refuses a path that exists.
        const std::string p = path("full" + std::to_string(take) + ".wav");
        ASSERT_EQ(rtpSesOpenRec(p.c_str(), 0, 44100, nullptr), 0);
        ASSERT_EQ(rtpSesStartRec(), 0);
        // Hands over as many blocks as the queue has entries, each of the largest size, so the
        // stop may find many of them still waiting.
        hand_over(0, RTPSESREC_QUEUE_ENTRIES, 8192);
        ASSERT_EQ(rtpSesStopRec(), 0);
        ASSERT_EQ(rtpSesCloseRec(), 0);
        const auto f = read_file(p);
        expect_header(f, 44100, RTPSESREC_QUEUE_ENTRIES * 8192);
        ASSERT_EQ(f.size(), 44u + RTPSESREC_QUEUE_ENTRIES * 8192);
        // Block numbers start at 0, so the last is the entry count minus 1. Finding it at the very
        // end shows that the tail was not cut off.
        const auto last = block(RTPSESREC_QUEUE_ENTRIES - 1, 8192);
        EXPECT_EQ(std::memcmp(f.data() + f.size() - 8192, last.data(), 8192), 0);
    }
}

// A new open finalises the file of the recorder it replaces, queued blocks included.
TEST_F(SesRecorderTest, OpenReplacesAndFinalisesTheRunningRecorder) {
    ASSERT_EQ(rtpSesOpenRec(path("one.wav").c_str(), 0, 44100, nullptr), 0);
    ASSERT_EQ(rtpSesStartRec(), 0);
    hand_over(0, 10, 2048);
    ASSERT_EQ(rtpSesOpenRec(path("two.wav").c_str(), 0, 48000, nullptr), 0);
    expect_header(read_file(path("one.wav")), 44100, 10 * 2048);
    EXPECT_EQ(rtpSesWriteRec(block(0, 64).data(), 64), -1);  // the new one is not recording yet
    ASSERT_EQ(rtpSesCloseRec(), 0);
    expect_header(read_file(path("two.wav")), 48000, 0);
}

// Closing while still recording stops first, so the writer never races the finalising of the file.
TEST_F(SesRecorderTest, CloseWhileRecordingStopsFirst) {
    ASSERT_EQ(rtpSesOpenRec(path("a.wav").c_str(), 0, 44100, nullptr), 0);
    ASSERT_EQ(rtpSesStartRec(), 0);
    hand_over(0, 20, 8192);
    ASSERT_EQ(rtpSesCloseRec(), 0);
    // The close also ended the recording state, so a late write is refused.
    EXPECT_EQ(rtpSesWriteRec(block(0, 64).data(), 64), -1);
    expect_header(read_file(path("a.wav")), 44100, 20 * 8192);
}

}  // namespace
}  // namespace recorder_test
