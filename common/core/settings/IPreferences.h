#pragma once

#include "PreferencesDataSource.h"
#include "PreferencesDelegate.h"

namespace VELTRANO {

/** Both sides of the preferences. */
class IPreferences : public PreferencesDataSource, public PreferencesDelegate {
protected:
    IPreferences() = default;
};

}  // namespace VELTRANO
