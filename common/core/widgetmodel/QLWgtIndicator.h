#pragma once

#include "QLWidget.h"

#include <cstdint>

/** A value the engine shows (a meter, a counter); only the owner sets it, inside its range. */
class QLWgtIndicator : public QLWidget {
public:
    using RangeFunction = void (*)(const QLWgtIndicator* indicator, int& min, int& max);

    std::int32_t value = 0;
    RangeFunction range_function = nullptr;

    int Value() const override;
    /** The range function's range, else 0 to 0. */
    void GetRange(int& min, int& max) const override;
    /** Stores `value` when it lies in the range (without a range function only 0); no handler runs. */
    void ForceDoIt(int new_value) override;

    using QLWidget::DoIt;
    using QLWidget::ForceDoIt;
};

/** The level meters' scale, on the main panel and on every member console: 0 to 32767. */
void get_meter_range(const QLWgtIndicator* indicator, int& min, int& max);
