#pragma once

#include "QL2InitParams.h"

#include <platform_midi.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLApp;
struct QLAppInitParam;
class IQLAppAudioDriver;
class IQLAppEventHook;
class QLMIDIController;
class QLMIDIINDevice;
class QLMIDIOUTDevice;
class QL2EventDispatcher;
class QLBootChecker;

namespace qlwebapi {
class IQLWebApi;
class QLWebApi;
}  // namespace qlwebapi

namespace VELTRANO {

/**
 * One attached dispatcher as the engine's observer list knows it: the model owns holders, the engine
 * keys on them weakly, and the holder keeps its dispatcher alive for as long as somebody holds it.
 */
struct QL2EventDispatcherHolder {
    std::shared_ptr<QL2EventDispatcher> dispatcher;
};

}  // namespace VELTRANO

/** A solely owned object whose end the owner may choose (a test records the order of ends). */
template <typename T>
using QL2Owned = std::unique_ptr<T, std::function<void(T*)>>;

/**
 * The parts the model builds its engine from. Every empty member takes the program's own: the engine of
 * `QLApplicationNew`, the process-wide driver selector, MIDI devices on the machine's backend, no
 * web-service client (the engine then uses its null client and the model starts and ends none), the
 * launch system's options, and the engine handed to the core facade.
 */
struct QL2AppModelParts {
    std::function<std::unique_ptr<QLApp>()> make_engine;
    /** Asked once per initialisation; the driver must outlive the model. */
    std::function<IQLAppAudioDriver*()> audio_driver;
    std::function<QL2Owned<QLMIDIINDevice>()> make_midi_in;
    std::function<QL2Owned<QLMIDIOUTDevice>()> make_midi_out;
    /** With no device makers: the backend of both devices (none: lists only "--"); empty: chosen when
     *  the devices are made. */
    std::optional<PLATFORM_MIDI_BACKEND> midi_backend;
    /** Started with the chosen base addresses and ended by `finalize`; none: the process-wide client. */
    std::shared_ptr<qlwebapi::QLWebApi> webapi;
    /** The launch options that come before the built-in default base addresses. */
    std::function<std::optional<std::string>()> launch_web_api_uri;
    std::function<std::optional<std::string>()> launch_website_uri;
    /** May be null: the engine's own hook. Must outlive the model. */
    IQLAppEventHook* event_hook = nullptr;
    /** The core facade takes one engine per process: a second model in the same process says false. */
    bool hand_to_core = true;
};

/**
 * The one object through which the shell owns and drives an engine: it makes the engine, its MIDI devices
 * and controller, starts the web-service client, hands the engine to the core facade, attaches the shell's
 * dispatchers and turns the shell's calls into engine operations. Once `finalize` has run (and before the
 * engine has initialised) every instance operation does nothing. Main thread only; no lock is taken.
 *
 * The shell's order: `initWithParams`, `detectAudioDriver`, `prepare(true)`, `wakeUp(false)`,
 * `reflectVstMode`, the core, the 100 ms and 500 ms timers, the dispatchers; at the end the timers stop,
 * the core's first phase, `detachAllEventDispatcher`, `finalize`, the core's second phase.
 */
class QL2AppModel final {
public:
    /** Starts the machine layer, once per process. */
    static void initializeClass();
    /** Ends the machine layer when `initializeClass` ran. */
    static void finalizeClass();
    /** Detects the available audio drivers of the process-wide selector when `initializeClass` ran. */
    static void detectAudioDriver();
    /** Route changes and interruptions are not observed here; each answers true. */
    static bool startAudioRouteChangeObserver(const std::function<void()>& block);
    static bool stopAudioRouteChangeObserver();
    static bool startAudioInterruptionObserver(const std::function<void()>& block);
    static bool stopAudioInterruptionObserver();

    /** `initWithParams` with a default-made record. */
    static std::unique_ptr<QL2AppModel> init(QL2AppModelParts parts = {});
    /**
     * Makes and initialises the engine. Null when the engine cannot be made or refuses to initialise;
     * then the MIDI output, the MIDI input and the engine have been destroyed, in this order.
     */
    static std::unique_ptr<QL2AppModel> initWithParams(const QL2InitParams& params,
                                                       QL2AppModelParts parts = {});

    /** Logs and finalises a model that was not finalised. */
    ~QL2AppModel();
    QL2AppModel(const QL2AppModel&) = delete;
    QL2AppModel& operator=(const QL2AppModel&) = delete;
    QL2AppModel(QL2AppModel&&) = delete;
    QL2AppModel& operator=(QL2AppModel&&) = delete;

    /** Initialises the running engine again with new parameters, keeping its observers; the driver is
     *  started again only when it ran before. */
    void reInit(const QL2InitParams& params);
    /**
     * Ends everything: broadcasting off, dispatchers detached, web client ended, MIDI closed, the engine
     * finalised and destroyed (the process stops when anybody else still owns it), then the controller
     * and the devices. Events queued for the engine are dropped. A second call does nothing.
     */
    void finalize();

    /** Registers the dispatcher with the engine once; a dispatcher already attached is left alone. */
    QL2AppModel& attachEventDispatcher(const std::shared_ptr<QL2EventDispatcher>& dispatcher);
    /** Unregisters the dispatcher; nothing when it is not attached. */
    QL2AppModel& detachEventDispatcher(const std::shared_ptr<QL2EventDispatcher>& dispatcher);
    /** Unregisters every dispatcher, first to last. */
    QL2AppModel& detachAllEventDispatcher();
    /** Every attached dispatcher's `forceDispatch`, in attach order. */
    QL2AppModel& forceDispatch();

    /** `detectAudioDriver`, then the engine's `Prepare(mute)`. */
    QL2AppModel& prepare(bool mute);
    /** The engine's `Wakeup(start_driver)`, then a new MIDI controller on the model's devices in place of
     *  the previous one, which leaves the engine's observers. */
    QL2AppModel& wakeUp(bool start_driver);
    /** The boot check: switches the driver to VST mode when a plug-in keeps the bridge alive. Blocks
     *  about a second while it waits for a plug-in's answer. */
    QL2AppModel& reflectVstMode();
    QL2AppModel& shortCycleTimerDidFired();
    QL2AppModel& longCycleTimerDidFired();
    QL2AppModel& systemWillSuspend();
    QL2AppModel& systemDidResumed();
    QL2AppModel& startAudioDriver();
    QL2AppModel& stopAudioDriver();

    /** True from a successful initialisation until `finalize`. */
    bool isRunning() const { return !m_finalized; }
    /** The engine, or null after `finalize`; the model stays its only owner. */
    QLApp* app() const { return m_app.get(); }
    /** The devices, or null after `finalize`. */
    QLMIDIINDevice* midiIn() const { return m_midi_in.get(); }
    QLMIDIOUTDevice* midiOut() const { return m_midi_out.get(); }
    /** The current MIDI controller; empty before `wakeUp` and after `finalize`. */
    std::shared_ptr<QLMIDIController> midiController() const { return m_midi_controller; }
    /** The attached dispatchers, in attach order. */
    std::vector<std::shared_ptr<QL2EventDispatcher>> attachedDispatchers() const;

    /** The owner of the engine, from which handles take their weak reference. */
    const std::shared_ptr<QLApp>* rawAppModel() const { return &m_app; }

private:
    QL2AppModel();
    bool start(const QL2InitParams& params, QL2AppModelParts parts);
    QLAppInitParam engineParam(const QL2InitParams& params, QLMIDIINDevice* midi_in,
                               QLMIDIOUTDevice* midi_out, qlwebapi::IQLWebApi* webapi) const;

    std::shared_ptr<QLApp> m_app;
    QL2Owned<QLMIDIINDevice> m_midi_in;
    QL2Owned<QLMIDIOUTDevice> m_midi_out;
    std::shared_ptr<QLMIDIController> m_midi_controller;
    std::shared_ptr<qlwebapi::QLWebApi> m_webapi;
    std::vector<std::shared_ptr<VELTRANO::QL2EventDispatcherHolder>> m_dispatchers;
    std::unique_ptr<QLBootChecker> m_boot_checker;
    bool m_finalized = true;
    QL2AppModelParts m_parts;
    IQLAppAudioDriver* m_audio_driver = nullptr;
};

/** The model's engine owner (null for a null model). */
const std::shared_ptr<QLApp>* QL2AppModelRawAppModel(const QL2AppModel* model);

/** Opens an address through the core's navigator; nothing without a core context or navigator. */
void QLUI_LaunchURL(const std::string& address);
