#pragma once
// The navigator over small fakes of the system, address and account sources, real preferences in a
// temporary folder, and an engine whose announcements of the navigation panel are recorded with their
// entity ids.

#include "NavigatorFakes.h"

#include <Broadcaster.h>
#include <IWidgetBridge.h>
#include <ManualMainQueue.h>
#include <Navigator.h>
#include <PanelWidgetManagers.h>
#include <PlatformWidgetBroadcaster.h>
#include <Preferences.h>
#include <QLAppEngine.h>
#include <TempFolder.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace VELTRANO::TestNavigator {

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
