#pragma once

#include <botan/tls_policy.h>
#include <botan/tls_version.h>

#include <cstdint>
#include <vector>

namespace VELTRANO::DTLS {

/**
 * DTLS 1.2 only, the single suite TLS_ECDHE_RSA_WITH_CHACHA20_POLY1305_SHA256 (0xCCA8), SRTP profiles
 * {0x0000, 0x0001}. Everything else is the library's default (path MTU 1232, retransmission timeout
 * 1000 ms up to 60000 ms, peer RSA keys of at least 2048 bits).
 */
class VTBotanDtlsPolicy final : public Botan::TLS::Policy {
public:
    static constexpr uint16_t kCipherSuite = 0xCCA8;

    VTBotanDtlsPolicy() = default;
    ~VTBotanDtlsPolicy() override = default;

    bool allow_tls10() const override { return false; }
    bool allow_tls11() const override { return false; }
    bool allow_tls12() const override { return m_version == Botan::TLS::Protocol_Version::TLS_V12; }
    bool allow_dtls10() const override { return false; }
    bool allow_dtls12() const override { return m_version == Botan::TLS::Protocol_Version::DTLS_V12; }
    std::vector<uint16_t> srtp_profiles() const override { return {0x0000, 0x0001}; }
    std::vector<uint16_t> ciphersuite_list(Botan::TLS::Protocol_Version, bool) const override {
        return {kCipherSuite};
    }

private:
    Botan::TLS::Protocol_Version m_version{Botan::TLS::Protocol_Version::DTLS_V12};
};

}  // namespace VELTRANO::DTLS
