/*
 * Loads the sounds into the engine's parameters and runs the engine model and core facade through
 * start and end. Starting makes the engine first and the core only once that succeeded, then two
 * repeating timers drive the engine's cycles. Ending goes the other way round the engine: timers
 * off, the core's first phase, the engine, the core's second phase. All of it shares the two owned
 * pointers and the two timer ids.
 */
#include "ShellCore.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace VELTRANO2 {

namespace {

constexpr std::chrono::milliseconds kShortCycle{100};
constexpr std::chrono::milliseconds kLongCycle{500};

std::filesystem::path soundPath(const std::string& folder, const char* name) {
    return std::filesystem::path(folder) / (std::string(name) + ".wav");
}

// Empty text stands for a missing sound, a folder of that name and a failed lookup alike.
std::string existingPath(const std::string& folder, const char* name) {
    std::error_code error;
    const std::filesystem::path path = soundPath(folder, name);
    return std::filesystem::is_regular_file(path, error) ? path.string() : std::string();
}

std::vector<std::uint8_t> wholeFile(const std::string& folder, const char* name) {
    // Only a plain file: reading a folder of that name throws from inside the stream buffer.
    if (existingPath(folder, name).empty()) {
        return {};
    }
    try {
        // A file that cannot be opened yields no characters, so it also ends as empty data.
        std::ifstream in(soundPath(folder, name), std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        return in.bad() ? std::vector<std::uint8_t>{} : bytes;
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

QL2InitParams initParamsFromSounds(const std::string& sound_folder, const std::string& ellipsis) {
    QL2InitParams params;
    params.resPlaytest44KHzPath = existingPath(sound_folder, "playtest_44khz");
    params.resPlaytest48KHzPath = existingPath(sound_folder, "playtest_48khz");
    params.resAlertError44KHzWAV = wholeFile(sound_folder, "alert_error_44khz");
    params.resAlertError48KHzWAV = wholeFile(sound_folder, "alert_error_48khz");
    params.resAlertJoin44KHzWAV = wholeFile(sound_folder, "alert_join_44khz");
    params.resAlertJoin48KHzWAV = wholeFile(sound_folder, "alert_join_48khz");
    params.resAlertLoss44KHzWAV = wholeFile(sound_folder, "alert_loss_44khz");
    params.resAlertLoss48KHzWAV = wholeFile(sound_folder, "alert_loss_48khz");
    params.i18nEllipsis = ellipsis;
    return params;
}

Core::Core(QL2InitParams params, VELTRANO::PlatformCoreParameter core_parameter, Dependency dependency)
    : m_params(std::move(params)),
      m_core_parameter(std::move(core_parameter)),
      m_dependency(std::move(dependency)) {
    // Empty makers are replaced here, so the later calls need no test; the queue and the step
    // callback may stay empty and are tested where they are used.
    if (!m_dependency.make_model) {
        m_dependency.make_model = [](const QL2InitParams& init) { return QL2AppModel::initWithParams(init); };
    }
    if (!m_dependency.make_core) {
        m_dependency.make_core = [](const VELTRANO::PlatformCoreParameter& parameter) {
            return std::make_unique<VELTRANO::PlatformCore>(parameter);
        };
    }
    if (!m_dependency.detect_audio_driver) {
        m_dependency.detect_audio_driver = [] { QL2AppModel::detectAudioDriver(); };
    }
}

// Only the timers are stopped, because their callbacks hold `this`; the finalizing steps run in
// `terminate` alone. The members then go in reverse order of declaration, the engine model before
// the core.
Core::~Core() {
    stopTimers();
}

bool Core::initiate() {
    // The old model is destroyed before the new one is made, so this object never holds two at
    // once. If making fails, the pointer stays null and the core is left as it was.
    m_app_model.reset();
    m_app_model = m_dependency.make_model(m_params);
    if (!m_app_model) {
        return false;
    }
    m_dependency.detect_audio_driver();
    m_app_model->prepare(true);
    m_app_model->wakeUp(false);
    m_app_model->reflectVstMode();
    m_core.reset();
    m_core = m_dependency.make_core(m_core_parameter);
    tell("core made");
    startTimers();
    return true;
}

void Core::terminate() {
    // Stopped first so that no cycle call reaches the engine while it is being ended.
    stopTimers();
    if (m_core) {
        m_core->finalizePhase1();
        tell("core phase 1");
    }
    if (m_app_model) {
        // Neither pointer is cleared in this method: `appModel` and `core` keep returning the
        // ended objects until the next `initiate` or the destructor.
        m_app_model->detachAllEventDispatcher();
        m_app_model->finalize();
    }
    if (m_core) {
        m_core->finalizePhase2();
        tell("core phase 2");
    }
}

void Core::tell(const char* step) const {
    if (m_dependency.step) {
        m_dependency.step(step);
    }
}

int Core::liveTimerCount() const {
    return (m_short_cycle_timer != 0 ? 1 : 0) + (m_long_cycle_timer != 0 ? 1 : 0);
}

void Core::startTimers() {
    // A repeated `initiate` would otherwise leave the earlier pair running beside the new one.
    stopTimers();
    const std::shared_ptr<VELTRANO::MainQueue> queue =
        m_dependency.queue ? m_dependency.queue : VELTRANO::MainQueue::current();
    // Without a queue no timer runs, yet `initiate` still returns true; `liveTimerCount` is then
    // 0.
    if (!queue) {
        return;
    }
    m_short_cycle_timer = queue->startRepeatingTimer(kShortCycle, [this] {
        if (m_app_model) {
            m_app_model->shortCycleTimerDidFired();
        }
    });
    m_long_cycle_timer = queue->startRepeatingTimer(kLongCycle, [this] {
        if (m_app_model) {
            m_app_model->longCycleTimerDidFired();
        }
    });
}

void Core::stopTimers() {
    const std::shared_ptr<VELTRANO::MainQueue> queue =
        m_dependency.queue ? m_dependency.queue : VELTRANO::MainQueue::current();
    for (VELTRANO::MainQueue::TimerId* timer : {&m_short_cycle_timer, &m_long_cycle_timer}) {
        // Id 0 means no timer, so calling this again, as the destructor does after `terminate`,
        // does nothing.
        if (*timer != 0 && queue) {
            (void)queue->stopTimer(*timer);
        }
        *timer = 0;
    }
}

}  // namespace VELTRANO2
