#pragma once

#include <cstdint>
#include <regex>
#include <string>

namespace VELTRANO {

/**
 * Checks a typed text against a byte-length range and, optionally, a pattern that must match the whole
 * text. Lengths are bytes as stored (UTF-8), never characters; both bounds are inclusive. The length is
 * always decided before the pattern runs, so an over-long text never reaches the matching engine. The
 * result numbers reach the pages unchanged. Pure and stateless: any thread; never throws.
 */
class TextValidator final {
public:
    enum Result : std::int32_t {
        valid = 0,
        tooShort = 1,
        tooLong = 2,
        patternMismatch = 3,
        invalidRange = 4,
        patternError = 5,
    };

    TextValidator() = delete;

    /** Range only: a minimum above the maximum gives `invalidRange` before the text is looked at. */
    static std::int32_t validate(const std::string& text, std::uint64_t minimum, std::uint64_t maximum) {
        if (minimum > maximum) {
            return invalidRange;
        }
        if (text.size() < minimum) {
            return tooShort;
        }
        return validate(text, maximum);
    }

    /** The maximum alone: an empty text is valid. Never `tooShort`, `patternMismatch` or `patternError`. */
    static std::int32_t validate(const std::string& text, std::uint64_t maximum) {
        return text.size() > maximum ? tooLong : valid;
    }

    /**
     * The range, then `pattern` (compiled by the caller) over the whole text: `patternMismatch` when it
     * does not match from the first to the last byte, `patternError` when the matching engine throws
     * anything (it gave up: too complex, out of memory). Any character traits of the caller's pattern.
     */
    template <typename Traits>
    static std::int32_t validate(const std::string& text, const std::basic_regex<char, Traits>& pattern,
                                 std::uint64_t minimum, std::uint64_t maximum) {
        const std::int32_t length = validate(text, minimum, maximum);
        if (length != valid) {
            return length;
        }
        try {
            return std::regex_match(text, pattern) ? valid : patternMismatch;
        } catch (...) {
            // Whatever the engine throws, the caller gets a code, never the exception.
            return patternError;
        }
    }

    /** As the form above with no minimum (never `invalidRange`). */
    template <typename Traits>
    static std::int32_t validate(const std::string& text, const std::basic_regex<char, Traits>& pattern,
                                 std::uint64_t maximum) {
        return validate(text, pattern, 0, maximum);
    }
};

}  // namespace VELTRANO
