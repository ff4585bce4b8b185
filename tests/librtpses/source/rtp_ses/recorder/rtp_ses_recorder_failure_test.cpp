#include "rtp_ses_recorder_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace recorder_test {
namespace {

/** Checks that the sizes in the header match the PCM the file holds and that it is a prefix of blocks. */
void expect_consistent_prefix(const std::string& p, uint32_t block_bytes) {
    const auto f = read_file(p);
    ASSERT_GE(f.size(), 44u);
    const uint32_t data_size = static_cast<uint32_t>(f.size() - 44);
    EXPECT_EQ(le32(f, 4), data_size + 36);
    EXPECT_EQ(le32(f, 40), data_size);
    for (uint32_t at = 0; at < data_size; at += block_bytes) {
        const uint32_t n = at / block_bytes;
        const auto expected = block(n, block_bytes);
        const uint32_t len = std::min(block_bytes, data_size - at);
        ASSERT_EQ(std::memcmp(f.data() + 44 + at, expected.data(), len), 0) << "block " << n;
    }
    SF_INFO info{};
    SNDFILE* sf = sf_open(p.c_str(), SFM_READ, &info);
    ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.frames, data_size / 4);
    sf_close(sf);
}

/** A 64 KiB tmpfs, to fill the disk for real. Needs the right to mount (root in CI containers). */
class SesRecorderFullDiskTest : public SesRecorderTest {
protected:
    void SetUp() override {
        SesRecorderTest::SetUp();
        m_mount = path("mnt");
        ASSERT_EQ(::mkdir(m_mount.c_str(), 0755), 0);
        if (::mount("tmpfs", m_mount.c_str(), "tmpfs", 0, "size=64k") != 0) {
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        }
        m_mounted = true;
    }
    void TearDown() override {
        rtpSesStopRec();
        rtpSesCloseRec();
        if (m_mounted) {
            ::umount2(m_mount.c_str(), MNT_DETACH);
        }
        SesRecorderTest::TearDown();
    }
    /** Records until the error callback has come, then a little more, then stops and closes. */
    void record_until_full(const std::string& p, size_t callbacks_before) {
        const RTPSESREC_ERROR_CALLBACK pair = m_errors.pair();
        ASSERT_EQ(rtpSesOpenRec(p.c_str(), 0, 44100, &pair), 0);
        ASSERT_EQ(rtpSesStartRec(), 0);
        hand_over(0, 16, 8192);  // 128 KiB into 64 KiB
        ASSERT_TRUE(m_errors.wait_for(callbacks_before + 1));
        hand_over(16, 16, 8192);  // later failures of the same file stay silent
        ASSERT_EQ(rtpSesStopRec(), 0);
        ASSERT_EQ(rtpSesCloseRec(), 0);
    }

    std::string m_mount;
    bool m_mounted = false;
};

TEST_F(SesRecorderFullDiskTest, DiskFullIsReportedOncePerFileWithCode1) {
    const std::string first = m_mount + "/first.wav";
    record_until_full(first, 0);
    EXPECT_EQ(m_errors.count(), 1u);
    EXPECT_EQ(m_errors.codes.at(0), 1u);
    // The file stays a valid WAV of what reached the disk.
    expect_consistent_prefix(first, 8192);

    // A new file may report again.
    ASSERT_EQ(::unlink(first.c_str()), 0);
    record_until_full(m_mount + "/second.wav", 1);
    EXPECT_EQ(m_errors.count(), 2u);
    EXPECT_EQ(m_errors.codes.at(1), 1u);
}

TEST_F(SesRecorderFullDiskTest, HeaderThatCannotBeWrittenRemovesTheFile) {
    const std::string filler = m_mount + "/filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    const std::vector<unsigned char> chunk(4096, 0);
    for (int i = 0; i < 64 && ::write(fd, chunk.data(), chunk.size()) > 0; ++i) {
    }
    ::close(fd);
    const std::string p = m_mount + "/nospace.wav";
    EXPECT_EQ(rtpSesOpenRec(p.c_str(), 0, 44100, nullptr), -1);
    EXPECT_EQ(::access(p.c_str(), F_OK), -1);
    EXPECT_EQ(rtpSesStartRec(), -1);
}

// Any other write failure (here the file-size limit, EFBIG) is reported with code 0.
TEST_F(SesRecorderTest, OtherWriteFailureIsReportedWithCode0) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = 44 + 20000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);

    const std::string p = path("limited.wav");
    const RTPSESREC_ERROR_CALLBACK pair = m_errors.pair();
    ASSERT_EQ(rtpSesOpenRec(p.c_str(), 0, 44100, &pair), 0);
    ASSERT_EQ(rtpSesStartRec(), 0);
    hand_over(0, 12, 8192);
    const bool reported = m_errors.wait_for(1);
    hand_over(12, 4, 8192);
    EXPECT_EQ(rtpSesStopRec(), 0);
    EXPECT_EQ(rtpSesCloseRec(), 0);

    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &previous, nullptr);
    ASSERT_TRUE(reported);
    EXPECT_EQ(m_errors.count(), 1u);
    EXPECT_EQ(m_errors.codes.at(0), 0u);
    expect_consistent_prefix(p, 8192);
}

// The writer is stuck on a pipe that nobody drains. The driver's hand-over must still return at once:
// the queue fills, further blocks are dropped and counted, and every accepted block is written once the
// pipe is read.
TEST_F(SesRecorderTest, BlockedWriterNeverHoldsUpTheHandOver) {
    const std::string p = path("pipe.wav");
    ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0);
    const int reader = ::open(p.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(rtpSesOpenRec(p.c_str(), 1, 44100, nullptr), 0);
    ASSERT_EQ(rtpSesStartRec(), 0);

    uint32_t accepted = 0;
    while (accepted < 1000 && rtpSesWriteRec(block(accepted, 8192).data(), 8192) == 0) {
        ++accepted;
    }
    ASSERT_LT(accepted, 1000u);
    EXPECT_GE(accepted, RTPSESREC_QUEUE_ENTRIES);
    uint64_t dropped = 0;
    ASSERT_EQ(rtpSesGetRecDroppedBlocks(&dropped), 0);
    EXPECT_EQ(dropped, 1u);
    EXPECT_EQ(rtpSesWriteRec(block(0, 8192).data(), 8192), -1);
    ASSERT_EQ(rtpSesGetRecDroppedBlocks(&dropped), 0);
    EXPECT_EQ(dropped, 2u);

    // Stop and close on the "engine thread" while this thread drains the pipe.
    std::thread engine([] {
        rtpSesStopRec();
        rtpSesCloseRec();  // fails for a pipe (no header to patch); the stream is still written out
    });
    std::vector<unsigned char> got;
    std::vector<unsigned char> buf(65536);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        pollfd pfd{reader, POLLIN, 0};
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "pipe not closed in time";
        if (::poll(&pfd, 1, 100) <= 0) {
            continue;
        }
        const ssize_t n = ::read(reader, buf.data(), buf.size());
        if (n == 0) {
            break;
        }
        if (n > 0) {
            got.insert(got.end(), buf.begin(), buf.begin() + n);
        }
    }
    engine.join();
    ::close(reader);
    ASSERT_EQ(got.size(), 44u + accepted * 8192);
    for (uint32_t n = 0; n < accepted; ++n) {
        const auto expected = block(n, 8192);
        ASSERT_EQ(std::memcmp(got.data() + 44 + n * 8192, expected.data(), 8192), 0) << "block " << n;
    }
}

TEST_F(SesRecorderTest, DroppedCountNeedsARecorder) {
    uint64_t dropped = 0;
    EXPECT_EQ(rtpSesGetRecDroppedBlocks(nullptr), -1);
    ASSERT_EQ(rtpSesOpenRec(path("a.wav").c_str(), 0, 44100, nullptr), 0);
    EXPECT_EQ(rtpSesGetRecDroppedBlocks(&dropped), 0);
    EXPECT_EQ(dropped, 0u);
}

}  // namespace
}  // namespace recorder_test
