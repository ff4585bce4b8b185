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
     * A record read from `text`: none when the text is not one JSON object or array or is refused as
     * remote text (`acceptsRemoteText`: too deep, or a number rapidjson misreads); otherwise a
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
        if (!acceptsRemoteText(text)) {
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
     * Whether text from outside may go to a JSON parser at all: it nests no deeper than `kMaxNesting`
     * and holds no number that rapidjson misreads (`hasSlowZero`, `hasTinyNumber`). Every reader of remote
     * text, with or without `deserialize`, asks this first; one member's deep payload must not end every
     * member's stack.
     */
    static bool acceptsRemoteText(const std::string& text) {
        return !nestingDeeperThan(text, kMaxNesting) && !hasSlowZero(text) && !hasTinyNumber(text);
    }

    /**
     * Whether `text` holds a number whose digits are all zero and that takes rapidjson 1.1.0's slow path
     * (an exponent, or more than 22 fraction digits, as in 0e90): there it normalises a zero significand
     * with clz(0), which is undefined and can read the zero as another number. No service sends such a
     * zero; the text is refused instead.
     */
    static bool hasSlowZero(const std::string& text) {
        return anyNumber(text, [](const NumberShape& number) {
            return number.all_zero && (number.has_exponent || number.fraction_digits > 22);
        });
    }

    /**
     * Whether `text` holds a number other than zero below 1e-300 in magnitude, as a long run of fraction
     * zeros before its first digit (0.000…01) or a large negative exponent: rapidjson 1.1.0 does not bound
     * the decimal exponent of such a number and indexes its power tables with a wrapped value, a read far
     * outside them. No service sends such a number; the text is refused instead.
     */
    static bool hasTinyNumber(const std::string& text) {
        return anyNumber(text, [](const NumberShape& number) {
            return !number.all_zero && number.first_digit_exponent < kSmallestDecimalExponent;
        });
    }

    /** Whether the arrays and objects of `text` (strings skipped) nest deeper than `limit`. */
    static bool nestingDeeperThan(const std::string& text, int limit) {
        int depth = 0;
        StringTracker strings;
        for (const char c : text) {
            if (strings.holds(c)) {
                continue;
            }
            if (c == '[' || c == '{') {
                if (++depth > limit) {
                    return true;
                }
            } else if (c == ']' || c == '}') {
                --depth;
            }
        }
        return false;
    }

private:
    /** Follows the strings of a JSON text one character at a time. */
    struct StringTracker {
        bool in_string = false;
        bool escaped = false;

        /** Whether `c`, the next character, belongs to a string (its quotes included). */
        bool holds(char c) {
            if (in_string) {
                if (escaped) {
                    escaped = false;
                } else if (c == '\\') {
                    escaped = true;
                } else if (c == '"') {
                    in_string = false;
                }
                return true;
            }
            in_string = c == '"';
            return in_string;
        }
    };

    /** Numbers whose first digit lies further below the decimal point than this are refused. */
    static constexpr long kSmallestDecimalExponent = -300;

    /** One run of digits outside strings, read as a number's digits, fraction and exponent. */
    struct NumberShape {
        bool all_zero = true;
        size_t fraction_digits = 0;
        bool has_exponent = false;
        /** The power of ten of the first digit other than zero (0 for "1", -3 for "0.001"), bounded. */
        long first_digit_exponent = 0;
    };

    /**
     * Whether `test` holds for a number of `text`; strings are skipped. A digit run inside a word counts
     * alike, which only refuses more of what is not JSON anyway.
     */
    template <typename Test>
    static bool anyNumber(const std::string& text, const Test& test) {
        constexpr long kBound = 1000000;  // far beyond any exponent a double holds
        StringTracker strings;
        for (size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (strings.holds(c) || !(c >= '0' && c <= '9')) {
                continue;
            }
            NumberShape number;
            long integer_digits = 0;
            long leading_zeros = 0;
            bool in_fraction = false;
            size_t j = i;
            for (; j < text.size(); ++j) {
                const char d = text[j];
                if (d >= '0' && d <= '9') {
                    if (number.all_zero && d == '0') {
                        leading_zeros += leading_zeros < kBound ? 1 : 0;
                    }
                    number.all_zero = number.all_zero && d == '0';
                    number.fraction_digits += in_fraction ? 1 : 0;
                    integer_digits += !in_fraction && integer_digits < kBound ? 1 : 0;
                } else if (d == '.' && !in_fraction) {
                    in_fraction = true;
                } else {
                    break;
                }
            }
            long exponent = 0;
            if (j < text.size() && (text[j] == 'e' || text[j] == 'E')) {
                number.has_exponent = true;
                ++j;
                const bool negative = j < text.size() && text[j] == '-';
                j += j < text.size() && (text[j] == '-' || text[j] == '+') ? 1 : 0;
                for (; j < text.size() && text[j] >= '0' && text[j] <= '9'; ++j) {
                    exponent = exponent < kBound ? exponent * 10 + (text[j] - '0') : exponent;
                }
                exponent = negative ? -exponent : exponent;
            }
            number.first_digit_exponent = exponent + integer_digits - leading_zeros - 1;
            if (test(number)) {
                return true;
            }
            i = j > i ? j - 1 : i;
        }
        return false;
    }
};

}  // namespace VELTRANO
