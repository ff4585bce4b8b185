/*
 * Owns the panels and passes console requests on to the rack, supplying the panel that belongs to
 * each role. The panels have to be pushed first: until exactly twelve are there, calls that bind a
 * panel or move the faders return without doing anything, while adding, removing and listing
 * consoles work regardless. With no rack, queries come back empty and changes are ignored.
 */
#include "Studio.h"

namespace VELTRANO {

Studio::Studio() : m_rack(std::make_shared<Rack>()) {}

void Studio::pushPanelMember(const QLPanelMember& panel) {
    // Appending to a deque leaves references to its existing elements valid, so pointers already
    // given to consoles still hold. A thirteenth panel would be stored too, but the count would no
    // longer be twelve and access by index would stop.
    m_panels.push_back(panel);
}

QLPanelMember* Studio::getPanelMember(const std::string& client_id) const {
    if (!m_rack) {
        return nullptr;
    }
    const std::shared_ptr<Console> console = m_rack->getConsole(client_id);
    // Null both for an unknown client and for a console that has no panel yet.
    return console ? console->getMember() : nullptr;
}

QLPanelMember* Studio::getPanelMember(std::int64_t index) {
    // Negative values are rejected before the cast to size_t below, which would turn -1 into a
    // huge position.
    if (!m_rack || m_panels.size() != kPanelCount || index < 0 ||
        index >= static_cast<std::int64_t>(kPanelCount)) {
        return nullptr;
    }
    return &m_panels[static_cast<std::size_t>(index)];
}

std::vector<std::string> Studio::getAllClientIds() const {
    return m_rack ? m_rack->getAllClientIds() : std::vector<std::string>();
}

std::vector<std::string> Studio::getMemberClientIds() const {
    return m_rack ? m_rack->getMemberClientIds() : std::vector<std::string>();
}

std::vector<std::string> Studio::getMemberClientIds(const std::string& user_id) const {
    return m_rack ? m_rack->getMemberClientIds(user_id) : std::vector<std::string>();
}

void Studio::setMonitorConsole(const std::string& client_id) {
    if (!m_rack || !isValidMembers()) {
        return;
    }
    m_rack->setMonitorConsole(client_id, kMonitorIndex, getPanelMember(kMonitorIndex));
}

void Studio::addMemberConsole(const std::string& client_id, std::int64_t entry_index) {
    if (!m_rack) {
        return;
    }
    m_rack->addMemberConsole(client_id, entry_index);
}

void Studio::setRoomConnectionConsole(const std::string& client_id) {
    if (!m_rack || !isValidMembers()) {
        return;
    }
    m_rack->setRoomConnectionConsole(client_id, kRoomConnectionIndex, getPanelMember(kRoomConnectionIndex));
}

void Studio::setPanelMember(const std::string& client_id, std::int64_t index) {
    // The monitor and room-connection panels belong to their own consoles.
    if (!m_rack || !isValidMembers() || index < Rack::kFirstMemberIndex || index > Rack::kLastMemberIndex) {
        return;
    }
    m_rack->setPanelMember(client_id, index, getPanelMember(index));
}

void Studio::removeMonitorConsole() {
    if (m_rack) {
        m_rack->removeMonitorConsole();
    }
}

void Studio::removeMemberConsole(const std::string& client_id) {
    if (m_rack) {
        m_rack->removeMemberConsole(client_id);
    }
}

void Studio::removeRoomConnectionConsole() {
    if (m_rack) {
        m_rack->removeRoomConnectionConsole();
    }
}

void Studio::clearAllConsoles() {
    if (m_rack) {
        m_rack->clearAllConsoles();
    }
}

void Studio::setMemberVolumeAndPanpot(int volume, int pan) {
    if (!m_rack || !isValidMembers()) {
        return;
    }
    // Starts at 1 to leave the monitor's panel alone, and sets the others whether or not a console
    // is bound to them.
    for (std::size_t index = 1; index < m_panels.size(); ++index) {
        m_panels[index].volume.ForceDoIt(volume);
        m_panels[index].panpot.ForceDoIt(pan);
    }
}

bool Studio::isVacantIndex(std::int64_t index) const {
    return m_rack && m_rack->isVacantIndex(index);
}

std::optional<std::int64_t> Studio::getMinimumVacantIndex() const {
    return m_rack ? m_rack->getMinimumVacantIndex() : std::nullopt;
}

std::optional<std::int64_t> Studio::getMaximumVacantIndex() const {
    return m_rack ? m_rack->getMaximumVacantIndex() : std::nullopt;
}

}  // namespace VELTRANO
