#pragma once

#include "IVTCertCreator.h"

namespace VELTRANO::Cert {

/** Certificate creator on Botan: RSA (e = 65537), self-signed with SHA-256, valid 365 days. No state. */
class VTBotanCertCreator final : public IVTCertCreator {
public:
    VTBotanCertCreator() = default;
    ~VTBotanCertCreator() override = default;

    bool createNewCert(VTCertificate& out, const VTCertCreateInfo& info) override;
};

}  // namespace VELTRANO::Cert
