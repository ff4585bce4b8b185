// The application over a test engine: the start binds the lifecycle's, the navigator's and the
// toolbox's dispatchers and the end unbinds them before the engine goes; a failed start posts
// "appInitializationFailed" once and binds nothing; opened addresses take one plug-in check per list,
// run in order and bring the window to the front, while oversized, foreign and unasked join links are
// dropped without the address reaching the log; the shut-down runs in its fixed order; the scene
// routes links, imports, drops, tool windows and restarts.

#include <Application.h>
#include <ApplicationDelegate.h>
#include <OpenedUris.h>
#include <ToolWindows.h>
#include <VELTRANOApp.h>

#include <QL2AppModel.h>
#include <QL2EventDispatcher.h>
#include <ShellNotification.h>

#include <ManualMainQueue.h>
#include <NotificationCenter.h>
#include <TempFolder.h>
#include <vtinternallog.h>

#include "ModelTestEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using model_test::Log;
using model_test::ModelTestEngine;
using model_test::RecordingWidget;
using VELTRANO2::ContentSize;

// Drives the real Application, ApplicationDelegate and VELTRANOApp over a test engine and reads
// their behaviour off one shared log. make() wires them with callbacks that append a text entry; a
// test then starts the scene, posts shell notifications or calls the delegate, and compares
// entries and their positions. Engine widgets are recording objects whose value is set beforehand
// and whose actions are read afterwards. Deferred work sits on a manual queue until runPending(),
// so a test can look at the log before and after it.
constexpr int kMainPanel = 0;
constexpr int kStudioPanel = 23;
constexpr int kNavigationPanel = 25;
// Panel and widget number together form the key in engine->widgets, so make() and the notify()
// calls have to use the same pair.
constexpr int kLifecyclePanel = 26;
// Compared as text, case included, with the object of the webCommunicationViewWillClose
// notification posted during the shut-down.
const std::string kSystemTool = "93166F10-210C-4F72-B409-BBD33A9E24AA";

// Stands in for the toolbox: it logs its initiation and attaches one dispatcher to the current
// model, which gives the binding tests a third dispatcher to look for.
class RecordingToolbox final : public VELTRANO2::ApplicationToolbox {
public:
    // The model comes through a function because the toolbox is built before the application, and
    // a restart replaces the model; asking at each initiate() gives the present one.
    RecordingToolbox(std::shared_ptr<Log> log, std::function<QL2AppModel*()> model)
        : m_log(std::move(log)), m_model(std::move(model)) {}
    void initiate() override {
        m_log->push_back("toolbox initiate");
        // Without a model the call is still logged, but nothing is attached.
        if (QL2AppModel* model = m_model()) {
            model->attachEventDispatcher(dispatcher());
        }
    }
    const std::shared_ptr<QL2EventDispatcher>& dispatcher() override { return m_dispatcher; }

private:
    std::shared_ptr<Log> m_log;
    std::function<QL2AppModel*()> m_model;
    // One dispatcher for the toolbox's whole life, so a test can compare the pointer with the one
    // found in the model.
    std::shared_ptr<QL2EventDispatcher> m_dispatcher = std::make_shared<QL2EventDispatcher>();
};

class RecordingWindow final : public VELTRANO2::MainWindowPort {
public:
    explicit RecordingWindow(std::shared_ptr<Log> log) : m_log(std::move(log)) {}
    void present() override { m_log->push_back("present"); }
    bool isActive() const override { return true; }
    ContentSize contentSize() const override { return size; }
    // Logs the request and keeps the size, so a later contentSize() answers with what was set.
    void setContentSize(ContentSize to) override {
        m_log->push_back("setContentSize " + std::to_string(to.width) + "x" + std::to_string(to.height));
        size = to;
    }
    // Differs from the 900x600 and 1280x800 used in the tests, so neither of those can appear just
    // because the window started with it.
    ContentSize size{1000, 700};

private:
    std::shared_ptr<Log> m_log;
};

// Holds one size in memory; an empty optional means that nothing has been saved yet.
class MemoryStore final : public VELTRANO2::WindowSizeStore {
public:
    std::optional<ContentSize> windowSize() override { return stored; }
    void saveWindowSize(ContentSize size) override { stored = size; }
    std::optional<ContentSize> stored;
};

// Turns each call into a log entry with its argument, which lets the tests check the order of
// opening and closing against other steps.
class RecordingToolWindows final : public VELTRANO2::ToolWindows {
public:
    explicit RecordingToolWindows(std::shared_ptr<Log> log) : m_log(std::move(log)) {}
    void openTool(const std::string& id) override { m_log->push_back("openTool " + id); }
    void closeTool(const std::string& id) override { m_log->push_back("closeTool " + id); }
    void sessionStateChanged(int state) override { m_log->push_back("toolSession " + std::to_string(state)); }
    void closeAll() override { m_log->push_back("closeAll"); }

private:
    std::shared_ptr<Log> m_log;
};

/** The application, its delegate and its scene over a test engine; every step in one log. */
class ApplicationFixture : public ::testing::Test {
protected:
    // Replaces the process-wide main queue and subscribes to three notifications. Both outlive a
    // single test, so TearDown() has to undo them.
    void SetUp() override {
        m_previous = VELTRANO::MainQueue::install(queue);
        for (const char* name :
             {"appInitializationFailed", "appWillTerminate", "webCommunicationViewWillClose"}) {
            // The object is written in parentheses after the name, so a notification without one
            // appears as "appInitializationFailed()". The callback captures the fixture and must
            // be removed before the fixture goes.
            m_observers.push_back(VELTRANO::NotificationCenter::defaultCenter().addObserver(
                name, [this](const std::string& posted, const std::string& object) {
                    log->push_back(posted + "(" + object + ")");
                }));
        }
    }
    void TearDown() override {
        // Scene and delegate hold plain pointers to the application, and the scene one to the
        // delegate, so they are destroyed in the reverse order of their making.
        scene.reset();
        delegate.reset();
        application.reset();
        // Work still queued may refer to the fixture, so it runs while the log, the widgets and
        // the observers are still there.
        queue->runPending();
        for (const auto observer : m_observers) {
            VELTRANO::NotificationCenter::defaultCenter().removeObserver(observer);
        }
        VELTRANO::MainQueue::install(m_previous);
    }

    // Builds the core, the application, the delegate and the scene in that order, as each needs
    // the one before. With `initializes` false the test parts are told to fail, for the tests
    // without an engine. Nothing is started here; a test calls scene->start() itself.
    void make(bool initializes = true) {
        VELTRANO2::Core::Dependency holder;
        // Runs again for a restart, so the widgets are entered into each new engine and
        // engines_made tells how many there have been.
        holder.make_model = [this, initializes](const QL2InitParams& init) {
            // The address of `engine` is handed over so that the member points to the new engine
            // by the time its widgets are entered below.
            auto model = QL2AppModel::initWithParams(init, model_test::testParts(log, &engine, initializes));
            if (model) {
                ++engines_made;
                // The widgets belong to the fixture and not to the engine, so their recorded
                // actions remain readable after an engine has been replaced.
                engine->widgets[{kNavigationPanel, 20}] = &ask_external;
                engine->widgets[{kNavigationPanel, 26}] = &activity;
                engine->widgets[{kLifecyclePanel, 1}] = &app_state;
                engine->widgets[{kLifecyclePanel, 5}] = &session_state;
                engine->widgets[{kMainPanel, 10}] = &backing_track;
                engine->widgets[{kStudioPanel, 30}] = &selected_song;
            }
            return model;
        };
        // The parameter is ignored and a default core is made.
        holder.make_core = [](const VELTRANO::PlatformCoreParameter&) {
            return std::make_unique<VELTRANO::PlatformCore>();
        };
        holder.detect_audio_driver = [] {};
        holder.queue = queue;
        holder.step = [this](const std::string& step) { log->push_back(step); };
        VELTRANO2::Application::Dependency root;
        root.launch = [this] { log->push_back("launch"); };
        root.core = std::make_unique<VELTRANO2::Core>(QL2InitParams{}, VELTRANO::PlatformCoreParameter{},
                                                      std::move(holder));
        // The lambda reads `application` when it is called, not now. The member is assigned a few
        // lines below, so the function must not run before that.
        toolbox = std::make_shared<RecordingToolbox>(log, [this] { return application->appModel(); });
        root.toolbox = toolbox;
        root.queue = queue;
        application = std::make_unique<VELTRANO2::Application>(std::move(root));

        VELTRANO2::ApplicationDelegate::Dependency events;
        events.application = application.get();
        // Answers null when has_window is false, the case of an application without a main window.
        events.first_window = [this]() -> VELTRANO2::MainWindowPort* {
            return has_window ? &window : nullptr;
        };
        events.main_window_store = store;
        events.begin_activity = [this] { log->push_back("begin activity"); };
        events.end_activity = [this] { log->push_back("end activity"); };
        events.close_tool_windows = [this] { log->push_back("close tool windows"); };
        // Logs the question and returns what the test put into join_answer, so a test can tell
        // "asked and refused" from "not asked".
        events.confirm_join = [this] {
            log->push_back("asked to join");
            return join_answer;
        };
        events.quit_launch = [this] { log->push_back("launch quit"); };
        events.reflect_vst_mode = [this](QL2AppModel&) { log->push_back("reflectVstMode"); };
        // The address is cut to 40 characters. Short ones such as "veltrano2:vstwarn" stay whole,
        // while checks for the longer join link have to cut their expectation to the same length.
        events.run_uri_command = [this](VELTRANO::PlatformCore&, const std::string& uri) {
            log->push_back("runUriCommand " + uri.substr(0, 40));
        };
        events.queue = queue;
        delegate = std::make_unique<VELTRANO2::ApplicationDelegate>(std::move(events));

        VELTRANO2::VELTRANOApp::Dependency description;
        description.application = application.get();
        description.delegate = delegate.get();
        description.tool_windows = tool_windows;
        description.reload_browsers = [this] { log->push_back("reloadBrowsers"); };
        description.present_login = [this] { log->push_back("presentLogin"); };
        description.quit = [this] { log->push_back("quit"); };
        description.activate = [this] { log->push_back("activate"); };
        // Returns true, so each opening counts as having worked.
        description.open_outside = [this](const std::string& uri) {
            log->push_back("open " + uri);
            return true;
        };
        description.ask_external_link = [this](const std::string& uri) {
            log->push_back("ask " + uri);
            return link_answer;
        };
        description.show_initialization_alert = [this] { log->push_back("initialization alert"); };
        // Showing the dialog and finishing it are separate: the callback is stored, and the test
        // calls importer_done later with a path, or with nullopt for a cancelled dialog.
        description.run_importer = [this](std::function<void(std::optional<std::string>)> done) {
            log->push_back("importer shown");
            importer_done = std::move(done);
        };
        description.login = [this](VELTRANO::PlatformCore&) { log->push_back("login"); };
        description.version = "2.3.1";
        description.queue = queue;
        scene = std::make_unique<VELTRANO2::VELTRANOApp>(std::move(description));
    }

    std::size_t count(const std::string& entry) const {
        return static_cast<std::size_t>(std::count(log->begin(), log->end(), entry));
    }
    // Index of the first matching entry, or -1. The ordering loops start with `previous` at -1 and
    // demand a strictly greater position, so a step that is absent fails as well as one that comes
    // too early.
    std::ptrdiff_t at(const std::string& entry) const {
        const auto found = std::find(log->begin(), log->end(), entry);
        return found == log->end() ? -1 : found - log->begin();
    }
    // An assertion in a helper needs a void function; it ends the helper, while the calling test
    // goes on.
    void post(VELTRANO2::ShellNotification key, const std::string& object = std::string()) {
        ASSERT_TRUE(VELTRANO2::postShellNotification(key, object));
    }

    // Stands before the window and the tool windows because members are initialised in the order
    // of declaration and both take the log in their initialisers.
    std::shared_ptr<Log> log = std::make_shared<Log>();
    std::shared_ptr<VELTRANO::ManualMainQueue> queue = std::make_shared<VELTRANO::ManualMainQueue>();
    // Not owned here; it points to the engine made last and is null until the first one exists.
    ModelTestEngine* engine = nullptr;
    int engines_made = 0;
    RecordingWidget ask_external, activity, app_state, session_state, backing_track, selected_song;
    std::shared_ptr<RecordingToolbox> toolbox;
    RecordingWindow window{log};
    bool has_window = true;
    std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
    std::shared_ptr<RecordingToolWindows> tool_windows = std::make_shared<RecordingToolWindows>(log);
    bool join_answer = false;
    VELTRANO2::ExternalLinkAnswer link_answer;
    std::function<void(std::optional<std::string>)> importer_done;
    std::unique_ptr<VELTRANO2::Application> application;
    std::unique_ptr<VELTRANO2::ApplicationDelegate> delegate;
    std::unique_ptr<VELTRANO2::VELTRANOApp> scene;

private:
    std::shared_ptr<VELTRANO::MainQueue> m_previous;
    std::vector<VELTRANO::NotificationCenter::ObserverId> m_observers;
};

TEST_F(ApplicationFixture, TheStartBindsThreeDispatchersAndTheEndUnbindsThemBeforeTheEngineGoes) {
    make();
    scene->start();
    EXPECT_EQ(scene->windowTitle(), "VELTRANO 2.3.1");
    ASSERT_NE(application->appModel(), nullptr);
    // The copies hold shared ownership, so the dispatchers can still be asked for their widget
    // count after terminate().
    const std::vector<std::shared_ptr<QL2EventDispatcher>> bound =
        application->appModel()->attachedDispatchers();
    // Guards the end() - 3 below, which would leave the vector if fewer were attached.
    ASSERT_GE(bound.size(), 3U);
    // The engine's own observers come first; ours follow in the order of binding.
    const std::vector<std::shared_ptr<QL2EventDispatcher>> ours(bound.end() - 3, bound.end());
    EXPECT_EQ(ours, (std::vector<std::shared_ptr<QL2EventDispatcher>>{
                        application->lifecycleSystem()->dispatcher(), application->navigator()->dispatcher(),
                        toolbox->dispatcher()}));
    // The launch step precedes the core, and the toolbox is bound before the login starts.
    EXPECT_LT(at("launch"), at("core made"));
    EXPECT_LT(at("toolbox initiate"), at("login"));

    // Emptied so that the positions below belong to the shut-down alone.
    log->clear();
    application->terminate();
    for (const auto& dispatcher : ours) {
        EXPECT_EQ(dispatcher->widgetModelCount(), 0U);
    }
    const std::ptrdiff_t phase1 = at("core phase 1");
    // A position of -1 would make the range of the count below invalid, so the test stops here if
    // the phase was not logged.
    ASSERT_GE(phase1, 0);
    // Counts the detachments logged ahead of the core's first phase, one for each of the three
    // dispatchers.
    EXPECT_EQ(std::count(log->begin(), log->begin() + phase1, "Detach"), 3)
        << "all three before the core's end";
    EXPECT_FALSE(application->isInitiated());
}

// Checks the notification and the alert separately, then that neither toolbox nor login followed
// and that no timer was left running.
TEST_F(ApplicationFixture, AnEngineThatCannotBeMadeAlertsOnceAndBindsNothing) {
    make(false);
    scene->start();
    EXPECT_EQ(count("appInitializationFailed()"), 1U);
    EXPECT_EQ(count("initialization alert"), 1U);
    EXPECT_TRUE(scene->isAlertedInitialization());
    EXPECT_EQ(count("toolbox initiate"), 0U);
    EXPECT_EQ(count("login"), 0U);
    EXPECT_EQ(application->core().liveTimerCount(), 0);
    // The zoom is at its plain 100 per cent although no engine could supply a value.
    EXPECT_EQ(scene->zoomFactor(), 100.0);
    // Addresses then reach neither engine nor core, and the window still comes to the front.
    delegate->didFinishLaunching();
    delegate->openUris({"veltrano2:vstwarn"});
    EXPECT_EQ(count("reflectVstMode"), 0U);
    EXPECT_EQ(count("runUriCommand veltrano2:vstwarn"), 0U);
    EXPECT_EQ(count("present"), 1U);
}

TEST_F(ApplicationFixture, ARestartRunsOnceWithTheNewEngineAndTheLaunchStaysSingle) {
    make();
    scene->start();
    // Called once more after the start and before the log is cleared, so the later count of
    // "launch" covers the restart alone.
    application->preprocess();
    log->clear();
    // Widget 1 of the lifecycle panel holding 3, together with the notification, is what sets off
    // the restart.
    app_state.value = 3;
    engine->notify(1, kLifecyclePanel);
    queue->runPending();
    // One engine from the start and one from the restart; the order below means nothing unless the
    // second was made.
    ASSERT_EQ(engines_made, 2);
    const std::vector<std::string> order = {"core phase 2", "reloadBrowsers", "core made", "toolbox initiate",
                                            "login"};
    std::ptrdiff_t previous = -1;
    for (const std::string& step : order) {
        const std::ptrdiff_t position = at(step);
        EXPECT_GT(position, previous) << step;
        previous = position;
    }
    EXPECT_EQ(count("reloadBrowsers"), 1U);
    EXPECT_EQ(count("launch"), 0U) << "preprocess ran once, before the restart";
    // The navigator now speaks to the new engine: presence reaches its widget 26.
    activity.actions.clear();
    delegate->willBecomeActive();
    EXPECT_EQ(activity.actions.size(), 1U);
}

TEST_F(ApplicationFixture, OpenedAddressesTakeOnePluginCheckAndRunInOrder) {
    make();
    scene->start();
    // Has to be stored before didFinishLaunching(), which applies it to the window.
    store->stored = ContentSize{900, 600};
    delegate->didFinishLaunching();
    EXPECT_EQ(count("begin activity"), 1U);
    EXPECT_EQ(count("setContentSize 900x600"), 1U);
    log->clear();
    // Both addresses go in as one list, so the expected log holds one plug-in check in front, the
    // two commands in the given order and one present at the end.
    delegate->openUris({"veltrano2:vstwarn", "veltrano2:twitterLinked"});
    EXPECT_EQ(*log, (Log{"reflectVstMode", "runUriCommand veltrano2:vstwarn",
                         "runUriCommand veltrano2:twitterLinked", "present"}));
}

TEST_F(ApplicationFixture, OversizedForeignAndUnaskedJoinLinksAreDroppedAndNeverLogged) {
    veltrano_test::TempFolder folder("veltrano-app-log");
    const std::shared_ptr<VELTRANO::IVTInternalLog> internal_log =
        VELTRANO::IVTInternalLog::getSingletonInstance();
    // Started before the application is made, so that everything written from then on is part of
    // the text searched at the end.
    internal_log->start(folder.path().string());
    make();
    scene->start();
    delegate->didFinishLaunching();
    log->clear();
    const std::string secret = "s3cretPassw0rd";
    // The filler alone has the full permitted length, so with the text in front of it the address
    // is over the limit.
    const std::string oversized =
        "veltrano2:joingroup?password=" + secret + std::string(VELTRANO2::kMaxOpenedUriBytes, 'x');
    // A join link's body is Base64: "joingroup?room_id=r1&groupname=g&password=s3cretPassw0rd&mode=0".
    const std::string join_body =
        "am9pbmdyb3VwP3Jvb21faWQ9cjEmZ3JvdXBuYW1lPWcmcGFzc3dvcmQ9czNjcmV0UGFzc3cwcmQmbW9kZT0w";
    const std::string join = "veltrano2:" + join_body;
    // Neither address is accepted, so even the plug-in check is left out and the window alone is
    // brought forward.
    delegate->openUris({oversized, "https://a.test/?code=" + secret});
    EXPECT_EQ(*log, (Log{"present"})) << "nothing reaches the engine or the core";

    // One join attempt: the session state and the user's answer go in; whether the question
    // appears and whether the command runs is expected.
    struct Case {
        int session_state;
        bool answer;
        bool asked;
        bool runs;
    };
    // In states 0 and 2 the link runs without a question. In 3 and 4 the user is asked first, and
    // the answer decides: state 4 with false drops the link, state 4 with true runs it.
    for (const Case& c :
         {Case{0, false, false, true}, Case{2, false, false, true}, Case{3, false, true, false},
          Case{4, false, true, false}, Case{4, true, true, true}}) {
        log->clear();
        session_state.value = c.session_state;
        join_answer = c.answer;
        delegate->openUris({join});
        EXPECT_EQ(count("asked to join"), c.asked ? 1U : 0U) << c.session_state;
        EXPECT_EQ(count("runUriCommand " + join.substr(0, 40)), c.runs ? 1U : 0U) << c.session_state;
    }
    // The internal log is ended before its folder is read.
    internal_log->end();
    const std::string written = veltrano_test::readFolderBytes(folder.path());
    // The two schemes must be present. This shows that the dropped addresses were noted in the log
    // at all, so the absence of the secret below has a meaning.
    EXPECT_NE(written.find("scheme:veltrano2"), std::string::npos) << written;
    EXPECT_NE(written.find("scheme:https"), std::string::npos) << written;
    EXPECT_EQ(written.find(secret), std::string::npos) << "an opened address reached the log";
    // The password inside the join link is encoded, so the search for the plain secret cannot find
    // it. The first 24 characters, which encode "joingroup?room_id=", would also reveal a link
    // logged in shortened form.
    EXPECT_EQ(written.find(join_body.substr(0, 24)), std::string::npos) << "a join link reached the log";
}

TEST_F(ApplicationFixture, TheShutDownRunsInItsOrderAndTheMainWindowKeepsItsContentSize) {
    make();
    scene->start();
    delegate->didFinishLaunching();
    // Changed after the launch, so the stored value can come only from the closing of the window.
    window.size = ContentSize{1280, 800};
    scene->mainWindowWillClose();
    EXPECT_EQ(store->stored, (ContentSize{1280, 800})) << "the content size, not the frame";
    log->clear();
    delegate->willTerminate();
    // Called twice on purpose; the count of "launch quit" at the end has to stay at 1.
    delegate->willTerminate();
    // The user-visible parts end first, then the dispatchers detach, and the core's two phases
    // follow before the launch itself quits. Other entries may lie between these.
    const std::vector<std::string> order = {"end activity",
                                            "close tool windows",
                                            "appWillTerminate()",
                                            "webCommunicationViewWillClose(" + kSystemTool + ")",
                                            "Detach",
                                            "core phase 1",
                                            "core phase 2",
                                            "launch quit"};
    std::ptrdiff_t previous = -1;
    for (const std::string& step : order) {
        const std::ptrdiff_t position = at(step);
        EXPECT_GT(position, previous) << step;
        previous = position;
    }
    EXPECT_EQ(count("launch quit"), 1U) << "a second termination does nothing";
}

// Each case sets widget 20 and the user's answer, posts one link and compares the complete log, so
// an unexpected question or opening fails too.
TEST_F(ApplicationFixture, ExternalLinksFollowWidget20AndOnlyWebAndMailLeave) {
    make();
    scene->start();
    struct Case {
        const char* uri;
        int ask_first;
        // The first flag is whether to open the link, the second the tick that is stored in widget
        // 20.
        VELTRANO2::ExternalLinkAnswer answer;
        Log expected;
        std::size_t widget_writes;
    };
    // With widget 20 at 0 a web link opens at once; at 1 it is asked about. The tick counts only
    // together with a yes: {false, true} writes nothing, {true, true} writes once. The file,
    // javascript and veltrano2 addresses are neither asked about nor opened, whatever the widget
    // holds.
    const std::vector<Case> cases = {
        {"https://a.test/", 0, {}, {"open https://a.test/"}, 0},
        {"mailto:x@a.test", 1, {false, true}, {"ask mailto:x@a.test"}, 0},
        {"http://a.test/", 1, {true, false}, {"ask http://a.test/", "open http://a.test/"}, 0},
        {"http://a.test/", 1, {true, true}, {"ask http://a.test/", "open http://a.test/"}, 1},
        {"file:///etc/passwd", 0, {}, {}, 0},
        {"javascript:alert(1)", 1, {true, true}, {}, 0},
        {"veltrano2:vstwarn", 0, {}, {}, 0},
    };
    for (const Case& c : cases) {
        log->clear();
        ask_external.actions.clear();
        ask_external.value = c.ask_first;
        link_answer = c.answer;
        post(VELTRANO2::ShellNotification::requestUrl, c.uri);
        EXPECT_EQ(*log, c.expected) << c.uri;
        EXPECT_EQ(ask_external.actions.size(), c.widget_writes) << c.uri;
        if (c.widget_writes == 1) {
            // The tick writes 0, the value with which the first case opened its link without
            // asking.
            EXPECT_EQ(ask_external.actions.front(), "DoIt(int 0)");
        }
    }
}

// With no engine there is no widget 20 to read, and the link is asked about instead of being
// opened directly. The tick in the answer has nowhere to be stored, and the link still opens.
TEST_F(ApplicationFixture, WithoutAnEngineALinkIsAskedAndATickChangesNothing) {
    make(false);
    scene->start();
    log->clear();
    link_answer = {true, true};
    post(VELTRANO2::ShellNotification::requestUrl, "https://a.test/");
    EXPECT_EQ(*log, (Log{"ask https://a.test/", "open https://a.test/"}));
}

TEST_F(ApplicationFixture, OneImportAtATimeAndTheRequestingToolComesBack) {
    make();
    scene->start();
    log->clear();
    // The object carries two parts split by a newline; the second is the id of the tool that is
    // shown again when the dialog ends.
    post(VELTRANO2::ShellNotification::presentFileImporter, "9\ntool-a");
    // Arrives while the first dialog is still open and is dropped: no second dialog is shown, and
    // it is tool-a that comes back.
    post(VELTRANO2::ShellNotification::presentFileImporter, "9\ntool-b");
    EXPECT_EQ(count("importer shown"), 1U);
    EXPECT_TRUE(scene->isPresentedImporter());
    // Outside a session the file reaches nothing, and the tool is shown again all the same.
    session_state.value = 0;
    // Finishing the dialog also clears the presented state, which is what allows the next request
    // further down.
    importer_done("/music/take.wav");
    EXPECT_EQ(backing_track.actions.size(), 0U);
    EXPECT_EQ(count("openTool tool-a"), 1U);
    EXPECT_FALSE(scene->isPresentedImporter());
    // In a session the picked file reaches the backing track (path) and the studio (name).
    session_state.value = 4;
    post(VELTRANO2::ShellNotification::presentFileImporter, "9\ntool-b");
    importer_done("/music/take 2.wav");
    // The backing track gets the full path, the studio the last path component, with the blank in
    // the name kept.
    EXPECT_EQ(backing_track.actions, (std::vector<std::string>{"DoIt(text /music/take 2.wav)"}));
    EXPECT_EQ(selected_song.actions, (std::vector<std::string>{"DoIt(text take 2.wav)"}));
    EXPECT_EQ(count("openTool tool-b"), 1U);
    // A cancelled dialog shows the tool and clears the request.
    post(VELTRANO2::ShellNotification::presentFileImporter, "9\ntool-c");
    // Nullopt is the cancelled dialog.
    importer_done(std::nullopt);
    EXPECT_EQ(count("openTool tool-c"), 1U);
    EXPECT_FALSE(scene->isPresentedImporter());
}

TEST_F(ApplicationFixture, DropsToolWindowsAndSessionStateReachTheirTargets) {
    make();
    scene->start();
    log->clear();
    session_state.value = 0;
    post(VELTRANO2::ShellNotification::fileDropped, "/music/a.wav");
    queue->runPending();
    EXPECT_EQ(*log, (Log{"activate"})) << "outside a session only the application comes forward";
    // A direct call reports the refusal through its return value, and the backing track stays
    // untouched.
    EXPECT_FALSE(scene->assignAudioFile("/music/a.wav"));
    EXPECT_TRUE(backing_track.actions.empty());

    log->clear();
    session_state.value = 4;
    post(VELTRANO2::ShellNotification::fileDropped, "/music/a.wav");
    // Checked before the queue runs: coming forward is immediate, opening the audio player is
    // deferred.
    EXPECT_EQ(*log, (Log{"activate"})) << "the tool window comes later";
    queue->runPending();
    EXPECT_EQ(*log, (Log{"activate", std::string("openTool ") + VELTRANO2::VELTRANOApp::kAudioPlayerToolId}));
    EXPECT_EQ(backing_track.actions, (std::vector<std::string>{"DoIt(text /music/a.wav)"}));
    EXPECT_EQ(selected_song.actions, (std::vector<std::string>{"DoIt(text a.wav)"}));

    log->clear();
    post(VELTRANO2::ShellNotification::presentTool, "tool-a");
    post(VELTRANO2::ShellNotification::closeTool, "tool-a");
    // Docking a tool closes its separate window, hence "closeTool tool-b" below. The two requests
    // with an empty id leave no entry.
    post(VELTRANO2::ShellNotification::dockTool, "tool-b");
    post(VELTRANO2::ShellNotification::dockTool, "");
    post(VELTRANO2::ShellNotification::closeTool, "");
    EXPECT_TRUE(log->empty()) << "the tool windows act later";
    queue->runPending();
    // The deferred steps run in the order in which they were posted.
    EXPECT_EQ(*log, (Log{"openTool tool-a", "closeTool tool-a", "closeTool tool-b"}));

    log->clear();
    // The state travels as text; the scene turns it into isInSession() and passes the number on to
    // the tool windows.
    post(VELTRANO2::ShellNotification::sessionStateChanged, "4");
    EXPECT_TRUE(scene->isInSession());
    post(VELTRANO2::ShellNotification::sessionStateChanged, "0");
    EXPECT_FALSE(scene->isInSession());
    post(VELTRANO2::ShellNotification::zoomFactorChanged, "150");
    EXPECT_EQ(scene->zoomFactor(), 150.0);
    post(VELTRANO2::ShellNotification::quitApplication);
    post(VELTRANO2::ShellNotification::presentLogin);
    queue->runPending();
    // The whole log is compared, so the zoom change is also shown to have caused none of these
    // entries.
    EXPECT_EQ(*log, (Log{"toolSession 4", "toolSession 0", "quit", "presentLogin"}));
}

// The scheme comes back in the case it was written in. Text without a colon, with nothing before
// it or with a digit in front gives an empty scheme.
TEST(OpenedUris, SchemesAndJoinLinks) {
    EXPECT_EQ(VELTRANO2::uriScheme("veltrano2:joingroup?x"), "veltrano2");
    EXPECT_EQ(VELTRANO2::uriScheme("HTTPS://a"), "HTTPS");
    EXPECT_EQ(VELTRANO2::uriScheme("no scheme"), "");
    EXPECT_EQ(VELTRANO2::uriScheme(":x"), "");
    EXPECT_EQ(VELTRANO2::uriScheme("2x:y"), "");
    // The body is recognised after Base64 decoding; the next line has a plain body that is no join
    // request.
    EXPECT_TRUE(VELTRANO2::isJoinLink("veltrano2:am9pbmdyb3VwP3Jvb21faWQ9YQ=="));  // "joingroup?room_id=a"
    EXPECT_FALSE(VELTRANO2::isJoinLink("veltrano2:login?code=a"));
    // The prefix "veltrano2:" has 10 characters, so 10 fewer fillers give exactly the maximum,
    // which is accepted. With 9 fewer the address is one byte longer and is refused.
    EXPECT_TRUE(
        VELTRANO2::acceptOpenedUri("veltrano2:" + std::string(VELTRANO2::kMaxOpenedUriBytes - 10, 'a')));
    EXPECT_FALSE(
        VELTRANO2::acceptOpenedUri("veltrano2:" + std::string(VELTRANO2::kMaxOpenedUriBytes - 9, 'a')));
}

}  // namespace
