#pragma once

#include <ServiceError.h>
#include <ServiceValue.h>

#include <optional>

namespace VELTRANO {

/** A service's answer to a value read: an optional value and an optional error (none when absent). */
struct ServiceValueResult {
    std::optional<ServiceValue> value;
    std::optional<ServiceError> error;
};

/** What a widget offers besides its value: range, options and default value, each optional. */
struct ServiceValueAppendix {
    std::optional<ServiceValueRange> range;
    std::optional<ServiceValueOptions> options;
    std::optional<ServiceValue> defaultValue;
};

/** A service's answer to an appendix read. */
struct ServiceAppendixResult {
    std::optional<ServiceValueAppendix> appendix;
    std::optional<ServiceError> error;
};

}  // namespace VELTRANO
