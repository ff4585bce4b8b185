#pragma once

#include <Country.h>

#include <cstdint>

namespace VELTRANO {

/**
 * The items of a news-shaped record that a page may show now: those meant for `country` whose validity
 * window [validFrom, validUntil) holds `now` (whole seconds since the Unix epoch, signed). Kept items
 * are copied whole, in order, with every translation; type, about, issued-at and fetch time are copied.
 * `Record` has `type`, `about`, `items`, `issuedAt`, `fetchedAt`; each item `validFrom`, `validUntil`
 * and the ordered set `availableCountries`. Pure; any thread.
 */
template <typename Record>
struct InformationFilter {
    static Record filter(const Record& record, int64_t now, Country country) {
        Record out;
        out.type = record.type;
        out.about = record.about;
        out.issuedAt = record.issuedAt;
        out.fetchedAt = record.fetchedAt;
        for (const auto& item : record.items) {
            if (item.availableCountries.count(country) != 0 && item.validFrom <= now &&
                now < item.validUntil) {
                out.items.push_back(item);
            }
        }
        return out;
    }
};

}  // namespace VELTRANO
