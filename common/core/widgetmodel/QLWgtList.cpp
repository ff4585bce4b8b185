/*
 * Serves the entries and validates a selection before applying it.
 */
#include "QLWgtList.h"

int QLWgtList::Value() const {
    return selected_index;
}

const std::vector<std::string>& QLWgtList::List() const {
    return entries;
}

const std::vector<std::int32_t>& QLWgtList::IntList() const {
    return entry_values;
}

void QLWgtList::DoIt(int index) {
    if (index < 0 || !isActive()) {
        return;
    }
    // The cast relies on the negative check above. With 3 entries, index 2 passes and 3 is
    // ignored.
    if (static_cast<std::size_t>(index) >= entries.size()) {
        return;
    }
    if (select_handler != nullptr) {
        select_handler(this, index);
    } else {
        selected_index = index;
    }
}
