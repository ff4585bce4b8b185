#pragma once

// The member-ID login: OAuth 2.0 with the member-ID service, the authorization server of the product's
// web service. It builds the authorize address the browser login opens, exchanges the redirect's code
// for an access and a refresh token, checks stored tokens by introspection (RFC 7662), refreshes them
// and logs out. Every exchange runs on a detached worker of its own with a 5000 ms time-out.
//
// The service's conventions are kept: no "redirect_uri" in the token request, the access token beside
// the refresh token in a refresh, introspection without client authentication, no PKCE (the redirect
// never passes a system-wide scheme handler: the login window catches it itself). What the module adds:
// the state is 8 digits of local time and 128 random bits, and it is good for one redirect; every form
// value is form-encoded, so no code or token can add a field.

#include "IQLLoginModule.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qllogin {

class QLLoginHOMCS final : public IQLLoginModule {
public:
    static constexpr const char* kAuthorizePath = "auth/oauth2/authorize";
    static constexpr const char* kTokenPath = "auth/oauth2/token";
    static constexpr const char* kIntrospectionPath = "auth/oauth2/introspection";
    static constexpr const char* kLogoutPath = "auth/oauth2/logout";
    static constexpr const char* kRedirectUri = "veltrano2:login";
    static constexpr const char* kFormHeader = "Content-Type: application/x-www-form-urlencoded";
    static constexpr uint32_t kTimeoutMs = 5000;

    /** What a test replaces. */
    struct Seams {
        /** The web-service environment (0 prod, 1 stg, 2 beta, anything else: no client credentials);
         *  empty: the launch options'. */
        std::function<int32_t()> environment;
    };

    /** Country 0 (Japan), the web service's default base address. */
    QLLoginHOMCS();
    explicit QLLoginHOMCS(Seams seams);
    /** Waits for the module's running exchanges to end (each within its time-out). */
    ~QLLoginHOMCS() override;
    QLLoginHOMCS(const QLLoginHOMCS&) = delete;
    QLLoginHOMCS& operator=(const QLLoginHOMCS&) = delete;
    QLLoginHOMCS(QLLoginHOMCS&&) = delete;
    QLLoginHOMCS& operator=(QLLoginHOMCS&&) = delete;

    /** Takes the country's service name, identity provider and addresses; false for a country other than
     *  0 and 1. The addresses are deployment parameters ("member_id_jp_eula_desktop_uri" ...). */
    bool SetCountry(LoginUserCountry country);

    std::string GetLoginSystemName() override;
    WebResources GetWebResources() override;
    std::string GetLoginUri() override;
    bool SetLoginUriBase(const std::string& base) override;
    bool LoginWithSessionObj(const std::string& accessToken, const std::string& refreshToken) override;
    bool LoginWithParam(const LoginParam& param) override;
    bool RefreshSessionObj(const std::string& accessToken, const std::string& refreshToken) override;
    bool Logout(const std::string& accessToken) override;

    /**
     * Reads "user_id" and "x-logid" from the payload of an access token (a JWT of exactly three parts; a
     * final dot adds none) into `result`; false, `result` unchanged, when the token is not three parts,
     * its payload is not base64url JSON or a claim ("x-identityProvider" too) is missing. The signature
     * is not checked: the tokens come only from the service's own endpoints over verified TLS.
     */
    static bool ReadIds(const std::string& accessToken, LoginResult& result);

    /** The value form-encoded for an application/x-www-form-urlencoded body. */
    static std::string FormValue(const std::string& value);

private:
    /** "&client_id=…&client_secret=…" of the environment, or "" outside environments 0 to 2. */
    std::string CredentialItems() const;
    /** "prod", "stg" or "beta": the environment's part of the credential parameters' names; none
     *  outside environments 0 to 2, which send no client credentials. */
    std::optional<std::string> EnvironmentName() const;
    /** The endpoint's address below the base. */
    std::string Endpoint(const char* path) const;
    /** Starts `work` on a detached worker counted until it ends; false when no thread could start. */
    bool StartWorker(std::function<void()> work);

    /** The token endpoint's answer read into `result` (both tokens, then the ids). */
    static void ReadTokenAnswer(const std::string& body, LoginResult& result);

    Seams m_seams;
    mutable std::mutex m_mutex;
    std::string m_pending_state;
    std::string m_login_uri_base;
    std::string m_service_name;
    std::string m_identity_provider;
    WebResources m_web_resources;
    std::condition_variable m_workers_done;
    int m_workers = 0;
};

}  // namespace qllogin
