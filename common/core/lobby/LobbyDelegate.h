#pragma once

#include "RoomStatus.h"

#include <string>
#include <vector>

namespace VELTRANO {

/** The lobby's actions: the filter, the search text, the downloads and the link copies. Main thread. */
class LobbyDelegate {
public:
    virtual ~LobbyDelegate() = default;

    virtual void setEnabledFilter(bool enabled) = 0;
    /** Keys that name no country are dropped. */
    virtual void setPreferredCountries(const std::vector<std::string>& keys) = 0;
    /** {"keys": [text, ...]}; any other text changes nothing. */
    virtual void setPreferredCountries(const std::string& json) = 0;
    virtual void setPreferredLocks(const std::vector<std::string>& keys) = 0;
    virtual void setPreferredLocks(const std::string& json) = 0;
    virtual void setPreferredTags(const std::vector<std::string>& keys) = 0;
    virtual void setPreferredTags(const std::string& json) = 0;
    virtual void setQuery(const std::string& query) = 0;
    /** Downloads the catalog of `status` unless one younger than 60 s is held and `force` is false. */
    virtual void fetchRoomCatalog(RoomStatus status, bool force) = 0;
    /** True when the web access was there and took the request. */
    virtual bool downloadTagDictionary() = 0;
    /** Logs that the user copied a room's link for `share_target` (nothing for an empty target). */
    virtual void logRoomLinkCopy(const std::string& room_id, const std::string& share_target) = 0;

protected:
    LobbyDelegate() = default;
    LobbyDelegate(const LobbyDelegate&) = default;
    LobbyDelegate& operator=(const LobbyDelegate&) = default;
    LobbyDelegate(LobbyDelegate&&) = default;
    LobbyDelegate& operator=(LobbyDelegate&&) = default;
};

}  // namespace VELTRANO
