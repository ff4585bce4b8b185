/*
 * Ties a seat to its panel; trial, presence and recording are read from the bound panel at each
 * call, not stored here.
 */
#include "Console.h"

#include "QLPanelMember.h"

namespace VELTRANO {

Console::Console(std::string client_id, std::int64_t entry_index)
    : m_client_id(std::move(client_id)),
      m_entry_index(entry_index),
      m_check_in_time(std::chrono::system_clock::now()) {}

std::int64_t Console::getCheckInTime() const {
    return std::chrono::duration_cast<std::chrono::seconds>(m_check_in_time.time_since_epoch()).count();
}

bool Console::isTrial() const {
    return m_member != nullptr && m_member->trial.value == 1;
}

bool Console::exists() const {
    return m_member != nullptr && !m_member->member_id.empty();
}

bool Console::isRecording() const {
    return exists() && m_member->recording.value != 0;
}

// A panel bound earlier is not touched: it keeps its member id and cells.
void Console::setPanelMember(std::int64_t index, QLPanelMember* panel) {
    m_index = index;
    m_member = panel;
    if (panel == nullptr) {
        return;
    }
    panel->member_id = rtp_ses::MemberID(m_client_id);
    // Hides the whole panel on binding; its widgets show again only once the cells are changed.
    panel->cell_a = QL_VIEW_STATE_HIDE;
    panel->cell_b = QL_VIEW_STATE_HIDE;
    panel->cell_c = QL_VIEW_STATE_HIDE;
    panel->applyWidgetTable();
}

}  // namespace VELTRANO
