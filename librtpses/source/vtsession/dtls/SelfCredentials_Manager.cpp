/*
 * Answers the TLS library's questions about the endpoint's own identity from one certificate and
 * key installed through addCert. The arguments naming type, context or key algorithm are ignored,
 * so both roles get the same pair. The store and key are handed out as raw pointers that stay
 * owned by this object.
 */
#include "SelfCredentials_Manager.h"

#include <botan/rsa.h>

namespace VELTRANO::DTLS {

namespace {
constexpr size_t kReseedInterval = 1024;
}

SelfCredentials_Manager::SelfCredentials_Manager() : m_rng(kReseedInterval) {}

std::vector<Botan::Certificate_Store*> SelfCredentials_Manager::trusted_certificate_authorities(
    const std::string&, const std::string&) {
    return {&m_store};
}

std::vector<Botan::X509_Certificate> SelfCredentials_Manager::cert_chain(const std::vector<std::string>&,
                                                                         const std::string&,
                                                                         const std::string&) {
    return {m_cert};
}

Botan::Private_Key* SelfCredentials_Manager::private_key_for(const Botan::X509_Certificate&,
                                                             const std::string&, const std::string&) {
    return m_privateKey.get();
}

void SelfCredentials_Manager::addCert(const Botan::X509_Certificate& cert,
                                      const Botan::secure_vector<uint8_t>& keyBits) {
    // The key is decoded before a member changes, so bad bytes leave the earlier pair in place.
    auto key = std::make_shared<Botan::RSA_PrivateKey>(Botan::AlgorithmIdentifier(), keyBits);
    m_cert = cert;
    m_privateKey = std::move(key);
    m_store.add_certificate(cert);
}

}  // namespace VELTRANO::DTLS
