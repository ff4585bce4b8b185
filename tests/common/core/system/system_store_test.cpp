// The system store over a real launch: its endpoints from "option.json" with the sample deployment's
// defaults, its own fields from the core parameter, and the platform keys.

#include <DeploymentParams.h>
#include <LaunchOptionsFile.h>
#include <LaunchSystem.h>
#include <PlatformUtility.h>
#include <SettingSystem.h>
#include <SystemStore.h>
#include <TempFolder.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace VELTRANO;

namespace {

class SystemStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.made());
        qlconstparam::setDeploymentFile(std::string(VELTRANO_TEST_DATA_DIR) +
                                        "/deployment/sample_deployment.json");
        m_parameter.platform = Platform::linux;
        m_parameter.language = Language::japanese;
        m_parameter.application_version = Version(2, 3, 1);
        m_parameter.os_version = "Debian 12";
        m_parameter.settings_directory = "/settings";
        m_parameter.record_directory = "/records";
        m_parameter.tweet_template = "%s %s %d %d %d";
        m_parameter.ellipsis = "\xE2\x80\xA6";
    }
    void TearDown() override { qlconstparam::setDeploymentFile(std::string()); }

    void launchWith(const std::vector<std::pair<std::string, SettingValue>>& values) {
        ASSERT_TRUE(veltrano_test::writeLaunchOptions(m_folder.path(), values));
        LaunchParameter parameter;
        parameter.option_directory = m_folder.path().string();
        m_launch.launch(parameter);
    }

    veltrano_test::TempFolder m_folder{"veltrano-system-store"};
    LaunchSystem m_launch;
    CoreParameter m_parameter;
};

TEST_F(SystemStoreTest, WithoutOptionsEveryEndpointHasItsDefault) {
    launchWith({});
    const SystemStore store(m_parameter, m_launch);
    EXPECT_EQ(store.getNsgmServerPort(), -1);
    EXPECT_EQ(store.getNsgmRealmId(), 4);
    EXPECT_EQ(store.getPcsPort(), -1);
    EXPECT_EQ(store.getRtpDscp(), -1);
    EXPECT_TRUE(store.isEnabledIpv6());
    EXPECT_EQ(store.getUpdateCheckFileName(), "update.json");
    for (const std::string& empty :
         {store.getNsgmServerAddress(), store.getPcs1Address(), store.getPcs2Address(), store.getRs4Uri(),
          store.getRs6Uri(), store.getLineStatusUri()}) {
        EXPECT_EQ(empty, "");
    }
    // The three built-in addresses are the deployment's.
    EXPECT_EQ(store.getAppSyncHostName(), "rooms.sample-deploy.invalid");
    EXPECT_EQ(store.getAppSyncEndpoint(), "https://rooms.sample-deploy.invalid/graphql");
    EXPECT_EQ(store.getWebApiUri(), "https://api.sample-deploy.invalid/v9");
    EXPECT_EQ(store.getWebsiteUri(), "https://www.sample-deploy.invalid/");
    EXPECT_EQ(store.getUpdateCheckBaseUri(), "https://api.sample-deploy.invalid/v9/system/config/");
}

TEST_F(SystemStoreTest, OptionsOverrideAndTheCompositesAreJoinedFromThem) {
    launchWith({{"appSyncHostName", std::string("h/")},
                {"webApiUri", std::string("https://w/")},
                {"nsgmServerPort", std::string("3478")},  // wrong type: the default
                {"nsgmRealmId", int64_t{3}},
                {"pcsPort", int64_t{9000}},
                {"rtpDscp", int64_t{46}},
                {"isEnabledIpv6", false},
                {"updateCheckFileName", std::string("u.json")}});
    const SystemStore store(m_parameter, m_launch);
    EXPECT_EQ(store.getAppSyncEndpoint(), "https://h/graphql");
    EXPECT_EQ(store.getAppSyncRealTimeEndpoint(), "wss://h/graphql/realtime");
    EXPECT_EQ(store.getUpdateCheckBaseUri(), "https://w/system/config/");
    EXPECT_EQ(store.getNsgmServerPort(), -1);
    EXPECT_EQ(store.getNsgmRealmId(), 3);
    EXPECT_EQ(store.getPcsPort(), 9000);
    EXPECT_EQ(store.getRtpDscp(), 46);
    EXPECT_FALSE(store.isEnabledIpv6());
    EXPECT_EQ(store.getUpdateCheckFileName(), "u.json");
    // Read afresh on every call: a new launch changes the answers of the same store.
    launchWith({});
    EXPECT_EQ(store.getAppSyncHostName(), "rooms.sample-deploy.invalid");
    EXPECT_EQ(store.getNsgmRealmId(), 4);
}

TEST_F(SystemStoreTest, ItsOwnFieldsAreTheCoreParameters) {
    const SystemStore store(m_parameter, m_launch);
    EXPECT_EQ(store.getPlatform(), Platform::linux);
    EXPECT_EQ(store.getLanguage(), Language::japanese);
    EXPECT_EQ(store.getAppVersion(), Version(2, 3, 1));
    EXPECT_EQ(store.getOsVersion(), "Debian 12");
    EXPECT_EQ(store.getSettingsDirectoryPath(), "/settings");
    EXPECT_EQ(store.getI18nTweetTemplate(), "%s %s %d %d %d");
    EXPECT_EQ(store.getI18nEllipsis(), "\xE2\x80\xA6");
}

TEST(PlatformUtilityTest, KeysAreExactAndTheDesktopsAreWinMacAndLinux) {
    struct Case {
        const char* key;
        std::optional<Platform> platform;
        bool desktop;
    };
    const std::vector<Case> cases = {
        {"win", Platform::win, true},     {"mac", Platform::mac, true},
        {"ios", Platform::ios, false},    {"android", Platform::android, false},
        {"linux", Platform::linux, true}, {"Mac", std::nullopt, false},
        {"", std::nullopt, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlatformUtility::value(c.key), c.platform) << c.key;
        if (c.platform) {
            EXPECT_EQ(PlatformUtility::key(*c.platform), c.key);
            EXPECT_EQ(PlatformUtility::isDesktop(*c.platform), c.desktop) << c.key;
        }
    }
    EXPECT_EQ(PlatformUtility::key(static_cast<Platform>(5)), "");
}

TEST(PlatformUtilityTest, AllCasesIsOneListOfEveryPlatformInValueOrder) {
    const std::vector<Platform> expected{Platform::win, Platform::mac, Platform::ios, Platform::android,
                                         Platform::linux};
    const std::vector<Platform>* lists[2] = {nullptr, nullptr};
    std::thread first([&] { lists[0] = &PlatformUtility::allCases(); });
    std::thread second([&] { lists[1] = &PlatformUtility::allCases(); });
    first.join();
    second.join();
    EXPECT_EQ(lists[0], lists[1]);
    EXPECT_EQ(*lists[0], expected);
}

TEST(DeploymentParamsTest, AnUnknownOrEmptyNameIsEmpty) {
    qlconstparam::setDeploymentFile(std::string(VELTRANO_TEST_DATA_DIR) +
                                    "/deployment/sample_deployment.json");
    EXPECT_EQ(qlconstparam::GetParam("no_such_parameter"), "");
    EXPECT_EQ(qlconstparam::GetParam(""), "");
    EXPECT_EQ(qlconstparam::GetParam("debug_mode_mac_byte"), "a5");
    qlconstparam::setDeploymentFile(std::string());
}

}  // namespace
