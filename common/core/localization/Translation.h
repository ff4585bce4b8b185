#pragma once

#include "Language.h"
#include "LanguageUtility.h"
#include "LenientJson.h"

#include <cereal/archives/json.hpp>

#include <map>
#include <optional>
#include <string>

namespace VELTRANO {

/** One entry's text per language; a language without a text is absent. The page picks the language. */
struct Translation {
    std::map<Language, std::string> texts;

    /** One member per language, in language order: the language's key text and the text. */
    void save(cereal::JSONOutputArchive& archive) const {
        for (const auto& [language, text] : texts) {
            const std::string name = languageKey(language);
            archive(cereal::make_nvp(name.c_str(), text));
        }
    }

    /**
     * The web form, read inside the object: each language's member when it is a text (the first of
     * repeated keys); other members and mistyped ones are passed over. Never fails. The members are
     * walked in the order sent rather than looked up by name, so a language that was not sent costs no
     * failed lookup.
     */
    void load(cereal::JSONInputArchive& archive) {
        for (const char* name = archive.getNodeName(); name != nullptr; name = archive.getNodeName()) {
            const std::optional<Language> language = LanguageUtility::value(name);
            std::string text;
            if (language && lenient::read(archive, nullptr, text)) {
                texts.emplace(*language, std::move(text));
            } else {
                lenient::skip(archive);
            }
        }
    }

    bool operator==(const Translation& other) const { return texts == other.texts; }
};

/** How a page receives a translation: {"dictionary": {language: text, ...}}. */
struct TranslationContainer {
    const Translation& translation;

    void save(cereal::JSONOutputArchive& archive) const {
        archive.setNextName("dictionary");
        archive.startNode();
        translation.save(archive);
        archive.finishNode();
    }

    /** Writes member `name` of the enclosing object as the wrapped translation. */
    static void saveMember(cereal::JSONOutputArchive& archive, const char* name, const Translation& value) {
        archive.setNextName(name);
        archive.startNode();
        TranslationContainer{value}.save(archive);
        archive.finishNode();
    }

    /** Reads member `name` of the enclosing object as a translation in the web form; false when it is
     *  missing or not an object. */
    static bool loadMember(cereal::JSONInputArchive& archive, const char* name, Translation& value) {
        if (!lenient::enter(archive, name, false)) {
            return false;
        }
        Translation read;
        read.load(archive);
        archive.finishNode();
        value = std::move(read);
        return true;
    }
};

}  // namespace VELTRANO
