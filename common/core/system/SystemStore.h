#pragma once

#include "SystemDataSource.h"

#include <CoreParameter.h>
#include <UriDataSource.h>

#include <cstdint>
#include <string>

namespace VELTRANO {

class LaunchOptionDataSource;
class LaunchSystem;

/**
 * The read-only store of where the core runs and whom it talks to. Its own fields are copied from the
 * core parameter once; every endpoint is read afresh from the launch options on each call, with its
 * built-in default (a deployment parameter for the three addresses, "" or -1 meaning "nothing
 * configured" for the others). Any thread; never throws.
 */
class SystemStore final : public SystemDataSource, public UriDataSource {
public:
    static constexpr int32_t kDefaultNsgmRealmId = 4;

    /** Reads the options of the process-wide launch system. */
    explicit SystemStore(const CoreParameter& parameter);
    /** Reads the options of `options`, which must outlive the store. */
    SystemStore(const CoreParameter& parameter, const LaunchOptionDataSource& options);

    /** The process-wide launch system. */
    static LaunchSystem& launchSystem();

    // SystemDataSource
    std::optional<Platform> getPlatform() const override { return m_platform; }
    std::optional<Language> getLanguage() const override { return m_language; }
    std::optional<Version> getAppVersion() const override { return m_app_version; }
    std::string getOsVersion() const override { return m_os_version; }
    std::string getI18nTweetTemplate() const override { return m_tweet_template; }
    std::string getI18nEllipsis() const override { return m_ellipsis; }

    // UriDataSource
    std::string getAppSyncEndpoint() const override;
    std::string getAppSyncRealTimeEndpoint() const override;
    std::string getAppSyncHostName() const override;
    std::string getNsgmServerAddress() const override;
    int32_t getNsgmServerPort() const override;
    int32_t getNsgmRealmId() const override;
    std::string getWebApiUri() const override;
    std::string getWebsiteUri() const override;
    std::string getPcs1Address() const override;
    std::string getPcs2Address() const override;
    int32_t getPcsPort() const override;
    std::string getRs4Uri() const override;
    std::string getRs6Uri() const override;
    std::string getLineStatusUri() const override;
    int32_t getRtpDscp() const override;
    bool isEnabledIpv6() const override;
    std::string getUpdateCheckBaseUri() const override;
    std::string getUpdateCheckFileName() const override;
    std::string getSettingsDirectoryPath() const override { return m_settings_directory; }

private:
    const LaunchOptionDataSource& m_options;
    const std::optional<Platform> m_platform;
    const std::optional<Language> m_language;
    const std::optional<Version> m_app_version;
    const std::string m_os_version;
    const std::string m_settings_directory;
    const std::string m_tweet_template;
    const std::string m_ellipsis;
};

}  // namespace VELTRANO
