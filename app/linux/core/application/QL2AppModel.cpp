/*
 * Builds one engine with its MIDI devices and web client, drives it for the shell and takes it
 * down again. The start routine fills in the empty parts, works on local owners and moves them
 * into members only once the engine has initialised, so m_app stays null when that fails. From
 * then on m_finalized is the gate: operations that call the engine test it first, because m_app is
 * null again after finalize. Ownership of the engine is shared only so that widget handles can
 * hold weak references. Two globals span all models: the machine-layer flag and the count of
 * running models.
 */
#include "QL2AppModel.h"

#include "QL2EventDispatcher.h"

#include <Core.h>
#include <CoreContext.h>
#include <IQLWebApi.h>
#include <QLWebApi_.h>
#include <LaunchSystem.h>
#include <NavigatorDelegate.h>
#include <PlatformWidgetBroadcaster.h>
#include <QLApp.h>
#include <QLAppDrvSelector.h>
#include <QLAppEntry.h>
#include <QLBootChecker.h>
#include <QLMIDIController.h>
#include <QLMIDIINDevice.h>
#include <QLMIDIOUTDevice.h>
#include <QLMachDep.h>
#include <UriConfig.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// Makes repeated initializeClass calls harmless and lets finalizeClass and detectAudioDriver do
// nothing before the machine layer is up. finalizeClass clears it, so a later initializeClass
// starts the layer again.
bool g_class_initialized = false;
// Widget broadcasting is process-wide: it stays on while any model runs.
int g_running_models = 0;

// The backend is captured by value, so the maker stays valid after the parts record it came from
// has been moved away. An empty optional selects the device's default constructor. The deleter is
// spelled out because QL2Owned carries a std::function, which has no default way to delete.
template <typename T>
std::function<QL2Owned<T>()> deviceMaker(std::optional<PLATFORM_MIDI_BACKEND> backend) {
    return [backend] {
        return QL2Owned<T>(backend ? new T(*backend) : new T(), [](T* device) { delete device; });
    };
}

// Copies by range and not as C text, so zero bytes inside a WAV file survive and the string's size
// equals the vector's.
std::string bytes(const std::vector<std::uint8_t>& data) {
    return {data.begin(), data.end()};
}

/** The given address when it is a non-empty text, else the launch option, else the built-in default. */
std::string chooseBaseUri(const std::optional<std::string>& given,
                          const std::function<std::optional<std::string>()>& launch_option,
                          const std::function<std::string()>& built_in) {
    // An empty text counts as not given at both steps: given "" with launch option "a" yields "a",
    // and "" with "" yields the built-in. Each source is asked only when the one before it has
    // failed.
    if (given && !given->empty()) {
        return *given;
    }
    if (const std::optional<std::string> option = launch_option(); option && !option->empty()) {
        return *option;
    }
    return built_in();
}

}  // namespace

void QL2AppModel::initializeClass() {
    if (!g_class_initialized) {
        (void)QLMachDep::Initialize();
        g_class_initialized = true;
    }
}

void QL2AppModel::finalizeClass() {
    if (g_class_initialized) {
        QLMachDep::Finalize();
        g_class_initialized = false;
    }
}

void QL2AppModel::detectAudioDriver() {
    if (g_class_initialized) {
        QLAppDrv_DetectDrivers();
    }
}

// The block is neither stored nor called; the same holds for the interruption observer below.
bool QL2AppModel::startAudioRouteChangeObserver(const std::function<void()>& /*block*/) {
    return true;
}

bool QL2AppModel::stopAudioRouteChangeObserver() {
    return true;
}

bool QL2AppModel::startAudioInterruptionObserver(const std::function<void()>& /*block*/) {
    return true;
}

bool QL2AppModel::stopAudioInterruptionObserver() {
    return true;
}

QL2AppModel::QL2AppModel() = default;

std::unique_ptr<QL2AppModel> QL2AppModel::init(QL2AppModelParts parts) {
    return initWithParams(QL2InitParams{}, std::move(parts));
}

std::unique_ptr<QL2AppModel> QL2AppModel::initWithParams(const QL2InitParams& params,
                                                         QL2AppModelParts parts) {
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<QL2AppModel> model(new QL2AppModel());
    // A model whose start failed still has m_finalized set, so destroying it here neither logs nor
    // runs finalize on members that were never filled.
    if (!model->start(params, std::move(parts))) {
        return nullptr;
    }
    return model;
}

// Runs once per model, in a fixed order: default parts, engine object, MIDI devices, web client,
// audio driver, engine initialisation, and only then the members and the core. The devices and the
// client come before Initialize because the parameter record carries pointers to them.
bool QL2AppModel::start(const QL2InitParams& params, QL2AppModelParts parts) {
    m_finalized = true;
    // Each maker that was left empty is replaced here, so the code below can call them all without
    // testing for an empty std::function, which would throw.
    if (!parts.make_engine) {
        parts.make_engine = [] { return std::unique_ptr<QLApp>(QLApplicationNew()); };
    }
    if (!parts.audio_driver) {
        parts.audio_driver = []() -> IQLAppAudioDriver* { return QLAppAudioDriverSelector(); };
    }
    if (!parts.make_midi_in) {
        // Reads midi_backend now, while parts is still intact; a maker supplied by the caller
        // makes the backend irrelevant for that device.
        parts.make_midi_in = deviceMaker<QLMIDIINDevice>(parts.midi_backend);
    }
    if (!parts.make_midi_out) {
        parts.make_midi_out = deviceMaker<QLMIDIOUTDevice>(parts.midi_backend);
    }
    if (!parts.launch_web_api_uri) {
        parts.launch_web_api_uri = [] { return VELTRANO::LaunchSystem::shared().getWebApiUri(); };
    }
    if (!parts.launch_website_uri) {
        parts.launch_website_uri = [] { return VELTRANO::LaunchSystem::shared().getWebsiteUri(); };
    }
    // From here on only m_parts may be used, since parts has been moved from. Keeping it also lets
    // engineParam find the event hook again on reInit.
    m_parts = std::move(parts);

    std::unique_ptr<QLApp> engine = m_parts.make_engine();
    if (!engine) {
        return false;
    }
    QL2Owned<QLMIDIINDevice> midi_in = m_parts.make_midi_in();
    QL2Owned<QLMIDIOUTDevice> midi_out = m_parts.make_midi_out();
    std::shared_ptr<qlwebapi::QLWebApi> webapi =
        m_parts.webapi ? m_parts.webapi : qlwebapi::getQLWebApiInstance();
    if (webapi) {
        qlwebapi::QLWebApiParam web_param;
        web_param.web_api_base_uri = chooseBaseUri(params.webApiBaseUri, m_parts.launch_web_api_uri,
                                                   VELTRANO::UriConfig::Api::defaultBaseUri);
        web_param.website_base_uri = chooseBaseUri(params.webSiteUri, m_parts.launch_website_uri,
                                                   VELTRANO::UriConfig::Website::defaultBaseUri);
        (void)webapi->initialize(web_param);
    }

    m_audio_driver = m_parts.audio_driver();
    QLAppInitParam init = engineParam(params, midi_in.get(), midi_out.get(), webapi.get());
    // On refusal nothing has been counted in g_running_models and m_finalized is still true, so
    // the failed model has no share in the broadcaster's state.
    if (!engine->Initialize(init)) {
        midi_out.reset();
        midi_in.reset();
        engine.reset();
        return false;
    }

    // Counted only after success, to pair with the single decrement in finalize. With two models
    // the count goes 0 to 1 (switch on), 1 to 2, 2 to 1, then 1 to 0 (switch off).
    if (g_running_models++ == 0) {
        VELTRANO::PlatformWidgetBroadcaster::setEnabled(true);
    }
    // Ownership moves from the unique_ptr to a shared_ptr with a count of 1. Handles may take weak
    // references from it, but a lasting strong copy would make finalize abort.
    m_app = std::shared_ptr<QLApp>(engine.release());
    m_midi_in = std::move(midi_in);
    m_midi_out = std::move(midi_out);
    m_webapi = std::move(webapi);
    m_dispatchers.clear();
    // The checker's event callback is not used on this platform.
    m_boot_checker = std::make_unique<QLBootChecker>([](void* /*context*/) {});
    m_boot_checker->SetAppInstance(m_app.get());
    m_boot_checker->SetDriverSelector(QLAppAudioDriverSelector());
    m_finalized = false;
    if (m_parts.hand_to_core) {
        // The core receives raw pointers, which do not raise the engine's use count. They are
        // valid only as long as this model has not been finalised.
        VELTRANO::Core::shared().initializeQLContext(m_app.get(), m_webapi.get());
        m_app->SetWidgetBridge(&VELTRANO::Core::shared());
    }
    return true;
}

// Used by both start and reInit, so the two give the engine the same fixed settings and differ
// only in the caller's params. The device and client pointers are borrowed: the engine must be
// finished with them before their owners let go. The base addresses in params are not read here;
// start passes them to the web client.
QLAppInitParam QL2AppModel::engineParam(const QL2InitParams& params, QLMIDIINDevice* midi_in,
                                        QLMIDIOUTDevice* midi_out, qlwebapi::IQLWebApi* webapi) const {
    QLAppInitParam init;
    init.audio_driver = m_audio_driver;
    init.member_limit = 10;
    init.driver_auto_start = 1;
    init.midi_in = midi_in;
    init.midi_out = midi_out;
    init.webapi = webapi;
    init.event_hook = m_parts.event_hook;
    init.play_test_path_44k = params.resPlaytest44KHzPath;
    init.play_test_path_48k = params.resPlaytest48KHzPath;
    init.alarm_error_44k = bytes(params.resAlertError44KHzWAV);
    init.alarm_error_48k = bytes(params.resAlertError48KHzWAV);
    init.alarm_join_44k = bytes(params.resAlertJoin44KHzWAV);
    init.alarm_join_48k = bytes(params.resAlertJoin48KHzWAV);
    init.alarm_loss_44k = bytes(params.resAlertLoss44KHzWAV);
    init.alarm_loss_48k = bytes(params.resAlertLoss48KHzWAV);
    init.ellipsis = params.i18nEllipsis;
    init.extra_codec = nullptr;
    return init;
}

QL2AppModel::~QL2AppModel() {
    if (!m_finalized) {
        std::fprintf(stderr, "ERROR: QL2AppModel: finalize was not called before dealloc\n");
        // The safety net runs the full shutdown, including its check that nobody else owns the
        // engine, so it can still stop the process.
        finalize();
    }
}

void QL2AppModel::reInit(const QL2InitParams& params) {
    if (m_finalized) {
        return;
    }
    // Must be read before the engine is finalised, because Wakeup below has to restore the state
    // from before the restart. A null driver counts as not running.
    const bool was_running = m_audio_driver != nullptr && m_audio_driver->IsRunning();
    // The same QLApp object is kept, so weak handles, attached holders and the MIDI controller go
    // on referring to a live engine. This is also why the argument differs from the true that
    // finalize passes.
    m_app->Finalize(false);
    (void)m_app->Initialize(engineParam(params, m_midi_in.get(), m_midi_out.get(), m_webapi.get()));
    m_app->Prepare(false);
    m_app->Wakeup(was_running);
}

void QL2AppModel::finalize() {
    if (m_finalized) {
        return;
    }
    // Reached once per started model thanks to the guard above, so the count cannot fall below
    // zero.
    if (--g_running_models == 0) {
        VELTRANO::PlatformWidgetBroadcaster::setEnabled(false);
    }
    // Has to run while m_finalized is still false and m_app is set, since the detach loop stops at
    // once on a finalised model.
    detachAllEventDispatcher();
    if (m_webapi) {
        (void)m_webapi->finalize();
    }
    m_midi_in->Close();
    m_midi_out->Close();
    // The engine stops taking events here: its queued ones find it closed and are dropped.
    m_app->Finalize(true);
    // A count above 1 means somebody holds a strong reference, and the reset below would then
    // leave the engine alive with pointers to devices about to be destroyed. A widget handle holds
    // such a reference while it reads or acts, so calling finalize from inside one of those calls
    // also ends here.
    if (m_app.use_count() != 1) {
        std::fprintf(stderr, "Assertion failed: _app.use_count() == 1\n");
        std::abort();
    }
    // The engine goes first, since it was given raw pointers to the devices; the controller, which
    // was attached to them too, goes before them as well.
    m_app.reset();
    m_midi_controller.reset();
    m_midi_in.reset();
    m_midi_out.reset();
    m_webapi.reset();
    m_finalized = true;
}

QL2AppModel& QL2AppModel::attachEventDispatcher(const std::shared_ptr<QL2EventDispatcher>& dispatcher) {
    if (m_finalized || !dispatcher) {
        return *this;
    }
    // Compares the dispatchers and not the holders, because each attach makes a fresh holder and
    // holders would never match.
    const bool attached =
        std::any_of(m_dispatchers.begin(), m_dispatchers.end(),
                    [&dispatcher](const auto& holder) { return holder->dispatcher == dispatcher; });
    if (attached) {
        return *this;
    }
    auto holder = std::make_shared<VELTRANO::QL2EventDispatcherHolder>();
    holder->dispatcher = dispatcher;
    // The vector must own the holder, as the engine's list does not keep it alive.
    m_dispatchers.push_back(holder);
    m_app->Attach(holder, QL2EventDispatcherNotifyEvent);
    return *this;
}

QL2AppModel& QL2AppModel::detachEventDispatcher(const std::shared_ptr<QL2EventDispatcher>& dispatcher) {
    if (m_finalized) {
        return *this;
    }
    const auto found =
        std::find_if(m_dispatchers.begin(), m_dispatchers.end(),
                     [&dispatcher](const auto& holder) { return holder->dispatcher == dispatcher; });
    if (found != m_dispatchers.end()) {
        // Detach needs the very holder that was attached, so it comes before erase, which drops
        // the model's reference to it. A null dispatcher finds nothing because attach refuses
        // null.
        m_app->Detach(*found);
        m_dispatchers.erase(found);
    }
    return *this;
}

QL2AppModel& QL2AppModel::detachAllEventDispatcher() {
    while (!m_finalized && !m_dispatchers.empty()) {
        m_app->Detach(m_dispatchers.front());
        m_dispatchers.erase(m_dispatchers.begin());
    }
    return *this;
}

QL2AppModel& QL2AppModel::forceDispatch() {
    if (m_finalized) {
        return *this;
    }
    // A copy: a block may attach or detach dispatchers while it runs.
    const auto holders = m_dispatchers;
    // Works from the copied list: a dispatcher detached by an earlier block still gets its call in
    // this round, and one attached meanwhile waits for the next.
    for (const auto& holder : holders) {
        if (holder->dispatcher) {
            holder->dispatcher->forceDispatch();
        }
    }
    return *this;
}

std::vector<std::shared_ptr<QL2EventDispatcher>> QL2AppModel::attachedDispatchers() const {
    std::vector<std::shared_ptr<QL2EventDispatcher>> dispatchers;
    for (const auto& holder : m_dispatchers) {
        dispatchers.push_back(holder->dispatcher);
    }
    return dispatchers;
}

QL2AppModel& QL2AppModel::prepare(bool mute) {
    if (!m_finalized) {
        // Skipped inside when initializeClass has not run; the engine is prepared either way.
        detectAudioDriver();
        m_app->Prepare(mute);
    }
    return *this;
}

QL2AppModel& QL2AppModel::wakeUp(bool start_driver) {
    if (m_finalized) {
        return *this;
    }
    m_app->Wakeup(start_driver);
    if (m_midi_controller) {
        // The engine keeps an ended observer's entry: the replaced controller leaves its list first.
        m_app->Detach(m_midi_controller);
    }
    m_midi_controller = std::make_shared<QLMIDIController>(QLMIDIControllerPostToMainQueue, m_app.get());
    m_midi_controller->AttachQLAppNotification();
    (void)m_midi_controller->AttachMIDIDevice(m_midi_in.get(), m_midi_out.get());
    return *this;
}

QL2AppModel& QL2AppModel::reflectVstMode() {
    if (!m_finalized && m_boot_checker) {
        // Without a launch address the check only switches the driver when a plug-in answers.
        bool not_switched = false;
        (void)QLBootCheckerProcessEvent(m_boot_checker->CheckBootParam(""), true, &not_switched, nullptr,
                                        nullptr, qllogin::LoginUserCountryJP);
    }
    return *this;
}

// The engine operations that only pass through while the model runs.
#define QL2_ENGINE_CALL(operation, call)    \
    QL2AppModel& QL2AppModel::operation() { \
        if (!m_finalized) {                 \
            m_app->call();                  \
        }                                   \
        return *this;                       \
    }
// The first line expands to shortCycleTimerDidFired(), which calls m_app->OnShortCycleTimer()
// while the model runs and returns *this. The guard also keeps a late timer from using the null
// m_app after finalize.
QL2_ENGINE_CALL(shortCycleTimerDidFired, OnShortCycleTimer)
QL2_ENGINE_CALL(longCycleTimerDidFired, OnLongCycleTimer)
QL2_ENGINE_CALL(systemWillSuspend, OnSuspend)
QL2_ENGINE_CALL(systemDidResumed, OnResume)
QL2_ENGINE_CALL(startAudioDriver, StartAudioDriver)
QL2_ENGINE_CALL(stopAudioDriver, StopAudioDriver)
#undef QL2_ENGINE_CALL

const std::shared_ptr<QLApp>* QL2AppModelRawAppModel(const QL2AppModel* model) {
    // The result points at the model's own member, so it must not outlive the model. After
    // finalize it leads to an empty owner, and weak references taken from it are empty.
    return model != nullptr ? model->rawAppModel() : nullptr;
}

void QLUI_LaunchURL(const std::string& address) {
    if (const auto context = VELTRANO::Core::shared().context()) {
        if (const auto navigator = context->navigatorDelegate()) {
            navigator->openUri(address);
        }
    }
}
