#pragma once

#include <Country.h>
#include <CountryUtility.h>
#include <InformationClock.h>
#include <LenientJson.h>

#include <cereal/archives/json.hpp>

#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace VELTRANO::information {

/**
 * Reads the array member `name` as items: the list takes the array's length and each element that is
 * an object or array is read with `Item::load`; any other element keeps its default item, and with
 * `scalar_ends` it also ends the reading (the items after it stay default) and the answer is false.
 * False when the member is missing or not an array (the list is then unchanged).
 */
template <typename Item>
bool loadItems(cereal::JSONInputArchive& archive, const char* name, std::vector<Item>& items,
               bool scalar_ends = false) {
    std::size_t size = 0;
    if (!lenient::enter(archive, name, true, &size)) {
        return false;
    }
    items.assign(size, Item{});
    for (Item& item : items) {
        if (lenient::enterCurrent(archive)) {
            item.load(archive);
            archive.finishNode();
        } else if (scalar_ends) {
            archive.finishNode();
            return false;
        } else {
            lenient::skipScalar(archive);
        }
    }
    archive.finishNode();
    return true;
}

/** Writes `items` as the array member `name`, each with `Item::save`. */
template <typename Item>
void saveItems(cereal::JSONOutputArchive& archive, const char* name, const std::vector<Item>& items) {
    archive.setNextName(name);
    archive.startNode();
    archive.makeArray();
    for (const Item& item : items) {
        archive.startNode();
        item.save(archive);
        archive.finishNode();
    }
    archive.finishNode();
}

/**
 * Reads the array member `name` of identity-provider codes as countries: unknown codes are dropped; the
 * set is replaced only when every element was a text. False when it was not.
 */
inline bool loadIdentityProviderCountries(cereal::JSONInputArchive& archive, const char* name,
                                          std::set<Country>& countries) {
    std::size_t size = 0;
    if (!lenient::enter(archive, name, true, &size)) {
        return false;
    }
    std::set<Country> read;
    bool whole = true;
    for (std::size_t i = 0; i < size && whole; ++i) {
        std::string code;
        whole = lenient::read(archive, nullptr, code);
        if (const auto country = CountryUtility::valueFromIdentityProviderCode(code); whole && country) {
            read.insert(*country);
        }
    }
    archive.finishNode();
    if (whole) {
        countries = std::move(read);
    }
    return whole;
}

/** Writes `countries` as the array member `name` of country keys, in enumeration order. */
inline void saveCountryKeys(cereal::JSONOutputArchive& archive, const char* name,
                            const std::set<Country>& countries) {
    archive.setNextName(name);
    archive.startNode();
    archive.makeArray();
    for (const Country country : countries) {
        archive(CountryUtility::key(country));
    }
    archive.finishNode();
}

/**
 * The web form of a news-shaped record (`type`, `about`, the item list under `cloud_items`,
 * `issuedAt`), in that order: the first missing or mistyped member ends the reading silently. The fetch
 * time is set to now in every case.
 */
template <typename Record>
void loadListed(cereal::JSONInputArchive& archive, Record& record, const char* cloud_items) {
    (void)(lenient::read(archive, "type", record.type) && lenient::read(archive, "about", record.about) &&
           loadItems(archive, cloud_items, record.items) &&
           lenient::read(archive, "issued_at", record.issuedAt));
    record.fetchedAt = InformationClock::system()->now();
}

/** The page's form of a news-shaped record: "type", "about", "items", "issued_at". */
template <typename Record>
void saveListed(cereal::JSONOutputArchive& archive, const Record& record) {
    archive(cereal::make_nvp("type", record.type), cereal::make_nvp("about", record.about));
    saveItems(archive, "items", record.items);
    archive(cereal::make_nvp("issued_at", record.issuedAt));
}

}  // namespace VELTRANO::information
