#include "UserDependentStoreHolder.h"

#include "PathComponent.h"

#include <PathUtility.h>
#include <RoomEntryStore.h>
#include <vtinternallog.h>

#include <map>

namespace VELTRANO {

UserDependentStoreHolder::UserDependentStoreHolder()
    : m_room_entry_store(std::make_shared<RoomEntryStore>()) {}

void UserDependentStoreHolder::initialize(const std::string& user_directory) {
    m_room_entry_store->initialize(PathUtility::combine(user_directory, RoomEntryStore::kFileName));
    m_room_entry_store->load();
}

bool UserDependentStoreHolder::openForUser(const std::string& settings_directory,
                                           const std::string& user_id) {
    const std::string problem = pathComponentProblem(user_id);
    if (!problem.empty()) {
        m_room_entry_store->unbind();
        addILog("Per-user stores not opened: the user id cannot name a folder",
                std::map<std::string, std::string>{{"reason", problem}}, IVTInternalLog::OTHER,
                IVTInternalLog::ERR);
        return false;
    }
    initialize(PathUtility::combine(settings_directory, user_id));
    return true;
}

void UserDependentStoreHolder::finalize() {
    m_room_entry_store->save();
}

}  // namespace VELTRANO
