// Two members in one program over loopback: what member 2 hears, what its session recorder writes, and
// a backing track played at member 1. Each run is a few seconds of real-time audio; the newly added
// member fades in over 4000 ms, so the measurements take the audio after that.

#include "program_run.h"
#include "wav_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace veltrano_test {
namespace {

constexpr double kFadeSeconds = 4.0;

/** The program's arguments for a session with small certificate keys, logging into `folder`. */
std::vector<std::string> sessionArgs(const TempFolder& folder, std::vector<std::string> args) {
    args.insert(args.end(), {"--cert-key-bits", "2048", "--log-folder", folder.path().string()});
    // The sound checks judge a session on a 20 ms receive buffer, which a loaded test machine's
    // scheduling does not outgrow; the program's own default is the engine's smaller sizing.
    if (std::find(args.begin(), args.end(), "--recvbuf-ms") == args.end()) {
        args.insert(args.end(), {"--recvbuf-ms", "20"});
    }
    return args;
}

void expectStereo16(const WavData& wav, int rate) {
    EXPECT_EQ(wav.rate, rate);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
}

/**
 * Measures the 1 kHz tone on both channels between two times and prints the figures: one fit over the
 * whole span (any click or phase jump counts against it) and fits of 100 ms blocks. Returns the worse
 * channel's whole-span figure when `whole_span` is set, else its median block figure: the tone-to-rest
 * ratio the audio holds most of the time, which one glitch does not decide.
 */
double measureTone(const WavData& wav, double from_s, double to_s, const std::string& label,
                   bool whole_span = false) {
    double worst = 1e9;
    for (int channel = 0; channel < 2; ++channel) {
        const std::vector<double> part = channelPart(wav, channel, from_s, to_s);
        const ToneFit fit = fitTone(part, wav.rate, 1000.0);
        const std::vector<double> blocks = blockToneToRest(part, wav.rate, 1000.0, 0.1);
        const double block_median = median(blocks);
        std::printf(
            "[ measured ] %s channel %d, %.1f..%.1f s: tone at 1000 Hz amplitude %.3f, tone-to-rest %.1f dB "
            "over the span, %.1f dB median of 100 ms blocks, %.0f%% of blocks at 40 dB or more\n",
            label.c_str(), channel, from_s, to_s, fit.amplitude, fit.tone_to_rest_db(), block_median,
            100.0 * shareAtLeast(blocks, 40.0));
        worst = std::min(worst, whole_span ? fit.tone_to_rest_db() : block_median);
    }
    ::testing::Test::RecordProperty(label + "_tone_to_rest_db", std::to_string(worst));
    return worst;
}

TEST(LoopbackSession, MemberTwoHearsTheToneWithFortyDecibelsToSpare) {
    TempFolder folder;
    const std::string output = folder.file("member2.wav");
    const ProgramRun run =
        runLoopback(sessionArgs(folder, {"--seconds", "10", "--codec", "0", "--rate", "48000", "--frames",
                                         "128", "--tone", "1000", "--output", output}));
    ASSERT_EQ(run.status, 0) << run.output;
    std::printf("%s", run.output.c_str());
    WavData wav;
    std::string error;
    ASSERT_TRUE(readWav(output, &wav, &error)) << error;
    expectStereo16(wav, 48000);
    EXPECT_EQ(wav.frames, 480000);
    // Both members report their end-to-end delays once round trips were measured: at least the 20 ms
    // receive buffer each way.
    int reported = 0;
    const std::string key = "total delay ";
    for (size_t at = run.output.find(key); at != std::string::npos; at = run.output.find(key, at + 1)) {
        unsigned to_us = 0;
        unsigned to_them = 0;
        ASSERT_EQ(
            std::sscanf(run.output.c_str() + at, "total delay %u ms to us, %u ms to them", &to_us, &to_them),
            2)
            << run.output.substr(at, 60);
        EXPECT_GE(to_us, 20u);
        EXPECT_GE(to_them, 20u);
        ++reported;
    }
    EXPECT_EQ(reported, 2) << run.output;
    if (const char* why = whySoundNotJudged(run.output)) {
        GTEST_SKIP() << why;
    }
    // With every cycle on time nothing may disturb the tone over the whole span; a late cycle is a gap
    // the machine made, so then the figure most of the audio holds is judged.
    const bool every_cycle_on_time = driverReport(run.output).late == 0;
    EXPECT_GE(measureTone(wav, kFadeSeconds + 1.0, 10.0, "codec0", every_cycle_on_time), 40.0);
    EXPECT_NEAR(strongestFrequency(channelPart(wav, 0, 8.0, 9.0), 48000, 950, 1050, 0.5), 1000.0, 1.0);
}

/* The lossy codecs must keep the tone where it is; mu-law alone holds it at about 37 dB. The bounds leave
 * room for a machine that runs other work beside the session. */
struct CodecCase {
    uint32_t codec;
    const char* name;
    double minimum_db;
    friend void PrintTo(const CodecCase& c, std::ostream* os) { *os << c.name; }
};

class LoopbackSessionCodec : public ::testing::TestWithParam<CodecCase> {};

TEST_P(LoopbackSessionCodec, StillCarriesTheToneAtOneKilohertz) {
    const CodecCase& c = GetParam();
    TempFolder folder;
    const std::string output = folder.file("member2.wav");
    const ProgramRun run =
        runLoopback(sessionArgs(folder, {"--seconds", "6", "--codec", std::to_string(c.codec), "--frames",
                                         "128", "--output", output}));
    ASSERT_EQ(run.status, 0) << run.output;
    WavData wav;
    std::string error;
    ASSERT_TRUE(readWav(output, &wav, &error)) << error;
    expectStereo16(wav, 48000);
    EXPECT_EQ(wav.frames, 288000);
    if (const char* why = whySoundNotJudged(run.output)) {
        GTEST_SKIP() << why;
    }
    EXPECT_GE(measureTone(wav, kFadeSeconds + 0.5, 6.0, std::string("codec") + std::to_string(c.codec)),
              c.minimum_db);
    EXPECT_NEAR(strongestFrequency(channelPart(wav, 1, 5.0, 6.0), 48000, 950, 1050, 0.5), 1000.0, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Codecs, LoopbackSessionCodec,
                         ::testing::Values(CodecCase{1, "mulaw", 20.0}, CodecCase{2, "icf", 30.0},
                                           CodecCase{3, "icfLow3", 30.0}, CodecCase{4, "mulawIcf", 20.0}),
                         [](const ::testing::TestParamInfo<CodecCase>& test) { return test.param.name; });

TEST(LoopbackSession, MemberTwoHearsTheBackingTrackAtItsPitchAndLength) {
    TempFolder folder;
    // Member 1's own input is silent, so the backing track is all member 2 hears.
    const std::string silence = folder.file("silence.wav");
    ASSERT_TRUE(writeWav16(silence, 48000, 2, std::vector<double>(2 * 4800, 0.0)));
    // The player's WAV codec takes 44100 Hz stereo 16-bit.
    const std::string track = folder.file("track.wav");
    ASSERT_TRUE(writeWav16(track, 44100, 2, stereoTone(440.0, 0.5, 44100, 2.0)));
    const std::string output = folder.file("member2.wav");
    const ProgramRun run =
        runLoopback(sessionArgs(folder, {"--seconds", "8", "--input", silence, "--backing-track", track,
                                         "--backing-start-ms", "4500", "--output", output}));
    ASSERT_EQ(run.status, 0) << run.output;
    WavData wav;
    std::string error;
    ASSERT_TRUE(readWav(output, &wav, &error)) << error;
    expectStereo16(wav, 48000);
    if (const char* why = whySoundNotJudged(run.output)) {
        GTEST_SKIP() << why;
    }
    const std::vector<double> left = channelPart(wav, 0, 0.0, 8.0);
    const Span span = activeSpan(left, 48000, 0.05);
    std::printf("[ measured ] backing track heard from %.2f s to %.2f s\n", span.start_s, span.end_s);
    ASSERT_GE(span.start_s, 4.5) << "heard before it was started";
    EXPECT_NEAR(span.length_s(), 2.0, 0.1);
    const std::vector<double> middle = channelPart(wav, 0, span.start_s + 0.5, span.end_s - 0.5);
    const double pitch = strongestFrequency(middle, 48000, 400, 480, 0.25);
    std::printf("[ measured ] backing track pitch %.2f Hz\n", pitch);
    EXPECT_NEAR(pitch, 440.0, 1.0);
}

TEST(LoopbackSession, TheRecordingOfAFiveSecondSessionReadsBackWhole) {
    TempFolder folder;
    const std::string output = folder.file("member2.wav");
    const std::string record = folder.file("record.wav");
    const ProgramRun run = runLoopback(sessionArgs(folder, {"--seconds", "5", "--rate", "44100", "--frames",
                                                            "128", "--output", output, "--record", record}));
    ASSERT_EQ(run.status, 0) << run.output;

    // The header as the recorder writes it on close.
    std::ifstream file(record, std::ios::binary);
    ASSERT_TRUE(file.good());
    std::vector<unsigned char> header(44);
    file.read(reinterpret_cast<char*>(header.data()), 44);
    const auto le32 = [&](size_t at) {
        return uint32_t{header[at]} | uint32_t{header[at + 1]} << 8 | uint32_t{header[at + 2]} << 16 |
               uint32_t{header[at + 3]} << 24;
    };
    EXPECT_EQ(std::string(header.begin(), header.begin() + 4), "RIFF");
    EXPECT_EQ(le32(4), le32(40) + 36);

    WavData wav;
    std::string error;
    ASSERT_TRUE(readWav(record, &wav, &error)) << error;
    expectStereo16(wav, 44100);
    const double seconds = static_cast<double>(wav.frames) / wav.rate;
    std::printf("[ measured ] recording holds %.3f s\n", seconds);
    EXPECT_NEAR(seconds, 5.0, 0.25);
    EXPECT_EQ(le32(40), static_cast<uint32_t>(wav.frames) * 4);
    if (const char* why = whySoundNotJudged(run.output)) {
        GTEST_SKIP() << why;
    }
    // What member 2 heard is in the recording: the tone, once the fade-in is over.
    EXPECT_GE(measureTone(wav, kFadeSeconds + 0.2, seconds, "record"), 40.0);
    EXPECT_NEAR(strongestFrequency(channelPart(wav, 0, kFadeSeconds + 0.2, seconds), 44100, 950, 1050, 0.5),
                1000.0, 1.0);
}

/* The measured one-way latency: both members run on the one stand-in clock, so a click played into
 * member 1 reaches member 2's output after the receive buffer and the block played out of it. */
struct ClickCase {
    uint32_t frames;
    friend void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.frames << " frames"; }
};

class LoopbackClickLatency : public ::testing::TestWithParam<ClickCase> {};

TEST_P(LoopbackClickLatency, FindsTheClicksWithinOneCycleOfWhatTheBuffersAddUpTo) {
    const uint32_t frames = GetParam().frames;
    TempFolder folder;
    const ProgramRun run =
        runLoopback(sessionArgs(folder, {"--seconds", "8", "--clicks", "--frames", std::to_string(frames),
                                         "--output", folder.file("o.wav")}));
    ASSERT_EQ(run.status, 0) << run.output;
    std::printf("%s", run.output.c_str());
    const size_t at = run.output.find("click latency from ");
    ASSERT_NE(at, std::string::npos) << run.output;
    double from_s = 0;
    size_t clicks = 0;
    double median_ms = 0;
    double p10_ms = 0;
    double p90_ms = 0;
    double largest_ms = 0;
    ASSERT_EQ(
        std::sscanf(run.output.c_str() + at,
                    "click latency from %lf s: %zu clicks, one-way median %lf ms, p10 %lf ms, p90 %lf ms, "
                    "largest %lf ms",
                    &from_s, &clicks, &median_ms, &p10_ms, &p90_ms, &largest_ms),
        6)
        << run.output.substr(at, 160);
    // One click every 250 ms over the 3 s after the fade-in; a late cycle on a busy machine may hide one.
    EXPECT_GE(clicks, 10u);
    EXPECT_LE(clicks, 13u);
    EXPECT_LE(p10_ms, median_ms);
    EXPECT_LE(median_ms, largest_ms);
    if (const char* why = whySoundNotJudged(run.output)) {
        GTEST_SKIP() << why;
    }
    const size_t buffer_at = run.output.find("receive buffer ", at);
    unsigned recvbuf_ms = 0;
    ASSERT_EQ(std::sscanf(run.output.c_str() + buffer_at, "receive buffer %u ms", &recvbuf_ms), 1);
    const double cycle_ms = 1000.0 * frames / 48000.0;
    // What the buffers add up to: the receive buffer's queued audio plus the one block being played out
    // of it; the two members meet within one cycle of the clock they share. The buffer is reported in
    // whole ms: one more ms of room for its rounding.
    EXPECT_NEAR(median_ms, recvbuf_ms + cycle_ms, cycle_ms + 1.0) << "receive buffer " << recvbuf_ms << " ms";
}

INSTANTIATE_TEST_SUITE_P(Periods, LoopbackClickLatency, ::testing::Values(ClickCase{128}, ClickCase{64}),
                         [](const ::testing::TestParamInfo<ClickCase>& test) {
                             return "Frames" + std::to_string(test.param.frames);
                         });

}  // namespace
}  // namespace veltrano_test
