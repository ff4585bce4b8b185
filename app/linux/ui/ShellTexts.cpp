/*
 * Reads the chosen language's texts and the English ones once, at construction; lookups then use
 * only the two maps, English second.
 */
#include "ShellTexts.h"

#include <picojson.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace VELTRANO2 {

namespace {

std::map<std::string, std::string> readTexts(const std::string& path) {
    std::map<std::string, std::string> texts;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return texts;
    }
    std::ostringstream content;
    content << in.rdbuf();
    picojson::value root;
    // The parser returns its error text, so empty means success. Broken JSON or a root that is no
    // object gives no texts, as a missing file does.
    if (!picojson::parse(root, content.str()).empty() || !root.is<picojson::object>()) {
        return texts;
    }
    for (const auto& [key, value] : root.get<picojson::object>()) {
        // A key with a non-text value is left out, so its lookup falls through to English.
        if (value.is<std::string>()) {
            texts[key] = value.get<std::string>();
        }
    }
    return texts;
}

}  // namespace

ShellTexts::ShellTexts(const std::string& locale_folder, Language language)
    : m_texts(
          readTexts((std::filesystem::path(locale_folder) / (languageCode(language) + ".json")).string())),
      m_english(readTexts((std::filesystem::path(locale_folder) / "en.json").string())) {}

std::string ShellTexts::text(const std::string& key) const {
    if (const auto found = m_texts.find(key); found != m_texts.end()) {
        return found->second;
    }
    if (const auto found = m_english.find(key); found != m_english.end()) {
        return found->second;
    }
    return std::string();
}

}  // namespace VELTRANO2
