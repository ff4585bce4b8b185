/*
 * Turns tutorials into key texts and back through one table indexed by the member's number.
 */
#include "TutorialContentKeyUtility.h"

namespace VELTRANO {

namespace {

using Vocabulary = KeyedEnum<TutorialContentKey, 4>;
// A text's position is its member's number, so `value("audioSettings")` matches at index 2 and
// returns `audioSettings`; reordering would change the mapping.
constexpr Vocabulary::Texts kKeys = {"welcome", "lobby", "audioSettings", "studio"};

}  // namespace

std::optional<TutorialContentKey> TutorialContentKeyUtility::value(const std::string& text) {
    return Vocabulary::value(kKeys, text);
}

std::string TutorialContentKeyUtility::key(TutorialContentKey member) {
    return Vocabulary::text(kKeys, member);
}

const std::vector<TutorialContentKey>& TutorialContentKeyUtility::allCases() {
    return Vocabulary::allCases();
}

bool TutorialContentKeyUtility::contains(const std::string& text) {
    return value(text).has_value();
}

}  // namespace VELTRANO
