#pragma once

#include "QLPanelMember.h"
#include "Rack.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace VELTRANO {

/** The studio's own settings record; it carries nothing yet. */
struct StudioProperty {
    StudioProperty() {}
};

/**
 * The engine's twelve member-console panels and the rack that binds them to the room's participants.
 * The panels are kept by value in a list that never moves them, so the rack's consoles may point at
 * them. Main thread.
 */
class Studio final {
public:
    /** The panels the engine appends: the monitor console, ten members, the room connection. */
    static constexpr std::size_t kPanelCount = 12;

    Studio();
    ~Studio() = default;
    Studio(const Studio&) = delete;
    Studio& operator=(const Studio&) = delete;
    Studio(Studio&&) = delete;
    Studio& operator=(Studio&&) = delete;

    /** The panel indexes of the roles that are not a room member. */
    static constexpr std::int64_t kMonitorIndex = 0;
    static constexpr std::int64_t kRoomConnectionIndex = 11;

    /** Appends a copy of `panel`. */
    void pushPanelMember(const QLPanelMember& panel);
    /** Exactly the twelve panels are there: only then are panels touched. */
    bool isValidMembers() const { return m_panels.size() == kPanelCount; }

    /** The panel bound to `client_id` through the rack, else null. */
    QLPanelMember* getPanelMember(const std::string& client_id) const;
    /** The panel at `index` (0 to 11) when the rack exists and all twelve panels are there, else null. */
    QLPanelMember* getPanelMember(std::int64_t index);
    /** Disambiguates literal indexes. */
    QLPanelMember* getPanelMember(int index) { return getPanelMember(static_cast<std::int64_t>(index)); }

    std::shared_ptr<Rack> getRack() const { return m_rack; }
    const StudioProperty& getStudioProperty() const { return m_property; }

    /** Monitor console, member consoles, room-connection console; from the rack, valid or not. */
    std::vector<std::string> getAllClientIds() const;
    std::vector<std::string> getMemberClientIds() const;
    /** The member consoles of one user (never the monitor or room-connection console). */
    std::vector<std::string> getMemberClientIds(const std::string& user_id) const;

    /** A new monitor console for `client_id` on panel 0. */
    void setMonitorConsole(const std::string& client_id);
    /** A member console without a panel yet. */
    void addMemberConsole(const std::string& client_id, std::int64_t entry_index);
    /** A new room-connection console for `client_id` on panel 11. */
    void setRoomConnectionConsole(const std::string& client_id);
    /** Attaches panel `index` to the client's member console; only member indexes 1 to 10. */
    void setPanelMember(const std::string& client_id, std::int64_t index);

    void removeMonitorConsole();
    void removeMemberConsole(const std::string& client_id);
    void removeRoomConnectionConsole();
    void clearAllConsoles();

    /**
     * Forces every panel after the monitor console's (1 to 11) to `volume`, then `pan`, running the
     * faders' handlers even for an unchanged value. The user's own console keeps its levels.
     */
    void setMemberVolumeAndPanpot(int volume, int pan);

    bool isVacantIndex(std::int64_t index) const;
    std::optional<std::int64_t> getMinimumVacantIndex() const;
    std::optional<std::int64_t> getMaximumVacantIndex() const;

private:
    StudioProperty m_property;
    std::deque<QLPanelMember> m_panels;
    std::shared_ptr<Rack> m_rack;
};

}  // namespace VELTRANO
