// The room editor's own-room download through the real web client and web access against the local web
// services over HTTPS: the catalog is decoded and replaced on the web client's worker thread while the
// test's thread, which stands for the main one, runs nothing of it and keeps reading the catalog; the
// announcements reach the engine with the main queue. A failed or unreadable answer keeps the catalog.

#include <IWidgetBridge.h>
#include <ManualMainQueue.h>
#include <NavigatorFakes.h>
#include <PanelWidgetManagers.h>
#include <PlatformWidgetBroadcaster.h>
#include <Preferences.h>
#include <QLAppEngine.h>
#include <QLWebApi_.h>
#include <RecordingRoomDelegate.h>
#include <RoomEditor.h>
#include <RoomEditorDependency.h>
#include <TempFolder.h>
#include <WebAccess.h>
#include <WebApiServiceFixture.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace VELTRANO;
using veltrano_test::WebApiService;
using namespace std::chrono_literals;

const std::string kToken = "tok-own-rooms-7c2d";

class Dependency final : public RoomEditorDependency {
public:
    std::shared_ptr<PreferencesDataSource> preferencesDataSource() const override { return preferences; }
    std::shared_ptr<PreferencesDelegate> preferencesDelegate() const override { return preferences; }
    std::shared_ptr<AccountDataSource> accountDataSource() const override { return account; }
    std::shared_ptr<LogCreatorDelegate> logCreatorDelegate() const override { return nullptr; }
    std::shared_ptr<UriDataSource> uriDataSource() const override { return uri; }
    std::shared_ptr<Preferences> preferences = std::make_shared<Preferences>();
    std::shared_ptr<TestNavigator::FakeAccount> account = std::make_shared<TestNavigator::FakeAccount>();
    std::shared_ptr<TestNavigator::FakeUri> uri = std::make_shared<TestNavigator::FakeUri>();
};

/** The panel-21 announcements as the engine passes them on (on the thread that runs the main queue). */
class RecordingBridge final : public IWidgetBridge {
public:
    std::shared_ptr<WidgetManager> widgetManager(int32_t) const override { return nullptr; }
    void bridgeWidgetNotification(int widget_id, int panel_id, const std::string&) override {
        if (panel_id == RoomEditorWidgetManager::kPanel) {
            seen.push_back(widget_id);
        }
    }
    std::vector<int> seen;
};

/** One own room in the web service's cloud form. */
std::string cloudRoom(const std::string& id, const std::string& name) {
    return R"({"roomId":")" + id + R"(","name":")" + name +
           R"(","description":"","roomPurpose":"","roomPublishType":"public","needPasswd":false,)"
           R"("roomStatus":"online","isTestRoom":false,"tags":[],"customTags":[],"ownerUser":{},"members":[],)"
           R"("maxMemberCount":4})";
}

class OwnRoomsOverHttps : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.made());
        m_service.clear();
        m_service.issueToken(kToken);
        ASSERT_TRUE(m_client.initialize({WebApiService::shared().base(), ""}));
        m_client.setSessionObj(kToken, false);
        m_access->initialize(m_dependency->account, &m_client);
        m_previous = MainQueue::install(m_queue);
        PlatformWidgetBroadcaster::setEnabled(true);
        m_engine.SetWidgetBridge(&m_bridge);
        m_dependency->preferences->initialize(m_folder.file("preferences.json"));
        m_dependency->uri->api = "https://h.test/x/";
        // The editor holds its panel's manager weakly: the test keeps it.
        m_manager = makePanelWidgetManager(RoomEditorWidgetManager::kPanel, &m_engine, nullptr);
        m_editor = std::make_shared<RoomEditor>(m_dependency, m_access, m_room, m_manager, &m_engine);
        m_queue->runPending();
        m_bridge.seen.clear();
    }
    void TearDown() override {
        EXPECT_TRUE(m_client.finalize());
        m_engine.SetWidgetBridge(nullptr);
        PlatformWidgetBroadcaster::setEnabled(false);
        m_queue->shutdown();
        MainQueue::install(m_previous);
    }

    void setOwnRooms(const std::string& rooms_json) {
        m_service.control("my-rooms", R"({"rooms":[)" + rooms_json + "]}");
    }

    /**
     * Reloads and waits, running nothing of the main queue, until the download's completion has set the
     * status back: only the web client's worker can have done it. Meanwhile this thread reads the
     * catalog as the pages do. The announcements are those the main queue then delivers.
     */
    std::vector<int> reloadOffTheMainThread() {
        // The status is not read here: on a loaded machine the worker may have finished before this
        // thread runs again. The announcements show that loading began.
        m_editor->reloadCatalog();
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (m_editor->getCatalogStatus() != 0 && std::chrono::steady_clock::now() < until) {
            (void)m_editor->getCatalogJsonString();
            (void)m_editor->hasRoom("r-1");
            (void)m_editor->getLink("r-1");
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_EQ(m_editor->getCatalogStatus(), 0);
        m_queue->runPending();
        std::vector<int> seen;
        seen.swap(m_bridge.seen);
        return seen;
    }

    veltrano_test::TempFolder m_folder;
    veltrano::test::WebServicesProcess& m_service = WebApiService::shared().process();
    qlwebapi::QLWebApi_ m_client;
    std::shared_ptr<ManualMainQueue> m_queue = std::make_shared<ManualMainQueue>();
    std::shared_ptr<MainQueue> m_previous;
    QLApp_ m_engine;
    RecordingBridge m_bridge;
    std::shared_ptr<Dependency> m_dependency = std::make_shared<Dependency>();
    std::shared_ptr<WebAccess> m_access = std::make_shared<WebAccess>();
    std::shared_ptr<veltrano_test::RecordingRoomDelegate> m_room =
        std::make_shared<veltrano_test::RecordingRoomDelegate>();
    std::shared_ptr<WidgetManager> m_manager;
    std::shared_ptr<RoomEditor> m_editor;
};

TEST_F(OwnRoomsOverHttps, TheCatalogIsReplacedOnTheWorkerThreadAndAnnouncedWithTheMainQueue) {
    setOwnRooms(cloudRoom("r-1", "Jam & Co"));
    // Loading, then (from the worker, delivered here) the catalog's two widgets and idle again.
    EXPECT_EQ(reloadOffTheMainThread(), (std::vector<int>{1, 2, 4, 1}));
    EXPECT_TRUE(m_editor->hasRoom("r-1"));
    EXPECT_EQ(m_editor->getLink("r-1"),
              "https://h.test/x/launch_app?roomName=Jam%20%26%20Co&roomId=r-1&requirePassword=0");
    const auto sent = m_service.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].path, "/rooms/me");

    // The next download replaces the catalog whole.
    setOwnRooms(cloudRoom("r-2", "Second") + "," + cloudRoom("r-3", "Third"));
    EXPECT_EQ(reloadOffTheMainThread(), (std::vector<int>{1, 2, 4, 1}));
    EXPECT_FALSE(m_editor->hasRoom("r-1"));
    EXPECT_TRUE(m_editor->hasRoom("r-2"));
    EXPECT_TRUE(m_editor->hasRoom("r-3"));
}

TEST_F(OwnRoomsOverHttps, AFailedOrUnreadableAnswerKeepsTheCatalogAndEndsTheLoading) {
    setOwnRooms(cloudRoom("r-1", "Jam & Co"));
    reloadOffTheMainThread();
    const std::string before = m_editor->getCatalogJsonString();
    ASSERT_NE(before, "");
    for (const char* answer : {R"({"path": "/rooms/me", "status": 500, "body": "{}"})",
                               R"({"path": "/rooms/me", "body": "<html>not json</html>"})"}) {
        SCOPED_TRACE(answer);
        m_service.queueAnswer(answer);
        // Loading and idle; no catalog announced.
        EXPECT_EQ(reloadOffTheMainThread(), (std::vector<int>{1, 1}));
        EXPECT_EQ(m_editor->getCatalogJsonString(), before);
    }
}

}  // namespace
