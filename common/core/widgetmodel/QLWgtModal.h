#pragma once

#include "QLWidget.h"

#include <cstdint>

/** A modal dialog with a value, answered with or without an integer. */
class QLWgtModal : public QLWidget {
public:
    using Handler = void (*)(QLWgtModal* modal);
    using IntHandler = void (*)(QLWgtModal* modal, int value);

    std::int32_t value = 0;
    Handler handler = nullptr;
    IntHandler int_handler = nullptr;

    int Value() const override;
    /** Calls the handler without argument while the view state is 2. */
    void DoIt() override;
    /** Calls the integer handler while the view state is 2. */
    void DoIt(int new_value) override;

    using QLWidget::DoIt;
    using QLWidget::ForceDoIt;
};
