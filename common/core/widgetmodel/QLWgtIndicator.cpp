/*
 * Keeps a displayed value within its range.
 */
#include "QLWgtIndicator.h"

int QLWgtIndicator::Value() const {
    return value;
}

void QLWgtIndicator::GetRange(int& min, int& max) const {
    if (range_function != nullptr) {
        range_function(this, min, max);
    } else {
        min = 0;
        max = 0;
    }
}

void QLWgtIndicator::ForceDoIt(int new_value) {
    int min = 0;
    int max = 0;
    GetRange(min, max);
    // Both ends are included, and other values are dropped, not clamped: on the meter scale 32767
    // is stored, 32768 keeps the old value.
    if (min <= new_value && new_value <= max) {
        value = new_value;
    }
}

void get_meter_range(const QLWgtIndicator* /*indicator*/, int& min, int& max) {
    min = 0;
    max = 32767;
}
