/*
 * Ties the engine's suspend and resume to logind's sleep signal, holding a delay inhibitor so that
 * the engine can finish before the machine sleeps.
 */
#include "SleepGuard.h"

#include <QL2AppModel.h>

#include <vtinternallog.h>

#include <map>
#include <string>

namespace VELTRANO2 {

SleepGuard::SleepGuard(Dependency dependency) : m_dependency(std::move(dependency)) {}

SleepGuard::~SleepGuard() {
    end();
}

void SleepGuard::begin() {
    if (m_inhibitor) {
        return;
    }
    // Must exist before `take`, which uses it. The callback keeps `this`, which holds because the
    // guard cannot be moved and its destructor drops the inhibitor.
    m_inhibitor = std::make_unique<VELTRANO::PlatformSleepInhibitor>(
        "VELTRANO", "Leaves the room before the system sleeps",
        [this](bool going_to_sleep) { prepareForSleep(going_to_sleep); });
    take();
}

void SleepGuard::end() {
    m_inhibitor.reset();
}

void SleepGuard::take() {
    std::string error;
    // After a failure the object stays, so the sleep signal is still followed and the next wake
    // tries again.
    if (m_inhibitor->take(&error)) {
        tell("taken");
        return;
    }
    VELTRANO::addILog("application: no sleep inhibitor",
                      std::map<std::string, std::string>{{"reason", error}}, VELTRANO::IVTInternalLog::OTHER,
                      VELTRANO::IVTInternalLog::WARNING);
}

void SleepGuard::prepareForSleep(bool going_to_sleep) {
    QL2AppModel* model = m_dependency.app_model ? m_dependency.app_model() : nullptr;
    if (going_to_sleep) {
        if (model != nullptr) {
            tell("suspend");
            model->systemWillSuspend();
        }
        // Comes after the suspend call: once released, logind no longer waits for this process.
        m_inhibitor->release();
        tell("released");
        return;
    }
    if (model != nullptr) {
        tell("resume");
        model->systemDidResumed();
    }
    take();
}

void SleepGuard::tell(const char* step) const {
    if (m_dependency.step) {
        m_dependency.step(step);
    }
}

}  // namespace VELTRANO2
