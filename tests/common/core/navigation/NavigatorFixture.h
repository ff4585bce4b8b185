#pragma once
// The navigator over small fakes of the system, address and account sources, real preferences in a
// temporary folder, and an engine whose announcements of the navigation panel are recorded with their
// entity ids.

#include <AccountDataSource.h>
#include <Broadcaster.h>
#include <IWidgetBridge.h>
#include <ManualMainQueue.h>
#include <Navigator.h>
#include <PanelWidgetManagers.h>
#include <PlatformWidgetBroadcaster.h>
#include <Preferences.h>
#include <QLAppEngine.h>
#include <SystemDataSource.h>
#include <TempFolder.h>
#include <UriDataSource.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

class FakeDependency final : public NavigatorDependency {
public:
    std::shared_ptr<SystemDataSource> systemDataSource() const override { return system; }
    std::shared_ptr<UriDataSource> uriDataSource() const override { return uri; }
    std::shared_ptr<PreferencesDataSource> preferencesDataSource() const override { return preferences; }
    std::shared_ptr<PreferencesDelegate> preferencesDelegate() const override { return preferences; }
    std::shared_ptr<AccountDataSource> accountDataSource() const override { return account; }

    std::shared_ptr<FakeSystem> system = std::make_shared<FakeSystem>();
    std::shared_ptr<FakeUri> uri = std::make_shared<FakeUri>();
    std::shared_ptr<Preferences> preferences = std::make_shared<Preferences>();
    std::shared_ptr<FakeAccount> account = std::make_shared<FakeAccount>();
};

/** One announcement of a navigation widget. */
using Announcement = std::pair<int, std::string>;

class RecordingBridge final : public IWidgetBridge {
public:
    std::shared_ptr<WidgetManager> widgetManager(int32_t) const override { return nullptr; }
    void bridgeWidgetNotification(int widget_id, int panel_id, const std::string& entity_id) override {
        if (panel_id == NavigationWidgetId::kPanel) {
            seen.emplace_back(widget_id, entity_id);
        }
    }
    std::vector<Announcement> seen;
};

/** A main queue, widget broadcasting on, the navigation panel's manager and a navigator over fakes. */
class NavigatorEnvironment {
public:
    NavigatorEnvironment() {
        m_previous = MainQueue::install(m_queue);
        PlatformWidgetBroadcaster::setEnabled(true);
        engine.SetWidgetBridge(&bridge);
        manager = makePanelWidgetManager(NavigationWidgetId::kPanel, &engine, nullptr);
        dependency->uri->settings = folder.path().string();
        dependency->preferences->initialize(folder.file("preferences.json"));
        navigator = std::make_shared<Navigator>(dependency, manager);
    }
    ~NavigatorEnvironment() {
        navigator->finalize();
        engine.SetWidgetBridge(nullptr);
        PlatformWidgetBroadcaster::setEnabled(false);
        m_queue->shutdown();
        MainQueue::install(m_previous);
    }
    NavigatorEnvironment(const NavigatorEnvironment&) = delete;
    NavigatorEnvironment& operator=(const NavigatorEnvironment&) = delete;

    /** What was announced since the last call. */
    std::vector<Announcement> announced() {
        m_queue->runPending();
        std::vector<Announcement> out;
        out.swap(bridge.seen);
        return out;
    }
    void post(Notification notification) const { BroadcastProvider::broadcaster()->post(notification); }

    veltrano_test::TempFolder folder{"veltrano-navigator"};
    RecordingBridge bridge;
    QLApp_ engine;
    std::shared_ptr<WidgetManager> manager;
    std::shared_ptr<FakeDependency> dependency = std::make_shared<FakeDependency>();
    std::shared_ptr<Navigator> navigator;

private:
    std::shared_ptr<ManualMainQueue> m_queue = std::make_shared<ManualMainQueue>();
    std::shared_ptr<MainQueue> m_previous;
};

}  // namespace VELTRANO::TestNavigator
