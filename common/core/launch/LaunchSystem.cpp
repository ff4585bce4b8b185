#include "LaunchSystem.h"

#include "DebugToken.h"

#include <ApiEnvironmentUtility.h>
#include <DeploymentParams.h>
#include <LogUtility.h>
#include <PathUtility.h>
#include <SettingSystem.h>
#include <SettingSystemDelegate.h>
#include <SettingsUpgrader.h>
#include <UriConfig.h>
#include <Version.h>
#include <VersionLog.h>
#include <utf8_util.h>
#include <vtinternallog.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

namespace VELTRANO {

namespace {

constexpr const char* kHttp = "http://";
constexpr const char* kHttps = "https://";

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

/** An address that is more than its scheme, with a final "/"; none otherwise. */
std::optional<std::string> absoluteWithSlash(const std::string& uri, bool allow_http) {
    const bool https = uri.size() > std::char_traits<char>::length(kHttps) && startsWith(uri, kHttps);
    const bool http =
        allow_http && uri.size() > std::char_traits<char>::length(kHttp) && startsWith(uri, kHttp);
    if (!https && !http) {
        return std::nullopt;
    }
    return uri.back() == '/' ? uri : uri + "/";
}

/** The built-in default with a final "/"; "" when the deployment names none. */
std::string defaultWithSlash(const std::string& uri) {
    if (uri.empty()) {
        return uri;
    }
    return uri.back() == '/' ? uri : uri + "/";
}

}  // namespace

/** Hands the option store's load back to the launch system's clean-up. */
class LaunchSystem::Cleaner final : public SettingSystemDelegate {
public:
    void bind(SettingSystem* options) { m_options = options; }
    void sanitize() override {
        if (m_options != nullptr) {
            LaunchSystem::sanitizeOptions(*m_options);
        }
    }

private:
    SettingSystem* m_options = nullptr;
};

LaunchSystem& LaunchSystem::shared() {
    static LaunchSystem launch_system;
    return launch_system;
}

LaunchSystem::LaunchSystem() = default;

LaunchSystem::~LaunchSystem() = default;

void LaunchSystem::launch(const LaunchParameter& parameter) {
    try {
        loadOption(parameter.option_directory);
        applyDebugMode();
        if (!parameter.internal_log_directory.empty()) {
            startInternalLog(parameter.internal_log_directory);
        }
        if (!parameter.settings_directory.empty()) {
            upgradeSettings(parameter);
            recordVersion(parameter);
        }
    } catch (...) {
        // Start-up goes on with what was done: nothing here is worth ending the program for.
    }
}

void LaunchSystem::loadOption(const std::string& option_directory) {
    // An empty folder would name "option.json" at the file system's root: no options then.
    std::shared_ptr<SettingSystem> options;
    std::shared_ptr<Cleaner> cleaner;
    if (!option_directory.empty()) {
        // The store holds its delegate weakly: the cleaner lives beside the store in this object.
        cleaner = std::make_shared<Cleaner>();
        options = std::make_shared<SettingSystem>(PathUtility::combine(option_directory, kOptionFileName),
                                                  cleaner, false);
        cleaner->bind(options.get());
        options->load();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_options = std::move(options);
    m_cleaner = std::move(cleaner);
}

void LaunchSystem::quit() {
    // The usage-event logger's task ends first: its last upload may still write to the internal log.
    LogUtility::end();
    bool is_log_started = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        is_log_started = std::exchange(m_is_log_started, false);
    }
    if (is_log_started) {
        IVTInternalLog::getSingletonInstance()->end();
    }
}

void LaunchSystem::applyDebugMode() {
    const std::optional<std::string> token = textOption(Key::debugModeForLocal);
    const bool on = token && DebugToken::unlocks(*token, DebugToken::today());
    setDebugModeForLocalNetwork(on ? 1 : 0);
    m_is_debug.store(on);
}

void LaunchSystem::startInternalLog(const std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder, error)) {
        return;
    }
    const auto log = IVTInternalLog::getSingletonInstance();
    log->setLogLevel(m_is_debug.load() ? IVTInternalLog::DEBUG : IVTInternalLog::INFO);
    log->start(folder.back() == '/' ? folder : folder + "/");
    std::lock_guard<std::mutex> lock(m_mutex);
    m_is_log_started = true;
}

void LaunchSystem::upgradeSettings(const LaunchParameter& parameter) {
    const std::string& settings = parameter.settings_directory;
    SettingsUpgrader::migrate(settings, parameter.v1_settings_directory);
    SettingsUpgrader::applyCountry(settings, parameter.stored_country_code);
    SettingsUpgrader::applyRoomDraft(settings, parameter.stored_last_creation_room_name,
                                     parameter.stored_last_creation_room_password);
    SettingsUpgrader::upgrade(settings);
}

void LaunchSystem::recordVersion(const LaunchParameter& parameter) {
    const Version parsed(parameter.app_version);
    VersionLog::recordVersion(parameter.settings_directory, Version(parsed.string()));
}

bool LaunchSystem::save() {
    const auto store = options();
    return store && store->save();
}

ApiEnvironment LaunchSystem::getWebApiEnvironment() const {
    if (!m_is_debug.load()) {
        return ApiEnvironment::prod;
    }
    const std::optional<std::string> text = textOption(Key::apiEnvironment);
    if (!text) {
        return ApiEnvironment::prod;
    }
    return ApiEnvironmentUtility::value(*text).value_or(ApiEnvironment::prod);
}

void LaunchSystem::sanitizeOptions(SettingSystem& options) {
    const auto text = [&options](const char* key) -> std::optional<std::string> {
        const SettingValue value = options.nominatedValue(key);
        const auto* held = std::get_if<std::string>(&value);
        return held != nullptr ? std::optional<std::string>(*held) : std::nullopt;
    };
    const auto integer = [&options](const char* key) -> std::optional<int64_t> {
        const SettingValue value = options.nominatedValue(key);
        const auto* number = std::get_if<int64_t>(&value);
        return number != nullptr ? std::optional<int64_t>(*number) : std::nullopt;
    };
    if (const auto address = text(Key::nsgmServerAddress)) {
        options.nominate(Key::nsgmServerAddress, utf8_truncated_string(*address, kMaxNsgmServerAddressBytes));
    }
    if (const auto port = integer(Key::nsgmServerPort)) {
        const auto low = static_cast<uint32_t>(static_cast<uint64_t>(*port));
        if ((low & 0xFFFF0000U) != 0) {
            options.nominate(Key::nsgmServerPort, SettingValue{int64_t{0}});
        }
    }
    if (const auto realm = integer(Key::nsgmRealmId)) {
        const auto low = static_cast<uint32_t>(static_cast<uint64_t>(*realm));
        options.nominate(Key::nsgmRealmId,
                         SettingValue{static_cast<int64_t>(std::min(low, kMaxNsgmRealmId))});
    }
    if (const auto website = text(Key::websiteUri)) {
        options.nominate(Key::websiteUri, sanitizeWebsiteUri(*website));
    }
    if (const auto web_api = text(Key::webApiUri)) {
        const std::string cleaned = sanitizeWebApiUri(*web_api);
        options.nominate(Key::webApiUri, cleaned.empty() ? SettingValue{} : SettingValue{cleaned});
    }
    if (const auto dscp = integer(Key::rtpDscp)) {
        if (*dscp < 0 || *dscp > 63) {
            options.nominate(Key::rtpDscp, SettingValue{kDefaultRtpDscp});
        }
    }
}

std::string LaunchSystem::sanitizeWebsiteUri(const std::string& uri) {
    return absoluteWithSlash(uri, true).value_or(UriConfig::Website::defaultBaseUri());
}

std::string LaunchSystem::sanitizeWebApiUri(const std::string& uri) {
    if (auto kept = absoluteWithSlash(uri, false)) {
        return *kept;
    }
    return defaultWithSlash(UriConfig::Api::defaultBaseUri());
}

std::shared_ptr<SettingSystem> LaunchSystem::options() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_options;
}

std::optional<std::string> LaunchSystem::textOption(const char* key) const {
    const auto store = options();
    if (!store) {
        return std::nullopt;
    }
    const SettingValue value = store->currentValue(key);
    const auto* text = std::get_if<std::string>(&value);
    return text != nullptr ? std::optional<std::string>(*text) : std::nullopt;
}

std::optional<int32_t> LaunchSystem::integerOption(const char* key) const {
    const auto store = options();
    if (!store) {
        return std::nullopt;
    }
    const SettingValue value = store->currentValue(key);
    const auto* number = std::get_if<int64_t>(&value);
    // The low 32 bits, as the users of these numbers take them.
    return number != nullptr ? std::optional<int32_t>(static_cast<int32_t>(
                                   static_cast<uint32_t>(static_cast<uint64_t>(*number))))
                             : std::nullopt;
}

std::optional<std::string> LaunchSystem::getAppSyncHostName() const {
    return textOption(Key::appSyncHostName);
}
std::optional<std::string> LaunchSystem::getNsgmServerAddress() const {
    return textOption(Key::nsgmServerAddress);
}
std::optional<int32_t> LaunchSystem::getNsgmServerPort() const {
    return integerOption(Key::nsgmServerPort);
}
std::optional<int32_t> LaunchSystem::getNsgmRealmId() const {
    return integerOption(Key::nsgmRealmId);
}
std::optional<std::string> LaunchSystem::getWebApiUri() const {
    return textOption(Key::webApiUri);
}
std::optional<std::string> LaunchSystem::getWebsiteUri() const {
    return textOption(Key::websiteUri);
}
std::optional<std::string> LaunchSystem::getPcs1Address() const {
    return textOption(Key::pcs1Address);
}
std::optional<std::string> LaunchSystem::getPcs2Address() const {
    return textOption(Key::pcs2Address);
}
std::optional<int32_t> LaunchSystem::getPcsPort() const {
    return integerOption(Key::pcsPort);
}
std::optional<std::string> LaunchSystem::getRs4Uri() const {
    return textOption(Key::rs4Uri);
}
std::optional<std::string> LaunchSystem::getRs6Uri() const {
    return textOption(Key::rs6Uri);
}
std::optional<std::string> LaunchSystem::getLineStatusUri() const {
    return textOption(Key::lineStatusUri);
}
std::optional<std::string> LaunchSystem::getUpdateCheckFileName() const {
    return textOption(Key::updateCheckFileName);
}
std::optional<int32_t> LaunchSystem::getRtpDscp() const {
    return integerOption(Key::rtpDscp);
}
std::optional<bool> LaunchSystem::isEnabledIpv6() const {
    const auto store = options();
    if (!store) {
        return std::nullopt;
    }
    const SettingValue value = store->currentValue(Key::isEnabledIpv6);
    const auto* flag = std::get_if<bool>(&value);
    return flag != nullptr ? std::optional<bool>(*flag) : std::nullopt;
}

}  // namespace VELTRANO
