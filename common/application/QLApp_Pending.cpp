// Operations whose owners have not built them yet: each does nothing until it is defined in its own
// source file (and removed here).
#include "QLApp_.h"

// ---- join and leave, quality, timers (E2) ----

// ---- main panel, consoles, rack (E3) ----

// ---- settings, player, usage (E4) ----
