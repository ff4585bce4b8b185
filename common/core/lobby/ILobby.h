#pragma once

#include "LobbyDataSource.h"
#include "LobbyDelegate.h"

namespace VELTRANO {

/** The lobby (room catalogs, filter and tags) as the composition root builds and ends it. Main thread. */
class ILobby : public LobbyDataSource, public LobbyDelegate {
public:
    ~ILobby() override = default;

    /** Loads the filter from the preferences. */
    virtual void initialize() = 0;
    /** Saves the filter (the search text is never stored). */
    virtual void finalize() = 0;

protected:
    ILobby() = default;
    ILobby(const ILobby&) = default;
    ILobby& operator=(const ILobby&) = default;
    ILobby(ILobby&&) = default;
    ILobby& operator=(ILobby&&) = default;
};

}  // namespace VELTRANO
