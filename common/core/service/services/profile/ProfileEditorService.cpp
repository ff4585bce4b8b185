#include "ProfileEditorService.h"

#include <Identifier.h>
#include <ProfileContextDataSource.h>
#include <ProfileEditorDataSource.h>
#include <ProfileEditorDelegate.h>

#include <optional>

namespace VELTRANO {

namespace {

constexpr int32_t kFirstWidget = 1;
constexpr int32_t kLastWidget = 11;

bool isKnown(int32_t widget_id) {
    return widget_id >= kFirstWidget && widget_id <= kLastWidget;
}

struct EditorSides {
    std::shared_ptr<ProfileEditorDataSource> reader;
    std::shared_ptr<ProfileEditorDelegate> writer;
};

std::optional<EditorSides> editorOf(const std::shared_ptr<CoreContextDataSource>& core_context) {
    const auto context = std::dynamic_pointer_cast<ProfileContextDataSource>(core_context);
    if (!context) {
        return std::nullopt;
    }
    EditorSides sides{context->profileEditorDataSource(), context->profileEditorDelegate()};
    if (!sides.reader || !sides.writer) {
        return std::nullopt;
    }
    return sides;
}

ServiceValueResult code(std::int32_t value) {
    return {ServiceValue{static_cast<int64_t>(value)}, ServiceError::none};
}

/** Hands the page's text to `call`; a value of another type is refused and nothing is called. */
template <typename Call>
ServiceError withText(const ServiceValue& value, Call call) {
    const auto* given = std::get_if<std::string>(&value);
    if (given == nullptr) {
        return ServiceError::valueTypeMismatch;
    }
    call(*given);
    return ServiceError::none;
}

}  // namespace

std::string ProfileEditorService::id() const {
    return Identifier::Service::profileEditor;
}

ServiceValueResult ProfileEditorService::value(int32_t widget_id, const std::string& /*entity_id*/) {
    const auto editor = editorOf(coreContextDataSource());
    if (!editor) {
        return {std::nullopt, ServiceError{ServiceError::internal.code, kNoEditorValueMessage}};
    }
    const ProfileEditorDataSource& reader = *editor->reader;
    switch (widget_id) {
        case 1:
            return code(reader.getNicknameValidation());
        case 2:
            return code(reader.getIntroductionValidation());
        case 3:
            return code(reader.getTwitterNameValidation());
        case 4:
            return code(reader.getInstagramNameValidation());
        case 5:
            return code(reader.getFacebookUriValidation());
        case 6:
            return code(reader.getPartValidation());
        case 7:
            return {ServiceValue{reader.canCommitProfile()}, ServiceError::none};
        default:
            return {std::nullopt,
                    isKnown(widget_id) ? ServiceError::hasNoValue : ServiceError::unknownWidgetId};
    }
}

ServiceAppendixResult ProfileEditorService::appendix(int32_t widget_id, const std::string& /*entity_id*/) {
    if (!editorOf(coreContextDataSource())) {
        return {std::nullopt, ServiceError{ServiceError::internal.code, kNoEditorAppendixMessage}};
    }
    return {std::nullopt, isKnown(widget_id) ? ServiceError::hasNoAppendix : ServiceError::unknownWidgetId};
}

ServiceError ProfileEditorService::act(int32_t widget_id, const std::string& entity_id,
                                       const ServiceValue& value) {
    const auto editor = editorOf(coreContextDataSource());
    if (!editor) {
        return ServiceError{ServiceError::internal.code, kNoEditorActionMessage};
    }
    ProfileEditorDelegate& writer = *editor->writer;
    switch (widget_id) {
        case 1:
            return withText(value, [&](const std::string& text) { writer.validateNickname(text); });
        case 2:
            return withText(value, [&](const std::string& text) { writer.validateIntroduction(text); });
        case 3:
            return withText(value, [&](const std::string& text) { writer.validateTwitterName(text); });
        case 4:
            return withText(value, [&](const std::string& text) { writer.validateInstagramName(text); });
        case 5:
            return withText(value, [&](const std::string& text) { writer.validateFacebookUri(text); });
        case 6:
            return withText(value, [&](const std::string& text) { writer.validatePart(entity_id, text); });
        case 8:
            return withText(value, [&](const std::string& json) { writer.uploadProfile(json); });
        case 9:
            return withText(value, [&](const std::string& json) { writer.uploadPart(json); });
        case 10:
            writer.linkTwitter();
            return ServiceError::none;
        case 11:
            writer.unlinkTwitter();
            return ServiceError::none;
        default:
            return isKnown(widget_id) ? ServiceError::hasNoAction : ServiceError::unknownWidgetId;
    }
}

}  // namespace VELTRANO
