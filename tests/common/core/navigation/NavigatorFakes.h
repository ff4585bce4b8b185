#pragma once
// The navigator's sources as small fakes: a Linux desktop in Japanese at 2.3.9, fixed web addresses, and
// an account of a settable country and identity provider.

#include <AccountDataSource.h>
#include <SystemDataSource.h>
#include <UriDataSource.h>

#include <optional>
#include <string>

namespace VELTRANO::TestNavigator {

class FakeSystem final : public SystemDataSource {
public:
    std::optional<Platform> getPlatform() const override { return platform; }
    std::optional<Language> getLanguage() const override { return language; }
    std::optional<Version> getAppVersion() const override { return version; }
    std::string getOsVersion() const override { return "Debian 12"; }
    std::string getI18nTweetTemplate() const override { return {}; }
    std::string getI18nEllipsis() const override { return {}; }

    std::optional<Platform> platform = Platform::linux;
    std::optional<Language> language = Language::japanese;
    std::optional<Version> version = Version(2, 3, 9);
};

class FakeUri final : public UriDataSource {
public:
    std::string getAppSyncEndpoint() const override { return {}; }
    std::string getAppSyncRealTimeEndpoint() const override { return {}; }
    std::string getAppSyncHostName() const override { return {}; }
    std::string getPcs1Address() const override { return {}; }
    std::string getPcs2Address() const override { return {}; }
    int32_t getPcsPort() const override { return -1; }
    std::string getWebApiUri() const override { return api; }
    std::string getWebsiteUri() const override { return website; }
    std::string getUpdateCheckBaseUri() const override { return update_base; }
    std::string getSettingsDirectoryPath() const override { return settings; }

    std::string api = "https://api.test/";
    std::string website = "https://www.test/";
    std::string update_base;
    std::string settings;
};

class FakeAccount final : public AccountDataSource {
public:
    std::string getCountryCode() const override { return country; }
    std::string getIdentityProviderCode() const override { return idp; }
    std::string getUserId() const override { return "user"; }
    std::string getClientId() const override { return "client"; }
    std::string getAccessToken() const override { return {}; }
    std::string getEulaUri() const override { return "https://eula.test/" + country; }
    std::string getPrivacyPolicyUri() const override { return "https://privacy.test/" + country; }
    std::string getWebsiteTermsOfUseUri() const override { return "https://terms.test/" + country; }
    std::string getInquiryUri() const override { return "https://inquiry.test/" + country; }
    std::string getAccountManagementUri() const override { return "https://account.test/" + country; }

    std::string country = "JP";
    std::string idp = "hvid-jp";
};

}  // namespace VELTRANO::TestNavigator
