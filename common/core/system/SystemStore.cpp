#include "SystemStore.h"

#include "UriConfig.h"

#include <LaunchSystem.h>
#include <PathUtility.h>

namespace VELTRANO {

SystemStore::SystemStore(const CoreParameter& parameter) : SystemStore(parameter, LaunchSystem::shared()) {}

SystemStore::SystemStore(const CoreParameter& parameter, const LaunchOptionDataSource& options)
    : m_options(options),
      m_platform(parameter.platform),
      m_language(parameter.language),
      m_app_version(parameter.application_version),
      m_os_version(parameter.os_version),
      m_settings_directory(parameter.settings_directory),
      m_tweet_template(parameter.tweet_template),
      m_ellipsis(parameter.ellipsis) {}

LaunchSystem& SystemStore::launchSystem() {
    return LaunchSystem::shared();
}

std::string SystemStore::getAppSyncEndpoint() const {
    return PathUtility::combine("https://" + getAppSyncHostName(), "graphql");
}

std::string SystemStore::getAppSyncRealTimeEndpoint() const {
    return PathUtility::combine("wss://" + getAppSyncHostName(), "graphql/realtime");
}

std::string SystemStore::getAppSyncHostName() const {
    return m_options.getAppSyncHostName().value_or(UriConfig::AppSync::defaultHostName());
}

std::string SystemStore::getNsgmServerAddress() const {
    return m_options.getNsgmServerAddress().value_or(std::string());
}

int32_t SystemStore::getNsgmServerPort() const {
    return m_options.getNsgmServerPort().value_or(-1);
}

int32_t SystemStore::getNsgmRealmId() const {
    return m_options.getNsgmRealmId().value_or(kDefaultNsgmRealmId);
}

std::string SystemStore::getWebApiUri() const {
    return m_options.getWebApiUri().value_or(UriConfig::Api::defaultBaseUri());
}

std::string SystemStore::getWebsiteUri() const {
    return m_options.getWebsiteUri().value_or(UriConfig::Website::defaultBaseUri());
}

std::string SystemStore::getPcs1Address() const {
    return m_options.getPcs1Address().value_or(std::string());
}

std::string SystemStore::getPcs2Address() const {
    return m_options.getPcs2Address().value_or(std::string());
}

int32_t SystemStore::getPcsPort() const {
    return m_options.getPcsPort().value_or(-1);
}

std::string SystemStore::getRs4Uri() const {
    return m_options.getRs4Uri().value_or(std::string());
}

std::string SystemStore::getRs6Uri() const {
    return m_options.getRs6Uri().value_or(std::string());
}

std::string SystemStore::getLineStatusUri() const {
    return m_options.getLineStatusUri().value_or(std::string());
}

int32_t SystemStore::getRtpDscp() const {
    return m_options.getRtpDscp().value_or(-1);
}

bool SystemStore::isEnabledIpv6() const {
    return m_options.isEnabledIpv6().value_or(true);
}

std::string SystemStore::getUpdateCheckBaseUri() const {
    const std::string system = PathUtility::combine(getWebApiUri(), UriConfig::Api::systemPath);
    return PathUtility::combine(system, UriConfig::Api::updateCheckPath) + "/";
}

std::string SystemStore::getUpdateCheckFileName() const {
    return m_options.getUpdateCheckFileName().value_or(UriConfig::Api::defaultUpdateCheckFileName);
}

}  // namespace VELTRANO
