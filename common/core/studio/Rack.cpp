/*
 * Keeps the monitor, member and room-connection consoles behind one mutex and announces removals.
 * A panel is bound under the lock, but the format list filler is copied there and called after the
 * lock is released, and removals likewise post their notification unlocked. The mutex is not
 * recursive, so this is what lets code called from either place use the rack again. The vacancy
 * queries work out the free indexes from the member set each time, so no separate record has to be
 * kept in step.
 */
#include "Rack.h"

#include "QLPanelMember.h"

#include <BroadcastStation.h>
#include <MainQueue.h>

namespace VELTRANO {

// Must hash the id exactly as the text overload below does, or a lookup by text could search the
// wrong bucket and miss the console.
std::size_t Rack::ConsoleHasher::operator()(const std::shared_ptr<Console>& console) const {
    return std::hash<std::string_view>{}(console->getClientId());
}

std::size_t Rack::ConsoleHasher::operator()(std::string_view client_id) const {
    return std::hash<std::string_view>{}(client_id);
}

bool Rack::ConsoleEquality::operator()(const std::shared_ptr<Console>& a,
                                       const std::shared_ptr<Console>& b) const {
    return a->getClientId() == b->getClientId();
}

bool Rack::ConsoleEquality::operator()(const std::shared_ptr<Console>& a, std::string_view b) const {
    return a->getClientId() == b;
}

bool Rack::ConsoleEquality::operator()(std::string_view a, const std::shared_ptr<Console>& b) const {
    return a == b->getClientId();
}

// Applies to later bindings only: panels already bound are not filled again. An empty filler turns
// the filling off.
void Rack::setFormatListFiller(FormatListFiller filler) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_format_list_filler = std::move(filler);
}

std::shared_ptr<Console> Rack::getConsole(const std::string& client_id) const {
    {
        // The inner block releases the lock before getMemberConsole takes it again; the same
        // thread must not lock a std::mutex twice.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_monitor && m_monitor->getClientId() == client_id) {
            return m_monitor;
        }
        if (m_room_connection && m_room_connection->getClientId() == client_id) {
            return m_room_connection;
        }
    }
    return getMemberConsole(client_id);
}

std::shared_ptr<Console> Rack::getMemberConsole(const std::string& client_id) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Searching by text goes through the transparent overloads, so no temporary Console is needed
    // as a key.
    const auto found = m_members.find(std::string_view(client_id));
    return found != m_members.end() ? *found : nullptr;
}

std::shared_ptr<Console> Rack::getMonitorConsole() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_monitor;
}

std::shared_ptr<Console> Rack::getRoomConnectionConsole() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_room_connection;
}

std::vector<std::string> Rack::getAllClientIds() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> ids;
    ids.reserve(m_members.size() + 2);
    if (m_monitor) {
        ids.push_back(m_monitor->getClientId());
    }
    for (const auto& console : m_members) {
        ids.push_back(console->getClientId());
    }
    if (m_room_connection) {
        ids.push_back(m_room_connection->getClientId());
    }
    return ids;
}

std::vector<std::string> Rack::getMemberClientIds() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> ids;
    ids.reserve(m_members.size());
    for (const auto& console : m_members) {
        ids.push_back(console->getClientId());
    }
    return ids;
}

std::vector<std::string> Rack::getMemberClientIds(const std::string& user_id) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> ids;
    for (const auto& console : m_members) {
        if (console->getUserId() == user_id) {
            ids.push_back(console->getClientId());
        }
    }
    return ids;
}

std::set<std::int64_t> Rack::getMemberIndices() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::set<std::int64_t> indices;
    for (const auto& console : m_members) {
        if (console->getIndex() != -1) {
            indices.insert(console->getIndex());
        }
    }
    return indices;
}

bool Rack::isRoomConnection(const std::string& client_id) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_room_connection && m_room_connection->getClientId() == client_id;
}

bool Rack::isMemberRecording() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& console : m_members) {
        if (console->isRecording()) {
            return true;
        }
    }
    return false;
}

bool Rack::isRoomConnectionRecording() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_room_connection && m_room_connection->isRecording();
}

// Each check takes the lock for itself, so this must not be called with the mutex held.
bool Rack::isAnyoneRecording() const {
    return isMemberRecording() || isRoomConnectionRecording();
}

void Rack::setMonitorConsole(const std::string& client_id, std::int64_t index, QLPanelMember* panel) {
    FormatListFiller filler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_monitor = std::make_shared<Console>(client_id, -1);
        // The console is stored and bound even when the panel is null; only the widget states and
        // the filling are skipped then.
        m_monitor->setPanelMember(index, panel);
        if (panel == nullptr) {
            return;
        }
        // The own console always offers its volume and pan and never the per-peer figures and controls.
        for (int id = QLPanelMember::kDelayLevel; id <= QLPanelMember::kCodecList; ++id) {
            // The widget keeps a pointer, so the state has to outlive it; vsHide is a static
            // member and does. The loop walks the ids by number, so an id added between the two
            // ends is hidden too.
            panel->widget(id)->view_state = &vsHide;
        }
        panel->offset_log.view_state = &vsHide;
        panel->volume.view_state = &vsShow;
        panel->panpot.view_state = &vsShow;
        filler = m_format_list_filler;
    }
    if (filler) {
        filler(*panel);
    }
}

void Rack::addMemberConsole(const std::string& client_id, std::int64_t entry_index) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The set refuses a second console with an equal client id, and the freshly made one is then
    // discarded.
    m_members.insert(std::make_shared<Console>(client_id, entry_index));
}

void Rack::setRoomConnectionConsole(const std::string& client_id, std::int64_t index, QLPanelMember* panel) {
    FormatListFiller filler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_room_connection = std::make_shared<Console>(client_id, -1);
        m_room_connection->setPanelMember(index, panel);
        if (panel == nullptr) {
            return;
        }
        filler = m_format_list_filler;
    }
    if (filler) {
        filler(*panel);
    }
}

void Rack::setPanelMember(const std::string& client_id, std::int64_t index, QLPanelMember* panel) {
    // The shared pointer keeps the console alive between this lookup and the second lock, even if
    // it leaves the set meanwhile.
    const std::shared_ptr<Console> console = getMemberConsole(client_id);
    if (!console) {
        return;
    }
    FormatListFiller filler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        console->setPanelMember(index, panel);
        if (panel == nullptr) {
            return;
        }
        filler = m_format_list_filler;
    }
    if (filler) {
        filler(*panel);
    }
}

void Rack::postConsoleRemoved() {
    const std::shared_ptr<Broadcaster> main = BroadcastStation::shared().main();
    if (!main) {
        return;
    }
    // Subscribers run later on the main thread, never inside the removing call: the studio answers the key
    // by touching the rack again.
    const std::shared_ptr<MainQueue> queue = MainQueue::current();
    // The lambda holds its own reference to the broadcaster, which therefore lives until the queue
    // has run it. Without a current queue, or when post returns false, the key is handed to the
    // broadcaster directly below.
    if (queue && queue->post([main] { main->postOnMainThread(Notification::Key::consoleRemoved); })) {
        return;
    }
    main->postOnMainThread(Notification::Key::consoleRemoved);
}

void Rack::removeMonitorConsole() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_monitor.reset();
    }
    postConsoleRemoved();
}

void Rack::removeMemberConsole(const std::string& client_id) {
    bool erased = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_members.find(std::string_view(client_id));
        if (found != m_members.end()) {
            m_members.erase(found);
            erased = true;
        }
    }
    if (erased) {
        postConsoleRemoved();
    }
}

void Rack::removeRoomConnectionConsole() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_room_connection.reset();
    }
    postConsoleRemoved();
}

void Rack::clearAllConsoles() {
    removeRoomConnectionConsole();
    // The ids are a copy, so erasing from the set does not disturb this loop. Three members give
    // five notifications in all: one for each, plus the room connection's and the monitor's, which
    // are posted even when those consoles are absent.
    for (const std::string& client_id : getMemberClientIds()) {
        removeMemberConsole(client_id);
    }
    removeMonitorConsole();
}

bool Rack::isVacantIndex(std::int64_t index) const {
    // The range test rejects 0 and 11, the monitor and room-connection panels, before the member
    // set is looked at.
    return index >= kFirstMemberIndex && index <= kLastMemberIndex && getMemberIndices().count(index) == 0;
}

// With 1, 2 and 4 taken this gives 3; with 1 to 10 all taken the loop runs out and gives nothing.
std::optional<std::int64_t> Rack::getMinimumVacantIndex() const {
    const std::set<std::int64_t> used = getMemberIndices();
    for (std::int64_t index = kFirstMemberIndex; index <= kLastMemberIndex; ++index) {
        if (used.count(index) == 0) {
            return index;
        }
    }
    return std::nullopt;
}

// The same scan from the top: with 10 and 8 taken it gives 9.
std::optional<std::int64_t> Rack::getMaximumVacantIndex() const {
    const std::set<std::int64_t> used = getMemberIndices();
    for (std::int64_t index = kLastMemberIndex; index >= kFirstMemberIndex; --index) {
        if (used.count(index) == 0) {
            return index;
        }
    }
    return std::nullopt;
}

void Rack::dumpMemberLoginStatus(std::array<rtp_ses::MemberID, 10>& members) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::size_t next = 0;
    for (const auto& console : m_members) {
        // The set has no size limit of its own, so the copy stops once the array is full.
        if (next == members.size()) {
            break;
        }
        const QLPanelMember* panel = console->getMember();
        // A console without a panel still uses up an entry, filled with a default MemberID.
        // Entries after the last console stay as the caller passed them: three members write
        // entries 0 to 2 only.
        members[next++] = panel != nullptr ? panel->member_id : rtp_ses::MemberID();
    }
}

}  // namespace VELTRANO
