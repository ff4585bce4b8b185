#pragma once

#include <Country.h>
#include <LockStatus.h>

#include <set>
#include <string>

namespace VELTRANO {

/** The user's choice of which catalog rooms are shown. */
struct RoomFilter {
    /** The country, lock and tag tests apply. */
    bool enabled = false;
    std::set<Country> countries;
    std::set<LockStatus> locks;
    /** Preset tag keys of which a shown room carries at least one; empty means no tag test. */
    std::set<std::string> tags;
    /** Free-text search; empty means none. */
    std::string query;
};

}  // namespace VELTRANO
