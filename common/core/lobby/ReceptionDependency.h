#pragma once

#include <memory>

namespace VELTRANO {

class LobbyDataSource;
class LogCreatorDelegate;
class ProfileEditorDataSource;
class RoomEditorDataSource;
class RoomEntryHistoryHolderDataSource;
class RoomEntryHistoryHolderDelegate;

/** What the reception reads of the composition root; each answer may be empty. */
class ReceptionDependency {
public:
    virtual ~ReceptionDependency() = default;

    /** Whether the chosen part lets the user enter. */
    virtual std::shared_ptr<ProfileEditorDataSource> profileEditorDataSource() const = 0;
    /** The lobby's catalogs, where a nominated room is looked up after the own rooms. */
    virtual std::shared_ptr<LobbyDataSource> lobbyDataSource() const = 0;
    /** The user's own rooms. */
    virtual std::shared_ptr<RoomEditorDataSource> roomEditorDataSource() const = 0;
    virtual std::shared_ptr<RoomEntryHistoryHolderDataSource> roomEntryHistoryHolderDataSource() const = 0;
    virtual std::shared_ptr<RoomEntryHistoryHolderDelegate> roomEntryHistoryHolderDelegate() const = 0;
    virtual std::shared_ptr<LogCreatorDelegate> logCreatorDelegate() const = 0;
    /** Whether the room client is still connecting for the login: an entry's own connection would end
     *  that one, so nobody enters meanwhile. */
    virtual bool isRoomClientPreparing() const = 0;

protected:
    ReceptionDependency() = default;
    ReceptionDependency(const ReceptionDependency&) = default;
    ReceptionDependency& operator=(const ReceptionDependency&) = default;
    ReceptionDependency(ReceptionDependency&&) = default;
    ReceptionDependency& operator=(ReceptionDependency&&) = default;
};

}  // namespace VELTRANO
