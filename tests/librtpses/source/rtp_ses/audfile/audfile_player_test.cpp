/*
 * Checks the player's cache, delayed readers, seek and argument rules against a codec invented
 * here, whose bytes encode their own stream offset. A test registers the codec table, opens a
 * made-up path, fills the cache and reads; decoding the first frame of a block then tells exactly
 * where in the stream the block came from. Positions and lengths at the codec are in frames of 4
 * bytes, while the cache and the delay offsets count bytes. The last large test puts the refill on
 * a second thread and checks that both readers still see an unbroken stream.
 */
#include "audfile_fixture.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace audfile_test {
namespace {

// A seekable stream codec made up for the tests: endless `pattern` bytes, position and length in frames.
uint32_t g_rate_at_open = 0;
// Process-wide, because the hook is a plain function pointer; the fixture sets it back to 0 before
// each test.
int g_hook_calls = 0;

bool pattern_canopen(const char* path) {
    return std::strstr(path, ".pattern") != nullptr;
}
bool refuse_canopen(const char*) {
    return false;
}
// Records the rate the player settled on before calling the codec. It sets no rate, channels or
// bits itself, so the values the tests see after an open come from the player. The length of
// 1000000 frames bounds seeking, while the read function goes on without end.
int pattern_open(AUDFILE_OBJ* player, const char*) {
    g_rate_at_open = player->rate;
    player->file_len = 1000000;
    return 0;
}
int pattern_close(AUDFILE_OBJ*) {
    return 0;
}
// `codec_pos` counts bytes, so the position reported is a quarter of it and a seek multiplies by
// 4.
int pattern_getpcmdata(AUDFILE_OBJ* player, unsigned char* buf, unsigned int bytes) {
    for (unsigned int i = 0; i < bytes; ++i) {
        buf[i] = pattern_byte(static_cast<uint64_t>(player->codec_pos) + i);
    }
    player->codec_pos += bytes;
    return static_cast<int>(bytes);
}
int pattern_getposition(AUDFILE_OBJ* player, int64_t* position) {
    *position = player->codec_pos / 4;
    return 0;
}
int pattern_seek(AUDFILE_OBJ* player, int64_t frames) {
    player->codec_pos = frames * 4;
    return 0;
}
// Returns a code that is not one of the player's own names, so a test can tell that it came from
// the codec.
int failing_open(AUDFILE_OBJ*, const char*) {
    return -7;
}
void counting_hook(AUDFILE_OBJ*, unsigned char*, unsigned int) {
    ++g_hook_calls;
}

// The first entry refuses each path and would fail its open with -7, so an open that succeeds
// shows that the player went on to the second entry. Registering a count of 1 leaves just the
// refusing codec.
const AUDFILE_CODEC kTable[] = {
    {refuse_canopen, failing_open, pattern_close, pattern_getpcmdata, pattern_getposition, pattern_seek, 1,
     nullptr},
    {pattern_canopen, pattern_open, pattern_close, pattern_getpcmdata, pattern_getposition, pattern_seek, 1,
     counting_hook},
};
// Accepts the path and then fails to open, which separates a codec's own error from the case where
// no codec wants the file.
const AUDFILE_CODEC kFailingTable[] = {
    {pattern_canopen, failing_open, pattern_close, pattern_getpcmdata, pattern_getposition, pattern_seek, 1,
     nullptr},
};

class AudfilePatternTest : public AudfileTest {
protected:
    void SetUp() override {
        // The base set-up resets the codec table, so the test table has to be registered after it.
        AudfileTest::SetUp();
        ASSERT_EQ(audfile_setcodecs(kTable, 2), 0);
        g_hook_calls = 0;
    }

    void open_and_fill() {
        ASSERT_EQ(audfile_open(m_player.get(), "/x/track.pattern"), 0);
        ASSERT_EQ(refill(), 0);
    }

    /** Reads `bytes` with the delayed reader of `peer`; the result code into *result. */
    std::vector<unsigned char> delayed(unsigned int peer, uint32_t bytes, int* result) {
        // The 0xEE filler tells a buffer the player left alone from one it filled with silence,
        // which is zeros.
        std::vector<unsigned char> buf(bytes, 0xEE);
        *result = audfile_getdelayeddata(m_player.get(), peer, buf.data(), bytes);
        return buf;
    }

    /** Stream offset of the first byte of `bytes`, found from the pattern (-1 if not a pattern run). */
    static int64_t stream_offset(const std::vector<unsigned char>& bytes) {
        // Undoes the XOR on the first four bytes to get the frame number: 5B 5E 5A 5A gives
        // 0x0401, frame 1025, so offset 4100. The loop then checks the whole block against the
        // pattern, so a gap, a stale part or a run of silence gives -1.
        const uint64_t frame =
            static_cast<uint64_t>(bytes[0] ^ 0x5A) | static_cast<uint64_t>(bytes[1] ^ 0x5A) << 8 |
            static_cast<uint64_t>(bytes[2] ^ 0x5A) << 16 | static_cast<uint64_t>(bytes[3] ^ 0x5A) << 24;
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] != pattern_byte(frame * 4 + i)) {
                return -1;
            }
        }
        return static_cast<int64_t>(frame * 4);
    }
};

TEST_F(AudfileTest, CodecTableChoice) {
    EXPECT_EQ(audfile_setcodecs(nullptr, 1), AUDFILE_ERR_PARAM);
    EXPECT_EQ(audfile_setcodecs(kTable, 0), AUDFILE_ERR_PARAM);
    ASSERT_EQ(audfile_setcodecs(kTable, 1), 0);  // only the refusing codec
    // AUDFILE_ERR_UNUSABLE rather than -7 shows that the refusing codec's open was not called.
    EXPECT_EQ(audfile_open(m_player.get(), "/x/a.pattern"), AUDFILE_ERR_UNUSABLE);
    EXPECT_EQ(audfile_open(m_player.get(), ""), AUDFILE_ERR_PARAM);
    EXPECT_EQ(audfile_open(m_player.get(), nullptr), AUDFILE_ERR_PARAM);
    EXPECT_EQ(audfile_open(nullptr, "/x/a.pattern"), AUDFILE_ERR_PARAM);
    ASSERT_EQ(audfile_setcodecs(kFailingTable, 1), 0);
    EXPECT_EQ(audfile_open(m_player.get(), "/x/a.pattern"), -7);  // codec codes pass through
    EXPECT_NE(m_player->state, AUDFILE_STATE_OPEN);
    // With the registered table the WAV codec is no longer asked.
    const std::string wav = write_wav("t.wav", pattern(400));
    // The failing table is still registered and its check looks for ".pattern" in the path, so the
    // WAV path finds no taker until the reset.
    EXPECT_EQ(audfile_open(m_player.get(), wav.c_str()), AUDFILE_ERR_UNUSABLE);
    ASSERT_EQ(audfile_resetcodecs(), 0);
    EXPECT_EQ(audfile_open(m_player.get(), wav.c_str()), 0);
}

class AudfilePresetRateTest : public AudfilePatternTest,
                              public ::testing::WithParamInterface<std::pair<uint32_t, uint32_t>> {};

// The rate is settled before the codec's open runs: 48000 and 44100 reach it unchanged, while
// 32000 and 0 arrive as 44100.
TEST_P(AudfilePresetRateTest, OnlyA48000PresetIsKept) {
    m_player->rate = GetParam().first;
    ASSERT_EQ(audfile_open(m_player.get(), "/x/a.pattern"), 0);
    EXPECT_EQ(g_rate_at_open, GetParam().second);
    EXPECT_EQ(m_player->channels, 2);
    EXPECT_EQ(m_player->bits, 16);
}

INSTANTIATE_TEST_SUITE_P(Rates, AudfilePresetRateTest,
                         ::testing::Values(std::make_pair(48000u, 48000u), std::make_pair(44100u, 44100u),
                                           std::make_pair(32000u, 44100u), std::make_pair(0u, 44100u)));

TEST_F(AudfilePatternTest, NotOpenAndBadArguments) {
    AUDFILE_OBJ* p = m_player.get();
    unsigned int free = 0;
    int64_t value = 0;
    unsigned char buf[16];
    EXPECT_EQ(audfile_close(p), AUDFILE_ERR_NOT_OPEN);
    EXPECT_EQ(audfile_enablerepeatplay(p), AUDFILE_ERR_NOT_OPEN);
    EXPECT_EQ(audfile_calcfreesize(p, &free), AUDFILE_ERR_NOT_OPEN);
    EXPECT_EQ(audfile_fillpcmdata(p, 100), AUDFILE_ERR_NOT_OPEN);
    EXPECT_EQ(audfile_getpcmdata(p, buf, 16), AUDFILE_ERR_NOT_OPEN);
    EXPECT_EQ(audfile_setauddelay(p, 0, 100), AUDFILE_ERR_NOT_OPEN);
    EXPECT_EQ(audfile_getdelayeddata(p, 0, buf, 16), AUDFILE_ERR_NOT_OPEN);
    EXPECT_EQ(audfile_getfilelength(p, &value), AUDFILE_ERR_NOT_OPEN);
    EXPECT_EQ(audfile_seek(p, 0), AUDFILE_ERR_NOT_OPEN);
    EXPECT_EQ(audfile_close(nullptr), AUDFILE_ERR_PARAM);
    // The player is not open here either, so this result also fixes the order of the checks: a
    // null output pointer is reported before the closed state.
    EXPECT_EQ(audfile_calcfreesize(p, nullptr), AUDFILE_ERR_PARAM);

    open_and_fill();
    EXPECT_EQ(audfile_getpcmdata(p, buf, 0), AUDFILE_ERR_PARAM);
    EXPECT_EQ(audfile_getpcmdata(p, nullptr, 16), AUDFILE_ERR_PARAM);
    // Peer index 11 is out of range for both the delayed read and the delay setting.
    EXPECT_EQ(audfile_getdelayeddata(p, 11, buf, 16), AUDFILE_ERR_PARAM);
    EXPECT_EQ(audfile_setauddelay(p, 11, 100), AUDFILE_ERR_PARAM);
    EXPECT_EQ(audfile_fillpcmdata(p, 0), 0);
    EXPECT_EQ(audfile_close(p), 0);
    EXPECT_EQ(p->state, AUDFILE_STATE_CLOSED);
    EXPECT_EQ(audfile_close(p), AUDFILE_ERR_NOT_OPEN);
    // A closed player opens again.
    open_and_fill();
}

// A fill stops 65536 bytes short of the ring size: 196608 - 65536 = 131072. Asking for 1000000
// bytes is therefore cut to 131072 and still returns 0, and a further fill into the full cache
// succeeds without moving the write position.
TEST_F(AudfilePatternTest, OneFillHoldsTheCacheLessItsMargin) {
    unsigned int free = 99;
    ASSERT_EQ(audfile_open(m_player.get(), "/x/a.pattern"), 0);
    ASSERT_EQ(audfile_calcfreesize(m_player.get(), &free), 0);
    EXPECT_EQ(free, 131072u);
    ASSERT_EQ(audfile_fillpcmdata(m_player.get(), 1000000), 0);
    EXPECT_EQ(m_player->cache_write, 131072u);
    ASSERT_EQ(audfile_calcfreesize(m_player.get(), &free), 0);
    EXPECT_EQ(free, 0u);
    EXPECT_EQ(audfile_fillpcmdata(m_player.get(), 4096), 0);
    EXPECT_EQ(m_player->cache_write, 131072u);
}

TEST_F(AudfilePatternTest, MainReaderWrapsTheRingAndCallsTheHook) {
    open_and_fill();
    // Several trips round the 196608-byte ring with refills at the low-water mark.
    const std::vector<unsigned char> got = play(4 * AUDFILE_CACHE_BYTES, 1000);
    ASSERT_EQ(got.size(), 4 * AUDFILE_CACHE_BYTES);
    EXPECT_EQ(stream_offset(got), 0);
    // The hook runs once per main read: 786432 bytes in blocks of 1000 take 787 reads, the last
    // one partly trimmed by the helper.
    EXPECT_EQ(g_hook_calls, static_cast<int>((4 * AUDFILE_CACHE_BYTES + 999) / 1000));
}

TEST_F(AudfilePatternTest, UnderrunGivesWhatIsCachedThenSilence) {
    open_and_fill();
    // Leaves exactly 1000 bytes in the cache, so the next read of 4000 gets 1000 bytes of audio
    // and 3000 zeros.
    std::vector<unsigned char> buf(131072 - 1000);
    ASSERT_EQ(audfile_getpcmdata(m_player.get(), buf.data(), static_cast<unsigned>(buf.size())), 0);
    std::vector<unsigned char> tail(4000, 0xEE);
    EXPECT_EQ(audfile_getpcmdata(m_player.get(), tail.data(), 4000), AUDFILE_ERR_SHORT);
    EXPECT_EQ(stream_offset({tail.begin(), tail.begin() + 1000}), 131072 - 1000);
    EXPECT_EQ(std::vector<unsigned char>(tail.begin() + 1000, tail.end()),
              std::vector<unsigned char>(3000, 0));
    // With nothing cached the read is still answered with a full block of silence and the same
    // short code.
    EXPECT_EQ(audfile_getpcmdata(m_player.get(), tail.data(), 4000), AUDFILE_ERR_SHORT);
    EXPECT_EQ(tail, std::vector<unsigned char>(4000, 0));
}

// `stored_ms` is the delay the player keeps after limiting the requested one, and `offset` is the
// resulting lead over the main reader in bytes.
struct DelayCase {
    uint32_t rate;
    uint32_t delay_ms;
    uint32_t stored_ms;
    uint32_t offset;
};

class AudfileDelayTest : public AudfilePatternTest, public ::testing::WithParamInterface<DelayCase> {};

// The main reader is moved to 4096 first, so the result shows that the lead is counted from its
// current position and not from the start of the stream: 100 ms at 44100 Hz is expected at 4096 +
// 17644 = 21740.
TEST_P(AudfileDelayTest, DelayedReaderRunsAheadOfTheMainReader) {
    const DelayCase& c = GetParam();
    m_player->rate = c.rate;
    open_and_fill();
    std::vector<unsigned char> main(4096);
    ASSERT_EQ(audfile_getpcmdata(m_player.get(), main.data(), 4096), 0);
    ASSERT_EQ(audfile_setauddelay(m_player.get(), 3, c.delay_ms), 0);
    EXPECT_EQ(m_player->delayed[3].delay_ms, c.stored_ms);
    int r = 1;
    const auto got = delayed(3, 2048, &r);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(m_player->delayed[3].offset, c.offset);
    EXPECT_LE(c.offset, AUDFILE_CACHE_MARGIN);
    EXPECT_EQ(stream_offset(got), 4096 + static_cast<int64_t>(c.offset));
    // It then advances by what it reads, independently of the main reader.
    const auto next = delayed(3, 2048, &r);
    EXPECT_EQ(stream_offset(next), 4096 + static_cast<int64_t>(c.offset) + 2048);
}

// The expected offsets are the delay in bytes, rounded down, plus one frame: 1 ms at 44100 Hz is
// 176.4, so 176 + 4 = 180. The lead must stay within the 65536-byte margin, hence the limits: 371
// ms gives 65444 + 4, while 372 ms would need 65620. At 48000 Hz, 341 ms gives 65472 + 4 and 342
// ms would need 65664.
INSTANTIATE_TEST_SUITE_P(Delays, AudfileDelayTest,
                         ::testing::Values(DelayCase{44100, 100, 100, 17644},
                                           DelayCase{44100, 1000, 371, 65448},
                                           DelayCase{48000, 1000, 341, 65476}, DelayCase{44100, 1, 1, 180}));

// Setting a delay of 0 is accepted, but the reader then counts as not set: reads are refused and
// the buffer keeps its filler, unlike a short read, which writes silence. Asking twice shows that
// a refused read does not switch the reader on.
TEST_F(AudfilePatternTest, ZeroDelayReadsNothing) {
    open_and_fill();
    int r = 0;
    EXPECT_EQ(audfile_setauddelay(m_player.get(), 0, 0), 0);
    const auto got = delayed(0, 64, &r);
    EXPECT_EQ(r, AUDFILE_ERR_PARAM);
    EXPECT_EQ(got, std::vector<unsigned char>(64, 0xEE));
    delayed(0, 64, &r);
    EXPECT_EQ(r, AUDFILE_ERR_PARAM);
    delayed(5, 64, &r);  // never set
    EXPECT_EQ(r, AUDFILE_ERR_PARAM);
}

// A delay taken while fewer bytes are cached than its offset must not read the ring's old contents: the
// reader waits for the refill and then plays from the right place.
TEST_F(AudfilePatternTest, DelayBeyondTheCachedDataWaitsForTheRefill) {
    open_and_fill();
    std::vector<unsigned char> main(131072 - 4000);
    ASSERT_EQ(audfile_getpcmdata(m_player.get(), main.data(), static_cast<unsigned>(main.size())), 0);
    ASSERT_EQ(audfile_setauddelay(m_player.get(), 1, 100), 0);  // 17644 bytes ahead, 4000 are cached
    int r = 0;
    const auto early = delayed(1, 2048, &r);
    EXPECT_EQ(r, AUDFILE_ERR_SHORT);
    EXPECT_EQ(early, std::vector<unsigned char>(2048, 0));
    ASSERT_EQ(refill(), 0);
    const auto got = delayed(1, 2048, &r);
    EXPECT_EQ(r, 0);
    // The refused block did not use up any of the stream: the first audio comes from 127072 +
    // 17644 = 144716.
    EXPECT_EQ(stream_offset(got), static_cast<int64_t>(main.size()) + 17644);
}

TEST_F(AudfilePatternTest, SeekDropsTheOldCacheAndReplacesTheDelayedReaders) {
    open_and_fill();
    ASSERT_EQ(audfile_setauddelay(m_player.get(), 2, 100), 0);
    int r = 0;
    delayed(2, 1024, &r);
    ASSERT_EQ(r, 0);
    std::vector<unsigned char> main(8192);
    ASSERT_EQ(audfile_getpcmdata(m_player.get(), main.data(), 8192), 0);

    EXPECT_EQ(audfile_seek(m_player.get(), 1000001), AUDFILE_ERR_PARAM);  // beyond file_len
    // Frame 250000 is byte 1000000 of the stream. The position is right at once, before any
    // refill, while the cache is empty until the next fill.
    ASSERT_EQ(audfile_seek(m_player.get(), 250000), 0);
    int64_t position = 0;
    EXPECT_EQ(audfile_getposition(m_player.get(), &position), 0);
    EXPECT_EQ(position, 250000);
    // Nothing from before the seek is left to play.
    EXPECT_EQ(audfile_getpcmdata(m_player.get(), main.data(), 8192), AUDFILE_ERR_SHORT);
    EXPECT_EQ(main, std::vector<unsigned char>(8192, 0));
    ASSERT_EQ(refill(), 0);
    ASSERT_EQ(audfile_getpcmdata(m_player.get(), main.data(), 8192), 0);
    // The silent read just before did not advance the stream, so audio starts exactly at the seek
    // target.
    EXPECT_EQ(stream_offset(main), 250000 * 4);
    // The delayed reader keeps its delay and is placed anew ahead of the main reader.
    const auto got = delayed(2, 1024, &r);
    EXPECT_EQ(r, 0);
    // The lead is taken from the main reader after its 8192 bytes: 1000000 + 8192 + 17644 =
    // 1025836. The 1024 bytes read ahead before the seek play no part.
    EXPECT_EQ(stream_offset(got), 250000 * 4 + 8192 + 17644);
}

// A delayed reader that was not read for a while falls behind the main reader, where the refill may
// already have written newer audio over its bytes; it is placed anew instead of reading them.
TEST_F(AudfilePatternTest, OvertakenDelayedReaderIsPlacedAnew) {
    open_and_fill();
    ASSERT_EQ(audfile_setauddelay(m_player.get(), 4, 100), 0);
    int r = 0;
    delayed(4, 1024, &r);
    ASSERT_EQ(r, 0);
    // Ten reads free 40960 bytes, less than the 65536 at which the helper refills, so nothing has
    // been overwritten yet. Being behind the main reader is enough to have the delayed one placed
    // anew.
    const std::vector<unsigned char> skipped = play(40960, 4096);  // passes the reader at 18668
    ASSERT_EQ(skipped.size(), 40960u);
    const auto got = delayed(4, 1024, &r);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(stream_offset(got), 40960 + 17644);
}

// The audio thread reads the main and a delayed stream while the engine thread refills on request, as
// in a session: both streams stay continuous (no torn or stale bytes) across many trips round the ring.
TEST_F(AudfilePatternTest, ReadersAndRefillOnTwoThreadsStayContinuous) {
    // The first fill and the delay are set before the second thread starts, so the threads share
    // just the reads and the refills.
    open_and_fill();
    ASSERT_EQ(audfile_setauddelay(m_player.get(), 7, 100), 0);
    constexpr uint32_t kBlock = 1024;
    constexpr uint32_t kDelayOffset = 17644;
    constexpr uint64_t kTotal = 8 * AUDFILE_CACHE_BYTES;

    std::mutex mutex;
    std::condition_variable changed;
    bool want_refill = false;
    bool finished = false;
    std::thread engine([&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return want_refill || finished; });
            if (finished) {
                return;
            }
            // Cleared before the refill runs, so a request made while the lock is released is kept
            // for the next round.
            want_refill = false;
            // The refill runs without the mutex, so the lock does not serialise the cache
            // accesses; the player's own handling of its positions has to hold up.
            lock.unlock();
            refill();
            // Taking the lock again before notifying closes the gap in which the reader has found
            // too little data but is not yet asleep; a notice sent then would be lost.
            lock.lock();
            changed.notify_all();
        }
    });

    // Turns free space back into cached bytes: 111380 free means 131072 - 111380 = 19692 still
    // unread.
    auto unread = [&] {
        unsigned int free = 0;
        audfile_calcfreesize(m_player.get(), &free);
        return free > 0 ? AUDFILE_CACHE_BYTES - AUDFILE_CACHE_MARGIN - free : 131072u;
    };
    std::vector<unsigned char> main_block(kBlock);
    std::vector<unsigned char> delayed_block(kBlock);
    uint64_t main_offset = 0;
    bool continuous = true;
    // One limit for the whole run, shared by all waits, so a stalled refill fails the test instead
    // of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (main_offset < kTotal && continuous) {
        // The delayed read of a cycle ends 17644 + 1024 = 18668 bytes ahead of the main reader.
        // One more block on top makes the threshold 19692, so neither read of the cycle can come
        // up short.
        if (unread() < kBlock + kDelayOffset + kBlock) {
            std::unique_lock<std::mutex> lock(mutex);
            want_refill = true;
            changed.notify_all();
            ASSERT_TRUE(
                changed.wait_until(lock, deadline, [&] { return unread() >= 2 * kBlock + kDelayOffset; }));
        }
        // A cycle captures (the delayed read for the peer's send) before it renders (the main read).
        ASSERT_EQ(audfile_getdelayeddata(m_player.get(), 7, delayed_block.data(), kBlock), 0);
        ASSERT_EQ(audfile_getpcmdata(m_player.get(), main_block.data(), kBlock), 0);
        // Because the delayed block was read first, its lead counts from the main offset before
        // this cycle's main read. With the two reads swapped, the first delayed block would start
        // 1024 bytes later.
        continuous = stream_offset(main_block) == static_cast<int64_t>(main_offset) &&
                     stream_offset(delayed_block) == static_cast<int64_t>(main_offset + kDelayOffset);
        main_offset += kBlock;
    }
    {
        // Set under the mutex so that the engine thread cannot miss it between testing its
        // condition and going to sleep.
        std::lock_guard<std::mutex> guard(mutex);
        finished = true;
    }
    changed.notify_all();
    engine.join();
    // The offset has already moved past the failing block, so one block is taken off to name its
    // start.
    EXPECT_TRUE(continuous) << "at stream offset " << main_offset - kBlock;
    EXPECT_EQ(main_offset, kTotal);
}

// A code outside the table gets a fixed fallback name, which matters because codec codes such as
// -7 are passed through to callers.
TEST_F(AudfilePatternTest, ErrorNames) {
    EXPECT_STREQ(audfile_ErrorName(AUDFILE_ERR_SHORT), "AUDFILE_ERR_SHORT");
    EXPECT_STREQ(audfile_ErrorName(-99), "AUDFILE_UNKNOWN");
    EXPECT_STREQ(audfile_ErrorText(AUDFILE_ERR_END), "end of data");
}

}  // namespace
}  // namespace audfile_test
