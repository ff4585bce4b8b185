#include "LinuxLocalEncryption.h"

#include "SecretServiceSeedStore.h"

#include <LocalEncryption.h>
#include <QLMachDep.h>

#include <fstream>
#include <memory>

namespace VELTRANO {

namespace {

/** The systemd machine id as the 16 bytes `QLMachDep` gives for it; "" when there is none. */
std::string machineIdBytes() {
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::ifstream in(path);
        std::string line;
        if (!in || !std::getline(in, line) || line.size() != 32) {
            continue;
        }
        std::string bytes;
        for (std::size_t i = 0; i + 1 < line.size(); i += 2) {
            try {
                bytes.push_back(static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16)));
            } catch (...) {
                bytes.clear();
                break;
            }
        }
        if (bytes.size() == 16) {
            return bytes;
        }
    }
    return std::string();
}

}  // namespace

bool installLocalEncryption(const std::string& settings_folder, SeedKeeping keeping,
                            const std::function<void(const std::string&)>& warn) {
    const std::string machine_id = QLMachDep::GenerateUniqueId(std::string());
    if (warn && !machine_id.empty() && machine_id == machineIdBytes()) {
        warn("local encryption: the root file system's UUID cannot be read; the machine id serves instead");
    }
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
