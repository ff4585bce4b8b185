/*
 * Converts one entry to and from JSON. Saved output does not load back whole: `load` looks for the
 * texts under "dictionary", while `save` puts them under "translation".
 */
#include "DictionaryItem.h"

#include "LenientJson.h"
#include "RecordJson.h"

namespace VELTRANO {

using record_json::readOptional;
using record_json::writeIf;

void DictionaryItem::save(cereal::JSONOutputArchive& archive) const {
    archive(cereal::make_nvp(Key::key, m_key));
    archive.setNextName(Key::translation);
    archive.startNode();
    m_translation.save(archive);
    archive.finishNode();
    writeIf(archive, Key::shortLabel, m_short_label);
    writeIf(archive, Key::category, m_category);
    writeIf(archive, Key::url, m_url);
}

void DictionaryItem::load(cereal::JSONInputArchive& archive) {
    // A key without a readable "dictionary" is still taken and the earlier translation stays,
    // whereas the optional texts below are cleared when missing.
    if (lenient::read(archive, Key::key, m_key)) {
        TranslationContainer::loadMember(archive, Key::dictionary, m_translation);
    }
    readOptional(archive, Key::shortLabel, m_short_label);
    readOptional(archive, Key::category, m_category);
    readOptional(archive, Key::url, m_url);
}

std::optional<std::string> DictionaryItem::label(Language language) const {
    const auto found = m_translation.texts.find(language);
    return found == m_translation.texts.end() ? std::nullopt : std::optional<std::string>(found->second);
}

}  // namespace VELTRANO
