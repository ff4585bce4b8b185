/*
 * Turns room and member events into console bindings on the engine's rack, and keeps a list of the
 * delegate calls for later inspection. Entering a room binds the own client to the monitor
 * console, member calls add and update further consoles, and leaving clears them all. One
 * non-recursive mutex guards the state and stays held during calls into the studio and rack, so
 * code reached from there must not call back into this object.
 */
#include "StandinStudioManager.h"

#include <Studio.h>

namespace VELTRANO::CoreStandin {

namespace {

constexpr std::int64_t kMonitorConsoleIndex = 0;

}  // namespace

void StandinStudioManager::setStudio(Studio* studio) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_studio = studio;
}

void StandinStudioManager::enterRoom(const RoomProperty& room, bool is_owner,
                                     const std::string& own_client_id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_property = room;
    m_is_owner = is_owner;
    // The room and owner flag are already stored here, so without a studio `getProperty` and
    // `isOwner` still answer correctly.
    if (m_studio == nullptr) {
        return;
    }
    QLPanelMember* own_console = m_studio->getPanelMember(kMonitorConsoleIndex);
    m_studio->getRack()->setMonitorConsole(own_client_id, kMonitorConsoleIndex, own_console);
    if (own_console != nullptr) {
        own_console->setEntityId(own_client_id);
    }
}

// `leaveRoom` takes the mutex itself, so this method and `exit` must not hold it when they call
// it.
bool StandinStudioManager::requestExit() {
    m_journal.record("requestExit");
    leaveRoom();
    return true;
}

bool StandinStudioManager::exit() {
    m_journal.record("exit");
    leaveRoom();
    return true;
}

// The entry counter and the recorded calls survive leaving, so entry indexes keep rising from one
// room to the next.
void StandinStudioManager::leaveRoom() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_property.reset();
    m_is_owner = false;
    if (m_studio != nullptr) {
        m_studio->getRack()->clearAllConsoles();
    }
}

std::optional<RoomProperty> StandinStudioManager::getProperty() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_property;
}

bool StandinStudioManager::isOwner() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_is_owner;
}

// None can mean either that no studio is attached or that the client has no console.
std::optional<std::int64_t> StandinStudioManager::getMemberIndex(const std::string& client_id) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_studio == nullptr) {
        return std::nullopt;
    }
    const std::shared_ptr<Console> console = m_studio->getRack()->getConsole(client_id);
    if (!console) {
        return std::nullopt;
    }
    return console->getIndex();
}

void StandinStudioManager::setMemberIndex(const std::string& client_id, std::int64_t index, bool is_trial) {
    // Recorded before locking, because `record` locks the same mutex. This also puts refused calls
    // in the list. `gone` only fills the state field, which this call does not use.
    record({"setMemberIndex", client_id, index, is_trial, MemberState::gone});
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_studio == nullptr || index < Rack::kFirstMemberIndex || index > Rack::kLastMemberIndex) {
        return;
    }
    QLPanelMember* panel = m_studio->getPanelMember(index);
    const std::shared_ptr<Rack> rack = m_studio->getRack();
    // The console must exist before a panel can be bound to it. The counter is raised first, so
    // the first member gets entry index 1, and calling again for the same client uses up another
    // number.
    rack->addMemberConsole(client_id, ++m_entry_count);
    rack->setPanelMember(client_id, index, panel);
    if (panel != nullptr) {
        panel->setEntityId(client_id);
        panel->volume.value = panel->volume.DefaultRangeValue();
    }
}

void StandinStudioManager::setMemberState(const std::string& client_id, MemberState state) {
    record({"setMemberState", client_id, 0, false, state});
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_studio == nullptr) {
        return;
    }
    // A client without a console is skipped here, but its call has already been recorded.
    if (const std::shared_ptr<Console> console = m_studio->getRack()->getConsole(client_id)) {
        console->setMemberState(state);
    }
}

void StandinStudioManager::applySelfProfile() {
    record({"applySelfProfile", {}, 0, false, MemberState::gone});
}

void StandinStudioManager::turnOwnRoomOnlineForRejoin() {
    record({"turnOwnRoomOnlineForRejoin", {}, 0, false, MemberState::gone});
}

std::vector<StandinStudioManager::Call> StandinStudioManager::calls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

void StandinStudioManager::record(Call call) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(std::move(call));
}

}  // namespace VELTRANO::CoreStandin
