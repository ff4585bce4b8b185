#pragma once

#include <ServiceValue.h>

#include <cstdint>
#include <string>

namespace VELTRANO {

/** One command of a tool page to a service. Operation 0 reads the value, 1 the appendix, 2 acts. */
struct ServiceCommand {
    static constexpr int32_t kValue = 0;
    static constexpr int32_t kAppendix = 1;
    static constexpr int32_t kAction = 2;

    std::string serviceId;
    int32_t widgetId = 0;
    std::string entityId;
    int64_t transactionId = 0;
    ServiceValue value;
    int32_t operation = kValue;

    int32_t getOperation() const { return operation; }
};

}  // namespace VELTRANO
