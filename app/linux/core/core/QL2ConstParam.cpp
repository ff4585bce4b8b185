/*
 * Looks up one deployment parameter by name and reports an empty text as no value, leaving callers
 * one case to test.
 */
#include "QL2ConstParam.h"

#include <DeploymentParams.h>

namespace VELTRANO {

std::optional<std::string> QL2ConstParam::getParam(const std::optional<std::string>& name) {
    if (!name) {
        return std::nullopt;
    }
    std::string value = qlconstparam::GetParam(*name);
    if (value.empty()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace VELTRANO
