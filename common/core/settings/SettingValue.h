#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace VELTRANO {

/**
 * The value of one settings key. The alternative's index is part of the settings file format:
 * 0 none, 1 bool, 2 64-bit integer, 3 double, 4 text, 5 to 8 lists of bool, integer, double and text.
 * It is the same type as the services' value, so a service's `act` argument can be stored as it is.
 * Two values are equal when alternative and contents are equal (a NaN equals nothing).
 */
using SettingValue = std::variant<std::monostate, bool, int64_t, double, std::string, std::vector<bool>,
                                  std::vector<int64_t>, std::vector<double>, std::vector<std::string>>;

}  // namespace VELTRANO
