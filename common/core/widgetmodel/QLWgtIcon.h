#pragma once

#include "QLWidget.h"

#include <cstdint>
#include <string>

/** An icon with a value and a text. */
class QLWgtIcon : public QLWidget {
public:
    using Handler = void (*)(QLWgtIcon* icon, int value);

    std::int32_t value = 0;
    std::string text;
    Handler handler = nullptr;

    int Value() const override;
    const std::string& String() const override;
    /** Calls the handler with `value` while the view state is 2. */
    void DoIt(int new_value) override;

    using QLWidget::DoIt;
    using QLWidget::ForceDoIt;
};
