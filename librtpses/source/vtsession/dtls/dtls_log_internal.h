/*
 * Thin wrappers that send log messages to addILog under the DTLSSRTP category, so callers choose
 * just the text, optional fields and level.
 */
#pragma once

#include <vtinternallog.h>

#include <cstdint>
#include <map>
#include <string>

namespace VELTRANO::DTLS {

using IntFields = std::map<std::string, int32_t>;
using TextFields = std::map<std::string, std::string>;

inline constexpr auto kLogErr = IVTInternalLog::ERR;
inline constexpr auto kLogInfo = IVTInternalLog::INFO;
inline constexpr auto kLogDebug = IVTInternalLog::DEBUG;

inline void dtlsLog(const std::string& message, IVTInternalLog::LEVEL level) {
    addILog(message, IVTInternalLog::DTLSSRTP, level);
}
inline void dtlsLog(const std::string& message, const IntFields& fields, IVTInternalLog::LEVEL level) {
    addILog(message, fields, IVTInternalLog::DTLSSRTP, level);
}
// The fields are a std::map, so they arrive sorted by name, not in the order written.
inline void dtlsLog(const std::string& message, const TextFields& fields, IVTInternalLog::LEVEL level) {
    addILog(message, fields, IVTInternalLog::DTLSSRTP, level);
}
// Lets a bool go into TextFields, whose values are strings.
inline std::string flagText(bool value) {
    return value ? "1" : "0";
}

}  // namespace VELTRANO::DTLS
