// The three ways from the core to the platform's main thread: bus notifications, widget changes (with
// the process-wide switch) and the "core" messages to the tool pages.

#include <BroadcastStation.h>
#include <Broadcaster.h>
#include <ManualMainQueue.h>
#include <NotificationCenter.h>
#include <PlatformBridgeBroadcaster.h>
#include <PlatformBroadcaster.h>
#include <PlatformWidgetBroadcaster.h>
#include <QLAppEngine.h>
#include <QLAppPanelTargets.h>
#include <QLAppTestBase.h>
#include <QLWgtUndef.h>
#include <WidgetBroadcaster.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace VELTRANO;

namespace {

class MainQueueFixture : public ::testing::Test {
protected:
    void SetUp() override { m_previous = MainQueue::install(m_queue); }
    void TearDown() override {
        PlatformWidgetBroadcaster::setEnabled(false);
        m_queue->shutdown();
        MainQueue::install(m_previous);
    }

    std::shared_ptr<ManualMainQueue> m_queue = std::make_shared<ManualMainQueue>();
    std::shared_ptr<MainQueue> m_previous;
    const std::thread::id m_main_thread = std::this_thread::get_id();
};

// --- bus notifications -------------------------------------------------------------------------------

struct Received {
    Notification::Key key;
    std::string subject;
    int payload;
    std::string old_value;
    bool on_main;
};

class BusPoster : public MainQueueFixture {
protected:
    void SetUp() override {
        MainQueueFixture::SetUp();
        m_main = BroadcastStation::shared().main();
        ASSERT_NE(m_main, nullptr);
        m_main->subscribe(m_owner, Notification::Key::userCacheUpdated, [this](const Notification& n) {
            const int* payload = n.payload<int>();
            const std::string* old_value = n.payload<std::string>(Notification::appendiceOldValueKey);
            m_received.push_back(Received{n.key(), n.subject(), payload ? *payload : -1,
                                          old_value ? *old_value : "",
                                          std::this_thread::get_id() == m_main_thread});
        });
    }
    void TearDown() override {
        m_main->unsubscribe(m_owner);
        MainQueueFixture::TearDown();
    }

    static Notification make(int payload) {
        Notification n(Notification::Key::userCacheUpdated, "user-" + std::to_string(payload));
        n.setPayload(Notification::appendiceGeneralKey, payload);
        n.setPayload(Notification::appendiceOldValueKey, std::string("old"));
        return n;
    }

    std::shared_ptr<Broadcaster> m_main;
    std::shared_ptr<int> m_owner = std::make_shared<int>(0);
    std::vector<Received> m_received;
};

TEST_F(BusPoster, FromAWorkerArrivesWholeOnTheMainThreadAfterThePosterReturned) {
    std::thread worker([] {
        for (int i = 0; i < 20; ++i) {
            Notification n = make(i);
            PlatformBroadcaster::requestMainThreadPost(n);
            n.setPayload(Notification::appendiceGeneralKey, 1000);  // the queued copy is not affected
        }
    });
    worker.join();
    EXPECT_TRUE(m_received.empty());
    m_queue->runPending();
    ASSERT_EQ(m_received.size(), 20U);
    for (int i = 0; i < 20; ++i) {
        const Received& r = m_received[static_cast<std::size_t>(i)];
        EXPECT_EQ(r.key, Notification::Key::userCacheUpdated);
        EXPECT_EQ(r.subject, "user-" + std::to_string(i));
        EXPECT_EQ(r.payload, i);
        EXPECT_EQ(r.old_value, "old");
        EXPECT_TRUE(r.on_main);
    }
}

TEST_F(BusPoster, FromTheMainThreadArrivesBeforeTheCallReturns) {
    PlatformBroadcaster::requestMainThreadPost(make(3));
    ASSERT_EQ(m_received.size(), 1U);
    EXPECT_EQ(m_received[0].payload, 3);
    EXPECT_EQ(m_queue->pendingCount(), 0U);
}

// --- widget changes ----------------------------------------------------------------------------------

struct Announcement {
    int widget_id;
    int panel_id;
    std::string entity_id;
};

class WidgetPoster : public MainQueueFixture {
protected:
    void SetUp() override {
        MainQueueFixture::SetUp();
        s_current = this;
        m_widget.app = &m_engine;
        m_widget.widget_id = 4;
        m_widget.panel_id = 0;
        m_widget.view_state = &vs_show;
        m_targets.set(0, [this](int id, const std::string&) -> QLWidgetBinder* {
            return id == 4 ? &m_widget : nullptr;
        });
        m_engine.Attach(m_owner, &WidgetPoster::observe);
    }
    void TearDown() override {
        MainQueueFixture::TearDown();
        s_current = nullptr;
    }

    static void observe(void* /*owner*/, int widget_id, int panel_id) {
        // The entity id is read from the widget while the observer runs.
        QLWidgetBinder* widget = s_current->m_engine.Target(widget_id, panel_id, "");
        s_current->m_seen.push_back(Announcement{widget_id, panel_id, widget->EntityId()});
    }

    static inline WidgetPoster* s_current = nullptr;
    QLAppPanelTargets m_targets;
    QLApp_ m_engine{m_targets.seam()};
    QLWidget m_widget;
    std::shared_ptr<int> m_owner = std::make_shared<int>(0);
    std::vector<Announcement> m_seen;
};

TEST_F(WidgetPoster, SwitchedOffNothingIsDeliveredOnAnyThread) {
    PlatformWidgetBroadcaster::setEnabled(false);
    PlatformWidgetBroadcaster::requestMainThreadPost(&m_widget, "e");
    std::thread([this] { PlatformWidgetBroadcaster::requestMainThreadPost(&m_widget, "e"); }).join();
    m_queue->runPending();
    EXPECT_TRUE(m_seen.empty());
}

TEST_F(WidgetPoster, OnTheMainThreadTheEngineIsToldAtOnceWithTheEntity) {
    PlatformWidgetBroadcaster::setEnabled(true);
    EXPECT_TRUE(PlatformWidgetBroadcaster::isEnabled());
    WidgetBroadcaster::postOnMainThread(&m_widget, "member-1");
    ASSERT_EQ(m_seen.size(), 1U);
    EXPECT_EQ(m_seen[0].widget_id, 4);
    EXPECT_EQ(m_seen[0].panel_id, 0);
    EXPECT_EQ(m_seen[0].entity_id, "member-1");
    EXPECT_EQ(m_widget.EntityId(), "");  // the announcement's entity is not left on the widget
}

TEST_F(WidgetPoster, FromAWorkerItArrivesThroughTheMainQueue) {
    PlatformWidgetBroadcaster::setEnabled(true);
    std::thread([this] {
        WidgetBroadcaster::postOnMainThread(&m_widget, "a");
        WidgetBroadcaster::postOnMainThread(&m_widget, "b");
    }).join();
    EXPECT_TRUE(m_seen.empty());
    m_queue->runPending();
    ASSERT_EQ(m_seen.size(), 2U);
    EXPECT_EQ(m_seen[0].entity_id, "a");
    EXPECT_EQ(m_seen[1].entity_id, "b");
}

TEST_F(WidgetPoster, SwitchedOffBeforeTheQueuedTaskRunsTheChangeIsDropped) {
    PlatformWidgetBroadcaster::setEnabled(true);
    std::thread([this] { WidgetBroadcaster::postOnMainThread(&m_widget, "late"); }).join();
    ASSERT_EQ(m_queue->pendingCount(), 1U);
    PlatformWidgetBroadcaster::setEnabled(false);
    m_queue->runPending();
    EXPECT_TRUE(m_seen.empty());
}

TEST_F(WidgetPoster, WidgetsThatAreNotEngineWidgetsAreIgnored) {
    PlatformWidgetBroadcaster::setEnabled(true);
    WidgetBroadcaster::post(static_cast<QLWidgetBinder*>(nullptr), "");
    QLWidget orphan;  // no engine
    orphan.widget_id = 4;
    WidgetBroadcaster::post(&orphan, "");
    WidgetBroadcaster::postOnMainThread(static_cast<QLWidget*>(nullptr), "");
    EXPECT_TRUE(m_seen.empty());
}

// An engine behind the engine interface alone, counting what it is told: the widget layer names no
// concrete engine, so any engine hears of its widgets' changes.
class InterfaceOnlyEngine final : public QLAppTestBase {
public:
    QLWidgetBinder* Target(int, int, const std::string&) override { return QLAppWidgetUndefined(); }
    void Attach(const std::shared_ptr<void>&, QLAppObserverFunc) override {}
    void Detach(const std::shared_ptr<void>&) override {}
    void notify_to_ui(int widget_id, int panel_id, const std::string& entity_id) override {
        told.push_back(Announcement{widget_id, panel_id, entity_id});
    }
    std::vector<Announcement> told;
};

TEST_F(WidgetPoster, AnEngineKnownOnlyByItsInterfaceIsTold) {
    PlatformWidgetBroadcaster::setEnabled(true);
    InterfaceOnlyEngine engine;
    QLWidget widget;
    widget.app = &engine;
    widget.widget_id = 7;
    widget.panel_id = 2;
    WidgetBroadcaster::post(&widget, "member-2");
    std::thread([&widget] { WidgetBroadcaster::postOnMainThread(&widget, "member-3"); }).join();
    m_queue->runPending();
    ASSERT_EQ(engine.told.size(), 2U);
    EXPECT_EQ(engine.told[0].widget_id, 7);
    EXPECT_EQ(engine.told[0].panel_id, 2);
    EXPECT_EQ(engine.told[0].entity_id, "member-2");
    EXPECT_EQ(engine.told[1].entity_id, "member-3");
    EXPECT_TRUE(m_seen.empty());
}

// --- "core" messages to the pages --------------------------------------------------------------------

class BridgePoster : public MainQueueFixture {
protected:
    void SetUp() override {
        MainQueueFixture::SetUp();
        m_observer = NotificationCenter::defaultCenter().addObserver(
            PlatformBridgeBroadcaster::kNotificationName,
            [this](const std::string& name, const std::string& payload) {
                m_payloads.push_back(name + ":" + payload);
                m_on_main.push_back(std::this_thread::get_id() == m_main_thread);
            });
    }
    void TearDown() override {
        NotificationCenter::defaultCenter().removeObserver(m_observer);
        MainQueueFixture::TearDown();
    }

    NotificationCenter::ObserverId m_observer = 0;
    std::vector<std::string> m_payloads;
    std::vector<bool> m_on_main;
};

TEST_F(BridgePoster, OnTheMainThreadObserversRunBeforeTheCallReturns) {
    PlatformBridgeBroadcaster::post("eyJ9");
    EXPECT_EQ(m_payloads, (std::vector<std::string>{"core:eyJ9"}));
}

TEST_F(BridgePoster, FromAWorkerObserversRunOnTheMainThreadInPostOrder) {
    std::thread([] {
        for (int i = 0; i < 10; ++i) {
            PlatformBridgeBroadcaster::post(std::to_string(i));
        }
    }).join();
    EXPECT_TRUE(m_payloads.empty());
    m_queue->runPending();
    std::vector<std::string> expected;
    for (int i = 0; i < 10; ++i) {
        expected.push_back("core:" + std::to_string(i));
    }
    EXPECT_EQ(m_payloads, expected);
    EXPECT_EQ(m_on_main, std::vector<bool>(10, true));
}

}  // namespace
