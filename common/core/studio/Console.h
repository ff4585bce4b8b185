#pragma once

#include "MemberState.h"

#include <Avatar.h>
#include <ProfileDataSource.h>

#include <chrono>
#include <cstdint>
#include <string>

class QLPanelMember;

namespace VELTRANO {

/**
 * One seat of the studio: who sits at it and which member-console panel shows it. The client id is the
 * key everywhere. The index is the number of the bound panel (0 the monitor console, 1 to 10 member
 * consoles, 11 the room-connection console), -1 until a panel is bound.
 *
 * No lock of its own: the studio manager calls the setters under its lock; the rack's mutex covers the
 * panel binding.
 */
class Console final {
public:
    Console(std::string client_id, std::int64_t entry_index);
    ~Console() = default;
    Console(const Console&) = default;
    Console& operator=(const Console&) = default;
    Console(Console&&) = default;
    Console& operator=(Console&&) = default;

    const std::string& getClientId() const { return m_client_id; }
    std::int64_t getIndex() const { return m_index; }
    std::int64_t getEntryIndex() const { return m_entry_index; }
    MemberState getMemberState() const { return m_member_state; }
    const std::string& getUserId() const { return m_user_id; }
    const std::string& getNickname() const { return m_nickname; }
    const Avatar& getAvatar() const { return m_avatar; }
    const PartParameter& getPart() const { return m_part; }
    /** Whole seconds since the Unix epoch at construction. */
    std::int64_t getCheckInTime() const;
    QLPanelMember* getMember() const { return m_member; }

    /** A panel is bound and its trial indicator (widget 21) reads exactly 1. */
    bool isTrial() const;
    /** A panel is bound and holds a member (its member id is not the empty one). */
    bool exists() const;
    /** `exists` and the panel's recording indicator (widget 25) is non-zero. */
    bool isRecording() const;

    /**
     * Stores the index and the panel (a null panel only stores the index). With a panel: its member id
     * becomes the one made from this console's client id, its three cells 0, and its widget table is
     * applied again, which also undoes earlier view-state overrides of its widgets.
     */
    void setPanelMember(std::int64_t index, QLPanelMember* panel);

    void setMemberState(MemberState state) { m_member_state = state; }
    void setUserId(std::string user_id) { m_user_id = std::move(user_id); }
    void setNickname(std::string nickname) { m_nickname = std::move(nickname); }
    void setAvatar(const Avatar& avatar) { m_avatar = avatar; }
    void setPart(const PartParameter& part) { m_part = part; }

private:
    std::string m_client_id;
    std::int64_t m_index = -1;
    std::int64_t m_entry_index;
    MemberState m_member_state = MemberState::gone;
    std::string m_user_id;
    std::string m_nickname;
    Avatar m_avatar;
    PartParameter m_part;
    std::chrono::system_clock::time_point m_check_in_time;
    QLPanelMember* m_member = nullptr;  // not owned: the studio's panels outlive every console
};

}  // namespace VELTRANO
