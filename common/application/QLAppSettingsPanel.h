#pragma once

#include "QLAppSettingsRules.h"

#include <rtp_ses.h>

#include <array>
#include <cstdint>

/** The members in the first ten slots of the rack, as the rack dumps them. */
using QLAppMemberSlots = std::array<rtp_ses::MemberID, 10>;

/**
 * The engine's settings-panel part: the members the rack held when the panel opened, and the rules of
 * what closing the panel does. Whether the panel is open is the core's settings manager's (the engine
 * asks it). Main thread.
 */
class QLAppSettingsPanel final {
public:
    /** The panel opened while `members` held the slots; a later close compares against them. */
    void opened(const QLAppMemberSlots& members) { m_opened_with = members; }

    /** Whether a slot below `member_limit` (at most 10) holds another member in `now` than in `before`;
     *  a slot that emptied alone does not count. */
    static bool memberArrived(int member_limit, const QLAppMemberSlots& before, const QLAppMemberSlots& now);
    /** `memberArrived` since the panel opened. */
    bool memberArrivedSinceOpened(int member_limit, const QLAppMemberSlots& now) const {
        return memberArrived(member_limit, m_opened_with, now);
    }

    /**
     * Whether closing must leave and re-enter the room: `QLAppSettingsRules::needRejoin` over the panel's
     * selection, with the members counted as changed when one arrived since the panel opened.
     */
    bool needRejoin(QLAppSettingsRules::PanelSelection panel, int member_limit, const QLAppMemberSlots& now,
                    const VELTRANO::Preferences* preferences,
                    const VELTRANO::AudioSettingsDataSource* audio_settings) const;

    /** Whether a close starts the audio driver again: always within a session (state 1 joining or 2 in
     *  session), outside one only when the driver starts by itself (`driver_auto_start` 1). */
    static bool startsDriverOnClose(std::int32_t session_state, std::int32_t driver_auto_start);
    /** Whether a close leaves with the held join button and presses it again, so that the room is
     *  entered anew: within a session, when that is needed and a join button is held. */
    static bool rejoinsOnClose(std::int32_t session_state, bool rejoin_needed, bool has_joined_button);

private:
    QLAppMemberSlots m_opened_with;
};
