#pragma once

#include "Language.h"

#include <cereal/archives/json.hpp>

#include <map>
#include <string>

namespace VELTRANO {

/** One entry's text per language. */
struct Translation {
    std::map<Language, std::string> texts;

    /** One member per language, in language order: the language's key text and the text. */
    void save(cereal::JSONOutputArchive& archive) const {
        for (const auto& [language, text] : texts) {
            const std::string name = languageKey(language);
            archive(cereal::make_nvp(name.c_str(), text));
        }
    }
};

}  // namespace VELTRANO
