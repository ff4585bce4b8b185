// The audio checks with the real JACK driver on a jackd server of the test's own (dummy backend): the
// audio type follows the period the server runs, also after `jack_bufsize` changed it mid-run.

#include "EnvCheckerFixture.h"

#include <JackDeviceBackend.h>
#include <QLAppDrvDevice.h>

#include <BridgePeer.h>
#include <JackServer.h>
#include <LoopEnginePort.h>
#include <rtp_ses.h>
#include <smem_io.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace envtest {
namespace {

using namespace qlenv;

// Runs the checker with a QLAppDrvDevice on a jackd owned by the fixture. A test calls startJack
// first, then initializeWithJack, which hands that driver to the model, and only then starts a
// run.
class EnvCheckerJack : public EnvCheckerTest {
protected:
    void SetUp() override {
        if (!VELTRANO::TestJack::jackdInstalled()) {
            GTEST_SKIP() << "jackd is not installed (scripts/setup installs jackd2)";
        }
        EnvCheckerTest::SetUp();
        m_prefix = VELTRANO::TestBridge::useUniqueNamePrefix();
        const SMEM_IO_ENGINE_PORT port = VELTRANO::TestDrivers::loopEnginePort();
        ASSERT_EQ(smem_io_SetEnginePort(&port), 0);
    }
    // The driver lets go of the server before the server stops. The check of m_jack is needed
    // because gtest calls TearDown after a skipped SetUp too, and because a test may already have
    // released its driver.
    void TearDown() override {
        if (m_jack) {
            m_jack->Stop();
            m_jack->Finalize();
            m_jack.reset();
        }
        m_server.stop();
        smem_io_SetEnginePort(nullptr);
        EnvCheckerTest::TearDown();
        VELTRANO::TestBridge::removeNamesWithPrefix(m_prefix);
    }

    /** A server at `server_frames`, the driver made current with list 6 at `selected_frames`. */
    void startJack(std::uint32_t server_frames, int selected_frames) {
        std::string error;
        ASSERT_TRUE(m_server.start(48000, server_frames, &error)) << error;
        m_jack = std::make_unique<QLAppDrvDevice>(20, "JACK", m_backend);
        m_jack->SetContext(&m_app, &m_context);
        m_jack->Initialize();
        m_jack->Detect();
        const auto& sizes = QLAppDrvDevice::bufsize_list();
        const auto found = std::find(sizes.begin(), sizes.end(), selected_frames);
        ASSERT_NE(found, sizes.end());
        // Target(6) takes a position in bufsize_list(), not a frame count; the assertion above
        // keeps an unlisted size from becoming an index past the end.
        m_jack->Target(6)->DoIt(static_cast<int>(found - sizes.begin()));
    }

    void initializeWithJack() {
        qlenv::IQLEnvCheckerModel::CONFIG_PRM prm = config();
        prm.audio_driver = m_jack.get();
        model().Initialize(prm);
        ASSERT_TRUE(pumpUntil([] { return model().hasLinestsPrm(); }));
    }

    std::string m_prefix;
    VELTRANO::TestJack::JackServer m_server;
    VELTRANO::AudioDevice::JackDeviceBackend m_backend;
    std::unique_ptr<QLAppDrvDevice> m_jack;
    RTP_SES_CTX m_context{};
};

TEST_F(EnvCheckerJack, AudioTypeFollowsTheBufferSize) {
    // The server starts at 128 frames in both passes and only the selection differs: 128 gives
    // type 0, 256 gives type 1.
    for (const auto& [frames, expected] : {std::pair<int, int>{128, 0}, std::pair<int, int>{256, 1}}) {
        startJack(128, frames);
        initializeWithJack();
        startFullRun();
        ASSERT_TRUE(pumpUntilState(QLENV_STATE_END, std::chrono::seconds(60)));
        EXPECT_EQ(value(11), expected) << frames;
        EXPECT_FALSE(m_jack->IsRunning());
        // The model was given a raw pointer to the driver, so it is finalized before the driver
        // goes. The server stops last, which leaves m_server free for the next pass.
        model().Finalize();
        m_jack->Finalize();
        m_jack.reset();
        m_server.stop();
    }
}

TEST_F(EnvCheckerJack, AudioTypeSeesThePeriodTheServerRuns) {
    startJack(128, 128);
    // Set before the run starts, so that the run is caught at the audio type step, with the driver
    // already running.
    m_gate.holdType(QLENV_RESULT_AUDTYPE);
    initializeWithJack();
    startFullRun();
    ASSERT_TRUE(pumpUntil([this] { return m_gate.entered(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(m_jack->IsRunning());
    ASSERT_EQ(std::system("jack_bufsize 1024 >/dev/null 2>&1"), 0);
    // The new period is polled for because releasing the gate too early could rate the old 128
    // frames as 0 instead of the expected 1.
    ASSERT_TRUE(pumpUntil([this] {
        QLAudioDriverConfig running;
        m_jack->GetPreference(running);
        return running.buffer_size == 1024;
    }));
    m_gate.release();
    ASSERT_TRUE(pumpUntilState(QLENV_STATE_END, std::chrono::seconds(60)));
    EXPECT_EQ(value(11), 1);
}

}  // namespace
}  // namespace envtest
