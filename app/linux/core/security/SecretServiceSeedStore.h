#pragma once

#include <SecretSeedStore.h>
#include <SecretServiceStore.h>

#include <string>

namespace VELTRANO {

/** The installation's seed in the desktop's Secret Service, one item per settings folder. Any thread;
 *  blocks on the session bus. */
class SecretServiceSeedStore final : public SecretSeedStore {
public:
    SecretServiceSeedStore();

    Answer lookup(const std::string& folder, std::string& seed) override;
    bool store(const std::string& folder, const std::string& seed) override;

private:
    veltrano_secret::SecretServiceStore m_service;
};

}  // namespace VELTRANO
