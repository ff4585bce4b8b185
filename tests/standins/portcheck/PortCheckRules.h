#pragma once
// Answers of the port-check stand-in by rule, so that tests on loopback can play a NAT: the external
// port reported for a sender is base + step · (its port − origin). step 1 with base = origin keeps the
// port (a port-preserving NAT), another base moves it per server, step 10 makes the ports jump from one
// local port to the next, step 0 gives every sender the same port.

#include "PortCheckStandin.h"

#include <cstdint>
#include <string>

namespace veltrano::standin {

struct PortRule {
    std::int32_t origin = 0;
    std::int32_t base = 0;
    std::int32_t step = 1;

    static PortRule identity() { return PortRule{0, 0, 1}; }
    /** The external port for a sender seen on `port`; outside 1..65535 it is clamped. */
    std::uint16_t externalPort(std::uint16_t port) const;
    /** "origin:base:step" as the program's --rule option takes it; false when it does not read. */
    static bool parse(const std::string& text, PortRule& rule);
};

/** An answer hook that reports the sender's address with the rule's external port. */
PortCheckAnswerHook portRuleHook(const PortRule& rule);

}  // namespace veltrano::standin
