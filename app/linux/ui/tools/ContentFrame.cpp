/*
 * Turns a JSON object's text into a content frame and back. Both directions walk one table that
 * pairs each key with its struct member, so reading and writing cannot disagree on a name.
 * Decoding passes through `parseJsonObject` and then `wholeNumber`, and one unusable value
 * discards the whole frame.
 */
#include "ContentFrame.h"

#include "JsonObject_internal.h"

#include <array>
#include <cmath>
#include <utility>

namespace VELTRANO2 {

namespace {

using Member = std::pair<const char*, std::optional<std::int64_t> ContentFrame::*>;
constexpr std::array<Member, 4> kMembers = {{
    {"x", &ContentFrame::x},
    {"y", &ContentFrame::y},
    {"width", &ContentFrame::width},
    {"height", &ContentFrame::height},
}};

// 2^63: the first double beyond the 64-bit integers.
constexpr double kBeyondInt64 = 9223372036854775808.0;

/** A whole number within 64 bits, whether the text wrote it as 7 or as 7.0. */
std::optional<std::int64_t> wholeNumber(const picojson::value& value) {
    // Asked first because `is<double>` also holds for whole numbers, and a detour through double
    // could round values beyond 2^53.
    if (value.is<std::int64_t>()) {
        return value.get<std::int64_t>();
    }
    if (!value.is<double>()) {
        return std::nullopt;
    }
    const double number = value.get<double>();
    // The cast below is undefined outside the 64-bit range: -2^63 fits and passes, 2^63 does not.
    // 7.0 gives 7, while 1.5 truncates to 1 and is refused.
    if (!std::isfinite(number) || std::trunc(number) != number || number >= kBeyondInt64 ||
        number < -kBeyondInt64) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(number);
}

}  // namespace

std::optional<ContentFrame> ContentFrame::decode(const std::string& text) {
    const std::optional<picojson::object> object = parseJsonObject(text);
    if (!object) {
        return std::nullopt;
    }
    ContentFrame frame;
    for (const auto& [key, member] : kMembers) {
        const auto found = object->find(key);
        if (found == object->end() || found->second.is<picojson::null>()) {
            continue;
        }
        const std::optional<std::int64_t> number = wholeNumber(found->second);
        if (!number) {
            return std::nullopt;
        }
        frame.*member = number;
    }
    return frame;
}

std::string ContentFrame::encode() const {
    picojson::object object;
    for (const auto& [key, member] : kMembers) {
        // Tests presence, not the value, so a 0 is written too: x 0 and width 300 give
        // {"width":300,"x":0}.
        if (const std::optional<std::int64_t>& value = this->*member) {
            object.emplace(key, picojson::value(*value));
        }
    }
    return picojson::value(object).serialize();
}

}  // namespace VELTRANO2
