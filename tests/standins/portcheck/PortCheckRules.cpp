/*
 * Maps a sender's port to the external port a test wants reported: the hook holds its own copy of
 * the rule and applies it to each request.
 */
#include "PortCheckRules.h"

#include <algorithm>
#include <cstdio>

namespace veltrano::standin {

std::uint16_t PortRule::externalPort(std::uint16_t port) const {
    // Computed in 64 bits, then clamped: origin 40000, base 50000 and step 10 turn port 40003 into
    // 50030.
    const std::int64_t external =
        static_cast<std::int64_t>(base) +
        static_cast<std::int64_t>(step) * (static_cast<std::int64_t>(port) - origin);
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(external, 1, 65535));
}

bool PortRule::parse(const std::string& text, PortRule& rule) {
    int origin = 0;
    int base = 0;
    int step = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%d:%d:%d%c", &origin, &base, &step, &tail) != 3) {
        return false;
    }
    rule = PortRule{origin, base, step};
    return true;
}

PortCheckAnswerHook portRuleHook(const PortRule& rule) {
    return [rule](const PortCheckRequest& request) -> std::optional<std::string> {
        return "\"" + request.address + "\",\"" + std::to_string(rule.externalPort(request.port)) + "\"";
    };
}

}  // namespace veltrano::standin
