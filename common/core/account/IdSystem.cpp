#include "IdSystem.h"

#include <AccountAccessDelegate.h>
#include <BridgeBroadcaster.h>
#include <BroadcastProvider.h>
#include <Broadcaster.h>
#include <CountryUtility.h>
#include <DeploymentParams.h>
#include <ILogContext.h>
#include <IQLWebApi.h>
#include <IdSettings.h>
#include <Identifier.h>
#include <LifecycleDataSource.h>
#include <LifecycleDelegate.h>
#include <LogCreatorDelegate.h>
#include <NavigatorDelegate.h>
#include <PathUtility.h>
#include <PlatformUtility.h>
#include <ProfileDataSource.h>
#include <ProfileDelegate.h>
#include <QLApp.h>
#include <QLLoginFactory.h>
#include <QLWidgetBinder.h>
#include <ServiceNotification.h>
#include <SystemDataSource.h>
#include <UriCommand.h>
#include <UuidGenerator.h>
#include <vtinternallog.h>

#include <botan/hash.h>
#include <botan/hex.h>

#include <system_error>
#include <thread>
#include <utility>

namespace VELTRANO {

namespace {

constexpr int32_t kMainPanel = 0;
constexpr int32_t kLoginSystemWidget = 57;
constexpr int32_t kUserIdWidget = 58;
constexpr int64_t kDeletionWidget = 2;
constexpr int64_t kCountryWidget = 3;
constexpr int64_t kClientIdWidget = 4;

/** The deployment parameter of one of a country's consent addresses ("member_id_jp_legacy_eula_uri"). */
std::string countryParam(Country country, const char* field) {
    const std::string code = country == Country::KR ? "kr" : "jp";
    return qlconstparam::GetParam("member_id_" + code + "_" + field);
}

void addLine(const std::string& message, IVTInternalLog::LEVEL level) {
    addILog(message, IVTInternalLog::OTHER, level);
}

}  // namespace

IdSystem::IdSystem(const std::shared_ptr<IdSystemDependency>& dependency,
                   const std::shared_ptr<AccountAccessDelegate>& access,
                   const std::shared_ptr<WidgetManager>& account_panel, qlwebapi::QLWebApi* session_client,
                   Seams seams)
    : WidgetBroadcastProvider(account_panel),
      m_dependency(dependency),
      m_access(access),
      m_session_client(session_client),
      m_seams(std::move(seams)) {
    if (!m_seams.loginModule) {
        m_seams.loginModule = [](qllogin::LoginUserCountry country) {
            return qllogin::QLLoginFactory::GetLoginModule(country);
        };
    }
}

IdSystem::~IdSystem() {
    if (qllogin::IQLLoginModule* module = m_installed.exchange(nullptr)) {
        module->ClearCallbacksOf(this);
    }
}

void IdSystem::initialize(const std::string& id_settings_path, const std::string& login_uri_base) {
    m_id_settings_path = id_settings_path;
    m_login_uri_base = login_uri_base;
    const auto main = BroadcastProvider::broadcaster();
    if (!main) {
        return;
    }
    const std::weak_ptr<IdSystem> weak = weak_from_this();
    main->subscribe(weak, Notification::Key::sessionRefreshRequest, [weak](const Notification&) {
        if (const auto self = weak.lock()) {
            self->refresh();
        }
    });
    main->subscribe(weak, Notification::Key::sessionState, [weak](const Notification& notification) {
        const auto self = weak.lock();
        if (self && notification.appendix().count(Notification::appendiceGeneralKey) != 0) {
            self->broadcastWidget(kDeletionWidget, "");
        }
    });
}

void IdSystem::finalize() {
    if (const auto main = BroadcastProvider::broadcaster()) {
        main->unsubscribe(weak_from_this());
    }
    if (qllogin::IQLLoginModule* module = m_installed.exchange(nullptr)) {
        // Waits for a result being delivered; later results of earlier exchanges are dropped.
        module->ClearCallbacksOf(this);
    }
}

// ---- start-up and login ------------------------------------------------------------------------------

void IdSystem::load() {
    IdSettings file;
    file.initialize(m_id_settings_path);
    file.load();
    const std::string stored_id = file.getIndividualId();
    setIndividualId(stored_id.empty() ? generateIndividualId() : stored_id);
    setCountryCode(file.getCountryCode());
    if (!country()) {
        logout();
        return;
    }
    {
        const std::lock_guard lock(m_state_mutex);
        m_accepted_privacy_uri = file.getAcceptedPrivacyDocumentUri();
        m_accepted_eula_uri = file.getAcceptedEulaUri();
    }
    assumeLegacyAcceptedConsentDocuments();
    const std::string access = file.getAccessToken();
    const std::string refresh_token = file.getRefreshToken();
    if (!access.empty() && !refresh_token.empty()) {
        if (hasAcceptedCurrentConsentDocuments()) {
            setAccessToken(access);
            setRefreshToken(refresh_token);
            login(access, refresh_token);
            return;
        }
        // Documents newer than the accepted ones: the user logs in again through the service's pages.
        setAccessToken("");
        setRefreshToken("");
        save();
    }
    setLoginStates(LoginState::loggedOut, LoginProcessingState::idle);
}

void IdSystem::login(const std::string& access_token, const std::string& refresh_token) {
    setLoginStates(std::nullopt, LoginProcessingState::loggingInWithStoredTokens);
    qllogin::IQLLoginModule* module = getLoginModule();
    if (module == nullptr || !module->LoginWithSessionObj(access_token, refresh_token)) {
        setLoginStates(LoginState::loggedOut, LoginProcessingState::idle);
    }
}

void IdSystem::login(const LoginCommand& command) {
    setLoginStates(std::nullopt, LoginProcessingState::completingBrowserLogin);
    qllogin::IQLLoginModule* module = getLoginModule();
    if (module == nullptr || !module->LoginWithParam(command.getQueries())) {
        setLoginStates(LoginState::loggedOut, LoginProcessingState::idle);
    }
}

void IdSystem::login(const std::shared_ptr<LoginCommand>& command) {
    if (command) {
        login(*command);
    }
}

void IdSystem::loginCallback(const qllogin::LoginResult& result) {
    const auto dependency = m_dependency.lock();
    const auto lifecycle = dependency ? dependency->lifecycleDataSource() : nullptr;
    if (!dependency || !lifecycle || !dependency->lifecycleDelegate()) {
        return;  // shutting down
    }
    if (const auto log_context = dependency->logContextDelegate()) {
        log_context->setAccountLogId(result.success ? result.logId : std::string());
    }
    const std::string system_name = getLoginSystemName();
    tellEngine(kLoginSystemWidget, [&system_name](QLWidgetBinder& widget) { widget.DoIt(system_name); });
    const LoginProcessingState started = lifecycle->getLoginProcessingState();
    const bool was_refresh = started == LoginProcessingState::refreshingTokens;
    // The login states change last: whoever sees them change finds the rest done.
    if (result.success) {
        setRefreshTrialCount(0);
        setUserId(result.userId);
        setAccessToken(result.accessToken);
        setRefreshToken(result.refreshToken);
        if (started == LoginProcessingState::completingBrowserLogin) {
            // The service's login pages presented the current documents.
            acceptCurrentConsentDocuments();
        }
        save();
    }
    if (m_session_client != nullptr) {
        m_session_client->setSessionObj(result.success ? result.accessToken : std::string(), was_refresh);
    }
    if (result.isNewUser) {
        if (const auto creator = dependency->logCreatorDelegate()) {
            creator->sendSignUp();
        }
    }
    if (result.success) {
        if (was_refresh) {
            announceRefresh();
        }
        setLoginStates(LoginState::loggedIn, LoginProcessingState::idle);
    } else if (started == LoginProcessingState::loggingInWithStoredTokens) {
        refresh();
    } else if (was_refresh) {
        if (lifecycle->getLoginState() == LoginState::unknown) {
            setLoginStates(LoginState::loggedOut, LoginProcessingState::idle);
        } else {
            const bool give_up =
                result.refreshRejected || m_refresh_trial_count.fetch_add(1) + 1 >= kMaxRefreshTrials;
            setLoginStates(std::nullopt, LoginProcessingState::idle);
            if (give_up) {
                logout();
            }
        }
    } else {
        setLoginStates(LoginState::loggedOut, LoginProcessingState::idle);
    }
}

void IdSystem::announceRefresh() {
    // Key 5's handlers run synchronously on the posting thread: not inside the login module's callback.
    try {
        std::thread([] {
            if (const auto main = BroadcastProvider::broadcaster()) {
                main->post(Notification::Key::loginResult);
            }
        }).detach();
    } catch (const std::system_error&) {
        addLine("Login result not announced: no thread", IVTInternalLog::ERR);
    }
}

void IdSystem::refresh() {
    std::string access;
    std::string refresh_token;
    {
        const std::lock_guard lock(m_token_mutex);
        access = m_access_token;
        refresh_token = m_refresh_token;
    }
    if (access.empty() || refresh_token.empty()) {
        setLoginStates(LoginState::loggedOut, LoginProcessingState::idle);
        return;
    }
    const LoginState login_state = loginState();
    const LoginProcessingState processing = processingState();
    const bool may = (login_state == LoginState::loggedIn && processing == LoginProcessingState::idle) ||
                     (login_state != LoginState::loggedIn &&
                      processing == LoginProcessingState::loggingInWithStoredTokens);
    if (!may) {
        return;  // a refresh or another exchange is under way
    }
    setLoginStates(std::nullopt, LoginProcessingState::refreshingTokens);
    qllogin::IQLLoginModule* module = getLoginModule();
    if (module == nullptr || !module->RefreshSessionObj(access, refresh_token)) {
        setLoginStates(LoginState::loggedOut, LoginProcessingState::idle);
    }
}

void IdSystem::logout() {
    std::string access;
    {
        const std::lock_guard lock(m_token_mutex);
        access = m_access_token;
    }
    logoutWith(access);
}

void IdSystem::logoutWith(const std::string& access_token) {
    setLoginStates(std::nullopt, LoginProcessingState::loggingOut);
    qllogin::IQLLoginModule* module = getLoginModule();
    if (module == nullptr || !module->Logout(access_token)) {
        setLoginStates(LoginState::loggedOut, LoginProcessingState::idle);
    }
}

void IdSystem::logoutCallback() {
    const auto dependency = m_dependency.lock();
    if (!dependency || !dependency->lifecycleDelegate()) {
        return;
    }
    if (const auto log_context = dependency->logContextDelegate()) {
        log_context->setAccountLogId("");
    }
    tellEngine(kLoginSystemWidget, [](QLWidgetBinder& widget) { widget.DoIt(true); });
    setUserId("");
    setRefreshTrialCount(0);
    // Whatever the service answered, the tokens go: a later start must not log in silently again.
    setAccessToken("");
    setRefreshToken("");
    save();
    setLoginStates(LoginState::loggedOut, LoginProcessingState::idle);
}

void IdSystem::revokeAllTokens() {
    {
        const std::lock_guard lock(m_token_mutex);
        m_access_token.clear();
        m_refresh_token.clear();
    }
    logoutWith("");
}

// ---- states ------------------------------------------------------------------------------------------

void IdSystem::setLoginStates(std::optional<LoginState> login, LoginProcessingState processing) {
    const auto dependency = m_dependency.lock();
    const auto lifecycle = dependency ? dependency->lifecycleDelegate() : nullptr;
    if (!lifecycle) {
        return;
    }
    if (login) {
        lifecycle->setLoginState(*login);
    }
    lifecycle->setLoginProcessingState(processing);
}

LoginState IdSystem::loginState() const {
    const auto dependency = m_dependency.lock();
    const auto lifecycle = dependency ? dependency->lifecycleDataSource() : nullptr;
    return lifecycle ? lifecycle->getLoginState() : LoginState::unknown;
}

LoginProcessingState IdSystem::processingState() const {
    const auto dependency = m_dependency.lock();
    const auto lifecycle = dependency ? dependency->lifecycleDataSource() : nullptr;
    return lifecycle ? lifecycle->getLoginProcessingState() : LoginProcessingState::idle;
}

void IdSystem::tellEngine(int32_t widget_id, const std::function<void(QLWidgetBinder&)>& act) const {
    const auto dependency = m_dependency.lock();
    QLApp* engine = dependency ? dependency->engine() : nullptr;
    if (engine == nullptr) {
        return;
    }
    if (QLWidgetBinder* widget = engine->Target(widget_id, kMainPanel, "")) {
        act(*widget);
    }
}

// ---- country, ids, tokens ----------------------------------------------------------------------------

std::optional<Country> IdSystem::country() const {
    const std::lock_guard lock(m_state_mutex);
    return m_country;
}

qllogin::IQLLoginModule* IdSystem::getLoginModule() const {
    const auto current = country();
    if (!current) {
        return nullptr;
    }
    return m_seams.loginModule(static_cast<qllogin::LoginUserCountry>(*current));
}

bool IdSystem::setCountryCode(const std::string& code) {
    const auto value = CountryUtility::value(code);
    if (!value) {
        return false;
    }
    {
        const std::lock_guard lock(m_state_mutex);
        m_country = value;
    }
    if (qllogin::IQLLoginModule* module = getLoginModule()) {
        module->SetLoginUriBase(m_login_uri_base);
        module->SetLoginResultCallback(this, [](void* context, const qllogin::LoginResult& result) {
            static_cast<IdSystem*>(context)->loginCallback(result);
        });
        module->SetLogoutResultCallback(this, [](void* context, const qllogin::LogoutResult&) {
            static_cast<IdSystem*>(context)->logoutCallback();
        });
        m_installed.store(module);
    }
    broadcastWidget(kCountryWidget, "");
    if (const auto main = BroadcastProvider::broadcaster()) {
        main->postOnMainThread(Notification(Notification::Key::countryCode, std::string(), {},
                                            {{Notification::appendiceGeneralKey, *value}}));
    }
    return true;
}

void IdSystem::setIndividualId(const std::string& id) {
    {
        const std::lock_guard lock(m_state_mutex);
        m_individual_id = id;
    }
    updateClientId();
}

void IdSystem::setUserId(const std::string& id) {
    const auto dependency = m_dependency.lock();
    const auto profile = dependency ? dependency->profileDelegate() : nullptr;
    if (!profile) {
        return;
    }
    profile->setUserId(id);
    updateClientId();
    tellEngine(kUserIdWidget, [&id](QLWidgetBinder& widget) { widget.DoIt(id); });
}

void IdSystem::updateClientId() {
    const std::string user_id = getUserId();
    std::string individual_id;
    {
        const std::lock_guard lock(m_state_mutex);
        individual_id = m_individual_id;
        if (user_id.empty() || individual_id.empty()) {
            m_client_id.clear();
            return;
        }
    }
    const auto hash = Botan::HashFunction::create_or_throw("SHA-256");
    hash->update(user_id);
    hash->update(individual_id);
    hash->update(qlconstparam::GetParam(kClientIdSaltParam));
    const std::string client_id = Botan::hex_encode(hash->final(), true);
    {
        const std::lock_guard lock(m_state_mutex);
        m_client_id = client_id;
    }
    broadcastWidget(kClientIdWidget, "");
    addILog("ClientId updated", std::map<std::string, std::string>{{"clientId", client_id}},
            IVTInternalLog::OTHER, IVTInternalLog::INFO);
}

void IdSystem::setAccessToken(const std::string& token) {
    const std::lock_guard lock(m_token_mutex);
    m_access_token = token;
}

void IdSystem::setRefreshToken(const std::string& token) {
    const std::lock_guard lock(m_token_mutex);
    m_refresh_token = token;
}

void IdSystem::setRefreshTrialCount(int32_t count) {
    m_refresh_trial_count.store(count);
}

void IdSystem::setProfileDeletionStatus(int32_t status) {
    m_profile_deletion_status.store(status);
    broadcastWidget(kDeletionWidget, "");
}

std::string IdSystem::generateIndividualId() {
    return UuidGenerator::generate(true);
}

std::string IdSystem::generateLoginUri() {
    qllogin::IQLLoginModule* module = getLoginModule();
    return module != nullptr ? module->GetLoginUri() : std::string();
}

void IdSystem::save() {
    std::string access;
    std::string refresh_token;
    {
        const std::lock_guard lock(m_token_mutex);
        access = m_access_token;
        refresh_token = m_refresh_token;
    }
    const std::lock_guard save_lock(m_save_mutex);
    IdSettings file;
    file.initialize(m_id_settings_path);
    file.setCountryCode(getCountryCode());
    file.setAccessToken(access);
    file.setRefreshToken(refresh_token);
    {
        const std::lock_guard lock(m_state_mutex);
        file.setIndividualId(m_individual_id);
        file.setAcceptedPrivacyDocumentUri(m_accepted_privacy_uri);
        file.setAcceptedEulaUri(m_accepted_eula_uri);
    }
    if (!file.save()) {
        addLine("Account not saved", IVTInternalLog::ERR);
    }
}

// ---- consent documents -------------------------------------------------------------------------------

std::optional<qllogin::WebResources> IdSystem::webResources() const {
    qllogin::IQLLoginModule* module = getLoginModule();
    if (module == nullptr) {
        return std::nullopt;
    }
    return module->GetWebResources();
}

bool IdSystem::shouldVerifyConsentDocuments() const {
    const auto dependency = m_dependency.lock();
    const auto system = dependency ? dependency->systemDataSource() : nullptr;
    const auto platform = system ? system->getPlatform() : std::nullopt;
    return platform && PlatformUtility::isDesktop(*platform);
}

namespace {

/** The platform's address among a country's documents: `desktop` on desktops, else by platform key. */
std::string byPlatform(const std::shared_ptr<IdSystemDependency>& dependency, const std::string& desktop,
                       const std::string& ios, const std::string& android) {
    const auto system = dependency ? dependency->systemDataSource() : nullptr;
    const auto platform = system ? system->getPlatform() : std::nullopt;
    if (!platform) {
        return {};
    }
    if (PlatformUtility::isDesktop(*platform)) {
        return desktop;
    }
    const std::string key = PlatformUtility::key(*platform);
    return key == "ios" ? ios : key == "android" ? android : std::string();
}

}  // namespace

std::string IdSystem::getPrivacyPolicyUri() const {
    const auto resources = webResources();
    return resources ? byPlatform(m_dependency.lock(), resources->privacyPolicyDesktopUri,
                                  resources->privacyPolicyMobileUri, resources->privacyPolicyMobileUri)
                     : std::string();
}

std::string IdSystem::getEulaUri() const {
    const auto resources = webResources();
    return resources ? byPlatform(m_dependency.lock(), resources->eulaDesktopUri, resources->eulaIosUri,
                                  resources->eulaAndroidUri)
                     : std::string();
}

bool IdSystem::hasAcceptedCurrentConsentDocuments() const {
    if (!shouldVerifyConsentDocuments()) {
        return true;
    }
    const std::string privacy = getPrivacyPolicyUri();
    const std::string eula = getEulaUri();
    if (privacy.empty() || eula.empty()) {
        return true;
    }
    const std::lock_guard lock(m_state_mutex);
    return m_accepted_privacy_uri == privacy && m_accepted_eula_uri == eula;
}

void IdSystem::assumeLegacyAcceptedConsentDocuments() {
    const auto current = country();
    if (!current || !shouldVerifyConsentDocuments()) {
        return;
    }
    const std::lock_guard lock(m_state_mutex);
    if (m_accepted_privacy_uri.empty()) {
        m_accepted_privacy_uri = countryParam(*current, "legacy_privacy_policy_uri");
    }
    if (m_accepted_eula_uri.empty()) {
        m_accepted_eula_uri = countryParam(*current, "legacy_eula_uri");
    }
}

void IdSystem::acceptCurrentConsentDocuments() {
    std::string privacy = getPrivacyPolicyUri();
    std::string eula = getEulaUri();
    const std::lock_guard lock(m_state_mutex);
    m_accepted_privacy_uri = std::move(privacy);
    m_accepted_eula_uri = std::move(eula);
}

// ---- deletion ----------------------------------------------------------------------------------------

void IdSystem::deleteProfile() {
    const auto access = m_access.lock();
    if (!access) {
        return;
    }
    if (const auto dependency = m_dependency.lock()) {
        if (const auto creator = dependency->logCreatorDelegate()) {
            creator->sendDeletingProfile();
        }
    }
    setProfileDeletionStatus(1);
    const auto publish = [](const ServiceError& error) {
        ServiceNotification notification;
        notification.serviceId = Identifier::Service::account;
        notification.widgetId = static_cast<int32_t>(kDeletionWidget);
        notification.error = error;
        BridgeBroadcaster::post(notification);
    };
    const std::weak_ptr<IdSystem> weak = weak_from_this();
    const bool queued = access->deleteProfile([weak, publish](const WebResponse& response) {
        const auto self = weak.lock();
        if (!self) {
            return false;
        }
        if (response.result == 0 && response.error.failed == 0) {
            publish(ServiceError::none);
            if (const auto dependency = self->m_dependency.lock()) {
                if (const auto navigator = dependency->navigatorDelegate()) {
                    navigator->setShouldAlertAccountDeletion(true);
                }
            }
            self->setProfileDeletionStatus(0);
            self->revokeAllTokens();
            return true;
        }
        publish(ServiceError::actionFailure);
        self->setProfileDeletionStatus(0);
        return false;
    });
    if (!queued) {
        publish(ServiceError::actionFailure);
        setProfileDeletionStatus(0);
    }
}

// ---- read side ---------------------------------------------------------------------------------------

std::vector<std::string> IdSystem::getAvailableCountries() const {
    std::vector<std::string> codes;
    for (const Country member : CountryUtility::allCases()) {
        codes.push_back(CountryUtility::key(member));
    }
    return codes;
}

std::string IdSystem::getCountryCode() const {
    const auto current = country();
    return current ? CountryUtility::key(*current) : std::string();
}

std::string IdSystem::getIdentityProviderCode() const {
    const auto current = country();
    return current ? CountryUtility::identityProviderCode(*current) : std::string();
}

std::string IdSystem::getIndividualId() const {
    const std::lock_guard lock(m_state_mutex);
    return m_individual_id;
}

std::string IdSystem::getUserId() const {
    const auto dependency = m_dependency.lock();
    const auto profile = dependency ? dependency->profileDataSource() : nullptr;
    return profile ? profile->getUserId() : std::string();
}

std::string IdSystem::getClientId() const {
    const std::lock_guard lock(m_state_mutex);
    return m_client_id;
}

bool IdSystem::isLoggedIn() const {
    return loginState() == LoginState::loggedIn;
}

int32_t IdSystem::getProfileDeletionStatus() const {
    return m_profile_deletion_status.load();
}

std::string IdSystem::getAccessToken() const {
    const std::lock_guard lock(m_token_mutex);
    return m_access_token;
}

std::string IdSystem::getRefreshToken() const {
    const std::lock_guard lock(m_token_mutex);
    return m_refresh_token;
}

int32_t IdSystem::getRefreshTrialCount() const {
    return m_refresh_trial_count.load();
}

std::string IdSystem::getLoginSystemName() const {
    qllogin::IQLLoginModule* module = getLoginModule();
    return module != nullptr ? module->GetLoginSystemName() : std::string();
}

std::string IdSystem::getWebsiteTermsOfUseUri() const {
    const auto resources = webResources();
    return resources ? resources->websiteTermsOfUseUri : std::string();
}

std::string IdSystem::getInquiryUri() const {
    const auto resources = webResources();
    return resources ? resources->inquiryUri : std::string();
}

std::string IdSystem::getAccountManagementUri() const {
    const std::string provider = getIdentityProviderCode();
    if (provider.empty() || m_login_uri_base.empty()) {
        return {};
    }
    return PathUtility::combine(m_login_uri_base, kAccountManagementPath) + "?identity_provider=" + provider;
}

}  // namespace VELTRANO
