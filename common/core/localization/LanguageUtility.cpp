#include "LanguageUtility.h"

#include <array>

namespace VELTRANO {

namespace {

constexpr std::array<Language, 3> kLanguages = {Language::english, Language::japanese, Language::korean};

}  // namespace

std::string LanguageUtility::key(Language language) {
    return languageKey(language);
}

std::optional<Language> LanguageUtility::value(const std::string& key) {
    if (key.empty()) {
        return std::nullopt;
    }
    for (const Language language : kLanguages) {
        if (languageKey(language) == key) {
            return language;
        }
    }
    return std::nullopt;
}

}  // namespace VELTRANO
