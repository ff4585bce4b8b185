#pragma once

#include "SettingsManagerDataSource.h"
#include "SettingsManagerDelegate.h"

namespace VELTRANO {

/** Both sides of the settings manager. */
class ISettingsManager : public SettingsManagerDataSource, public SettingsManagerDelegate {
protected:
    ISettingsManager() = default;
};

}  // namespace VELTRANO
