#pragma once

// What the information providers' tests share: a clock the test moves, an account and a system store
// with settable values, the core context's dependency, and the news panel's announcements as they reach
// the engine ("1", "2", ... in order; widget broadcasts from a worker thread arrive with the main queue).

#include <AccountDataSource.h>
#include <AdsProvider.h>
#include <InformationClock.h>
#include <ManualMainQueue.h>
#include <NewsProvider.h>
#include <PromotionProvider.h>
#include <PanelWidgetManagers.h>
#include <PlatformWidgetBroadcaster.h>
#include <QLAppEngine.h>
#include <SystemDataSource.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace VELTRANO::TestInformation {

class ManualClock final : public InformationClock {
public:
    InformationTime now() const override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_now;
    }
    void advance(std::chrono::microseconds by) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_now += by;
    }
    void set(InformationTime to) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_now = to;
    }

private:
    mutable std::mutex m_mutex;
    InformationTime m_now{std::chrono::seconds(1700000000)};
};

class FakeAccount final : public AccountDataSource {
public:
    std::string getCountryCode() const override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_country;
    }
    void setCountryCode(std::string code) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_country = std::move(code);
    }
    std::string getUserId() const override { return "user"; }
    std::string getClientId() const override { return "client"; }
    std::string getAccessToken() const override { return ""; }

private:
    mutable std::mutex m_mutex;
    std::string m_country = "JP";
};

class FakeSystem final : public SystemDataSource {
public:
    std::optional<Platform> getPlatform() const override { return std::nullopt; }
    std::optional<Language> getLanguage() const override { return language; }
    std::optional<Version> getAppVersion() const override { return std::nullopt; }
    std::string getOsVersion() const override { return ""; }
    std::string getI18nTweetTemplate() const override { return ""; }
    std::string getI18nEllipsis() const override { return ""; }

    std::optional<Language> language = Language::japanese;
};

class FakeDependency final : public NewsProviderDependency,
                             public AdsProviderDependency,
                             public PromotionProviderDependency {
public:
    std::shared_ptr<AccountDataSource> accountDataSource() const override { return account; }
    std::shared_ptr<SystemDataSource> systemDataSource() const override { return system; }

    std::shared_ptr<FakeAccount> account = std::make_shared<FakeAccount>();
    std::shared_ptr<FakeSystem> system = std::make_shared<FakeSystem>();
};

/** A main queue, widget broadcasting on, an engine and the news panel's manager; `widgets` lists the
 *  panel's announcements in order. */
class NewsPanel {
public:
    NewsPanel() {
        m_previous = MainQueue::install(queue);
        s_current = this;
        engine.Attach(m_owner, [](void*, int widget_id, int panel_id) {
            if (panel_id == 28 && s_current != nullptr) {
                s_current->widgets.push_back(std::to_string(widget_id));
            }
        });
        manager = makePanelWidgetManager(28, &engine, nullptr);
        PlatformWidgetBroadcaster::setEnabled(true);
    }
    ~NewsPanel() {
        PlatformWidgetBroadcaster::setEnabled(false);
        queue->shutdown();
        MainQueue::install(m_previous);
        s_current = nullptr;
    }
    NewsPanel(const NewsPanel&) = delete;
    NewsPanel& operator=(const NewsPanel&) = delete;

    /** The announcements since the last call, after running what the main queue holds. */
    std::vector<std::string> take() {
        queue->runPending();
        std::vector<std::string> out;
        out.swap(widgets);
        return out;
    }

    std::shared_ptr<ManualMainQueue> queue = std::make_shared<ManualMainQueue>();
    QLApp_ engine;
    std::shared_ptr<WidgetManager> manager;
    std::vector<std::string> widgets;

private:
    static inline NewsPanel* s_current = nullptr;
    std::shared_ptr<MainQueue> m_previous;
    std::shared_ptr<int> m_owner = std::make_shared<int>(0);
};

}  // namespace VELTRANO::TestInformation
