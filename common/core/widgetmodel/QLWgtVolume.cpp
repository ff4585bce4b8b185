/*
 * Holds a fader's value and routes changes through `apply`, with or without the active check.
 */
#include "QLWgtVolume.h"

int QLWgtVolume::Value() const {
    return value;
}

void QLWgtVolume::GetRange(int& min, int& max) const {
    if (range_function != nullptr) {
        range_function(this, min, max);
    } else {
        min = 0;
        max = 0;
    }
}

int QLWgtVolume::DefaultRangeValue() const {
    if (default_value_function != nullptr) {
        return default_value_function(this);
    }
    // The base version calls `GetRange`, so a fader without this function defaults to its range's
    // minimum.
    return QLWidget::DefaultRangeValue();
}

void QLWgtVolume::DoIt(int new_value) {
    if (isActive()) {
        apply(new_value);
    }
}

void QLWgtVolume::ForceDoIt(int new_value) {
    apply(new_value);
}

void QLWgtVolume::apply(int new_value) {
    if (change_handler != nullptr) {
        change_handler(this, new_value);
    } else {
        // Stored as given: 300 is kept even where the range ends at 216.
        value = new_value;
    }
}

void get_volume_range(const QLWgtVolume* /*fader*/, int& min, int& max) {
    min = 0;
    max = 216;
}

int default_volume_range_value(const QLWgtVolume* /*fader*/) {
    return 127;
}
