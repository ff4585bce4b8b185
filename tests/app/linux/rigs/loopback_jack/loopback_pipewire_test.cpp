// veltrano-loopback with both members on PipeWire's JACK (the program run under pw-jack, and this test
// too) on a headless PipeWire with WirePlumber started by the test: the period asked is the period in
// force, alone and beside a JACK client that asked for none (jack_iodelay, which PipeWire would otherwise
// leave at its default quantum), the program's own tone check passes, and afterwards the graph's setting
// is as before. PipeWire carries nothing from a client's own outputs to its own inputs, so member 1's
// outputs come back to its inputs through a loop client of the test.

#include <platform_jack.h>

#include <ChildProcess.h>
#include <PipeWireServer.h>
#include <TempFolder.h>
#include <WaitUntil.h>

#include "program_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

using VELTRANO::TestBridge::ChildProcess;
using VELTRANO::TestPipeWire::PipeWireServer;

constexpr auto kDeadline = std::chrono::seconds(90);
constexpr const char* kJackIodelay = "/usr/bin/jack_iodelay";

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

/** A JACK client "vtloop" whose in_1/in_2 play on its out_1/out_2. */
class LoopClient final {
public:
    ~LoopClient() { platform_jack_Close(m_client); }
    LoopClient() = default;
    LoopClient(const LoopClient&) = delete;
    LoopClient& operator=(const LoopClient&) = delete;
    LoopClient(LoopClient&&) = delete;
    LoopClient& operator=(LoopClient&&) = delete;
    bool open() {
        PLATFORM_JACK_PRM prm{};
        prm.client_name = "vtloop";
        prm.input_ports = 2;
        prm.output_ports = 2;
        prm.callbacks.process = [](void*, const float* const* in, uint32_t in_count, float* const* out,
                                   uint32_t out_count, uint32_t frames) {
            for (uint32_t i = 0; i < in_count && i < out_count; ++i) {
                std::memcpy(out[i], in[i], frames * sizeof(float));
            }
        };
        if (platform_jack_Open(prm, &m_client) != PLATFORM_JACK_OK) {
            m_client = nullptr;
            return false;
        }
        return platform_jack_Activate(m_client) == PLATFORM_JACK_OK;
    }
    std::string port(bool input, uint32_t index) const {
        return platform_jack_OwnPort(m_client, input, index);
    }

private:
    PLATFORM_JACK_CLIENT* m_client = nullptr;
};

struct PipeWireToneCase {
    const char* name;
    const char* frames;
    bool with_other_client;  // jack_iodelay runs first, asking no period
};

void PrintTo(const PipeWireToneCase& c, std::ostream* os) {
    *os << c.name;
}

const PipeWireToneCase kToneCases[] = {
    {"Alone128", "128", false},
    {"Alone64", "64", false},
    {"BesideJackIodelay128", "128", true},
};

class LoopbackPipeWireTest : public ::testing::TestWithParam<PipeWireToneCase> {
protected:
    void SetUp() override {
        if (!VELTRANO::TestPipeWire::pipewireInstalled() || access(kJackIodelay, X_OK) != 0) {
            GTEST_SKIP() << "PipeWire or jack_iodelay is not installed (scripts/setup installs them)";
        }
        if (!platform_jack_IsPipeWire()) {
            GTEST_SKIP() << "not run under pw-jack: the JACK library is not PipeWire's";
        }
        std::string error;
        ASSERT_TRUE(m_server.start(&error)) << error;
        ASSERT_TRUE(m_folder.made());
    }
    void TearDown() override {
        int code = 0;
        if (m_other.pid() > 0) {
            m_other.signal(SIGTERM);
            m_other.wait(std::chrono::seconds(10), &code);
        }
        m_server.stop();
    }
    /** Both members on the server, member 1 looped through `loop`, for `seconds`. */
    bool startProgram(ChildProcess* program, const LoopClient& loop, const std::string& frames,
                      const std::string& seconds) {
        return program->start({VELTRANO::TestPipeWire::kPwJack,
                               veltrano_test::loopbackProgram(),
                               "--audio",
                               "jack",
                               "--member2",
                               "jack",
                               "--jack-in",
                               loop.port(false, 0) + "," + loop.port(false, 1),
                               "--jack-out",
                               loop.port(true, 0) + "," + loop.port(true, 1),
                               "--seconds",
                               seconds,
                               "--frames",
                               frames,
                               "--cert-key-bits",
                               "2048",
                               "--instance",
                               nextInstance(),
                               "--log-folder",
                               m_folder.file("log")},
                              environment(), m_folder.file("stderr.txt"));
    }
    std::string nextInstance() {
        m_instance = "pw" + std::to_string(getpid()) + "x" + std::to_string(m_runs++);
        return m_instance;
    }
    /** What a killed program of the last instance left in /dev/shm (its bridge block and semaphore). */
    void removeLeftoversOfLastInstance() const {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ignored)) {
            const std::string name = entry.path().filename().string();
            const std::string suffix = "_" + m_instance;
            if (name.size() > suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
                std::filesystem::remove(entry.path(), ignored);
            }
        }
    }
    std::vector<std::string> environment() const {
        std::vector<std::string> env = m_server.environment();
        env.emplace_back("JACK_NO_START_SERVER=1");
        return env;
    }

    PipeWireServer m_server;
    ChildProcess m_other;
    veltrano_test::TempFolder m_folder{"veltrano-loopback-pipewire"};
    int m_runs = 0;
    std::string m_instance;
};

TEST_P(LoopbackPipeWireTest, AskedPeriodIsInForceToneCheckPassesAndTheSettingIsGivenBack) {
    const PipeWireToneCase& c = GetParam();
    bool was_set = false;
    const std::string before = m_server.setting("clock.force-quantum", &was_set);
    if (c.with_other_client) {
        ASSERT_TRUE(m_other.start({VELTRANO::TestPipeWire::kPwJack, kJackIodelay}, environment(),
                                  m_folder.file("iodelay.txt")));
        const int64_t pid = m_other.pid();
        ASSERT_TRUE(
            VELTRANO::TestLoopback::waitUntil([&] { return m_server.hasClientOf(pid, "jack"); }, kDeadline));
    }
    LoopClient loop;
    ASSERT_TRUE(loop.open());
    ChildProcess program;
    ASSERT_TRUE(startProgram(&program, loop, c.frames, "8"));
    std::string line;
    const std::string wanted = std::string("period ") + c.frames + " frames (asked " + c.frames + ")";
    ASSERT_TRUE(program.readUntil("audio: member 1 is the JACK client VELTRANO at", &line, kDeadline))
        << joined(program.lines());
    EXPECT_NE(line.find(wanted), std::string::npos) << joined(program.lines());
    while (program.readLine(&line, kDeadline)) {
    }
    int exit_code = -1;
    ASSERT_TRUE(program.wait(kDeadline, &exit_code));
    ASSERT_EQ(exit_code, 0) << joined(program.lines());
    std::printf("%s", joined(program.lines()).c_str());
    bool is_held = false;
    for (const std::string& text : program.lines()) {
        is_held =
            is_held || text.find("audio: the JACK server is PipeWire; the graph's quantum is held") == 0;
    }
    EXPECT_TRUE(is_held) << joined(program.lines());
    bool is_set = false;
    EXPECT_EQ(m_server.setting("clock.force-quantum", &is_set), before);
    EXPECT_EQ(is_set, was_set);
    const veltrano_test::JackSessionReport report = veltrano_test::jackSessionReport(program.lines());
    EXPECT_GT(report.windows, 0u) << joined(program.lines());
    if (!report.serverKeptTime()) {
        GTEST_SKIP() << "the server's cycles did not keep real time on this machine: sound not judged";
    }
    // One clock for both members: nothing for a receive buffer to hide, so no silence and no break but
    // where the machine held a cycle back (a piece that went out without its mix, or an xrun).
    EXPECT_LE(report.breaks, report.breaksFromMissedCycles()) << joined(program.lines());
    EXPECT_LE(report.silent, report.silentFromMissedCycles()) << joined(program.lines());
}

INSTANTIATE_TEST_SUITE_P(Periods, LoopbackPipeWireTest, ::testing::ValuesIn(kToneCases),
                         [](const auto& row) { return std::string(row.param.name); });

using LoopbackPipeWireCrashTest = LoopbackPipeWireTest;

// A program killed while it holds the graph's quantum leaves it set; the next program's session gives it
// back, and after that session the setting is what it was before the first.
TEST_F(LoopbackPipeWireCrashTest, QuantumOfAKilledProgramIsGivenBackByTheNext) {
    bool was_set = false;
    const std::string before = m_server.setting("clock.force-quantum", &was_set);
    LoopClient loop;
    ASSERT_TRUE(loop.open());
    ChildProcess killed;
    ASSERT_TRUE(startProgram(&killed, loop, "128", "60"));
    std::string line;
    ASSERT_TRUE(killed.readUntil("audio: member 1 is the JACK client", &line, kDeadline))
        << joined(killed.lines());
    ASSERT_EQ(m_server.setting("clock.force-quantum"), "128");
    int code = 0;
    killed.signal(SIGKILL);
    ASSERT_TRUE(killed.wait(kDeadline, &code));
    removeLeftoversOfLastInstance();
    EXPECT_EQ(m_server.setting("clock.force-quantum"), "128");  // nothing gave it back

    ChildProcess next;
    ASSERT_TRUE(startProgram(&next, loop, "64", "3"));
    ASSERT_TRUE(next.readUntil("audio: member 1 is the JACK client", &line, kDeadline))
        << joined(next.lines());
    EXPECT_NE(line.find("period 64 frames (asked 64)"), std::string::npos) << line;
    while (next.readLine(&line, kDeadline)) {
    }
    ASSERT_TRUE(next.wait(kDeadline, &code));
    EXPECT_EQ(code, 0) << joined(next.lines());
    bool is_set = false;
    EXPECT_EQ(m_server.setting("clock.force-quantum", &is_set), before);
    EXPECT_EQ(is_set, was_set);
}

}  // namespace
