/*
 * Sorts a catalog for display and picks the rooms that a filter and a search text leave. Sorting
 * reorders the list in place, while filtering leaves it alone and copies the passing rooms into a
 * new catalog. A room goes through up to three gates in turn: the memberless test, the filter's
 * country, lock and tag tests, and the query.
 */
#include "RoomCatalog.h"

#include <algorithm>

namespace VELTRANO {

namespace {

// A strict weak ordering, as std::stable_sort requires: rooms that tie compare false both ways and
// keep their order. A test room last accessed on day 9 precedes an ordinary room of day 1, but
// follows a test room of day 3.
bool goesBefore(const RoomProperty& a, const RoomProperty& b) {
    if (a.isTestRoom) {
        return !b.isTestRoom || a.lastAccessDate < b.lastAccessDate;
    }
    if (b.isTestRoom) {
        return false;
    }
    const bool a_favoured = a.existsFavoriteUser();
    const bool b_favoured = b.existsFavoriteUser();
    if (a_favoured != b_favoured) {
        return a_favoured;
    }
    return a.lastAccessDate < b.lastAccessDate;
}

/** ASCII capitals lowered; every other byte, UTF-8 ones included, kept. */
std::string lowered(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// Lowers only the field, so the caller must pass a query already lowered; "Ab" would match
// nothing.
bool contains(const std::string& field, const std::string& lowered_query) {
    return lowered(field).find(lowered_query) != std::string::npos;
}

// A room whose country is unknown passes. One with a known country fails when the set is empty.
bool passesCountry(const RoomProperty& room, const std::set<Country>& countries) {
    if (!room.monitor) {
        return true;
    }
    const std::optional<Country> country = room.monitor->creator.property.getCountry();
    return !country || countries.count(*country) != 0;
}

// An empty set rejects every room, unlike an empty tag set.
bool passesLock(const RoomProperty& room, const std::set<LockStatus>& locks) {
    return locks.count(room.isLocked ? LockStatus::locked : LockStatus::unlocked) != 0;
}

// One shared preset tag is enough. Once tags are chosen, a room without preset tags fails,
// whatever its custom tags are.
bool passesTags(const RoomProperty& room, const std::set<std::string>& tags) {
    if (tags.empty()) {
        return true;
    }
    const auto& preset = room.parameter.presetTags;
    return preset && std::any_of(preset->begin(), preset->end(),
                                 [&](const std::string& tag) { return tags.count(tag) != 0; });
}

bool matchesQuery(const RoomProperty& room, const std::string& lowered_query, Language language,
                  const Dictionary& dictionary) {
    const RoomParameter& parameter = room.parameter;
    if (parameter.name && contains(*parameter.name, lowered_query)) {
        return true;
    }
    if (room.monitor) {
        const auto& nickname = room.monitor->creator.property.parameter.nickname;
        if (nickname && contains(*nickname, lowered_query)) {
            return true;
        }
    }
    if (parameter.presetTags) {
        const auto& preset = *parameter.presetTags;
        for (const auto& item : dictionary.entries()) {
            // Labels come from the dictionary, so a preset tag without an entry there cannot match
            // the query.
            if (!item || std::find(preset.begin(), preset.end(), item->key()) == preset.end()) {
                continue;
            }
            if (const std::optional<std::string> label = item->label(language);
                label && contains(*label, lowered_query)) {
                return true;
            }
        }
    }
    if (parameter.customTags) {
        for (const std::string& tag : *parameter.customTags) {
            if (contains(tag, lowered_query)) {
                return true;
            }
        }
    }
    return parameter.description && contains(*parameter.description, lowered_query);
}

}  // namespace

void RoomCatalog::sort() {
    std::stable_sort(properties.begin(), properties.end(), goesBefore);
}

std::unique_ptr<RoomCatalog> RoomCatalog::filteredCatalog(const RoomFilter& filter, Language language,
                                                          const Dictionary& tags,
                                                          bool dropsEmptyRooms) const {
    auto result = std::make_unique<RoomCatalog>();
    const std::string lowered_query = lowered(filter.query);
    for (const RoomProperty& room : properties) {
        // A room without a monitor is kept, since its members are not known.
        if (dropsEmptyRooms && room.monitor && room.monitor->members.empty()) {
            continue;
        }
        if (filter.enabled && !(passesCountry(room, filter.countries) && passesLock(room, filter.locks) &&
                                passesTags(room, filter.tags))) {
            continue;
        }
        // An empty query must skip the match, because a room with no searchable text at all would
        // fail it.
        if (!lowered_query.empty() && !matchesQuery(room, lowered_query, language, tags)) {
            continue;
        }
        result->properties.push_back(room);
    }
    // The timestamp keeps its default value, so the age of the list has to be taken from the
    // source catalog.
    return result;
}

}  // namespace VELTRANO
