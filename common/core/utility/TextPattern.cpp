#include "TextPattern.h"

namespace VELTRANO {

std::optional<std::regex> TextPattern::compile(const std::string& pattern) {
    try {
        return std::regex(pattern, std::regex::ECMAScript);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace VELTRANO
