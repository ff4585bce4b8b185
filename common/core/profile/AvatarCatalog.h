#pragma once

#include <DictionaryItem.h>

#include <cstdint>
#include <string>
#include <vector>

namespace cereal {
class JSONInputArchive;
class JSONOutputArchive;
}  // namespace cereal

namespace VELTRANO {

/** The preset avatars: the shapes and colours a preset avatar combines, and where their images are. */
struct AvatarCatalog {
    struct Key {
        static constexpr const char* type = "type";
        static constexpr const char* shapeKeys = "shapeKeys";
        static constexpr const char* colorCodes = "colorCodes";
        static constexpr const char* version = "version";
        static constexpr const char* baseImageUrl = "baseImageUrl";
    };
    std::string type;
    std::vector<DictionaryItem> shapeKeys;
    std::vector<DictionaryItem> colorCodes;
    std::int64_t version = 0;
    std::string baseImageUrl;

    void save(cereal::JSONOutputArchive& archive) const;
    /** The members in key order; the first missing or mistyped one ends the reading, keeping the rest. */
    void load(cereal::JSONInputArchive& archive);
    /** The record as one JSON object for the pages; "" when writing fails. */
    std::string jsonString() const;
};

}  // namespace VELTRANO
