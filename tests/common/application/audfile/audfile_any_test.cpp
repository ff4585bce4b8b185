// The file codec over real files that sox makes: formats, rates and channel counts arrive as 16-bit
// stereo at the player's rate; ends, repeats and seeks behave as the player expects.

#include "AudioVectors.h"

#include <QlAudFileCodecs.h>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using veltrano_test::amplitudeAt;
using veltrano_test::decibels;
using veltrano_test::splitStereo;

class AnyCodecTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!veltrano_test::haveSox()) {
            GTEST_SKIP() << "sox is not installed: it makes the test vectors";
        }
        ASSERT_TRUE(m_folder.made());
    }
    void TearDown() override {
        if (m_player->codec_handle != 0) {
            EXPECT_EQ(audfile_any_close(m_player.get()), 0);
        }
    }

    /** Makes `name` with `sox <format> -n <format> <name> <effects>`. */
    std::string make(const std::string& name, const std::string& format, const std::string& effects) {
        const std::string path = m_folder.file(name);
        // The format goes on the null input too, so sox makes the samples at the file's own rate.
        EXPECT_TRUE(veltrano_test::sox(format + " -n " + format + " " + path + " " + effects)) << name;
        return path;
    }

    int open(const std::string& path, uint32_t rate) {
        *m_player = AUDFILE_OBJ{};
        m_player->rate = rate;
        return audfile_any_open(m_player.get(), path.c_str());
    }

    /** Reads blocks of `block` bytes until the codec gives no more (or `limit` bytes). */
    std::vector<unsigned char> readAll(unsigned int block = 4096, size_t limit = 1u << 24) {
        std::vector<unsigned char> all;
        std::vector<unsigned char> buf(block);
        while (all.size() < limit) {
            const int got = audfile_any_getpcmdata(m_player.get(), buf.data(), block);
            if (got <= 0) {
                m_last = got;
                break;
            }
            all.insert(all.end(), buf.begin(), buf.begin() + got);
        }
        return all;
    }

    std::vector<unsigned char> read(unsigned int bytes) {
        std::vector<unsigned char> buf(bytes);
        m_last = audfile_any_getpcmdata(m_player.get(), buf.data(), bytes);
        buf.resize(m_last > 0 ? static_cast<size_t>(m_last) : 0);
        return buf;
    }

    int64_t positionMs() {
        int64_t position = -1;
        EXPECT_EQ(audfile_any_getposition(m_player.get(), &position), 0);
        return position;
    }

    veltrano_test::TempFolder m_folder{"veltrano-audfile-any"};
    std::unique_ptr<AUDFILE_OBJ> m_player = std::make_unique<AUDFILE_OBJ>();
    int m_last = 0;
};

struct FormatCase {
    const char* name;
    const char* file;
    const char* format;   // sox output options
    const char* effects;  // sox effects after the output name
    uint32_t player_rate;
    double left_hz;
    double right_hz;
};

// Every tone has the amplitude 0.5 of full scale (16384) and lasts one second.
const FormatCase kFormats[] = {
    {"Flac96k24BitMono", "a.flac", "-r 96000 -b 24 -c 1", "synth 1 sine 1000 vol 0.5", 48000, 1000, 1000},
    {"Wav44kStereo", "a.wav", "-r 44100 -b 16 -c 2", "synth 1 sine 1000 sine 1500 vol 0.5", 48000, 1000,
     1500},
    {"Aiff48kStereo", "a.aiff", "-r 48000 -b 16 -c 2", "synth 1 sine 1000 sine 2000 vol 0.5", 48000, 1000,
     2000},
    {"OggVorbis44k", "a.ogg", "-r 44100 -c 2", "synth 1 sine 1000 sine 1000 vol 0.5", 44100, 1000, 1000},
    {"Wav22kFourChannelsKeepsTheFirstTwo", "a.wav", "-r 22050 -b 16 -c 4",
     "synth 1 sine 1000 sine 2000 sine 3000 sine 4000 vol 0.5", 44100, 1000, 2000},
    {"FloatWav32k", "a.wav", "-r 32000 -e floating-point -b 32 -c 1", "synth 1 sine 1000 vol 0.5", 48000,
     1000, 1000},
};

class AnyCodecFormat : public AnyCodecTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(AnyCodecFormat, ArrivesAsSixteenBitStereoAtThePlayersRate) {
    const FormatCase& c = GetParam();
    const std::string path = make(c.file, c.format, c.effects);
    ASSERT_EQ(open(path, c.player_rate), 0);
    EXPECT_EQ(m_player->file_len, 1000);

    const auto pcm = readAll();
    EXPECT_EQ(m_last, AUDFILE_ERR_END);
    EXPECT_EQ(m_player->at_end, 1);
    const auto stereo = splitStereo(pcm);
    // One second at the player's rate, give or take what the converter holds back at the end.
    EXPECT_NEAR(static_cast<double>(stereo.left.size()), c.player_rate, 0.002 * c.player_rate);
    EXPECT_EQ(positionMs(), static_cast<int64_t>(stereo.left.size() * 1000 / c.player_rate));

    const size_t from = c.player_rate / 10;
    const size_t count = c.player_rate / 2;
    const double rate = c.player_rate;
    EXPECT_NEAR(decibels(amplitudeAt(stereo.left, from, count, c.left_hz, rate) / 16384.0), 0.0, 1.0);
    EXPECT_NEAR(decibels(amplitudeAt(stereo.right, from, count, c.right_hz, rate) / 16384.0), 0.0, 1.0);
    if (c.left_hz == c.right_hz && std::string(c.format).find("-c 1") != std::string::npos) {
        EXPECT_EQ(stereo.left, stereo.right) << "mono goes to both channels alike";
    }
    if (c.left_hz != c.right_hz) {
        // Each channel carries its own tone only: the other one is at least 40 dB down.
        EXPECT_LT(amplitudeAt(stereo.left, from, count, c.right_hz, rate), 164.0);
        EXPECT_LT(amplitudeAt(stereo.right, from, count, c.left_hz, rate), 164.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, AnyCodecFormat, ::testing::ValuesIn(kFormats),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// sox here writes no MP3: libsndfile (with LAME) encodes the tone sox made. Its encoder is given
// floats: its 16-bit input path doubles the level.
TEST_F(AnyCodecTest, Mp3IsReadToo) {
    const std::string wav = make("a.wav", "-r 44100 -b 16 -c 2", "synth 1 sine 1000 sine 1000 vol 0.5");
    const std::string mp3 = m_folder.file("a.mp3");
    SF_INFO in_info{};
    SNDFILE* in = sf_open(wav.c_str(), SFM_READ, &in_info);
    ASSERT_NE(in, nullptr);
    SF_INFO out_info{};
    out_info.samplerate = in_info.samplerate;
    out_info.channels = in_info.channels;
    out_info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    if (sf_format_check(&out_info) == 0) {
        sf_close(in);
        GTEST_SKIP() << "this libsndfile writes no MP3";
    }
    SNDFILE* out = sf_open(mp3.c_str(), SFM_WRITE, &out_info);
    ASSERT_NE(out, nullptr);
    std::vector<float> frames(static_cast<size_t>(in_info.frames * in_info.channels));
    ASSERT_EQ(sf_readf_float(in, frames.data(), in_info.frames), in_info.frames);
    ASSERT_EQ(sf_writef_float(out, frames.data(), in_info.frames), in_info.frames);
    sf_close(in);
    sf_close(out);

    ASSERT_EQ(open(mp3, 48000), 0);
    const auto stereo = splitStereo(readAll());
    EXPECT_EQ(m_last, AUDFILE_ERR_END);
    // The encoder adds a little at both ends.
    EXPECT_NEAR(static_cast<double>(stereo.left.size()), 48000.0, 0.05 * 48000);
    EXPECT_NEAR(decibels(amplitudeAt(stereo.left, 9600, 24000, 1000, 48000) / 16384.0), 0.0, 1.0);
    EXPECT_NEAR(decibels(amplitudeAt(stereo.right, 9600, 24000, 1000, 48000) / 16384.0), 0.0, 1.0);
}

TEST_F(AnyCodecTest, SameRateIsBitExact) {
    const std::string path = make("a.aiff", "-r 44100 -b 16 -c 2", "synth 0.5 sine 440 sine 660 vol 0.7");
    const std::string raw = m_folder.file("a.raw");
    ASSERT_TRUE(veltrano_test::sox(path + " -t raw -e signed -b 16 -L " + raw));
    std::ifstream in(raw, std::ios::binary);
    const std::vector<unsigned char> expected((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(open(path, 44100), 0);
    EXPECT_EQ(readAll(1000), expected);
}

TEST_F(AnyCodecTest, RefusesWhatIsNoAudio) {
    const std::string text = m_folder.file("notes.wav");
    std::ofstream(text) << "these are no audio frames, only words\n";
    EXPECT_EQ(open(text, 44100), AUDFILE_ERR_UNUSABLE);
    EXPECT_EQ(m_player->codec_handle, 0);
    EXPECT_EQ(open(m_folder.file("missing.flac"), 44100), AUDFILE_ERR_FAILED);

    // A header without a single frame opens, and its first read says it is unusable.
    const std::string empty = make("empty.wav", "-r 44100 -b 16 -c 2", "trim 0 0");
    ASSERT_EQ(open(empty, 48000), 0);
    EXPECT_EQ(m_player->file_len, 0);
    read(4096);
    EXPECT_EQ(m_last, AUDFILE_ERR_UNUSABLE);
}

TEST_F(AnyCodecTest, ReadsWholeFramesOnly) {
    ASSERT_EQ(open(make("a.wav", "-r 44100 -b 16 -c 2", "synth 0.1 sine 1000"), 48000), 0);
    EXPECT_EQ(read(10).size(), 8u);
    EXPECT_EQ(read(3).size(), 0u);
    EXPECT_EQ(m_last, 0);
    EXPECT_EQ(m_player->codec_pos, 2);
}

TEST_F(AnyCodecTest, EndWithoutRepeatGivesTheRestThenEnd) {
    // 1000 frames at the same rate: no converter, so the counts are exact.
    ASSERT_EQ(open(make("a.wav", "-r 44100 -b 16 -c 2", "synth 1000s sine 1000"), 44100), 0);
    EXPECT_EQ(read(3600).size(), 3600u);
    EXPECT_EQ(read(3600).size(), 400u);
    EXPECT_EQ(m_player->at_end, 0);
    read(3600);
    EXPECT_EQ(m_last, AUDFILE_ERR_END);
    EXPECT_EQ(m_player->at_end, 1);
}

TEST_F(AnyCodecTest, RepeatWrapsWithinOneRead) {
    ASSERT_EQ(open(make("a.wav", "-r 44100 -b 16 -c 2", "synth 1000s sine 1000 sine 1300"), 44100), 0);
    const auto first = read(4000);
    m_player->repeat = 1;
    ASSERT_EQ(audfile_any_seek(m_player.get(), 0), 0);
    const auto looped = read(6000);
    ASSERT_EQ(looped.size(), 6000u);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), looped.begin()));
    EXPECT_TRUE(std::equal(first.begin(), first.begin() + 2000, looped.begin() + 4000));
    EXPECT_EQ(m_player->codec_pos, 500);
    EXPECT_EQ(m_player->at_end, 0);
}

TEST_F(AnyCodecTest, RepeatThroughTheConverterKeepsTheTone) {
    ASSERT_EQ(open(make("a.wav", "-r 44100 -b 16 -c 1", "synth 0.25 sine 1000 vol 0.5"), 48000), 0);
    m_player->repeat = 1;
    const auto stereo = splitStereo(read(48000 * 4));  // one second in one read: four passes
    ASSERT_EQ(stereo.left.size(), 48000u);
    EXPECT_NEAR(decibels(amplitudeAt(stereo.left, 0, 48000, 1000, 48000) / 16384.0), 0.0, 1.0);
}

TEST_F(AnyCodecTest, SeekMovesFileAndPlayerFramesByTheirOwnRates) {
    // One second of silence, then one second of tone: where the tone starts shows the file frame.
    ASSERT_EQ(open(make("a.wav", "-r 44100 -b 16 -c 2", "synth 1 sine 1000 vol 0.5 pad 1"), 48000), 0);
    EXPECT_EQ(m_player->file_len, 2000);

    ASSERT_EQ(audfile_any_seek(m_player.get(), 1000), 0);
    EXPECT_EQ(m_player->codec_pos, 48000);
    EXPECT_EQ(positionMs(), 1000);
    auto stereo = splitStereo(read(4 * 480));
    EXPECT_GT(veltrano_test::rms(stereo.left, 8, 400), 5000.0) << "the tone starts at file frame 44100";

    // 10 ms before the tone: 480 silent frames at the player's rate, then the tone. Nothing of what the
    // converter held before the seek may leak into them.
    ASSERT_EQ(audfile_any_seek(m_player.get(), 990), 0);
    EXPECT_EQ(m_player->codec_pos, 47520);
    stereo = splitStereo(read(4 * 960));
    EXPECT_LT(veltrano_test::rms(stereo.left, 0, 460), 20.0);
    EXPECT_GT(veltrano_test::rms(stereo.left, 500, 400), 5000.0);

    EXPECT_EQ(audfile_any_seek(m_player.get(), 5000), AUDFILE_ERR_FAILED);
}

TEST_F(AnyCodecTest, RegisteredTableSendsFilesHereAndTheReservedNameToTheMetronome) {
    ASSERT_EQ(audfile_register_engine_codecs(nullptr), 0);
    const std::string path = make("a.flac", "-r 96000 -b 24 -c 1", "synth 0.5 sine 1000 vol 0.5");
    m_player->rate = 48000;
    ASSERT_EQ(audfile_open(m_player.get(), path.c_str()), 0);
    EXPECT_EQ(m_player->getpcmdata, audfile_any_getpcmdata);
    EXPECT_EQ(m_player->rate, 48000u);
    unsigned int free = 0;
    ASSERT_EQ(audfile_calcfreesize(m_player.get(), &free), 0);
    ASSERT_EQ(audfile_fillpcmdata(m_player.get(), free), 0);
    std::vector<unsigned char> block(4 * 4800);
    EXPECT_EQ(audfile_getpcmdata(m_player.get(), block.data(), static_cast<unsigned int>(block.size())), 0);
    const auto stereo = splitStereo(block);
    EXPECT_NEAR(decibels(amplitudeAt(stereo.left, 480, 4000, 1000, 48000) / 16384.0), 0.0, 1.0);
    EXPECT_EQ(audfile_seek(m_player.get(), 501), AUDFILE_ERR_PARAM) << "beyond the file length";
    EXPECT_EQ(audfile_seek(m_player.get(), 250), 0);
    EXPECT_EQ(audfile_close(m_player.get()), 0);

    ASSERT_EQ(audfile_open(m_player.get(), AUDFILE_METRONOME_NAME), 0);
    EXPECT_EQ(m_player->getpcmdata, audfile_metronome_getpcmdata);
    EXPECT_EQ(m_player->hook_getpcmdata, audfile_metronome_hook_getpcmdata);
    EXPECT_EQ(audfile_close(m_player.get()), 0);

    const std::string text = m_folder.file("notes.txt");
    std::ofstream(text) << "no audio";
    EXPECT_EQ(audfile_open(m_player.get(), text.c_str()), AUDFILE_ERR_UNUSABLE);
    audfile_resetcodecs();
}

}  // namespace
