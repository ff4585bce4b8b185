#pragma once

#include "SettingsManagerDataSource.h"
#include "SettingsManagerDelegate.h"

#include <memory>

namespace VELTRANO {

/**
 * How the settings and preferences services find the settings manager: the core context offers both
 * sides (empty while no settings manager exists). The services reach it through the same core context
 * they read everything else from. Main thread.
 */
class SettingsManagerContextDataSource {
public:
    virtual ~SettingsManagerContextDataSource() = default;

    virtual std::shared_ptr<SettingsManagerDataSource> settingsManagerDataSource() const = 0;
    virtual std::shared_ptr<SettingsManagerDelegate> settingsManagerDelegate() const = 0;

protected:
    SettingsManagerContextDataSource() = default;
    SettingsManagerContextDataSource(const SettingsManagerContextDataSource&) = default;
    SettingsManagerContextDataSource& operator=(const SettingsManagerContextDataSource&) = default;
    SettingsManagerContextDataSource(SettingsManagerContextDataSource&&) = default;
    SettingsManagerContextDataSource& operator=(SettingsManagerContextDataSource&&) = default;
};

}  // namespace VELTRANO
