#pragma once

#include "VTCertCreateInfo.h"
#include "VTCertificate.h"

#include <memory>

namespace VELTRANO::Cert {

/** Makes self-signed certificates. */
class IVTCertCreator {
public:
    IVTCertCreator() = default;
    IVTCertCreator(const IVTCertCreator&) = delete;
    IVTCertCreator& operator=(const IVTCertCreator&) = delete;
    IVTCertCreator(IVTCertCreator&&) = delete;
    IVTCertCreator& operator=(IVTCertCreator&&) = delete;
    virtual ~IVTCertCreator() = default;

    /**
     * Makes one certificate from info into out. Any thread; blocks for the key generation (seconds for
     * 4096 bits). Returns false on any failure (out then untouched); never throws.
     */
    virtual bool createNewCert(VTCertificate& out, const VTCertCreateInfo& info) = 0;

    /** A new creator on every call. */
    static std::shared_ptr<IVTCertCreator> getInstance();
};

}  // namespace VELTRANO::Cert
