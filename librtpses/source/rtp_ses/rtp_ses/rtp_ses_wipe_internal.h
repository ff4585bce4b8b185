#pragma once

#include <string>

/** Overwrites every character with 0xFF, then with 0, in a way the compiler may not drop, then empties
 *  the text (its buffer is kept, so no unwiped copy is left behind by the clear). */
void rtp_ses_wipe_string(std::string& text);
