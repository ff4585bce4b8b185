// The JACK driver and its audio path on a headless PipeWire with WirePlumber (started and stopped by the
// test, on a private runtime folder and session bus), with the engine replaced by a port that loops the
// input back to the main mix. The test program itself runs under pw-jack: its JACK library is PipeWire's.

#include <JackDeviceBackend.h>
#include <QLAppDrvDevice.h>
#include <jack_audio_path.h>
#include <pipewire_quantum_hold.h>

#include "DriverPanelChecks.h"
#include "JackDriverFixture.h"

#include <BridgePeer.h>
#include <ChildProcess.h>
#include <JackServer.h>
#include <ManualMainQueue.h>
#include <MainQueue.h>
#include <PipeWireServer.h>
#include <WaitUntil.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using VELTRANO::AudioDevice::JackDeviceBackend;
using VELTRANO::Jack::PipeWireQuantumHold;
using VELTRANO::Jack::PipeWireQuantumOptions;
using VELTRANO::TestBridge::ChildProcess;
using VELTRANO::TestDrivers::rms;
using VELTRANO::TestJack::JackTestClient;
using VELTRANO::TestLoopback::waitUntil;
using VELTRANO::TestPipeWire::PipeWireServer;

constexpr auto kDeadline = std::chrono::seconds(20);
constexpr const char* kForce = PipeWireQuantumHold::kForceQuantumKey;

/** Skips unless PipeWire is installed and this program runs on PipeWire's JACK library. */
#define SKIP_WITHOUT_PIPEWIRE()                                                                           \
    do {                                                                                                  \
        if (!VELTRANO::TestPipeWire::pipewireInstalled()) {                                               \
            GTEST_SKIP() << "PipeWire is not installed (scripts/setup installs pipewire, pipewire-jack, " \
                            "pipewire-bin and wireplumber)";                                              \
        }                                                                                                 \
        if (!platform_jack_IsPipeWire()) {                                                                \
            GTEST_SKIP() << "not run under pw-jack: the JACK library is not PipeWire's";                  \
        }                                                                                                 \
    } while (false)

/** A live process of its own, standing for another program of ours that holds the quantum. */
class OtherProgram final {
public:
    bool start() { return m_process.start({"/bin/sleep", "600"}); }
    void end() {
        int code = 0;
        m_process.signal(SIGKILL);
        m_process.wait(std::chrono::seconds(10), &code);
    }
    int64_t pid() const { return m_process.pid(); }

private:
    ChildProcess m_process;
};

class PipeWireDriverTest : public VELTRANO::TestDrivers::JackDriverFixture {
protected:
    void SetUp() override {
        SKIP_WITHOUT_PIPEWIRE();
        std::string error;
        ASSERT_TRUE(m_server.start(&error)) << error;
        m_before = m_server.setting(kForce, &m_before_is_set);
        setUpDriver();
    }
    void TearDown() override {
        tearDownDriver();
        m_device.close();
        m_holder.close();
        m_server.stop();
        restoreProcess();
    }
    /** The one-port test client "player" as input and output device, `frames` chosen in the list. */
    void chooseDeviceAndPeriod(uint32_t frames) {
        ASSERT_TRUE(m_device.open("player", 1, 440.0, 0.5, 48000));
        driver->Initialize();
        driver->Detect();
        ASSERT_GE(indexOf(3, "player"), 0);
        w(3).DoIt(indexOf(3, "player"));
        w(4).DoIt(indexOf(4, "player"));
        const int row = indexOf(6, std::to_string(frames));
        ASSERT_GE(row, 0);
        w(6).DoIt(row);
    }
    /** The buffer-size list's selected entry. */
    std::string shownPeriod() {
        const auto& entries = w(6).List();
        const auto row = static_cast<size_t>(w(6).Value());
        return row < entries.size() ? entries[row] : std::string();
    }
    std::string force() const { return m_server.setting(kForce); }
    std::string forceBefore() const { return m_before_is_set ? m_before : std::string(); }
    /** The graph's cycles as the device client sees them reach `frames`. */
    bool graphRunsAt(uint32_t frames) {
        return waitUntil([&] { return platform_jack_Period(m_device.client()) == frames; }, kDeadline);
    }

    PipeWireServer m_server;
    std::string m_before;
    bool m_before_is_set = false;
    JackTestClient m_device;
    JackTestClient m_holder;
};

struct PeriodCase {
    const char* name;
    uint32_t asked;
    uint32_t holder_frames;  // another JACK client that forced its own period first; 0: none
};

void PrintTo(const PeriodCase& c, std::ostream* os) {
    *os << c.name;
}

const PeriodCase kPeriodCases[] = {
    {"Alone128", 128, 0},
    {"Alone64", 64, 0},
    {"OtherClientHolding1024", 128, 1024},
};

class PipeWirePeriodTest : public PipeWireDriverTest, public ::testing::WithParamInterface<PeriodCase> {};

// The chosen period is the graph's for the whole session, whatever another client asked, the tone comes
// back at it, and afterwards the graph's setting is what it was (and a holder gets its own period back).
TEST_P(PipeWirePeriodTest, ChosenPeriodIsInForceAndTheSettingIsGivenBack) {
    const PeriodCase& c = GetParam();
    if (c.holder_frames != 0) {
        ASSERT_TRUE(m_holder.open("holder", 1, 0.0, 0.0, 0));
        ASSERT_EQ(platform_jack_SetPeriod(m_holder.client(), c.holder_frames), PLATFORM_JACK_OK);
        ASSERT_TRUE(
            waitUntil([&] { return platform_jack_Period(m_holder.client()) == c.holder_frames; }, kDeadline));
    }
    chooseDeviceAndPeriod(c.asked);
    ASSERT_TRUE(driver->Start()) << backend.lastError();
    EXPECT_TRUE(backend.path().isOnPipeWire());
    EXPECT_TRUE(backend.path().holdsPipeWireQuantum());
    EXPECT_EQ(backend.path().period(), c.asked) << "PipeWire refused: " << backend.periodNote();
    EXPECT_EQ(backend.periodNote(), "");
    EXPECT_EQ(shownPeriod(), std::to_string(c.asked));
    EXPECT_EQ(force(), std::to_string(c.asked));
    if (c.holder_frames != 0) {
        EXPECT_TRUE(graphRunsAt(c.asked));  // one quantum for the whole graph
    }
    m_device.startRecording();
    ASSERT_TRUE(waitUntil([this] { return m_device.recorded() >= 48000; }, kDeadline));
    EXPECT_GT(rms(m_device.recording()), 0.1);  // a 0.5 sine has 0.35

    driver->Stop();
    EXPECT_EQ(force(), forceBefore());
    if (c.holder_frames != 0) {
        EXPECT_TRUE(graphRunsAt(c.holder_frames));
    }
    EXPECT_EQ(shownPeriod(), std::to_string(c.asked));
}

INSTANTIATE_TEST_SUITE_P(Periods, PipeWirePeriodTest, ::testing::ValuesIn(kPeriodCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Someone else forces the graph while the session runs: the panel shows the period in force (an entry of
// its own when the list has none), and the way out leaves their value alone; the list then shows the
// musician's choice again.
TEST_F(PipeWireDriverTest, ForcedFromOutsideThePanelShowsThePeriodInForceAndTheirValueStays) {
    chooseDeviceAndPeriod(128);
    ASSERT_TRUE(driver->Start()) << backend.lastError();
    ASSERT_EQ(backend.path().period(), 128u) << backend.periodNote();
    ASSERT_TRUE(m_server.setSetting(kForce, "1024"));
    ASSERT_TRUE(waitUntil(
        [this] {
            queue->runPending();
            return shownPeriod() == "1024";
        },
        kDeadline));
    QLAudioDriverConfig config;
    driver->GetPreference(config);
    EXPECT_EQ(config.buffer_size, 1024);
    driver->Stop();
    EXPECT_EQ(force(), "1024");
    EXPECT_EQ(shownPeriod(), "128");
    m_server.setSetting(kForce, forceBefore().empty() ? "0" : forceBefore());
}

// Two programs of ours on one server: the one that ends first hands the graph to the other's period, and
// the last gives back the value from before the first.
TEST_F(PipeWireDriverTest, SecondProgramKeepsItsPeriodUntilTheLastGivesBack) {
    OtherProgram other;
    ASSERT_TRUE(other.start());
    chooseDeviceAndPeriod(128);
    ASSERT_TRUE(driver->Start()) << backend.lastError();
    ASSERT_EQ(force(), "128");
    PipeWireQuantumOptions options;
    options.pid = other.pid();
    PipeWireQuantumHold second(options);
    std::string error;
    ASSERT_TRUE(second.hold(64, &error)) << error;
    EXPECT_EQ(force(), "64");
    EXPECT_TRUE(graphRunsAt(64));

    driver->Stop();
    EXPECT_EQ(force(), "64");  // the second still runs
    second.release();
    EXPECT_EQ(force(), forceBefore());

    // The other order: the second ends first and the graph returns to our period.
    ASSERT_TRUE(driver->Start()) << backend.lastError();
    ASSERT_TRUE(second.hold(64, &error)) << error;
    second.release();
    EXPECT_EQ(force(), "128");
    driver->Stop();
    EXPECT_EQ(force(), forceBefore());
    other.end();
}

// A program of ours that died holding the quantum: the next start of the driver gives it back.
TEST_F(PipeWireDriverTest, QuantumLeftByADeadProgramIsGivenBackAtTheNextStart) {
    OtherProgram crashed;
    ASSERT_TRUE(crashed.start());
    PipeWireQuantumOptions options;
    options.pid = crashed.pid();
    options.release_on_destruction = false;
    auto abandoned = std::make_unique<PipeWireQuantumHold>(options);
    std::string error;
    ASSERT_TRUE(abandoned->hold(96, &error)) << error;
    ASSERT_EQ(force(), "96");
    abandoned.reset();  // without a release, as the program's end by a crash
    crashed.end();
    const std::string folder = m_server.runtimeFolder() + "/veltrano";
    std::vector<std::string> records;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        records.push_back(entry.path().filename().string());
    }
    ASSERT_FALSE(records.empty());
    ASSERT_EQ(force(), "96");

    driver->Initialize();
    EXPECT_EQ(force(), forceBefore());
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        EXPECT_EQ(entry.path().filename().string().find(std::to_string(options.pid)), std::string::npos);
    }
}

// The server dies mid-session: stop returns, a new start fails with a message, nothing is left held.
TEST_F(PipeWireDriverTest, ServerGoneMidSessionLetsStopAndALaterStartReturn) {
    chooseDeviceAndPeriod(128);
    ASSERT_TRUE(driver->Start()) << backend.lastError();
    m_device.close();
    m_server.kill();
    driver->Stop();
    EXPECT_FALSE(driver->IsRunning());
    EXPECT_FALSE(backend.path().holdsPipeWireQuantum());
    EXPECT_FALSE(driver->Start());
    EXPECT_NE(engine.engine.messageId(), 0);
    driver->Finalize();
}

// A period beyond PipeWire's quantum limit: the path runs at the period in force and says why.
TEST_F(PipeWireDriverTest, PeriodBeyondTheQuantumLimitRunsAtThePeriodInForceWithTheReason) {
    VELTRANO::Jack::JackAudioPath path;
    VELTRANO::Jack::JackAudioOptions options;
    options.client_name = "VELTRANO";
    options.frames = 16384;
    SMEM_IO_STARTRESULT started{};
    std::string error;
    smem_io_init();
    ASSERT_TRUE(path.start(nullptr, options, &started, &error)) << error;
    EXPECT_LT(path.period(), 16384u);
    EXPECT_NE(path.periodNote().find("PipeWire runs the graph at " + std::to_string(path.period())),
              std::string::npos)
        << path.periodNote();
    path.stop();
    smem_io_deinit();
    EXPECT_EQ(force(), forceBefore());
}

}  // namespace
