#pragma once

#include <cstdint>
#include <string>

namespace qlenv {

/** The outcome of one check: error 0 for success (anything else a failure) and the measured value. */
struct QLEnvResult {
    std::int32_t error = -1;
    std::int32_t value = 0;
};

/** What a check needs to know; each check reads only its own fields. */
struct QLEnvParam {
    std::string address1;       // UPnP destination, or the first port-check server
    std::string address2;       // the second port-check server
    std::string uri;            // reachability or line-speed endpoint
    std::int32_t sequence = 0;  // line-speed request number (may be negative)
};

}  // namespace qlenv
