#include "QLLoginHOMCS.h"

#include <Base64Codec.h>
#include <DeploymentParams.h>
#include <JsonSerializer.h>
#include <LaunchSystem.h>
#include <PathUtility.h>
#include <UriConfig.h>
#include <qlt_http.h>
#include <vtinternallog.h>
#include <web_encoding.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include <sys/random.h>

namespace qllogin {

namespace {

/** The token endpoint's answer: both tokens are required. */
struct TokenAnswer {
    std::string access_token;
    std::string refresh_token;
    bool has_access = false;
    bool has_refresh = false;
    template <class Archive>
    void load(Archive& archive) {
        archive(cereal::make_nvp("access_token", access_token));
        has_access = true;
        archive(cereal::make_nvp("refresh_token", refresh_token));
        has_refresh = true;
    }
};

/** The introspection answer (RFC 7662 §2.2): only "active" decides. */
struct IntrospectionAnswer {
    bool active = false;
    template <class Archive>
    void load(Archive& archive) {
        bool value = false;
        archive(cereal::make_nvp("active", value));
        active = value;
    }
};

/** The logout answer: {"status": "ok"} confirms. */
struct LogoutAnswer {
    std::string status;
    template <class Archive>
    void load(Archive& archive) {
        archive(cereal::make_nvp("status", status));
    }
};

/** The access token's claims the account keeps; all three are required. */
struct ApiTokenPayload {
    std::string log_id;
    std::string identity_provider;
    std::string user_id;
    bool complete = false;
    template <class Archive>
    void load(Archive& archive) {
        archive(cereal::make_nvp("x-logid", log_id));
        archive(cereal::make_nvp("x-identityProvider", identity_provider));
        archive(cereal::make_nvp("user_id", user_id));
        complete = true;
    }
};

std::string withoutLineEnds(std::string text) {
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }),
               text.end());
    return text;
}

/** One refusal line: what was refused, never a value. */
void logRefusal(const std::string& what) {
    VELTRANO::addILog("Login refused", {{"reason", what}}, VELTRANO::IVTInternalLog::OTHER,
                      VELTRANO::IVTInternalLog::WARNING);
}

/** Eight digits of local time and 32 hexadecimal digits of 128 bits from the OS; "" when the OS has
 *  none to give. */
std::string newState() {
    std::array<unsigned char, 16> bits{};
    std::size_t filled = 0;
    while (filled < bits.size()) {
        const ssize_t got = getrandom(bits.data() + filled, bits.size() - filled, 0);
        if (got <= 0) {
            return {};
        }
        filled += static_cast<std::size_t>(got);
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::array<char, 16> time_text{};
    std::strftime(time_text.data(), time_text.size(), "%d%H%M%S", &local);
    std::string state = time_text.data();
    static constexpr char kHex[] = "0123456789abcdef";
    for (const unsigned char byte : bits) {
        state += kHex[byte >> 4];
        state += kHex[byte & 0x0F];
    }
    return state;
}

struct CountryRecord {
    const char* name;  // service name and identity-provider code
    const char* key;   // in the deployment parameters' names
};

constexpr std::array<CountryRecord, 2> kCountries{{{"hvid-jp", "jp"}, {"hvid-kr", "kr"}}};

VELTRANO::ApiEnvironment launchEnvironment() {
    return VELTRANO::LaunchSystem::shared().getWebApiEnvironment();
}

}  // namespace

QLLoginHOMCS::QLLoginHOMCS() : QLLoginHOMCS(Seams{}) {}

QLLoginHOMCS::QLLoginHOMCS(Seams seams)
    : m_seams(std::move(seams)), m_login_uri_base(VELTRANO::UriConfig::Api::defaultBaseUri()) {
    if (!m_seams.environment) {
        m_seams.environment = [] { return static_cast<int32_t>(launchEnvironment()); };
    }
    SetCountry(LoginUserCountryJP);
}

QLLoginHOMCS::~QLLoginHOMCS() {
    std::unique_lock lock(m_mutex);
    m_workers_done.wait(lock, [this] { return m_workers == 0; });
}

bool QLLoginHOMCS::SetCountry(LoginUserCountry country) {
    if (country != LoginUserCountryJP && country != LoginUserCountryKR) {
        return false;
    }
    const CountryRecord& record = kCountries.at(static_cast<std::size_t>(country));
    const auto param = [&record](const char* field) {
        return qlconstparam::GetParam(std::string("member_id_") + record.key + "_" + field);
    };
    WebResources resources{param("privacy_policy_desktop_uri"),
                           param("privacy_policy_mobile_uri"),
                           param("eula_desktop_uri"),
                           param("eula_ios_uri"),
                           param("eula_android_uri"),
                           param("website_terms_of_use_uri"),
                           param("inquiry_uri")};
    const std::lock_guard lock(m_mutex);
    m_service_name = record.name;
    m_identity_provider = record.name;
    m_web_resources = std::move(resources);
    return true;
}

std::string QLLoginHOMCS::GetLoginSystemName() {
    const std::lock_guard lock(m_mutex);
    return m_service_name;
}

WebResources QLLoginHOMCS::GetWebResources() {
    const std::lock_guard lock(m_mutex);
    return m_web_resources;
}

std::optional<std::string> QLLoginHOMCS::EnvironmentName() const {
    static constexpr std::array<const char*, 3> kNames{"prod", "stg", "beta"};
    const int32_t environment = m_seams.environment();
    if (environment < 0 || environment >= static_cast<int32_t>(kNames.size())) {
        return std::nullopt;
    }
    return kNames.at(static_cast<std::size_t>(environment));
}

std::string QLLoginHOMCS::CredentialItems() const {
    const auto name = EnvironmentName();
    if (!name) {
        return {};
    }
    return "&client_id=" + FormValue(qlconstparam::GetParam("api_client_id_" + *name)) +
           "&client_secret=" + FormValue(qlconstparam::GetParam("api_client_secret_" + *name));
}

std::string QLLoginHOMCS::Endpoint(const char* path) const {
    const std::lock_guard lock(m_mutex);
    return VELTRANO::PathUtility::combine(m_login_uri_base, path);
}

std::string QLLoginHOMCS::FormValue(const std::string& value) {
    std::string out;
    put_encoded_string(out, value.c_str());
    return out;
}

std::string QLLoginHOMCS::GetLoginUri() {
    const std::string state = newState();
    std::string client_items;
    if (const auto name = EnvironmentName()) {
        client_items = "&client_id=" + FormValue(qlconstparam::GetParam("api_client_id_" + *name));
    }
    const std::lock_guard lock(m_mutex);
    m_pending_state = state;
    if (state.empty()) {
        // Without randomness there is no state to check a redirect against: no address either.
        return {};
    }
    return VELTRANO::PathUtility::combine(m_login_uri_base, kAuthorizePath) + "?state=" + state +
           client_items + "&identity_provider=" + m_identity_provider +
           "&response_type=code&redirect_uri=" + kRedirectUri;
}

bool QLLoginHOMCS::SetLoginUriBase(const std::string& base) {
    if (base.empty()) {
        return false;
    }
    const std::lock_guard lock(m_mutex);
    m_login_uri_base = base;
    return true;
}

bool QLLoginHOMCS::StartWorker(std::function<void()> work) {
    {
        const std::lock_guard lock(m_mutex);
        ++m_workers;
    }
    try {
        std::thread([this, work = std::move(work)] {
            work();
            const std::lock_guard lock(m_mutex);
            --m_workers;
            m_workers_done.notify_all();
        }).detach();
        return true;
    } catch (const std::system_error&) {
        const std::lock_guard lock(m_mutex);
        --m_workers;
        m_workers_done.notify_all();
        return false;
    }
}

void QLLoginHOMCS::ReadTokenAnswer(const std::string& body, LoginResult& result) {
    const auto answer = VELTRANO::JsonSerializer::deserialize<TokenAnswer>(body);
    if (!answer || !answer->has_access || !answer->has_refresh) {
        logRefusal("token answer without both tokens");
        return;
    }
    result.accessToken = answer->access_token;
    result.refreshToken = answer->refresh_token;
    result.success = ReadIds(result.accessToken, result);
    if (!result.success) {
        logRefusal("unreadable access token");
    }
}

bool QLLoginHOMCS::LoginWithParam(const LoginParam& param) {
    const auto state = param.find("state");
    const auto code = param.find("code");
    const auto new_user = param.find("new_user");
    if (state == param.end() || code == param.end() || new_user == param.end()) {
        logRefusal("incomplete redirect");
        return false;
    }
    const bool is_new_user = new_user->second == "true";
    {
        const std::lock_guard lock(m_mutex);
        if (m_pending_state.empty() || state->second != m_pending_state) {
            logRefusal("unknown state");
            return false;
        }
        // One redirect per authorize address: a replayed redirect finds no state.
        m_pending_state.clear();
    }
    const std::string body =
        "grant_type=authorization_code&code=" + FormValue(code->second) + CredentialItems();
    const std::string url = Endpoint(kTokenPath);
    const uint64_t generation = CurrentGeneration();
    return StartWorker([this, body, url, is_new_user, generation] {
        LoginResult result;
        std::string response;
        if (qlt_http_post(url, {kFormHeader}, body, response, nullptr, kTimeoutMs) == 0) {
            ReadTokenAnswer(response, result);
            if (!result.refreshToken.empty() && !result.accessToken.empty() && is_new_user) {
                result.isNewUser = true;
            }
        }
        if (!result.success) {
            result = LoginResult{false, result.isNewUser, {}, {}, {}, {}, false};
        }
        InvokeLoginCallback(result, generation);
    });
}

bool QLLoginHOMCS::LoginWithSessionObj(const std::string& accessToken, const std::string& refreshToken) {
    const std::string access = withoutLineEnds(accessToken);
    if (access.empty() || refreshToken.empty()) {
        return false;
    }
    const std::string url = Endpoint(kIntrospectionPath);
    const uint64_t generation = CurrentGeneration();
    return StartWorker([this, access, refresh = refreshToken, url, generation] {
        LoginResult result;
        std::string response;
        if (qlt_http_post(url, {kFormHeader}, "token=" + FormValue(access), response, nullptr, kTimeoutMs) ==
            0) {
            const auto answer = VELTRANO::JsonSerializer::deserialize<IntrospectionAnswer>(response);
            if (answer && answer->active) {
                LoginResult confirmed;
                confirmed.accessToken = access;
                confirmed.refreshToken = refresh;
                confirmed.success = ReadIds(access, confirmed);
                if (confirmed.success) {
                    result = confirmed;
                } else {
                    logRefusal("unreadable access token");
                }
            }
        }
        InvokeLoginCallback(result, generation);
    });
}

bool QLLoginHOMCS::RefreshSessionObj(const std::string& accessToken, const std::string& refreshToken) {
    if (accessToken.empty() || refreshToken.empty()) {
        return false;
    }
    const std::string body = "grant_type=refresh_token&access_token=" + FormValue(accessToken) +
                             "&refresh_token=" + FormValue(refreshToken) + CredentialItems();
    const std::string url = Endpoint(kTokenPath);
    const uint64_t generation = CurrentGeneration();
    return StartWorker([this, body, url, generation] {
        LoginResult result;
        std::string response;
        const int32_t code = qlt_http_post(url, {kFormHeader}, body, response, nullptr, kTimeoutMs);
        if (code == 0) {
            ReadTokenAnswer(response, result);
            if (!result.success) {
                result = LoginResult{};
            }
        } else {
            result.refreshRejected = code == -400;
        }
        InvokeLoginCallback(result, generation);
    });
}

bool QLLoginHOMCS::Logout(const std::string& accessToken) {
    const std::string access = withoutLineEnds(accessToken);
    if (access.empty()) {
        return false;
    }
    const std::string url = Endpoint(kLogoutPath);
    const uint64_t generation = CurrentGeneration();
    return StartWorker([this, access, url, generation] {
        LogoutResult result;
        std::string response;
        if (qlt_http_post(url, {"Authorization: " + access}, "", response, nullptr, kTimeoutMs) == 0) {
            const auto answer = VELTRANO::JsonSerializer::deserialize<LogoutAnswer>(response);
            result.result = answer && answer->status == "ok" ? 0 : -1;
        }
        InvokeLogoutCallback(result, generation);
    });
}

bool QLLoginHOMCS::ReadIds(const std::string& accessToken, LoginResult& result) {
    std::vector<std::string> parts(1);
    for (const char c : accessToken) {
        if (c == '.') {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    if (!accessToken.empty() && accessToken.back() == '.') {
        parts.pop_back();  // a final dot adds no part
    }
    if (parts.size() != 3) {
        return false;
    }
    std::string payload = parts[1];
    std::replace(payload.begin(), payload.end(), '-', '+');
    std::replace(payload.begin(), payload.end(), '_', '/');
    while (payload.size() % 4 != 0) {
        payload += '=';
    }
    const auto claims =
        VELTRANO::JsonSerializer::deserialize<ApiTokenPayload>(VELTRANO::Base64Codec::decode(payload));
    if (!claims || !claims->complete) {
        return false;
    }
    result.userId = claims->user_id;
    result.logId = claims->log_id;
    return true;
}

}  // namespace qllogin
