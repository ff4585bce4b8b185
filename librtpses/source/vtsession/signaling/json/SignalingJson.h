#pragma once

// JSON texts of the signalling parameters and the engine's user messages. Both are written as one
// pretty-printed object (four-space indentation, members in the order they are written) and read back
// by member name, ignoring members the reader does not know. Every text a reader sees may come from a
// peer, so the readers never throw and refuse anything outside the value rules.

#include <cereal/archives/json.hpp>
#include <cereal/types/map.hpp>
#include <cereal/types/string.hpp>
#include <picojson.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>

namespace VELTRANO::SignalingJson {

/** Deepest nesting of arrays and objects a reader accepts. The parser recurses once per level, so a
 *  peer's text is checked before it is parsed; the deepest text of this system nests four levels. */
inline constexpr std::size_t kMaxNesting = 32;

/** True when no array or object of `text` lies deeper than kMaxNesting (brackets inside strings do not
 *  count). Any thread. */
bool nestingWithinLimit(const std::string& text);

/** Parses one JSON value from the start of `text`; whatever follows it is ignored. On failure returns
 *  false with the parser's error text in `error`; `out` is then unspecified. Any thread. */
bool parseValue(const std::string& text, picojson::value& out, std::string& error);

/** Parses `text` as exactly one JSON object, which only JSON white space may follow. `out` is written
 *  only on success. Any thread. */
bool parseObject(const std::string& text, picojson::object& out);

/** Member `key` as an integer 0 .. 4294967295 (no fraction, no exponent, not a string). `out` is
 *  written only on success. */
bool readUint32(const picojson::object& object, const std::string& key, uint32_t& out);

/** Member `key` as an integer -2147483648 .. 2147483647. `out` is written only on success. */
bool readInt32(const picojson::object& object, const std::string& key, int32_t& out);

/** Member `key` as a string. `out` is written only on success. */
bool readString(const picojson::object& object, const std::string& key, std::string& out);

/** Member `key` as an array of objects with the string members "key" and "value" (the map form the
 *  writer makes); a key given twice keeps its last value. `out` is written only on success. */
bool readStringMap(const picojson::object& object, const std::string& key,
                   std::map<std::string, std::string>& out);

/**
 * Writes one object: sets `out` to "{}", lets `writeMembers` put named members (cereal::make_nvp) into
 * the archive, and on success replaces `out` with the finished text and returns true. A serialiser
 * failure returns false and leaves "{}". `writeMembers` is called with a cereal::JSONOutputArchive&.
 */
template <class WriteMembers>
bool writeObject(std::string& out, WriteMembers&& writeMembers) noexcept {
    out = "{}";
    try {
        std::ostringstream stream;
        {
            // cereal's default layout is the wire's: four spaces per level. The archive closes the
            // object when it goes, so the text is complete only after this scope.
            cereal::JSONOutputArchive archive(stream, cereal::JSONOutputArchive::Options::Default());
            writeMembers(archive);
        }
        out = stream.str();
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace VELTRANO::SignalingJson
