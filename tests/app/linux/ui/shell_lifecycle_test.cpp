// The lifecycle panel's two widgets becoming shell notifications (each value as the engine reported
// it), the session state reaching the main window's drop target, and presence: the watcher's minute
// reports and the application's activations turning into activity signals on navigation widget 26 at
// most once per 600 seconds of the manual clock.

#include <ContentView.h>
#include <LifecycleSystem.h>
#include <Navigator.h>
#include <PresenceSender.h>
#include <QL2AppModel.h>
#include <ShellNotification.h>
#include <WindowActivityWatcher.h>

#include <ManualMainQueue.h>
#include <NotificationCenter.h>

#include "GtkTestDisplay.h"
#include "ModelTestEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using model_test::ModelTestEngine;
using model_test::RecordingWidget;
using VELTRANO2::LifecycleSystem;
using VELTRANO2::Navigator;
using VELTRANO2::PresenceSender;
using VELTRANO2::WindowActivityWatcher;
using namespace std::chrono_literals;

::testing::Environment* const kDisplay = ::testing::AddGlobalTestEnvironment(new gtk_test::XvfbEnvironment);

// The fixture registers its widgets under a {panel, widget} pair, while the engine's notify()
// takes the widget id first and the panel second. Swapping the two would report a change of a
// widget that nobody registered.
constexpr int kLifecyclePanel = 26;
constexpr int kNavigationPanel = 25;

// Drives a LifecycleSystem from recording widgets that the test owns. A changed value travels from
// the engine's report through the system to a task on the manual queue, and from there to the
// notification centre, where the fixture's observers write it down as "name(object)". Nothing
// arrives until a test runs the queue, so a test can look at the state before and after that step.
class LifecycleFixture : public ::testing::Test {
protected:
    // The manual queue is installed first, so that whatever is built afterwards finds it as the
    // main queue. The widgets are registered before the system starts on the model, and the
    // observers are in place before anything can post.
    void SetUp() override {
        m_previous = VELTRANO::MainQueue::install(queue);
        for (const char* name : {"restartRequired", "sessionStateChanged", "windowStatus"}) {
            m_observers.push_back(VELTRANO::NotificationCenter::defaultCenter().addObserver(
                name, [this](const std::string& posted, const std::string& object) {
                    posts.push_back(posted + "(" + object + ")");
                }));
        }
        // testParts() gets the address of the engine pointer and fills it in, which is why the
        // pointer can be used right after init() without the fixture creating an engine itself.
        model = QL2AppModel::init(model_test::testParts(m_log, &engine));
        ASSERT_NE(model, nullptr);
        engine->widgets[{kLifecyclePanel, 1}] = &app_state;
        engine->widgets[{kLifecyclePanel, 5}] = &session_state;
        engine->widgets[{kNavigationPanel, 21}] = &zoom_factor;
        engine->widgets[{kNavigationPanel, 26}] = &activity;
        LifecycleSystem::Dependency dependency;
        dependency.app_model = [this] { return model.get(); };
        dependency.queue = queue;
        lifecycle = LifecycleSystem::create(std::move(dependency));
        lifecycle->start();
    }
    // The order matters: the system is stopped first, and tasks still queued then run while the
    // system and the model exist. The model is finalized after the system is gone, and the
    // previous main queue returns last, once nothing here needs the manual one.
    void TearDown() override {
        lifecycle->stop();
        queue->runPending();
        lifecycle.reset();
        model->finalize();
        for (const auto observer : m_observers) {
            VELTRANO::NotificationCenter::defaultCenter().removeObserver(observer);
        }
        VELTRANO::MainQueue::install(m_previous);
    }

    /** The engine sets the widget's value and reports the change. */
    void change(RecordingWidget& widget, int id, int value) {
        // The value is set before the report, so an observer that reads the widget during notify()
        // sees the new value.
        widget.value = value;
        engine->notify(id, kLifecyclePanel);
    }

    std::shared_ptr<VELTRANO::ManualMainQueue> queue = std::make_shared<VELTRANO::ManualMainQueue>();
    ModelTestEngine* engine = nullptr;
    std::unique_ptr<QL2AppModel> model;
    // The engine holds just the addresses of these four widgets. They live as long as the fixture,
    // and TearDown finalizes the model before they are destroyed.
    RecordingWidget app_state;
    RecordingWidget session_state;
    RecordingWidget zoom_factor;
    RecordingWidget activity;
    std::shared_ptr<LifecycleSystem> lifecycle;
    std::vector<std::string> posts;

private:
    std::shared_ptr<model_test::Log> m_log = std::make_shared<model_test::Log>();
    std::shared_ptr<VELTRANO::MainQueue> m_previous;
    std::vector<VELTRANO::NotificationCenter::ObserverId> m_observers;
};

// Widget 1 leads to a post for the value 3 alone, with an empty object. Widget 5 passes its number
// on as the object for 0, 4 and 5, while 6 and -1 show that numbers outside the known states are
// dropped.
TEST_F(LifecycleFixture, OnlyARestartAndTheSessionStatesBecomeNotifications) {
    struct Case {
        int widget;
        int value;
        std::vector<std::string> posts;
    };
    const std::vector<Case> cases = {
        {1, 3, {"restartRequired()"}},
        {1, 1, {}},
        {1, 4, {}},
        {1, 0, {}},
        {5, 4, {"sessionStateChanged(4)"}},
        {5, 0, {"sessionStateChanged(0)"}},
        {5, 5, {"sessionStateChanged(5)"}},
        {5, 6, {}},
        {5, -1, {}},
    };
    for (const Case& c : cases) {
        posts.clear();
        // The first check comes before the queue runs, so a post made directly inside the engine's
        // report would fail here. Inside the loop, posts is the fixture's record and c.posts the
        // expected one.
        change(c.widget == 1 ? app_state : session_state, c.widget, c.value);
        EXPECT_TRUE(posts.empty()) << "widget " << c.widget << " posts only from the main queue";
        queue->runPending();
        EXPECT_EQ(posts, c.posts) << "widget " << c.widget << " value " << c.value;
    }
}

// When the queue runs, the widgets already hold 4 and 1. Reading them that late would give
// sessionStateChanged(4) twice and no restart at all, so the values must be taken while the engine
// reports each change.
TEST_F(LifecycleFixture, TwoQuickChangesPostBothValuesInOrder) {
    change(session_state, 5, 0);
    change(session_state, 5, 4);
    change(app_state, 1, 3);
    change(app_state, 1, 1);
    queue->runPending();
    EXPECT_EQ(posts, (std::vector<std::string>{"sessionStateChanged(0)", "sessionStateChanged(4)",
                                               "restartRequired()"}));
}

TEST_F(LifecycleFixture, AStoppedSystemOrOneWithoutEngineReportsNothing) {
    lifecycle->stop();
    change(session_state, 5, 4);
    queue->runPending();
    EXPECT_TRUE(posts.empty());

    LifecycleSystem::Dependency none;
    none.app_model = [] { return static_cast<QL2AppModel*>(nullptr); };
    none.queue = queue;
    const std::shared_ptr<LifecycleSystem> orphan = LifecycleSystem::create(std::move(none));
    orphan->start();
    // The orphan found no model when it started, so its dispatcher is attached by hand. The report
    // now does reach it, and the silence that follows comes from the system and not from a missing
    // connection.
    model->attachEventDispatcher(orphan->dispatcher());
    change(session_state, 5, 4);
    queue->runPending();
    EXPECT_TRUE(posts.empty());
    // Detached before the orphan leaves scope, and the fixture's own system is started again so
    // that TearDown stops a running one.
    model->detachEventDispatcher(orphan->dispatcher());
    lifecycle->start();
}

TEST_F(LifecycleFixture, TheDropTargetFollowsTheEnginesSessionState) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    auto content = std::make_unique<VELTRANO2::ContentView>(VELTRANO2::ContentView::Dependency{});
    gtk_container_add(GTK_CONTAINER(window), content->widget());
    gtk_widget_show_all(window);
    std::vector<std::string> dropped;
    // The callback writes to a local vector by reference, so the observer has to be removed before
    // the test returns.
    const auto observer = VELTRANO::NotificationCenter::defaultCenter().addObserver(
        "fileDropped", [&](const std::string&, const std::string& path) { dropped.push_back(path); });
    const std::vector<std::string> drop = {"file:///tmp/a%20b.wav"};

    struct Step {
        int state;
        bool droppable;
    };
    // State 4 comes up twice, the second time after 5 and 0, to show that the target opens again
    // and does not stay shut after a session has ended.
    for (const Step& step :
         std::vector<Step>{{1, false}, {3, false}, {4, true}, {5, false}, {0, false}, {4, true}}) {
        dropped.clear();
        // The test never tells the view about the state. It learns it from the notification that
        // the lifecycle system posts when the queue runs.
        change(session_state, 5, step.state);
        queue->runPending();
        EXPECT_EQ(content->isDroppable(), step.droppable) << "state " << step.state;
        EXPECT_EQ(content->acceptDroppedUris(drop), step.droppable) << "state " << step.state;
        EXPECT_EQ(dropped.size(), step.droppable ? 1U : 0U) << "state " << step.state;
    }
    // The last step was a droppable one, so its single path is still here, with %20 decoded to a
    // space and the file scheme removed.
    EXPECT_EQ(dropped, (std::vector<std::string>{"/tmp/a b.wav"}));
    VELTRANO::NotificationCenter::defaultCenter().removeObserver(observer);
    content.reset();
    gtk_widget_destroy(window);
    gtk_test::drain();
}

// Adds the two ends of presence to the lifecycle fixture: a watcher that posts windowStatus and a
// navigator that emits the signal. A test creates the PresenceSender between them. The navigator
// is never started here, since emitting needs just the model.
class PresenceFixture : public LifecycleFixture {
protected:
    void SetUp() override {
        LifecycleFixture::SetUp();
        Navigator::Dependency navigation;
        navigation.app_model = [this] { return model.get(); };
        navigation.queue = queue;
        navigator = Navigator::create(std::move(navigation));
        WindowActivityWatcher::Dependency watching;
        watching.is_key_window = [this] { return key_window; };
        watching.queue = queue;
        watcher = WindowActivityWatcher::create(std::move(watching));
    }
    void TearDown() override {
        watcher.reset();
        navigator.reset();
        LifecycleFixture::TearDown();
    }

    // The lambda holds the navigator that exists at the time of this call, and holds it weakly. A
    // navigator created later is not picked up, so a test that replaces it must ask for a new
    // dependency.
    PresenceSender::Dependency sending() {
        PresenceSender::Dependency dependency;
        std::weak_ptr<Navigator> weak = navigator;
        dependency.emit_activity_signal = [weak] {
            if (const std::shared_ptr<Navigator> held = weak.lock()) {
                held->emitActivitySignal();
            }
        };
        // The sender reads the same manual clock that drives the watcher's ticks, so advance()
        // moves both and no real time passes.
        dependency.now = [this] { return std::chrono::steady_clock::time_point(queue->now()); };
        return dependency;
    }
    std::size_t signals() const { return activity.actions.size(); }

    std::shared_ptr<Navigator> navigator;
    std::shared_ptr<WindowActivityWatcher> watcher;
    // Three states: true and false for a window that is or is not the key window, and empty for a
    // window that no longer exists. The watcher asks again at each tick, so a test just assigns a
    // new value.
    std::optional<bool> key_window = true;
};

TEST_F(PresenceFixture, TheWatcherReportsEachMinuteWhileTheWindowExists) {
    watcher->startWatching();
    queue->advance(59s);
    EXPECT_TRUE(posts.empty()) << "the first report comes one interval after the start";
    queue->advance(1s);
    key_window = false;
    queue->advance(60s);
    // The ticks fall at 60, 120, 180 and 240 s. They report true, false, nothing and true, which
    // makes three posts in all.
    key_window = std::nullopt;
    queue->advance(60s);
    EXPECT_EQ(posts,
              (std::vector<std::string>{"windowStatus(isKeyWindow=true)", "windowStatus(isKeyWindow=false)"}))
        << "a gone window reports nothing, and the watcher goes on ticking";
    key_window = true;
    queue->advance(60s);
    EXPECT_EQ(posts.size(), 3U);
    watcher->stopWatching();
    queue->advance(600s);
    EXPECT_EQ(posts.size(), 3U);
}

TEST_F(PresenceFixture, KeyWindowReportsSignalAtMostOncePerTenMinutesAndActivationsAtOnce) {
    PresenceSender sender(sending());
    watcher->startWatching();
    queue->advance(60s);
    EXPECT_EQ(signals(), 1U) << "the first report signals";
    EXPECT_EQ(activity.actions.front(), "DoIt(text presence)");
    queue->advance(540s);  // t = 600: 540 s after the signal
    EXPECT_EQ(signals(), 1U);
    queue->advance(60s);  // t = 660: 600 s after it
    EXPECT_EQ(signals(), 2U);
    queue->advance(40s);  // t = 700: the application becomes active
    sender.signal();
    sender.signal();
    EXPECT_EQ(signals(), 4U) << "every activation signals at once";
    queue->advance(560s);  // t = 1260: 560 s after the last activation
    EXPECT_EQ(signals(), 4U);
    // After the activations at 700 the pause ends at 1300, between two ticks. The tick at 1320,
    // 620 s later, is therefore the first that signals again.
    queue->advance(60s);  // t = 1320
    EXPECT_EQ(signals(), 5U);
    key_window = false;
    queue->advance(1200s);
    EXPECT_EQ(signals(), 5U) << "while another window is active nothing goes out";
}

// The status text has to match "isKeyWindow=true" exactly, including its case. A refused text
// leaves lastSentDate() empty, so it does not start the 600 seconds either.
TEST_F(PresenceFixture, OnlyATrueKeyWindowStatusCountsAndTheTimeIsKeptWithoutANavigator) {
    PresenceSender sender(sending());
    for (const std::string& object :
         {std::string(), std::string("isKeyWindow=false"), std::string("isKeyWindow"), std::string("true"),
          std::string("isKeyWindow=TRUE")}) {
        (void)VELTRANO2::postShellNotification(VELTRANO2::ShellNotification::windowStatus, object);
        EXPECT_EQ(signals(), 0U) << "\"" << object << "\"";
    }
    EXPECT_FALSE(sender.lastSentDate().has_value());

    // The navigator is gone: nothing is emitted, yet the time counts, so the next report waits.
    navigator.reset();
    // The watcher was not started in this test, so advancing moves the clock and posts no report.
    queue->advance(30s);
    sender.signal();
    ASSERT_TRUE(sender.lastSentDate().has_value());
    EXPECT_EQ(*sender.lastSentDate(), std::chrono::steady_clock::time_point(30s));
    Navigator::Dependency navigation;
    navigation.app_model = [this] { return model.get(); };
    navigation.queue = queue;
    navigator = Navigator::create(std::move(navigation));
    PresenceSender::Dependency again = sending();
    PresenceSender second(std::move(again));
    second.signal();
    EXPECT_EQ(signals(), 1U);
    (void)VELTRANO2::postShellNotification(VELTRANO2::ShellNotification::windowStatus, "isKeyWindow=true");
    // The report reaches both senders at 30 s, zero seconds after each one's last signal. It is
    // held back, and the kept time stays as it was.
    EXPECT_EQ(signals(), 1U) << "both senders signalled just now";
    EXPECT_EQ(*sender.lastSentDate(), std::chrono::steady_clock::time_point(30s));
}

}  // namespace
