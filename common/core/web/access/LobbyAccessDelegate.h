#pragma once

#include <RoomSearchParameter.h>
#include <WebResponse.h>

#include <string>

namespace VELTRANO {

/**
 * The lobby's way to the web service: room tags and room catalogs. Each operation returns whether the request
 * was queued; the callback of a queued request runs on the web client's worker thread. Main thread.
 */
class LobbyAccessDelegate {
public:
    virtual ~LobbyAccessDelegate() = default;

    virtual bool downloadRoomTagDictionary(WebResultCallback callback) = 0;
    virtual bool downloadOnlineRoomCatalog(const RoomSearchParameter& parameter,
                                           WebResultCallback callback) = 0;
    virtual bool downloadOfflineRoomCatalog(const RoomSearchParameter& parameter,
                                            WebResultCallback callback) = 0;
    virtual bool downloadMyRoomCatalog(WebResultCallback callback) = 0;

protected:
    LobbyAccessDelegate() = default;
    LobbyAccessDelegate(const LobbyAccessDelegate&) = default;
    LobbyAccessDelegate& operator=(const LobbyAccessDelegate&) = default;
    LobbyAccessDelegate(LobbyAccessDelegate&&) = default;
    LobbyAccessDelegate& operator=(LobbyAccessDelegate&&) = default;
};

}  // namespace VELTRANO
