#pragma once

#include "Language.h"

#include <optional>
#include <string>
#include <vector>

namespace VELTRANO {

/** The languages' key texts. Any thread. */
class LanguageUtility final {
public:
    LanguageUtility() = delete;

    /** "en", "ja" or "ko"; "" for any other value. */
    static std::string key(Language language);
    /** The language of an exact key (letter case counts); none for an empty or unknown text. */
    static std::optional<Language> value(const std::string& key);
    /** Every language in order: one process-wide list, filled on first use. */
    static const std::vector<Language>& allCases();
    /** Whether `value(text)` finds a language. */
    static bool contains(const std::string& text);
};

}  // namespace VELTRANO
