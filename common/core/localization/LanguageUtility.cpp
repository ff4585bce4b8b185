/*
 * Translates between languages and key texts by position in one table.
 */
#include "LanguageUtility.h"

namespace VELTRANO {

namespace {

using Vocabulary = KeyedEnum<Language, 3>;
// Must agree with `languageKey`, whose texts `Translation::save` writes as member names and
// `Translation::load` looks up through `value`.
constexpr Vocabulary::Texts kKeys = {"en", "ja", "ko"};

}  // namespace

std::string LanguageUtility::key(Language language) {
    return Vocabulary::text(kKeys, language);
}

std::optional<Language> LanguageUtility::value(const std::string& key) {
    return Vocabulary::value(kKeys, key);
}

const std::vector<Language>& LanguageUtility::allCases() {
    return Vocabulary::allCases();
}

bool LanguageUtility::contains(const std::string& text) {
    return value(text).has_value();
}

}  // namespace VELTRANO
