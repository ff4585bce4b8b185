#pragma once

#include "QLWidget.h"

#include <cstdint>
#include <string>
#include <vector>

/** A list of entries with one selection (-1: none). */
class QLWgtList : public QLWidget {
public:
    using SelectHandler = void (*)(QLWgtList* list, int index);

    std::vector<std::string> entries;
    std::vector<std::int32_t> entry_values;
    std::int32_t selected_index = -1;
    SelectHandler select_handler = nullptr;

    /** The selected index. */
    int Value() const override;
    const std::vector<std::string>& List() const override;
    const std::vector<std::int32_t>& IntList() const override;
    /**
     * Selects entry `index` while the view state is 2: through the select handler when one is set, else
     * stored. An index below 0 or past the last entry changes nothing.
     */
    void DoIt(int index) override;

    using QLWidget::DoIt;
    using QLWidget::ForceDoIt;
};
