#pragma once

#include "Console.h"

#include <QLViewState.h>
#include <rtp_ses_member_id.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace VELTRANO {

/**
 * The consoles of the studio: the user's own (monitor) console, one member console per other member
 * (at most one per client id) and the console of the linked room. Consoles are shared: a removed console
 * stays alive for whoever still holds it. Removing a console posts `Notification::Key::consoleRemoved`
 * (25), delivered later on the main thread.
 *
 * Used on the main thread; the mutex makes each operation whole by itself, not sequences of them.
 */
class Rack final {
public:
    /** Fills a bound panel's four format lists (10, 19, 20 and 11); the engine sets it. */
    using FormatListFiller = std::function<void(QLPanelMember& panel)>;

    struct ConsoleHasher {
        using is_transparent = void;
        std::size_t operator()(const std::shared_ptr<Console>& console) const;
        std::size_t operator()(std::string_view client_id) const;
    };
    struct ConsoleEquality {
        using is_transparent = void;
        bool operator()(const std::shared_ptr<Console>& a, const std::shared_ptr<Console>& b) const;
        bool operator()(const std::shared_ptr<Console>& a, std::string_view b) const;
        bool operator()(std::string_view a, const std::shared_ptr<Console>& b) const;
    };

    /** The view states the monitor console's panel widgets are pointed at. */
    static constexpr QL_VIEW_STATE vsHide = QL_VIEW_STATE_HIDE;
    static constexpr QL_VIEW_STATE vsShow = QL_VIEW_STATE_SHOW;

    /** The member-console indexes that the vacancy queries look at. */
    static constexpr std::int64_t kFirstMemberIndex = 1;
    static constexpr std::int64_t kLastMemberIndex = 10;

    Rack() = default;
    ~Rack() = default;
    Rack(const Rack&) = delete;
    Rack& operator=(const Rack&) = delete;
    Rack(Rack&&) = delete;
    Rack& operator=(Rack&&) = delete;

    void setFormatListFiller(FormatListFiller filler);

    /** The monitor console, else the room-connection console, else the member console with that id. */
    std::shared_ptr<Console> getConsole(const std::string& client_id) const;
    std::shared_ptr<Console> getMemberConsole(const std::string& client_id) const;
    std::shared_ptr<Console> getMonitorConsole() const;
    std::shared_ptr<Console> getRoomConnectionConsole() const;

    /** Monitor console first (when present), member consoles in set order, room connection last. */
    std::vector<std::string> getAllClientIds() const;
    std::vector<std::string> getMemberClientIds() const;
    /** The member consoles whose user id equals `user_id` byte for byte. */
    std::vector<std::string> getMemberClientIds(const std::string& user_id) const;
    /** The bound member consoles' indexes (-1 left out). */
    std::set<std::int64_t> getMemberIndices() const;

    bool isRoomConnection(const std::string& client_id) const;
    bool isMemberRecording() const;
    bool isRoomConnectionRecording() const;
    /** A member or the room-connection console records; the monitor console is not asked. */
    bool isAnyoneRecording() const;

    /**
     * A new monitor console replaces the previous one (dropped without notification) and is bound to
     * `panel` with `index`. With a panel, its volume and pan always show, its network, buffer, format and
     * log widgets never, and its format lists are filled.
     */
    void setMonitorConsole(const std::string& client_id, std::int64_t index, QLPanelMember* panel);
    /** Inserts a member console; an existing console of that client id stays, with its entry index. */
    void addMemberConsole(const std::string& client_id, std::int64_t entry_index);
    /** As `setMonitorConsole` for the room-connection console, without the view-state overrides. */
    void setRoomConnectionConsole(const std::string& client_id, std::int64_t index, QLPanelMember* panel);
    /** Binds the member console of `client_id` (if any) to `panel` and fills its format lists. */
    void setPanelMember(const std::string& client_id, std::int64_t index, QLPanelMember* panel);

    /** Drops the monitor console; always posts key 25. */
    void removeMonitorConsole();
    /** Erases the member console; posts key 25 only when one was erased. */
    void removeMemberConsole(const std::string& client_id);
    /** Drops the room-connection console; always posts key 25. */
    void removeRoomConnectionConsole();
    /** Room connection, then each member, then the monitor console, one removal at a time. */
    void clearAllConsoles();

    /** A member index 1 to 10 that no member console holds. */
    bool isVacantIndex(std::int64_t index) const;
    /** The lowest index from 1 that no member console holds, when at most 10. */
    std::optional<std::int64_t> getMinimumVacantIndex() const;
    /** The highest index from 10 down that no member console holds, when at least 1. */
    std::optional<std::int64_t> getMaximumVacantIndex() const;

    /** Writes the bound member ids of the member consoles (set order) from the first entry on. */
    void dumpMemberLoginStatus(std::array<rtp_ses::MemberID, 10>& members) const;

private:
    using ConsoleSet = std::unordered_set<std::shared_ptr<Console>, ConsoleHasher, ConsoleEquality>;

    static void postConsoleRemoved();

    mutable std::mutex m_mutex;
    std::shared_ptr<Console> m_monitor;
    ConsoleSet m_members;
    std::shared_ptr<Console> m_room_connection;
    FormatListFiller m_format_list_filler;
};

}  // namespace VELTRANO
