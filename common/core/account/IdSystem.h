#pragma once

#include "IAccount.h"
#include "IdSystemDependency.h"

#include <Country.h>
#include <UriLoginDelegate.h>
#include <LifecycleState.h>
#include <IQLLoginModule.h>
#include <WidgetBroadcastProvider.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace qlwebapi {
class QLWebApi;
}  // namespace qlwebapi

namespace VELTRANO {

class AccountAccessDelegate;
class LoginCommand;
class WidgetManager;

/**
 * The account of the person using the application: login country, installation id, client id, the
 * member-ID tokens and the consent documents accepted; it drives login, refresh and logout through the
 * country's login module, keeps the login states in the lifecycle, persists itself in "id.json" and
 * hands each new access token to the web client. Widgets of the account panel: 2 deletion status,
 * 3 country, 4 client id.
 *
 * Threads: the main thread, and the login module's workers for the results; key 4 arrives on the web
 * client's worker. The tokens are guarded by their mutex, the counters are atomic, saves are serialised.
 * `finalize` ends every delivery of login results, so none reaches a finalised account.
 */
class IdSystem final : public IAccount,
                       public UriLoginDelegate,
                       public WidgetBroadcastProvider,
                       public std::enable_shared_from_this<IdSystem> {
public:
    static constexpr int32_t kMaxRefreshTrials = 9;
    static constexpr const char* kClientIdSaltParam = "client_id_salt";
    static constexpr const char* kAccountManagementPath = "auth/identity_provider/login";
    static constexpr const char* kIdSettingsFileName = "id.json";

    /** What a test replaces. */
    struct Seams {
        /** The login module of a country; empty: `QLLoginFactory::GetLoginModule`. */
        std::function<qllogin::IQLLoginModule*(qllogin::LoginUserCountry)> loginModule;
    };

    /**
     * `dependency` and `access` are kept weakly; `account_panel` is panel 17's widget manager;
     * `session_client` (may be null) receives every new access token and must outlive `finalize`.
     */
    IdSystem(const std::shared_ptr<IdSystemDependency>& dependency,
             const std::shared_ptr<AccountAccessDelegate>& access,
             const std::shared_ptr<WidgetManager>& account_panel, qlwebapi::QLWebApi* session_client,
             Seams seams = {});
    ~IdSystem() override;
    IdSystem(const IdSystem&) = delete;
    IdSystem& operator=(const IdSystem&) = delete;
    IdSystem(IdSystem&&) = delete;
    IdSystem& operator=(IdSystem&&) = delete;

    /** Takes the id settings path and the web service's base address; subscribes keys 3 and 4. */
    void initialize(const std::string& id_settings_path, const std::string& login_uri_base);
    /** Leaves the bus and the login module: no result reaches this account afterwards. Main thread. */
    void finalize();

    /** Start-up: reads "id.json", sets the country and logs in with stored tokens when it may. */
    void load();
    /** Checks stored tokens with the login module. */
    void login(const std::string& access_token, const std::string& refresh_token);
    /** Completes a browser login with the redirect's items. */
    void login(const LoginCommand& command);
    /** The same, as the composition root hands on a "login" address; nothing for an empty command. */
    void login(const std::shared_ptr<LoginCommand>& command) override;
    void setProfileDeletionStatus(int32_t status);
    /** Empties both tokens and logs out (which the module then refuses: no request). */
    void revokeAllTokens();
    static std::string generateIndividualId();
    qllogin::IQLLoginModule* getLoginModule() const;

    // AccountDataSource
    std::vector<std::string> getAvailableCountries() const override;
    std::string getCountryCode() const override;
    std::string getIdentityProviderCode() const override;
    std::string getIndividualId() const override;
    std::string getUserId() const override;
    std::string getClientId() const override;
    bool isLoggedIn() const override;
    int32_t getProfileDeletionStatus() const override;
    std::string getAccessToken() const override;
    std::string getRefreshToken() const override;
    int32_t getRefreshTrialCount() const override;
    std::string getLoginSystemName() const override;
    std::string getEulaUri() const override;
    std::string getPrivacyPolicyUri() const override;
    std::string getWebsiteTermsOfUseUri() const override;
    std::string getInquiryUri() const override;
    std::string getAccountManagementUri() const override;

    // AccountDelegate
    void save() override;
    bool setCountryCode(const std::string& code) override;
    void setIndividualId(const std::string& id) override;
    void setUserId(const std::string& id) override;
    void setAccessToken(const std::string& token) override;
    void setRefreshToken(const std::string& token) override;
    void setRefreshTrialCount(int32_t count) override;
    void acceptCurrentConsentDocuments() override;
    std::string generateLoginUri() override;
    void refresh() override;
    void logout() override;
    void deleteProfile() override;

    /** Whether the platform is one whose consent documents are checked (a desktop platform). */
    bool shouldVerifyConsentDocuments() const;
    /** True when the accepted documents are the current ones, or need no check. */
    bool hasAcceptedCurrentConsentDocuments() const;

private:
    void loginCallback(const qllogin::LoginResult& result);
    void logoutCallback();
    /** Posts key 5 from a fresh thread. */
    static void announceRefresh();
    void setLoginStates(std::optional<LoginState> login, LoginProcessingState processing);
    LoginState loginState() const;
    LoginProcessingState processingState() const;
    void updateClientId();
    void assumeLegacyAcceptedConsentDocuments();
    std::optional<qllogin::WebResources> webResources() const;
    std::optional<Country> country() const;
    /** Logout without taking the token mutex: the caller holds it or passes the token. */
    void logoutWith(const std::string& access_token);
    void tellEngine(int32_t widget_id, const std::function<void(class QLWidgetBinder&)>& act) const;

    std::weak_ptr<IdSystemDependency> m_dependency;
    std::weak_ptr<AccountAccessDelegate> m_access;
    qlwebapi::QLWebApi* m_session_client;
    Seams m_seams;
    std::string m_id_settings_path;
    std::string m_login_uri_base;
    mutable std::mutex m_token_mutex;
    std::string m_access_token;
    std::string m_refresh_token;
    /** Guards the members below that the login workers and the main thread both touch. */
    mutable std::mutex m_state_mutex;
    std::string m_accepted_privacy_uri;
    std::string m_accepted_eula_uri;
    std::optional<Country> m_country;
    std::string m_individual_id;
    std::string m_client_id;
    std::atomic<int32_t> m_refresh_trial_count{0};
    std::atomic<int32_t> m_profile_deletion_status{0};
    /** Serialises saves, so the file always holds the newest state. */
    std::mutex m_save_mutex;
    /** The module whose callbacks this account installed; cleared by `finalize`. */
    std::atomic<qllogin::IQLLoginModule*> m_installed{nullptr};
};

}  // namespace VELTRANO
