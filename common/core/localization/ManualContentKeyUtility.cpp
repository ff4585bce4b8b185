/*
 * Looks up manual pages by number in two tables, one for keys and one for query values; `value`
 * searches the keys alone.
 */
#include "ManualContentKeyUtility.h"

namespace VELTRANO {

namespace {

using Vocabulary = KeyedEnum<ManualContentKey, 4>;
constexpr Vocabulary::Texts kKeys = {"top", "audioDevice", "midiControl", "soundQuality"};

}  // namespace

std::optional<ManualContentKey> ManualContentKeyUtility::value(const std::string& text) {
    return Vocabulary::value(kKeys, text);
}

std::string ManualContentKeyUtility::key(ManualContentKey member) {
    return Vocabulary::text(kKeys, member);
}

const std::vector<ManualContentKey>& ManualContentKeyUtility::allCases() {
    return Vocabulary::allCases();
}

bool ManualContentKeyUtility::contains(const std::string& text) {
    return value(text).has_value();
}

namespace {

// Entries follow member order: `audioDevice` is 1 and gives "audiodevice", which `value` would not
// find because its comparison is case-sensitive.
constexpr Vocabulary::Texts kQueryValues = {"top", "audiodevice", "midicontrol", "soundquality"};

}  // namespace

std::string ManualContentKeyUtility::queryValue(ManualContentKey key) {
    return Vocabulary::text(kQueryValues, key);
}

}  // namespace VELTRANO
