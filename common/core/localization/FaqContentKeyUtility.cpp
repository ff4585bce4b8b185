/*
 * Maps FAQ sections to their key and fragment texts through the shared `KeyedEnum` lookup, using
 * the section's number as the index into both tables.
 */
#include "FaqContentKeyUtility.h"

namespace VELTRANO {

namespace {

using Vocabulary = KeyedEnum<FaqContentKey, 2>;
constexpr Vocabulary::Texts kKeys = {"top", "deviceError"};

}  // namespace

std::optional<FaqContentKey> FaqContentKeyUtility::value(const std::string& text) {
    return Vocabulary::value(kKeys, text);
}

std::string FaqContentKeyUtility::key(FaqContentKey member) {
    return Vocabulary::text(kKeys, member);
}

const std::vector<FaqContentKey>& FaqContentKeyUtility::allCases() {
    return Vocabulary::allCases();
}

bool FaqContentKeyUtility::contains(const std::string& text) {
    return value(text).has_value();
}

namespace {

// The second entry differs from its key in one capital, so `value("DeviceError")` finds nothing.
constexpr Vocabulary::Texts kQueryValues = {"top", "DeviceError"};

}  // namespace

std::string FaqContentKeyUtility::queryValue(FaqContentKey key) {
    return Vocabulary::text(kQueryValues, key);
}

}  // namespace VELTRANO
