// The PipeWire adapter against a headless PipeWire with WirePlumber that each test starts on a private
// runtime folder, and against a runtime folder where no server listens.

#include <platform_pipewire.h>

#include <ChildProcess.h>
#include <PipeWireServer.h>
#include <WaitUntil.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

using VELTRANO::TestBridge::ChildProcess;
using VELTRANO::TestPipeWire::PipeWireServer;

// Uses plain TEST and not the fixture below, so it starts no server and also runs on machines
// where PipeWire is not installed.
TEST(PipeWireAdapter, BadArgumentsAreRefusedAndNoServerIsSaidSo) {
    EXPECT_EQ(platform_pipewire_Open(nullptr, 0, nullptr), PLATFORM_PIPEWIRE_ERR_BADPARAM);
    std::string value;
    bool is_set = false;
    EXPECT_EQ(platform_pipewire_GetSetting(nullptr, "clock.quantum", &value, &is_set),
              PLATFORM_PIPEWIRE_ERR_BADPARAM);
    EXPECT_EQ(platform_pipewire_SetSetting(nullptr, "clock.quantum", "1"), PLATFORM_PIPEWIRE_ERR_BADPARAM);
    EXPECT_FALSE(platform_pipewire_HasClientOf(nullptr, getpid(), nullptr));
    platform_pipewire_Close(nullptr);

    PLATFORM_PIPEWIRE_SESSION* session = nullptr;
    // The out pointer has to be null after the refusal, so that a caller may hand it to Close
    // without looking at the result first; the call above shows that Close takes null.
    EXPECT_EQ(platform_pipewire_Open("veltrano-no-such-remote", 500, &session),
              PLATFORM_PIPEWIRE_ERR_NOSERVER);
    EXPECT_EQ(session, nullptr);
    EXPECT_STREQ(platform_pipewire_ErrorName(PLATFORM_PIPEWIRE_ERR_NOSERVER),
                 "PLATFORM_PIPEWIRE_ERR_NOSERVER");
    EXPECT_STREQ(platform_pipewire_ErrorName(12345), "unknown");
}

// gtest builds a new fixture object for each test, so a test may change settings or kill its
// server without touching the next one.
class PipeWireAdapterTest : public ::testing::Test {
protected:
    // gtest runs TearDown even after a skip or a failed ASSERT in here. Close then gets the
    // initial null of m_session, and stop() is called on a server that may never have started.
    void SetUp() override {
        if (!VELTRANO::TestPipeWire::pipewireInstalled()) {
            GTEST_SKIP() << "PipeWire is not installed (scripts/setup installs pipewire and wireplumber)";
        }
        std::string error;
        ASSERT_TRUE(m_server.start(&error)) << error;
        ASSERT_EQ(platform_pipewire_Open(nullptr, 0, &m_session), PLATFORM_PIPEWIRE_OK);
    }
    void TearDown() override {
        platform_pipewire_Close(m_session);
        m_server.stop();
    }
    PipeWireServer m_server;
    PLATFORM_PIPEWIRE_SESSION* m_session = nullptr;
};

// A setting written is read back by another session, removed is absent, and the server's own survive.
TEST_F(PipeWireAdapterTest, SettingsAreWrittenReadBackAndRemoved) {
    std::string value;
    bool is_set = false;
    // The value comes from the server's own configuration, so the test asks only that there is one
    // and not which.
    ASSERT_EQ(platform_pipewire_GetSetting(m_session, "clock.max-quantum", &value, &is_set),
              PLATFORM_PIPEWIRE_OK);
    EXPECT_TRUE(is_set);
    EXPECT_FALSE(value.empty());

    ASSERT_EQ(platform_pipewire_SetSetting(m_session, "clock.force-quantum", "256"), PLATFORM_PIPEWIRE_OK);
    // The write is checked twice: through the server object, which shows that it left this
    // session, and then through the session itself.
    EXPECT_EQ(m_server.setting("clock.force-quantum"), "256");
    ASSERT_EQ(platform_pipewire_GetSetting(m_session, "clock.force-quantum", &value, &is_set),
              PLATFORM_PIPEWIRE_OK);
    EXPECT_TRUE(is_set);
    EXPECT_EQ(value, "256");

    ASSERT_EQ(platform_pipewire_SetSetting(m_session, "veltrano.test-key", "x"), PLATFORM_PIPEWIRE_OK);
    ASSERT_EQ(platform_pipewire_SetSetting(m_session, "veltrano.test-key", nullptr), PLATFORM_PIPEWIRE_OK);
    // Both outputs start out wrong on purpose: value holds other text and is_set is still true
    // from the read above. A GetSetting that left them alone for an absent key would fail here.
    value = "unchanged";
    ASSERT_EQ(platform_pipewire_GetSetting(m_session, "veltrano.test-key", &value, &is_set),
              PLATFORM_PIPEWIRE_OK);
    EXPECT_FALSE(is_set);
    EXPECT_EQ(value, "");
    m_server.setSetting("clock.force-quantum", "0");
}

// Clients are told apart by the process the server saw connect, and by their API.
TEST_F(PipeWireAdapterTest, ClientsAreFoundByTheirProcessAndApi) {
    EXPECT_TRUE(platform_pipewire_HasClientOf(m_session, getpid(), nullptr));  // this session itself
    // Same pid, now with an API filter: null above accepts a client of whatever API, while "jack"
    // has to turn this one away.
    EXPECT_FALSE(platform_pipewire_HasClientOf(m_session, getpid(), "jack"));
    ChildProcess jack_client;
    ASSERT_TRUE(jack_client.start({VELTRANO::TestPipeWire::kPwJack, "/usr/bin/jack_iodelay"},
                                  m_server.environment()));
    // The test looks for the pid it started itself, so it relies on the wrapper running
    // jack_iodelay in that same process.
    const int64_t pid = jack_client.pid();
    // The process exists before its client is known to the server, hence the wait; 20 seconds is
    // the limit, not a fixed delay.
    EXPECT_TRUE(VELTRANO::TestLoopback::waitUntil(
        [&] { return platform_pipewire_HasClientOf(m_session, pid, "jack"); }, std::chrono::seconds(20)));
    int code = 0;
    jack_client.signal(SIGTERM);
    jack_client.wait(std::chrono::seconds(10), &code);
}

// The server goes away under an open session: calls answer that there is none, and close still works.
TEST_F(PipeWireAdapterTest, ServerGoneIsAnsweredAsNoServer) {
    // The session stays open over the kill, so TearDown covers the rest of the case: it closes a
    // session whose server is gone.
    m_server.kill();
    std::string value;
    bool is_set = false;
    EXPECT_EQ(platform_pipewire_GetSetting(m_session, "clock.quantum", &value, &is_set),
              PLATFORM_PIPEWIRE_ERR_NOSERVER);
    EXPECT_EQ(platform_pipewire_SetSetting(m_session, "clock.force-quantum", "64"),
              PLATFORM_PIPEWIRE_ERR_NOSERVER);
}

}  // namespace
