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
     * `kMaxNesting` levels or holds a zero that rapidjson misreads (`hasSlowZero`); otherwise a
     * default-made record with what its `load` could read (members found by name), also when `load`
     * stopped early.
     */
    template <typename Record>
    static std::unique_ptr<Record> deserialize(const std::string& text) {
        auto record = std::make_unique<Record>();
        if (!deserializeInto(text, *record)) {
            return nullptr;
        }
        return record;
    }

    /**
     * Reads `text` into an existing record with the same checks as `deserialize`: false (record
     * untouched) when the text is refused; otherwise true, with what `load` read replacing those members
     * and the rest kept.
     */
    template <typename Record>
    static bool deserializeInto(const std::string& text, Record& record) {
        if (nestingDeeperThan(text, kMaxNesting) || hasSlowZero(text)) {
            return false;
        }
        rapidjson::Document document;
        document.Parse(text.c_str(), text.size());
        if (document.HasParseError() || !(document.IsObject() || document.IsArray())) {
            return false;
        }
        try {
            std::istringstream stream(text);
            cereal::JSONInputArchive archive(stream);
            record.load(archive);
        } catch (const std::exception&) {
            // What was read before the failure stays.
        }
        return true;
    }

    /** Remote text nested deeper than this is refused before any parser runs: the parsers recurse once
     *  per level, and a long run of "[" would end the thread's stack. */
    static constexpr int kMaxNesting = 64;

    /**
     * Whether `text` holds a number whose digits are all zero and that takes rapidjson 1.1.0's slow path
     * (an exponent, or more than 22 fraction digits, as in 0e90): there it normalises a zero significand
     * with clz(0), which is undefined and can read the zero as another number. No service sends such a
     * zero; the text is refused instead.
     */
    static bool hasSlowZero(const std::string& text) {
        bool in_string = false;
        bool escaped = false;
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (in_string) {
                if (escaped) {
                    escaped = false;
                } else if (c == '\\') {
                    escaped = true;
                } else if (c == '"') {
                    in_string = false;
                }
                continue;
            }
            if (c == '"') {
                in_string = true;
                continue;
            }
            if (!(c >= '0' && c <= '9')) {
                continue;
            }
            // A number's digits, fraction and exponent; a digit run inside a word counts alike, which
            // only refuses more of what is not JSON anyway.
            bool is_zero = true;
            size_t fraction_digits = 0;
            bool in_fraction = false;
            size_t j = i;
            for (; j < text.size(); ++j) {
                const char d = text[j];
                if (d >= '0' && d <= '9') {
                    is_zero = is_zero && d == '0';
                    fraction_digits += in_fraction ? 1 : 0;
                } else if (d == '.' && !in_fraction) {
                    in_fraction = true;
                } else {
                    break;
                }
            }
            const bool has_exponent = j < text.size() && (text[j] == 'e' || text[j] == 'E');
            if (is_zero && (has_exponent || fraction_digits > 22)) {
                return true;
            }
            i = j;
        }
        return false;
    }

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
