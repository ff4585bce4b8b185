#pragma once

#include <Country.h>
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

/** Where a group of special avatars may be used: read as identity-provider codes, written as countries. */
struct SpecialAvatarMeta {
    struct Key {
        static constexpr const char* availableIdps = "availableIdps";
        static constexpr const char* availableCountries = "availableCountries";
    };
    /** Every country unless the service narrows it. */
    std::vector<Country> availableCountries = allCountries();

    /** "availableCountries": the countries' texts, those without one left out. */
    void save(cereal::JSONOutputArchive& archive) const;
    /**
     * "availableIdps", a text array: codes that name no country are dropped, order and duplicates kept.
     * Missing, not an array or holding a non-text: every country. An empty array: none.
     */
    void load(cereal::JSONInputArchive& archive);

    static std::vector<Country> allCountries();
};

/** One group of special avatars. */
struct SpecialAvatarItem {
    struct Key {
        static constexpr const char* type = "type";
        static constexpr const char* name = "name";
        static constexpr const char* items = "items";
        static constexpr const char* meta = "meta";
        static constexpr const char* version = "version";
    };
    std::string type;
    std::string name;
    std::vector<DictionaryItem> items;
    SpecialAvatarMeta meta;
    std::int64_t version = 0;

    void save(cereal::JSONOutputArchive& archive) const;
    /** The members in key order; the first missing or mistyped one ends the reading. */
    void load(cereal::JSONInputArchive& archive);
};

/** The special avatars the service grants, in groups. */
struct SpecialAvatarCatalog {
    struct Key {
        static constexpr const char* type = "type";
        static constexpr const char* items = "items";
        static constexpr const char* issuedAt = "_issued_at";
    };
    std::string type;
    std::vector<SpecialAvatarItem> items;
    /** As the service gives it. */
    std::int64_t issuedAt = 0;

    void save(cereal::JSONOutputArchive& archive) const;
    /** The members in key order; the first missing or mistyped one ends the reading. */
    void load(cereal::JSONInputArchive& archive);
    /** The record as one JSON object for the pages; "" when writing fails. */
    std::string jsonString() const;
};

}  // namespace VELTRANO
