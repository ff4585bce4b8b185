#pragma once

#include <botan/tls_policy.h>
#include <botan/tls_version.h>

#include <cstdint>

namespace Nsgm {

/**
 * The library's default policy (suites, groups, signature schemes, retransmission time-outs, MTU, key
 * strengths) for one protocol version: DTLS 1.2 is the only version the rendezvous client accepts.
 */
class DtlsPolicy final : public Botan::TLS::Policy {
public:
    explicit DtlsPolicy(uint16_t version) : m_version(version) {}

    bool allow_tls12() const override { return m_version == Botan::TLS::Protocol_Version::TLS_V12; }

private:
    uint16_t m_version;
};

}  // namespace Nsgm
