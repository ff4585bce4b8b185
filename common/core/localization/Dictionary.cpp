#include "Dictionary.h"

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

}  // namespace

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
