#include "Dictionary.h"

#include "LenientJson.h"

#include <JsonSerializer.h>

namespace VELTRANO {

namespace {

void saveItems(cereal::JSONOutputArchive& archive, const char* name, const Dictionary::Items& items) {
    archive.setNextName(name);
    archive.startNode();
    archive.makeArray();
    for (const auto& item : items) {
        archive.startNode();
        if (item) {
            item->save(archive);
        }
        archive.finishNode();
    }
    archive.finishNode();
}

bool loadItems(cereal::JSONInputArchive& archive, const char* name, Dictionary::Items& out) {
    std::vector<DictionaryItem> read;
    if (!lenient::readObjects(archive, name, read,
                              [](cereal::JSONInputArchive& in, DictionaryItem& item) { item.load(in); })) {
        return false;
    }
    Dictionary::Items items;
    items.reserve(read.size());
    for (DictionaryItem& item : read) {
        items.push_back(std::make_shared<const DictionaryItem>(std::move(item)));
    }
    out = std::move(items);
    return true;
}

}  // namespace

void Dictionary::load(cereal::JSONInputArchive& archive) {
    loadItems(archive, m_name.c_str(), m_entries);
    if (Items categories; loadItems(archive, "categories", categories)) {
        m_categories = std::move(categories);
    } else {
        m_categories.reset();
    }
}

std::vector<std::string> Dictionary::availableKeys() const {
    std::vector<std::string> keys;
    keys.reserve(m_entries.size());
    for (const auto& item : m_entries) {
        if (item) {
            keys.push_back(item->key());
        }
    }
    return keys;
}

void Dictionary::save(cereal::JSONOutputArchive& archive) const {
    saveItems(archive, "dictionary", m_entries);
    if (m_categories) {
        saveItems(archive, "categories", *m_categories);
    }
}

std::string Dictionary::jsonString() const {
    return JsonSerializer::serialize(*this);
}

}  // namespace VELTRANO
