#include "SettingsService.h"

#include <CoreContextDataSource.h>
#include <Identifier.h>
#include <LifecycleDataSource.h>
#include <SettingsManagerContextDataSource.h>

#include <memory>

namespace VELTRANO {

namespace {

enum Widget : int32_t { panel = 1, save = 2, reset = 3 };

constexpr uint32_t kNoChange = 1;
constexpr uint32_t kShown = 2;

bool isKnown(int32_t widget_id) {
    return widget_id >= panel && widget_id <= reset;
}

std::shared_ptr<SettingsManagerContextDataSource> settingsContextOf(
    const std::shared_ptr<CoreContextDataSource>& core_context) {
    return std::dynamic_pointer_cast<SettingsManagerContextDataSource>(core_context);
}

}  // namespace

std::string SettingsService::id() const {
    return Identifier::Service::settings;
}

ServiceValueResult SettingsService::value(int32_t widget_id, const std::string& /*entity_id*/) {
    const auto context = settingsContextOf(coreContextDataSource());
    const auto manager = context ? context->settingsManagerDataSource() : nullptr;
    // Filled in place: GCC 12 takes a moved flag value for a maybe-uninitialized read.
    ServiceValueResult result;
    if (!manager) {
        result.error = ServiceError::internal;
        result.error->message = kNoManagerValueMessage;
    } else if (widget_id == panel) {
        result.value.emplace(std::in_place_type<bool>, manager->isPresentedPanel());
        result.error = ServiceError::none;
    } else {
        result.error = isKnown(widget_id) ? ServiceError::hasNoValue : ServiceError::unknownWidgetId;
    }
    return result;
}

ServiceAppendixResult SettingsService::appendix(int32_t widget_id, const std::string& /*entity_id*/) {
    return {std::nullopt, isKnown(widget_id) ? ServiceError::hasNoAppendix : ServiceError::unknownWidgetId};
}

ServiceError SettingsService::act(int32_t widget_id, const std::string& /*entity_id*/,
                                  const ServiceValue& value) {
    const auto context = settingsContextOf(coreContextDataSource());
    const auto manager = context ? context->settingsManagerDelegate() : nullptr;
    if (!manager) {
        return ServiceError{ServiceError::internal.code, kNoManagerActionMessage};
    }
    switch (widget_id) {
        case panel:
            if (std::holds_alternative<std::monostate>(value)) {
                manager->togglePanel();
            } else if (const auto* presented = std::get_if<bool>(&value)) {
                if (*presented) {
                    manager->presentPanel();
                } else {
                    manager->closePanel();
                }
            } else {
                return ServiceError::valueTypeMismatch;
            }
            return ServiceError::none;
        case save:
            manager->save();
            return ServiceError::none;
        case reset:
            manager->reset();
            return ServiceError::none;
        default:
            return ServiceError::unknownWidgetId;
    }
}

std::optional<uint32_t> SettingsService::viewState(int32_t widget_id, const std::string& /*entity_id*/) {
    if (widget_id == panel || widget_id == save) {
        return kShown;
    }
    if (widget_id != reset) {
        return std::nullopt;
    }
    const auto core_context = coreContextDataSource();
    const auto lifecycle = core_context ? core_context->lifecycleDataSource() : nullptr;
    if (!lifecycle) {
        return std::nullopt;
    }
    return lifecycle->getSessionState() == SessionState::none ? kShown : kNoChange;
}

}  // namespace VELTRANO
