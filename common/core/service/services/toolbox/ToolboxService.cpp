#include "ToolboxService.h"

#include <IToolbox.h>
#include <Identifier.h>

#include <memory>

namespace VELTRANO {

namespace {

enum Widget : int32_t {
    reloadCatalog = 1,
    catalog = 2,
    contentFrame = 3,
    presentationState = 4,
    presented = 5,
    pinned = 6,
    floating = 7,
};

bool isKnown(int32_t widget_id) {
    return widget_id >= reloadCatalog && widget_id <= floating;
}

/** Both sides of the toolbox, or none when either cannot be had. */
struct ToolboxSides {
    std::shared_ptr<ToolboxDataSource> reader;
    std::shared_ptr<ToolboxDelegate> writer;
};

std::optional<ToolboxSides> toolboxOf(const std::shared_ptr<CoreContextDataSource>& core_context) {
    const auto context = std::dynamic_pointer_cast<ToolboxContextDataSource>(core_context);
    if (!context) {
        return std::nullopt;
    }
    ToolboxSides sides{context->toolboxDataSource(), context->toolboxDelegate()};
    if (!sides.reader || !sides.writer) {
        return std::nullopt;
    }
    return sides;
}

/** A flag of a page: a boolean, or an integer that is not 0; none for any other value. */
std::optional<bool> flagOf(const ServiceValue& value) {
    if (const auto* flag = std::get_if<bool>(&value)) {
        return *flag;
    }
    if (const auto* number = std::get_if<int64_t>(&value)) {
        return *number != 0;
    }
    return std::nullopt;
}

}  // namespace

std::string ToolboxService::id() const {
    return Identifier::Service::toolbox;
}

ServiceValueResult ToolboxService::value(int32_t widget_id, const std::string& entity_id) {
    const auto toolbox = toolboxOf(coreContextDataSource());
    if (!toolbox) {
        return {std::nullopt, ServiceError{ServiceError::internal.code, kNoToolboxValueMessage}};
    }
    const ToolboxDataSource& reader = *toolbox->reader;
    switch (widget_id) {
        case reloadCatalog:
            return {std::nullopt, ServiceError::hasNoValue};
        case catalog:
            return {ServiceValue{reader.getCatalogJsonString()}, ServiceError::none};
        case contentFrame:
            return {ServiceValue{reader.getLastContentFrameJsonString(entity_id)}, ServiceError::none};
        case presentationState:
            return {ServiceValue{int64_t{reader.getLastPresentationState(entity_id)}}, ServiceError::none};
        case presented:
            return {ServiceValue{reader.isPresented(entity_id)}, ServiceError::none};
        case pinned:
            return {ServiceValue{reader.isPinned(entity_id)}, ServiceError::none};
        case floating:
            return {ServiceValue{reader.isFloating(entity_id)}, ServiceError::none};
        default:
            return {std::nullopt, ServiceError::unknownWidgetId};
    }
}

ServiceAppendixResult ToolboxService::appendix(int32_t widget_id, const std::string& /*entity_id*/) {
    if (!toolboxOf(coreContextDataSource())) {
        return {std::nullopt, ServiceError{ServiceError::internal.code, kNoToolboxAppendixMessage}};
    }
    return {std::nullopt, isKnown(widget_id) ? ServiceError::hasNoAppendix : ServiceError::unknownWidgetId};
}

ServiceError ToolboxService::act(int32_t widget_id, const std::string& entity_id, const ServiceValue& value) {
    const auto toolbox = toolboxOf(coreContextDataSource());
    if (!toolbox) {
        return ServiceError{ServiceError::internal.code, kNoToolboxActionMessage};
    }
    ToolboxDelegate& writer = *toolbox->writer;
    switch (widget_id) {
        case reloadCatalog:
            writer.reloadCatalog();
            return ServiceError::none;
        case catalog:
            return ServiceError::hasNoAction;
        case contentFrame: {
            const auto* text = std::get_if<std::string>(&value);
            if (text == nullptr) {
                return ServiceError::valueTypeMismatch;
            }
            writer.setLastContentFrame(entity_id, *text);
            return ServiceError::none;
        }
        case presentationState: {
            const auto* number = std::get_if<int64_t>(&value);
            if (number == nullptr) {
                return ServiceError::valueTypeMismatch;
            }
            writer.setLastPresentationState(
                entity_id,
                static_cast<WindowPresentationState>(static_cast<uint32_t>(static_cast<uint64_t>(*number))));
            return ServiceError::none;
        }
        case presented:
        case pinned:
        case floating: {
            const std::optional<bool> flag = flagOf(value);
            if (!flag) {
                return ServiceError::valueTypeMismatch;
            }
            if (widget_id == presented) {
                writer.setPresented(entity_id, *flag);
            } else if (widget_id == pinned) {
                writer.setPinned(entity_id, *flag);
            } else {
                writer.setFloating(entity_id, *flag);
            }
            return ServiceError::none;
        }
        default:
            return ServiceError::unknownWidgetId;
    }
}

}  // namespace VELTRANO
