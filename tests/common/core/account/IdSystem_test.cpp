#include <IdSystem.h>

#include <MemberIdServiceFixture.h>

#include <Broadcaster.h>
#include <BroadcastProvider.h>
#include <IdSettings.h>
#include <LifecycleDataSource.h>
#include <LifecycleDelegate.h>
#include <LocalEncryption.h>
#include <LogCreatorDelegate.h>
#include <MainQueue.h>
#include <ManualMainQueue.h>
#include <NavigatorDelegate.h>
#include <ProfileDataSource.h>
#include <ProfileDelegate.h>
#include <QLLoginHOMCS.h>
#include <QLWebApi_.h>
#include <SystemDataSource.h>
#include <UriCommand.h>
#include <WebAccess.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace {

using namespace VELTRANO;
using veltrano_test::MemberIdService;

/** The login states as the lifecycle would hold them, with a wait for a state. */
class RecordingLifecycle final : public LifecycleDataSource, public LifecycleDelegate {
public:
    AppState getAppState() const override { return AppState::running; }
    LoginState getLoginState() const override {
        const std::lock_guard lock(m_mutex);
        return m_login;
    }
    LoginProcessingState getLoginProcessingState() const override {
        const std::lock_guard lock(m_mutex);
        return m_processing;
    }
    ProfileState getProfileState() const override { return ProfileState::none; }
    SessionState getSessionState() const override { return SessionState::none; }
    bool hasLoginContext() const override { return false; }
    void setAppState(AppState) override {}
    void setLoginState(LoginState state) override {
        const std::lock_guard lock(m_mutex);
        m_login = state;
        m_changed.notify_all();
    }
    void setLoginProcessingState(LoginProcessingState state) override {
        const std::lock_guard lock(m_mutex);
        m_processing = state;
        m_changed.notify_all();
    }
    void setSessionState(SessionState) override {}

    /** Waits up to 20 s for (login, processing); whether they came. */
    bool waitFor(LoginState login, LoginProcessingState processing) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20),
                                  [&] { return m_login == login && m_processing == processing; });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    LoginState m_login = LoginState::unknown;
    LoginProcessingState m_processing = LoginProcessingState::idle;
};

class RecordingProfile final : public ProfileDataSource, public ProfileDelegate {
public:
    std::optional<Avatar> getAvatar() const override { return std::nullopt; }
    std::optional<PartParameter> getPartParameter() const override { return std::nullopt; }
    std::string getUserId() const override {
        const std::lock_guard lock(m_mutex);
        return m_user_id;
    }
    void setUserId(const std::string& user_id) override {
        const std::lock_guard lock(m_mutex);
        m_user_id = user_id;
    }
    bool downloadAvatarCatalog() override { return false; }
    bool downloadSpecialAvatarCatalog() override { return false; }
    bool downloadGenreDictionary() override { return false; }
    bool downloadProductDictionary() override { return false; }
    bool downloadPartDictionary() override { return false; }
    bool downloadProfile() override { return false; }
    bool downloadPart() override { return false; }
    bool downloadActivities() override { return false; }

private:
    mutable std::mutex m_mutex;
    std::string m_user_id;
};

class FixedSystem final : public SystemDataSource {
public:
    explicit FixedSystem(std::optional<Platform> platform) : m_platform(platform) {}
    std::optional<Platform> getPlatform() const override { return m_platform; }
    std::optional<Language> getLanguage() const override { return std::nullopt; }
    std::optional<Version> getAppVersion() const override { return std::nullopt; }
    std::string getOsVersion() const override { return {}; }
    std::string getI18nTweetTemplate() const override { return {}; }
    std::string getI18nEllipsis() const override { return {}; }

private:
    std::optional<Platform> m_platform;
};

class CountingCreator final : public LogCreatorDelegate {
public:
    std::atomic<int> sign_ups{0};
    std::atomic<int> deletions{0};
    void sendSignUp() override { ++sign_ups; }
    void sendDeletingProfile() override { ++deletions; }
    void sendStartingRecording(int32_t, const std::string&, const std::string&) override {}
    void sendStoppingRecording(int32_t, const std::string&, const std::string&) override {}
};

class RecordingNavigator final : public NavigatorDelegate {
public:
    std::atomic<bool> alert{false};
    void openUri(const std::string&) override {}
    void presentLocalContent(const std::string&) override {}
    void triggerNavigation(int32_t, const std::string&) override {}
    void setShouldAlertAccountDeletion(bool should_alert) override { alert = should_alert; }
    void setTutorialPresented(const std::string&, bool) override {}
    void setShouldEditProfile(bool) override {}
    void checkUpdate(bool) override {}
    void setUpdateCheckState(UpdateCheckState, bool) override {}
    void alertVstMultiBool() override {}
    void setShouldAlertExternalLink(bool) override {}
    void setZoomFactor(int64_t) override {}
    void setChatFontSizeOffset(int64_t) override {}
    void setDisabledGpu(bool) override {}
};

class Dependency final : public IdSystemDependency {
public:
    std::shared_ptr<SystemDataSource> system = std::make_shared<FixedSystem>(Platform::linux);
    std::shared_ptr<RecordingLifecycle> lifecycle = std::make_shared<RecordingLifecycle>();
    std::shared_ptr<RecordingProfile> profile = std::make_shared<RecordingProfile>();
    std::shared_ptr<CountingCreator> creator = std::make_shared<CountingCreator>();
    std::shared_ptr<RecordingNavigator> navigator = std::make_shared<RecordingNavigator>();

    std::shared_ptr<SystemDataSource> systemDataSource() const override { return system; }
    std::shared_ptr<LifecycleDataSource> lifecycleDataSource() const override { return lifecycle; }
    std::shared_ptr<LifecycleDelegate> lifecycleDelegate() const override { return lifecycle; }
    std::shared_ptr<NavigatorDelegate> navigatorDelegate() const override { return navigator; }
    std::shared_ptr<ProfileDataSource> profileDataSource() const override { return profile; }
    std::shared_ptr<ProfileDelegate> profileDelegate() const override { return profile; }
    std::shared_ptr<LogCreatorDelegate> logCreatorDelegate() const override { return creator; }
    std::shared_ptr<ILogContext> logContextDelegate() const override { return nullptr; }
    QLApp* engine() const override { return nullptr; }
};

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

/** Debian's python3 computing the upper-case hex SHA-256 of the text (letters, digits and "-" only). */
std::string pythonSha256(const std::string& text) {
    const std::string command =
        "/usr/bin/python3 -c \"import hashlib,sys; "
        "print(hashlib.sha256(sys.argv[1].encode()).hexdigest().upper())\" " +
        text;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return {};
    }
    char line[128] = {};
    const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    std::string out = got ? line : "";
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
        out.pop_back();
    }
    return out;
}

constexpr const char* kCurrentPrivacy = "https://docs.example/privacy/2026-04";
constexpr const char* kCurrentEula = "https://docs.example/eula/2026-04";

class Account : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = MainQueue::install(m_queue);
        ASSERT_TRUE(LocalEncryption::install(m_folder.path().string(), nullptr, "machine-A"));
        MemberIdService::shared().reset();
        MemberIdService::shared().deploy(
            std::string("\"client_id_salt\":\"pepper\",\"member_id_jp_privacy_policy_desktop_uri\":\"") +
            kCurrentPrivacy + "\",\"member_id_jp_eula_desktop_uri\":\"" + kCurrentEula +
            "\",\"member_id_jp_legacy_privacy_policy_uri\":\"https://docs.example/privacy/2019\""
            ",\"member_id_jp_legacy_eula_uri\":\"" +
            kCurrentEula + "\"");
        ASSERT_TRUE(m_client.initialize({MemberIdService::shared().base(), ""}));
        m_access = std::make_shared<WebAccess>();
    }
    void TearDown() override {
        if (m_account) {
            m_account->finalize();
            m_account.reset();
        }
        m_access->finalize();
        m_client.finalize();
        m_queue->runPending();
        MainQueue::install(m_previous);
    }

    /** A new account over the same "id.json", initialised and loaded. */
    void start() {
        if (m_account) {
            m_account->finalize();
        }
        m_account = std::make_shared<IdSystem>(m_dependency, m_access, nullptr, &m_client, m_seams);
        m_access->initialize(m_account, &m_client);
        m_account->initialize(idPath(), MemberIdService::shared().base());
        m_account->load();
    }
    std::string idPath() const { return m_folder.file("id.json"); }

    /** A browser login of `user` from address to logged in. */
    void browserLogin(const std::string& user, bool is_new) {
        MemberIdService::shared().control(
            "next-user", "{\"user_id\":\"" + user + "\",\"new_user\":" + (is_new ? "true" : "false") + "}");
        const auto redirect = veltrano_test::queryOf(veltrano_test::browse(m_account->generateLoginUri()));
        const auto command = std::make_shared<LoginCommand>();
        for (const auto& [key, value] : redirect) {
            command->addQuery(key, value);
        }
        // As the composition root hands a "login" address on.
        std::static_pointer_cast<UriLoginDelegate>(m_account)->login(command);
        ASSERT_TRUE(lifecycle().waitFor(LoginState::loggedIn, LoginProcessingState::idle));
    }
    RecordingLifecycle& lifecycle() { return *m_dependency->lifecycle; }
    int counted(const std::string& kind) {
        const std::string stats = MemberIdService::shared().control("stats");
        const auto at = stats.find("\"" + kind + "\": ");
        return at == std::string::npos ? -1 : std::stoi(stats.substr(at + kind.size() + 4));
    }

    veltrano_test::TempFolder m_folder{"idsystem"};
    std::shared_ptr<ManualMainQueue> m_queue = std::make_shared<ManualMainQueue>();
    std::shared_ptr<MainQueue> m_previous;
    std::shared_ptr<Dependency> m_dependency = std::make_shared<Dependency>();
    qlwebapi::QLWebApi_ m_client;
    std::shared_ptr<WebAccess> m_access;
    IdSystem::Seams m_seams;
    std::shared_ptr<IdSystem> m_account;
};

TEST_F(Account, FirstStartMakesAnInstallationIdAndStaysLoggedOut) {
    start();
    const std::string id = m_account->getIndividualId();
    ASSERT_EQ(36U, id.size());
    EXPECT_EQ(std::string::npos, id.find_first_of("ABCDEF")) << id;
    EXPECT_EQ("", m_account->getCountryCode());
    EXPECT_EQ("", m_account->getClientId());
    EXPECT_EQ("", m_account->generateLoginUri());
    EXPECT_TRUE(lifecycle().waitFor(LoginState::loggedOut, LoginProcessingState::idle));
    EXPECT_EQ((std::vector<std::string>{"JP", "KR"}), m_account->getAvailableCountries());
}

TEST_F(Account, BrowserLoginOfANewUserIsKeptAndTheNextStartLogsInSilently) {
    start();
    ASSERT_TRUE(m_account->setCountryCode("JP"));
    browserLogin("member-1", true);
    EXPECT_EQ("member-1", m_dependency->profile->getUserId());
    EXPECT_EQ(1, m_dependency->creator->sign_ups.load());
    EXPECT_TRUE(m_account->hasAcceptedCurrentConsentDocuments());
    const std::string token = m_account->getAccessToken();
    EXPECT_EQ(token, m_client.getSessionObj());
    // The file keeps the tokens, never in the clear.
    const std::string file = readAll(idPath());
    EXPECT_EQ(std::string::npos, file.find(token));
    EXPECT_EQ(std::string::npos, file.find(m_account->getRefreshToken()));
    EXPECT_NE(std::string::npos, file.find(kCurrentPrivacy));

    m_dependency = std::make_shared<Dependency>();
    start();
    ASSERT_TRUE(lifecycle().waitFor(LoginState::loggedIn, LoginProcessingState::idle));
    EXPECT_EQ(1, counted("introspection"));
    EXPECT_EQ("member-1", m_dependency->profile->getUserId());
    EXPECT_EQ(0, m_dependency->creator->sign_ups.load());
}

TEST_F(Account, ClientIdIsTheSaltedDigestOfUserAndInstallation) {
    start();
    ASSERT_TRUE(m_account->setCountryCode("JP"));
    browserLogin("member-2", false);
    const std::string expected = pythonSha256("member-2" + m_account->getIndividualId() + "pepper");
    ASSERT_EQ(64U, expected.size());
    EXPECT_EQ(expected, m_account->getClientId());
    m_account->setUserId("");
    EXPECT_EQ("", m_account->getClientId());
}

TEST_F(Account, OutdatedDocumentsDropTheTokensOnADesktopOnly) {
    IdSettings file;
    file.initialize(idPath());
    file.setCountryCode("JP");
    file.setIndividualId("0f8fad5b-d9cb-469f-a165-70867728950e");
    file.setAccessToken("stale.access.token");
    file.setRefreshToken("stale-refresh");
    file.setAcceptedPrivacyDocumentUri("https://docs.example/privacy/2019");
    file.setAcceptedEulaUri(kCurrentEula);
    ASSERT_TRUE(file.save());

    m_dependency->system = std::make_shared<FixedSystem>(Platform::ios);
    start();
    // On a phone the documents are not checked: the stored tokens are tried (and refused here).
    ASSERT_TRUE(lifecycle().waitFor(LoginState::loggedOut, LoginProcessingState::idle));
    EXPECT_EQ(1, counted("introspection"));
    EXPECT_EQ(1, counted("refresh"));
    EXPECT_EQ(0, m_account->getRefreshTrialCount());

    m_dependency = std::make_shared<Dependency>();  // linux
    MemberIdService::shared().reset();
    start();
    ASSERT_TRUE(lifecycle().waitFor(LoginState::loggedOut, LoginProcessingState::idle));
    EXPECT_EQ(0, counted("introspection"));
    EXPECT_EQ("", m_account->getAccessToken());
    IdSettings saved;
    saved.initialize(idPath());
    ASSERT_TRUE(saved.load());
    EXPECT_EQ("", saved.getAccessToken());
    EXPECT_EQ("", saved.getRefreshToken());
    EXPECT_EQ("0f8fad5b-d9cb-469f-a165-70867728950e", saved.getIndividualId());
}

TEST_F(Account, RefreshFailuresLogOutAtTheNinthOrAtOnceOn400) {
    start();
    ASSERT_TRUE(m_account->setCountryCode("JP"));
    browserLogin("member-3", false);
    for (int failure = 1; failure <= 9; ++failure) {
        MemberIdService::shared().process().queueAnswer(R"({"path": "auth/oauth2/token", "status": 401})");
        m_account->refresh();
        if (failure < 9) {
            ASSERT_TRUE(lifecycle().waitFor(LoginState::loggedIn, LoginProcessingState::idle)) << failure;
            EXPECT_EQ(failure, m_account->getRefreshTrialCount());
        }
    }
    ASSERT_TRUE(lifecycle().waitFor(LoginState::loggedOut, LoginProcessingState::idle));
    EXPECT_EQ("", m_account->getAccessToken());

    browserLogin("member-3", false);
    EXPECT_EQ(0, m_account->getRefreshTrialCount());
    MemberIdService::shared().control("refuse-refresh", R"({"count": 1})");
    m_account->refresh();
    ASSERT_TRUE(lifecycle().waitFor(LoginState::loggedOut, LoginProcessingState::idle));
    EXPECT_EQ(2, counted("logout"));  // the ninth failure's logout and this one
}

TEST_F(Account, RefreshAnnouncesKey5FromAnotherThreadAndWakesTheWebClient) {
    start();
    ASSERT_TRUE(m_account->setCountryCode("JP"));
    browserLogin("member-4", false);
    const std::string before = m_account->getAccessToken();
    std::mutex mutex;
    std::condition_variable arrived;
    std::optional<std::thread::id> poster;
    const auto owner = std::make_shared<int>(0);
    BroadcastProvider::broadcaster()->subscribe(owner, Notification::Key::loginResult,
                                                [&](const Notification&) {
                                                    const std::lock_guard lock(mutex);
                                                    poster = std::this_thread::get_id();
                                                    arrived.notify_all();
                                                });
    // Key 4 as the web client posts it.
    BroadcastProvider::broadcaster()->post(Notification::Key::sessionRefreshRequest);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(20), [&] { return poster.has_value(); }));
        EXPECT_NE(std::this_thread::get_id(), *poster);
    }
    ASSERT_TRUE(lifecycle().waitFor(LoginState::loggedIn, LoginProcessingState::idle));
    EXPECT_NE(before, m_account->getAccessToken());
    EXPECT_EQ(m_account->getAccessToken(), m_client.getSessionObj());
    BroadcastProvider::broadcaster()->unsubscribe(owner);

    // Key 4 while a refresh is under way starts no second one.
    lifecycle().setLoginProcessingState(LoginProcessingState::refreshingTokens);
    const int refreshes = counted("refresh");
    m_account->refresh();
    EXPECT_EQ(LoginProcessingState::refreshingTokens, lifecycle().getLoginProcessingState());
    EXPECT_EQ(refreshes, counted("refresh"));
}

TEST_F(Account, LogoutEmptiesAndSavesTheTokensWhateverTheAnswer) {
    start();
    ASSERT_TRUE(m_account->setCountryCode("JP"));
    browserLogin("member-5", false);
    MemberIdService::shared().process().queueAnswer(
        R"({"path": "auth/oauth2/logout", "status": 200, "body": "{\"status\": \"error\"}"})");
    m_account->logout();
    ASSERT_TRUE(lifecycle().waitFor(LoginState::loggedOut, LoginProcessingState::idle));
    EXPECT_EQ("", m_account->getAccessToken());
    EXPECT_EQ("", m_dependency->profile->getUserId());
    IdSettings saved;
    saved.initialize(idPath());
    ASSERT_TRUE(saved.load());
    EXPECT_EQ("", saved.getAccessToken());
    EXPECT_EQ("", saved.getRefreshToken());
    EXPECT_EQ("JP", saved.getCountryCode());
}

TEST_F(Account, DeletionRevokesTheTokensOnlyWhenTheServiceConfirms) {
    start();
    ASSERT_TRUE(m_account->setCountryCode("JP"));
    browserLogin("member-6", false);
    MemberIdService::shared().process().queueAnswer(
        R"({"path": "users/me/delete", "status": 200, "body": "{\"status\": \"error\", \"error\": {\"message\": \"no\"}}"})");
    m_account->deleteProfile();
    EXPECT_EQ(1, m_account->getProfileDeletionStatus());
    for (int i = 0; i < 2000 && m_account->getProfileDeletionStatus() != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(0, m_account->getProfileDeletionStatus());
    EXPECT_FALSE(m_account->getAccessToken().empty());
    EXPECT_FALSE(m_dependency->navigator->alert.load());

    m_account->deleteProfile();
    ASSERT_TRUE(lifecycle().waitFor(LoginState::loggedOut, LoginProcessingState::idle));
    EXPECT_EQ(0, m_account->getProfileDeletionStatus());
    EXPECT_TRUE(m_dependency->navigator->alert.load());
    EXPECT_EQ("", m_account->getAccessToken());
    EXPECT_EQ("", m_account->getRefreshToken());
    EXPECT_EQ(2, m_dependency->creator->deletions.load());
    EXPECT_EQ(0, counted("logout"));
}

TEST_F(Account, NoResultReachesAFinalisedAccount) {
    // A module of the test's own, so that destroying it waits for every exchange it started.
    auto module = std::make_unique<qllogin::QLLoginHOMCS>(qllogin::QLLoginHOMCS::Seams{[] { return 0; }});
    m_seams.loginModule = [&module](qllogin::LoginUserCountry) { return module.get(); };
    start();
    ASSERT_TRUE(m_account->setCountryCode("JP"));
    browserLogin("member-7", false);
    MemberIdService::shared().control("delay", R"({"endpoint": "token", "delay_s": 3})");
    m_account->refresh();
    const auto first = m_dependency;
    m_account->finalize();
    m_account.reset();  // while the service holds the refresh

    m_dependency = std::make_shared<Dependency>();
    start();
    ASSERT_TRUE(lifecycle().waitFor(LoginState::loggedIn, LoginProcessingState::idle));
    m_account->finalize();
    m_account.reset();
    module.reset();  // the held refresh ends here; its result goes nowhere
    EXPECT_EQ(LoginProcessingState::refreshingTokens, first->lifecycle->getLoginProcessingState());
    EXPECT_EQ(LoginState::loggedIn, lifecycle().getLoginState());
    EXPECT_EQ(LoginProcessingState::idle, lifecycle().getLoginProcessingState());
    MemberIdService::shared().control("delay", R"({"endpoint": "token", "delay_s": 0})");
}

TEST_F(Account, AddressesFollowTheCountry) {
    start();
    EXPECT_EQ("", m_account->getAccountManagementUri());
    EXPECT_FALSE(m_account->setCountryCode("XX"));
    ASSERT_TRUE(m_account->setCountryCode("KR"));
    EXPECT_EQ("KR", m_account->getCountryCode());
    EXPECT_EQ("hvid-kr", m_account->getIdentityProviderCode());
    EXPECT_EQ("hvid-kr", m_account->getLoginSystemName());
    EXPECT_EQ("https://help.example/kr", m_account->getInquiryUri());
    EXPECT_EQ(MemberIdService::shared().base() + "/auth/identity_provider/login?identity_provider=hvid-kr",
              m_account->getAccountManagementUri());
    ASSERT_TRUE(m_account->setCountryCode("JP"));
    EXPECT_EQ(kCurrentEula, m_account->getEulaUri());
    EXPECT_EQ(kCurrentPrivacy, m_account->getPrivacyPolicyUri());
}

}  // namespace
