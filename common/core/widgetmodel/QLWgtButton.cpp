/*
 * Reports the on state and forwards presses; only the handler changes `on_state`.
 */
#include "QLWgtButton.h"

int QLWgtButton::Value() const {
    return on_state ? 1 : 0;
}

void QLWgtButton::DoIt() {
    if (isActive() && press_handler != nullptr) {
        press_handler(this);
    }
}

void QLWgtButton::DoIt(int value) {
    // Any nonzero value means on.
    if ((value != 0) == on_state) {
        return;
    }
    DoIt();
}
