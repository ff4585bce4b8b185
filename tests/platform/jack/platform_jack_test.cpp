// The JACK client on a real jackd (dummy driver).

#include <platform_jack.h>

#include <JackServer.h>
#include <WaitUntil.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using VELTRANO::TestJack::JackServer;
using VELTRANO::TestLoopback::waitUntil;

// An upper limit for waitUntil, not a fixed pause: a wait ends as soon as its condition holds.
constexpr auto kDeadline = std::chrono::seconds(20);

class JackClientTest : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, but TearDown still runs, so stop() is also
    // called on a server that was never started.
    void SetUp() override {
        if (!VELTRANO::TestJack::jackdInstalled()) {
            GTEST_SKIP() << "jackd is not installed (scripts/setup installs jackd2)";
        }
    }
    void TearDown() override { m_server.stop(); }

    JackServer m_server;
};

TEST(JackNoServer, OpenFailsAndNoServerIsStarted) {
    if (!VELTRANO::TestJack::jackdInstalled()) {
        GTEST_SKIP() << "jackd is not installed";
    }
    // The process id makes the name one that no running server should have, also when several test
    // processes run side by side.
    const std::string name = "vtnone" + std::to_string(getpid());
    // libjack uses this variable when a client names no server, so the open below looks for the
    // missing server and not for one the user may be running.
    setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    PLATFORM_JACK_PRM prm{};
    prm.client_name = "VELTRANO";
    prm.input_ports = 2;
    prm.output_ports = 2;
    // Does nothing, but has to be there: without a process callback the open would fail with
    // PLATFORM_JACK_ERR_BADPARAM before any server is looked for.
    prm.callbacks.process = [](void*, const float* const*, uint32_t, float* const*, uint32_t, uint32_t) {};
    PLATFORM_JACK_CLIENT* client = nullptr;
    EXPECT_EQ(platform_jack_Open(prm, &client), PLATFORM_JACK_ERR_NOSERVER);
    EXPECT_EQ(client, nullptr);
    EXPECT_FALSE(platform_jack_ServerAnswers(nullptr));
    // By default libjack launches a server when it finds none. Asking for the name after the
    // failed open shows that this did not happen.
    EXPECT_FALSE(platform_jack_ServerAnswers(name.c_str())) << "a server was started behind our back";
}

TEST(JackClientArguments, BadParametersAreRefused) {
    PLATFORM_JACK_CLIENT* client = nullptr;
    // Zeroed, so the process callback is null and the first open is refused for that. The callback
    // is then supplied, which leaves one input too many as the reason for the second refusal.
    PLATFORM_JACK_PRM prm{};
    prm.client_name = "x";
    EXPECT_EQ(platform_jack_Open(prm, &client), PLATFORM_JACK_ERR_BADPARAM) << "no process callback";
    prm.callbacks.process = [](void*, const float* const*, uint32_t, float* const*, uint32_t, uint32_t) {};
    prm.input_ports = PLATFORM_JACK_MAX_INPUTS + 1;
    EXPECT_EQ(platform_jack_Open(prm, &client), PLATFORM_JACK_ERR_BADPARAM);
    EXPECT_EQ(platform_jack_Open(prm, nullptr), PLATFORM_JACK_ERR_BADPARAM);
    EXPECT_STREQ(platform_jack_ErrorName(PLATFORM_JACK_ERR_NOSERVER), "PLATFORM_JACK_ERR_NOSERVER");
    // A code without a name still gives a printable text, not a null pointer.
    EXPECT_STREQ(platform_jack_ErrorName(12345), "unknown");
}

TEST_F(JackClientTest, ClientPortsConnectionsRatePeriodAndLatencies) {
    std::string error;
    ASSERT_TRUE(m_server.start(48000, 128, &error)) << error;
    EXPECT_TRUE(platform_jack_ServerAnswers(m_server.name().c_str()));
    // Written in the callback on a JACK thread and read by the test thread, hence atomic. It
    // reaches the callbacks through `arg` and must outlive both clients, which are closed before
    // the test returns.
    std::atomic<uint32_t> buffer_size{0};
    PLATFORM_JACK_PRM prm{};
    prm.client_name = "VELTRANO";
    prm.input_ports = 3;
    prm.output_ports = 2;
    prm.callbacks.arg = &buffer_size;
    prm.callbacks.process = [](void*, const float* const*, uint32_t, float* const* out, uint32_t n,
                               uint32_t frames) {
        for (uint32_t p = 0; p < n; ++p) {
            // JACK does not clear output buffers, so silence has to be written in every period.
            std::fill(out[p], out[p] + frames, 0.0f);
        }
    };
    prm.callbacks.buffer_size = [](void* arg, uint32_t frames) {
        static_cast<std::atomic<uint32_t>*>(arg)->store(frames);
    };
    PLATFORM_JACK_CLIENT* first = nullptr;
    PLATFORM_JACK_CLIENT* second = nullptr;
    ASSERT_EQ(platform_jack_Open(prm, &first), PLATFORM_JACK_OK);
    // Both clients ask for the same name while the first is still open, which forces the server to
    // choose another for the second.
    ASSERT_EQ(platform_jack_Open(prm, &second), PLATFORM_JACK_OK);
    EXPECT_EQ(platform_jack_Name(first), "VELTRANO");
    EXPECT_NE(platform_jack_Name(second), "VELTRANO") << "the server renames a second client";
    EXPECT_EQ(platform_jack_Rate(first), 48000u);
    EXPECT_EQ(platform_jack_Period(first), 128u);
    // JACK connects ports only for an active client, so this has to come before the connections
    // below.
    ASSERT_EQ(platform_jack_Activate(first), PLATFORM_JACK_OK);
    // The flag selects the direction: true lists inputs, false outputs. Port numbers start at 1,
    // so three inputs are in_1 to in_3.
    EXPECT_EQ(platform_jack_Ports(first, "^VELTRANO:", true),
              (std::vector<std::string>{"VELTRANO:in_1", "VELTRANO:in_2", "VELTRANO:in_3"}));
    EXPECT_EQ(platform_jack_Ports(first, "^VELTRANO:", false),
              (std::vector<std::string>{"VELTRANO:out_1", "VELTRANO:out_2"}));
    // The system's capture ports deliver sound to clients, so from JACK's side they are outputs
    // and are listed with false.
    const std::vector<std::string> captures = platform_jack_Ports(first, "^system:capture", false);
    ASSERT_FALSE(captures.empty());
    EXPECT_EQ(platform_jack_Connect(first, captures[0].c_str(), "VELTRANO:in_1"), PLATFORM_JACK_OK);
    EXPECT_EQ(platform_jack_Connect(first, captures[0].c_str(), "VELTRANO:in_1"), PLATFORM_JACK_OK)
        << "an existing connection counts as success";
    EXPECT_EQ(platform_jack_Connect(first, "VELTRANO:out_1", "system:playback_1"), PLATFORM_JACK_OK);
    EXPECT_EQ(platform_jack_Connect(first, "nobody:out", "VELTRANO:in_2"), PLATFORM_JACK_ERR_FAIL);
    uint32_t low = 0;
    uint32_t high = 0;
    // Latencies are worked out again some time after a connection is made, so the values are
    // polled. The wait ends when the upper value is above zero and equals what lspLatency reports
    // for the same port.
    ASSERT_TRUE(waitUntil(
        [&] {
            return platform_jack_Latency(first, "VELTRANO:in_1", true, &low, &high) == PLATFORM_JACK_OK &&
                   static_cast<int64_t>(high) ==
                       VELTRANO::TestJack::lspLatency(m_server.name(), "VELTRANO:in_1", true) &&
                   high > 0;
        },
        kDeadline, std::chrono::milliseconds(50)));
    EXPECT_EQ(platform_jack_Latency(first, "nobody:port", true, &low, &high), PLATFORM_JACK_ERR_BADPARAM);
    ASSERT_EQ(platform_jack_SetPeriod(first, 256), PLATFORM_JACK_OK);
    // Waits for two things that need not happen together: the callback must have received 256, and
    // the client's own query must return it.
    EXPECT_TRUE(waitUntil([&] { return buffer_size.load() == 256 && platform_jack_Period(first) == 256; },
                          kDeadline));
    EXPECT_EQ(platform_jack_Disconnect(first, captures[0].c_str(), "VELTRANO:in_1"), PLATFORM_JACK_OK);
    platform_jack_Close(second);
    platform_jack_Close(first);
}

}  // namespace
