// The sleep guard against python3-dbusmock's logind on a private bus that stands in for the system bus:
// the inhibitor is held from the start; before a suspend the engine leaves while the inhibitor is still
// listed and only then does the inhibitor disappear; after the wake the engine is told and a new
// inhibitor is listed; without an engine model the inhibitor still goes and comes back.

#include <SleepGuard.h>

#include <QL2AppModel.h>

#include <ChildProcess.h>
#include <TempFolder.h>
#include <WaitUntil.h>

#include "ModelTestEngine.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using model_test::Log;
using VELTRANO::TestBridge::ChildProcess;
using VELTRANO::TestLoopback::waitUntil;

constexpr auto kDeadline = std::chrono::seconds(30);

class FakeLogind : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (std::system("/usr/bin/python3 -c 'import dbusmock' >/dev/null 2>&1") != 0) {
            return;
        }
        s_folder = std::make_unique<veltrano_test::TempFolder>("veltrano-logind");
        const std::string socket = s_folder->file("bus");
        s_bus = std::make_unique<ChildProcess>();
        ASSERT_TRUE(s_bus->start(
            {"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + socket},
            {}, s_folder->file("dbus.log")));
        ASSERT_TRUE(waitUntil([&] { return access(socket.c_str(), F_OK) == 0; }, kDeadline));
        setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1);
        s_mock = std::make_unique<ChildProcess>();
        ASSERT_TRUE(s_mock->start({"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "logind"},
                                  {}, s_folder->file("mock.log")));
        s_system = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
        ASSERT_NE(s_system, nullptr);
        ASSERT_TRUE(waitUntil([] { return inhibitors() >= 0; }, kDeadline))
            << "the fake logind did not answer";
    }

    static void TearDownTestSuite() {
        if (s_system != nullptr) {
            g_object_unref(s_system);
            s_system = nullptr;
        }
        for (std::unique_ptr<ChildProcess>* child : {&s_mock, &s_bus}) {
            if (*child) {
                int code = 0;
                (*child)->signal(SIGTERM);
                (*child)->wait(kDeadline, &code);
                child->reset();
            }
        }
        s_folder.reset();
    }

    void SetUp() override {
        if (!s_mock) {
            GTEST_SKIP() << "python3-dbusmock is not installed (scripts/setup)";
        }
    }

    /** The number of inhibitors logind lists; -1 when it does not answer. */
    static int inhibitors() {
        GVariant* reply = g_dbus_connection_call_sync(
            s_system, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
            "ListInhibitors", nullptr, G_VARIANT_TYPE("(a(ssssuu))"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
            nullptr);
        if (reply == nullptr) {
            return -1;
        }
        GVariant* list = g_variant_get_child_value(reply, 0);
        const int count = static_cast<int>(g_variant_n_children(list));
        g_variant_unref(list);
        g_variant_unref(reply);
        return count;
    }

    static void prepareForSleep(bool going_to_sleep) {
        GVariantBuilder arguments;
        g_variant_builder_init(&arguments, G_VARIANT_TYPE("av"));
        g_variant_builder_add(&arguments, "v", g_variant_new_boolean(going_to_sleep ? TRUE : FALSE));
        GVariant* reply = g_dbus_connection_call_sync(
            s_system, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.DBus.Mock",
            "EmitSignal",
            g_variant_new("(sssav)", "org.freedesktop.login1.Manager", "PrepareForSleep", "b", &arguments),
            nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        ASSERT_NE(reply, nullptr);
        g_variant_unref(reply);
    }

    /** Runs the main context (where the signal arrives) until `done`. */
    static bool iterateUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + kDeadline;
        while (!done() && std::chrono::steady_clock::now() < end) {
            g_main_context_iteration(nullptr, FALSE);
            usleep(1000);
        }
        return done();
    }

    bool logged(const std::string& entry) const {
        return std::find(log->begin(), log->end(), entry) != log->end();
    }

    std::shared_ptr<Log> log = std::make_shared<Log>();

    static std::unique_ptr<veltrano_test::TempFolder> s_folder;
    static std::unique_ptr<ChildProcess> s_bus;
    static std::unique_ptr<ChildProcess> s_mock;
    static GDBusConnection* s_system;
};

std::unique_ptr<veltrano_test::TempFolder> FakeLogind::s_folder;
std::unique_ptr<ChildProcess> FakeLogind::s_bus;
std::unique_ptr<ChildProcess> FakeLogind::s_mock;
GDBusConnection* FakeLogind::s_system = nullptr;

TEST_F(FakeLogind, TheEngineLeavesBeforeTheInhibitorGoesAndAWakeTakesItAgain) {
    std::unique_ptr<QL2AppModel> model = QL2AppModel::init(model_test::testParts(log, nullptr));
    ASSERT_NE(model, nullptr);
    int listed_while_leaving = -1;
    VELTRANO2::SleepGuard::Dependency dependency;
    dependency.app_model = [&] { return model.get(); };
    dependency.step = [&](const char* step) {
        log->push_back(step);
        if (std::string(step) == "suspend") {
            listed_while_leaving = inhibitors();
        }
    };
    VELTRANO2::SleepGuard guard(std::move(dependency));
    guard.begin();
    ASSERT_TRUE(guard.isHeld());
    EXPECT_EQ(inhibitors(), 1);

    log->clear();
    prepareForSleep(true);
    ASSERT_TRUE(iterateUntil([&] { return logged("released"); }));
    EXPECT_EQ(*log, (Log{"suspend", "OnSuspend", "released"}));
    EXPECT_EQ(listed_while_leaving, 1) << "the inhibitor was gone before the engine left";
    EXPECT_TRUE(waitUntil([] { return inhibitors() == 0; }, kDeadline));

    log->clear();
    prepareForSleep(false);
    ASSERT_TRUE(iterateUntil([&] { return logged("taken"); }));
    EXPECT_EQ(*log, (Log{"resume", "OnResume", "taken"}));
    EXPECT_EQ(inhibitors(), 1);

    guard.end();
    EXPECT_TRUE(waitUntil([] { return inhibitors() == 0; }, kDeadline));
    model->finalize();
}

TEST_F(FakeLogind, WithoutAnEngineModelOnlyTheInhibitorMoves) {
    VELTRANO2::SleepGuard::Dependency dependency;
    dependency.app_model = [] { return nullptr; };
    dependency.step = [&](const char* step) { log->push_back(step); };
    VELTRANO2::SleepGuard guard(std::move(dependency));
    guard.begin();
    log->clear();
    prepareForSleep(true);
    ASSERT_TRUE(iterateUntil([&] { return logged("released"); }));
    prepareForSleep(false);
    ASSERT_TRUE(iterateUntil([&] { return logged("taken"); }));
    EXPECT_EQ(*log, (Log{"released", "taken"}));
    EXPECT_EQ(inhibitors(), 1);
}

}  // namespace
