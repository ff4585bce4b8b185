#pragma once

#include "ShellConfig.h"

#include <map>
#include <string>

namespace VELTRANO2 {

/**
 * The shell's own texts: "<folder>/<code>.json" of the language, a flat object of keys and texts; a key
 * missing there (or a file missing or unreadable) takes the English file's text, else "". Read once at
 * construction. Any thread after construction.
 */
class ShellTexts final {
public:
    ShellTexts(const std::string& locale_folder, Language language);

    std::string text(const std::string& key) const;

private:
    std::map<std::string, std::string> m_texts;
    std::map<std::string, std::string> m_english;
};

}  // namespace VELTRANO2
