#pragma once

#include "JsonSerializer.h"

#include <string>

namespace VELTRANO {

/**
 * Parses stored or remote `text` behind the same guards as `JsonSerializer::deserialize`
 * (`acceptsRemoteText`: nesting depth, the numbers rapidjson misreads); true only for one JSON object or
 * array.
 */
inline bool parseGuardedJson(const std::string& text, rapidjson::Document& document) {
    if (!JsonSerializer::acceptsRemoteText(text)) {
        return false;
    }
    document.Parse(text.c_str(), text.size());
    return !document.HasParseError() && (document.IsObject() || document.IsArray());
}

/** The text member `name` of `object` into `out`; false (out kept) when it is missing or no text. */
inline bool readJsonText(const rapidjson::Value& object, const char* name, std::string& out) {
    if (!object.IsObject()) {
        return false;
    }
    const auto found = object.FindMember(name);
    if (found == object.MemberEnd() || !found->value.IsString()) {
        return false;
    }
    out.assign(found->value.GetString(), found->value.GetStringLength());
    return true;
}

}  // namespace VELTRANO
