#include "LogUtility.h"

#include <DeploymentParams.h>
#include <TDEventLogger.h>

namespace VELTRANO {

namespace {
constexpr const char* kPostbackPath = "/postback/v3/event/veltrano_source/";
}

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
        evtlog::EventLoggerTemplate<evtlog::TDEventLogger>::getInstance()->configure(
            {config.address, config.write_key});
    } catch (...) {
        // Without an uploader usage events are simply not sent.
    }
}

evtlog::EventLoggerCore* LogUtility::getLogger() {
    try {
        return evtlog::EventLoggerTemplate<evtlog::TDEventLogger>::getInstance();
    } catch (...) {
        return nullptr;
    }
}

}  // namespace VELTRANO
