/*
 * Adapts the general Secret Service store to the seed store interface. The schema and attribute
 * name are fixed at construction, the settings folder selects the item, and lookup results are
 * translated one to one.
 */
#include "SecretServiceSeedStore.h"

namespace VELTRANO {

namespace {

constexpr const char* kSchema = "org.veltrano.LocalEncryption";
constexpr const char* kFolderAttribute = "settings-folder";

}  // namespace

SecretServiceSeedStore::SecretServiceSeedStore() : m_service(kSchema, kFolderAttribute) {}

SecretSeedStore::Answer SecretServiceSeedStore::lookup(const std::string& folder, std::string& seed) {
    switch (m_service.lookup(folder, seed)) {
        case veltrano_secret::LookupResult::found:
            return Answer::found;
        case veltrano_secret::LookupResult::absent:
            return Answer::absent;
        case veltrano_secret::LookupResult::silent:
            // Falls to the return below, so a value outside these cases also reads as silent,
            // never as absent.
            break;
    }
    return Answer::silent;
}

bool SecretServiceSeedStore::store(const std::string& folder, const std::string& seed) {
    return m_service.store(folder, "VELTRANO settings key (" + folder + ")", seed);
}

}  // namespace VELTRANO
