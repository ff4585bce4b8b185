#pragma once

#include "RoomFilter.h"
#include "RoomProperty.h"

#include <Dictionary.h>
#include <Language.h>

#include <chrono>
#include <memory>
#include <vector>

namespace VELTRANO {

/** A list of rooms in display order and when it was made. Plain value: no lock, no thread. */
struct RoomCatalog {
    std::vector<RoomProperty> properties;
    std::chrono::system_clock::time_point timestamp{};

    /**
     * Display order, stable: test rooms (earlier last access first), then rooms with a favourite member,
     * then the rest (earlier last access first within each).
     */
    void sort();
    /**
     * Copies of the rooms that pass, in this catalog's order: memberless rooms dropped when asked; the
     * country, lock and tag tests when the filter is enabled; the query (ASCII letters case-blind)
     * against name, creator nickname, tag labels in `language`, custom tags and description.
     */
    std::unique_ptr<RoomCatalog> filteredCatalog(const RoomFilter& filter, Language language,
                                                 const Dictionary& tags, bool dropsEmptyRooms) const;

    /** {"properties": [room, ...]}; the time is not written. */
    void save(cereal::JSONOutputArchive& archive) const;
};

}  // namespace VELTRANO
