#pragma once

#include "IUserDependentStoreHolder.h"

#include <memory>
#include <string>

namespace VELTRANO {

/**
 * The stores of the signed-in user, kept in a folder named after the user id inside the settings
 * directory; today the room-entry history. The store object lives as long as the holder and is rebound
 * at every login, so a second user's login moves it to that user's folder. Make it with
 * `std::make_shared`. Main thread.
 */
class UserDependentStoreHolder final : public std::enable_shared_from_this<UserDependentStoreHolder>,
                                       public IUserDependentStoreHolder {
public:
    UserDependentStoreHolder();
    ~UserDependentStoreHolder() override = default;
    UserDependentStoreHolder(const UserDependentStoreHolder&) = delete;
    UserDependentStoreHolder& operator=(const UserDependentStoreHolder&) = delete;
    UserDependentStoreHolder(UserDependentStoreHolder&&) = delete;
    UserDependentStoreHolder& operator=(UserDependentStoreHolder&&) = delete;

    /** Binds the room-entry store to "roomEntry" in `user_directory` and loads it. */
    void initialize(const std::string& user_directory);

    /**
     * Opens the stores of `user_id` in its folder of `settings_directory`. The id becomes a folder name,
     * so it must be exactly one path component: not empty, not "." or "..", without "/" or NUL; any other
     * id would name a folder elsewhere (or none). For such an id the stores are left unbound (an earlier
     * user's binding is dropped, so nothing of this user reaches that file), a log line says why, and
     * the answer is false.
     */
    bool openForUser(const std::string& settings_directory, const std::string& user_id);

    /** Saves the room-entry store (nothing while unbound). */
    void finalize();

    std::shared_ptr<RoomEntryStore> getRoomEntryStore() const override { return m_room_entry_store; }

private:
    const std::shared_ptr<RoomEntryStore> m_room_entry_store;
};

}  // namespace VELTRANO
