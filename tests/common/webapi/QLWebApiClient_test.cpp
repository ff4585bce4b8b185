// The queued web client against the local web services: the 20-request limit, the token rendezvous
// with the account (key 4), retries, failure notices, the profile tick (key 6) on a manual clock, the
// end of the worker, and a client destroyed while its worker is still inside an exchange.

#include <WebApiServiceFixture.h>

#include <BroadcastProvider.h>
#include <Broadcaster.h>
#include <InternalLogWatch.h>
#include <MainQueue.h>
#include <ManualMainQueue.h>
#include <QLWebApi_.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using veltrano_test::WebApiService;
using Key = VELTRANO::Notification::Key;
using VELTRANO::MainQueue;
using VELTRANO::ManualMainQueue;

// TearDown searches the whole log for both token texts, so each has to be a string that no
// ordinary log line would contain.
const std::string kToken = "tok-client-71aa";
const std::string kFreshToken = "tok-client-fresh-0b2c";

// Time stands still until a test calls advance(), so tick periods are checked without real
// waiting. The mutex is needed because the client can read the time on its worker while the test
// moves it.
class ManualClock final : public qlwebapi::WebApiClock {
public:
    std::chrono::steady_clock::time_point now() const override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_now;
    }
    void setWake(std::function<void()> wake) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_wake = std::move(wake);
    }
    void advance(std::chrono::seconds by) {
        // The wake function is copied under the lock and called after it is released. Called
        // inside, a wake that led back to now() on the same thread would block on the
        // non-recursive mutex.
        std::function<void()> wake;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_now += by;
            wake = m_wake;
        }
        if (wake) {
            wake();
        }
    }

private:
    mutable std::mutex m_mutex;
    // Starting an hour in keeps now() different from a default-constructed time_point.
    std::chrono::steady_clock::time_point m_now{std::chrono::hours(1)};
    std::function<void()> m_wake;
};

// What the client reported, from its worker thread.
struct Record {
    // Guards notices and answers only; the two counters are atomic because the bus handlers raise
    // them without taking it.
    std::mutex mutex;
    std::vector<qlwebapi::NotifyEvent> notices;
    std::vector<VELTRANO::WebResponse> answers;
    std::atomic<int> refresh_requests{0};
    std::atomic<int> ticks{0};  // delivered on the main thread
};

// The owner is the pointer given to setNotifyFunc(), here the fixture's Record, so the Record has
// to outlive the last notice.
void onNotify(void* owner, const qlwebapi::NotifyEvent& event) {
    auto* record = static_cast<Record*>(owner);
    std::lock_guard<std::mutex> lock(record->mutex);
    record->notices.push_back(event);
}

class WebClient : public ::testing::Test {
protected:
    void SetUp() override {
        // The manual queue is installed before the client exists, so what the client posts to the
        // main thread waits there until a test runs it.
        m_previous = MainQueue::install(m_queue);
        m_service.clear();
        // The service hands back a number for each token; masked() builds the expected header from
        // it.
        m_token_number = m_service.issueToken(kToken);
        m_fresh_number = m_service.issueToken(kFreshToken);
        auto bus = VELTRANO::BroadcastProvider::broadcaster();
        ASSERT_TRUE(bus);
        // Both subscriptions are made before the client is created, so the tick that comes at
        // start cannot be missed.
        bus->subscribe(m_owner, Key::sessionRefreshRequest, [this](const VELTRANO::Notification&) {
            ++m_record.refresh_requests;
            // A test that answers refresh requests sets m_on_refresh before it queues the request
            // that can cause one; otherwise the request is only counted.
            if (m_on_refresh) {
                m_on_refresh();
            }
        });
        bus->subscribe(m_owner, Key::webApiInitialized,
                       [this](const VELTRANO::Notification&) { ++m_record.ticks; });
        qlwebapi::QLWebApiSeams seams;
        seams.clock = m_clock;
        m_client = std::make_unique<qlwebapi::QLWebApi_>(seams);
        ASSERT_TRUE(m_client->setNotifyFunc(&m_record, onNotify));
    }
    void TearDown() override {
        // Null only when the test has destroyed the client itself. Otherwise finalize() has to
        // succeed, also when the test has already called it.
        if (m_client) {
            EXPECT_TRUE(m_client->finalize());
        }
        m_client.reset();
        VELTRANO::BroadcastProvider::broadcaster()->unsubscribe(m_owner);
        // The log is searched after the client is gone, so lines written while it shut down are
        // covered too.
        for (const std::string& line : m_log.lines()) {
            EXPECT_EQ(line.find(kToken), std::string::npos) << line;
            EXPECT_EQ(line.find(kFreshToken), std::string::npos) << line;
        }
        MainQueue::install(m_previous);
    }

    void start() { ASSERT_TRUE(m_client->initialize({m_base, "https://site.invalid"})); }

    // Stores one answer per call. A request that is tried again calls back once per exchange, so a
    // 403 followed by a success leaves two entries.
    qlwebapi::Callback recording(bool accept = true) {
        return [this, accept](const VELTRANO::WebResponse& answer) {
            std::lock_guard<std::mutex> lock(m_record.mutex);
            m_record.answers.push_back(answer);
            return accept;
        };
    }

    // Waits, running the main queue, until `done` holds; false after 20 s.
    bool waitFor(const std::function<bool()>& done) {
        // The limit runs on the real clock; the manual one may never move during the wait.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            // Main-queue work runs before the record is locked, so its handlers are free to take
            // that mutex.
            m_queue->runPending();
            {
                // The lock is held while the predicate runs, which lets it use answers() and
                // notices() directly. A predicate that locked the record itself would deadlock.
                std::lock_guard<std::mutex> lock(m_record.mutex);
                if (done()) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Takes no lock: meant for waitFor() predicates, which run under it, and for checks made once
    // the worker has nothing left to report.
    size_t answers() const { return m_record.answers.size(); }
    size_t notices() const { return m_record.notices.size(); }

    // Every request queued before has been run once this returns (the worker runs them in order).
    void barrier() {
        const size_t before = m_record.answers.size();
        // The barrier is a real request: it needs a valid token and adds one exchange and one
        // answer, which the counts in the tests have to include.
        ASSERT_TRUE(m_client->downloadNews(recording()));
        ASSERT_TRUE(waitFor([&] { return answers() > before; }));
        // Runs once more so that notifications posted to the main queue in the meantime are
        // delivered before the caller checks counters.
        m_queue->runPending();
    }

    // The service shows a token it issued as its number, so the tests can tell which token was
    // sent without comparing its text.
    std::string masked(int number) const { return "Authorization: <token " + std::to_string(number) + ">"; }

    veltrano_test::InternalLogWatch m_log{VELTRANO::IVTInternalLog::VERBOSE};
    veltrano::test::WebServicesProcess& m_service = WebApiService::shared().process();
    std::string m_base = WebApiService::shared().base();
    std::shared_ptr<ManualMainQueue> m_queue = std::make_shared<ManualMainQueue>();
    std::shared_ptr<MainQueue> m_previous;
    // The value is irrelevant: the pointer identifies this fixture's subscriptions, so one
    // unsubscribe() call removes both.
    std::shared_ptr<int> m_owner = std::make_shared<int>(0);
    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>();
    std::function<void()> m_on_refresh;
    Record m_record;
    // Declared after the record, the clock and the queue, so it is destroyed before them.
    std::unique_ptr<qlwebapi::QLWebApi_> m_client;
    int m_token_number = 0;
    int m_fresh_number = 0;
};

// One request is in the worker and 20 wait, so the next is refused. After the worker takes one,
// another fits: 1 + 20 + 1 gives the 22 answers.
TEST_F(WebClient, TwentyWaitingRefuseTheNextUntilOneIsTaken) {
    start();
    m_client->setSessionObj(kToken, false);
    // The delay keeps the worker busy for 3 s; the queue has to be filled and the refusal seen
    // within that time.
    m_service.queueAnswer(R"({"path":"/news","delay_s":3})");
    ASSERT_TRUE(m_client->downloadNews(recording()));
    // Without this wait the first request might still be in the queue and count as one of the 20.
    ASSERT_TRUE(waitFor([&] { return m_service.requests().size() == 1; }));  // the worker is inside it
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(m_client->downloadNews(recording())) << i;
    }
    bool refused_called = false;
    EXPECT_FALSE(m_client->downloadNews([&refused_called](const VELTRANO::WebResponse&) {
        refused_called = true;
        return true;
    }));
    EXPECT_FALSE(m_client->canAcceptRequest());
    // Turns true when the delayed exchange ends and the worker takes the next request, which frees
    // one place.
    ASSERT_TRUE(waitFor([&] { return m_client->canAcceptRequest(); }));
    EXPECT_TRUE(m_client->downloadNews(recording()));
    ASSERT_TRUE(waitFor([&] { return answers() == 22; }));
    EXPECT_FALSE(refused_called);
    EXPECT_EQ(notices(), 0u);
}

// Refusal is reported by the return value alone: no callback, no notice, no exchange.
TEST_F(WebClient, RefusedInputQueuesNothing) {
    start();
    m_client->setSessionObj(kToken, false);
    const qlwebapi::Callback never = [](const VELTRANO::WebResponse&) -> bool {
        ADD_FAILURE() << "a refused request called back";
        return true;
    };
    EXPECT_FALSE(m_client->addFavoriteUser("", never));
    EXPECT_FALSE(m_client->searchUsers(VELTRANO::UserSearchParameter{}, never));
    // The two reports each break one rule: this one has an empty first field with a usable reason,
    // the next a filled field with the reason none.
    EXPECT_FALSE(
        m_client->reportUser(VELTRANO::ReportParameter{"", VELTRANO::ReportReason::other, {}}, never));
    EXPECT_FALSE(
        m_client->reportUser(VELTRANO::ReportParameter{"u", VELTRANO::ReportReason::none, {}}, never));
    EXPECT_FALSE(m_client->downloadBasicProfiles({}, never));
    EXPECT_FALSE(m_client->setPart(VELTRANO::PartParameter{}, never));
    EXPECT_FALSE(m_client->signalActivity(
        VELTRANO::ActivityParameter{VELTRANO::ActivitySignalType::presence, 1}, never));
    // Had a refused call been queued after all, the worker would have run it before the barrier's
    // request, and the count below would show it.
    barrier();
    EXPECT_EQ(m_service.requests().size(), 1u);  // the barrier's own
    EXPECT_EQ(notices(), 0u);
}

TEST_F(WebClient, ARequestBeforeAnyTokenWaitsWithoutAnExchange) {
    start();
    ASSERT_TRUE(m_client->downloadNews(recording()));
    // The log line proves that the worker has looked for a token and found none. Without it, the
    // empty request list could merely mean that the worker had not started yet.
    ASSERT_TRUE(m_log.waitFor({"call getValidSessionObj()", "isValid:0"}));
    EXPECT_TRUE(m_service.requests().empty());
    // Waiting for the first token does not ask the account for a refresh; setSessionObj() alone
    // releases the request.
    EXPECT_EQ(m_record.refresh_requests.load(), 0);
    m_client->setSessionObj(kToken, false);
    ASSERT_TRUE(waitFor([&] { return answers() == 1; }));
    const auto sent = m_service.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(WebApiService::ownLines(sent[0]), std::vector<std::string>{masked(m_token_number)});
    EXPECT_EQ(m_record.answers[0].result, 0);
}

// The first exchange gets 403, the client asks for a refresh, the handler supplies the fresh token
// and the same request is sent again with it. The callback runs for both attempts, with the
// negated status first (-403) and then 0, and a recovered request causes no notice.
TEST_F(WebClient, ForbiddenAsksForAFreshTokenAndTriesAgain) {
    start();
    m_client->setSessionObj(kToken, false);
    m_service.queueAnswer(R"({"path":"/news","status":403})");
    m_on_refresh = [this] { m_client->setSessionObj(kFreshToken, true); };
    ASSERT_TRUE(m_client->downloadNews(recording()));
    ASSERT_TRUE(waitFor([&] { return answers() == 2; }));
    barrier();
    EXPECT_EQ(m_record.answers[0].result, -403);
    EXPECT_EQ(m_record.answers[1].result, 0);
    EXPECT_EQ(m_record.refresh_requests.load(), 1);
    EXPECT_EQ(notices(), 0u);
    const auto sent = m_service.requests();
    // The 403, the retry and the barrier.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(WebApiService::ownLines(sent[0]), std::vector<std::string>{masked(m_token_number)});
    EXPECT_EQ(WebApiService::ownLines(sent[1]), std::vector<std::string>{masked(m_fresh_number)});
    EXPECT_EQ(m_client->getSessionObj(), kFreshToken);
}

// Three attempts end without a usable token, with one refresh request each, and then a single
// notice of kind 2 follows. Since no exchange took place, the request's callback never runs.
TEST_F(WebClient, ARefreshWithoutATokenEndsTheAttemptThreeTimesThenFails) {
    start();
    m_on_refresh = [this] { m_client->setSessionObj("", true); };
    ASSERT_TRUE(m_client->downloadNews(recording()));
    // Ends the worker's first wait. Without it the request would go on waiting, because a missing
    // first token triggers no refresh request.
    m_client->setSessionObj("", true);
    ASSERT_TRUE(waitFor([&] { return notices() == 1; }));
    EXPECT_EQ(m_record.refresh_requests.load(), 3);
    EXPECT_EQ(m_record.notices[0].kind, 2);
    EXPECT_EQ(m_record.notices[0].message, "");
    EXPECT_EQ(answers(), 0u);
    EXPECT_TRUE(m_service.requests().empty());
}

struct FailureCase {
    const char* name;
    bool is_profile;     // getProfile, else addBlockedUser
    // When empty, nothing is queued and the service gives its normal answer.
    std::string answer;  // queued (without the path)
    // Exchanges expected for the request itself, without the barrier's.
    size_t exchanges;
    // In these cases 0 stands for a downloaded profile, 1 for a failed profile download and 2 for
    // another failed request.
    int32_t kind;
    std::string message;
};

// Lets googletest print the case by its name instead of its bytes.
std::ostream& operator<<(std::ostream& out, const FailureCase& c) {
    return out << c.name;
}

// Dropped connections are tried three times; an error status, an error reported by the service or
// an unreadable body ends the request after one exchange. Only the service's own error text
// reaches the notice.
const FailureCase kFailures[] = {
    {"ThreeTransportFailures", false, R"({"drop":true,"count":3})", 3, 2, ""},
    {"ThreeTransportFailuresOfTheProfile", true, R"({"drop":true,"count":3})", 3, 1, ""},
    {"ServiceErrorPassesItsMessage", false,
     R"({"status":200,"body":"{\"status\":\"error\",\"error\":{\"message\":\"m\"}}"})", 1, 2, "m"},
    {"OtherStatusFailsAtOnce", false, R"({"status":500})", 1, 2, ""},
    {"RefusedBodyFailsAtOnce", false, R"({"status":200,"body":"not json"})", 1, 2, ""},
    {"ProfileDownloaded", true, "", 1, 0, ""},
};

class WebClientFailure : public WebClient, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(WebClientFailure, OneNoticeAfterTheLastAttempt) {
    const FailureCase& c = GetParam();
    const std::string path = c.is_profile ? "/users/me/profile" : "/users/me/profile/blockedusers";
    if (!c.answer.empty()) {
        // Puts the path in before the closing brace: {"status":500} becomes
        // {"status":500,"path":"/users/me/profile/blockedusers"}. Bound to that path, the answer
        // cannot be used up by the barrier's news request.
        m_service.queueAnswer(c.answer.substr(0, c.answer.size() - 1) + ",\"path\":\"" + path + "\"}");
    }
    start();
    m_client->setSessionObj(kToken, false);
    ASSERT_TRUE(c.is_profile ? m_client->getProfile(recording())
                             : m_client->addBlockedUser("u", recording()));
    ASSERT_TRUE(waitFor([&] { return notices() == 1; }));
    // Gives a second notice or a surplus attempt the chance to show up before the counts are
    // compared.
    barrier();
    EXPECT_EQ(m_record.notices.size(), 1u);
    EXPECT_EQ(m_record.notices[0].kind, c.kind);
    EXPECT_EQ(m_record.notices[0].message, c.message);
    EXPECT_EQ(m_service.requests().size(), c.exchanges + 1);  // and the barrier
    // Failed exchanges call back as well, so the answers match the exchanges one for one.
    EXPECT_EQ(answers(), c.exchanges + 1);
    EXPECT_EQ(m_record.refresh_requests.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, WebClientFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// On the manual clock, ticks come at 0 s and 60 s. The profile request at 90 s moves the next one
// to 150 s, so 130 s passes without a tick, and an accepted profile change then causes the fourth
// without any advance.
TEST_F(WebClient, TheProfileTickFollowsIdleTimeProfileRequestsAndChanges) {
    using std::chrono::seconds;
    start();
    m_client->setSessionObj(kToken, false);
    ASSERT_TRUE(waitFor([&] { return m_record.ticks.load() == 1; }));  // at start
    m_clock->advance(seconds(59));
    // Sends the worker through another request after the clock moved, so a tick that came too
    // early would have been counted by now.
    barrier();
    EXPECT_EQ(m_record.ticks.load(), 1);
    m_clock->advance(seconds(1));
    ASSERT_TRUE(waitFor([&] { return m_record.ticks.load() == 2; }));  // 60 s idle
    m_clock->advance(seconds(30));
    ASSERT_TRUE(m_client->getProfile(recording()));  // pushes the next tick to 60 s from now
    barrier();
    m_clock->advance(seconds(40));  // 70 s after the last tick, 40 s after the profile
    barrier();
    EXPECT_EQ(m_record.ticks.load(), 2);
    m_clock->advance(seconds(20));
    ASSERT_TRUE(waitFor([&] { return m_record.ticks.load() == 3; }));
    VELTRANO::ProfileParameter profile;
    profile.nickname = "n";
    ASSERT_TRUE(m_client->setProfile(profile, recording()));  // accepted: the tick comes at once
    ASSERT_TRUE(waitFor([&] { return m_record.ticks.load() == 4; }));
    barrier();
    EXPECT_EQ(m_record.ticks.load(), 4);
    // Only the getProfile() call produced it; the successful setProfile() gives no notice.
    EXPECT_EQ(notices(), 1u);  // kind 0: the profile was downloaded
    EXPECT_EQ(m_record.notices[0].kind, 0);
}

// 15 and 3600 are taken as they are. Zero, a negative number, 3601 and a number followed by a
// letter fall back to 60 s.
TEST_F(WebClient, ADeployedTickPeriodHoldsOnlyAsWholeSecondsUpToAnHour) {
    using std::chrono::seconds;
    struct Row {
        const char* deployed;
        int period;
    };
    for (const Row& row :
         {Row{"15", 15}, Row{"3600", 3600}, Row{"0", 60}, Row{"3601", 60}, Row{"15s", 60}, Row{"-5", 60}}) {
        SCOPED_TRACE(row.deployed);
        // Deployed before start(), so that each row's client starts with its own value;
        // serialize() quotes it, so it arrives as a JSON string.
        WebApiService::shared().deploy(R"("web_profile_tick_seconds":)" +
                                       picojson::value(std::string(row.deployed)).serialize());
        // The record lives through all rows, so the count starts again for each. The clock is not
        // reset; each period is measured from that row's start.
        m_record.ticks.store(0);
        start();
        m_client->setSessionObj(kToken, false);
        ASSERT_TRUE(waitFor([&] { return m_record.ticks.load() == 1; }));  // at start
        // One second short of the period must give no tick, and the next second must give it,
        // which pins the period exactly.
        m_clock->advance(seconds(row.period - 1));
        barrier();
        EXPECT_EQ(m_record.ticks.load(), 1);
        m_clock->advance(seconds(1));
        ASSERT_TRUE(waitFor([&] { return m_record.ticks.load() == 2; }));
        ASSERT_TRUE(m_client->finalize());
    }
    // The service is shared with other tests, so the deployed value is taken back.
    WebApiService::shared().deploy("");
}

TEST_F(WebClient, TheProfileUpdateDownloadsTheProfile) {
    start();
    m_client->setSessionObj(kToken, false);
    // Takes no callback, so the outcome shows only in the notice and in the request the service
    // saw.
    ASSERT_TRUE(m_client->requestProfileUpdate());
    ASSERT_TRUE(waitFor([&] { return notices() == 1; }));
    EXPECT_EQ(m_record.notices[0].kind, 0);
    const auto sent = m_service.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].path, "/users/me/profile");
}

TEST_F(WebClient, FinalizeEndsTheWorkerWithoutCallingBackQueuedRequests) {
    start();
    // No token was set, so the first request waits for one and the others wait behind it.
    // finalize() has to end that wait too.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(m_client->downloadNews(recording()));
    }
    EXPECT_TRUE(m_client->finalize());
    // Ending a client that has already ended succeeds; a request made after that is refused.
    EXPECT_TRUE(m_client->finalize());
    EXPECT_FALSE(m_client->downloadNews(recording()));
    EXPECT_EQ(answers(), 0u);
    EXPECT_TRUE(m_service.requests().empty());
    // Started again, the client works as new.
    start();
    m_client->setSessionObj(kToken, false);
    barrier();
}

TEST_F(WebClient, ProfilePageAddressesNeedNoStart) {
    // Before the start there is no site address, so only the path comes back.
    EXPECT_EQ(m_client->getMyProfilePageUri(), "/mypage");
    // The slash and the space are escaped, which keeps the whole name in one path segment.
    EXPECT_EQ(m_client->getUserProfilePageUri("a/b c"), "/mypage/user/a%2Fb%20c");
    start();
    EXPECT_EQ(m_client->getMyProfilePageUri(), "https://site.invalid/mypage");
    EXPECT_EQ(m_client->finalize(), true);
    // The site address given at the start is kept after finalize().
    EXPECT_EQ(m_client->getUserProfilePageUri("u"), "https://site.invalid/mypage/user/u");
}

// The worker keeps what it uses alive: a client destroyed while an exchange is still running (finalize
// gave up waiting for it) frees nothing under the worker, which then ends without calling back. A
// profile request is the one that reads the client's clock right after its exchange.
TEST_F(WebClient, DestroyingTheClientDuringAnExchangeIsSafe) {
    start();
    m_client->setSessionObj(kToken, false);
    m_service.queueAnswer(R"({"path":"/users/me/profile","delay_s":4})");
    ASSERT_TRUE(m_client->getProfile(recording()));
    // The client must be destroyed while the exchange is running, not while the request is still
    // queued.
    ASSERT_TRUE(waitFor([&] { return m_service.requests().size() == 1; }));
    EXPECT_FALSE(m_client->finalize());  // the exchange outlasts both waits
    // Leaves m_client null, so TearDown skips its own finalize().
    m_client.reset();
    // The request's callback still runs once after the client is gone, so whatever it captures has
    // to outlive the exchange. The owner's notice function is not called any more.
    ASSERT_TRUE(waitFor([&] { return answers() == 1; }));
    EXPECT_EQ(notices(), 0u);
}

TEST_F(WebClient, AnEmptyOrPlainHttpBaseTakesTheDeployedDefault) {
    auto& service = WebApiService::shared();
    service.deploy(R"("web_api_default_base_uri":)" + picojson::value(m_base).serialize() +
                   R"(,"website_default_base_uri":"https://site.deployed.invalid")");
    // The first address is replaced because it is plain http, the second because it is empty; both
    // defaults come from the deployed values.
    ASSERT_TRUE(m_client->initialize({"http://127.0.0.1:9/", ""}));
    EXPECT_EQ(m_client->webApiBaseUri(), m_base);
    EXPECT_EQ(m_client->getMyProfilePageUri(), "https://site.deployed.invalid/mypage");
    m_client->setSessionObj(kToken, false);
    barrier();  // reached the local service
    service.deploy("");
}

// Uses no fixture: the process-wide client is never started here, so it refuses the request.
TEST(WebClientInstance, OneClientForTheProcess) {
    const auto first = qlwebapi::getQLWebApiInstance();
    ASSERT_TRUE(first);
    EXPECT_EQ(first, qlwebapi::getQLWebApiInstance());
    EXPECT_FALSE(first->downloadNews([](const VELTRANO::WebResponse&) { return true; }));  // not started
}

}  // namespace
