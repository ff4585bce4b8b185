// veltrano-loopback with member 1 on JACK: a real jackd (dummy driver), a test JACK client playing into
// VELTRANO:in_1/in_2 and recording VELTRANO:out_1, and the program as a child process.

#include <ChildProcess.h>
#include <JackServer.h>
#include <TempFolder.h>

#include "program_run.h"
#include "wav_analysis.h"

#include <SineContinuity.h>

#include <gtest/gtest.h>

#include <ostream>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using VELTRANO::TestBridge::ChildProcess;
using VELTRANO::TestJack::JackServer;
using VELTRANO::TestJack::JackTestClient;
using veltrano_test::WavData;

constexpr auto kDeadline = std::chrono::seconds(90);
constexpr double kFadeSeconds = 4.0;

std::string instanceTag() {
    static int serial = 0;
    return "t" + std::to_string(getpid()) + "x" + std::to_string(serial++);
}

/** Late cycles of member 2's stand-in, from the program's closing report; -1 when absent. */
// The stand-in driver's late cycles (-1 when it did not report), its cycle count and its resyncs: a
// resync moves its clock against the JACK server's, which no receive buffer can hide.
long long lateCycles(const std::vector<std::string>& lines, long long* cycles, long long* resyncs) {
    for (const std::string& line : lines) {
        unsigned long long total = 0;
        unsigned long long late = 0;
        unsigned long long resynced = 0;
        if (std::sscanf(line.c_str(), "audio driver: %llu cycles, %llu late, %llu resyncs", &total, &late,
                        &resynced) == 3) {
            *cycles = static_cast<long long>(total);
            *resyncs = static_cast<long long>(resynced);
            return static_cast<long long>(late);
        }
    }
    return -1;
}

struct Continuity {
    uint64_t windows = 0;
    uint64_t broken = 0;  // breaks and silent windows
    double unbrokenShare() const {
        return windows == 0 ? 0.0 : 1.0 - static_cast<double>(broken) / static_cast<double>(windows);
    }
};

// Member 2's stand-in runs on the monotonic clock and the JACK server on its own, hundreds of parts per
// million apart, so each receive buffer holds its fill by dropping or inserting a resampled sample every
// few hundred for a while. A fit at the exact frequency reads that as distortion; the continuity check
// lets it pass and still counts every click, gap and burst of noise.
Continuity continuityOf(const std::vector<double>& interleaved, uint32_t channels, double hz, double from_s) {
    VELTRANO::AudioAnalysis::SineContinuity analysis(48000, hz, 0.5, channels,
                                                     static_cast<uint64_t>(from_s * 48000));
    analysis.push(interleaved.data(), interleaved.size() / channels);
    return {analysis.counts().windows, analysis.counts().breaks + analysis.counts().silent};
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

class LoopbackJackTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!VELTRANO::TestJack::jackdInstalled()) {
            GTEST_SKIP() << "jackd is not installed (scripts/setup installs jackd2)";
        }
        std::string error;
        ASSERT_TRUE(m_server.start(48000, 128, &error)) << error;
        ASSERT_TRUE(m_folder.made());
    }
    void TearDown() override {
        m_client.close();
        m_server.stop();
    }

    bool startProgram(ChildProcess* program, const std::vector<std::string>& extra) {
        std::vector<std::string> args{veltrano_test::loopbackProgram(),
                                      "--audio",
                                      "jack",
                                      "--cert-key-bits",
                                      "2048",
                                      "--instance",
                                      instanceTag(),
                                      "--log-folder",
                                      m_folder.file("log")};
        args.insert(args.end(), extra.begin(), extra.end());
        return program->start(args, {m_server.environment(), "JACK_NO_START_SERVER=1"},
                              m_folder.file("stderr.txt"));
    }

    JackServer m_server;
    JackTestClient m_client;
    veltrano_test::TempFolder m_folder{"veltrano-loopback-jack"};
};

TEST_F(LoopbackJackTest, JackInputReachesMemberTwoAndMemberTwoReachesJackOutput) {
    constexpr double kSeconds = 9.0;
    ASSERT_TRUE(m_client.open("vtclient", 2, 1000.0, 0.5, static_cast<size_t>(48000 * kSeconds)));
    const std::string output = m_folder.file("member2.wav");
    ChildProcess program;
    ASSERT_TRUE(startProgram(
        &program, {"--seconds", "9", "--frames", "128", "--tone", "440", "--output", output, "--jack-in",
                   m_client.outPort(0) + "," + m_client.outPort(1), "--jack-out", m_client.inPort()}));
    std::string line;
    ASSERT_TRUE(program.readUntil(
        "audio: member 1 is the JACK client VELTRANO at 48000 Hz, period 128 frames", &line, kDeadline))
        << joined(program.lines());
    // Member 2's output counts from the moment both members were added: record VELTRANO:out_1 from then.
    ASSERT_TRUE(program.readUntil("member 2: added", &line, kDeadline)) << joined(program.lines());
    m_client.startRecording();
    while (program.readLine(&line, kDeadline)) {
    }
    int exit_code = -1;
    ASSERT_TRUE(program.wait(kDeadline, &exit_code));
    ASSERT_EQ(exit_code, 0) << joined(program.lines());
    std::printf("%s", joined(program.lines()).c_str());

    WavData wav;
    std::string error;
    ASSERT_TRUE(veltrano_test::readWav(output, &wav, &error)) << error;
    const std::vector<float> heard = m_client.recording();
    ASSERT_GT(heard.size(), static_cast<size_t>(48000 * (kFadeSeconds + 2.0)));
    std::vector<double> heard_part;
    for (size_t i = static_cast<size_t>(48000 * (kFadeSeconds + 0.5)); i < heard.size(); ++i) {
        heard_part.push_back(heard[i]);
    }
    long long cycles = 0;
    long long resyncs = 0;
    const long long late = lateCycles(program.lines(), &cycles, &resyncs);
    const Continuity member2 = continuityOf(wav.samples, 2, 1000.0, kFadeSeconds + 0.5);
    const Continuity jack = continuityOf(heard_part, 1, 440.0, 0.0);
    std::printf(
        "[ measured ] member 2 hears the JACK 1 kHz unbroken in %llu of %llu windows of 10 ms; "
        "VELTRANO:out_1 carries member 2's 440 Hz unbroken in %llu of %llu; stand-in %lld late of %lld "
        "cycles\n",
        static_cast<unsigned long long>(member2.windows - member2.broken),
        static_cast<unsigned long long>(member2.windows),
        static_cast<unsigned long long>(jack.windows - jack.broken),
        static_cast<unsigned long long>(jack.windows), late, cycles);
    // Presence first, whatever the machine's load: the tones are where they belong.
    EXPECT_NEAR(veltrano_test::strongestFrequency(
                    veltrano_test::channelPart(wav, 0, kFadeSeconds + 0.5, kSeconds), 48000, 100, 5000, 10),
                1000.0, 20.0);
    EXPECT_NEAR(veltrano_test::strongestFrequency(heard_part, 48000, 100, 5000, 10), 440.0, 20.0);
    unsigned long long pieces = 0;
    unsigned long long stalled = 0;
    unsigned long long xruns = 0;
    double drift_ppm = 0;
    for (const std::string& text : program.lines()) {
        std::sscanf(text.c_str(),
                    "audio: JACK path: %llu pieces, %llu without the cycle's mix in time, %llu xruns; "
                    "server clock %lf ppm",
                    &pieces, &stalled, &xruns, &drift_ppm);
    }
    std::printf(
        "[ measured ] JACK path: %llu of %llu pieces without the cycle's mix in time, %llu xruns, "
        "server clock %+.0f ppm\n",
        stalled, pieces, xruns, drift_ppm);
    // The dummy server keeps its own time by sleeping: one held back often falls behind by thousands of
    // parts per million, far beyond any sound card, and its xruns break the tone whatever the program does.
    const bool server_kept_time = xruns * 100 <= pieces && std::fabs(drift_ppm) <= 1000.0;
    if (late < 0 || late * 100 > cycles * 2 || resyncs > 0 || pieces == 0 || stalled * 100 > pieces * 2 ||
        !server_kept_time) {
        GTEST_SKIP() << "the audio cycles did not keep real time on this machine: sound not judged";
    }
    // Most of the time, as a machine that holds a cycle back now and then still breaks the odd window.
    EXPECT_GE(member2.unbrokenShare(), 0.9);
    EXPECT_GE(jack.unbrokenShare(), 0.9);
}

// Both members on the one server: member 2 is the client VELTRANO-2, playing the tone that member 1 sends
// back through its own looped ports. A patchbay connects member 2's output to another client, which hears
// the tone after its two crossings, and disconnects it again; the session goes on to its tone check.
TEST_F(LoopbackJackTest, SecondClientConnectsDisconnectsAndPassesTheToneCheck) {
    ASSERT_TRUE(m_client.open("vtprobe", 0, 0.0, 0.0, 48000));
    ChildProcess program;
    ASSERT_TRUE(startProgram(&program, {"--member2", "jack", "--seconds", "8", "--frames", "128"}));
    std::string line;
    ASSERT_TRUE(program.readUntil("audio: member 1 is the JACK client VELTRANO at", &line, kDeadline))
        << joined(program.lines());
    EXPECT_NE(line.find("member 2 is the JACK client VELTRANO-2"), std::string::npos) << line;
    EXPECT_NE(line.find("member 1's outputs are looped to its inputs"), std::string::npos) << line;
    ASSERT_TRUE(program.readUntil("member 2: added", &line, kDeadline)) << joined(program.lines());
    const std::string member2_out = "VELTRANO-2:out_1";
    ASSERT_EQ(platform_jack_Connect(m_client.client(), member2_out.c_str(), m_client.inPort().c_str()),
              PLATFORM_JACK_OK);
    m_client.startRecording();
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    while (m_client.recorded() < 48000 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_GE(m_client.recorded(), 48000u) << "nothing reached the probe from " << member2_out;
    ASSERT_EQ(platform_jack_Disconnect(m_client.client(), member2_out.c_str(), m_client.inPort().c_str()),
              PLATFORM_JACK_OK);
    while (program.readLine(&line, kDeadline)) {
    }
    int exit_code = -1;
    ASSERT_TRUE(program.wait(kDeadline, &exit_code));
    ASSERT_EQ(exit_code, 0) << joined(program.lines());
    std::printf("%s", joined(program.lines()).c_str());
    const std::vector<float> heard = m_client.recording();
    const std::vector<double> probe(heard.begin(), heard.end());
    EXPECT_NEAR(veltrano_test::strongestFrequency(probe, 48000, 100, 5000, 10), 1000.0, 20.0);
    const veltrano_test::JackSessionReport report = veltrano_test::jackSessionReport(program.lines());
    EXPECT_GT(report.windows, 0u) << joined(program.lines());
    if (!report.serverKeptTime()) {
        GTEST_SKIP() << "the server's cycles did not keep real time on this machine: sound not judged";
    }
    // One clock for both members: nothing for a receive buffer to hide, so no break but those the
    // machine's late cycles made (none on a machine that kept every cycle).
    EXPECT_LE(report.breaks, report.breaksFromMissedCycles()) << joined(program.lines());
}

struct KilledServerCase {
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const KilledServerCase& c, std::ostream* os) {
    *os << c.name;
}

class LoopbackJackKilledTest : public LoopbackJackTest,
                               public ::testing::WithParamInterface<KilledServerCase> {};

TEST_P(LoopbackJackKilledTest, KilledServerEndsTheProgramWithAClearError) {
    std::vector<std::string> args{"--seconds", "60"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    ChildProcess program;
    ASSERT_TRUE(startProgram(&program, args));
    std::string line;
    ASSERT_TRUE(program.readUntil("member 2: added", &line, kDeadline)) << joined(program.lines());
    m_server.kill();
    int exit_code = -1;
    ASSERT_TRUE(program.wait(std::chrono::seconds(30), &exit_code)) << "the program hangs";
    EXPECT_EQ(exit_code, 1);
    std::FILE* err = std::fopen(m_folder.file("stderr.txt").c_str(), "r");
    ASSERT_NE(err, nullptr);
    char text[4096] = {};
    const size_t got = std::fread(text, 1, sizeof(text) - 1, err);
    std::fclose(err);
    EXPECT_NE(std::string(text, got).find("the JACK server went away"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Members, LoopbackJackKilledTest,
                         ::testing::Values(KilledServerCase{"member1_on_jack", {}},
                                           KilledServerCase{"both_on_jack", {"--member2", "jack"}}),
                         [](const ::testing::TestParamInfo<KilledServerCase>& tested) {
                             return std::string(tested.param.name);
                         });

struct NoServerCase {
    const char* mode;
    const char* expected;  // in the output
    int exit_code;         // -1: the program is stopped once it said what it chose
};

void PrintTo(const NoServerCase& c, std::ostream* os) {
    *os << c.mode;
}

class LoopbackNoJackTest : public ::testing::TestWithParam<NoServerCase> {};

TEST_P(LoopbackNoJackTest, SaysWhatItDoesWithoutAServer) {
    const NoServerCase& c = GetParam();
    veltrano_test::TempFolder folder("veltrano-loopback-nojack");
    ChildProcess program;
    ASSERT_TRUE(
        program.start({veltrano_test::loopbackProgram(), "--audio", c.mode, "--seconds", "1",
                       "--cert-key-bits", "2048", "--log-folder", folder.file("log")},
                      {"JACK_DEFAULT_SERVER=vtnone" + std::to_string(getpid()), "JACK_NO_START_SERVER=1"},
                      folder.file("stderr.txt")));
    std::string line;
    if (c.exit_code < 0) {
        ASSERT_TRUE(program.readUntil(c.expected, &line, kDeadline)) << joined(program.lines());
        program.signal(SIGTERM);
        return;
    }
    int exit_code = -1;
    while (program.readLine(&line, kDeadline)) {
    }
    ASSERT_TRUE(program.wait(kDeadline, &exit_code));
    EXPECT_EQ(exit_code, c.exit_code);
    std::FILE* err = std::fopen(folder.file("stderr.txt").c_str(), "r");
    ASSERT_NE(err, nullptr);
    char text[4096] = {};
    const size_t got = std::fread(text, 1, sizeof(text) - 1, err);
    std::fclose(err);
    EXPECT_NE(std::string(text, got).find(c.expected), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Modes, LoopbackNoJackTest,
                         ::testing::Values(NoServerCase{"jack", "no JACK server answers", 1},
                                           NoServerCase{"auto", "audio: auto chose the stand-in", -1}));

struct BadOptionsCase {
    std::vector<std::string> args;
    const char* expected;
};

void PrintTo(const BadOptionsCase& c, std::ostream* os) {
    *os << c.expected;
}

class LoopbackAudioOptionsTest : public ::testing::TestWithParam<BadOptionsCase> {};

TEST_P(LoopbackAudioOptionsTest, BadAudioOptionsAreRefused) {
    const BadOptionsCase& c = GetParam();
    const veltrano_test::ProgramRun run = veltrano_test::runLoopback(c.args);
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find(c.expected), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoopbackAudioOptionsTest,
    ::testing::Values(BadOptionsCase{{"--audio", "alsa"}, "expected auto, jack, standin or vst"},
                      BadOptionsCase{{"--audio"}, "--audio needs a value"},
                      BadOptionsCase{{"--jack-in", "system:capture_1"}, "need --audio jack or auto"},
                      BadOptionsCase{{"--audio", "jack", "--jack-in", "a,b,c,d"}, "at most 3 ports"},
                      BadOptionsCase{{"--audio", "jack", "--jack-out", "a,b,c"}, "at most 2 ports"},
                      BadOptionsCase{{"--audio", "jack", "--instance", "a/b"},
                                     "bad value 'a/b' for --instance"},
                      BadOptionsCase{{"--echo"}, "--echo needs member 1 on"},
                      BadOptionsCase{{"--member2", "jack"}, "--member2 jack needs --audio jack"},
                      BadOptionsCase{{"--audio", "jack", "--member2", "alsa"}, "expected jack or standin"}));

}  // namespace
