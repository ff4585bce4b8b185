#pragma once

#include "RoomProperty.h"
#include "RoomStatus.h"

#include <Country.h>
#include <LockStatus.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace VELTRANO {

/** What the pages and the reception read of the lobby. Any thread. */
class LobbyDataSource {
public:
    virtual ~LobbyDataSource() = default;

    /** {"properties": [...]} of the catalog of `status` (online or offline); "" before its first download. */
    virtual std::string getRoomCatalogJson(RoomStatus status) const = 0;
    /** The same for the catalog as the filter shows it. */
    virtual std::string getFilteredRoomCatalogJson(RoomStatus status) const = 0;
    /** 1 while the catalog of `status` is being downloaded or filtered, else 0. */
    virtual std::int32_t getRoomCatalogStatus(RoomStatus status) const = 0;
    /** A copy of the room with this id, the online catalog searched first; empty when none holds it. */
    virtual std::shared_ptr<RoomProperty> getProperty(const std::string& room_id) const = 0;
    /** The keys of the room tags, in the dictionary's order. */
    virtual std::vector<std::string> getAvailableTags() const = 0;
    virtual std::string getTagDictionary() const = 0;
    virtual bool isEnabledFilter() const = 0;
    virtual std::set<Country> getPreferredCountries() const = 0;
    virtual std::set<LockStatus> getPreferredLocks() const = 0;
    virtual std::set<std::string> getPreferredTags() const = 0;
    /** {"keys": [...]} of each preference, in set order; "" when writing fails. */
    virtual std::string getPreferredCountriesJsonString() const = 0;
    virtual std::string getPreferredLocksJsonString() const = 0;
    virtual std::string getPreferredTagsJsonString() const = 0;
    virtual std::string getQuery() const = 0;
    /** The shareable link of a catalog room; "" when no catalog holds it or no base address is known. */
    virtual std::string getLink(const std::string& room_id) const = 0;

protected:
    LobbyDataSource() = default;
    LobbyDataSource(const LobbyDataSource&) = default;
    LobbyDataSource& operator=(const LobbyDataSource&) = default;
    LobbyDataSource(LobbyDataSource&&) = default;
    LobbyDataSource& operator=(LobbyDataSource&&) = default;
};

}  // namespace VELTRANO
