#pragma once

#include "PromotionEnums.h"

#include <InformationClock.h>
#include <Translation.h>

#include <cereal/archives/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace VELTRANO {

/** A period in whole seconds of Unix time. */
struct TimeRange {
    int64_t startTime = 0;
    int64_t endTime = 0;

    /** "startTime" then "endTime"; the first missing or mistyped one ends the reading. */
    void load(cereal::JSONInputArchive& archive);
    void save(cereal::JSONOutputArchive& archive) const;

    /** Reads member `name` as a period; a missing or ill-formed one leaves `range` as it was. */
    static void loadMember(cereal::JSONInputArchive& archive, const char* name, TimeRange& range);
    static void saveMember(cereal::JSONOutputArchive& archive, const char* name, const TimeRange& range);
};

/** One campaign of the list. */
struct PromotionItem {
    struct Key {
        static constexpr const char* title = "title";
        static constexpr const char* headline = "headline";
        static constexpr const char* status = "status";
    };

    std::string id;
    Translation title;
    std::optional<Translation> headline;
    TimeRange registrationPeriod;
    TimeRange displayPeriod;

    /**
     * Where the campaign stands at `now` (whole seconds): ongoing inside the registration period;
     * before it, upcoming once the display period has begun; otherwise ended while the display period
     * lasts after registration closed, else archived (also when both periods lie ahead).
     */
    PromotionEventStatus statusAt(int64_t now) const;

    /** The web form: id and title (a failure ends the reading), then headline and the two periods, each
     *  on its own. */
    void load(cereal::JSONInputArchive& archive);
    /** The page's form at `now`: id, title, headline (only when present), registrationPeriod,
     *  displayPeriod, status. */
    void save(cereal::JSONOutputArchive& archive, int64_t now) const;
};

/** The list of campaigns, as downloaded. */
struct Promotion {
    struct Key {
        static constexpr const char* cloudItems = "promotions";
        static constexpr const char* items = "items";
    };

    std::vector<PromotionItem> items;  // in the order of the web body
    InformationTime fetchedAt{};       // 0 until a list was read whole

    /** The web form {"promotions": [...]}; `fetchedAt` is set to now only when the whole array was read. */
    void load(cereal::JSONInputArchive& archive);
    /** The page's form {"items": [...]}, with each status at the system clock's now. */
    void save(cereal::JSONOutputArchive& archive) const;
};

/** A list written for the pages with the statuses at a given moment: what a provider with its own clock
 *  serialises. */
struct PromotionAt {
    const Promotion& promotion;
    int64_t now;

    void save(cereal::JSONOutputArchive& archive) const;
};

}  // namespace VELTRANO
