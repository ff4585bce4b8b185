/*
 * Maps tool-page requests onto the widgets of one engine panel through inherited helpers. isList()
 * groups the ids that share the same reading, options and action, while 7, 8, 9 and 12 are treated
 * one by one in value(), appendix() and act(). A new id therefore has to be placed in isList() or
 * in each of those methods.
 */
#include "AudioDeviceService.h"

#include <Identifier.h>

namespace VELTRANO {

namespace {

constexpr int32_t kPanel = 1;

// The list ids have gaps at 7, 8, 9 and 12, so a simple range test would wrongly take those in.
bool isList(int32_t widget_id) {
    switch (widget_id) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 10:
        case 11:
        case 13:
        case 14:
        case 15:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string AudioDeviceService::id() const {
    return Identifier::Service::audioDevice;
}

ServiceValueResult AudioDeviceService::value(int32_t widget_id, const std::string& entity_id) {
    if (isList(widget_id) || widget_id == 7) {
        return {ServiceValue{int64_t{getWidgetNumber(widget_id, kPanel, entity_id)}}, ServiceError::none};
    }
    if (widget_id == 8) {
        return {ServiceValue{int64_t{getWidgetViewState(widget_id, kPanel, entity_id)}}, ServiceError::none};
    }
    if (widget_id == 12) {
        return {ServiceValue{getWidgetFlag(widget_id, kPanel, entity_id)}, ServiceError::none};
    }
    // Widget 9 ends here too: its number reaches a page through the notification that act()
    // broadcasts, not through a read.
    return {std::nullopt, ServiceError::unknownWidgetId};
}

ServiceAppendixResult AudioDeviceService::appendix(int32_t widget_id, const std::string& entity_id) {
    if (isList(widget_id) || widget_id == 9) {
        ServiceValueAppendix appendix;
        appendix.options = ServiceValueOptions{getWidgetStringList(widget_id, kPanel, entity_id)};
        return {appendix, ServiceError::none};
    }
    if (widget_id == 8 || widget_id == 12) {
        return {std::nullopt, ServiceError::hasNoAppendix};
    }
    return {std::nullopt, ServiceError::unknownWidgetId};
}

ServiceError AudioDeviceService::act(int32_t widget_id, const std::string& entity_id,
                                     const ServiceValue& value) {
    if (isList(widget_id) || widget_id == 7 || widget_id == 9) {
        // The value must hold an integer; a fraction or a flag is refused before the engine widget
        // is pressed.
        const auto* number = std::get_if<int64_t>(&value);
        if (number == nullptr) {
            return ServiceError::valueTypeMismatch;
        }
        actSystemWidget(widget_id, kPanel, entity_id, static_cast<int32_t>(*number));
        if (widget_id == 9) {
            // Built after the press, so the number sent is the one the engine widget reports at
            // that point, which need not be the one the page asked for.
            ServiceNotification notification;
            notification.serviceId = id();
            notification.widgetId = widget_id;
            notification.entityId = entity_id;
            notification.transactionId = -1;
            notification.value = ServiceValue{int64_t{getWidgetNumber(widget_id, kPanel, entity_id)}};
            notification.error = ServiceError::none;
            broadcast(notification);
        }
        return ServiceError::none;
    }
    // The value is ignored here: a page sending true and one sending false cause the same press.
    if (widget_id == 8 || widget_id == 12) {
        actSystemWidget(widget_id, kPanel, entity_id);
        return ServiceError::none;
    }
    return ServiceError::unknownWidgetId;
}

std::optional<uint32_t> AudioDeviceService::viewState(int32_t widget_id, const std::string& entity_id) {
    // No id is refused here; the engine's answer is passed on for whatever widget is asked for.
    return static_cast<uint32_t>(getWidgetViewState(widget_id, kPanel, entity_id));
}

}  // namespace VELTRANO
