#pragma once

#include <optional>
#include <regex>
#include <string>

namespace VELTRANO {

/** Compiles the patterns of the text checks. Pure: any thread; never throws. */
class TextPattern final {
public:
    TextPattern() = delete;

    /** `pattern` in the ECMAScript grammar, case-sensitive, no other option; none when it is malformed. */
    static std::optional<std::regex> compile(const std::string& pattern);
};

}  // namespace VELTRANO
