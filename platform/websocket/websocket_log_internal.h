#pragma once

// Internal log lines of the WebSocket client (facility WEBSOCKET) and the masking of secrets in the raw
// texts they carry.

#include <LogMask.h>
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

/** The text with the value of every "Authorization", "authorization" and "password" member replaced by the
 *  log mask, for log lines that carry raw JSON. */
inline std::string maskSecretsForLog(const std::string& text) {
    return maskSecretsInJson(text);
}

}  // namespace VELTRANO::AppSync
