#include "CoreLogSources.h"

#include <AccountDataSource.h>
#include <ILogContext.h>
#include <Preferences.h>
#include <SettingsManager.h>
#include <SystemStore.h>

namespace VELTRANO {

void CoreLogSources::setAccount(const std::shared_ptr<AccountDataSource>& account) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_account = account;
}

void CoreLogSources::setSettingsManager(const std::shared_ptr<SettingsManager>& settings) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_settings = settings;
}

void CoreLogSources::setSystemStore(const std::shared_ptr<SystemStore>& system) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_system = system;
}

void CoreLogSources::setLogContext(const std::shared_ptr<ILogContext>& log_context) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_log_context = log_context;
}

std::shared_ptr<AccountDataSource> CoreLogSources::account() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_account.lock();
}

std::shared_ptr<SystemStore> CoreLogSources::system() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_system.lock();
}

std::shared_ptr<LogAccountSource> CoreLogSources::accountDataSource() const {
    if (!account()) {
        return nullptr;
    }
    return std::const_pointer_cast<CoreLogSources>(shared_from_this());
}

std::shared_ptr<LogPreferencesSource> CoreLogSources::preferencesDataSource() const {
    std::shared_ptr<SettingsManager> settings;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        settings = m_settings.lock();
    }
    if (!settings || !settings->getPreferences()) {
        return nullptr;
    }
    return std::const_pointer_cast<CoreLogSources>(shared_from_this());
}

std::shared_ptr<LogSystemSource> CoreLogSources::systemDataSource() const {
    if (!system()) {
        return nullptr;
    }
    return std::const_pointer_cast<CoreLogSources>(shared_from_this());
}

std::shared_ptr<LogContextDelegate> CoreLogSources::logContextDelegate() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_log_context.lock();
}

std::string CoreLogSources::getUserId() const {
    const auto source = account();
    return source ? source->getUserId() : std::string();
}

std::string CoreLogSources::getIndividualId() const {
    const auto source = account();
    return source ? source->getIndividualId() : std::string();
}

std::string CoreLogSources::getLoginSystemName() const {
    const auto source = account();
    return source ? source->getLoginSystemName() : std::string();
}

bool CoreLogSources::isEnabledLog() const {
    std::shared_ptr<SettingsManager> settings;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        settings = m_settings.lock();
    }
    const auto preferences = settings ? settings->getPreferences() : nullptr;
    return preferences != nullptr && preferences->isEnabledLog();
}

std::optional<Platform> CoreLogSources::getPlatform() const {
    const auto source = system();
    return source ? source->getPlatform() : std::nullopt;
}

std::string CoreLogSources::getOsVersion() const {
    const auto source = system();
    return source ? source->getOsVersion() : std::string();
}

std::optional<std::string> CoreLogSources::getAppVersion() const {
    const auto source = system();
    const auto version = source ? source->getAppVersion() : std::nullopt;
    if (!version) {
        return std::nullopt;
    }
    return version->string();
}

}  // namespace VELTRANO
