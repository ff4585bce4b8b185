#pragma once

#include "SecretSeedStore.h"

#include <SettingSystemDelegate.h>

#include <string>

namespace VELTRANO {

/** The `Encrypter` as the whole-file encryption of the encrypted settings stores. Any thread. */
class LocalEncryption final : public SettingEncryption {
public:
    std::string encrypt(const std::string& label, const std::string& text) const override;
    std::string decrypt(const std::string& label, const std::string& text) const override;

    /**
     * Prepares the process's local encryption for the settings folder, once at start-up before any
     * encrypted store loads: the installation's seed (`InstallationSeed`, the Secret Service through
     * `secret` when given), the machine id, and the `Encrypter` installed as every store's encryption.
     * Without a seed the encryption is still installed and answers "" to everything, so encrypted
     * values read "" and encrypted saves fail. False then, with the reason in `problem` when given.
     */
    static bool install(const std::string& settings_folder, SecretSeedStore* secret,
                        const std::string& machine_id, std::string* problem = nullptr);
};

}  // namespace VELTRANO
