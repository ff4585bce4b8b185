#pragma once

#include <ServiceError.h>
#include <ServiceValue.h>

#include <optional>
#include <variant>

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

/**
 * Runs `call` with the page's value when it holds a `Value`: `ServiceError::none` then, and
 * `valueTypeMismatch` for a value of another type, with nothing called.
 */
template <typename Value, typename Call>
ServiceError withValueOf(const ServiceValue& value, Call call) {
    const auto* given = std::get_if<Value>(&value);
    if (given == nullptr) {
        return ServiceError::valueTypeMismatch;
    }
    call(*given);
    return ServiceError::none;
}

}  // namespace VELTRANO
