#pragma once

#include <optional>
#include <string>

namespace VELTRANO {

/** The shell's reading of one named deployment parameter. Any thread. */
class QL2ConstParam final {
public:
    QL2ConstParam() = delete;

    /** The parameter's text; none for an unset name or a parameter that is empty or not there. */
    static std::optional<std::string> getParam(const std::optional<std::string>& name);
};

}  // namespace VELTRANO
