#pragma once

#include "SecretSeedStore.h"

#include <optional>
#include <string>

namespace VELTRANO {

/**
 * The seed of the local encryption: 32 lower-case hexadecimal digits from getrandom, made once per
 * settings folder. It is kept by the Secret Service when one answers when the seed is made, else in
 * "local_key" of the settings folder (mode 0600); "local_key" records where the seed lives either way:
 *
 *     store=secret-service            or      store=file
 *                                             seed=<32 hex digits>
 *
 * While the recorded store does not answer, or "local_key" cannot be read as one of these, no seed is
 * made and none is returned: encrypted values then read "" and encrypted saves fail, and every file stays
 * as it is. Main thread at start-up (blocks on the Secret Service and the file system).
 */
class InstallationSeed final {
public:
    static constexpr const char* kFileName = "local_key";

    InstallationSeed() = delete;

    /**
     * The seed of `folder` (made and recorded when the folder has none yet); none when it cannot be had.
     * `secret` may be null: the seed is then kept in the file. `problem`, when given, receives the
     * reason for an empty answer.
     */
    static std::optional<std::string> obtain(const std::string& folder, SecretSeedStore* secret,
                                             std::string* problem = nullptr);

    /** Whether `text` is 32 lower-case hexadecimal digits. */
    static bool isSeed(const std::string& text);
};

}  // namespace VELTRANO
