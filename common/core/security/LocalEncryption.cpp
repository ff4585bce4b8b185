/*
 * Connects the settings stores to the process's encryption. `install` obtains the seed, configures
 * `CryptoPref` and only then hands an instance to `SettingSystem`, so the seed is in place before
 * that instance can be used.
 */
#include "LocalEncryption.h"

#include "CryptoPref.h"
#include "Encrypter.h"
#include "InstallationSeed.h"

#include <SettingSystem.h>

#include <memory>

namespace VELTRANO {

std::string LocalEncryption::encrypt(const std::string& label, const std::string& text) const {
    return Encrypter::encrypt(label, text);
}

std::string LocalEncryption::decrypt(const std::string& label, const std::string& text) const {
    return Encrypter::decrypt(label, text);
}

bool LocalEncryption::install(const std::string& settings_folder, SecretSeedStore* secret,
                              const std::string& machine_id, std::string* problem) {
    std::optional<std::string> seed = InstallationSeed::obtain(settings_folder, secret, problem);
    const bool has_seed = seed.has_value();
    CryptoPref::getInstance().configure(std::move(seed), machine_id);
    // The instance holds no state of its own; its calls end in the one shared `CryptoPref`.
    SettingSystem::setEncryption(std::make_shared<LocalEncryption>());
    return has_seed;
}

}  // namespace VELTRANO
