/*
 * Finds or creates the seed of a settings folder. The record file decides the path: when it
 * exists, `obtain` follows it to the seed in the file or in the secret store, and a failure there
 * ends with an empty answer rather than a new seed, which could not decrypt what the earlier one
 * encrypted. Only when the record is absent is a seed drawn, kept in the store or the file, and
 * returned once the record is written.
 */
#include "InstallationSeed.h"

#include <PrivateFiles.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <sstream>
#include <sys/random.h>

namespace VELTRANO {

namespace {

constexpr const char* kStoreLine = "store=";
constexpr const char* kSeedLine = "seed=";
constexpr const char* kSecretService = "secret-service";
constexpr const char* kFile = "file";

void tell(std::string* problem, const std::string& text) {
    if (problem != nullptr) {
        *problem = text;
    }
}

std::optional<std::string> freshSeed() {
    std::array<unsigned char, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // `getrandom` may be interrupted by a signal or give fewer bytes than asked, so the loop
        // goes on from `filled` until all 16 are there.
        const ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return std::nullopt;
        }
        filled += static_cast<std::size_t>(n);
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string seed;
    for (const unsigned char byte : bytes) {
        // High half first: byte 0x3f becomes "3f", so 16 bytes give 32 digits.
        seed.push_back(kDigits[byte >> 4]);
        seed.push_back(kDigits[byte & 0x0F]);
    }
    return seed;
}

/** The record's two fields; false when the text is not a record. */
bool parseRecord(const std::string& text, std::string& store, std::string& seed) {
    std::istringstream lines(text);
    std::string line;
    store.clear();
    seed.clear();
    while (std::getline(lines, line)) {
        // The fields may come in either order and blank lines are skipped. A second line for a
        // field already filled matches neither branch and, like an unknown line, rejects the
        // record.
        if (line.rfind(kStoreLine, 0) == 0 && store.empty()) {
            store = line.substr(std::string(kStoreLine).size());
        } else if (line.rfind(kSeedLine, 0) == 0 && seed.empty()) {
            seed = line.substr(std::string(kSeedLine).size());
        } else if (!line.empty()) {
            return false;
        }
    }
    // A record that names the secret store must not carry a seed as well, so `seed` is still empty
    // when `obtain` starts its lookup.
    if (store == kSecretService) {
        return seed.empty();
    }
    return store == kFile && InstallationSeed::isSeed(seed);
}

}  // namespace

bool InstallationSeed::isSeed(const std::string& text) {
    if (text.size() != 32) {
        return false;
    }
    for (const char c : text) {
        // Upper case is refused because the digits enter the passphrase as characters: 'A' and 'a'
        // would derive different passphrases.
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

std::optional<std::string> InstallationSeed::obtain(const std::string& folder, SecretSeedStore* secret,
                                                    std::string* problem) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    if (folder.empty() || error) {
        tell(problem, "no settings folder");
        return std::nullopt;
    }
    // The store's key is the absolute path with its dot parts removed, so "/a/./b" and "/a/b" find
    // the same seed; symbolic links are not resolved.
    const std::string key = absolute.lexically_normal().string();
    const std::filesystem::path record_path = absolute / kFileName;

    if (std::filesystem::exists(record_path, error)) {
        std::string text;
        std::string store;
        std::string seed;
        if (!PrivateFiles::readFile(record_path, text) || !parseRecord(text, store, seed)) {
            tell(problem, std::string(kFileName) + " cannot be read");
            return std::nullopt;
        }
        if (store == kFile) {
            return seed;
        }
        if (secret == nullptr) {
            tell(problem, "the seed lives in the Secret Service, which is not used here");
            return std::nullopt;
        }
        switch (secret->lookup(key, seed)) {
            case SecretSeedStore::Answer::found:
                if (isSeed(seed)) {
                    return seed;
                }
                tell(problem, "the Secret Service holds no valid seed for this folder");
                return std::nullopt;
            case SecretSeedStore::Answer::absent:
                tell(problem, "the Secret Service holds no seed for this folder");
                return std::nullopt;
            case SecretSeedStore::Answer::silent:
                tell(problem, "the Secret Service does not answer");
                return std::nullopt;
        }
        return std::nullopt;
    }
    // `exists` also answers false when the check itself fails. Stopping here keeps such a failure
    // from passing for a first start and replacing a record.
    if (error) {
        tell(problem, std::string(kFileName) + " cannot be examined");
        return std::nullopt;
    }

    const std::optional<std::string> seed = freshSeed();
    if (!seed) {
        tell(problem, "no random seed");
        return std::nullopt;
    }
    if (!PrivateFiles::makeFolder(absolute)) {
        tell(problem, "the settings folder cannot be made");
        return std::nullopt;
    }
    std::string record;
    // The store must have taken the seed before the record names it; a refusal falls back to the
    // file.
    if (secret != nullptr && secret->store(key, *seed)) {
        record = std::string(kStoreLine) + kSecretService + "\n";
    } else {
        record = std::string(kStoreLine) + kFile + "\n" + kSeedLine + *seed + "\n";
    }
    // Without a record the next start would draw another seed, so this one is not handed out.
    if (!PrivateFiles::replaceFile(record_path, record)) {
        tell(problem, std::string(kFileName) + " cannot be written");
        return std::nullopt;
    }
    return seed;
}

}  // namespace VELTRANO
