// Operations whose owners have not built them yet: each does nothing until it is defined in its own
// source file (and removed here).
#include "QLApp_.h"

// ---- join and leave, quality, timers (E2) ----

// ---- main panel, consoles, rack (E3) ----

// ---- settings, player, usage (E4) ----
void QLApp_::applyPreferences() {}
void QLApp_::presentSettingsPanel() {}
void QLApp_::closeSettingsPanel() {}
void QLApp_::preResetSettings() {}
void QLApp_::resetSettings() {}
void QLApp_::StartAudioDriver() {}
void QLApp_::StopAudioDriver() {}
void QLApp_::presentReceptionPanel() {}
void QLApp_::closeReceptionPanel() {}
