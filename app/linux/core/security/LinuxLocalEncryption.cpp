/*
 * Gathers what LocalEncryption::install needs, namely the machine's id and, if asked for, a Secret
 * Service store, and passes both on with the settings folder. Trouble is reported through `warn`,
 * which may be empty, and the result tells whether a seed was had.
 */
#include "LinuxLocalEncryption.h"

#include "SecretServiceSeedStore.h"

#include <LocalEncryption.h>
#include <QLMachDep.h>

#include <memory>

namespace VELTRANO {

bool installLocalEncryption(const std::string& settings_folder, SeedKeeping keeping,
                            const std::function<void(const std::string&)>& warn) {
    QLMachDep::IdSource served = QLMachDep::IdSource::defaultId;
    const std::string machine_id = QLMachDep::GenerateUniqueId(std::string(), &served);
    if (warn && served == QLMachDep::IdSource::machineId) {
        warn("local encryption: the root file system's UUID cannot be read; the machine id serves instead");
    }
    // Stays null for settingsFolderOnly, so install gets no store to ask. The store lives only
    // until this function returns.
    std::unique_ptr<SecretServiceSeedStore> secret;
    if (keeping == SeedKeeping::secretServiceFirst) {
        secret = std::make_unique<SecretServiceSeedStore>();
    }
    std::string problem;
    const bool has_seed = LocalEncryption::install(settings_folder, secret.get(), machine_id, &problem);
    if (!has_seed && warn) {
        warn("local encryption: no key (" + problem + "); encrypted settings read empty and are not saved");
    }
    return has_seed;
}

}  // namespace VELTRANO
