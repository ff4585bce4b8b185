#pragma once

#include "SettingValue.h"

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace VELTRANO {

/**
 * Key/value map of one settings store. No entry has an empty key; `setValue` never stores the none
 * alternative (a loaded file may bring one in). Iteration order is the hash map's own. Not locked: the
 * owning store's lock guards it.
 */
class Settings final {
public:
    /** An empty key is ignored; a none value erases the key; otherwise inserts or replaces. */
    void setValue(const std::string& key, const SettingValue& value);
    /** A copy of the key's value; none when missing. */
    SettingValue getValue(const std::string& key) const;
    bool hasKey(const std::string& key) const { return m_values.count(key) != 0; }
    void deleteValue(const std::string& key) { m_values.erase(key); }
    void clear() { m_values.clear(); }
    std::size_t size() const { return m_values.size(); }
    /** The keys in iteration order. */
    std::vector<std::string> keys() const;

    /** Inserts as read from a file: keeps a none value, and the first of two equal keys wins. */
    void insertLoaded(const std::string& key, const SettingValue& value);

    const std::unordered_map<std::string, SettingValue>& entries() const { return m_values; }

    bool operator==(const Settings& other) const;
    bool operator!=(const Settings& other) const { return !(*this == other); }

private:
    std::unordered_map<std::string, SettingValue> m_values;
};

}  // namespace VELTRANO
