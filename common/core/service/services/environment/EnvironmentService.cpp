#include "EnvironmentService.h"

#include <Identifier.h>

#include <vector>

namespace VELTRANO {

namespace {

constexpr int32_t kPanel = 14;

bool isButton(int32_t widget_id) {
    return (widget_id >= 1 && widget_id <= 6) || widget_id == 15;
}

bool isList(int32_t widget_id) {
    return widget_id == 10;
}

bool isWidget(int32_t widget_id) {
    return widget_id >= 1 && widget_id <= 17;
}

}  // namespace

std::string EnvironmentService::id() const {
    return Identifier::Service::environment;
}

ServiceValueResult EnvironmentService::value(int32_t widget_id, const std::string& entity_id) {
    if (!isWidget(widget_id)) {
        return {std::nullopt, ServiceError::unknownWidgetId};
    }
    if (isButton(widget_id)) {
        return {ServiceValue{getWidgetFlag(widget_id, kPanel, entity_id)}, ServiceError::none};
    }
    if (isList(widget_id)) {
        std::vector<int64_t> entries;
        for (const int32_t entry : getWidgetNumberList(widget_id, kPanel, entity_id)) {
            entries.push_back(entry);
        }
        return {ServiceValue{std::move(entries)}, ServiceError::none};
    }
    return {ServiceValue{int64_t{getWidgetNumber(widget_id, kPanel, entity_id)}}, ServiceError::none};
}

ServiceAppendixResult EnvironmentService::appendix(int32_t widget_id, const std::string& /*entity_id*/) {
    return {std::nullopt, isWidget(widget_id) ? ServiceError::hasNoAppendix : ServiceError::unknownWidgetId};
}

ServiceError EnvironmentService::act(int32_t widget_id, const std::string& entity_id,
                                     const ServiceValue& /*value*/) {
    if (!isButton(widget_id)) {
        return ServiceError::unknownWidgetId;
    }
    actSystemWidget(widget_id, kPanel, entity_id);
    return ServiceError::none;
}

}  // namespace VELTRANO
