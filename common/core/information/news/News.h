#pragma once

#include "InformationClock.h"

#include <Country.h>
#include <Translation.h>

#include <cereal/archives/json.hpp>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace VELTRANO {

/** One news entry. With its defaults it is never shown: an empty validity window and no country. */
struct NewsItem {
    struct Key {
        static constexpr const char* title = "title";
        static constexpr const char* description = "description";
        static constexpr const char* targetIdps = "targetIdps";
        static constexpr const char* availableCountries = "availableCountries";
    };

    std::string id;
    Translation title;
    Translation description;
    std::string link;
    std::set<Country> availableCountries;
    int64_t validFrom = 0;   // seconds since the Unix epoch
    int64_t validUntil = 0;  // seconds since the Unix epoch, first second not shown

    /** The web form, leniently: a missing or mistyped id, title or validity ends the reading; a bad
     *  description or link skips both; the countries are taken only from a wholly readable array. */
    void load(cereal::JSONInputArchive& archive);
    /** The page's form: id, validFrom, validUntil, title, description, link, availableCountries. */
    void save(cereal::JSONOutputArchive& archive) const;
};

/** The news the web service published, as downloaded. */
struct News {
    struct Key {
        static constexpr const char* cloudItems = "news";
        static constexpr const char* items = "items";
        static constexpr const char* issuedAt = "issued_at";
    };

    std::string type;
    std::string about;
    std::vector<NewsItem> items;  // in the order received
    int64_t issuedAt = 0;         // passed through unchanged
    InformationTime fetchedAt{};  // when the record was read; never written

    /** The web form: type, about, news, issued_at; the first missing or mistyped one ends the reading.
     *  The fetch time is set to now in every case. */
    void load(cereal::JSONInputArchive& archive);
    /** The page's form: type, about, items, issued_at. */
    void save(cereal::JSONOutputArchive& archive) const;
};

}  // namespace VELTRANO
