/*
 * Reports the value and sends each kind of answer to its own handler; neither stores it.
 */
#include "QLWgtModal.h"

int QLWgtModal::Value() const {
    return value;
}

void QLWgtModal::DoIt() {
    if (isActive() && handler != nullptr) {
        handler(this);
    }
}

void QLWgtModal::DoIt(int new_value) {
    if (isActive() && int_handler != nullptr) {
        int_handler(this, new_value);
    }
}
