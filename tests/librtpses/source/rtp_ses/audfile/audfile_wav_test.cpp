/*
 * Checks which paths and headers the default WAV codec accepts, and that the samples it delivers
 * are exact. Header cases are images built in memory, each with one expected open result, and the
 * accepted ones are also read back in full. The sox tests compare whole streams with raw PCM made
 * from the same file, once with data larger than the cache and once with data that fits in it,
 * since the player picks a different fill function for each. Both kinds are played with and
 * without repeat, because the end of the data is handled differently.
 */
#include "audfile_fixture.h"
#include "audfile_internal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace audfile_test {
namespace {

struct CanOpenCase {
    const char* path;
    bool taken;
};

class AudfileCanOpenTest : public ::testing::TestWithParam<CanOpenCase> {};

// Four characters from the last dot are compared without regard to case. So ".wave" is taken
// because it begins with ".wav", ".wa" ends too early, and "song.wav.mp3" is judged by ".mp3".
TEST_P(AudfileCanOpenTest, ExtensionFromTheLastDotOverFourCharacters) {
    EXPECT_EQ(audfile_default_codec_canopen(GetParam().path), GetParam().taken) << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(Paths, AudfileCanOpenTest,
                         ::testing::Values(CanOpenCase{"/m/song.wav", true}, CanOpenCase{"/m/SONG.WAV", true},
                                           CanOpenCase{"/m/song.wave", true}, CanOpenCase{"/m/a.b.Wav", true},
                                           CanOpenCase{"/m/song.wa", false}, CanOpenCase{"/m/song", false},
                                           CanOpenCase{"/m/song.wav.mp3", false}, CanOpenCase{"", false}));

TEST(AudfileStrncasecmp, LowersAndStopsAtTheEnd) {
    EXPECT_EQ(audfile_strncasecmp("ABC", "abc", 3), 0);
    EXPECT_EQ(audfile_strncasecmp("abc", "abd", 2), 0);
    EXPECT_LT(audfile_strncasecmp("abc", "abd", 3), 0);
    EXPECT_EQ(audfile_strncasecmp("ab", "ab", 10), 0);
    // The shorter string's terminator takes part in the comparison, so the result is 0 - 'v'.
    EXPECT_EQ(audfile_strncasecmp(".wa", ".wav", 4), -'v');
    // As an unsigned byte 0xE9 is 233 and sorts after 'a' (97); as a signed char it would be -23
    // and sort before it.
    EXPECT_GT(audfile_strncasecmp("\xE9", "a", 1), 0);  // compared as unsigned bytes
}

struct HeaderCase {
    const char* name;
    std::vector<unsigned char> file;
    int expected;
};

// Used both to build the files and to check what is played, so the two cannot drift apart. It
// holds 1000 frames.
std::vector<unsigned char> valid_data() {
    return pattern(4000);
}

// Codes differ by kind of fault: a missing, cut-off or unsupported structure is unusable, a chunk
// size near the 32-bit limit is a parameter error, and a well-formed file with an empty data chunk
// fails.
std::vector<HeaderCase> header_cases() {
    const auto fmt = chunk("fmt ", fmt_body(2, 44100, 16));
    const auto data = chunk("data", valid_data());
    // The chunk list starts at offset 12. In the wrapping case the next position would be 12 + 8 +
    // 0xFFFFFFF8 = 0x10000000C, whose low 32 bits are 12 again, so a 32-bit walk would visit the
    // same chunk for ever. In the DataBeyondEndOfFile case the header claims 5000 bytes where 4000
    // follow.
    std::vector<HeaderCase> cases = {
        {"FmtThenData", riff({fmt, data}), 0},
        {"DataBeforeFmt", riff({data, fmt}), 0},
        {"UnknownChunksSkipped", riff({chunk("LIST", std::vector<unsigned char>(10)), fmt, data}), 0},
        {"ChunkWalkCrossesWindows", riff({chunk("junk", std::vector<unsigned char>(9000)), fmt, data}), 0},
        {"Rate48000", riff({chunk("fmt ", fmt_body(2, 48000, 16)), data}), AUDFILE_ERR_UNUSABLE},
        {"Bits8", riff({chunk("fmt ", fmt_body(2, 44100, 8)), data}), AUDFILE_ERR_UNUSABLE},
        {"Mono", riff({chunk("fmt ", fmt_body(1, 44100, 16)), data}), AUDFILE_ERR_UNUSABLE},
        {"FmtShorterThan16", riff({chunk("fmt ", std::vector<unsigned char>(14)), data}),
         AUDFILE_ERR_UNUSABLE},
        {"NotRiff",
         [] {
             auto f = riff({chunk("fmt ", fmt_body(2, 44100, 16))});
             std::memcpy(f.data(), "RIFX", 4);
             return f;
         }(),
         AUDFILE_ERR_UNUSABLE},
        {"NotWave",
         [] {
             auto f = riff({chunk("fmt ", fmt_body(2, 44100, 16))});
             // The form type sits at offset 8, after the 4-byte id and the 4-byte size.
             std::memcpy(f.data() + 8, "AVI ", 4);
             return f;
         }(),
         AUDFILE_ERR_UNUSABLE},
        {"RiffSizeBeyondFile", riff({fmt, data}, 100000), AUDFILE_ERR_UNUSABLE},
        {"ShorterThanRiffHeader", {'R', 'I', 'F', 'F', 4, 0, 0}, AUDFILE_ERR_UNUSABLE},
        {"DataBeyondEndOfFile", riff({fmt, chunk("data", valid_data(), 5000)}), AUDFILE_ERR_UNUSABLE},
        {"FmtBeyondEndOfFile", riff({chunk("fmt ", fmt_body(2, 44100, 16), 64)}), AUDFILE_ERR_UNUSABLE},
        {"NoDataChunk", riff({fmt}), AUDFILE_ERR_UNUSABLE},
        {"TruncatedChunkHeader", riff({fmt, {'d', 'a', 't'}}), AUDFILE_ERR_UNUSABLE},
        // A size that wraps a 32-bit position back to the start of the chunk list must not loop.
        {"ChunkSizeWrapsToStart", riff({chunk("junk", {}, 0xFFFFFFF8), fmt, data}), AUDFILE_ERR_PARAM},
        {"HugeChunkSize", riff({fmt, chunk("LIST", {}, 0xFFFFFFFF), data}), AUDFILE_ERR_PARAM},
        {"EmptyDataChunk", riff({fmt, chunk("data", {})}), AUDFILE_ERR_FAILED},
    };
    return cases;
}

class AudfileHeaderTest : public AudfileTest, public ::testing::WithParamInterface<HeaderCase> {};

// For accepted files the full read-back shows that the data chunk was located correctly, also when
// it comes before the fmt chunk or after skipped ones. Refused files must not leave the player
// open.
TEST_P(AudfileHeaderTest, OpenResult) {
    const std::string p = write_file("t.wav", GetParam().file);
    EXPECT_EQ(audfile_open(m_player.get(), p.c_str()), GetParam().expected);
    if (GetParam().expected == 0) {
        EXPECT_EQ(m_player->state, AUDFILE_STATE_OPEN);
        EXPECT_EQ(m_player->data_len, valid_data().size());
        ASSERT_EQ(refill(), 0);
        std::vector<unsigned char> got(valid_data().size());
        EXPECT_EQ(audfile_getpcmdata(m_player.get(), got.data(), static_cast<unsigned>(got.size())), 0);
        EXPECT_EQ(got, valid_data());
    } else {
        EXPECT_NE(m_player->state, AUDFILE_STATE_OPEN);
    }
}

// The case name becomes part of the test name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Files, AudfileHeaderTest, ::testing::ValuesIn(header_cases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(AudfileTest, FailedOpenLeavesNoDescriptorOpen) {
    const std::string p = write_file("bad.wav", riff({chunk("fmt ", fmt_body(2, 48000, 16))}));
    // POSIX hands out the lowest free descriptor number. If the failed open had kept its file, the
    // second probe would get a higher number than the first.
    const int before = ::open("/dev/null", O_RDONLY);
    ::close(before);
    EXPECT_EQ(audfile_open(m_player.get(), p.c_str()), AUDFILE_ERR_UNUSABLE);
    const int after = ::open("/dev/null", O_RDONLY);
    ::close(after);
    EXPECT_EQ(after, before);
}

TEST_F(AudfileTest, FileAbove2GiBIsRefused) {
    const std::string p = path("big.wav");
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // 3000000000 is above the signed 32-bit limit of 2147483647. The file holds only zeros, so
    // getting the size error rather than the unusable one shows that the size is checked before
    // the header.
    const bool sized = ::ftruncate(fd, 3000000000LL) == 0;  // sparse
    ::close(fd);
    if (!sized) {
        GTEST_SKIP() << "the temp folder cannot hold a sparse 3 GB file";
    }
    EXPECT_EQ(audfile_open(m_player.get(), p.c_str()), AUDFILE_ERR_TOO_LARGE);
}

TEST_F(AudfileTest, MissingFileFails) {
    EXPECT_EQ(audfile_open(m_player.get(), path("none.wav").c_str()), AUDFILE_ERR_FAILED);
}

// The player lets a preset of 48000 through to the codec, and the WAV codec then overwrites it
// with the rate in the header. A caller has to read the rate again after the open.
TEST_F(AudfileTest, PresetRateOfTheSessionIsReplacedByTheFileRate) {
    const std::string p = write_wav("t.wav", pattern(4000));
    m_player->rate = 48000;
    ASSERT_EQ(audfile_open(m_player.get(), p.c_str()), 0);
    EXPECT_EQ(m_player->rate, 44100u);
    EXPECT_EQ(m_player->channels, 2);
    EXPECT_EQ(m_player->bits, 16);
}

// The WAV codec has no length and no seek: only position 0 passes the player's check, and the codec
// then refuses.
TEST_F(AudfileTest, WavCodecSeekAndPosition) {
    const std::string p = write_wav("t.wav", pattern(4000));
    ASSERT_EQ(audfile_open(m_player.get(), p.c_str()), 0);
    // Starts at -1 to show that the call really stores 0: an unknown length is reported as
    // success, not as an error.
    int64_t length = -1;
    EXPECT_EQ(audfile_getfilelength(m_player.get(), &length), 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(audfile_seek(m_player.get(), 1), AUDFILE_ERR_PARAM);
    EXPECT_EQ(audfile_seek(m_player.get(), -1), AUDFILE_ERR_PARAM);
    EXPECT_EQ(audfile_seek(m_player.get(), 0), AUDFILE_ERR_FAILED);
    int64_t position = 0;
    EXPECT_EQ(audfile_getposition(m_player.get(), &position), AUDFILE_ERR_FAILED);
}

// Reference PCM from sox, an independent reader and writer of WAV files.
class AudfileSoxTest : public AudfileTest {
protected:
    void SetUp() override {
        AudfileTest::SetUp();
        if (!have_sox()) {
            // Skipping in the set-up keeps the test body from running, but the tear-down still
            // removes the folder.
            GTEST_SKIP() << "sox is not installed";
        }
    }

    /** A sox-made 44100 Hz stereo 16-bit WAV of `seconds` with a LIST chunk, and its raw PCM. */
    std::string make(const std::string& name, const char* seconds, std::vector<unsigned char>* raw) {
        const std::string wav = path(name + ".wav");
        const std::string pcm = path(name + ".raw");
        // The two channels carry different tones, so swapped or shifted samples cannot compare
        // equal.
        EXPECT_TRUE(run("sox -q -n -r 44100 -c 2 -b 16 -e signed-integer --comment veltrano '" + wav +
                        "' synth " + seconds + " sine 440 sine 660"));
        // The raw data is converted from the finished WAV rather than generated again, so both
        // hold the same samples.
        EXPECT_TRUE(run("sox -q '" + wav + "' -t raw '" + pcm + "'"));
        *raw = read_file(pcm);
        return wav;
    }
};

// 1.3 seconds are 229320 bytes, more than the 196608-byte cache, so the player has to stream from
// the file while playing.
TEST_F(AudfileSoxTest, LongFileStreamsThroughTheCacheToTheEnd) {
    std::vector<unsigned char> raw;
    const std::string wav = make("long", "1.3", &raw);
    ASSERT_GT(raw.size(), AUDFILE_CACHE_BYTES);
    ASSERT_EQ(audfile_open(m_player.get(), wav.c_str()), 0);
    EXPECT_EQ(m_player->fill, audfile_fillfromfile);
    EXPECT_EQ(m_player->data_len, raw.size());
    ASSERT_EQ(refill(), 0);
    int last = 0;
    // Asks for 8192 bytes more than the file holds, so the loop runs past the end of the data.
    // What follows the real samples is not compared here.
    const std::vector<unsigned char> got = play(static_cast<uint32_t>(raw.size()) + 8192, 1024, &last);
    ASSERT_GE(got.size(), raw.size());
    EXPECT_TRUE(std::equal(raw.begin(), raw.end(), got.begin()));
    // Past the end without repeat: the codec reports the end and readers get silence with -3.
    EXPECT_EQ(refill(), AUDFILE_ERR_END);
    std::vector<unsigned char> buf(1024, 0xEE);
    EXPECT_EQ(audfile_getpcmdata(m_player.get(), buf.data(), 1024), AUDFILE_ERR_END);
    EXPECT_EQ(buf, std::vector<unsigned char>(1024, 0));
    EXPECT_EQ(m_player->at_end, 1);
}

TEST_F(AudfileSoxTest, LongFileRepeatsFromTheStartOfItsData) {
    std::vector<unsigned char> raw;
    const std::string wav = make("long", "1.3", &raw);
    ASSERT_EQ(audfile_open(m_player.get(), wav.c_str()), 0);
    ASSERT_EQ(audfile_enablerepeatplay(m_player.get()), 0);
    ASSERT_EQ(refill(), 0);
    // The data is 223 blocks of 1024 bytes plus 968, so the first repeat falls inside a block: 968
    // bytes from the end are followed by 56 from the start.
    const std::vector<unsigned char> got = play(static_cast<uint32_t>(raw.size() * 2 + 4096), 1024);
    ASSERT_EQ(got.size(), raw.size() * 2 + 4096);
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i], raw[i % raw.size()]) << "offset " << i;
    }
}

// 0.3 seconds are 52920 bytes, which fit in the cache, so the player loops from memory.
TEST_F(AudfileSoxTest, SmallFileLoopsSeamlesslyFromMemory) {
    std::vector<unsigned char> raw;
    const std::string wav = make("short", "0.3", &raw);
    ASSERT_LT(raw.size(), AUDFILE_CACHE_BYTES);
    ASSERT_EQ(audfile_open(m_player.get(), wav.c_str()), 0);
    EXPECT_EQ(m_player->fill, audfile_fillfrommem);
    // Repeat has to be on before the first fill: there is room for 131072 bytes, more than two
    // passes of the data, so that fill already reaches the end.
    ASSERT_EQ(audfile_enablerepeatplay(m_player.get()), 0);
    ASSERT_EQ(refill(), 0);
    // Removing the file proves the loops come from memory.
    ASSERT_EQ(::unlink(wav.c_str()), 0);
    // Five passes are 264600 bytes, more than the ring holds, so the loop point and the wrap of
    // the ring are both crossed.
    const std::vector<unsigned char> got = play(static_cast<uint32_t>(raw.size() * 5), 1024);
    ASSERT_EQ(got.size(), raw.size() * 5);
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i], raw[i % raw.size()]) << "offset " << i;
    }
}

TEST_F(AudfileSoxTest, SmallFileWithoutRepeatEndsWithSilence) {
    std::vector<unsigned char> raw;
    const std::string wav = make("short", "0.3", &raw);
    ASSERT_EQ(audfile_open(m_player.get(), wav.c_str()), 0);
    // The fill succeeds although the file is shorter than the free space; the end is reported by
    // the next fill, which finds nothing left.
    ASSERT_EQ(refill(), 0);
    std::vector<unsigned char> got(raw.size());
    // Reading exactly the cached amount is a full success, neither short nor at the end. The end
    // code comes with the first read that has no data behind it.
    EXPECT_EQ(audfile_getpcmdata(m_player.get(), got.data(), static_cast<unsigned>(got.size())), 0);
    EXPECT_EQ(got, raw);
    EXPECT_EQ(refill(), AUDFILE_ERR_END);
    std::vector<unsigned char> buf(256, 0xEE);
    EXPECT_EQ(audfile_getpcmdata(m_player.get(), buf.data(), 256), AUDFILE_ERR_END);
    EXPECT_EQ(buf, std::vector<unsigned char>(256, 0));
}

}  // namespace
}  // namespace audfile_test
