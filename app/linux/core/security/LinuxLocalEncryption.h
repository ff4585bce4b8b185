#pragma once

#include <functional>
#include <string>

namespace VELTRANO {

/** How the program keeps the installation's seed. */
enum class SeedKeeping {
    /** In the Secret Service when one answers as the seed is made, else in the settings folder. */
    secretServiceFirst,
    /** Always in the settings folder ("local_key"): headless runs and tests, where no keyring is. */
    settingsFolderOnly,
};

/**
 * Installs the process's local encryption for `settings_folder` (see `LocalEncryption::install`) with
 * this machine's id. `warn` receives one line when the machine id serves in place of the root file
 * system's UUID and one when no seed can be had; it never receives a secret. Main thread at start-up.
 * Returns whether a seed was had.
 */
bool installLocalEncryption(const std::string& settings_folder, SeedKeeping keeping,
                            const std::function<void(const std::string&)>& warn);

}  // namespace VELTRANO
