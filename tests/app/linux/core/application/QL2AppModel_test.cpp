// The engine model: its start and failure, its end and what follows it, the dispatchers it attaches and
// the re-initialisation, over a recording test engine and over the real engine with its events crossing
// the main queue.

#include <QL2AppModel.h>
#include <QL2EventDispatcher.h>
#include <QL2WidgetModel.h>

#include "ModelTestEngine.h"

#include <Core.h>
#include <DeploymentParams.h>
#include <IQLWebApi.h>
#include <ManualMainQueue.h>
#include <QLAppDrvStandin.h>
#include <QLAppEntry.h>
#include <QLAppNullObjects.h>
#include <QLAppEngine.h>
#include <QLMIDIController.h>
#include <QLWebApi_.h>
#include <TempFolder.h>
#include <smem.h>
#include <smem_bridge.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

using model_test::Log;
using model_test::ModelTestEngine;

// ---- over the recording engine ----

TEST(QL2AppModelStart, AFailedInitialiseDestroysMidiOutThenMidiInThenTheEngine) {
    const auto log = std::make_shared<Log>();
    // The false asks for an engine whose Initialize fails. init must then hand back null instead
    // of a half-started model, so a caller only has to check the pointer.
    EXPECT_EQ(QL2AppModel::init(model_test::testParts(log, nullptr, false)), nullptr);
    // No Finalize entry appears: an engine that never initialised is destroyed without being
    // finalized. The MIDI devices go first here, the reverse of a normal end, where the engine is
    // destroyed before them.
    EXPECT_EQ(*log, (Log{"Initialize", "midi out", "midi in", "engine"}));

    QL2AppModelParts no_engine = model_test::testParts(log, nullptr);
    // A factory may also give no engine at all. init has to notice the empty pointer before
    // calling Initialize on it and end with the same null result.
    no_engine.make_engine = [] { return std::unique_ptr<QLApp>(); };
    EXPECT_EQ(QL2AppModel::init(std::move(no_engine)), nullptr);
}

TEST(QL2AppModelStart, TheEngineGetsTheRecordAsGiven) {
    const auto log = std::make_shared<Log>();
    // Filled in by testParts when the model makes its engine. The model owns the engine, so the
    // pointer may be used only until finalize.
    ModelTestEngine* engine = nullptr;
    QL2InitParams params;
    params.resPlaytest48KHzPath = "/sounds/playtest48.wav";
    // The zero in second place shows whether the sound travels as counted bytes: passed through a
    // C string, it would arrive as one byte instead of four.
    params.resAlertJoin48KHzWAV = {0x52, 0x00, 0xFF, 0x46};
    params.i18nEllipsis = "\xE2\x80\xA6";
    auto model = QL2AppModel::initWithParams(params, model_test::testParts(log, &engine));
    ASSERT_NE(model, nullptr);
    // This refers into the engine itself, so every check on it has to come before the finalize at
    // the end.
    const QLAppInitParam& given = engine->last_param;
    EXPECT_EQ(given.member_limit, 10);
    EXPECT_EQ(given.driver_auto_start, 1);
    EXPECT_EQ(given.midi_in, model->midiIn());
    EXPECT_EQ(given.midi_out, model->midiOut());
    // The shell gave no web client: the engine gets the process-wide one.
    EXPECT_EQ(given.webapi, qlwebapi::getQLWebApiInstance().get());
    // Paths and sounds the shell left unset reach the engine as empty strings, and the 44 kHz and
    // 48 kHz entries are filled independently: setting one does not fill the other.
    EXPECT_EQ(given.play_test_path_44k, "");
    EXPECT_EQ(given.play_test_path_48k, "/sounds/playtest48.wav");
    // The explicit length 4 is needed because the string constructor would otherwise stop at the
    // embedded zero and the comparison would be with a single byte.
    EXPECT_EQ(given.alarm_join_48k, std::string("\x52\x00\xFF\x46", 4));
    EXPECT_EQ(given.alarm_error_44k, "");
    EXPECT_EQ(given.ellipsis, "\xE2\x80\xA6");
    EXPECT_TRUE(model->isRunning());
    model->finalize();
}

// One row of the fallback: what the shell gave, what the launch option says, and the address that
// must come out. A missing value and an empty one are separate inputs, but both mean that the next
// source is asked.
struct AddressCase {
    const char* what;
    std::optional<std::string> given;
    std::optional<std::string> launch_option;
    std::string chosen;
};

TEST(QL2AppModelStart, BaseAddressesFallBackToTheLaunchOptionThenTheDeploymentDefault) {
    veltrano_test::TempFolder folder;
    ASSERT_TRUE(folder.made());
    const std::string deployment = (folder.path() / "deployment.json").string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is named as the deployment file below.
    std::ofstream(deployment) << R"({"web_api_default_base_uri": "https://api.deployed.test/",)"
                              << R"( "website_default_base_uri": "https://www.deployed.test/"})";
    qlconstparam::setDeploymentFile(deployment);
    // Each source is tried only when the one before it gives nothing. In the row "empty given",
    // the shell's "" is passed over and the option's address wins; in "empty option" both are ""
    // and the address comes from the deployment file.
    const std::vector<AddressCase> cases = {
        {"given", "https://api.given.test/", "https://api.option.test/", "https://api.given.test/"},
        {"empty given", "", "https://api.option.test/", "https://api.option.test/"},
        {"none given", std::nullopt, "https://api.option.test/", "https://api.option.test/"},
        {"empty option", "", "", "https://api.deployed.test/"},
        {"no option", std::nullopt, std::nullopt, "https://api.deployed.test/"},
    };
    for (const AddressCase& test : cases) {
        const auto log = std::make_shared<Log>();
        // Each row gets its own client, so the address and the accepting state left by one row
        // cannot satisfy the checks of the next.
        auto webapi = std::make_shared<qlwebapi::QLWebApi_>();
        QL2AppModelParts parts = model_test::testParts(log, nullptr);
        parts.webapi = webapi;
        // The lambda keeps a reference to the row, which stays valid because the table outlives
        // the model made in this pass.
        parts.launch_web_api_uri = [&test] { return test.launch_option; };
        QL2InitParams params;
        params.webApiBaseUri = test.given;
        auto model = QL2AppModel::initWithParams(params, std::move(parts));
        ASSERT_NE(model, nullptr) << test.what;
        EXPECT_TRUE(webapi->canAcceptRequest()) << test.what;
        EXPECT_EQ(webapi->webApiBaseUri(), test.chosen) << test.what;
        // The rows vary only the web API address. The website address is never given, so it comes
        // from the deployment file every time, with the page name appended.
        EXPECT_EQ(webapi->getMyProfilePageUri(), "https://www.deployed.test/mypage") << test.what;
        model->finalize();
        // The test still holds the client, so it is alive here: finalize has to stop it explicitly
        // and cannot rely on its destruction.
        EXPECT_FALSE(webapi->canAcceptRequest()) << test.what;
    }
    // The file name is set outside the model and would outlast this test, while the folder it
    // points into goes away with the test.
    qlconstparam::setDeploymentFile("");
}

TEST(QL2AppModelEnd, FinalizeEndsInOrderAndEverythingAfterItDoesNothing) {
    const auto log = std::make_shared<Log>();
    ModelTestEngine* engine = nullptr;
    auto model = QL2AppModel::init(model_test::testParts(log, &engine));
    ASSERT_NE(model, nullptr);
    // This points at the model's own shared pointer. Taking a weak pointer from it lets the test
    // see the engine die without adding an owner that would keep it alive.
    const std::shared_ptr<QLApp>* owner = QL2AppModelRawAppModel(model.get());
    const std::weak_ptr<QLApp> weak_engine = *owner;
    model->attachEventDispatcher(std::make_shared<QL2EventDispatcher>());
    model->attachEventDispatcher(std::make_shared<QL2EventDispatcher>());
    // Dropping the start-up and attach entries leaves just what finalize itself causes.
    log->clear();

    model->finalize();
    // One Detach for each of the two dispatchers comes first, so no observer is left when the
    // engine finalizes. The engine is destroyed before the MIDI devices because it was given plain
    // pointers to them at its start.
    EXPECT_EQ(*log, (Log{"Detach", "Detach", "Finalize(true)", "engine", "midi in", "midi out"}));
    EXPECT_TRUE(weak_engine.expired());
    EXPECT_FALSE(model->isRunning());
    EXPECT_EQ(model->app(), nullptr);

    log->clear();
    // Each row is a call the shell may still make after the end. The chained ones also need the
    // methods to keep returning the model when they have nothing to do.
    const std::vector<std::pair<const char*, std::function<void()>>> after = {
        {"finalize", [&] { model->finalize(); }},
        {"prepare", [&] { model->prepare(true); }},
        {"wakeUp", [&] { model->wakeUp(true); }},
        {"reflectVstMode", [&] { model->reflectVstMode(); }},
        {"timers", [&] { model->shortCycleTimerDidFired().longCycleTimerDidFired(); }},
        {"sleep", [&] { model->systemWillSuspend().systemDidResumed(); }},
        {"driver", [&] { model->startAudioDriver().stopAudioDriver(); }},
        {"attach", [&] { model->attachEventDispatcher(std::make_shared<QL2EventDispatcher>()); }},
        {"dispatch", [&] { model->forceDispatch().detachAllEventDispatcher(); }},
        {"reInit", [&] { model->reInit(QL2InitParams{}); }},
    };
    // The log is not cleared between rows, so an entry written by one call fails all the later
    // rows too: the first name reported is the one to look at.
    for (const auto& [what, call] : after) {
        call();
        EXPECT_EQ(*log, Log{}) << what;
        EXPECT_TRUE(model->attachedDispatchers().empty()) << what;
        EXPECT_EQ(model->midiController(), nullptr) << what;
    }
    // The destructor finalizes a running model, so it has to recognise one that has already ended
    // and add no second Finalize.
    model.reset();
    EXPECT_EQ(*log, Log{});
}

TEST(QL2AppModelEnd, AModelDestroyedRunningFinalizesItself) {
    const auto log = std::make_shared<Log>();
    auto model = QL2AppModel::init(model_test::testParts(log, nullptr));
    ASSERT_NE(model, nullptr);
    log->clear();
    model.reset();
    // The same sequence as an explicit finalize. There are no Detach entries because neither a
    // dispatcher nor a wake-up's MIDI controller was attached.
    EXPECT_EQ(*log, (Log{"Finalize(true)", "engine", "midi in", "midi out"}));
}

TEST(QL2AppModelCalls, ShellCallsReachTheEngineInTurn) {
    const auto log = std::make_shared<Log>();
    auto model = QL2AppModel::init(model_test::testParts(log, nullptr));
    ASSERT_NE(model, nullptr);
    log->clear();
    model->prepare(true)
        .wakeUp(false)
        .shortCycleTimerDidFired()
        .longCycleTimerDidFired()
        .systemWillSuspend()
        .systemDidResumed()
        .startAudioDriver()
        .stopAudioDriver();
    // The Attach after Wakeup(false) is not a shell call: waking up creates the MIDI controller,
    // which registers with the engine as an observer. It must come after the engine's own wake-up.
    EXPECT_EQ(*log, (Log{"Prepare(true)", "Wakeup(false)", "Attach", "OnShortCycleTimer", "OnLongCycleTimer",
                         "OnSuspend", "OnResume", "StartAudioDriver", "StopAudioDriver"}));
    model->finalize();
}

TEST(QL2AppModelCalls, AWakeUpReplacesTheMidiController) {
    const auto log = std::make_shared<Log>();
    ModelTestEngine* engine = nullptr;
    auto model = QL2AppModel::init(model_test::testParts(log, &engine));
    ASSERT_NE(model, nullptr);
    model->wakeUp(false);
    // Held weakly, so that the test does not itself keep the first controller alive past the
    // second wake-up.
    const std::weak_ptr<QLMIDIController> first = model->midiController();
    ASSERT_FALSE(first.expired());
    EXPECT_EQ(first.lock()->App(), model->app());
    model->wakeUp(false);
    EXPECT_TRUE(first.expired());
    EXPECT_NE(model->midiController(), nullptr);
    EXPECT_EQ(engine->observerCount(), 1U);  // the model took the first controller off the list
    model->finalize();
}

// ---- over the real engine ----

class RealEngineModel : public ::testing::Test {
protected:
    // The manual queue holds posted tasks until runPending, which lets each test choose whether an
    // event runs before or after the model ends.
    void SetUp() override { m_previous_queue = VELTRANO::MainQueue::install(m_queue); }
    void TearDown() override {
        // Tasks a test left behind run here, while its queue is still the installed one, before
        // the earlier queue is put back.
        m_queue->runPending();
        VELTRANO::MainQueue::install(m_previous_queue);
    }

    // Builds a model on the real engine without MIDI ports and, by default, without a real audio
    // driver. Unless asked, it stays out of the shared core facade, so models can follow one
    // another. The driver is borrowed and has to outlive the model.
    std::unique_ptr<QL2AppModel> makeModel(IQLAppAudioDriver* driver = &QLAppDrvUndef::instance(),
                                           bool hand_to_core = false) {
        QL2AppModelParts parts;
        parts.audio_driver = [driver] { return driver; };
        parts.midi_backend = PLATFORM_MIDI_BACKEND_NONE;
        parts.hand_to_core = hand_to_core;
        return QL2AppModel::init(std::move(parts));
    }

    /** A dispatcher watching the main panel's message widget, recording the message it reads. */
    std::shared_ptr<QL2EventDispatcher> messageWatcher(const QL2AppModel& model,
                                                       std::vector<std::int64_t>& seen) {
        // The block writes through a reference to the caller's vector, so the dispatcher must be
        // detached before that vector goes out of scope.
        auto dispatcher = std::make_shared<QL2EventDispatcher>(
            [&seen](QL2WidgetModel& widget) { seen.push_back(widget.integerValue()); });
        dispatcher->addWidgetModel(QL2WidgetModel::initWithWidget(
            &model, static_cast<QL2WidgetType>(kMessageWidget), QL2PanelTypeMain));
        return dispatcher;
    }

    /** Web-service notifications of kind 1 (message 44), posted from a worker as the client posts them. */
    static void postFromWorker(const QL2AppModel& model, int count) {
        QLApp_* engine = dynamic_cast<QLApp_*>(model.app());
        ASSERT_NE(engine, nullptr);
        std::thread worker([engine, count] {
            for (int i = 0; i < count; ++i) {
                QLAppProcessWebApiNotification(engine, qlwebapi::NotifyEvent{1, "notice"});
            }
        });
        // Once the worker is joined, all its events are in the queue and none has run, so what
        // happens next depends only on the test's own order of calls.
        worker.join();
    }

    static constexpr int kMessageWidget = 38;
    static constexpr std::int64_t kWebMessage = 44;

    std::shared_ptr<VELTRANO::ManualMainQueue> m_queue = std::make_shared<VELTRANO::ManualMainQueue>();
    std::shared_ptr<VELTRANO::MainQueue> m_previous_queue;
};

TEST_F(RealEngineModel, TheEngineIsHandedToTheCoreFacadeUnlessTheModelIsASecondOne) {
    // Made first in spite of its name: after it the facade must still hold no engine, and only the
    // model created with true may fill it.
    auto second = makeModel(&QLAppDrvUndef::instance(), false);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(VELTRANO::Core::shared().qlApp(), nullptr);
    auto first = makeModel(&QLAppDrvUndef::instance(), true);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(VELTRANO::Core::shared().qlApp(), first->app());
    // The shell's order: the core lets go of the engine before the model ends it.
    VELTRANO::Core::shared().finalizePhase1();
    EXPECT_EQ(VELTRANO::Core::shared().qlApp(), nullptr);
    first->finalize();
    second->finalize();
}

TEST_F(RealEngineModel, AWorkerEventReachesTheDispatcherWhileTheModelRuns) {
    auto model = makeModel();
    ASSERT_NE(model, nullptr);
    std::vector<std::int64_t> seen;
    model->attachEventDispatcher(messageWatcher(*model, seen));
    postFromWorker(*model, 1);
    // The web client's worker may also post its first profile tick meanwhile: at least the event runs.
    EXPECT_GE(m_queue->runPending(), 1U);
    EXPECT_EQ(seen, std::vector<std::int64_t>{kWebMessage});
    model->detachAllEventDispatcher().finalize();
}

TEST_F(RealEngineModel, AWorkerEventPostedJustBeforeFinalizeIsDropped) {
    auto model = makeModel();
    ASSERT_NE(model, nullptr);
    std::vector<std::int64_t> seen;
    model->attachEventDispatcher(messageWatcher(*model, seen));
    // The event is queued while the engine lives but is not run until after finalize, the case in
    // which a task holding a bare engine pointer would use freed memory.
    postFromWorker(*model, 1);
    model->detachAllEventDispatcher().finalize();
    // The task runs and finds the engine ended: the event is freed without reaching the gone engine.
    EXPECT_GE(m_queue->runPending(), 1U);
    EXPECT_EQ(seen, std::vector<std::int64_t>{});
}

TEST_F(RealEngineModel, ANewModelInTheSameTurnNeverRunsTheOldEnginesEvents) {
    auto old_model = makeModel();
    ASSERT_NE(old_model, nullptr);
    std::vector<std::int64_t> old_seen;
    old_model->attachEventDispatcher(messageWatcher(*old_model, old_seen));
    // These three stay queued across the change of models. The new engine may even be allocated at
    // the old one's address, so a task cannot tell by address alone that its engine has gone.
    postFromWorker(*old_model, 3);
    old_model->detachAllEventDispatcher().finalize();
    old_model.reset();

    auto new_model = makeModel();
    ASSERT_NE(new_model, nullptr);
    std::vector<std::int64_t> new_seen;
    new_model->attachEventDispatcher(messageWatcher(*new_model, new_seen));
    m_queue->runPending();
    EXPECT_EQ(old_seen, std::vector<std::int64_t>{});
    EXPECT_EQ(new_seen, std::vector<std::int64_t>{});
    const auto message = QL2WidgetModel::initWithWidget(
        new_model.get(), static_cast<QL2WidgetType>(kMessageWidget), QL2PanelTypeMain);
    // Reading the widget directly covers what the dispatcher cannot show: an old event that
    // changed the new engine's message to 44 without a notification.
    EXPECT_EQ(message->integerValue(), 0);
    new_model->detachAllEventDispatcher().finalize();
}

TEST_F(RealEngineModel, ADispatcherAttachedTwiceIsRegisteredOnce) {
    auto model = makeModel();
    ASSERT_NE(model, nullptr);
    std::vector<std::int64_t> seen;
    const auto dispatcher = messageWatcher(*model, seen);
    const auto never_attached = std::make_shared<QL2EventDispatcher>();
    model->attachEventDispatcher(dispatcher)
        .attachEventDispatcher(dispatcher)
        .detachEventDispatcher(never_attached);
    EXPECT_EQ(model->attachedDispatchers(), std::vector<std::shared_ptr<QL2EventDispatcher>>{dispatcher});
    EXPECT_EQ(dynamic_cast<QLApp_*>(model->app())->observerCount(), 1U);
    // Called on the test's own thread, the notification reaches the dispatcher before the call
    // returns, without runPending. One new entry proves that the second attach did not register it
    // again.
    QLAppNotifyToUI(model->app(), kMessageWidget, 0);
    EXPECT_EQ(seen.size(), 1U);

    model->detachEventDispatcher(dispatcher);
    QLAppNotifyToUI(model->app(), kMessageWidget, 0);
    EXPECT_EQ(seen.size(), 1U);
    EXPECT_EQ(dynamic_cast<QLApp_*>(model->app())->observerCount(), 0U);
    model->finalize();
}

TEST_F(RealEngineModel, ReInitKeepsTheDispatchersAndRestartsOnlyADriverThatRan) {
    for (const bool ran : {true, false}) {
        // Declared before the model, so it is destroyed after it, as the borrowed pointer
        // requires.
        QLAppDrvStandin driver(QLAppDrvStandin::Options{});
        auto model = makeModel(&driver);
        ASSERT_NE(model, nullptr);
        model->prepare(false).wakeUp(ran);
        ASSERT_EQ(driver.IsRunning(), ran);
        // The baseline for the restart check: a driver started once before reInit must stand at
        // two afterwards, and one that never ran must stay at its old count.
        const int starts = driver.startCount();
        std::vector<std::int64_t> seen;
        model->attachEventDispatcher(messageWatcher(*model, seen));

        model->reInit(QL2InitParams{});
        EXPECT_EQ(driver.IsRunning(), ran) << ran;
        EXPECT_EQ(driver.startCount(), starts + (ran ? 1 : 0)) << ran;
        EXPECT_EQ(model->attachedDispatchers().size(), 1U);
        // A started driver clears the message on its own: only the count added by this change matters.
        const std::size_t before = seen.size();
        // The engine is asked for again after reInit instead of being kept from before, and the
        // handle inside the dispatcher has to follow it in the same way.
        QLAppNotifyToUI(model->app(), kMessageWidget, 0);
        EXPECT_EQ(seen.size(), before + 1) << ran;
        model->detachAllEventDispatcher().finalize();
        m_queue->runPending();
    }
}

// The boot check meets the bridge block under the fixed names every process on the machine shares: this
// binary holds the lock of every test that uses them, and removes the names before and after.
class BootCheckedModel : public RealEngineModel {
protected:
    void SetUp() override {
        // A block left by an earlier run would make the test's first existence check fail, so the
        // names are removed before anything else.
        ASSERT_EQ(smem_Unlink(SMEM_VST_BRIDGE_NAME, SMEM_VST_BRIDGE_SEM_NAME), 0);
        RealEngineModel::SetUp();
    }
    void TearDown() override {
        RealEngineModel::TearDown();
        // Removed after the base class has run the remaining tasks, since one of them could still
        // be using the bridge.
        EXPECT_EQ(smem_Unlink(SMEM_VST_BRIDGE_NAME, SMEM_VST_BRIDGE_SEM_NAME), 0);
    }

    static bool exists(const std::string& path) {
        // On Linux, POSIX shared memory shows up as files under /dev/shm, so stat can tell whether
        // the block exists without opening it and thereby creating it.
        struct stat st {};
        return stat(path.c_str(), &st) == 0;
    }
};

TEST_F(BootCheckedModel, ReflectVstModeWithoutAPluginChecksTheBridgeAndSwitchesNothing) {
    auto model = makeModel();
    ASSERT_NE(model, nullptr);
    model->prepare(false).wakeUp(false);
    QLWidgetBinder* driver_list = model->app()->Target(1, 1, "");
    const int selected = driver_list->Value();
    // Preparing and waking up must not have opened the bridge; otherwise the later check could not
    // credit reflectVstMode with it.
    ASSERT_FALSE(exists("/dev/shm/vt_vst_bridge2"));

    model->reflectVstMode();
    // Work that reflectVstMode posted is carried out here, so a driver switch made that way would
    // show in the checks below.
    m_queue->runPending();
    EXPECT_TRUE(exists("/dev/shm/vt_vst_bridge2")) << "the check opened the bridge block";
    EXPECT_EQ(driver_list->Value(), selected);
    EXPECT_TRUE(model->isRunning());
    model->detachAllEventDispatcher().finalize();
}

}  // namespace
