#pragma once

#include "AudioSettingsDataSource.h"
#include "AudioSettingsDelegate.h"

#include <string>

namespace VELTRANO {

/** The audio settings as the settings manager holds them: reads, writes and the store's lifecycle. */
class IAudioSettings : public AudioSettingsDataSource, public AudioSettingsDelegate {
public:
    ~IAudioSettings() override = default;

    /** Creates the main and the extra store on the two paths (unencrypted); earlier stores are replaced.
     *  Nothing is read until `load`. */
    virtual void initialize(const std::string& main_path, const std::string& extra_path) = 0;
    virtual void finalize() = 0;
    /** Loads each store (sanitizing the main one). */
    virtual void load() = 0;
    /** Commits and saves each store. */
    virtual void save() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    /** Empties and commits both stores; the files change at the next `save`. */
    virtual void reset() = 0;

protected:
    IAudioSettings() = default;
    IAudioSettings(const IAudioSettings&) = default;
    IAudioSettings& operator=(const IAudioSettings&) = default;
    IAudioSettings(IAudioSettings&&) = default;
    IAudioSettings& operator=(IAudioSettings&&) = default;
};

}  // namespace VELTRANO
