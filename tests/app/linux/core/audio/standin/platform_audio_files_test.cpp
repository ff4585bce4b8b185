// The tone and WAV sources and the WAV sink, checked with libsndfile as the independent reader and
// writer.

#include <platform_audio_sources.h>
#include <platform_audio_wav_sink.h>

#include <TempFolder.h>

#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using VELTRANO::PlatformAudio::ToneSource;
using VELTRANO::PlatformAudio::WavFileSink;
using VELTRANO::PlatformAudio::WavFileSource;

using veltrano_test::TempFolder;

// Takes interleaved samples, whose count must be a multiple of the channels. An empty list gives a
// file with a header and no frames. The ASSERT macros need a void function, and a failure ends
// this helper, not the calling test.
void writeWav(const std::string& path, int rate, int channels, const std::vector<short>& samples) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // There is no handle after a failed open, so the reason is asked for with a null one.
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // This call counts single samples, not frames, so the vector's size fits for any number of
    // channels.
    ASSERT_EQ(sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size())),
              static_cast<sf_count_t>(samples.size()));
    sf_close(file);
}

TEST(PlatformAudioTone, GivesTheSineOnBothChannelsAcrossBlocks) {
    ToneSource tone(1000.0, 0.5, 48000);
    std::vector<double> all;
    std::vector<double> block(2 * 100);
    for (int i = 0; i < 10; ++i) {  // blocks of 100 frames do not divide the 48-frame period
        tone.read(block.data(), 100);
        all.insert(all.end(), block.begin(), block.end());
    }
    for (size_t f = 0; f < all.size() / 2; ++f) {
        const double expected =
            0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(f) / 48000.0);
        // A phase restarted at each block would show at frame 100: it lies 4 frames into the third
        // period, where the sine is 0.25, not 0. The left channel gets a tolerance for rounding,
        // while the right must equal it exactly.
        ASSERT_NEAR(all[2 * f], expected, 1e-9) << "frame " << f;
        ASSERT_EQ(all[2 * f + 1], all[2 * f]);
    }
}

TEST(PlatformAudioTone, StaysOnTheSineOverMinutesOfBlocksOfAnySize) {
    // 997 and 44100 share no factor, so the sequence of phases repeats only after 44100 frames,
    // and an error cannot hide in a short cycle.
    ToneSource tone(997.0, 0.8, 44100);
    std::vector<double> block(2 * 2048);
    uint64_t frame = 0;
    double worst = 0.0;
    const uint32_t sizes[] = {1, 2048, 128, 7, 64, 441, 1000};
    // Runs until at least 180 s, or 7938000 frames, have been read, ending with a whole block. The
    // buffer is sized for the largest entry, 2048 frames.
    for (int i = 0; frame < 44100ull * 180; ++i) {
        const uint32_t frames = sizes[i % 7];
        tone.read(block.data(), frames);
        for (uint32_t f = 0; f < frames; ++f, ++frame) {
            // The phase of frame n, reduced to one cycle as exactly as doubles allow.
            const double cycles = std::fmod(997.0 * static_cast<double>(frame), 44100.0) / 44100.0;
            worst = std::max(worst, std::abs(block[2 * f] - 0.8 * std::sin(2.0 * std::numbers::pi * cycles)));
            ASSERT_EQ(block[2 * f + 1], block[2 * f]);
        }
    }
    EXPECT_LT(worst, 1e-9);
}

TEST(PlatformAudioWavSource, PlaysMonoOnBothChannelsThenSilence) {
    TempFolder folder;
    const std::string path = folder.file("mono.wav");
    writeWav(path, 48000, 1, {1000, -2000, 3000});
    std::unique_ptr<WavFileSource> source;
    std::string error;
    ASSERT_EQ(WavFileSource::open(path, 48000, &source, &error), PLATFORM_AUDIO_OK) << error;
    EXPECT_EQ(source->frames(), 3u);
    // Filled with 9.0 so that a sample the source leaves untouched is noticed: it must write the
    // silence after the end itself.
    std::vector<double> out(2 * 5, 9.0);
    source->read(out.data(), 5);
    // Reading scales by 32768, while the sink below scales by 32767, so a sample taken through
    // both need not keep its exact value.
    EXPECT_NEAR(out[0], 1000.0 / 32768.0, 1e-9);
    EXPECT_EQ(out[1], out[0]);
    EXPECT_NEAR(out[2], -2000.0 / 32768.0, 1e-9);
    EXPECT_NEAR(out[5], 3000.0 / 32768.0, 1e-9);
    for (size_t i = 6; i < out.size(); ++i) {
        EXPECT_EQ(out[i], 0.0);
    }
}

TEST(PlatformAudioWavSource, KeepsTheFirstTwoOfMoreChannels) {
    TempFolder folder;
    const std::string path = folder.file("three.wav");
    // Two frames of three channels. 300 and 600 must be dropped; stepping by two samples instead
    // of three would put 300 where 400 is expected.
    writeWav(path, 44100, 3, {100, 200, 300, 400, 500, 600});
    std::unique_ptr<WavFileSource> source;
    std::string error;
    ASSERT_EQ(WavFileSource::open(path, 44100, &source, &error), PLATFORM_AUDIO_OK) << error;
    std::vector<double> out(4);
    source->read(out.data(), 2);
    EXPECT_NEAR(out[0] * 32768.0, 100.0, 1e-6);
    EXPECT_NEAR(out[1] * 32768.0, 200.0, 1e-6);
    EXPECT_NEAR(out[2] * 32768.0, 400.0, 1e-6);
    EXPECT_NEAR(out[3] * 32768.0, 500.0, 1e-6);
}

TEST(PlatformAudioWavSource, RefusesAnotherRateAMissingFileAndAnEmptyOne) {
    TempFolder folder;
    std::unique_ptr<WavFileSource> source;
    std::string error;
    const std::string rate44 = folder.file("rate44.wav");
    writeWav(rate44, 44100, 2, {1, 2});
    EXPECT_EQ(WavFileSource::open(rate44, 48000, &source, &error), PLATFORM_AUDIO_ERR_FORMAT);
    // The message has to name the rate of the file, not the one asked for.
    EXPECT_NE(error.find("44100 Hz"), std::string::npos) << error;
    EXPECT_EQ(WavFileSource::open(folder.file("missing.wav"), 48000, &source, &error),
              PLATFORM_AUDIO_ERR_FILE);
    EXPECT_NE(error.find("missing.wav"), std::string::npos) << error;
    const std::string empty = folder.file("empty.wav");
    writeWav(empty, 48000, 2, {});
    EXPECT_EQ(WavFileSource::open(empty, 48000, &source, &error), PLATFORM_AUDIO_ERR_FORMAT);
    // The same pointer went through all three refusals, so none of them may have set it.
    EXPECT_EQ(source, nullptr);
}

TEST(PlatformAudioWavSink, WritesSixteenBitStereoFromArmUpToTheLimit) {
    TempFolder folder;
    const std::string path = folder.file("out.wav");
    std::unique_ptr<WavFileSink> sink;
    std::string error;
    // The limit is 5 frames, so the two blocks of 4 written after arming overrun it by three.
    ASSERT_EQ(WavFileSink::create(path, 44100, 5, &sink, &error), PLATFORM_AUDIO_OK) << error;
    const std::vector<double> before = {0.9, 0.9, 0.9, 0.9};
    sink->write(before.data(), 2);  // not armed: discarded
    EXPECT_EQ(sink->framesTaken(), 0u);
    sink->arm();
    const std::vector<double> block = {0.5, -0.5, 1.5, -1.5, 0.0, 1.0, 0.25, -1.0};
    sink->write(block.data(), 4);
    EXPECT_FALSE(sink->isFull());
    sink->write(block.data(), 4);  // only one frame more fits the limit
    EXPECT_TRUE(sink->isFull());
    EXPECT_EQ(sink->framesTaken(), 5u);
    ASSERT_EQ(sink->finish(&error), PLATFORM_AUDIO_OK) << error;
    // Finishing a second time is allowed and reports success again.
    EXPECT_EQ(sink->finish(&error), PLATFORM_AUDIO_OK);

    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(info.samplerate, 44100);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    ASSERT_EQ(info.frames, 5);
    std::vector<short> samples(10);
    ASSERT_EQ(sf_readf_short(file, samples.data(), 5), 5);
    sf_close(file);
    // 0.5 * 32767 is 16383.5 and rounds away from zero to 16384; 0.25 gives 8191.75, so 8192. 1.5
    // and -1.5 are limited to the ends of the range, while -1.0 gives -32767. The last pair is the
    // first frame of the second block.
    const std::vector<short> expected = {16384, -16384, 32767, -32768, 0, 32767, 8192, -32767, 16384, -16384};
    EXPECT_EQ(samples, expected);
}

// What a sink armed from the start writes of `interleaved` stereo samples, read back.
std::vector<short> throughSink(const std::vector<double>& interleaved) {
    TempFolder folder;
    const std::string path = folder.file("through.wav");
    // Whole stereo frames only, so the caller has to pass an even number of samples.
    const uint64_t frames = interleaved.size() / 2;
    std::unique_ptr<WavFileSink> sink;
    std::string error;
    // EXPECT is used because ASSERT cannot stand in a function that returns a value; the null
    // check below takes over the early exit.
    EXPECT_EQ(WavFileSink::create(path, 48000, frames, &sink, &error), PLATFORM_AUDIO_OK) << error;
    if (sink == nullptr) {
        return {};
    }
    sink->arm();
    sink->write(interleaved.data(), static_cast<uint32_t>(frames));
    EXPECT_EQ(sink->finish(&error), PLATFORM_AUDIO_OK) << error;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr);
    std::vector<short> written(interleaved.size());
    if (file != nullptr) {
        EXPECT_EQ(sf_readf_short(file, written.data(), info.frames), static_cast<sf_count_t>(frames));
        sf_close(file);
    }
    return written;
}

TEST(PlatformAudioWavSink, RoundsEverySampleAsStdRoundDoesAndLimitsTheRest) {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    std::vector<double> samples = {0.0, -0.0, 1.0, -1.0, 2.0, -2.0, kInfinity, -kInfinity, 1e300, -1e300};
    // Halves of every kind and their neighbours, where rounding to even and away from zero part.
    for (const double units : {0.5, 1.5, 2.5, 3.5, 100.5, 16383.5, 32766.5, 0.49999999999999994}) {
        // 0.49999999999999994 is the largest double below 0.5. Adding 0.5 to it gives 1.0, so
        // rounding by floor(x + 0.5) would yield 1 where std::round yields 0.
        for (const double sign : {1.0, -1.0}) {
            const double at = sign * units;
            // Each value comes with its nearest doubles, one towards zero and one away from it, so
            // both sides of every half are tried.
            for (const double v : {at, std::nextafter(at, 0.0), std::nextafter(at, 2.0 * at)}) {
                samples.push_back(v / 32767.0);
            }
        }
    }
    // An amplitude of 1.01 mixes ordinary values with some just past full scale.
    for (int i = 0; i < 2000; ++i) {
        samples.push_back(std::sin(0.37 * i) * 1.01);
    }
    // The sink takes stereo frames. The lists above make 10 + 48 + 2000 = 2058 samples, already
    // even, so the padding matters only when they change.
    if (samples.size() % 2 != 0) {
        samples.push_back(0.0);
    }
    const std::vector<short> written = throughSink(samples);
    ASSERT_EQ(written.size(), samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        // Uses the same product as the scaling under test, so it does not matter that dividing by
        // 32767 may miss the exact half. The limit has to come before the cast, as converting a
        // double outside the range of short is undefined.
        const double expected = std::clamp(std::round(samples[i] * 32767.0), -32768.0, 32767.0);
        EXPECT_EQ(written[i], static_cast<short>(expected))
            << "sample " << i << " = " << samples[i] * 32767.0;
    }
}

TEST(PlatformAudioWavSink, WritesANanAsTheLowestValueInsteadOfUndefinedBits) {
    // A NaN needs its own test because the formula above would pass it on to the cast. The 0.5
    // beside it shows that the neighbouring sample is unaffected.
    EXPECT_EQ(throughSink({std::numeric_limits<double>::quiet_NaN(), 0.5}),
              (std::vector<short>{-32768, 16384}));
}

TEST(PlatformAudioWavSink, KeepsEveryFrameWhereTheRingWrapsAround) {
    // The ring holds 4 s: 3 s filed, then 3 s more run over its end and on from its start.
    constexpr uint32_t kRate = 8000;
    // 48000 frames, against 32000 in a ring of 4 s at 8000 Hz: the second half crosses the ring's
    // end at frame 32000.
    constexpr uint64_t kFrames = 6 * kRate;
    std::vector<double> samples(2 * kFrames);
    for (size_t i = 0; i < samples.size(); ++i) {
        // Whole steps from -30000 to 30000, scaled so that the sink gives back the same integers.
        // The pattern is 60001 samples long and the ring 64000, so data left from the previous
        // turn differs from what is expected.
        samples[i] = static_cast<double>(static_cast<int>(i % 60001) - 30000) / 32767.0;
    }
    TempFolder folder;
    const std::string path = folder.file("wrap.wav");
    std::unique_ptr<WavFileSink> sink;
    std::string error;
    ASSERT_EQ(WavFileSink::create(path, kRate, kFrames, &sink, &error), PLATFORM_AUDIO_OK) << error;
    sink->arm();
    const uint32_t half = kFrames / 2;
    for (uint32_t done = 0; done < half; done += 1000) {  // blocks that do not divide the ring
        sink->write(samples.data() + 2 * done, std::min<uint32_t>(1000, half - done));
    }
    // Gives the writer up to 3000 * 10 ms to file the first half. Without the wait both halves
    // could be pending at once, more than the ring holds, and frames might be dropped.
    for (int i = 0; i < 3000 && sink->framesFiled() < half; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(sink->framesFiled(), half) << "the writer did not file the first half within 30 s";
    // Blocks of 999 frames from 24000 on reach 31992 after eight, so the ninth is split across the
    // ring's end; blocks of 1000 would stop exactly there. The last block has 24 frames.
    for (uint32_t done = half; done < kFrames; done += 999) {
        sink->write(samples.data() + 2 * done,
                    std::min<uint32_t>(999, static_cast<uint32_t>(kFrames) - done));
    }
    EXPECT_EQ(sink->framesDropped(), 0u);
    ASSERT_EQ(sink->finish(&error), PLATFORM_AUDIO_OK) << error;

    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    std::vector<short> written(samples.size());
    ASSERT_EQ(sf_readf_short(file, written.data(), info.frames), static_cast<sf_count_t>(kFrames));
    sf_close(file);
    for (size_t i = 0; i < samples.size(); ++i) {
        // Stops at the first wrong sample, as one lost block would otherwise report thousands.
        ASSERT_EQ(written[i], static_cast<int>(i % 60001) - 30000) << "sample " << i;
    }
}

TEST(PlatformAudioWavSink, RefusesAPathThatCannotBeMade) {
    TempFolder folder;
    std::unique_ptr<WavFileSink> sink;
    std::string error;
    // The parent folders do not exist, and create must report that instead of making them.
    EXPECT_EQ(WavFileSink::create(folder.file("no/such/folder.wav"), 48000, 10, &sink, &error),
              PLATFORM_AUDIO_ERR_FILE);
    EXPECT_NE(error.find("no/such/folder.wav"), std::string::npos) << error;
    EXPECT_EQ(sink, nullptr);
    EXPECT_EQ(WavFileSink::create(folder.file("x.wav"), 48000, 0, &sink, &error),
              PLATFORM_AUDIO_ERR_BADPARAM);
    // A limit of zero frames has to be refused before the file is made, so no empty file stays
    // behind.
    EXPECT_FALSE(std::filesystem::exists(folder.file("x.wav")));
}

}  // namespace
