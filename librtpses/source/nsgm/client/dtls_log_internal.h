#pragma once
// Every line of the rendezvous client goes to the internal log as facility NSGM, level ERR.

#include <vtinternallog.h>

#include <map>
#include <string>

namespace Nsgm {

inline void dtlsLog(const std::string& message, const std::map<std::string, std::string>& fields) {
    VELTRANO::addILog(message, fields, VELTRANO::IVTInternalLog::NSGM, VELTRANO::IVTInternalLog::ERR);
}

inline void dtlsLog(const std::string& message, const std::map<std::string, int32_t>& fields) {
    VELTRANO::addILog(message, fields, VELTRANO::IVTInternalLog::NSGM, VELTRANO::IVTInternalLog::ERR);
}

}  // namespace Nsgm
