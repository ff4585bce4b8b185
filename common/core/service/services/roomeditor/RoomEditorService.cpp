#include "RoomEditorService.h"

#include <IRoomEditor.h>
#include <Identifier.h>

#include <memory>
#include <optional>

namespace VELTRANO {

namespace {

enum Widget : int32_t {
    catalogStatus = 1,
    catalog = 2,
    draft = 3,
    catalogShown = 4,
    nameResult = 5,
    descriptionResult = 6,
    passwordResult = 7,
    originalTagResult = 8,
    durationResult = 9,
    canCommit = 10,
    commit = 11,
    remove = 12,
    unused = 13,
    link = 14,
};

bool isKnown(int32_t widget_id) {
    return widget_id >= catalogStatus && widget_id <= link;
}

struct EditorSides {
    std::shared_ptr<RoomEditorDataSource> reader;
    std::shared_ptr<RoomEditorDelegate> writer;
};

std::optional<EditorSides> editorOf(const std::shared_ptr<CoreContextDataSource>& core_context) {
    const auto context = std::dynamic_pointer_cast<RoomEditorContextDataSource>(core_context);
    if (!context) {
        return std::nullopt;
    }
    EditorSides sides{context->roomEditorDataSource(), context->roomEditorDelegate()};
    if (!sides.reader || !sides.writer) {
        return std::nullopt;
    }
    return sides;
}

ServiceValueResult integer(std::int64_t number) {
    return {ServiceValue{number}, ServiceError::none};
}

ServiceValueResult text(std::string value) {
    return {ServiceValue{std::move(value)}, ServiceError::none};
}

}  // namespace

std::string RoomEditorService::id() const {
    return Identifier::Service::roomEditor;
}

ServiceValueResult RoomEditorService::value(int32_t widget_id, const std::string& entity_id) {
    const auto editor = editorOf(coreContextDataSource());
    if (!editor) {
        return {std::nullopt, ServiceError{ServiceError::internal.code, kNoEditorValueMessage}};
    }
    const RoomEditorDataSource& reader = *editor->reader;
    switch (widget_id) {
        case catalogStatus:
            return integer(reader.getCatalogStatus());
        case catalog:
            return text(reader.getCatalogJsonString());
        case draft:
            return text(reader.getDraftJsonString());
        case catalogShown:
            return {ServiceValue{false}, ServiceError::none};
        case nameResult:
            return integer(reader.getNameValidation());
        case descriptionResult:
            return integer(reader.getDescriptionValidation());
        case passwordResult:
            return integer(reader.getPasswordValidation());
        case originalTagResult:
            return integer(reader.getOriginalTagValidation());
        case durationResult:
            return integer(reader.getDurationValidation());
        case canCommit:
            return {ServiceValue{reader.canCommit()}, ServiceError::none};
        case commit:
        case remove:
            return {std::nullopt, ServiceError::hasNoValue};
        case unused:
            return text(std::string());
        case link:
            return text(reader.getLink(entity_id));
        default:
            return {std::nullopt, ServiceError::unknownWidgetId};
    }
}

ServiceAppendixResult RoomEditorService::appendix(int32_t widget_id, const std::string& /*entity_id*/) {
    if (!editorOf(coreContextDataSource())) {
        return {std::nullopt, ServiceError{ServiceError::internal.code, kNoEditorAppendixMessage}};
    }
    return {std::nullopt, isKnown(widget_id) ? ServiceError::hasNoAppendix : ServiceError::unknownWidgetId};
}

ServiceError RoomEditorService::act(int32_t widget_id, const std::string& entity_id,
                                    const ServiceValue& value) {
    const auto editor = editorOf(coreContextDataSource());
    if (!editor) {
        return ServiceError{ServiceError::internal.code, kNoEditorActionMessage};
    }
    RoomEditorDelegate& writer = *editor->writer;
    switch (widget_id) {
        case catalogStatus:
            writer.reloadCatalog();
            return ServiceError::none;
        case nameResult:
            return withValueOf<std::string>(value,
                                            [&](const std::string& given) { writer.validateName(given); });
        case descriptionResult:
            return withValueOf<std::string>(
                value, [&](const std::string& given) { writer.validateDescription(given); });
        case passwordResult:
            return withValueOf<std::string>(
                value, [&](const std::string& given) { writer.validatePassword(given); });
        case originalTagResult:
            return withValueOf<std::string>(
                value, [&](const std::string& given) { writer.validateOriginalTag(given); });
        case durationResult: {
            const auto* seconds = std::get_if<int64_t>(&value);
            if (seconds == nullptr) {
                return ServiceError::valueTypeMismatch;
            }
            writer.validateDuration(*seconds);
            return ServiceError::none;
        }
        case commit:
            return withValueOf<std::string>(
                value, [&](const std::string& json) { (void)writer.commit(json, entity_id); });
        case remove:
            (void)writer.remove(entity_id);
            return ServiceError::none;
        default:
            return isKnown(widget_id) ? ServiceError::hasNoAction : ServiceError::unknownWidgetId;
    }
}

}  // namespace VELTRANO
