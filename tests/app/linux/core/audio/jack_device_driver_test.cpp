// The JACK driver on real jackd servers (dummy driver, started and stopped by the test), with the engine
// replaced by a port that loops the input back to the main mix.

#include <JackDeviceBackend.h>
#include <QLAppDrvDevice.h>
#include <QLAppDrvSelector.h>

#include "DriverPanelChecks.h"
#include "JackDriverFixture.h"

#include <BridgePeer.h>
#include <JackServer.h>
#include <ManualMainQueue.h>
#include <MainQueue.h>
#include <WaitUntil.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using VELTRANO::AudioDevice::JackDeviceBackend;
using VELTRANO::TestDrivers::rms;
using VELTRANO::TestJack::JackServer;
using VELTRANO::TestJack::JackTestClient;
using VELTRANO::TestLoopback::waitUntil;

// Upper limit for the waits on jackd, on recorded audio and on notices that arrive through the
// main queue.
constexpr auto kDeadline = std::chrono::seconds(20);

/** `jack_lsp -c` of the test's server: every port with the ports it is connected to. */
std::map<std::string, std::set<std::string>> connections() {
    std::map<std::string, std::set<std::string>> found;
    FILE* pipe = popen("jack_lsp -c 2>/dev/null", "r");
    if (pipe == nullptr) {
        return found;
    }
    char line[512];
    std::string current;
    while (std::fgets(line, sizeof(line), pipe) != nullptr) {
        std::string text(line);
        // fgets keeps the line ending, which would otherwise become part of the port name and
        // spoil the comparisons.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        if (text.empty()) {
            continue;
        }
        // jack_lsp prints a port at the start of a line and the ports connected to it on indented
        // lines below, so an indented line belongs to the last name stored in `current`.
        if (text[0] == ' ') {
            found[current].insert(text.substr(text.find_first_not_of(' ')));
        } else {
            current = text;
            // Adds the port with an empty set even if no connection follows. A count of 0 in the
            // tests therefore means that the port is absent, not just unconnected.
            found[current];
        }
    }
    pclose(pipe);
    return found;
}

class JackDriverTest : public VELTRANO::TestDrivers::JackDriverFixture {
protected:
    void SetUp() override {
        if (!VELTRANO::TestJack::jackdInstalled()) {
            GTEST_SKIP() << "jackd is not installed (scripts/setup installs jackd2)";
        }
        setUpDriver();
    }
    // The driver is torn down while its server still runs, then the client and the server go, and
    // restoreProcess() comes last.
    void TearDown() override {
        tearDownDriver();
        m_client.close();
        m_server.stop();
        restoreProcess();
    }
    void startServer(uint32_t rate, uint32_t frames = 128) {
        std::string error;
        ASSERT_TRUE(m_server.start(rate, frames, &error)) << error;
    }

    JackServer m_server;
    JackTestClient m_client;
};

TEST_F(JackDriverTest, SystemPortsAreADeviceAndTheChosenChannelsBecomeTheOnlyConnections) {
    startServer(48000);
    becomeCurrent();
    ASSERT_GE(indexOf(3, "system"), 0);
    // The driver's own watch client is on the same server but must not be offered as a device.
    // indexOf gives -1 for a name that is not in the list.
    EXPECT_EQ(indexOf(3, "VELTRANO-watch"), -1);
    w(3).DoIt(indexOf(3, "system"));
    w(4).DoIt(indexOf(4, "system"));
    w(10).DoIt(1);  // input channel 1 := capture_2; channel 2 moves on to capture_1
    // Picking a port that another channel holds swaps the two: channel 1 takes capture_2 and
    // channel 2 gets entry 0, capture_1. The connections below are crossed for that reason.
    EXPECT_EQ(w(11).Value(), 0);
    ASSERT_TRUE(driver->Start()) << backend.lastError();
    EXPECT_EQ(engine.engine.messageId(), 0);

    auto graph = connections();
    // Comparing the whole set also catches a surplus connection, which looking for the expected
    // port alone would miss.
    EXPECT_EQ(graph["VELTRANO:in_1"], std::set<std::string>{"system:capture_2"});
    EXPECT_EQ(graph["VELTRANO:in_2"], std::set<std::string>{"system:capture_1"});
    EXPECT_EQ(graph["VELTRANO:out_1"], std::set<std::string>{"system:playback_1"});
    EXPECT_EQ(graph["VELTRANO:out_2"], std::set<std::string>{"system:playback_2"});
    // Uses count() because operator[] would add the missing port to the map.
    EXPECT_EQ(graph.count("VELTRANO:in_3"), 0u);

    driver->Stop();
    graph = connections();
    EXPECT_EQ(graph.count("VELTRANO:in_1"), 0u);  // our client is gone
}

TEST_F(JackDriverTest, OnePortClientServesBothSidesAndItsToneComesBack) {
    startServer(48000);
    ASSERT_TRUE(m_client.open("jack_delay", 1, 440.0, 0.5, 48000));
    becomeCurrent();
    const int input = indexOf(3, "jack_delay");
    const int output = indexOf(4, "jack_delay");
    ASSERT_GE(input, 0);
    ASSERT_GE(output, 0);
    w(3).DoIt(input);
    w(4).DoIt(output);
    // The client has one output port, so there is a single channel to choose, and both of the
    // driver's inputs are connected to it below.
    EXPECT_EQ(w(10).List(), std::vector<std::string>{"1"});
    ASSERT_TRUE(driver->Start()) << backend.lastError();
    EXPECT_TRUE(backend.path().clientName() == "VELTRANO");

    const auto graph = connections();
    // The map is const here, so at() is needed; it throws for a port that is not listed, and the
    // test fails.
    EXPECT_EQ(graph.at("VELTRANO:in_1"), std::set<std::string>{"jack_delay:out_1"});
    EXPECT_EQ(graph.at("VELTRANO:in_2"), std::set<std::string>{"jack_delay:out_1"});
    // The client's one input takes one connection, so the driver's two outputs are not summed into
    // it.
    EXPECT_EQ(graph.at("jack_delay:in_1").size(), 1u);

    m_client.startRecording();
    ASSERT_TRUE(waitUntil([this] { return m_client.recorded() >= 48000; }, kDeadline));
    EXPECT_GT(rms(m_client.recording()), 0.1);  // a 0.5 sine has 0.35
}

TEST_F(JackDriverTest, ServerAt44100With48000SelectedRunsAt44100) {
    startServer(44100);
    becomeCurrent();
    // Asks for 48000 while the server runs at 44100. The server's rate wins: the start succeeds
    // without an error message and the preference then reports 44100.
    driver->select_sample_rate(48000, 44100);
    ASSERT_TRUE(driver->Start()) << backend.lastError();
    EXPECT_EQ(w(5).Value(), 0);
    EXPECT_EQ(engine.engine.messageId(), 0);
    QLAudioDriverConfig config;
    driver->GetPreference(config);
    EXPECT_EQ(config.sample_rate, 44100);
}

TEST_F(JackDriverTest, ServerAt96000IsAnUnsupportedFormat) {
    startServer(96000);
    becomeCurrent();
    EXPECT_FALSE(driver->Start());
    EXPECT_FALSE(driver->IsRunning());
    EXPECT_EQ(engine.engine.messageId(), 21);
    // The refused start must not leave the driver's ports behind on the server.
    EXPECT_EQ(connections().count("VELTRANO:in_1"), 0u);
}

TEST_F(JackDriverTest, PeriodSetAtStartAndLaterChangesReachTheIndicator) {
    startServer(48000, 128);
    becomeCurrent();
    w(6).DoIt(6);  // 256 frames
    ASSERT_TRUE(driver->Start()) << backend.lastError();
    // The server was started with 128 frames, so 256 shows that Start() applied the period chosen
    // in the panel.
    EXPECT_EQ(backend.path().period(), 256u);
    // The indicator shows whole milliseconds: 256 / 48000 is 5.33 ms, shown as 5. The 1024 frames
    // set below last 21.33 ms, shown as 21.
    EXPECT_EQ(w(7).Value(), 5);

    // Changes the period from another process while the driver runs, so the driver has to learn of
    // it from JACK and not from its own panel.
    ASSERT_EQ(std::system("jack_bufsize 1024 >/dev/null 2>&1"), 0);
    ASSERT_TRUE(waitUntil(
        [this] {
            // The test runs the main queue by hand, so the notice of the new period takes effect
            // in this call. Without it the wait would run into the deadline.
            queue->runPending();
            return w(7).Value() == 21;
        },
        kDeadline));
    QLAudioDriverConfig config;
    driver->GetPreference(config);
    EXPECT_EQ(config.buffer_size, 1024);
}

TEST_F(JackDriverTest, NewClientIsDetectedWhileStopped) {
    startServer(48000);
    becomeCurrent();
    EXPECT_EQ(indexOf(3, "newcomer"), -1);
    ASSERT_TRUE(m_client.open("newcomer", 2, 0.0, 0.1, 480));
    // A few tasks per look: notices that fed themselves (a listing that registers a client) would keep
    // an unbounded run going forever instead of failing here.
    ASSERT_TRUE(waitUntil(
        [this] {
            queue->runPending(10);
            return indexOf(3, "newcomer") >= 0;
        },
        kDeadline));
    // The two devices are system and newcomer, so no client of the driver's own is counted.
    EXPECT_EQ(driver->devices().size(), 2u);
    // The notices die out: the panel comes to rest (a listing that caused notices would redo it forever).
    size_t seen = engine.announced.size();
    auto last_change = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitUntil(
        [&] {
            queue->runPending(10);
            // A new announcement or a task still in the queue counts as activity and restarts the
            // quiet time. The wait ends after more than 500 ms without either.
            if (engine.announced.size() != seen || queue->pendingCount() != 0) {
                seen = engine.announced.size();
                last_change = std::chrono::steady_clock::now();
                return false;
            }
            return std::chrono::steady_clock::now() - last_change > std::chrono::milliseconds(500);
        },
        kDeadline));
}

TEST_F(JackDriverTest, KilledServerLetsStopAndALaterStartReturn) {
    startServer(48000);
    becomeCurrent();
    ASSERT_TRUE(driver->Start()) << backend.lastError();
    m_server.kill();
    // Stops right after the kill, without waiting for the shutdown to be noticed, so Stop() must
    // return whether or not the driver knows yet that its server is gone.
    driver->Stop();
    EXPECT_FALSE(driver->IsRunning());
    // With the server gone a new start has to return false and leave an error message, not hang.
    EXPECT_FALSE(driver->Start());
    EXPECT_NE(engine.engine.messageId(), 0);
    driver->Finalize();  // closes the watch client before the test reclaims the server's name
}

TEST(JackAvailability, NoServerMeansUnavailableAndNoneIsStarted) {
    // The backend is given the server's name directly, so this test needs neither the fixture nor
    // a change to the environment.
    JackDeviceBackend backend("VELTRANO", "veltrano-no-such-server");
    EXPECT_FALSE(backend.isAvailable());
    EXPECT_FALSE(backend.initialize());
    std::vector<VELTRANO::AudioDevice::DeviceInfo> devices;
    EXPECT_FALSE(backend.listDevices(devices));
    EXPECT_FALSE(backend.isAvailable());  // still none: asking started nothing
}

class JackSelectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!VELTRANO::TestJack::jackdInstalled()) {
            GTEST_SKIP() << "jackd is not installed (scripts/setup installs jackd2)";
        }
    }
    void TearDown() override { m_server.stop(); }
    JackServer m_server;
};

TEST_F(JackSelectorTest, JackIsOfferedFirstAndDefaultOnlyWhileAServerAnswers) {
    // Points JACK at a name that no server uses, so that a server already running on the machine
    // cannot put JACK into the first list.
    setenv("JACK_DEFAULT_SERVER", "veltrano-no-such-server", 1);
    QLAppDrvSelector* selector = QLAppAudioDriverSelector();
    selector->DetectDrivers();
    EXPECT_EQ(selector->Target(1)->List(), (std::vector<std::string>{"ALSA", "VST mode"}));
    EXPECT_STREQ(selector->DefaultDriver()->DriverName(), "ALSA");

    std::string error;
    ASSERT_TRUE(m_server.start(48000, 128, &error)) << error;
    // The list is checked after a new detection: the selector has to pick up a server that
    // appeared since the last one.
    selector->DetectDrivers();
    EXPECT_EQ(selector->Target(1)->List(), (std::vector<std::string>{"JACK", "ALSA", "VST mode"}));
    // The ids stand in the order of the names above, not in numerical order: JACK is 20, ALSA 22
    // and VST mode 21.
    EXPECT_EQ(selector->Target(1)->IntList(), (std::vector<std::int32_t>{20, 22, 21}));
    EXPECT_STREQ(selector->DefaultDriver()->DriverName(), "JACK");
}

}  // namespace
