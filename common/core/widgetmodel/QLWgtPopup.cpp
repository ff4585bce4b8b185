/*
 * Forwards the answer while active; without a handler it is dropped.
 */
#include "QLWgtPopup.h"

void QLWgtPopup::DoIt(int answer) {
    if (isActive() && finish_handler != nullptr) {
        finish_handler(this, answer);
    }
}
