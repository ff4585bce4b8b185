// The shell's navigator over an engine model whose test engine reports changes of widgets the test owns:
// each navigation widget's change becomes its notification or desktop action on the main queue, with the
// entity id the widget carried while it reported.

#include <Navigator.h>
#include <QL2AppModel.h>
#include <QL2EventDispatcher.h>
#include <ShellNotification.h>

#include <Base64Codec.h>
#include <ManualMainQueue.h>
#include <NotificationCenter.h>

#include "ModelTestEngine.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using model_test::Log;
using model_test::ModelTestEngine;
using model_test::RecordingWidget;
using VELTRANO2::Navigator;

constexpr int kPanel = 25;

// Observers are registered for these names and no others, so a post under a different name would
// not show up in posts.
const std::vector<std::string> kNames = {"presentLogin", "quitApplication",     "presentTool",
                                         "closeTool",    "presentFileImporter", "zoomFactorChanged"};

// Puts a Navigator between an engine whose widgets the test owns and three records: notifications
// in posts, addresses handed to the desktop in opened, and files to be shown in shown. SetUp
// creates the navigator but leaves start() to each test, because some need to change the
// conditions first.
class NavigatorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = VELTRANO::MainQueue::install(queue);
        for (const std::string& name : kNames) {
            m_observers.push_back(VELTRANO::NotificationCenter::defaultCenter().addObserver(
                name, [this](const std::string& posted, const std::string& object) {
                    posts.push_back(posted + "(" + object + ")");
                }));
        }
        model = QL2AppModel::init(model_test::testParts(m_log, &engine));
        ASSERT_NE(model, nullptr);
        // Indexing the map creates each widget on first use. The engine keeps the addresses, which
        // works because a std::map does not move its elements when others are added.
        for (int id : {1, 2, 6, 7, 8, 9, 12, 13, 21, 26}) {
            engine->widgets[{kPanel, id}] = &widgets[id];
        }
        Navigator::Dependency dependency;
        // The flag is read on each call, so a test can take the model away after SetUp by clearing
        // it.
        dependency.app_model = [this] { return model_present ? model.get() : nullptr; };
        // Both desktop actions are just recorded, so no browser, mail program or file manager
        // starts during a test run.
        dependency.open_uri = [this](const std::string& uri) {
            opened.push_back(uri);
            return true;
        };
        dependency.show_file = [this](const std::string& path) { shown.push_back(path); };
        dependency.queue = queue;
        navigator = Navigator::create(std::move(dependency));
    }
    // stop() is called without a check, so a test that gives up its navigator must put another one
    // in its place. Tasks still queued run after the stop, while the model is alive.
    void TearDown() override {
        navigator->stop();
        queue->runPending();
        navigator.reset();
        if (model) {
            model->finalize();
        }
        for (const auto observer : m_observers) {
            VELTRANO::NotificationCenter::defaultCenter().removeObserver(observer);
        }
        VELTRANO::MainQueue::install(m_previous);
    }

    /** The engine reports widget `id` changed with `entity`, which it forgets once the report is over. */
    void fire(int id, const std::string& entity) {
        widgets[id].SetEntityId(entity);
        engine->notify(id, kPanel);
        // Overwriting the id at once exposes a late read: a navigator that looked at the widget
        // from the main queue would post "stale" in place of the entity.
        widgets[id].SetEntityId("stale");
    }

    std::shared_ptr<VELTRANO::ManualMainQueue> queue = std::make_shared<VELTRANO::ManualMainQueue>();
    ModelTestEngine* engine = nullptr;
    std::unique_ptr<QL2AppModel> model;
    bool model_present = true;
    std::map<int, RecordingWidget> widgets;
    std::shared_ptr<Navigator> navigator;
    std::vector<std::string> posts;
    std::vector<std::string> opened;
    std::vector<std::string> shown;

private:
    std::shared_ptr<Log> m_log = std::make_shared<Log>();
    std::shared_ptr<VELTRANO::MainQueue> m_previous;
    std::vector<VELTRANO::NotificationCenter::ObserverId> m_observers;
};

TEST_F(NavigatorFixture, EachWidgetBecomesItsNotificationOnTheMainQueue) {
    navigator->start();
    // Widget 21 reports its number and not its entity, so the value must be in place before the
    // last case fires.
    widgets[21].value = 80;
    struct Case {
        int widget;
        std::string entity;
        std::vector<std::string> posts;
    };
    // An empty entity is still passed on for widgets 6 and 7. Widget 8 posts nothing whatever it
    // carries, and widget 9 puts its own id and a line break in front of the entity.
    const std::vector<Case> cases = {
        {1, "", {"presentLogin()"}},
        {2, "", {"quitApplication()"}},
        {6, "tool-a", {"presentTool(tool-a)"}},
        {6, "", {"presentTool()"}},
        {7, "tool-b", {"closeTool(tool-b)"}},
        {7, "", {"closeTool()"}},
        {8, "anything", {}},
        {9, "import-1", {"presentFileImporter(9\nimport-1)"}},
        {21, "", {"zoomFactorChanged(80)"}},
    };
    for (const Case& c : cases) {
        posts.clear();
        fire(c.widget, c.entity);
        EXPECT_TRUE(posts.empty()) << "widget " << c.widget << " acts only on the main queue";
        queue->runPending();
        EXPECT_EQ(posts, c.posts) << "widget " << c.widget;
    }
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(shown.empty());
}

// Widget 6 fires twice before the queue runs. Each task must carry its own copy of the entity, or
// "first" would be lost to a later one.
TEST_F(NavigatorFixture, TwoQuickChangesKeepTheirOwnEntities) {
    navigator->start();
    fire(6, "first");
    fire(7, "second");
    fire(6, "third");
    queue->runPending();
    EXPECT_EQ(posts,
              (std::vector<std::string>{"presentTool(first)", "closeTool(second)", "presentTool(third)"}));
}

TEST_F(NavigatorFixture, OnlyWebAndMailAddressesOpenOutside) {
    navigator->start();
    struct Case {
        std::string entity;
        bool opens;
    };
    // The scheme decides, compared without regard to case. Text without a scheme, local and
    // network files, scripts and the application's own scheme are all refused.
    for (const Case& c : std::vector<Case>{{"https://a.test/x", true},
                                           {"http://a.test/?q=1", true},
                                           {"mailto:someone@a.test", true},
                                           {"HTTPS://a.test/", true},
                                           {"not a uri", false},
                                           {"", false},
                                           {"file:///etc/passwd", false},
                                           {"smb://server/share", false},
                                           {"javascript:alert(1)", false},
                                           {"veltrano2:login?code=c", false}}) {
        opened.clear();
        fire(12, c.entity);
        queue->runPending();
        EXPECT_EQ(opened, c.opens ? std::vector<std::string>{c.entity} : std::vector<std::string>{})
            << c.entity;
    }
    EXPECT_TRUE(posts.empty());
}

TEST_F(NavigatorFixture, LocalContentIsStrictBase64OfUtf8) {
    navigator->start();
    // The path holds a space and a two-byte UTF-8 character, so both must survive the decoding.
    const std::string path = "/tmp/veltrano rec/take \xC3\xA9.wav";
    struct Case {
        std::string entity;
        std::vector<std::string> shown;
    };
    // Refused entries lead to no action at all, not to a path cut short. "/a" is two bytes and
    // encodes with one padding sign, "/ab" is three and needs none. The entry with a zero byte
    // passes its length of 4, because the literal alone would end at that byte.
    for (const Case& c :
         std::vector<Case>{{VELTRANO::Base64Codec::encode(path), {path}},
                           {VELTRANO::Base64Codec::encode("/a"), {"/a"}},    // one "=" of padding
                           {VELTRANO::Base64Codec::encode("/ab"), {"/ab"}},  // none
                           {"YW*j", {}},
                           {"YWJj=", {}},     // padding that does not end a group
                           {"YQ", {}},        // an unpadded last group
                           {"YQ==YQ==", {}},  // padding inside
                           {" YWJj", {}},     // white space
                           {VELTRANO::Base64Codec::encode("\xFF\xFE/x"), {}},  // not UTF-8
                           {VELTRANO::Base64Codec::encode(std::string("/a\0b", 4)), {}},
                           {"", {}}}) {
        shown.clear();
        fire(13, c.entity);
        queue->runPending();
        EXPECT_EQ(shown, c.shown) << c.entity;
    }
    EXPECT_TRUE(opened.empty()) << "a local file is never opened";
}

// Reading and emitting act on the widget directly: the results are checked without running the
// queue. The zoom goes out as a number on widget 21, the activity as a text on widget 26.
TEST_F(NavigatorFixture, ZoomAndActivityGoBackToThePanel) {
    navigator->start();
    widgets[21].value = 125;
    EXPECT_EQ(navigator->zoomFactor(), 125);
    navigator->emitZoomFactor(80);
    navigator->emitActivitySignal();
    EXPECT_EQ(widgets[21].actions, (std::vector<std::string>{"DoIt(int 80)"}));
    EXPECT_EQ(widgets[26].actions, (std::vector<std::string>{"DoIt(text presence)"}));
}

TEST_F(NavigatorFixture, WithoutAnEngineModelNothingIsMadeOrEmitted) {
    model_present = false;
    navigator->start();
    for (int id : Navigator::kWatchedWidgets) {
        EXPECT_FALSE(navigator->hasModel(id)) << id;
    }
    // Without a widget model to ask, the zoom factor falls back to 100.
    EXPECT_EQ(navigator->zoomFactor(), 100);
    navigator->emitZoomFactor(80);
    navigator->emitActivitySignal();
    EXPECT_EQ(engine->observerCount(), 0U) << "the dispatcher is not attached";
    fire(1, "");
    queue->runPending();
    EXPECT_TRUE(posts.empty());
    EXPECT_TRUE(widgets[21].actions.empty());
    EXPECT_TRUE(widgets[26].actions.empty());
}

// Stopping removes the widget models but keeps the dispatcher object, so a pointer taken before
// the restart remains the right one afterwards.
TEST_F(NavigatorFixture, AfterARestartTheSameDispatcherServesTheNewModelsOnly) {
    navigator->start();
    const std::shared_ptr<QL2EventDispatcher> first = navigator->dispatcher();
    fire(6, "before");  // reported before the restart, run after it: it belonged to the old models
    navigator->stop();
    EXPECT_EQ(engine->observerCount(), 0U);
    EXPECT_EQ(first->widgetModelCount(), 0U);
    navigator->start();
    EXPECT_EQ(navigator->dispatcher(), first);
    // The count equals the watched widgets exactly, so the second start neither leaves old models
    // behind nor adds any twice.
    EXPECT_EQ(first->widgetModelCount(), Navigator::kWatchedWidgets.size());
    // Now the task from before the restart runs. It must notice that its model is gone, although
    // the dispatcher it came through is in use again.
    queue->runPending();
    EXPECT_TRUE(posts.empty());
    fire(6, "after");
    queue->runPending();
    EXPECT_EQ(posts, (std::vector<std::string>{"presentTool(after)"}));
}

// The queue still holds a task when the navigator is destroyed, so that task must not rely on the
// navigator being alive.
TEST_F(NavigatorFixture, AChangeQueuedForAGoneNavigatorIsDropped) {
    navigator->start();
    fire(1, "");
    navigator->stop();
    navigator.reset();
    queue->runPending();
    EXPECT_TRUE(posts.empty());
    // TearDown calls stop() on the navigator, so an empty one takes the place of the destroyed
    // one.
    navigator = Navigator::create({});
}

}  // namespace
