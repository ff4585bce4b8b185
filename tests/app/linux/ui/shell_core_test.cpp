// The core holder over a recording engine: the start's and both shut-down phases' orders, a failed
// start, the cycle timers across a restart, and the start without sounds.

#include <ShellCore.h>

#include <ManualMainQueue.h>
#include <ModelTestEngine.h>

#include <gtest/gtest.h>

#include <TempFolder.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using model_test::Log;
using namespace std::chrono_literals;

// Runs the holder on a hand-driven queue, with engine calls and holder steps going to one log, so
// tests can check order and timer ticks without real waiting.
class ShellCoreTest : public ::testing::Test {
protected:
    // The main queue is process-wide, so the one replaced here is kept and put back in TearDown.
    void SetUp() override { m_previous = VELTRANO::MainQueue::install(queue); }
    void TearDown() override {
        // Tasks still waiting run while this queue is installed; only then does the previous one
        // return.
        queue->runPending();
        VELTRANO::MainQueue::install(m_previous);
    }

    // Passing false for initializes makes the test engine's start fail, which is how the failure
    // path is reached.
    std::unique_ptr<VELTRANO2::Core> makeHolder(bool initializes, QL2InitParams params = {}) {
        VELTRANO2::Core::Dependency dependency;
        dependency.make_model = [this, initializes](const QL2InitParams& init) {
            return QL2AppModel::initWithParams(init, model_test::testParts(log, nullptr, initializes));
        };
        // An unbuilt facade: the holder's calls on it are seen through its steps.
        dependency.make_core = [](const VELTRANO::PlatformCoreParameter&) {
            return std::make_unique<VELTRANO::PlatformCore>();
        };
        dependency.detect_audio_driver = [this] { log->push_back("detectAudioDriver"); };
        // The same queue that SetUp installs, so advancing it drives the holder's timers as well.
        dependency.queue = queue;
        dependency.step = [this](const std::string& step) { log->push_back(step); };
        return std::make_unique<VELTRANO2::Core>(std::move(params), VELTRANO::PlatformCoreParameter{},
                                                 std::move(dependency));
    }

    std::size_t count(const std::string& entry) const {
        return static_cast<std::size_t>(std::count(log->begin(), log->end(), entry));
    }

    std::shared_ptr<Log> log = std::make_shared<Log>();
    std::shared_ptr<VELTRANO::ManualMainQueue> queue = std::make_shared<VELTRANO::ManualMainQueue>();

private:
    std::shared_ptr<VELTRANO::MainQueue> m_previous;
};

TEST_F(ShellCoreTest, StartsAndEndsInTheShellsOrder) {
    auto holder = makeHolder(true);
    ASSERT_TRUE(holder->initiate());
    // The MIDI controller made by the wake-up joins the engine's observers ("Attach").
    EXPECT_EQ(*log, (Log{"Initialize", "detectAudioDriver", "Prepare(true)", "Wakeup(false)", "Attach",
                         "core made"}));
    // Empties the log, so the searches below find only entries from the shutdown.
    log->clear();
    holder->terminate();
    // Timers first, then the core's first phase while the engine lives, the engine, the second phase.
    const auto phase1 = std::find(log->begin(), log->end(), "core phase 1");
    const auto finalize = std::find(log->begin(), log->end(), "Finalize(true)");
    const auto phase2 = std::find(log->begin(), log->end(), "core phase 2");
    // These checks must precede the comparisons: a missing entry yields end(), which lies after
    // every real position, so a missing "Finalize(true)" would still pass as later than phase 1.
    ASSERT_NE(phase1, log->end());
    ASSERT_NE(finalize, log->end());
    ASSERT_NE(phase2, log->end());
    EXPECT_LT(phase1, finalize);
    EXPECT_LT(finalize, phase2);
    EXPECT_EQ(holder->liveTimerCount(), 0);
    // A live short timer would tick ten times in this second, so zero shows that it stopped.
    queue->advance(1s);
    EXPECT_EQ(count("OnShortCycleTimer"), 0U);
}

// After a failure the holder has neither model nor core, and terminate must accept that state
// without running a shutdown phase.
TEST_F(ShellCoreTest, AFailedStartAnswersFalseAndStartsNoTimer) {
    auto holder = makeHolder(false);
    EXPECT_FALSE(holder->initiate());
    EXPECT_EQ(holder->appModel(), nullptr);
    EXPECT_EQ(holder->core(), nullptr);
    EXPECT_EQ(holder->liveTimerCount(), 0);
    queue->advance(1s);
    EXPECT_EQ(count("OnShortCycleTimer"), 0U);
    EXPECT_EQ(count("core made"), 0U);
    holder->terminate();  // nothing to end
    EXPECT_EQ(count("core phase 1"), 0U);
}

// The same holder is started, ended and started again, so anything the first run left behind would
// show up in the second.
TEST_F(ShellCoreTest, ARestartLeavesExactlyTheTwoNewTimers) {
    auto holder = makeHolder(true);
    ASSERT_TRUE(holder->initiate());
    holder->terminate();
    ASSERT_TRUE(holder->initiate());
    EXPECT_EQ(holder->liveTimerCount(), 2);
    log->clear();
    queue->advance(1000ms);
    // One short tick per 100 ms and one long tick per 500 ms: the first run's timers are gone.
    EXPECT_EQ(count("OnShortCycleTimer"), 10U);
    // Timers surviving from the first run would double the counts, to 20 short and 4 long ticks.
    EXPECT_EQ(count("OnLongCycleTimer"), 2U);
    holder->terminate();
}

// Playtest sounds are handed on as paths and alert sounds as file contents. A missing file leaves
// its field empty and doesn't stop the others from being filled.
TEST(ShellSounds, PresentSoundsAreReadAndMissingOnesStayEmpty) {
    veltrano_test::TempFolder folder("veltrano-shell-sounds");
    std::ofstream(folder.path() / "playtest_48khz.wav") << "RIFF48";
    // The explicit length keeps the zero byte; without it the string would end after "RI". The
    // expected five bytes then show that the content is read as binary and not cut at a zero.
    std::ofstream(folder.path() / "alert_join_44khz.wav", std::ios::binary) << std::string("RI\0FF", 5);
    std::filesystem::create_directories(folder.path() / "alert_loss_48khz.wav");  // not a file
    const QL2InitParams params = VELTRANO2::initParamsFromSounds(folder.path().string(), "...");
    EXPECT_EQ(params.resPlaytest44KHzPath, "");
    EXPECT_EQ(params.resPlaytest48KHzPath, (folder.path() / "playtest_48khz.wav").string());
    EXPECT_EQ(params.resAlertJoin44KHzWAV, (std::vector<std::uint8_t>{'R', 'I', 0, 'F', 'F'}));
    EXPECT_TRUE(params.resAlertJoin48KHzWAV.empty());
    EXPECT_TRUE(params.resAlertLoss48KHzWAV.empty());
    EXPECT_TRUE(params.resAlertError44KHzWAV.empty());
    EXPECT_EQ(params.i18nEllipsis, "...");
}

// The "sound" folder is never created, so every lookup misses. Empty sound fields must not keep
// initiate from succeeding and making the model.
TEST_F(ShellCoreTest, WithoutSoundsTheEngineIsStillMade) {
    veltrano_test::TempFolder empty("veltrano-shell-no-sounds");
    auto holder = makeHolder(true, VELTRANO2::initParamsFromSounds((empty.path() / "sound").string(), "..."));
    ASSERT_TRUE(holder->initiate());
    EXPECT_TRUE(holder->params().resPlaytest44KHzPath.empty());
    EXPECT_TRUE(holder->params().resAlertError48KHzWAV.empty());
    EXPECT_NE(holder->appModel(), nullptr);
    holder->terminate();
}

}  // namespace
