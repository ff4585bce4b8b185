#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace VELTRANO {

/**
 * Botan 2's CryptoBox passphrase encryption of settings values. The passphrase is the derived seed part
 * (from the installation's seed), the machine id and the caller's label, concatenated; it is built for
 * each call and never kept. The stored form is the armoured message without its begin and end lines:
 * the Base64 body as the armour writes it, line breaks included.
 *
 * Until `configure` gave it a seed, every encryption and decryption answers "" (no value). Errors of the
 * library (wrong passphrase, damaged or foreign text, bad Base64) also answer "". Any thread.
 */
class CryptoPref final {
public:
    static CryptoPref& getInstance();

    /** Sets the installation's seed (32 hexadecimal digits) and the machine id; none forgets the seed. */
    void configure(std::optional<std::string> seed, std::string machine_id);
    /** Whether a seed is set. */
    bool isConfigured() const;

    /** The stored form of `plain` under `label`; "" for "" and on any failure. */
    std::string encrypt(const std::string& label, const std::string& plain) const;
    /** The plain text of `stored` under `label`; "" for "" and on any failure. */
    std::string decrypt(const std::string& label, const std::string& stored) const;

    /**
     * Appends the derived seed part to `passphrase` and sets `machine_id` to the machine id (kept as it
     * is when none is known). False when no seed is set.
     */
    bool createSecret(std::string& passphrase, std::string& machine_id) const;

    /** The derived seed part of `seed`: each byte XOR a running byte that follows the seed. */
    static std::string deriveSeedPart(const std::string& seed);

private:
    CryptoPref() = default;

    std::optional<std::string> passphrase(const std::string& label) const;

    mutable std::mutex m_lock;
    std::optional<std::string> m_seed;
    std::string m_machine_id;
};

}  // namespace VELTRANO
