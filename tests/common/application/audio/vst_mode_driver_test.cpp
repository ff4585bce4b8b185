// The "VST mode" driver against a plug-in played by the tests' bridge peer on the VST-mode block (names
// prefixed per process), with the engine replaced by a port that loops the input back.

#include <QLAppDrvSmem.h>
#include <QLAppEntry.h>
#include <QLWgtUndef.h>

#include "DriverTestEngine.h"
#include "LoopEnginePort.h"

#include <BridgePeer.h>
#include <WaitUntil.h>

#include <smem_io.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

using VELTRANO::TestBridge::BridgePeer;
using VELTRANO::TestBridge::removeNamesWithPrefix;
using VELTRANO::TestBridge::useUniqueNamePrefix;
using VELTRANO::TestDrivers::DriverTestEngine;
using VELTRANO::TestLoopback::waitUntil;

constexpr auto kDeadline = std::chrono::seconds(10);

class VstModeDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_prefix = useUniqueNamePrefix();
        const SMEM_IO_ENGINE_PORT port = VELTRANO::TestDrivers::loopEnginePort();
        ASSERT_EQ(smem_io_SetEnginePort(&port), 0);
        driver.SetContext(engine.app(), engine.ctx());
    }
    void TearDown() override {
        stopPlugin();
        driver.Stop();
        driver.Finalize();
        EXPECT_EQ(smem_io_state(), 0);
        smem_io_SetEnginePort(nullptr);
        m_peer.close();
        removeNamesWithPrefix(m_prefix);
    }

    /** A plug-in posting `frames` at `rate` every 5 ms until stopped. */
    void startPlugin(uint32_t rate, uint32_t frames) {
        ASSERT_TRUE(m_peer.open(false));
        m_running = true;
        m_plugin = std::thread([this, rate, frames] {
            while (m_running.load()) {
                m_peer.writeTone(1000.0, rate, frames);
                m_peer.writeHeader(frames * 16, rate, 3, 4);
                if (m_peer.pendingPosts() == 0) {
                    m_peer.post();
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    void stopPlugin() {
        m_running = false;
        if (m_plugin.joinable()) {
            m_plugin.join();
        }
    }

    std::string m_prefix;
    BridgePeer m_peer;
    std::atomic<bool> m_running{false};
    std::thread m_plugin;
    QLAppDrvSmem driver;
    DriverTestEngine engine;
};

TEST(VstModeDriverDefaults, ConfigurationAfterConstruction) {
    QLAppDrvSmem driver;
    QLAudioDriverConfig config;
    driver.GetPreference(config);
    EXPECT_EQ(config.driver_name, "VST mode");
    EXPECT_EQ(config.sample_rate, 44100);
    EXPECT_EQ(config.buffer_size, 441);
    EXPECT_EQ(config.monitor_type, 2);
    EXPECT_TRUE(config.input_as_stereo);
    EXPECT_EQ(driver.DriverNameID(), 21);
    EXPECT_EQ(driver.Target(9)->Value(), 2);
    EXPECT_EQ(driver.Target(12)->Value(), 1);
    EXPECT_EQ(driver.Target(2), QLAppWidgetUndefined());
    EXPECT_TRUE(driver.IsAvailable());
}

TEST_F(VstModeDriverTest, InitializeShowsTheFirstIntervalAndClearsTheMessage) {
    QLAppDisplayMessage(engine.app(), 20);
    engine.clear();
    EXPECT_TRUE(driver.Initialize());
    EXPECT_EQ(driver.Target(7)->Value(), 10);
    EXPECT_EQ(engine.engine.messageId(), 0);
    EXPECT_EQ(engine.count(7, 1), 1);
    // Only the delay indicator acts; the others only show.
    EXPECT_EQ(driver.Target(7)->ViewState(), QL_VIEW_STATE_SHOW);
    EXPECT_EQ(driver.Target(5)->ViewState(), QL_VIEW_STATE_NOOP);
}

TEST_F(VstModeDriverTest, PluginAt96000ShowsTheSessionRate48000) {
    driver.Initialize();
    startPlugin(96000, 960);
    ASSERT_TRUE(driver.Start());
    EXPECT_EQ(driver.Target(5)->Value(), 1);
    QLAudioDriverConfig config;
    driver.GetPreference(config);
    EXPECT_EQ(config.sample_rate, 48000);
    EXPECT_EQ(engine.engine.messageId(), 0);
    EXPECT_GE(engine.count(5, 1), 1);
    EXPECT_TRUE(waitUntil([] { return smem_io_CycleCount() > 3; }, kDeadline));
    driver.Stop();
    EXPECT_FALSE(driver.IsRunning());
    EXPECT_EQ(smem_io_state(), 0);
}

TEST_F(VstModeDriverTest, WithoutPluginTheStartSucceedsAt44100) {
    driver.Initialize();
    driver.select_sample_rate(48000, 44100);
    ASSERT_TRUE(driver.Start());  // waits about 2 s for a plug-in that never posts
    EXPECT_EQ(driver.Target(5)->Value(), 0);
    EXPECT_EQ(engine.engine.messageId(), 0);
}

TEST_F(VstModeDriverTest, StartWhileTheIoThreadRunsElsewhereFailsWithMessage20) {
    driver.Initialize();
    startPlugin(48000, 480);
    SMEM_IO_STARTRESULT other{};
    ASSERT_EQ(smem_io_start(nullptr, &other, false), 0);  // someone else holds the I/O thread
    EXPECT_FALSE(driver.Start());
    EXPECT_FALSE(driver.IsRunning());
    EXPECT_EQ(engine.engine.messageId(), 20);
    EXPECT_EQ(driver.Target(7)->Value(), 0);
    smem_io_stop();
}

TEST_F(VstModeDriverTest, StoredConfigurationIsIgnored) {
    QLAudioDriverConfig config;
    config.driver_name = "VST mode";
    config.sample_rate = 48000;
    config.buffer_size = 64;
    config.monitor_type = 0;
    driver.SetPreference(config);
    driver.LoadDefaults();
    driver.Detect();
    QLAudioDriverConfig read;
    driver.GetPreference(read);
    EXPECT_EQ(read.sample_rate, 44100);
    EXPECT_EQ(read.buffer_size, 441);
    EXPECT_EQ(read.monitor_type, 2);
}

}  // namespace
