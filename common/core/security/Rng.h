#pragma once

namespace Botan {
class RandomNumberGenerator;
}

namespace VELTRANO {

/**
 * The process's one automatically seeded generator (reseeded every 1024 requests), made on first use
 * and never destroyed; it salts every encryption. Botan 2's stateful generators serialise every request
 * on their own mutex, so any thread may use it.
 */
Botan::RandomNumberGenerator& rng();

}  // namespace VELTRANO
