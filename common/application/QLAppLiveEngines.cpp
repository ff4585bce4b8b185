#include "QLAppLiveEngines.h"

#include "QLAppEngine.h"

#include <MainQueue.h>
#include <rtp_ses.h>

#include <map>
#include <memory>
#include <mutex>

namespace {

struct LiveEngines {
    std::mutex mutex;
    std::map<const QLApp_*, std::uint64_t> serials;
    std::uint64_t last_serial = 0;
    // Its own lock: starting and ending the module wait for the engine thread, whose callbacks look
    // engines up under the other one.
    std::mutex module_mutex;
    int module_users = 0;
};

LiveEngines& liveEngines() {
    static LiveEngines registry;
    return registry;
}

}  // namespace

std::uint64_t QLAppLiveEngines::open(const QLApp_* engine) {
    LiveEngines& registry = liveEngines();
    std::lock_guard<std::mutex> lock(registry.mutex);
    const std::uint64_t serial = ++registry.last_serial;
    registry.serials[engine] = serial;
    return serial;
}

void QLAppLiveEngines::close(const QLApp_* engine) {
    LiveEngines& registry = liveEngines();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.serials.erase(engine);
}

std::uint64_t QLAppLiveEngines::serialOf(const QLApp_* engine) {
    LiveEngines& registry = liveEngines();
    std::lock_guard<std::mutex> lock(registry.mutex);
    const auto found = registry.serials.find(engine);
    return found == registry.serials.end() ? 0 : found->second;
}

bool QLAppLiveEngines::isLive(const QLApp_* engine, std::uint64_t serial) {
    return serial != 0 && serialOf(engine) == serial;
}

bool QLAppLiveEngines::acquireModule(bool* started) {
    LiveEngines& registry = liveEngines();
    std::lock_guard<std::mutex> lock(registry.module_mutex);
    const bool first = registry.module_users == 0;
    if (first && rtp_ses_InitModule() != RTP_SES_OK) {
        return false;
    }
    ++registry.module_users;
    if (started != nullptr) {
        *started = first;
    }
    return true;
}

void QLAppLiveEngines::releaseModule() {
    LiveEngines& registry = liveEngines();
    std::lock_guard<std::mutex> lock(registry.module_mutex);
    if (registry.module_users == 0) {
        return;
    }
    if (--registry.module_users == 0) {
        (void)rtp_ses_EndModule();
    }
}

bool QLUI_SendEvent(QL_SES_EVENT* event) {
    std::unique_ptr<QL_SES_EVENT> owned(event);
    if (!owned) {
        return false;
    }
    const QLApp_* engine = owned->engine;
    const std::uint64_t serial = QLAppLiveEngines::serialOf(engine);
    if (serial == 0) {
        return false;
    }
    return VELTRANO::MainQueue::postToMain([owned = std::move(owned), engine, serial]() mutable {
        if (owned && QLAppLiveEngines::isLive(engine, serial)) {
            QLApp_ProcessEvent(owned.release());
        }
    });
}
