/*
 * Compares the rack's slots with those saved at opening and combines the result with the session
 * state to decide what closing the settings panel does.
 */
#include "QLAppSettingsPanel.h"

#include <algorithm>
#include <cstddef>

bool QLAppSettingsPanel::memberArrived(int member_limit, const QLAppMemberSlots& before,
                                       const QLAppMemberSlots& now) {
    // A negative limit becomes 0 before the cast; cast directly, -1 would turn huge and all ten
    // slots would be compared.
    const std::size_t limit =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(member_limit, 0)), now.size());
    for (std::size_t i = 0; i < limit; ++i) {
        // Slots are compared by position, so two members trading places also count as an arrival.
        if (!(before[i] == now[i]) && !now[i].clientId().empty()) {
            return true;
        }
    }
    return false;
}

bool QLAppSettingsPanel::needRejoin(QLAppSettingsRules::PanelSelection panel, int member_limit,
                                    const QLAppMemberSlots& now, const VELTRANO::Preferences* preferences,
                                    const VELTRANO::AudioSettingsDataSource* audio_settings) const {
    // The panel is a by-value copy, so the caller's selection keeps its own members_changed.
    panel.members_changed = memberArrivedSinceOpened(member_limit, now);
    return QLAppSettingsRules::needRejoin(panel, preferences, audio_settings);
}

bool QLAppSettingsPanel::startsDriverOnClose(std::int32_t session_state, std::int32_t driver_auto_start) {
    return session_state > 0 || driver_auto_start == 1;
}

bool QLAppSettingsPanel::rejoinsOnClose(std::int32_t session_state, bool rejoin_needed,
                                        bool has_joined_button) {
    return session_state > 0 && rejoin_needed && has_joined_button;
}
