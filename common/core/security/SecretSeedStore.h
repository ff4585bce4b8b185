#pragma once

#include <string>

namespace VELTRANO {

/**
 * Where the installation's seed may be kept outside the settings folder (the desktop's Secret Service).
 * Implemented by the platform's side; the local encryption holds none when there is no such store.
 * Calls may block on a bus; any thread.
 */
class SecretSeedStore {
public:
    enum class Answer {
        /** The store answered with the seed. */
        found,
        /** The store answered: it holds no seed for the folder. */
        absent,
        /** The store did not answer. */
        silent,
    };

    virtual ~SecretSeedStore() = default;

    /** The seed kept for `folder` into `seed` (written only when found). */
    virtual Answer lookup(const std::string& folder, std::string& seed) = 0;
    /** Keeps `seed` for `folder`; false when the store did not take it. */
    virtual bool store(const std::string& folder, const std::string& seed) = 0;

protected:
    SecretSeedStore() = default;
    SecretSeedStore(const SecretSeedStore&) = default;
    SecretSeedStore& operator=(const SecretSeedStore&) = default;
    SecretSeedStore(SecretSeedStore&&) = default;
    SecretSeedStore& operator=(SecretSeedStore&&) = default;
};

}  // namespace VELTRANO
