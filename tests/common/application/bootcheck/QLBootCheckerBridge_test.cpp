// The boot check against the VST-mode bridge block under its fixed names, with the plug-in side played
// by veltrano-bridgesim in its own process. The names are the same for every process on the machine,
// so these tests hold one ctest resource lock and remove the block and its semaphore before and after.

#include "BootCheckEngine.h"

#include <BridgePeer.h>
#include <ChildProcess.h>
#include <smem.h>
#include <smem_bridge.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using bootcheck_test::BootCheckEngine;
using VELTRANO::TestBridge::BridgePeer;
using VELTRANO::TestBridge::ChildProcess;

// Plays the start-up sequence against the machine-wide bridge block, once without a plug-in, once
// with a stale flag and in the other tests with a simulator running. CheckBootParam polls the
// block and turns the launch text into an event, and QLBootCheckerProcessEvent then acts on the
// engine according to it. The fixture removes the names before the engine starts and again after
// engine and simulator are gone, so no test meets the block of the one before. Results are read
// from the recorded button presses, the selected driver and the inode of the preferences file. An
// event belongs to the test's unique_ptr until release() hands it to the processing.
bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// The result must be 0 even when the names are already gone, as in a SetUp that follows a complete
// TearDown.
void removeBridgeNames() {
    ASSERT_EQ(smem_Unlink(SMEM_VST_BRIDGE_NAME, SMEM_VST_BRIDGE_SEM_NAME), 0);
}

class BootBridgeTest : public BootCheckEngine {
protected:
    void SetUp() override {
        ASSERT_STREQ(smem_NamePrefix(), "") << "the check must meet the names plug-ins use";
        removeBridgeNames();
        // The engine starts after the removal, so it cannot pick up a block left by an earlier
        // run.
        BootCheckEngine::SetUp();
    }
    void TearDown() override {
        BootCheckEngine::TearDown();  // stops a VST-mode driver before the plug-in goes
        // Runs for tests that never started a simulator too. SIGKILL cannot be caught, and the
        // wait reaps the process before the names are removed.
        m_plugin.signal(SIGKILL);
        int exit_code = 0;
        (void)m_plugin.wait(std::chrono::seconds(30), &exit_code);
        removeBridgeNames();
    }

    /** A plug-in that sets the alive flag with every block it sends (every few ms while unanswered). */
    void startPlugin() {
        // 200000 blocks at about 5 ms each last some 1000 seconds while unanswered, far longer
        // than the 60-second waits in these tests.
        ASSERT_TRUE(
            m_plugin.start({VELTRANO_BRIDGESIM, "--blocks", "200000", "--answer-ms", "5", "--quiet"}));
        std::string line;
        // Without this wait the check could finish its polls before the simulator has sent its
        // first block.
        ASSERT_TRUE(m_plugin.readUntil("ready", &line, std::chrono::seconds(60)));
    }

    // A member rather than a local, so TearDown still reaches the process when an ASSERT ends the
    // test body early.
    ChildProcess m_plugin;

    /** The start-up processing of an event without a running plug-in: nothing pressed or switched. */
    void expectNothingSwitched(QLBootEvent* event) {
        // Starts as the opposite of the expected value, so the check below proves that the call
        // wrote it.
        bool flag = false;
        EXPECT_FALSE(
            QLBootCheckerProcessEvent(event, true, &flag, nullptr, nullptr, qllogin::LoginUserCountryJP));
        EXPECT_TRUE(flag);
        EXPECT_TRUE(presses().empty());
        EXPECT_EQ(selectedDriver(), "ALSA");
    }
};

TEST_F(BootBridgeTest, NoBlockIsCreatedAndNothingSwitches) {
    std::unique_ptr<QLBootEvent> event(checker().CheckBootParam(""));
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->tag, QL_BOOT_EVENT_TAG);
    EXPECT_EQ(event->app, &engine());
    EXPECT_EQ(event->vst_mode, 0);
    EXPECT_EQ(event->uri_info.kind, QL_URI_KIND_NONE);
    // SetUp removed both names, so finding them here shows that they were created since and that
    // the check does not unlink them. Linux shows a named semaphore under /dev/shm with "sem." in
    // front.
    EXPECT_TRUE(exists("/dev/shm/vt_vst_bridge2")) << "the names stay in the system";
    EXPECT_TRUE(exists("/dev/shm/sem.vt_vst_bridge_sem2"));
    expectNothingSwitched(event.release());
}

// A set flag alone does not prove a running plug-in: the check clears it and expects it to be set
// again while it polls.
TEST_F(BootBridgeTest, AliveFlagLeftByAVanishedPluginIsClearedAndSwitchesNothing) {
    BridgePeer stale;
    ASSERT_TRUE(stale.open(false));
    stale.header()->alive = 1;  // what a plug-in that died leaves behind
    std::unique_ptr<QLBootEvent> event(checker().CheckBootParam(""));
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->vst_mode, 0) << "nobody set the flag again during the polls";
    EXPECT_EQ(__atomic_load_n(&stale.header()->alive, __ATOMIC_ACQUIRE), 0);
    expectNothingSwitched(event.release());
}

TEST_F(BootBridgeTest, RunningPluginSwitchesTheDriverToVstModeThroughTheSettingsPanel) {
    startPlugin();
    // A save is recognised by a changed inode, which works because saving puts a new file in place
    // of the old one.
    const ino_t saved = preferencesFile();
    std::unique_ptr<QLBootEvent> event(checker().CheckBootParam(""));
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->vst_mode, 1);
    EXPECT_EQ(event->vst_warning, 0);
    bool flag = true;
    QL_CMD command = 9;
    EXPECT_FALSE(QLBootCheckerProcessEvent(event.release(), true, &flag, &command, nullptr,
                                           qllogin::LoginUserCountryJP));
    EXPECT_FALSE(flag) << "the driver was switched";
    EXPECT_EQ(command, 0u);
    EXPECT_EQ(presses(), (std::vector<std::string>{"leave", "select VST mode in the open panel"}));
    EXPECT_FALSE(engine().isPresentedSettingsPanel());
    EXPECT_NE(preferencesFile(), saved) << "closing the panel saved the settings";
    EXPECT_EQ(selectedDriver(), "VST mode");
    EXPECT_STREQ(QLAppAudioDriverSelector()->DriverName(), "VST mode");

    // Closing the panel started the new driver: the engine now answers the plug-in's blocks.
    BridgePeer watch;
    ASSERT_TRUE(watch.open(false));
    // Read before waiting, so the wait ends only when the counter moves on from here.
    const uint32_t before = watch.counter();
    EXPECT_TRUE(watch.waitCounterPast(before, std::chrono::seconds(60)));
}

// A running plug-in still gives vst_mode 1, but with the driver already selected nothing is
// switched, so the flag comes back true and no panel is opened.
TEST_F(BootBridgeTest, VstModeAlreadySelectedPressesNothing) {
    selectDriver("VST mode");
    ASSERT_EQ(selectedDriver(), "VST mode");
    startPlugin();
    const ino_t saved = preferencesFile();
    std::unique_ptr<QLBootEvent> event(checker().CheckBootParam(""));
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->vst_mode, 1);
    bool flag = false;
    EXPECT_FALSE(QLBootCheckerProcessEvent(event.release(), true, &flag, nullptr, nullptr,
                                           qllogin::LoginUserCountryJP));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(presses().empty());
    EXPECT_EQ(preferencesFile(), saved) << "the settings panel was never opened";
    EXPECT_EQ(selectedDriver(), "VST mode");
}

TEST_F(BootBridgeTest, VstWarnWithARunningPluginIsTheWarning) {
    startPlugin();
    std::unique_ptr<QLBootEvent> event(checker().CheckBootParam("veltrano2:vstwarn"));
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->vst_mode, 1);
    EXPECT_EQ(event->vst_warning, 1);
    EXPECT_EQ(event->uri_info.kind, QL_URI_KIND_NONE);
    bool flag = true;
    // The return value carries the warning. It comes on top of the switch and does not replace it:
    // the flag is false and the driver is VST mode.
    EXPECT_TRUE(QLBootCheckerProcessEvent(event.release(), true, &flag, nullptr, nullptr,
                                          qllogin::LoginUserCountryJP));
    EXPECT_FALSE(flag);
    EXPECT_EQ(selectedDriver(), "VST mode");
}

TEST_F(BootBridgeTest, VstWarnWithoutAPluginIsReadAsBase64) {
    std::unique_ptr<QLBootEvent> event(checker().CheckBootParam("veltrano2:vstwarn"));
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->vst_mode, 0);
    EXPECT_EQ(event->vst_warning, 0);
    // Seven Base64 characters hold 42 bits, which is five whole bytes with 2 bits left over. A
    // text that fails to decode would leave pid 0 instead.
    EXPECT_EQ(event->uri_info.pid, QL_URI_PID_NONE) << "decoded as Base64 (five bytes without a keyword)";
    bool flag = false;
    EXPECT_FALSE(QLBootCheckerProcessEvent(event.release(), true, &flag, nullptr, nullptr,
                                           qllogin::LoginUserCountryJP));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(presses().empty());
}

}  // namespace
