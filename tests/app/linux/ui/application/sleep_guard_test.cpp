// The sleep guard against python3-dbusmock's logind on a private bus that stands in for the system bus:
// the inhibitor is held from the start; before a suspend the engine leaves while the inhibitor is still
// listed and only then does the inhibitor disappear; after the wake the engine is told and a new
// inhibitor is listed; without an engine model the inhibitor still goes and comes back.

#include <SleepGuard.h>

#include <QL2AppModel.h>

#include <FakeSystemLogind.h>
#include <TempFolder.h>
#include <WaitUntil.h>

#include "ModelTestEngine.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using model_test::Log;
using veltrano::test::FakeSystemLogind;
using VELTRANO::TestLoopback::waitUntil;

// An upper limit for each wait; the waits end as soon as their condition holds.
constexpr auto kDeadline = std::chrono::seconds(30);

// The bus and the fake logind are shared by the whole suite, while the log is new for each test. A
// test therefore has to leave the inhibitor count where the next one can start from it.
class FakeLogind : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Leaving early keeps s_logind null, which SetUp turns into a skip of each test.
        if (!FakeSystemLogind::isAvailable()) {
            return;
        }
        s_folder = std::make_unique<veltrano_test::TempFolder>("veltrano-logind");
        s_logind = std::make_unique<FakeSystemLogind>(s_folder->file("bus"));
        // The variable has to be set before a guard connects to the system bus. The last argument,
        // 1, replaces a value inherited from the environment.
        setenv("DBUS_SYSTEM_BUS_ADDRESS", s_logind->address().c_str(), 1);
        // Zero is also the baseline: a later count of 1 can then only be the guard's own
        // inhibitor.
        ASSERT_TRUE(waitUntil([] { return s_logind->inhibitors() == 0; }, kDeadline))
            << "the fake logind did not answer";
    }

    static void TearDownTestSuite() {
        // The bus path lies inside the folder, so the service goes before the folder does.
        s_logind.reset();
        s_folder.reset();
    }

    void SetUp() override {
        if (!s_logind) {
            GTEST_SKIP() << "python3-dbusmock is not installed (scripts/setup)";
        }
    }

    /** Runs the main context (where the signal arrives) until `done`. */
    static bool iterateUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + kDeadline;
        while (!done() && std::chrono::steady_clock::now() < end) {
            // FALSE keeps the call from blocking, so the deadline is still checked when no signal
            // arrives; the short sleep keeps the loop from spinning.
            g_main_context_iteration(nullptr, FALSE);
            usleep(1000);
        }
        // Asked once more, so a condition that came true in the last pass still counts.
        return done();
    }

    bool logged(const std::string& entry) const {
        return std::find(log->begin(), log->end(), entry) != log->end();
    }

    // The engine parts and the step callback write to this one log, so the order between engine
    // calls and guard steps can be compared directly.
    std::shared_ptr<Log> log = std::make_shared<Log>();

    static std::unique_ptr<veltrano_test::TempFolder> s_folder;
    static std::unique_ptr<FakeSystemLogind> s_logind;
};

std::unique_ptr<veltrano_test::TempFolder> FakeLogind::s_folder;
std::unique_ptr<FakeSystemLogind> FakeLogind::s_logind;

TEST_F(FakeLogind, TheEngineLeavesBeforeTheInhibitorGoesAndAWakeTakesItAgain) {
    std::unique_ptr<QL2AppModel> model = QL2AppModel::init(model_test::testParts(log, nullptr));
    ASSERT_NE(model, nullptr);
    // Stays -1 if the suspend step never runs, which the comparison with 1 below would catch.
    int listed_while_leaving = -1;
    VELTRANO2::SleepGuard::Dependency dependency;
    dependency.app_model = [&] { return model.get(); };
    dependency.step = [&](const char* step) {
        log->push_back(step);
        if (std::string(step) == "suspend") {
            // Sampled inside the step itself, before "OnSuspend" is logged. Counting after the
            // wait would be too late, since the inhibitor may be gone by then.
            listed_while_leaving = s_logind->inhibitors();
        }
    };
    VELTRANO2::SleepGuard guard(std::move(dependency));
    guard.begin();
    ASSERT_TRUE(guard.isHeld());
    EXPECT_EQ(s_logind->inhibitors(), 1);

    // Drops the entries from begin, so the exact comparison covers the suspend alone.
    log->clear();
    ASSERT_TRUE(s_logind->prepareForSleep(true));
    ASSERT_TRUE(iterateUntil([&] { return logged("released"); }));
    EXPECT_EQ(*log, (Log{"suspend", "OnSuspend", "released"}));
    EXPECT_EQ(listed_while_leaving, 1) << "the inhibitor was gone before the engine left";
    // Polled, because logind notices a closed inhibitor in its own time, possibly after "released"
    // is logged.
    EXPECT_TRUE(waitUntil([] { return s_logind->inhibitors() == 0; }, kDeadline));

    log->clear();
    ASSERT_TRUE(s_logind->prepareForSleep(false));
    ASSERT_TRUE(iterateUntil([&] { return logged("taken"); }));
    EXPECT_EQ(*log, (Log{"resume", "OnResume", "taken"}));
    EXPECT_EQ(s_logind->inhibitors(), 1);

    // The dependency still hands out the model's pointer, so the guard ends before the model is
    // finalized.
    guard.end();
    EXPECT_TRUE(waitUntil([] { return s_logind->inhibitors() == 0; }, kDeadline));
    model->finalize();
}

// With a null model the exact log holds neither "suspend" nor "resume": those steps belong to
// telling the engine, and only the release and the new inhibitor remain.
TEST_F(FakeLogind, WithoutAnEngineModelOnlyTheInhibitorMoves) {
    VELTRANO2::SleepGuard::Dependency dependency;
    dependency.app_model = [] { return nullptr; };
    dependency.step = [&](const char* step) { log->push_back(step); };
    VELTRANO2::SleepGuard guard(std::move(dependency));
    guard.begin();
    log->clear();
    ASSERT_TRUE(s_logind->prepareForSleep(true));
    ASSERT_TRUE(iterateUntil([&] { return logged("released"); }));
    ASSERT_TRUE(s_logind->prepareForSleep(false));
    ASSERT_TRUE(iterateUntil([&] { return logged("taken"); }));
    EXPECT_EQ(*log, (Log{"released", "taken"}));
    EXPECT_EQ(s_logind->inhibitors(), 1);
}

}  // namespace
