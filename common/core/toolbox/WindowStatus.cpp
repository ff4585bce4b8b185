/*
 * Turns content frames and window statuses into JSON text and back. Writing goes through cereal
 * archives, while reading walks a rapidjson document member by member, so that a missing or
 * mistyped member falls back to absent or default instead of failing the whole text. Only text
 * that is not a JSON object gives no result.
 */
#include "WindowStatus.h"

#include "OptionalMember_internal.h"

#include <JsonSerializer.h>

namespace VELTRANO {

namespace {

std::optional<int64_t> readInteger(const rapidjson::Value& object, const char* name) {
    const auto member = object.FindMember(name);
    // A number written as 12.0 or a string "12" is not an Int64 and counts as missing. FindMember
    // needs an object, which both fromJson methods check first.
    if (member == object.MemberEnd() || !member->value.IsInt64()) {
        return std::nullopt;
    }
    return member->value.GetInt64();
}

ContentFrame readFrame(const rapidjson::Value& object) {
    ContentFrame frame;
    frame.x = readInteger(object, "x");
    frame.y = readInteger(object, "y");
    frame.width = readInteger(object, "width");
    frame.height = readInteger(object, "height");
    return frame;
}

const rapidjson::Value* findBool(const rapidjson::Value& object, const char* name) {
    const auto member = object.FindMember(name);
    // The pointer refers into the document and is valid only as long as it. Null covers both a
    // missing and a non-boolean member, which a plain bool could not tell from false.
    return member == object.MemberEnd() || !member->value.IsBool() ? nullptr : &member->value;
}

}  // namespace

void ContentFrame::save(cereal::JSONOutputArchive& archive) const {
    saveOptionalMember(archive, "x", x);
    saveOptionalMember(archive, "y", y);
    saveOptionalMember(archive, "width", width);
    saveOptionalMember(archive, "height", height);
}

std::optional<ContentFrame> ContentFrame::fromJson(const std::string& text) {
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    if (document.HasParseError() || !document.IsObject()) {
        return std::nullopt;
    }
    return readFrame(document);
}

void WindowStatus::save(cereal::JSONOutputArchive& archive) const {
    // The node is written even for an empty frame, because fromJson stops at a missing
    // lastContentFrame and would lose the flags after it.
    archive.setNextName("lastContentFrame");
    archive.startNode();
    lastContentFrame.save(archive);
    archive.finishNode();
    archive(cereal::make_nvp("lastPresentationState", lastPresentationState),
            cereal::make_nvp("isPinned", isPinned), cereal::make_nvp("isFloating", isFloating));
}

std::string WindowStatus::jsonText() const {
    return JsonSerializer::serialize(*this);
}

std::optional<WindowStatus> WindowStatus::fromJson(const std::string& text) {
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    if (document.HasParseError() || !document.IsObject()) {
        return std::nullopt;
    }
    WindowStatus status;
    const auto frame = document.FindMember("lastContentFrame");
    if (frame == document.MemberEnd() || !frame->value.IsObject()) {
        return status;
    }
    status.lastContentFrame = readFrame(frame->value);
    const rapidjson::Value* pinned = findBool(document, "isPinned");
    if (pinned == nullptr) {
        return status;
    }
    status.isPinned = pinned->GetBool();
    // With a frame and isPinned true but no isFloating, the result keeps isPinned true, while a
    // stored state of 3 is not reached and stays 0.
    const rapidjson::Value* floating = findBool(document, "isFloating");
    if (floating == nullptr) {
        return status;
    }
    status.isFloating = floating->GetBool();
    const std::optional<int64_t> state = readInteger(document, "lastPresentationState");
    // The range is checked on the 64-bit value before the cast, so 4294967297 is refused rather
    // than narrowed to 1.
    if (state && *state >= 0 && *state <= kHighestPresentationState) {
        status.lastPresentationState = static_cast<WindowPresentationState>(*state);
    }
    return status;
}

}  // namespace VELTRANO
