#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace evtlog {

/**
 * One usage event. Integer parameters are 64-bit: a time stamp in milliseconds does not fit 32 bits.
 */
struct EVENT_LOG {
    std::string account_system;
    std::int32_t value = 0;
    std::string category;
    std::string event_name;
    std::map<std::string, std::string> text_params;
    std::map<std::string, std::int64_t> int_params;
};

}  // namespace evtlog
