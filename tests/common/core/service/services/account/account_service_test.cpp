/*
 * Checks the account service against a real IdSystem, with small doubles around it. The fixture
 * puts one States object behind both the IdSystem, through Dependency, and the context given to
 * the service, so a test can set lifecycle state directly and see what an action wrote back. SetUp
 * works in order: install the manual queue, fill the context, initialize the IdSystem, then hand
 * the context to the service. TearDown finalizes the account, runs the pending work and puts the
 * former queue back.
 */
#include <AccountService.h>

#include <CoreContextDataSource.h>
#include <IdSystem.h>
#include <LifecycleDataSource.h>
#include <LifecycleDelegate.h>
#include <MainQueue.h>
#include <ManualMainQueue.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace VELTRANO;

// Login, processing and session state are plain public fields, so a test can write them without
// going through the setters. The app state is fixed at running and a write to it is dropped.
class States final : public LifecycleDataSource, public LifecycleDelegate {
public:
    AppState getAppState() const override { return AppState::running; }
    LoginState getLoginState() const override { return login; }
    LoginProcessingState getLoginProcessingState() const override { return processing; }
    ProfileState getProfileState() const override { return ProfileState::none; }
    SessionState getSessionState() const override { return session; }
    bool hasLoginContext() const override { return false; }
    void setAppState(AppState) override {}
    void setLoginState(LoginState state) override { login = state; }
    void setLoginProcessingState(LoginProcessingState state) override { processing = state; }
    void setSessionState(SessionState state) override { session = state; }
    LoginState login = LoginState::unknown;
    LoginProcessingState processing = LoginProcessingState::idle;
    SessionState session = SessionState::none;
};

class Dependency final : public IdSystemDependency {
public:
    // One object answers as both data source and delegate, so a state written through the delegate
    // is what the next read through the data source returns.
    std::shared_ptr<States> states = std::make_shared<States>();
    std::shared_ptr<SystemDataSource> systemDataSource() const override { return nullptr; }
    std::shared_ptr<LifecycleDataSource> lifecycleDataSource() const override { return states; }
    std::shared_ptr<LifecycleDelegate> lifecycleDelegate() const override { return states; }
    std::shared_ptr<NavigatorDelegate> navigatorDelegate() const override { return nullptr; }
    std::shared_ptr<ProfileDataSource> profileDataSource() const override { return nullptr; }
    std::shared_ptr<ProfileDelegate> profileDelegate() const override { return nullptr; }
    std::shared_ptr<LogCreatorDelegate> logCreatorDelegate() const override { return nullptr; }
    std::shared_ptr<ILogContext> logContextDelegate() const override { return nullptr; }
    QLApp* engine() const override { return nullptr; }
};

class Context final : public CoreContextDataSource {
public:
    std::shared_ptr<Service> getService(const std::string&) const override { return nullptr; }
    std::shared_ptr<WidgetManager> widgetManager(int32_t) const override { return nullptr; }
    std::shared_ptr<LifecycleDataSource> lifecycleDataSource() const override { return lifecycle; }
    std::shared_ptr<StudioDataSource> studioDataSource() const override { return nullptr; }
    std::shared_ptr<AccountDataSource> accountDataSource() const override { return account; }
    std::shared_ptr<AccountDelegate> accountDelegate() const override { return account; }
    // Null until SetUp fills it, like the account below. The getters return what the fields hold
    // at the time of the call, which lets a test take the account away later.
    std::shared_ptr<LifecycleDataSource> lifecycle;
    std::shared_ptr<IdSystem> account;
};

class AccountServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = MainQueue::install(m_queue);
        m_context->lifecycle = m_dependency->states;
        m_context->account = std::make_shared<IdSystem>(m_dependency, nullptr, nullptr, nullptr);
        m_context->account->initialize("", "https://id.example/");
        m_service->setCoreContextDataSource(m_context);
    }
    // Installing the former queue comes last, so work that finalize posts to the main queue still
    // lands in the manual one and is run here instead of leaking into the next test.
    void TearDown() override {
        m_context->account->finalize();
        m_queue->runPending();
        MainQueue::install(m_previous);
    }
    std::shared_ptr<ManualMainQueue> m_queue = std::make_shared<ManualMainQueue>();
    std::shared_ptr<MainQueue> m_previous;
    std::shared_ptr<Dependency> m_dependency = std::make_shared<Dependency>();
    std::shared_ptr<Context> m_context = std::make_shared<Context>();
    std::shared_ptr<AccountService> m_service = std::make_shared<AccountService>(nullptr, nullptr);
};

TEST_F(AccountServiceTest, CountryIsReadOfferedAndSetAsText) {
    EXPECT_EQ("C0595DA3-F028-4E34-9C9D-EAF82588C406", m_service->id());
    EXPECT_EQ("Account", m_service->name());
    EXPECT_EQ("2.0.0", m_service->version());
    EXPECT_EQ(ServiceValue{std::string()}, m_service->value(3, "").value);
    const auto appendix = m_service->appendix(3, "");
    ASSERT_TRUE(appendix.appendix && appendix.appendix->options);
    // Vectors compare element by element, so the order of the countries is checked as well as
    // their presence.
    EXPECT_EQ((ServiceValueOptions{std::vector<std::string>{"JP", "KR"}}), *appendix.appendix->options);
    EXPECT_FALSE(appendix.appendix->range || appendix.appendix->defaultValue);

    EXPECT_EQ(ServiceError::none, m_service->act(3, "", ServiceValue{std::string("KR")}));
    EXPECT_EQ(ServiceValue{std::string("KR")}, m_service->value(3, "").value);
    // A text outside the offered options is answered without an error but not stored: the read
    // after it still gives "KR". A value of another type does get an error, and also leaves "KR"
    // in place.
    EXPECT_EQ(ServiceError::none, m_service->act(3, "", ServiceValue{std::string("XX")}));
    EXPECT_EQ(ServiceError::valueTypeMismatch, m_service->act(3, "", ServiceValue{int64_t{1}}));
    EXPECT_EQ(ServiceValue{std::string("KR")}, m_service->value(3, "").value);
}

TEST_F(AccountServiceTest, WidgetsAnswerTheirOwnErrors) {
    EXPECT_EQ(ServiceError::hasNoValue, m_service->value(1, "").error);
    EXPECT_EQ(ServiceValue{int64_t{0}}, m_service->value(2, "").value);
    EXPECT_EQ(ServiceValue{std::string()}, m_service->value(4, "").value);
    // Widget 3 is left out because it does have an appendix, the country list.
    for (const int32_t widget : {1, 2, 4}) {
        EXPECT_EQ(ServiceError::hasNoAppendix, m_service->appendix(widget, "").error) << widget;
    }
    EXPECT_EQ(ServiceError::hasNoAction, m_service->act(4, "", ServiceValue{}));
    // The known widgets run from 1 to 4, so 0 and 5 are the nearest ids outside them.
    for (const int32_t widget : {0, 5, -1}) {
        EXPECT_EQ(ServiceError::unknownWidgetId, m_service->value(widget, "").error) << widget;
        EXPECT_EQ(ServiceError::unknownWidgetId, m_service->appendix(widget, "").error) << widget;
        EXPECT_EQ(ServiceError::unknownWidgetId, m_service->act(widget, "", ServiceValue{})) << widget;
    }
    // Logging out without a country ends logged out at once.
    EXPECT_EQ(ServiceError::none, m_service->act(1, "", ServiceValue{}));
    // The state started as unknown, so loggedOut must have been written by the action. The test
    // has not run the manual queue before this check.
    EXPECT_EQ(LoginState::loggedOut, m_dependency->states->login);
}

TEST_F(AccountServiceTest, DeletionViewStateFollowsTheSession) {
    EXPECT_EQ(2U, m_service->viewState(2, ""));
    // Written straight into the shared States; the service has to read the session anew on the
    // next call, where the view state goes from 2 to 1.
    m_dependency->states->session = SessionState::inSession;
    EXPECT_EQ(1U, m_service->viewState(2, ""));
    EXPECT_FALSE(m_service->viewState(3, ""));
}

TEST_F(AccountServiceTest, WithoutAnAccountEachOperationNamesItself) {
    // TearDown calls finalize through m_context->account, so the pointer is kept here and put back
    // at the end.
    const auto kept = m_context->account;
    m_context->account = nullptr;
    const auto check = [](const std::optional<ServiceError>& error, const char* message) {
        // A failing ASSERT returns from the lambda alone, so the test still goes on to restore the
        // account.
        ASSERT_TRUE(error);
        EXPECT_EQ(ServiceError::internal.code, error->code);
        // The code is the same for the three operations; the message is what tells them apart.
        EXPECT_EQ(message, error->message);
    };
    check(m_service->value(3, "").error, AccountService::kNoAccountValueMessage);
    check(m_service->appendix(3, "").error, AccountService::kNoAccountAppendixMessage);
    check(m_service->act(3, "", ServiceValue{std::string("JP")}), AccountService::kNoAccountActionMessage);
    m_context->account = kept;
}

}  // namespace
