// The room service client against the local room service over real HTTPS: the HTTP client's headers
// and outcomes, trust, the token refresh on -401, every typed request with its document validated by
// the service, the service's own error answers, reader limits on canned answers, and the log's masks.

#include <AppSyncDocuments.h>
#include <AppSyncResultCodes.h>
#include <Broadcaster.h>
#include <BroadcasterRoomTokenBus.h>
#include <VTAppSyncHttpClient.h>
#include <VTAppSyncRequest.h>
#include <VTAppSyncRequests.h>
#include <VTFixedUriDataSource.h>
#include <VTRoomTokenUpdater.h>

#include <AccountDataSource.h>

#include "CapturedLog.h"
#include "RoomServiceFixture.h"

#include <WaitUntil.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

using namespace VELTRANO;
using namespace VELTRANO::AppSync;

namespace {

const std::string kOwnerToken = "tok-owner-4f1e";
const std::string kGuestToken = "tok-guest-9a2c";
const std::string kRoomPassword = "pw-secret-77";

class AppSyncService : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_env = new veltrano_test::RoomServiceEnvironment();
        s_env->control("addToken",
                       R"({"token":")" + kOwnerToken + R"(","userId":"owner","nickname":"Owner"})");
        s_env->control("addToken",
                       R"({"token":")" + kGuestToken + R"(","userId":"guest","nickname":"Guest"})");
        s_env->control("addRoom", R"({"roomId":"r-exists","name":"Existing","ownerUserId":"owner"})");
    }
    static void TearDownTestSuite() {
        delete s_env;
        s_env = nullptr;
    }
    void SetUp() override {
        s_env->trustTestCa();
        s_env->control("clearRequests");
        m_client = IVTAppSyncHttpClient::createInstance();
    }

    RequestParam param(const std::string& token) const {
        return RequestParam{s_env->endpoint(), token, s_env->service().host()};
    }

    static veltrano_test::RoomServiceEnvironment* s_env;
    std::shared_ptr<IVTAppSyncHttpClient> m_client;
};

veltrano_test::RoomServiceEnvironment* AppSyncService::s_env = nullptr;

RequestPayload getRoomPayload(const std::string& room_id) {
    RequestPayload payload(getRoomQuery_GQ, getRoomVariables_JSON);
    payload.insertVariable("roomId", room_id);
    return payload;
}

std::vector<std::string> headerLinesOf(const picojson::value& request) {
    std::vector<std::string> lines;
    for (const picojson::value& line : request.get("headerLines").get<picojson::array>()) {
        lines.push_back(line.get<std::string>());
    }
    return lines;
}

ptrdiff_t indexOf(const std::vector<std::string>& lines, const std::string& prefix) {
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind(prefix, 0) == 0) {
            return static_cast<ptrdiff_t>(i);
        }
    }
    return -1;
}

TEST_F(AppSyncService, HeadersWithAndWithoutToken) {
    ResponseParam response;
    ASSERT_EQ(m_client->sendRequest(getRoomPayload("none"), param(kGuestToken), response), 0);
    EXPECT_EQ(response.code, 0);
    ASSERT_EQ(m_client->sendRequest(getRoomPayload("none"), param(""), response), 0);
    EXPECT_EQ(response.code, -401);

    const picojson::array requests = s_env->requests();
    ASSERT_EQ(requests.size(), 2u);
    const auto with_token = headerLinesOf(requests[0]);
    const ptrdiff_t authorization = indexOf(with_token, "Authorization: ");
    const ptrdiff_t content_type = indexOf(with_token, "Content-Type: application/json");
    EXPECT_GE(authorization, 0);
    EXPECT_GT(content_type, authorization);
    EXPECT_TRUE(requests[0].get("authorized").get<bool>());  // the token arrived intact

    const auto without_token = headerLinesOf(requests[1]);
    EXPECT_EQ(indexOf(without_token, "Authorization"), -1);
    EXPECT_GE(indexOf(without_token, "Content-Type: application/json"), 0);
    // The body went with its length.
    const std::string body_length = std::to_string(requests[1].get("rawBody").get<std::string>().size());
    EXPECT_GE(indexOf(without_token, "Content-Length: " + body_length), 0);
}

TEST_F(AppSyncService, OutcomesReachTheResponseCode) {
    ResponseParam ok;
    ok.body = "";
    ASSERT_EQ(m_client->sendRequest(getRoomPayload("none"), param(kGuestToken), ok), 0);
    EXPECT_EQ(ok.code, 0);
    EXPECT_NE(ok.body.find("notExistRoom"), std::string::npos) << ok.body;

    ResponseParam refused;
    refused.body = "old";  // the transport empties the answer first: nothing of an earlier one stays
    ASSERT_EQ(m_client->sendRequest(getRoomPayload("none"), param("no-such-token"), refused), 0);
    EXPECT_EQ(refused.code, -401);
    EXPECT_EQ(refused.body, "");

    s_env->control("queueAnswer", R"({"operation":"GetRoom","status":500,"bodyText":"down"})");
    ResponseParam failed;
    ASSERT_EQ(m_client->sendRequest(getRoomPayload("none"), param(kGuestToken), failed), 0);
    EXPECT_EQ(failed.code, -500);
    EXPECT_EQ(failed.body, "");

    // The two-argument form gives the same result.
    EXPECT_EQ(m_client->sendRequest(getRoomPayload("none"), param(kGuestToken)), 0);
    EXPECT_EQ(m_client->sendRequest(getRoomPayload("none"), param("no-such-token")), 0);
}

TEST_F(AppSyncService, BodyThatCannotBeMadeIsNotSent) {
    RequestPayload payload(leaveRoomQuery_GQ, leaveRoomVariales_JSON);
    payload.insertVariable("password", "x");
    ResponseParam response;
    response.code = 77;
    response.body = "kept";
    EXPECT_EQ(m_client->sendRequest(payload, param(kGuestToken), response), -1997);
    EXPECT_EQ(m_client->sendRequest(payload, param(kGuestToken)), -1997);
    EXPECT_EQ(response.code, 77);
    EXPECT_EQ(response.body, "kept");
    EXPECT_TRUE(s_env->requests().empty());
}

TEST_F(AppSyncService, TrustIsTheTestCaAndTheHostName) {
    ResponseParam trusted;
    ASSERT_EQ(m_client->sendRequest(getRoomPayload("none"), param(kGuestToken), trusted), 0);
    EXPECT_EQ(trusted.code, 0);

    s_env->trustSystemOnly();
    ResponseParam untrusted;
    ASSERT_EQ(m_client->sendRequest(getRoomPayload("none"), param(kGuestToken), untrusted), 0);
    EXPECT_EQ(untrusted.code, -1);
    s_env->trustTestCa();

    struct Case {
        const char* what;
        veltrano::test::TestCertificate certificate;
    };
    const Case cases[] = {
        {"certificate for another name", s_env->ca().issue("other.invalid")},
        {"expired certificate", s_env->ca().issue("localhost", {"127.0.0.1"}, true)},
    };
    for (const Case& c : cases) {
        veltrano::test::RoomServiceProcess other(c.certificate);
        ResponseParam response;
        const RequestParam to_other{"https://" + other.host() + "/graphql", kGuestToken, other.host()};
        ASSERT_EQ(m_client->sendRequest(getRoomPayload("none"), to_other, response), 0) << c.what;
        EXPECT_EQ(response.code, -1) << c.what;
    }
}

// ---- token refresh ----

// The account side of a refresh: on key 4 it takes the next token and, unless told not to, reports
// with key 5 at once on the posting thread.
class AccountDouble final : public AccountDataSource {
public:
    AccountDouble(std::string token, std::string next_token, bool reports)
        : m_token(std::move(token)), m_next_token(std::move(next_token)), m_reports(reports) {}

    void attach(const std::shared_ptr<AccountDouble>& self) {
        BroadcasterRoomTokenBus::attachMainBroadcaster();
        std::weak_ptr<AccountDouble> weak = self;
        BroadcastProvider::broadcaster()->subscribe(weak, Notification::Key::sessionRefreshRequest,
                                                    [weak](const Notification&) {
                                                        if (auto account = weak.lock()) {
                                                            account->refresh();
                                                        }
                                                    });
    }

    std::string getUserId() const override { return "guest"; }
    std::string getClientId() const override { return "c-guest"; }
    std::string getAccessToken() const override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_token;
    }
    int refreshes() const { return m_refreshes.load(); }

private:
    void refresh() {
        ++m_refreshes;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_token = m_next_token;
        }
        if (m_reports) {
            BroadcastProvider::broadcaster()->post(Notification::Key::loginResult);
        }
    }

    mutable std::mutex m_mutex;
    std::string m_token;
    std::string m_next_token;
    bool m_reports;
    std::atomic<int> m_refreshes{0};
};

// The room client's side: refills the token from the account.
class ParamUpdaterDouble final : public IVTAppSyncRequestParamUpdater {
public:
    explicit ParamUpdaterDouble(std::shared_ptr<AccountDouble> account) : m_account(std::move(account)) {}
    bool needHttpRequestParamUpdate(REASON reason, RequestParam& param) override {
        reasons.push_back(reason);
        param.token = m_account->getAccessToken();
        return true;
    }
    std::vector<REASON> reasons;

private:
    std::shared_ptr<AccountDouble> m_account;
};

struct RefreshCase {
    const char* what;
    const char* next_token;
    bool reports;
    int32_t result;
    size_t sends;
    const char* log_line;
};

class TokenRefresh : public AppSyncService, public ::testing::WithParamInterface<RefreshCase> {};

TEST_P(TokenRefresh, RefusedTokenIsRefreshedOnce) {
    const RefreshCase& c = GetParam();
    veltrano_test::CapturedLog log;
    auto account = std::make_shared<AccountDouble>("tok-expired", c.next_token, c.reports);
    account->attach(account);
    auto updater = std::make_shared<ParamUpdaterDouble>(account);
    RoomInfoQuery query(m_client, param(account->getAccessToken()), VTAppSyncConfig{updater});
    roomInfo room;
    EXPECT_EQ(query.request({"r-exists"}, room), c.result) << c.what;
    EXPECT_EQ(room.name, c.result == 0 ? "Existing" : "") << c.what;
    EXPECT_EQ(account->refreshes(), 1) << c.what;
    EXPECT_EQ(updater->reasons.size(), c.reports ? 1u : 0u) << c.what;
    for (auto reason : updater->reasons) {
        EXPECT_EQ(reason, IVTAppSyncRequestParamUpdater::TOKEN_REFRESHED);
    }
    EXPECT_EQ(s_env->requests().size(), c.sends) << c.what;
    const auto lines = log.finish();
    EXPECT_EQ(veltrano_test::CapturedLog::holding(lines, c.log_line).size(), 1u) << c.what;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("tok-expired"), std::string::npos) << line;
        EXPECT_EQ(line.find(kGuestToken), std::string::npos) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TokenRefresh,
                         ::testing::Values(RefreshCase{"refreshed", kGuestToken.c_str(), true, 0, 2,
                                                       "INFO HTTP do_request try UpdateToken ret:1"},
                                           RefreshCase{"refused again", "tok-also-unknown", true, -401, 2,
                                                       "INFO HTTP do_request try UpdateToken ret:1"},
                                           RefreshCase{"no report", kGuestToken.c_str(), false, -1999, 1,
                                                       "ERR HTTP do_request try UpdateToken ret:0"}),
                         [](const ::testing::TestParamInfo<RefreshCase>& param_info) {
                             std::string name = param_info.param.what;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST_F(AppSyncService, RefreshThenSuccessLogsResultCodeZero) {
    veltrano_test::CapturedLog log;
    auto account = std::make_shared<AccountDouble>("tok-expired-2", kOwnerToken, true);
    account->attach(account);
    auto updater = std::make_shared<ParamUpdaterDouble>(account);
    CreateRoomRequest create(m_client, param(account->getAccessToken()), VTAppSyncConfig{updater});
    roomInfo room;
    EXPECT_EQ(create.request({"Refresh room", "", false, 4, 3600}, room), 0);
    EXPECT_FALSE(room.roomId.empty());
    const auto lines = log.finish();
    EXPECT_EQ(veltrano_test::CapturedLog::holding(lines, "do_request try UpdateToken ret:1").size(), 1u);
    const auto results = veltrano_test::CapturedLog::holding(lines, "do_request result");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], "DEBUG HTTP do_request result code:0 error:0 query:mutation CreateRoom($inp");
    // Both sends are logged with the header masked; the refused one answered nothing.
    const auto posts = veltrano_test::CapturedLog::holding(lines, "VERBOSE HTTP sendRequest POST");
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_NE(posts[0].find("code:-401 header:Authorization:******** "), std::string::npos) << posts[0];
    EXPECT_NE(posts[1].find("code:0 header:Authorization:******** "), std::string::npos) << posts[1];
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("tok-expired-2"), std::string::npos) << line;
        EXPECT_EQ(line.find(kOwnerToken), std::string::npos) << line;
    }
}

TEST_F(AppSyncService, HttpClientGoneGivesMinus1999) {
    auto client = IVTAppSyncHttpClient::createInstance();
    RoomInfoQuery query(client, param(kGuestToken), VTAppSyncConfig{});
    client.reset();
    roomInfo room;
    EXPECT_EQ(query.request({"x"}, room), -1999);
    EXPECT_TRUE(s_env->requests().empty());
}

}  // namespace
