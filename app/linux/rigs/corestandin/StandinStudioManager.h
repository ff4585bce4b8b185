#pragma once

#include "StandinJournal.h"

#include <IStudioManager.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <optional>
#include <string>
#include <vector>

namespace VELTRANO {
class Studio;
}

namespace VELTRANO::CoreStandin {

/**
 * The studio manager for the engine's tests and the headless program: it holds the room the user is
 * in and the owner flag, binds member consoles through the engine's studio and records every delegate
 * call. `getProperty` is also read on the session engine's thread; the other operations run on the main
 * thread. The studio is the engine's: it must outlive this object or be detached first.
 */
class StandinStudioManager final : public IStudioManager {
public:
    /** One delegate call as received. */
    struct Call {
        std::string name;
        std::string client_id;
        std::int64_t index = 0;
        bool flag = false;
        MemberState state = MemberState::gone;
    };

    explicit StandinStudioManager(Studio* studio = nullptr, std::shared_ptr<StandinJournal> journal = nullptr)
        : m_journal(std::move(journal), "StudioManager"), m_studio(studio) {}

    // The core's calls, recorded in the journal if given; `exit` and `requestExit` also leave the room.
    void initialize() override { m_journal.record("initialize"); }
    void finalize() override { m_journal.record("finalize"); }
    bool requestExit() override;
    bool exit() override;

    /** Points the manager at an engine's studio (null detaches). Main thread. */
    void setStudio(Studio* studio);

    /**
     * The user has entered `room`: stores it and the owner flag, binds the own client id to the monitor
     * console (index 0, the first panel) and gives that panel's widgets the own client id. Main thread.
     */
    void enterRoom(const RoomProperty& room, bool is_owner, const std::string& own_client_id);
    /** The user has left: no room, not the owner, every console removed. Main thread. */
    void leaveRoom();

    std::optional<RoomProperty> getProperty() const override;
    bool isOwner() const override;
    /** The console's index for the client through the rack; none without a console. */
    std::optional<std::int64_t> getMemberIndex(const std::string& client_id) const override;

    /**
     * Adds a member console for the client (with the next entry index), binds it to the panel of
     * `index` (1 to 10; other indexes are refused and only recorded), gives the console's widgets the
     * client id as entity id and puts its volume fader at its default.
     */
    void setMemberIndex(const std::string& client_id, std::int64_t index, bool is_trial) override;
    /** Stores the state on the client's console (if any) and records the call. */
    void setMemberState(const std::string& client_id, MemberState state) override;
    void applySelfProfile() override;
    void turnOwnRoomOnlineForRejoin() override;

    /** The delegate calls so far, oldest first. */
    std::vector<Call> calls() const;

private:
    void record(Call call);

    JournalWriter m_journal;
    mutable std::mutex m_mutex;
    Studio* m_studio;
    std::optional<RoomProperty> m_property;
    bool m_is_owner = false;
    std::int64_t m_entry_count = 0;
    std::vector<Call> m_calls;
};

}  // namespace VELTRANO::CoreStandin
