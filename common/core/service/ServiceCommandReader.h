#pragma once

#include "ServiceCommand.h"

#include <optional>
#include <string>

namespace VELTRANO {

/**
 * Reads one page command from its JSON text. Members are found by name; "serviceId" (string),
 * "widgetId" and "operation" (32-bit integers) are required, "entityId" defaults to "" and
 * "transactionId" to -1 when absent or of another type. "typeHint" 0 to 4 steers how "value" is read
 * (0 not at all; 1 bool, 2 integer, 3 number, 4 text, each else as a list of that kind); without a
 * usable hint a bool, an integer, a double or a text is detected and anything else gives no value.
 * Any thread; never throws.
 */
class ServiceCommandReader final {
public:
    ServiceCommandReader() = delete;

    /** The command, or none when the text is not one JSON object or a required member is unusable. */
    static std::optional<ServiceCommand> read(const std::string& json_text);
};

}  // namespace VELTRANO
