#pragma once

#include "Language.h"

#include <optional>
#include <string>

namespace VELTRANO {

/** The languages' key texts. Stateless; any thread. */
class LanguageUtility final {
public:
    LanguageUtility() = delete;

    /** "en", "ja" or "ko"; "" for any other value. */
    static std::string key(Language language);
    /** The language of an exact key (letter case counts); none for an empty or unknown text. */
    static std::optional<Language> value(const std::string& key);
};

}  // namespace VELTRANO
