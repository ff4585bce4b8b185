#pragma once

#include <botan/secmem.h>

#include <cstdint>
#include <string>
#include <vector>

namespace VELTRANO::Cert {

/** Fingerprint algorithms as carried in signalling. */
inline constexpr uint32_t kFingerprintSha256 = 0;

/**
 * One self-signed certificate with its private key and fingerprint. The key bytes live in Botan's
 * secure memory: every copy is zeroed when it is released.
 */
struct VTCertificate {
    std::vector<uint8_t> certificateDer;          // the certificate, DER
    Botan::secure_vector<uint8_t> privateKeyDer;  // PKCS#1 RSAPrivateKey
    uint32_t fingerprintAlgorithm = kFingerprintSha256;
    std::string fingerprint;  // "AB:CD:..." upper-case hexadecimal byte pairs

    /** Zeroes the key bytes at once and empties every field. */
    void clear() {
        certificateDer.clear();
        Botan::zap(privateKeyDer);
        fingerprintAlgorithm = kFingerprintSha256;
        fingerprint.clear();
    }
};

}  // namespace VELTRANO::Cert
