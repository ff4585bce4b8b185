#pragma once

#include <cereal/archives/json.hpp>

namespace VELTRANO {

/** One vocabulary entry as a dictionary writes it: the entry writes its own members. */
class DictionaryItem {
public:
    virtual ~DictionaryItem() = default;
    /** Writes the entry's members into the archive's current object. May throw what the archive throws. */
    virtual void save(cereal::JSONOutputArchive& archive) const = 0;

protected:
    DictionaryItem() = default;
    DictionaryItem(const DictionaryItem&) = default;
    DictionaryItem& operator=(const DictionaryItem&) = default;
    DictionaryItem(DictionaryItem&&) = default;
    DictionaryItem& operator=(DictionaryItem&&) = default;
};

}  // namespace VELTRANO
