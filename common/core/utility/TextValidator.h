#pragma once

#include <cstdint>
#include <string>

namespace VELTRANO {

/**
 * Checks a typed text against a byte-length range. Lengths are bytes as stored (UTF-8), never
 * characters; both bounds are inclusive. The result numbers reach the pages unchanged. Pure: any thread.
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

    /** A minimum above the maximum gives `invalidRange` before the text is looked at. */
    static std::int32_t validate(const std::string& text, std::uint64_t minimum, std::uint64_t maximum) {
        if (minimum > maximum) {
            return invalidRange;
        }
        if (text.size() < minimum) {
            return tooShort;
        }
        return validate(text, maximum);
    }

    /** The maximum alone: an empty text is valid. */
    static std::int32_t validate(const std::string& text, std::uint64_t maximum) {
        return text.size() > maximum ? tooLong : valid;
    }
};

}  // namespace VELTRANO
