#pragma once

// The login modules' shared types and base: what a module reports and how its client receives it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace qllogin {

/** The member-ID service's country; its numbers are those of `VELTRANO::Country`. */
enum LoginUserCountry : int32_t {
    LoginUserCountryJP = 0,
    LoginUserCountryKR = 1,
};

/** The query items of a login redirect ("state", "code", "new_user"), or of a launch link. */
using LoginParam = std::map<std::string, std::string>;

/** The outcome of a stored-token check, a code exchange or a refresh. Made by default: a failure. */
struct LoginResult {
    /** Tokens were obtained (or confirmed) and the ids were read from the access token. */
    bool success = false;
    /** The redirect said new_user=true and the token answer carried both tokens. */
    bool isNewUser = false;
    std::string accessToken;
    std::string refreshToken;
    /** The access token's "user_id" claim. */
    std::string userId;
    /** The access token's "x-logid" claim. */
    std::string logId;
    /** A refresh was answered with HTTP status 400: the refresh token is no longer accepted. */
    bool refreshRejected = false;
};

/** The outcome of a logout: 0 when the service confirmed it, -1 otherwise. */
struct LogoutResult {
    int32_t result = -1;
};

/** The consent-document and help addresses of one login country. */
struct WebResources {
    std::string privacyPolicyDesktopUri;
    std::string privacyPolicyMobileUri;
    std::string eulaDesktopUri;
    std::string eulaIosUri;
    std::string eulaAndroidUri;
    std::string websiteTermsOfUseUri;
    std::string inquiryUri;
    bool operator==(const WebResources&) const = default;
};

/**
 * Base of the login modules. An operation that returns true is followed by exactly one callback, later,
 * on a worker thread of its own (the login callback for the three login operations, the logout
 * callback for `Logout`); one that returns false by none.
 *
 * Results are delivered one at a time under the callback's mutex, so a callback must not install a
 * callback of its own kind. `ClearCallbacks` ends the delivery to a client: once it returned, no result
 * of an exchange started before reaches any client, not even one that installs its callbacks later.
 */
class IQLLoginModule {
public:
    using LoginCallback = std::function<void(void* context, const LoginResult& result)>;
    using LogoutCallback = std::function<void(void* context, const LogoutResult& result)>;

    virtual ~IQLLoginModule() = default;

    /** The service's name ("hvid-jp"). */
    virtual std::string GetLoginSystemName() = 0;
    /** A copy of the country's consent-document and help addresses. */
    virtual WebResources GetWebResources() = 0;
    /** A new authorize address; it replaces the state of the previous one. */
    virtual std::string GetLoginUri() = 0;
    /** The base address of the service's endpoints; false, unchanged, for an empty one. */
    virtual bool SetLoginUriBase(const std::string& base) = 0;
    /** Starts checking stored tokens; whether a worker was started. */
    virtual bool LoginWithSessionObj(const std::string& accessToken, const std::string& refreshToken) = 0;
    /** Checks a login redirect's items and starts the code exchange; whether a worker was started. */
    virtual bool LoginWithParam(const LoginParam& param) = 0;
    /** Starts a token refresh; whether a worker was started. */
    virtual bool RefreshSessionObj(const std::string& accessToken, const std::string& refreshToken) = 0;
    /** Starts a logout; whether a worker was started. */
    virtual bool Logout(const std::string& accessToken) = 0;

    /** Installs the login callback with its context; an empty callback is refused (false). Any thread. */
    bool SetLoginResultCallback(void* context, LoginCallback callback);
    /** Installs the logout callback with its context; an empty callback is refused (false). Any thread. */
    bool SetLogoutResultCallback(void* context, LogoutCallback callback);
    /**
     * Puts both callbacks back to doing nothing and drops every result of an exchange started before.
     * Waits for a callback that is running. Any thread but a callback's own.
     */
    void ClearCallbacks();
    /** `ClearCallbacks` when `context` is the context of an installed callback; else nothing, so a
     *  client that leaves never takes the callbacks of the client that came after it. */
    void ClearCallbacksOf(const void* context);

protected:
    IQLLoginModule() = default;
    IQLLoginModule(const IQLLoginModule&) = delete;
    IQLLoginModule& operator=(const IQLLoginModule&) = delete;
    IQLLoginModule(IQLLoginModule&&) = delete;
    IQLLoginModule& operator=(IQLLoginModule&&) = delete;

    /** The delivery generation an exchange starting now belongs to. */
    uint64_t CurrentGeneration() const;
    /** Calls the login callback under its mutex, unless `generation` was cleared meanwhile. */
    void InvokeLoginCallback(const LoginResult& result, uint64_t generation);
    /** Calls the logout callback under its mutex, unless `generation` was cleared meanwhile. */
    void InvokeLogoutCallback(const LogoutResult& result, uint64_t generation);

private:
    /** Both mutexes held. */
    void ClearLocked();

    LoginCallback m_login_callback = [](void*, const LoginResult&) {};
    LogoutCallback m_logout_callback = [](void*, const LogoutResult&) {};
    void* m_login_context = nullptr;
    void* m_logout_context = nullptr;
    std::mutex m_login_mutex;
    std::mutex m_logout_mutex;
    /** Changed only under both mutexes; read without them, since a callback that starts another
     *  exchange runs under its own mutex. */
    std::atomic<uint64_t> m_generation{0};
};

}  // namespace qllogin
