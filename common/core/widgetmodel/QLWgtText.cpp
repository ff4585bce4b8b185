/*
 * Returns the stored text by reference, without copying.
 */
#include "QLWgtText.h"

const std::string& QLWgtText::String() const {
    return text;
}
