/*
 * Answers tool-page requests about the lifecycle by turning a widget id into one getter call on
 * the lifecycle data source. Each request first tests the id against a contiguous range. Only
 * value() then goes on to the core context; appendix() and act() pick their refusal from the id
 * alone, so they answer the same whether or not a lifecycle can be reached.
 */
#include "LifecycleService.h"

#include <Identifier.h>
#include <Lifecycle.h>
#include <LifecycleDataSource.h>

namespace VELTRANO {

namespace {

// Relies on the state widget ids being contiguous, with the application state lowest and the
// session state highest: 1 to 5 pass, 0 and 6 do not.
bool isStateWidget(int32_t widget_id) {
    return widget_id >= Lifecycle::kAppStateWidget && widget_id <= Lifecycle::kSessionStateWidget;
}

}  // namespace

std::string LifecycleService::id() const {
    return Identifier::Service::lifecycle;
}

ServiceValueResult LifecycleService::value(int32_t widget_id, const std::string& /*entity_id*/) {
    if (!isStateWidget(widget_id)) {
        return ServiceValueResult{std::nullopt, ServiceError::unknownWidgetId};
    }
    const auto context = coreContextDataSource();
    const auto lifecycle = context ? context->lifecycleDataSource() : nullptr;
    if (!lifecycle) {
        // The message is set on a local copy, so ServiceError::internal itself stays as it is.
        ServiceError error = ServiceError::internal;
        error.message = kNoLifecycleMessage;
        return ServiceValueResult{std::nullopt, error};
    }
    int32_t state = 0;
    switch (widget_id) {
        case Lifecycle::kAppStateWidget:
            state = static_cast<int32_t>(lifecycle->getAppState());
            break;
        case Lifecycle::kLoginStateWidget:
            state = static_cast<int32_t>(lifecycle->getLoginState());
            break;
        case Lifecycle::kLoginProcessingStateWidget:
            state = static_cast<int32_t>(lifecycle->getLoginProcessingState());
            break;
        case Lifecycle::kProfileStateWidget:
            state = static_cast<int32_t>(lifecycle->getProfileState());
            break;
        // After the range test only the session state is left for this branch. A state widget
        // added inside the range without a case of its own would read as the session state.
        default:
            state = static_cast<int32_t>(lifecycle->getSessionState());
            break;
    }
    return ServiceValueResult{ServiceValue{static_cast<int64_t>(state)}, std::nullopt};
}

ServiceAppendixResult LifecycleService::appendix(int32_t widget_id, const std::string& /*entity_id*/) {
    return ServiceAppendixResult{
        std::nullopt, isStateWidget(widget_id) ? ServiceError::hasNoAppendix : ServiceError::unknownWidgetId};
}

ServiceError LifecycleService::act(int32_t widget_id, const std::string& /*entity_id*/,
                                   const ServiceValue& /*value*/) {
    return isStateWidget(widget_id) ? ServiceError::hasNoAction : ServiceError::unknownWidgetId;
}

}  // namespace VELTRANO
