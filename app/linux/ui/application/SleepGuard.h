#pragma once

#include <PlatformSleepInhibitor.h>

#include <functional>
#include <memory>

class QL2AppModel;

namespace VELTRANO2 {

/**
 * Sleep that leaves the room cleanly: from `begin` to `end` the process holds logind's "sleep" delay
 * inhibitor. Before a suspend the engine is told (`systemWillSuspend`, which leaves the session and
 * returns once the room service answered) and only then is the inhibitor released; after the wake
 * the engine is told (`systemDidResumed`) and the inhibitor taken again. Without an engine model the
 * engine is not told, and the inhibitor still goes and comes back. Idle sleep is never inhibited.
 * Main thread.
 */
class SleepGuard final {
public:
    struct Dependency {
        /** The engine model of the moment; null before the start and after a failed one. */
        std::function<QL2AppModel*()> app_model;
        /** Told each step ("suspend", "released", "resume", "taken"); may be empty. */
        std::function<void(const char* step)> step;
    };

    explicit SleepGuard(Dependency dependency);
    ~SleepGuard();
    SleepGuard(const SleepGuard&) = delete;
    SleepGuard& operator=(const SleepGuard&) = delete;
    SleepGuard(SleepGuard&&) = delete;
    SleepGuard& operator=(SleepGuard&&) = delete;

    /** Takes the inhibitor and follows logind's signal; without logind a log line, and nothing else. */
    void begin();
    /** Releases the inhibitor and stops following the signal. */
    void end();
    bool isHeld() const { return m_inhibitor && m_inhibitor->isHeld(); }

private:
    void prepareForSleep(bool going_to_sleep);
    void take();
    void tell(const char* step) const;

    Dependency m_dependency;
    std::unique_ptr<VELTRANO::PlatformSleepInhibitor> m_inhibitor;
};

}  // namespace VELTRANO2
