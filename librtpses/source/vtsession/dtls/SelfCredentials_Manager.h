#pragma once

#include <botan/auto_rng.h>
#include <botan/certstor.h>
#include <botan/credentials_manager.h>
#include <botan/pk_keys.h>
#include <botan/secmem.h>
#include <botan/x509cert.h>

#include <memory>
#include <string>
#include <vector>

namespace VELTRANO::DTLS {

/**
 * Presents the member's own self-signed certificate in both roles. Because the list of trusted
 * authorities is not empty, the server role asks the client for its certificate. Peers are judged by
 * fingerprint in the endpoint, not here.
 */
class SelfCredentials_Manager final : public Botan::Credentials_Manager {
public:
    SelfCredentials_Manager();
    ~SelfCredentials_Manager() override = default;
    SelfCredentials_Manager(const SelfCredentials_Manager&) = delete;
    SelfCredentials_Manager& operator=(const SelfCredentials_Manager&) = delete;
    SelfCredentials_Manager(SelfCredentials_Manager&&) = delete;
    SelfCredentials_Manager& operator=(SelfCredentials_Manager&&) = delete;

    std::vector<Botan::Certificate_Store*> trusted_certificate_authorities(const std::string&,
                                                                           const std::string&) override;
    std::vector<Botan::X509_Certificate> cert_chain(const std::vector<std::string>&, const std::string&,
                                                    const std::string&) override;
    Botan::Private_Key* private_key_for(const Botan::X509_Certificate&, const std::string&,
                                        const std::string&) override;

    /** Installs the certificate and its PKCS#1 RSA key. Throws the library's exception on bad bytes. */
    void addCert(const Botan::X509_Certificate& cert, const Botan::secure_vector<uint8_t>& keyBits);

private:
    std::shared_ptr<Botan::Private_Key> m_privateKey;
    Botan::X509_Certificate m_cert;
    Botan::AutoSeeded_RNG m_rng;
    Botan::Certificate_Store_In_Memory m_store;
};

}  // namespace VELTRANO::DTLS
