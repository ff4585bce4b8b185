#include "LogUtility.h"

#include <DeploymentParams.h>
#include <TDEventLogger.h>

#include <atomic>

namespace VELTRANO {

namespace {
constexpr const char* kPostbackPath = "/postback/v3/event/veltrano_source/";

// Whether the uploader was made: ending it must not make one.
std::atomic<bool> g_is_made{false};

evtlog::TDEventLogger* uploader() {
    evtlog::TDEventLogger* logger = evtlog::EventLoggerTemplate<evtlog::TDEventLogger>::getInstance();
    g_is_made.store(true);
    return logger;
}
}  // namespace

LogConfig LogUtility::deploymentConfig(bool production) {
    const std::string base = qlconstparam::GetParam("evtlog_collector_base");
    LogConfig config;
    if (!base.empty()) {
        config.address = base + kPostbackPath + (production ? "veltrano_app_prod" : "veltrano_app_dev");
    }
    config.write_key =
        qlconstparam::GetParam(production ? "desktop_evtlog_api_key_prod" : "desktop_evtlog_api_key_dev");
    return config;
}

void LogUtility::configure(const LogConfig& config) {
    try {
        uploader()->configure({config.address, config.write_key});
    } catch (...) {
        // Without an uploader usage events are simply not sent.
    }
}

evtlog::EventLoggerCore* LogUtility::getLogger() {
    try {
        return uploader();
    } catch (...) {
        return nullptr;
    }
}

void LogUtility::end() {
    if (!g_is_made.load()) {
        return;
    }
    try {
        (void)uploader()->endCoreSystem();
    } catch (...) {
        // The process is ending: a logger that cannot be ended is simply left.
    }
}

}  // namespace VELTRANO
