#pragma once

#include <Country.h>
#include <InformationClock.h>
#include <Translation.h>

#include <cereal/archives/json.hpp>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace VELTRANO {

/** One ad: a title, a link with its image, its place in the display order, validity and countries. */
struct AdsItem {
    struct Key {
        static constexpr const char* title = "title";
        static constexpr const char* targetIdps = "targetIdps";
        static constexpr const char* availableCountries = "availableCountries";
    };
    /** The display index of an ad that has none: shown after every indexed ad. */
    static constexpr int64_t kNoIndex = -1;

    std::string id;
    Translation title;
    std::string link;
    std::string imageLink;
    int64_t displayIndex = kNoIndex;
    std::set<Country> availableCountries;
    int64_t validFrom = 0;
    int64_t validUntil = 0;

    /** The web form, leniently: id, title, validFrom, validUntil (a failure ends the reading); link,
     *  and imageLink only after a link; displayIndex (an integer, else none); the countries only from a
     *  wholly readable array. */
    void load(cereal::JSONInputArchive& archive);
    /** The page's form: id, validFrom, validUntil, title, link, imageLink, displayIndex,
     *  availableCountries. */
    void save(cereal::JSONOutputArchive& archive) const;
};

/** The ads the web service published for a country and language, in display order. */
struct Ads {
    struct Key {
        static constexpr const char* cloudItems = "ads";
        static constexpr const char* items = "items";
        static constexpr const char* issuedAt = "issued_at";
    };

    std::string type;
    std::string about;
    std::vector<AdsItem> items;
    int64_t issuedAt = 0;
    InformationTime fetchedAt{};

    /** The web form: type, about, ads, issued_at; the first missing or mistyped one ends the reading.
     *  The fetch time is set to now in every case. */
    void load(cereal::JSONInputArchive& archive);
    /** The page's form: type, about, items, issued_at. */
    void save(cereal::JSONOutputArchive& archive) const;

    /**
     * Puts the items into display order: indexed ads first by ascending index (any negative index but
     * -1 is an index), then those without one; equal indexes keep the order sent. Stable.
     */
    void sortForDisplay();
};

}  // namespace VELTRANO
