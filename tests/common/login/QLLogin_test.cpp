#include <QLLoginDummy.h>
#include <QLLoginFactory.h>
#include <QLLoginHOMCS.h>

#include <Base64Codec.h>
#include <DeploymentParams.h>
#include <TempFolder.h>
#include <InternalLogWatch.h>
#include <MemberIdServiceFixture.h>
#include <qlt_http.h>

#include <gtest/gtest.h>
#include <picojson.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using qllogin::LoginParam;
using qllogin::LoginResult;
using qllogin::LogoutResult;
using qllogin::QLLoginHOMCS;

using veltrano_test::browse;
using veltrano_test::kClientId;
using veltrano_test::MemberIdService;
using veltrano_test::queryOf;

/** Collects the callbacks a module delivers, on its worker threads. */
struct Results {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<LoginResult> logins;
    std::vector<LogoutResult> logouts;

    void install(qllogin::IQLLoginModule& module) {
        ASSERT_TRUE(module.SetLoginResultCallback(this, [](void* context, const LoginResult& result) {
            auto* self = static_cast<Results*>(context);
            const std::lock_guard lock(self->mutex);
            self->logins.push_back(result);
            self->changed.notify_all();
        }));
        ASSERT_TRUE(module.SetLogoutResultCallback(this, [](void* context, const LogoutResult& result) {
            auto* self = static_cast<Results*>(context);
            const std::lock_guard lock(self->mutex);
            self->logouts.push_back(result);
            self->changed.notify_all();
        }));
    }
    /** The next login result, waiting up to 20 s; a default result with a test failure when none came. */
    LoginResult nextLogin() {
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, std::chrono::seconds(20), [this] { return !logins.empty(); })) {
            ADD_FAILURE() << "no login result";
            return {};
        }
        LoginResult result = logins.front();
        logins.erase(logins.begin());
        return result;
    }
    LogoutResult nextLogout() {
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, std::chrono::seconds(20), [this] { return !logouts.empty(); })) {
            ADD_FAILURE() << "no logout result";
            return {};
        }
        LogoutResult result = logouts.front();
        logouts.erase(logouts.begin());
        return result;
    }
    std::size_t pending() {
        const std::lock_guard lock(mutex);
        return logins.size() + logouts.size();
    }
};

std::string base64url(const std::string& text) {
    std::string out = VELTRANO::Base64Codec::encode(text);
    for (char& c : out) {
        c = c == '+' ? '-' : c == '/' ? '_' : c;
    }
    while (!out.empty() && out.back() == '=') {
        out.pop_back();
    }
    return out;
}

class MemberIdLogin : public ::testing::Test {
protected:
    void SetUp() override {
        MemberIdService::shared().reset();
        module = std::make_unique<QLLoginHOMCS>(QLLoginHOMCS::Seams{[] { return 0; }});
        ASSERT_TRUE(module->SetLoginUriBase(MemberIdService::shared().base()));
        results.install(*module);
    }
    void TearDown() override { module.reset(); }

    /** A browser login from address to callback, for `user`. */
    LoginResult logIn(const std::string& user, bool is_new) {
        MemberIdService::shared().control(
            "next-user",
            std::string("{\"user_id\":\"") + user + "\",\"new_user\":" + (is_new ? "true" : "false") + "}");
        const LoginParam redirect = queryOf(browse(module->GetLoginUri()));
        EXPECT_TRUE(module->LoginWithParam(redirect));
        return results.nextLogin();
    }

    Results results;
    std::unique_ptr<QLLoginHOMCS> module;
};

/** The state of an authorize address of `base` for the test client, or "" when the address is not one. */
std::string stateOf(const std::string& uri, const std::string& base) {
    const std::string head = base + "/auth/oauth2/authorize?state=";
    const std::string tail = std::string("&client_id=") + kClientId +
                             "&identity_provider=hvid-jp&response_type=code&redirect_uri=veltrano2:login";
    if (uri.size() != head.size() + 40 + tail.size() || uri.rfind(head, 0) != 0 ||
        uri.compare(head.size() + 40, std::string::npos, tail) != 0) {
        return {};
    }
    const std::string state = uri.substr(head.size(), 40);
    // Eight digits of time, then 32 lower-case hexadecimal digits.
    for (std::size_t i = 0; i < state.size(); ++i) {
        const char c = state[i];
        const bool digit = c >= '0' && c <= '9';
        if (!(digit || (i >= 8 && c >= 'a' && c <= 'f'))) {
            return {};
        }
    }
    return state;
}

TEST_F(MemberIdLogin, AuthorizeAddressCarriesAFreshSingleUseState) {
    const std::string base = MemberIdService::shared().base();
    const std::string first = stateOf(module->GetLoginUri(), base);
    ASSERT_FALSE(first.empty());
    const std::string second = stateOf(module->GetLoginUri(), base);
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    // The first address's redirect no longer counts once a second address was made.
    EXPECT_FALSE(module->LoginWithParam({{"state", first}, {"code", "c"}, {"new_user", "false"}}));
    EXPECT_TRUE(MemberIdService::shared().requestsTo("/auth/oauth2/token").empty());
}

TEST_F(MemberIdLogin, EnvironmentsWithoutCredentialsSendNoClientItems) {
    QLLoginHOMCS other(QLLoginHOMCS::Seams{[] { return 3; }});
    ASSERT_TRUE(other.SetLoginUriBase("https://id.example/"));
    const std::string uri = other.GetLoginUri();
    EXPECT_EQ(std::string::npos, uri.find("client_id")) << uri;
    EXPECT_EQ(0U, uri.find("https://id.example/auth/oauth2/authorize?state=")) << uri;
}

TEST_F(MemberIdLogin, BrowserLoginGetsBothTokensAndTheIds) {
    const LoginResult result = logIn("user-7", true);
    EXPECT_TRUE(result.success);
    EXPECT_TRUE(result.isNewUser);
    EXPECT_EQ("user-7", result.userId);
    EXPECT_EQ("log-user-7", result.logId);
    EXPECT_FALSE(result.accessToken.empty());
    EXPECT_FALSE(result.refreshToken.empty());
    const auto exchanges = MemberIdService::shared().requestsTo("/auth/oauth2/token");
    ASSERT_EQ(1U, exchanges.size());
    // Every value is form-encoded: the secret's "&x=1" stays inside its item.
    EXPECT_EQ(std::string("grant_type=authorization_code&code=<code>&client_id=") + kClientId +
                  "&client_secret=<client_secret>",
              exchanges[0].body);
    EXPECT_NE(exchanges[0].headers.end(), std::find(exchanges[0].headers.begin(), exchanges[0].headers.end(),
                                                    "Content-Type: application/x-www-form-urlencoded"));
}

TEST_F(MemberIdLogin, ARedirectIsAcceptedOnce) {
    const LoginParam redirect = queryOf(browse(module->GetLoginUri()));
    ASSERT_TRUE(module->LoginWithParam(redirect));
    EXPECT_TRUE(results.nextLogin().success);
    EXPECT_FALSE(module->LoginWithParam(redirect));
    EXPECT_EQ(1U, MemberIdService::shared().requestsTo("/auth/oauth2/token").size());
}

struct RedirectCase {
    const char* name;
    std::vector<std::string> drop;  // items removed from the real redirect
    std::map<std::string, std::string> replace;
    bool accepted;
    bool is_new;
};

class RedirectItems : public MemberIdLogin, public ::testing::WithParamInterface<RedirectCase> {};

const RedirectCase kRedirectCases[] = {
    {"NoState", {"state"}, {}, false, false},
    {"NoCode", {"code"}, {}, false, false},
    {"NoNewUser", {"new_user"}, {}, false, false},
    {"OtherState", {}, {{"state", "01000000ffffffffffffffffffffffffffffffff"}}, false, false},
    {"EmptyState", {}, {{"state", ""}}, false, false},
    {"CapitalTrue", {}, {{"new_user", "True"}}, true, false},
    {"One", {}, {{"new_user", "1"}}, true, false},
    {"LowerTrue", {}, {{"new_user", "true"}}, true, true},
};

TEST_P(RedirectItems, DecideWhetherTheCodeIsExchanged) {
    const RedirectCase& item = GetParam();
    LoginParam redirect = queryOf(browse(module->GetLoginUri()));
    for (const auto& key : item.drop) {
        redirect.erase(key);
    }
    for (const auto& [key, value] : item.replace) {
        redirect[key] = value;
    }
    EXPECT_EQ(item.accepted, module->LoginWithParam(redirect));
    if (item.accepted) {
        const LoginResult result = results.nextLogin();
        EXPECT_TRUE(result.success);
        EXPECT_EQ(item.is_new, result.isNewUser);
    } else {
        EXPECT_TRUE(MemberIdService::shared().requestsTo("/auth/oauth2/token").empty());
        EXPECT_EQ(0U, results.pending());
    }
}

INSTANTIATE_TEST_SUITE_P(Login, RedirectItems, ::testing::ValuesIn(kRedirectCases),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(MemberIdLogin, ACodeCannotAddFormItems) {
    const LoginParam redirect = queryOf(browse(module->GetLoginUri()));
    LoginParam forged = redirect;
    forged["code"] = redirect.at("code") + "&client_id=intruder&grant_type=refresh_token";
    ASSERT_TRUE(module->LoginWithParam(forged));
    EXPECT_FALSE(results.nextLogin().success);
    const auto exchanges = MemberIdService::shared().requestsTo("/auth/oauth2/token");
    ASSERT_EQ(1U, exchanges.size());
    EXPECT_EQ(std::string("grant_type=authorization_code&code=<code>&client_id=") + kClientId +
                  "&client_secret=<client_secret>",
              exchanges[0].body);
}

TEST_F(MemberIdLogin, StoredTokensAreCheckedByIntrospection) {
    const LoginResult login = logIn("user-3", false);
    ASSERT_TRUE(login.success);
    // A line end that crept into a stored token is not sent.
    ASSERT_TRUE(module->LoginWithSessionObj(login.accessToken + "\r\n", login.refreshToken));
    const LoginResult checked = results.nextLogin();
    EXPECT_TRUE(checked.success);
    EXPECT_EQ(login.accessToken, checked.accessToken);
    EXPECT_EQ(login.refreshToken, checked.refreshToken);
    EXPECT_EQ("user-3", checked.userId);
    const auto checks = MemberIdService::shared().requestsTo("/auth/oauth2/introspection");
    ASSERT_EQ(1U, checks.size());
    EXPECT_EQ("token=<token>", checks[0].body);

    MemberIdService::shared().control("revoke", R"({"user_id": "user-3"})");
    ASSERT_TRUE(module->LoginWithSessionObj(login.accessToken, login.refreshToken));
    const LoginResult inactive = results.nextLogin();
    EXPECT_FALSE(inactive.success);
    EXPECT_TRUE(inactive.accessToken.empty());

    EXPECT_FALSE(module->LoginWithSessionObj("\r\n", login.refreshToken));
    EXPECT_FALSE(module->LoginWithSessionObj(login.accessToken, ""));
    EXPECT_EQ(0U, results.pending());
}

TEST_F(MemberIdLogin, RefreshRotatesTheTokensAndReportsOnlyA400AsRejected) {
    const LoginResult login = logIn("user-4", false);
    ASSERT_TRUE(login.success);
    ASSERT_TRUE(module->RefreshSessionObj(login.accessToken, login.refreshToken));
    const LoginResult refreshed = results.nextLogin();
    ASSERT_TRUE(refreshed.success);
    EXPECT_NE(login.accessToken, refreshed.accessToken);
    EXPECT_NE(login.refreshToken, refreshed.refreshToken);
    EXPECT_EQ("user-4", refreshed.userId);
    const auto refreshes = MemberIdService::shared().requestsTo("/auth/oauth2/token");
    ASSERT_EQ(2U, refreshes.size());
    EXPECT_EQ(std::string("grant_type=refresh_token&access_token=<access_token>&refresh_token=<refresh_token>"
                          "&client_id=") +
                  kClientId + "&client_secret=<client_secret>",
              refreshes[1].body);

    // The old refresh token was rotated away: the service refuses it (oauthlib answers 400 too).
    MemberIdService::shared().control("refuse-refresh", R"({"count": 1})");
    ASSERT_TRUE(module->RefreshSessionObj(refreshed.accessToken, refreshed.refreshToken));
    const LoginResult refused = results.nextLogin();
    EXPECT_FALSE(refused.success);
    EXPECT_TRUE(refused.refreshRejected);

    MemberIdService::shared().process().queueAnswer(R"({"path": "auth/oauth2/token", "status": 401})");
    ASSERT_TRUE(module->RefreshSessionObj(refreshed.accessToken, refreshed.refreshToken));
    const LoginResult unauthorised = results.nextLogin();
    EXPECT_FALSE(unauthorised.success);
    EXPECT_FALSE(unauthorised.refreshRejected);

    MemberIdService::shared().process().queueAnswer(R"({"path": "auth/oauth2/token", "drop": true})");
    ASSERT_TRUE(module->RefreshSessionObj(refreshed.accessToken, refreshed.refreshToken));
    const LoginResult dropped = results.nextLogin();
    EXPECT_FALSE(dropped.success);
    EXPECT_FALSE(dropped.refreshRejected);

    EXPECT_FALSE(module->RefreshSessionObj("", refreshed.refreshToken));
    EXPECT_EQ(0U, results.pending());
}

TEST_F(MemberIdLogin, TokenAnswersWithoutBothTokensFailWithOneLineNamingNoValue) {
    const std::string kAccess = "h." + base64url(R"({"user_id":"u"})") + ".s";  // lacks two claims
    const std::string bodies[] = {"{\"access_token\": \"" + kAccess + "\"}",
                                  R"({"refresh_token": "r-secret"})", "not json",
                                  R"({"access_token": 5, "refresh_token": "r-secret"})",
                                  "{\"access_token\": \"" + kAccess + "\", \"refresh_token\": \"r-secret\"}"};
    for (const std::string& body : bodies) {
        veltrano_test::InternalLogWatch log;
        MemberIdService::shared().process().queueAnswer(
            "{\"path\": \"auth/oauth2/token\", \"status\": 200, \"body\": " +
            picojson::value(body).serialize() + "}");
        const std::string uri = module->GetLoginUri();
        const LoginParam redirect = queryOf(browse(uri));
        ASSERT_TRUE(module->LoginWithParam(redirect));
        const LoginResult result = results.nextLogin();
        EXPECT_FALSE(result.success) << body;
        EXPECT_TRUE(result.accessToken.empty()) << body;
        EXPECT_TRUE(result.refreshToken.empty()) << body;
        ASSERT_TRUE(log.waitFor({"Login refused"})) << body;
        log.end();
        const auto lines = log.matching({"Login refused"});
        EXPECT_EQ(1U, lines.size()) << body;
        for (const std::string& line : log.lines()) {
            for (const std::string& secret :
                 {kAccess, std::string("r-secret"), redirect.at("code"), redirect.at("state")}) {
                EXPECT_EQ(std::string::npos, line.find(secret)) << line;
            }
        }
    }
}

TEST_F(MemberIdLogin, LogoutSendsOnlyTheTokenAndReadsTheStatus) {
    const LoginResult login = logIn("user-5", false);
    ASSERT_TRUE(login.success);
    ASSERT_TRUE(module->Logout(login.accessToken + "\n"));
    EXPECT_EQ(0, results.nextLogout().result);
    ASSERT_TRUE(module->Logout(login.accessToken));
    EXPECT_EQ(-1, results.nextLogout().result);  // {"status": "error"}: the token is gone
    const auto logouts = MemberIdService::shared().requestsTo("/auth/oauth2/logout");
    ASSERT_EQ(2U, logouts.size());
    EXPECT_EQ("", logouts[0].body);
    std::vector<std::string> own;
    for (const auto& line : logouts[0].headers) {
        if (line.rfind("Host:", 0) != 0 && line.rfind("Accept", 0) != 0 &&
            line.rfind("Content-Length:", 0) != 0) {
            own.push_back(line);
        }
    }
    ASSERT_EQ(1U, own.size());
    EXPECT_EQ(0U, own[0].rfind("Authorization: <", 0)) << own[0];
    EXPECT_FALSE(module->Logout("\n"));
}

TEST_F(MemberIdLogin, ClearedCallbacksReceiveNoLaterResult) {
    const LoginResult login = logIn("user-6", false);
    ASSERT_TRUE(login.success);
    MemberIdService::shared().control("delay", R"({"endpoint": "introspection", "delay_s": 1.5})");
    ASSERT_TRUE(module->LoginWithSessionObj(login.accessToken, login.refreshToken));
    module->ClearCallbacks();
    // A client that installs its callbacks after the clearing gets only its own exchanges' results.
    Results later;
    later.install(*module);
    ASSERT_TRUE(module->RefreshSessionObj(login.accessToken, login.refreshToken));
    EXPECT_TRUE(later.nextLogin().success);
    module.reset();  // waits for the held check, whose result goes nowhere
    EXPECT_NE(std::string::npos, MemberIdService::shared().control("stats").find("\"introspection\": 1"));
    EXPECT_EQ(0U, later.pending());
    EXPECT_EQ(0U, results.pending());
}

TEST_F(MemberIdLogin, AClientLeavingLateKeepsTheCallbacksOfTheNext) {
    Results next;
    next.install(*module);
    module->ClearCallbacksOf(&results);  // the first client leaves after the second came
    ASSERT_TRUE(module->LoginWithParam(queryOf(browse(module->GetLoginUri()))));
    EXPECT_TRUE(next.nextLogin().success);
    module->ClearCallbacksOf(&next);
    ASSERT_TRUE(module->LoginWithParam(queryOf(browse(module->GetLoginUri()))));
    module.reset();  // waits for the exchange, whose result goes nowhere
    EXPECT_EQ(0U, next.pending());
    EXPECT_EQ(0U, results.pending());
}

struct TokenCase {
    const char* name;
    std::string token;
    bool readable;
};

std::string claims(const std::string& json) {
    return base64url(json);
}

const std::string kClaims = R"({"user_id":"u1","x-logid":"l1","x-identityProvider":"hvid-jp"})";

const TokenCase kTokenCases[] = {
    {"ThreeParts", "h." + claims(kClaims) + ".s", true},
    {"FinalDotStillThree", "h." + claims(kClaims) + ".s.", true},
    {"EmptySignature", "h." + claims(kClaims) + ".", false},  // two parts once the final dot is dropped
    {"TwoParts", "h." + claims(kClaims), false},
    {"FourParts", "h." + claims(kClaims) + ".s.x", false},
    // 62 characters of payload: 2 modulo 4, read with "==" added.
    {"PaddedByTwo", "h." + claims(R"({"user_id":"u1","x-logid":"l1","x-identityProvider":"hvid-j"})") + ".s",
     true},
    {"NoUserId", "h." + claims(R"({"x-logid":"l1","x-identityProvider":"hvid-jp"})") + ".s", false},
    {"NoProvider", "h." + claims(R"({"user_id":"u1","x-logid":"l1"})") + ".s", false},
    {"NotJson", "h." + claims("user_id") + ".s", false},
    {"NotBase64", "h.%%%.s", false},
};

class TokenClaims : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenClaims, AreReadFromThreePartTokensOnly) {
    LoginResult result;
    result.userId = "before";
    EXPECT_EQ(GetParam().readable, QLLoginHOMCS::ReadIds(GetParam().token, result));
    EXPECT_EQ(GetParam().readable ? "u1" : "before", result.userId);
}

INSTANTIATE_TEST_SUITE_P(Jwt, TokenClaims, ::testing::ValuesIn(kTokenCases),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(QLLoginFactory, SharesOneMemberIdModuleAndKeepsAPlaceholder) {
    qllogin::IQLLoginModule* japan = qllogin::QLLoginFactory::GetLoginModule(qllogin::LoginUserCountryJP);
    EXPECT_EQ("hvid-jp", japan->GetLoginSystemName());
    qllogin::IQLLoginModule* korea = qllogin::QLLoginFactory::GetLoginModule(qllogin::LoginUserCountryKR);
    EXPECT_EQ(japan, korea);
    EXPECT_EQ("hvid-kr", japan->GetLoginSystemName());
    qllogin::IQLLoginModule* other =
        qllogin::QLLoginFactory::GetLoginModule(static_cast<qllogin::LoginUserCountry>(2));
    EXPECT_NE(japan, other);
    EXPECT_EQ("Dummy", other->GetLoginSystemName());
    EXPECT_EQ("Dummy uri", other->GetLoginUri());
    EXPECT_EQ((qllogin::WebResources{"Dummy1", "Dummy2", "Dummy3", "Dummy4", "Dummy5", "Dummy6", "Dummy7"}),
              other->GetWebResources());
    EXPECT_FALSE(other->SetLoginUriBase("https://x"));
    EXPECT_FALSE(other->LoginWithSessionObj("a.b.c", "r"));
    EXPECT_FALSE(other->LoginWithParam({{"state", "s"}, {"code", "c"}, {"new_user", "true"}}));
    EXPECT_FALSE(other->RefreshSessionObj("a", "r"));
    EXPECT_FALSE(other->Logout("a"));
}

TEST(QLLoginHOMCS, CountriesOtherThanTheTwoAreRefused) {
    QLLoginHOMCS module(QLLoginHOMCS::Seams{[] { return 0; }});
    MemberIdService::shared();  // the deployment file
    EXPECT_FALSE(module.SetCountry(static_cast<qllogin::LoginUserCountry>(2)));
    EXPECT_EQ("hvid-jp", module.GetLoginSystemName());
    EXPECT_TRUE(module.SetCountry(qllogin::LoginUserCountryKR));
    EXPECT_EQ("https://help.example/kr", module.GetWebResources().inquiryUri);
    EXPECT_NE(std::string::npos, module.GetLoginUri().find("&identity_provider=hvid-kr&"));
    EXPECT_FALSE(module.SetLoginUriBase(""));
}

}  // namespace
