#pragma once

// The command-line grammar both member programs speak: "--name value" pairs checked against a table of
// rules, each with the range its error shows.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace VELTRANO::MemberWiring {

/** A finite decimal number within [minimum, maximum], the whole text. */
bool parseNumber(const std::string& text, double minimum, double maximum, double* out);

/** A whole number within [minimum, maximum], the whole text. */
bool parseInteger(const std::string& text, uint32_t minimum, uint32_t maximum, uint32_t* out);

template <typename Options>
struct OptionRule {
    std::string range;  // as the error shows it
    std::function<bool(const std::string&, Options*)> apply;
};

template <typename Options>
using OptionRules = std::map<std::string, OptionRule<Options>>;

/**
 * Applies the option at argv[*at] and its value, leaving *at on the value. False with the reason in
 * *error for an unknown name, a missing value or a value out of its range.
 */
template <typename Options>
bool applyOption(const OptionRules<Options>& rules, int argc, char** argv, int* at, Options* options,
                 std::string* error) {
    const std::string name = argv[*at];
    const auto rule = rules.find(name);
    if (rule == rules.end()) {
        *error = "unknown option " + name;
        return false;
    }
    if (*at + 1 >= argc) {
        *error = name + " needs a value: " + rule->second.range;
        return false;
    }
    const std::string value = argv[++*at];
    if (!rule->second.apply(value, options)) {
        *error = "bad value '" + value + "' for " + name + ": expected " + rule->second.range;
        return false;
    }
    return true;
}

}  // namespace VELTRANO::MemberWiring
