#pragma once

#include <string>

namespace VELTRANO {

/** Path joining. Stateless; any thread. */
class PathUtility final {
public:
    PathUtility() = delete;

    /**
     * `first` without its trailing separators, one separator, `second` without its leading ones:
     * "a//" and "/b" give "a/b"; an empty `first` gives the separator and `second`.
     */
    static std::string combine(const std::string& first, const std::string& second, char separator = '/');
};

}  // namespace VELTRANO
