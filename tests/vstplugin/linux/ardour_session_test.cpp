// Our bundles in a real workstation: Debian's Ardour, run headless from its Lua interpreter on a JACK
// dummy server, with the effect on a track fed by a test client's tone and, in the second case, the
// instrument on a track beside it; the application is veltrano-loopback in VST mode (member 1 on the
// bridge block, member 2 on the stand-in playing its own tone). Ardour is built on the interface
// maker's files, so this runs our binary interface in a host we did not write.

#include <BridgePeer.h>
#include <ChildProcess.h>
#include <JackServer.h>
#include <TempFolder.h>
#include <WaitUntil.h>

#include "program_run.h"
#include "wav_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using VELTRANO::TestBridge::ChildProcess;

constexpr auto kDeadline = std::chrono::seconds(90);
constexpr uint32_t kRate = 48000;
constexpr uint32_t kFrames = 128;
constexpr double kAppSeconds = 7.0;
constexpr double kHostTone = 1000.0;

struct SessionCase {
    const char* what;
    bool with_instrument;
};

void PrintTo(const SessionCase& c, std::ostream* os) {
    *os << c.what;
}

class ArdourSessionTest : public ::testing::TestWithParam<SessionCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.made());
        // A sanitized bundle cannot load into the workstation without its runtime first: the session
        // runs an optimised build's bundles, as the scanner test does.
        const char* dir = std::getenv("VELTRANO_VST3_DIR");
        ASSERT_TRUE(dir != nullptr || !VELTRANO_SANITIZED)
            << "set VELTRANO_VST3_DIR to an optimised build's vst3 folder (scripts/test does)";
        m_bundles = dir != nullptr ? dir : VELTRANO_VST3_BUNDLES;
        m_prefix = VELTRANO::TestBridge::useUniqueNamePrefix();
        VELTRANO::TestBridge::removeNamesWithPrefix(m_prefix);
        ASSERT_EQ(mkdir(m_folder.file("home").c_str(), 0700), 0);
        ASSERT_EQ(mkdir(m_folder.file("home/.vst3").c_str(), 0700), 0);
        ASSERT_EQ(mkdir(m_folder.file("bin").c_str(), 0700), 0);
        // A recording opener first on the workstation's PATH: the launch must not reach a desktop.
        std::ofstream opener(m_folder.file("bin/xdg-open"));
        opener << "#!/bin/sh\necho \"xdg-open $*\" >> '" << m_folder.file("launches") << "'\n";
        opener.close();
        ASSERT_EQ(chmod(m_folder.file("bin/xdg-open").c_str(), 0755), 0);
        std::string error;
        ASSERT_TRUE(m_jack.start(kRate, kFrames, &error)) << error;
    }

    void TearDown() override {
        m_tone.close();
        m_jack.stop();
        VELTRANO::TestBridge::removeNamesWithPrefix(m_prefix);
    }

    std::vector<std::string> env() const {
        const char* path = std::getenv("PATH");
        return {"HOME=" + m_folder.file("home"), "XDG_CACHE_HOME=" + m_folder.file("home/cache"),
                m_jack.environment(), "VELTRANO_SHM_PREFIX=" + m_prefix,
                "PATH=" + m_folder.file("bin") + ":" + (path != nullptr ? path : "/usr/bin:/bin")};
    }

    /** Links a bundle into the workstation's search folder and indexes it with the workstation's
     *  scanner, which is how the workstation learns of a new bundle. */
    void install(const std::string& bundle) {
        const std::string link = m_folder.file("home/.vst3/" + bundle + ".vst3");
        ASSERT_EQ(symlink((m_bundles + "/" + bundle + ".vst3").c_str(), link.c_str()), 0);
        std::vector<std::string> scan_env = env();
        scan_env.push_back("LD_LIBRARY_PATH=" VELTRANO_ARDOUR_LIBS);
        ChildProcess scanner;
        ASSERT_TRUE(scanner.start({VELTRANO_ARDOUR_LIBS "/ardour-vst3-scanner", "-q", "-f", link}, scan_env,
                                  m_folder.file("scan.err")));
        std::string line;
        while (scanner.readLine(&line, kDeadline)) {
        }
        int code = -1;
        ASSERT_TRUE(scanner.wait(kDeadline, &code));
        ASSERT_EQ(code, 0) << bundle;
    }

    static std::string text(const std::string& path) {
        std::ifstream in(path);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    std::vector<std::string> launches() const {
        std::vector<std::string> lines;
        std::ifstream in(m_folder.file("launches"));
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    veltrano_test::TempFolder m_folder{"veltrano-ardour"};
    VELTRANO::TestJack::JackServer m_jack;
    VELTRANO::TestJack::JackTestClient m_tone;
    std::string m_bundles;
    std::string m_prefix;
};

TEST_P(ArdourSessionTest, TheTracksToneReachesMemberTwoAndMemberTwosToneTheTracksMeter) {
    const SessionCase c = GetParam();
    install("veltrano_vst_bridge2");
    install("veltrano_vst_bridge_sub_multiout2");
    ASSERT_TRUE(m_tone.open("tone", 1, kHostTone, 0.5, 0));
    const double session_seconds = kAppSeconds + 20.0;
    ChildProcess session;
    ASSERT_TRUE(session.start({VELTRANO_ARDOUR_LUA, VELTRANO_ARDOUR_SCRIPT, m_folder.file("session"),
                               std::to_string(static_cast<int>(session_seconds)), m_tone.outPort(0),
                               c.with_instrument ? "instrument" : "-"},
                              env(), m_folder.file("ardour.err")));
    std::string line;
    ASSERT_TRUE(session.readUntil("ready", &line, kDeadline))
        << "the workstation did not start the session: " << text(m_folder.file("ardour.err"));
    ASSERT_EQ(line, "ready connected true");
    // The effect's first block launches the application: from then on the workstation runs the bridge.
    ASSERT_TRUE(VELTRANO::TestLoopback::waitUntil([&] { return !launches().empty(); }, kDeadline))
        << "the effect never processed a block";

    ChildProcess app;
    ASSERT_TRUE(app.start({veltrano_test::loopbackProgram(), "--audio", "vst", "--seconds",
                           std::to_string(kAppSeconds), "--cert-key-bits", "2048", "--tone", "700",
                           "--output", m_folder.file("member2.wav"), "--log-folder", m_folder.file("log")},
                          env(), m_folder.file("app.err")));
    std::string app_out;
    while (app.readLine(&line, kDeadline)) {
        app_out += line + "\n";
    }
    int status = -1;
    ASSERT_TRUE(app.wait(kDeadline, &status));
    EXPECT_EQ(status, 0) << app_out;
    EXPECT_NE(app_out.find("audio: member 1 in VST mode"), std::string::npos) << app_out;

    // The meter of the effect track while the application ran: member 2's tone in the main mix.
    double loudest = -HUGE_VAL;
    while (session.readLine(&line, kDeadline)) {
        double left = -HUGE_VAL;
        double right = -HUGE_VAL;
        if (std::sscanf(line.c_str(), "meter %lf %lf", &left, &right) == 2) {
            loudest = std::max({loudest, left, right});
        }
        if (line == "done") {
            break;
        }
    }
    ASSERT_TRUE(session.wait(kDeadline, &status));
    EXPECT_EQ(status, 0) << "the workstation ended the session with an error";
    EXPECT_EQ(launches(), std::vector<std::string>{"xdg-open veltrano2:"}) << "one launch, by the effect";

    veltrano_test::WavData member2;
    std::string error;
    ASSERT_TRUE(veltrano_test::readWav(m_folder.file("member2.wav"), &member2, &error)) << error;
    const veltrano_test::ToneFit heard =
        veltrano_test::fitTone(veltrano_test::channelPart(member2, 0, 4.5, kAppSeconds), kRate, kHostTone);
    std::printf("[ measured ] track tone at member 2: %.3f (%.1f dB over the rest); track meter %.1f dBFS\n",
                heard.amplitude, heard.tone_to_rest_db(), loudest);
    if (c.with_instrument) {
        // Both plug-ins exchange every block, but the application is woken once per cycle: member 1's
        // cycles then come a block apart (128 frames, 2.67 ms), where two wakes would halve the spacing.
        const auto at = app_out.find("member 1 hears member 2:");
        ASSERT_NE(at, std::string::npos) << app_out;
        const auto mean_at = app_out.find("(mean ", app_out.find("audio cycles", at));
        ASSERT_NE(mean_at, std::string::npos) << app_out;
        double mean = 0.0;
        ASSERT_EQ(std::sscanf(app_out.c_str() + mean_at, "(mean %lf)", &mean), 1) << app_out;
        std::printf("[ measured ] member 1's cycles every %.2f ms on average (a block is %.2f ms)\n", mean,
                    1000.0 * kFrames / kRate);
        EXPECT_GT(mean, 0.75 * 1000.0 * kFrames / kRate);
    }
    if (!veltrano_test::ranInRealTime(app_out)) {
        GTEST_SKIP() << veltrano_test::kNotRealTime;
    }
    EXPECT_GT(heard.amplitude, 0.05);
    EXPECT_GT(loudest, -30.0) << "member 2's tone on the track's meter";
}

INSTANTIATE_TEST_SUITE_P(Sessions, ArdourSessionTest,
                         ::testing::Values(SessionCase{"effect", false},
                                           SessionCase{"effect and instrument", true}),
                         [](const auto& p) {
                             return std::string(p.param.with_instrument ? "WithInstrument" : "EffectAlone");
                         });

}  // namespace
