/*
 * Checks and parses JSON text and reads typed members out of the parsed object. Both parse
 * functions scan the nesting first, because the parser recurses, and turn its exceptions into a
 * false return. The member readers look a key up, test the stored type, then the range, and touch
 * the output last, so callers can chain them with && and stop at the first refusal.
 */
#include "SignalingJson.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <utility>

namespace VELTRANO::SignalingJson {
namespace {

bool isJsonWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The pointer leads into `object` and is valid only as long as that object is unchanged; null when
// the key is absent.
const picojson::value* findMember(const picojson::object& object, const std::string& key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &found->second;
}

/** The member as a whole number that picojson kept as an integer; fractions and exponents are doubles. */
bool readInteger(const picojson::object& object, const std::string& key, int64_t& out) {
    const picojson::value* value = findMember(object, key);
    // The type test has to come before get, which must not be asked for a type the value does not
    // hold. 5 passes; 5.0, 5e0 and "5" do not.
    if (value == nullptr || !value->is<int64_t>()) {
        return false;
    }
    out = value->get<int64_t>();
    return true;
}

}  // namespace

// Counts depth in one pass without recursion and does not check that the text is valid JSON; the
// parser does that. 32 opening brackets in a row pass, the 33rd fails. The whole text is scanned,
// including what follows the first value.
bool nestingWithinLimit(const std::string& text) {
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            // A backslash covers exactly the next character, so an escaped quote does not end the
            // string and a bracket after it is still text.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxNesting) {
                return false;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

bool parseValue(const std::string& text, picojson::value& out, std::string& error) {
    if (!nestingWithinLimit(text)) {
        error = "nesting deeper than " + std::to_string(kMaxNesting);
        return false;
    }
    try {
        // Success is read from the text being empty, so an error left from an earlier call has to
        // go first.
        error.clear();
        (void)picojson::parse(out, text.begin(), text.end(), &error);
        return error.empty();
    } catch (const std::exception& e) {
        // picojson throws an overflow_error without text for numbers beyond double range.
        error = *e.what() != '\0' ? e.what() : "number out of range";
        return false;
    }
}

bool parseObject(const std::string& text, picojson::object& out) {
    if (!nestingWithinLimit(text)) {
        return false;
    }
    try {
        picojson::value value;
        std::string error;
        const auto rest = picojson::parse(value, text.begin(), text.end(), &error);
        // `rest` is where the parser stopped: {"a":1} followed by a newline is accepted, followed
        // by a second object it is refused.
        if (!error.empty() || !value.is<picojson::object>() ||
            !std::all_of(rest, text.end(), isJsonWhiteSpace)) {
            return false;
        }
        out = std::move(value.get<picojson::object>());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool readUint32(const picojson::object& object, const std::string& key, uint32_t& out) {
    int64_t value = 0;
    // The range is tested in 64 bits before the cast; otherwise 4294967296 would turn into 0 and
    // -1 into 4294967295.
    if (!readInteger(object, key, value) || value < 0 || value > std::numeric_limits<uint32_t>::max()) {
        return false;
    }
    out = static_cast<uint32_t>(value);
    return true;
}

bool readInt32(const picojson::object& object, const std::string& key, int32_t& out) {
    int64_t value = 0;
    if (!readInteger(object, key, value) || value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max()) {
        return false;
    }
    out = static_cast<int32_t>(value);
    return true;
}

bool readString(const picojson::object& object, const std::string& key, std::string& out) {
    const picojson::value* value = findMember(object, key);
    if (value == nullptr || !value->is<std::string>()) {
        return false;
    }
    out = value->get<std::string>();
    return true;
}

bool readStringMap(const picojson::object& object, const std::string& key,
                   std::map<std::string, std::string>& out) {
    const picojson::value* value = findMember(object, key);
    if (value == nullptr || !value->is<picojson::array>()) {
        return false;
    }
    // Entries gather in a local map, so one bad element, such as a number as "value", refuses the
    // whole array and leaves `out` as it was.
    std::map<std::string, std::string> entries;
    for (const picojson::value& element : value->get<picojson::array>()) {
        if (!element.is<picojson::object>()) {
            return false;
        }
        std::string entryKey;
        std::string entryValue;
        if (!readString(element.get<picojson::object>(), "key", entryKey) ||
            !readString(element.get<picojson::object>(), "value", entryValue)) {
            return false;
        }
        entries.insert_or_assign(std::move(entryKey), std::move(entryValue));
    }
    out = std::move(entries);
    return true;
}

}  // namespace VELTRANO::SignalingJson
