// The login window's provider over a recording window: one window at a time, the redirect handed to
// the core once and whole, a cancellation told on the standard output and nothing sent.

#include <LoginProvider.h>

#include <ManualMainQueue.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using VELTRANO2::LoginProvider;
using VELTRANO2::LoginWindow;
using VELTRANO2::LoginWindowEvents;

// Lives outside the window so that a test can still read it after the window is destroyed. made
// counts calls of the factory and never falls; alive follows construction and destruction.
struct WindowLog {
    std::vector<std::string> calls;
    // The callbacks given to the latest window. Tests play the window's part by calling them.
    LoginWindowEvents events;
    int made = 0;
    int alive = 0;
};

// Writes down each call and does nothing else. In particular close() reports no closed event, so a
// test decides itself when that event arrives.
class RecordingWindow final : public LoginWindow {
public:
    explicit RecordingWindow(std::shared_ptr<WindowLog> log) : m_log(std::move(log)) { ++m_log->alive; }
    ~RecordingWindow() override { --m_log->alive; }
    // Without copies or moves, each object adds one to alive and takes one away, so the count
    // stays exact.
    RecordingWindow(const RecordingWindow&) = delete;
    RecordingWindow& operator=(const RecordingWindow&) = delete;
    RecordingWindow(RecordingWindow&&) = delete;
    RecordingWindow& operator=(RecordingWindow&&) = delete;
    void open(const std::string& uri) override { m_log->calls.push_back("open " + uri); }
    void present() override { m_log->calls.push_back("present"); }
    void close() override { m_log->calls.push_back("close"); }

private:
    std::shared_ptr<WindowLog> m_log;
};

class LoginFixture : public ::testing::Test {
protected:
    void SetUp() override {
        LoginProvider::Dependency dependency;
        // Reads the member at the time of the call, so a test can change the address after SetUp.
        dependency.login_uri = [this] { return login_uri; };
        dependency.run_uri_command = [this](const std::string& uri) { sent.push_back(uri); };
        dependency.make_window = [this](LoginWindowEvents events) -> std::unique_ptr<LoginWindow> {
            ++window->made;
            window->events = std::move(events);
            return std::make_unique<RecordingWindow>(window);
        };
        dependency.print_line = [this](const std::string& line) { printed.push_back(line); };
        dependency.queue = queue;
        provider = LoginProvider::create(std::move(dependency));
    }

    // Runs tasks only when a test tells it to, which makes work put off to the main queue visible.
    std::shared_ptr<VELTRANO::ManualMainQueue> queue = std::make_shared<VELTRANO::ManualMainQueue>();
    std::shared_ptr<WindowLog> window = std::make_shared<WindowLog>();
    std::string login_uri = "https://127.0.0.1:8443/login?state=s1";
    std::shared_ptr<LoginProvider> provider;
    std::vector<std::string> sent;
    std::vector<std::string> printed;
};

// The first redirect ends the login. The repeated redirect and the closed event after it must
// neither send again nor be reported as a cancellation.
TEST_F(LoginFixture, TheRedirectGoesOnceAndWholeAndTheWindowCloses) {
    provider->presentForm();
    ASSERT_EQ(window->made, 1);
    EXPECT_EQ(window->calls, (std::vector<std::string>{"open " + login_uri}));
    // The escaped plus and the fragment would change or vanish if the address were decoded or
    // rebuilt, so equality shows it passes through unchanged.
    const std::string redirect = "veltrano2:login?code=c%2B1&state=s1#x=y";
    window->events.redirected(redirect);
    window->events.redirected(redirect);
    window->events.closed();
    EXPECT_EQ(sent, (std::vector<std::string>{redirect}));
    EXPECT_EQ(window->calls.back(), "close");
    EXPECT_TRUE(printed.empty());
    EXPECT_FALSE(provider->isPresenting());
    queue->runPending();
    EXPECT_EQ(window->alive, 0) << "the ended window is let go on the main queue";
}

TEST_F(LoginFixture, OneWindowAtATime) {
    provider->presentForm();
    provider->presentForm();
    EXPECT_EQ(window->made, 1);
    EXPECT_EQ(window->calls, (std::vector<std::string>{"open " + login_uri, "present"}));
}

// The printed line must not contain the login's state parameter. Afterwards the provider is ready
// again, and made goes from 1 to 2.
TEST_F(LoginFixture, ClosingIsTheCancelAndALaterRequestOpensANewWindow) {
    provider->presentForm();
    window->events.closed();
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(printed.size(), 1U);
    EXPECT_EQ(printed[0].find("state="), std::string::npos);
    EXPECT_FALSE(provider->isPresenting());
    provider->presentForm();
    EXPECT_EQ(window->made, 2);
    EXPECT_TRUE(provider->isPresenting());
}

// With an empty address the factory isn't even called.
TEST_F(LoginFixture, NoLoginAddressNoWindow) {
    login_uri.clear();
    provider->presentForm();
    EXPECT_EQ(window->made, 0);
    EXPECT_FALSE(provider->isPresenting());
}

TEST_F(LoginFixture, ARedirectOver64KiBIsDroppedAndTheWindowCloses) {
    const std::string head = "veltrano2:login?code=";
    // Tries both sides of the limit: exactly kMaxRedirectBytes is sent, one byte more is dropped.
    // Either way the window is finished with.
    for (const std::size_t size : {LoginProvider::kMaxRedirectBytes, LoginProvider::kMaxRedirectBytes + 1}) {
        sent.clear();
        provider->presentForm();
        // The head counts towards the size, so its 21 characters are taken off the filler to make
        // the whole string exactly size bytes long.
        const std::string redirect = head + std::string(size - head.size(), 'c');
        window->events.redirected(redirect);
        EXPECT_FALSE(provider->isPresenting()) << size;
        EXPECT_EQ(sent.size(), size <= LoginProvider::kMaxRedirectBytes ? 1U : 0U) << size;
    }
    // A dropped redirect isn't told as a cancellation.
    EXPECT_TRUE(printed.empty());
}

TEST_F(LoginFixture, AGoneProviderIgnoresItsWindow) {
    provider->presentForm();
    // A copy, as a window could hold it, to be called after the provider is gone. Destroying the
    // provider must close the open window, and the late events must then do nothing.
    LoginWindowEvents events = window->events;
    provider.reset();
    EXPECT_EQ(window->calls.back(), "close");
    events.redirected("veltrano2:login?code=c&state=s");
    events.closed();
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(printed.empty());
}

}  // namespace
