#pragma once

#include <cereal/archives/json.hpp>

#include <exception>
#include <memory>
#include <sstream>
#include <string>

namespace VELTRANO {

/**
 * JSON text of records that have member `save(Archive&) const` and `load(Archive&)` for cereal's JSON
 * archives. No operation throws. Any thread.
 */
class JsonSerializer final {
public:
    JsonSerializer() = delete;

    /**
     * The record as one JSON object without indentation: one member per line ("key": value), nested
     * objects and arrays opened on their key's line. The root object opens with its first member, so a
     * record that writes none gives an empty text. Any error gives an empty text.
     */
    template <typename Record>
    static std::string serialize(const Record& record) {
        try {
            std::ostringstream stream;
            {
                cereal::JSONOutputArchive archive(
                    stream, cereal::JSONOutputArchive::Options(
                                324, cereal::JSONOutputArchive::Options::IndentChar::space, 0));
                record.save(archive);
            }  // the archive closes the root object as it ends
            return stream.str();
        } catch (const std::exception&) {
            return std::string();
        }
    }

    /**
     * A record read from `text`: none when the text is not one JSON object or array or nests deeper than
     * `kMaxNesting` levels; otherwise a
     * default-made record with what its `load` could read (members found by name), also when `load`
     * stopped early.
     */
    template <typename Record>
    static std::unique_ptr<Record> deserialize(const std::string& text) {
        if (nestingDeeperThan(text, kMaxNesting)) {
            return nullptr;
        }
        rapidjson::Document document;
        document.Parse(text.c_str(), text.size());
        if (document.HasParseError() || !(document.IsObject() || document.IsArray())) {
            return nullptr;
        }
        auto record = std::make_unique<Record>();
        try {
            std::istringstream stream(text);
            cereal::JSONInputArchive archive(stream);
            record->load(archive);
        } catch (const std::exception&) {
            // What was read before the failure stays.
        }
        return record;
    }

    /** Remote text nested deeper than this is refused before any parser runs: the parsers recurse once
     *  per level, and a long run of "[" would end the thread's stack. */
    static constexpr int kMaxNesting = 64;

    /** Whether the arrays and objects of `text` (strings skipped) nest deeper than `limit`. */
    static bool nestingDeeperThan(const std::string& text, int limit) {
        int depth = 0;
        bool in_string = false;
        bool escaped = false;
        for (const char c : text) {
            if (in_string) {
                if (escaped) {
                    escaped = false;
                } else if (c == '\\') {
                    escaped = true;
                } else if (c == '"') {
                    in_string = false;
                }
            } else if (c == '"') {
                in_string = true;
            } else if (c == '[' || c == '{') {
                if (++depth > limit) {
                    return true;
                }
            } else if (c == ']' || c == '}') {
                --depth;
            }
        }
        return false;
    }
};

}  // namespace VELTRANO
