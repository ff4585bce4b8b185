#pragma once

#include "Language.h"

#include <cereal/archives/json.hpp>

#include <optional>
#include <string>

namespace VELTRANO {

/** One vocabulary entry as a dictionary writes it: the entry writes its own members. */
class DictionaryItem {
public:
    virtual ~DictionaryItem() = default;
    /** Writes the entry's members into the archive's current object. May throw what the archive throws. */
    virtual void save(cereal::JSONOutputArchive& archive) const = 0;
    /** The key records carry to name this entry (a room's preset tag); "" for an entry without one. */
    virtual std::string key() const { return std::string(); }
    /** The entry's label in `language`; none when it has no label there. */
    virtual std::optional<std::string> label(Language /*language*/) const { return std::nullopt; }

protected:
    DictionaryItem() = default;
    DictionaryItem(const DictionaryItem&) = default;
    DictionaryItem& operator=(const DictionaryItem&) = default;
    DictionaryItem(DictionaryItem&&) = default;
    DictionaryItem& operator=(DictionaryItem&&) = default;
};

}  // namespace VELTRANO
