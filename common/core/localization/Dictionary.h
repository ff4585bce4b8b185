#pragma once

#include "DictionaryItem.h"

#include <cereal/archives/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace VELTRANO {

/** One named list of translated vocabulary ("tags", "genres", "products", "parts"). */
class Dictionary final {
public:
    using Items = std::vector<std::shared_ptr<const DictionaryItem>>;

    explicit Dictionary(std::string name) : m_name(std::move(name)) {}

    const std::string& name() const { return m_name; }
    const Items& entries() const { return m_entries; }
    const std::optional<Items>& categories() const { return m_categories; }
    void setEntries(Items entries) { m_entries = std::move(entries); }
    void setCategories(std::optional<Items> categories) { m_categories = std::move(categories); }

    /** "dictionary": [entries], then only when present "categories": [categories]. The name is not written.
     */
    void save(cereal::JSONOutputArchive& archive) const;
    /**
     * The service's form: the item array under the dictionary's name (missing or not an array: the items
     * stay as they were) and "categories" (missing: no categories), each element read as an item.
     */
    void load(cereal::JSONInputArchive& archive);
    /** The items' keys (not the categories'), in item order. */
    std::vector<std::string> availableKeys() const;

    /** The same as one JSON object without indentation; "" on any error. */
    std::string jsonString() const;

private:
    std::string m_name;
    Items m_entries;
    std::optional<Items> m_categories;
};

}  // namespace VELTRANO
