/*
 * Exposes the stored value and text; a new value goes only to the handler.
 */
#include "QLWgtIcon.h"

int QLWgtIcon::Value() const {
    return value;
}

const std::string& QLWgtIcon::String() const {
    return text;
}

void QLWgtIcon::DoIt(int new_value) {
    if (isActive() && handler != nullptr) {
        handler(this, new_value);
    }
}
