#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace VELTRANO {

/** A service widget's value: none, bool, integer, double, text, or a list of one of these. */
using ServiceValue = std::variant<std::monostate, bool, int64_t, double, std::string, std::vector<bool>,
                                  std::vector<int64_t>, std::vector<double>, std::vector<std::string>>;

/** The choices of a widget: a list of integers, doubles or texts. */
using ServiceValueOptions = std::variant<std::vector<int64_t>, std::vector<double>, std::vector<std::string>>;

/** One bound of a range: an integer or a double. */
using ServiceValueBound = std::variant<int64_t, double>;

/** The range of a widget's value; a bound left empty is not written. */
struct ServiceValueRange {
    static constexpr const char* lowerBoundKeyName = "lowerBound";
    static constexpr const char* upperBoundKeyName = "upperBound";

    std::optional<ServiceValueBound> lowerBound;
    std::optional<ServiceValueBound> upperBound;
};

}  // namespace VELTRANO
