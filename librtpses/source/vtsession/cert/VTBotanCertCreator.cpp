/*
 * Makes one RSA key and a certificate signed with that same key through Botan, then hands both out
 * with the certificate's SHA-256 fingerprint.
 */
#include "VTBotanCertCreator.h"

#include <botan/auto_rng.h>
#include <botan/rsa.h>
#include <botan/x509self.h>

#include <exception>

namespace VELTRANO::Cert {

namespace {

constexpr uint32_t kValiditySeconds = 31536000;  // 365 days
constexpr size_t kReseedInterval = 1024;
constexpr size_t kPublicExponent = 65537;

}  // namespace

std::shared_ptr<IVTCertCreator> IVTCertCreator::getInstance() {
    return std::make_shared<VTBotanCertCreator>();
}

bool VTBotanCertCreator::createNewCert(VTCertificate& out, const VTCertCreateInfo& info) {
    try {
        Botan::X509_Cert_Options options("", kValiditySeconds);
        Botan::AutoSeeded_RNG rng(kReseedInterval);
        const auto* entropy = reinterpret_cast<const uint8_t*>(info.entropy.data());
        // Asks for zero output bytes, so the call only mixes the caller's entropy into a generator
        // that has already seeded itself. It must come before the key is made to have an effect on
        // it.
        rng.randomize_with_input(nullptr, 0, entropy, info.entropy.size());
        options.common_name = info.commonName;
        options.country = info.country;

        Botan::RSA_PrivateKey key(rng, info.keyBits, kPublicExponent);
        const Botan::X509_Certificate cert =
            Botan::X509::create_self_signed_cert(options, key, "SHA-256", rng);

        // Filled locally and moved at the end: a throw in any step above or below leaves out as it
        // was.
        VTCertificate made;
        made.privateKeyDer = key.private_key_bits();
        made.certificateDer = cert.BER_encode();
        made.fingerprintAlgorithm = kFingerprintSha256;
        made.fingerprint = cert.fingerprint("SHA-256");
        out = std::move(made);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace VELTRANO::Cert
