#pragma once

// Internal log lines of the WebSocket client (facility WEBSOCKET).

#include <vtinternallog.h>

#include <map>
#include <string>

namespace VELTRANO::AppSync {

inline void wsLog(const std::string& message, IVTInternalLog::LEVEL level) {
    addILog(message, IVTInternalLog::WEBSOCKET, level);
}

inline void wsLog(const std::string& message, const std::map<std::string, std::string>& fields,
                  IVTInternalLog::LEVEL level) {
    addILog(message, fields, IVTInternalLog::WEBSOCKET, level);
}

}  // namespace VELTRANO::AppSync
