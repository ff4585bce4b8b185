#pragma once

#include <MainQueue.h>
#include <PlatformCore.h>
#include <PlatformCoreParameter.h>
#include <QL2AppModel.h>
#include <QL2InitParams.h>

#include <functional>
#include <memory>
#include <string>

namespace VELTRANO2 {

/**
 * The engine's parameters from the shell's sound folder: the play-test sounds as paths, the six alarms
 * as their whole files ("playtest_44khz.wav" ... "alert_loss_48khz.wav"); a sound that is missing or
 * cannot be read gives an empty path or empty data. The ellipsis as given. Any thread.
 */
QL2InitParams initParamsFromSounds(const std::string& sound_folder, const std::string& ellipsis);

/**
 * The shell's one owner of the engine model, the core facade and the engine's parameters. `initiate`
 * makes a new engine model from the same parameters and, when that worked, prepares it, makes the core
 * and starts the 100 ms and 500 ms cycle timers on the main queue; `terminate` stops the timers, runs
 * the core's first phase, ends the engine, then the core's second phase. Other shell parts reach the
 * engine and the core through `appModel` and `core`, either of which may be absent. Main thread only.
 * (The file is not named after the class: the core's own facade is `Core.h`.)
 */
class Core final {
public:
    struct Dependency {
        /** Makes an engine model; null when it cannot be made. Empty: `QL2AppModel::initWithParams`. */
        std::function<std::unique_ptr<QL2AppModel>(const QL2InitParams& params)> make_model;
        /** Makes the core facade. Empty: a `PlatformCore` built from the parameter. */
        std::function<std::unique_ptr<VELTRANO::PlatformCore>(const VELTRANO::PlatformCoreParameter&)>
            make_core;
        /** Runs the engine's driver detection (`QL2AppModel::detectAudioDriver` when empty). */
        std::function<void()> detect_audio_driver;
        /** The queue the timers run on; the current one when empty. */
        std::shared_ptr<VELTRANO::MainQueue> queue;
        /** Told each step on the core facade ("core made", "core phase 1", "core phase 2"); may be empty. */
        std::function<void(const std::string& step)> step;
    };

    Core(QL2InitParams params, VELTRANO::PlatformCoreParameter core_parameter, Dependency dependency = {});
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;
    Core(Core&&) = delete;
    Core& operator=(Core&&) = delete;

    /** True when the engine model was made (the rest of the start then always runs). */
    bool initiate();
    void terminate();

    QL2AppModel* appModel() const { return m_app_model.get(); }
    VELTRANO::PlatformCore* core() const { return m_core.get(); }
    const QL2InitParams& params() const { return m_params; }
    /** The timers started by the last successful `initiate` and not yet stopped. */
    int liveTimerCount() const;

private:
    void startTimers();
    void stopTimers();
    void tell(const char* step) const;

    std::unique_ptr<VELTRANO::PlatformCore> m_core;
    std::unique_ptr<QL2AppModel> m_app_model;
    QL2InitParams m_params;
    VELTRANO::PlatformCoreParameter m_core_parameter;
    Dependency m_dependency;
    VELTRANO::MainQueue::TimerId m_short_cycle_timer = 0;
    VELTRANO::MainQueue::TimerId m_long_cycle_timer = 0;
};

}  // namespace VELTRANO2
