/*
 * Turns settings values into passphrase-encrypted text and back through Botan's CryptoBox. One
 * process-wide object holds the seed and the machine id under a mutex; a call copies what it needs
 * from them under the lock, builds its passphrase and does the slow cryptography with the lock
 * released. Encryption and decryption must build the same passphrase and cut and restore the same
 * two armour lines, so a change to either makes values already stored unreadable.
 */
#include "CryptoPref.h"

#include "Rng.h"

#include <botan/cryptobox.h>

#include <cstdint>
#include <exception>

namespace VELTRANO {

namespace {

// The running byte of the seed derivation starts here and stays below the modulus.
constexpr unsigned kDerivationStart = 0xA7;
constexpr unsigned kDerivationModulus = 251;

// Botan's CryptoBox armour (PEM label "BOTAN CRYPTOBOX MESSAGE").
const std::string kBeginLine = "-----BEGIN BOTAN CRYPTOBOX MESSAGE-----\n";
const std::string kEndLine = "\n-----END BOTAN CRYPTOBOX MESSAGE-----\n";

}  // namespace

CryptoPref& CryptoPref::getInstance() {
    // Allocated once and never deleted, so calls made while the process shuts down still find it.
    static CryptoPref* const instance = new CryptoPref();
    return *instance;
}

void CryptoPref::configure(std::optional<std::string> seed, std::string machine_id) {
    // Both fields change under one lock, so a concurrent `createSecret` never pairs a new seed
    // with an old machine id.
    std::lock_guard<std::mutex> guard(m_lock);
    m_seed = std::move(seed);
    m_machine_id = std::move(machine_id);
}

bool CryptoPref::isConfigured() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_seed.has_value();
}

std::string CryptoPref::deriveSeedPart(const std::string& seed) {
    std::string part;
    part.reserve(seed.size());
    // For a seed starting "30": '3' (51) XOR 167 gives 148, the running byte becomes 51 * 167 =
    // 8517, & 0xFF = 69, and '0' (48) XOR 69 gives 117.
    unsigned running = kDerivationStart;
    for (const char c : seed) {
        const auto byte = static_cast<unsigned char>(c);
        part.push_back(static_cast<char>(byte ^ running));
        running = ((byte * running) & 0xFFu) % kDerivationModulus;
    }
    return part;
}

bool CryptoPref::createSecret(std::string& passphrase, std::string& machine_id) const {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_seed) {
        return false;
    }
    passphrase += deriveSeedPart(*m_seed);
    if (!m_machine_id.empty()) {
        machine_id = m_machine_id;
    }
    return true;
}

std::optional<std::string> CryptoPref::passphrase(const std::string& label) const {
    std::string phrase;
    std::string machine;
    if (!createSecret(phrase, machine)) {
        return std::nullopt;
    }
    return phrase + machine + label;
}

std::string CryptoPref::encrypt(const std::string& label, const std::string& plain) const {
    if (plain.empty()) {
        return std::string();
    }
    const std::optional<std::string> phrase = passphrase(label);
    if (!phrase) {
        return std::string();
    }
    try {
        const std::string armoured = Botan::CryptoBox::encrypt(
            reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size(), *phrase, rng());
        // The length test comes first so that the subtractions cannot wrap around; the two lines
        // take 40 + 39 = 79 characters.
        if (armoured.size() < kBeginLine.size() + kEndLine.size() || armoured.rfind(kBeginLine, 0) != 0 ||
            armoured.compare(armoured.size() - kEndLine.size(), kEndLine.size(), kEndLine) != 0) {
            return std::string();
        }
        return armoured.substr(kBeginLine.size(), armoured.size() - kBeginLine.size() - kEndLine.size());
    } catch (const std::exception&) {
        return std::string();
    }
}

std::string CryptoPref::decrypt(const std::string& label, const std::string& stored) const {
    if (stored.empty()) {
        return std::string();
    }
    const std::optional<std::string> phrase = passphrase(label);
    if (!phrase) {
        return std::string();
    }
    try {
        // The end line starts with the line break that `encrypt` cut off with it, so the body goes
        // back in exactly as stored.
        return Botan::CryptoBox::decrypt(kBeginLine + stored + kEndLine, *phrase);
    } catch (const std::exception&) {
        return std::string();
    }
}

}  // namespace VELTRANO
