#pragma once

#include "QLWidget.h"

#include <cstdint>

/**
 * A fader. The value is not clamped to the range: the range tells the user interface what to offer, and
 * a change handler clamps where it must.
 */
class QLWgtVolume : public QLWidget {
public:
    using RangeFunction = void (*)(const QLWgtVolume* fader, int& min, int& max);
    using DefaultValueFunction = int (*)(const QLWgtVolume* fader);
    using ChangeHandler = void (*)(QLWgtVolume* fader, int value);

    std::int32_t value = 0;
    RangeFunction range_function = nullptr;
    DefaultValueFunction default_value_function = nullptr;
    ChangeHandler change_handler = nullptr;

    int Value() const override;
    /** The range function's range, else 0 to 0. */
    void GetRange(int& min, int& max) const override;
    /** The default-value function's value, else the minimum of the range. */
    int DefaultRangeValue() const override;
    /** While the view state is 2: the change handler with `value` when set, else stored. */
    void DoIt(int new_value) override;
    /** As `DoIt(int)` whatever the view state. */
    void ForceDoIt(int new_value) override;

    using QLWidget::DoIt;
    using QLWidget::ForceDoIt;

private:
    void apply(int new_value);
};

/** The level faders' scale, on the main panel and on every member console: 0 to 216. */
void get_volume_range(const QLWgtVolume* fader, int& min, int& max);
/** The level faders' default: 127. */
int default_volume_range_value(const QLWgtVolume* fader);
