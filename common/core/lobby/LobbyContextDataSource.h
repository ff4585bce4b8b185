/*
 * Hands out the read side and the action side of the lobby and of the reception as shared
 * pointers, each through its own pure virtual getter.
 */
#pragma once

#include <memory>

namespace VELTRANO {

// Forward declarations are enough here, because a function may be declared to return a shared_ptr
// to an incomplete type.
class LobbyDataSource;
class LobbyDelegate;
class ReceptionDataSource;
class ReceptionDelegate;

/** How the lobby's service finds the lobby and the reception through the core's dependency interface. */
class LobbyContextDataSource {
public:
    virtual ~LobbyContextDataSource() = default;

    virtual std::shared_ptr<LobbyDataSource> lobbyDataSource() const = 0;
    virtual std::shared_ptr<LobbyDelegate> lobbyDelegate() const = 0;
    virtual std::shared_ptr<ReceptionDataSource> receptionDataSource() const = 0;
    virtual std::shared_ptr<ReceptionDelegate> receptionDelegate() const = 0;

protected:
    // Protected, so outside code cannot copy or assign through a base reference and slice the
    // implementation.
    LobbyContextDataSource() = default;
    LobbyContextDataSource(const LobbyContextDataSource&) = default;
    LobbyContextDataSource& operator=(const LobbyContextDataSource&) = default;
    LobbyContextDataSource(LobbyContextDataSource&&) = default;
    LobbyContextDataSource& operator=(LobbyContextDataSource&&) = default;
};

}  // namespace VELTRANO
