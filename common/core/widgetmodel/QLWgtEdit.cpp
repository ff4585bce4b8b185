/*
 * Returns the stored text and forwards commits and edits to handlers, leaving `text` itself
 * untouched.
 */
#include "QLWgtEdit.h"

const std::string& QLWgtEdit::String() const {
    return text;
}

void QLWgtEdit::DoIt() {
    if (isActive() && commit_handler != nullptr) {
        commit_handler(this);
    }
}

void QLWgtEdit::DoIt(const std::string& new_text) {
    if (isActive() && edit_handler != nullptr) {
        edit_handler(this, new_text);
    }
}
