#pragma once

#include "LobbyDelegate.h"

namespace VELTRANO {

/** The lobby (room search and tags) as the composition root builds and ends it. Main thread. */
class ILobby : public LobbyDelegate {
public:
    ~ILobby() override = default;

    virtual void initialize() = 0;
    virtual void finalize() = 0;

protected:
    ILobby() = default;
    ILobby(const ILobby&) = default;
    ILobby& operator=(const ILobby&) = default;
    ILobby(ILobby&&) = default;
    ILobby& operator=(ILobby&&) = default;
};

}  // namespace VELTRANO
