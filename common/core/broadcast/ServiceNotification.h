#pragma once

#include "ServiceError.h"
#include "ServiceValue.h"

#include <cereal/archives/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace VELTRANO {

/**
 * What the core tells a tool page: the answer to a service command or a change of a service widget.
 * Its JSON text is the wire format towards the pages; `encodedMessage` is its transport form.
 */
struct ServiceNotification {
    struct Key {
        static constexpr const char* state = "state";
        static constexpr const char* range = "range";
        static constexpr const char* options = "options";
        static constexpr const char* defaultValue = "defaultValue";
        static constexpr const char* value = "value";
    };

    std::string serviceId;
    int32_t widgetId = 0;
    std::string entityId;
    int64_t transactionId = -1;  // -1: answers no command
    ServiceValue value;
    std::optional<uint32_t> state;
    std::optional<ServiceValueRange> range;
    std::optional<ServiceValueOptions> options;
    std::optional<ServiceValue> defaultValue;
    ServiceError error = ServiceError::none;

    /**
     * Writes the members into the archive's root object: serviceId, widgetId, entityId, transactionId,
     * error, then only when present state, range, options, defaultValue and value. May throw what the
     * archive throws.
     */
    void serialize(cereal::JSONOutputArchive& archive) const;

    /** The JSON text (no final line break); empty when writing fails. Never throws. */
    std::string jsonText() const;

    /** The JSON text in Base64 with "=" padding; empty when writing fails. Never throws. */
    std::string encodedMessage() const;
};

}  // namespace VELTRANO
