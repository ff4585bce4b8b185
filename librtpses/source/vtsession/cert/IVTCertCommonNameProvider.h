#pragma once

#include <string>

namespace VELTRANO::Cert {

/** Supplies the common name of the certificates: the member's own client id. */
class IVTCertCommonNameProvider {
public:
    IVTCertCommonNameProvider() = default;
    IVTCertCommonNameProvider(const IVTCertCommonNameProvider&) = delete;
    IVTCertCommonNameProvider& operator=(const IVTCertCommonNameProvider&) = delete;
    IVTCertCommonNameProvider(IVTCertCommonNameProvider&&) = delete;
    IVTCertCommonNameProvider& operator=(IVTCertCommonNameProvider&&) = delete;
    virtual ~IVTCertCommonNameProvider() = default;

    /** The name, empty while none is known. Called on the certificate worker thread. */
    virtual std::string getCommonName() = 0;
};

}  // namespace VELTRANO::Cert
